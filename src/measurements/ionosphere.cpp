/*
 * Evaluates the broadcast ionosphere model step by step in semicircles and seconds, then scales
 * the L1 delay to a path length at another frequency.
 */
#include "measurements/ionosphere.hpp"

#include <algorithm>
#include <cmath>

namespace navlo {

namespace {
constexpr double kPi = 3.141592653589793;
constexpr double kSpeedOfLightMPerSecond = 299792458.0;
}  // namespace

double klobucharDelayL1Seconds(const KlobucharCoefficients& k, double latitudeRad, double longitudeRad,
                               double azimuthRad, double elevationRad, double gpsSecondsOfDay) {
    // Angles in semicircles, the unit of the broadcast coefficients.
    const double e = std::max(elevationRad, 0.0) / kPi;
    const double phiU = latitudeRad / kPi;
    const double lambdaU = longitudeRad / kPi;
    const double psi = 0.0137 / (e + 0.11) - 0.022;  // Earth angle to the pierce point
    const double phiI = std::clamp(phiU + psi * std::cos(azimuthRad), -0.416, 0.416);
    const double lambdaI = lambdaU + psi * std::sin(azimuthRad) / std::cos(phiI * kPi);
    const double phiM = phiI + 0.064 * std::cos((lambdaI - 1.617) * kPi);  // geomagnetic latitude
    double t = 4.32e4 * lambdaI + gpsSecondsOfDay;                          // local time
    // Wraps local time into [0, 86400) s; for example lambdaI = 0.5 semicircle adds 21600 s.
    t -= 86400.0 * std::floor(t / 86400.0);
    // The factor grows as elevation falls: 1.000432 at the zenith (e = 0.5) and about 3.38 at the
    // horizon (e = 0).
    const double obliquity = 1.0 + 16.0 * std::pow(0.53 - e, 3);
    double amplitude = 0.0, period = 0.0, power = 1.0;
    for (int n = 0; n < 4; ++n) {
        amplitude += k.alpha[n] * power;
        period += k.beta[n] * power;
        power *= phiM;
    }
    amplitude = std::max(amplitude, 0.0);
    period = std::max(period, 72000.0);
    const double x = 2.0 * kPi * (t - 50400.0) / period;
    // Outside the daytime half cosine only the constant 5 ns night delay remains, still mapped by
    // the obliquity factor.
    if (std::fabs(x) >= 1.57) return obliquity * 5.0e-9;
    const double x2 = x * x;
    return obliquity * (5.0e-9 + amplitude * (1.0 - x2 / 2.0 + x2 * x2 / 24.0));
}

double klobucharDelayM(const KlobucharCoefficients& k, double frequencyMhz, double latitudeRad, double longitudeRad,
                       double azimuthRad, double elevationRad, double gpsSecondsOfDay) {
    // The delay scales with the inverse square of frequency; at L1 the ratio is 1, so 5 ns becomes
    // about 1.499 m.
    const double ratio = kGpsL1FrequencyMhz / frequencyMhz;
    return kSpeedOfLightMPerSecond * ratio * ratio *
           klobucharDelayL1Seconds(k, latitudeRad, longitudeRad, azimuthRad, elevationRad, gpsSecondsOfDay);
}

}  // namespace navlo
