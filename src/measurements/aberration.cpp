/*
 * Computes the apparent direction in closed form: the direction scaled by 1/gamma, plus a velocity
 * term and a solar potential term, then scaled to unit length.
 */
#include "measurements/aberration.hpp"

#include <cmath>

#include "numeric/vector_helpers.hpp"

namespace navlo {

Vec3 aberrate(const Vec3& p, const Vec3& velocityOverC, double sunDistanceAu) {
    const double v2 = dot3(velocityOverC, velocityOverC);
    const double inverseLorentz = std::sqrt(1.0 - v2);  // 1/gamma
    const double pv = dot3(p, velocityOverC);
    const double w1 = 1.0 + pv / (1.0 + inverseLorentz);
    const double w2 = kSunSchwarzschildRadiusAu / sunDistanceAu;
    Vec3 apparent{};
    double r2 = 0.0;
    for (int i = 0; i < 3; ++i) {
        apparent[i] = p[i] * inverseLorentz + w1 * velocityOverC[i] + w2 * (velocityOverC[i] - pv * p[i]);
        r2 += apparent[i] * apparent[i];
    }
    // Dividing by the length stands in for the formula's scalar denominator, which changes only
    // the length.
    const double r = std::sqrt(r2);
    for (double& x : apparent) x /= r;
    return apparent;
}

}  // namespace navlo
