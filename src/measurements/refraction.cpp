#include "measurements/refraction.hpp"

#include <algorithm>
#include <cmath>

namespace navlo {

namespace {

constexpr double kDegree = 0.017453292519943295;
constexpr double kHalfPi = 1.5707963267948966;

// Saemundsson's refraction shape (arc minutes) at true altitude h (degrees).
double saemundssonShape(double hDeg) { return 1.02 / std::tan((hDeg + 10.3 / (hDeg + 5.11)) * kDegree); }

// The two-term model for a true zenith distance zt: z_observed solves
// z + A tan z + B tan^3 z = zt (Newton from z = zt; three steps reach the
// double rounding above 10 degrees elevation).
double twoTermRefraction(double trueZenith, const RefractionCoefficients& c) {
    double z = trueZenith;
    for (int k = 0; k < 4; ++k) {
        const double t = std::tan(z);
        const double f = z + c.a * t + c.b * t * t * t - trueZenith;
        const double sec2 = 1.0 + t * t;
        const double df = 1.0 + (c.a + 3.0 * c.b * t * t) * sec2;
        z -= f / df;
    }
    return trueZenith - z;
}

}  // namespace

double waterVapourPressureHpa(const Weather& weather) {
    const double t = weather.temperatureC;
    const double p = weather.pressureHpa;
    if (!(p > 0.0)) return 0.0;
    const double saturation =
        std::pow(10.0, (0.7859 + 0.03477 * t) / (1.0 + 0.00412 * t)) * (1.0 + p * (4.5e-6 + 6e-10 * t * t));
    const double rh = weather.relativeHumidity;
    return rh * saturation / (1.0 - (1.0 - rh) * saturation / p);
}

RefractionCoefficients refractionCoefficients(const Weather& weather, double wavelengthUm) {
    const bool optical = wavelengthUm <= 100.0;
    const double p = weather.pressureHpa;
    const double pw = waterVapourPressureHpa(weather);
    const double tk = weather.temperatureC + 273.15;
    // gamma: refractivity of the air at the observer (n - 1).
    double gamma = 0.0;
    if (optical) {
        const double w2 = wavelengthUm * wavelengthUm;
        gamma = ((77.53484e-6 + (4.39108e-7 + 3.666e-9 / w2) / w2) * p - 11.2684e-6 * pw) / tk;
    } else {
        gamma = (77.6890e-6 * p - (6.3938e-6 - 0.375463 / tk) * pw) / tk;
    }
    // beta: the scale height of the atmosphere over the Earth's radius for the
    // lapse rate of the standard troposphere (reduced by water vapour for radio).
    double beta = 4.4474e-6 * tk;
    if (!optical) beta -= 0.0074 * pw * beta;
    return {gamma * (1.0 - beta), -gamma * (beta - gamma / 2.0)};
}

double refractionForTrueElevation(double trueElevation, const RefractionCoefficients& c) {
    const double join = kRefractionModelLowestElevationDeg * kDegree;
    if (trueElevation >= join) return twoTermRefraction(kHalfPi - std::min(trueElevation, kHalfPi), c);
    const double atJoin = twoTermRefraction(kHalfPi - join, c);
    const double hDeg = std::max(trueElevation / kDegree, -1.0);
    return atJoin * saemundssonShape(hDeg) / saemundssonShape(kRefractionModelLowestElevationDeg);
}

}  // namespace navlo
