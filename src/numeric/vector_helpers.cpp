#include "numeric/vector_helpers.hpp"

#include <algorithm>
#include <cmath>

#include "numeric/canonical_units.hpp"

namespace navlo {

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
    const double rNorm = norm3(r);
    const double dNorm = norm3(d);
    const Vec3 ur{r[0] / rNorm, r[1] / rNorm, r[2] / rNorm};
    const Vec3 ud{d[0] / dNorm, d[1] / dNorm, d[2] / dNorm};
    const double c = dot3(ur, ud);
    // Distance from the Earth-source axis is |r| sin(angle); the Earth radius is 1 DU.
    return 1.0 / rNorm > std::sqrt(1.0 - c * c) && c < 0.0;
}

double refractElevation(double E, double T, double RH) {
    const double w = RH * std::exp((17.15 * T - 17.15 * 273.2) / (T - 38.5));
    const double N = 79503.36 / T + 2277740.0 * w / (T * T);
    return E + 1e-6 * N / std::tan(E);
}

}  // namespace navlo
