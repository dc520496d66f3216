// Small vector and matrix helpers, the Earth-shadow test and the tropospheric
// refraction correction of elevation angles. None keeps state; none allocates.
// The 3-vector and 3x3-matrix helpers are defined here, inline, because they
// sit in per-epoch loops. Matrices are nine doubles in column order (element
// (i, j) at index i + 3j).
#pragma once

#include <cmath>
#include <cstdint>

#include "numeric/vector_types.hpp"

namespace navlo {

// a - b.
inline Vec3 subtract(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

// a . b.
inline double dot3(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// |a|.
inline double norm3(const Vec3& a) { return std::sqrt(dot3(a, a)); }

// c = a x b.
inline Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// m v.
inline Vec3 multiply(const Mat3& m, const Vec3& v) {
    return {m[0] * v[0] + m[3] * v[1] + m[6] * v[2], m[1] * v[0] + m[4] * v[1] + m[7] * v[2],
            m[2] * v[0] + m[5] * v[1] + m[8] * v[2]};
}

// m^T v (the same sums as multiply(transpose(m), v), without forming m^T).
inline Vec3 multiplyTransposed(const Mat3& m, const Vec3& v) {
    return {m[0] * v[0] + m[1] * v[1] + m[2] * v[2], m[3] * v[0] + m[4] * v[1] + m[5] * v[2],
            m[6] * v[0] + m[7] * v[1] + m[8] * v[2]};
}

// a b.
inline Mat3 multiply(const Mat3& a, const Mat3& b) {
    Mat3 c{};
    for (int j = 0; j < 3; ++j) {
        for (int i = 0; i < 3; ++i) {
            c[i + 3 * j] = a[i] * b[3 * j] + a[i + 3] * b[1 + 3 * j] + a[i + 6] * b[2 + 3 * j];
        }
    }
    return c;
}

// m^T.
inline Mat3 transpose(const Mat3& m) { return {m[0], m[3], m[6], m[1], m[4], m[7], m[2], m[5], m[8]}; }

// Sum of a[k] * b[k] for k < n; 0 when n <= 0.
double dot(std::int32_t n, const double* a, const double* b);

// theta = arccos(c) in [0, pi], mirrored to 2*pi - theta when s < 0, so that
// the result lies in [0, 2*pi). c is clamped to [-1, 1] first, so a cosine
// that rounding pushed just past 1 gives 0 instead of NaN.
double angleFromCos(double s, double c);

// std::fmod(x, kTwoPi), bit for bit, at a fraction of its cost for |x| below
// 1e15: the remainder x - k 2pi is exact in one fused multiply-add once the
// quotient k is right.
double fmodTwoPi(double x);

// Integer part of x toward zero, as a double (-2.5 -> -2, 2.5 -> 2).
double intPart(double x);

// True when a body at r (DU, geocentric) lies in the Earth's cylindrical shadow
// for parallel light coming from direction d (only the direction of d counts;
// callers pass the geocentric Sun position): on the far side of the Earth and
// within 1 DU of the Earth-source axis.
bool inEarthShadow(const Vec3& r, const Vec3& d);

// Elevation E (rad) corrected for tropospheric refraction, with the
// temperature T in kelvin and the relative humidity RH as a fraction 0..1:
// w = RH exp(17.15 (T - 273.2) / (T - 38.5)), N = 79503.36/T + 2277740 w/T^2,
// E' = E + 1e-6 N / tan(E).
double refractElevation(double E, double T, double RH);

}  // namespace navlo
