// Small vector helpers, the Earth-shadow test and the tropospheric refraction
// correction of elevation angles. None keeps state; none allocates.
#pragma once

#include <cstdint>

#include "numeric/vector_types.hpp"

namespace navlo {

// c = a x b.
Vec3 cross(const Vec3& a, const Vec3& b);

// Sum of a[k] * b[k] for k < n; 0 when n <= 0.
double dot(std::int32_t n, const double* a, const double* b);

// theta = arccos(c) in [0, pi], mirrored to 2*pi - theta when s < 0, so that
// the result lies in [0, 2*pi). c is clamped to [-1, 1] first, so a cosine
// that rounding pushed just past 1 gives 0 instead of NaN.
double angleFromCos(double s, double c);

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
