#include "numeric/vector_helpers.hpp"

#include <algorithm>
#include <cmath>

#include "numeric/canonical_units.hpp"

namespace navlo {

Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

double dot(std::int32_t n, const double* a, const double* b) {
    double s = 0.0;
    for (std::int32_t k = 0; k < n; ++k) s += a[k] * b[k];
    return s;
}

double angleFromCos(double s, double c) {
    const double theta = std::acos(std::clamp(c, -1.0, 1.0));
    return s < 0.0 ? kTwoPi - theta : theta;
}

double intPart(double x) {
    if (x == 0.0) return 0.0;
    return x > 0.0 ? std::floor(x) : -std::floor(-x);
}

bool inEarthShadow(const Vec3& r, const Vec3& d) {
    const double rNorm = std::sqrt(dot(3, r.data(), r.data()));
    const double dNorm = std::sqrt(dot(3, d.data(), d.data()));
    const Vec3 ur{r[0] / rNorm, r[1] / rNorm, r[2] / rNorm};
    const Vec3 ud{d[0] / dNorm, d[1] / dNorm, d[2] / dNorm};
    const double c = dot(3, ur.data(), ud.data());
    // Distance from the Earth-source axis is |r| sin(angle); the Earth radius is 1 DU.
    return 1.0 / rNorm > std::sqrt(1.0 - c * c) && c < 0.0;
}

double refractElevation(double E, double T, double RH) {
    const double w = RH * std::exp((17.15 * T - 17.15 * 273.2) / (T - 38.5));
    const double N = 79503.36 / T + 2277740.0 * w / (T * T);
    return E + 1e-6 * N / std::tan(E);
}

}  // namespace navlo
