#include "numeric/vector_helpers.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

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

double fmodTwoPi(double x) {
    const double size = std::fabs(x);
    if (!(size < 1e15)) return std::fmod(x, kTwoPi);  // and infinities, NaN
    // The quotient from the product is right or one off; the remainder of
    // the right one lies in [0, 2pi) and is a double, so the fused
    // multiply-add gives it exactly. fmod is odd in x, zeros included.
    double k = static_cast<double>(static_cast<std::int64_t>(size * (1.0 / kTwoPi)));
    double rest = std::fma(-k, kTwoPi, size);
    if (rest < 0.0) {
        k -= 1.0;
        rest = std::fma(-k, kTwoPi, size);
    } else if (rest >= kTwoPi) {
        k += 1.0;
        rest = std::fma(-k, kTwoPi, size);
    }
    return std::copysign(rest, x);
}

double intPart(double x) {
    if (x == 0.0) return 0.0;
    return x > 0.0 ? std::floor(x) : -std::floor(-x);
}

bool inEarthShadow(const Vec3& r, const Vec3& d) {
    // The test at the end decides from the rounded unit vectors. Away from
    // its two boundaries the answer is certain from r and d themselves, with
    // rounding errors far below the margins taken here (1e-12 and 1e-9):
    // - the product of the unit vectors has the sign of r.d unless r.d is
    //   within about 1e-15 of |r0 d0| + |r1 d1| + |r2 d2| of zero: on the
    //   source's side the body is lit;
    // - behind the Earth, the squared distance from the axis, r.r - (r.d)^2 /
    //   d.d, is within about 1e-14 r.r of the test's: clearly below or above
    //   1 DU^2 it decides.
    const double along = dot3(r, d);
    const double scale = std::fabs(r[0] * d[0]) + std::fabs(r[1] * d[1]) + std::fabs(r[2] * d[2]);
    if (along > 1e-12 * scale) return false;
    if (along < -1e-12 * scale) {
        const double r2 = dot3(r, r);
        const double offAxis2 = r2 - along * along / dot3(d, d);
        if (offAxis2 < 1.0 - 1e-9 * r2) return true;
        if (offAxis2 > 1.0 + 1e-9 * r2) return false;
    }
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
