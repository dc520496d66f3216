/*
 * Computes the tropospheric slant delay from surface weather with one of two model pairs. For
 * radio, it multiplies the hydrostatic and wet zenith delays by separate mapping functions. For a
 * laser, it multiplies a dispersive zenith delay by a single temperature-dependent mapping
 * function. Every mapping function is the same three-term continued fraction, normalised to 1 at
 * the zenith. Its coefficients come either from latitude tables with a seasonal term or from
 * linear fits in temperature, latitude and height. troposphereSlantDelayM is the entry point: it
 * floors the elevation, derives kelvin and vapour pressure from the weather, and dispatches on the
 * wavelength.
 */
#include "measurements/troposphere.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace navlo {

namespace {

constexpr double kDegree = 0.017453292519943295;
constexpr double kPi = 3.141592653589793;

// Marini's continued fraction normalised to 1 at the zenith.
double continuedFraction(double sinE, double a, double b, double c) {
    // With sinE = 1, top and bottom are the same expression, so the result is exactly 1; as sinE
    // falls towards 0, bottom shrinks and the factor grows roughly like 1/sinE.
    const double top = 1.0 + a / (1.0 + b / (1.0 + c));
    const double bottom = sinE + a / (sinE + b / (sinE + c));
    return top / bottom;
}

double gravityFactor(const TroposphereSite& site) {
    // Height enters in kilometres through the 1e-3; at latitude 45 degrees and sea level the
    // cosine term vanishes and f is 1.
    return 1.0 - 0.00266 * std::cos(2.0 * site.latitudeRad) - 0.00028 * site.heightM * 1e-3;
}

// Niell (1996), tables 3 and 4: coefficients at latitudes 15, 30, 45, 60, 75 deg.
using Row3 = std::array<double, 3>;
constexpr std::array<Row3, 5> kHydrostaticMean = {{
    {1.2769934e-3, 2.9153695e-3, 62.610505e-3},
    {1.2683230e-3, 2.9152299e-3, 62.837393e-3},
    {1.2465397e-3, 2.9288445e-3, 63.721774e-3},
    {1.2196049e-3, 2.9022565e-3, 63.824265e-3},
    {1.2045996e-3, 2.9024912e-3, 64.258455e-3},
}};
constexpr std::array<Row3, 5> kHydrostaticAmplitude = {{
    {0.0, 0.0, 0.0},
    {1.2709626e-5, 2.1414979e-5, 9.0128400e-5},
    {2.6523662e-5, 3.0160779e-5, 4.3497037e-5},
    {3.4000452e-5, 7.2562722e-5, 84.795348e-5},
    {4.1202191e-5, 11.723375e-5, 170.37206e-5},
}};
constexpr Row3 kHeightCorrection = {2.53e-5, 5.49e-3, 1.14e-3};
constexpr std::array<Row3, 5> kWet = {{
    {5.8021897e-4, 1.4275268e-3, 4.3472961e-2},
    {5.6794847e-4, 1.5138625e-3, 4.6729510e-2},
    {5.8118019e-4, 1.4572752e-3, 4.3908931e-2},
    {5.9727542e-4, 1.5007428e-3, 4.4626982e-2},
    {6.1641693e-4, 1.7599082e-3, 5.4736038e-2},
}};

// Linear interpolation in |latitude| between the table rows (ends held).
Row3 atLatitude(const std::array<Row3, 5>& table, double absLatitudeDeg) {
    if (absLatitudeDeg <= 15.0) return table[0];
    if (absLatitudeDeg >= 75.0) return table[4];
    // Example: |latitude| 40 degrees gives position 1.667, so i = 1 and f = 0.667, two thirds of
    // the way from the 30-degree row to the 45-degree row; the min keeps i + 1 within the five
    // rows.
    const double position = (absLatitudeDeg - 15.0) / 15.0;
    const auto i = static_cast<std::size_t>(std::min(position, 3.0));
    const double f = position - static_cast<double>(i);
    Row3 row{};
    for (std::size_t k = 0; k < 3; ++k) row[k] = table[i][k] + f * (table[i + 1][k] - table[i][k]);
    return row;
}

}  // namespace

double saastamoinenZenithHydrostaticM(double pressureHpa, const TroposphereSite& site) {
    // Example: 1013.25 hPa at latitude 45 degrees and sea level gives 0.0022768 * 1013.25 / 1 =
    // 2.307 m.
    return 0.0022768 * pressureHpa / gravityFactor(site);
}

double saastamoinenZenithWetM(double waterVapourHpa, double temperatureK) {
    // Example: 10 hPa of vapour at 288.15 K gives 0.002277 * (4.355 + 0.05) * 10 = 0.100 m.
    return 0.002277 * (1255.0 / temperatureK + 0.05) * waterVapourHpa;
}

NiellMapping niellMapping(double elevationRad, double mjd, const TroposphereSite& site) {
    const double latitudeDeg = site.latitudeRad / kDegree;
    // Day of the year from MJD 44239 (1980 January 1), the seasonal term
    // peaking at day 28 (day 28 + 365.25/2 in the southern hemisphere).
    double dayOfYear = mjd - 44239.0 + 1.0 - 28.0;
    if (latitudeDeg < 0.0) dayOfYear += 365.25 / 2.0;
    // season is +1 at the peak day and -1 half a year later; the amplitude is subtracted, so at
    // the peak each coefficient is mean minus amplitude. At 15 degrees and below the amplitude row
    // is zero and the date has no effect.
    const double season = std::cos(2.0 * kPi * dayOfYear / 365.25);
    const Row3 mean = atLatitude(kHydrostaticMean, std::fabs(latitudeDeg));
    const Row3 amplitude = atLatitude(kHydrostaticAmplitude, std::fabs(latitudeDeg));
    // sinE divides in both fractions and in heightTerm, so it must stay away from zero;
    // troposphereSlantDelayM guarantees at least 1 degree.
    const double sinE = std::sin(elevationRad);
    NiellMapping m;
    m.hydrostatic = continuedFraction(sinE, mean[0] - amplitude[0] * season, mean[1] - amplitude[1] * season,
                                      mean[2] - amplitude[2] * season);
    // At the zenith, 1/sinE and the normalised fraction are both 1, so the height correction
    // vanishes there and grows towards low elevations.
    const double heightTerm =
        1.0 / sinE - continuedFraction(sinE, kHeightCorrection[0], kHeightCorrection[1], kHeightCorrection[2]);
    m.hydrostatic += heightTerm * site.heightM * 1e-3;
    const Row3 wet = atLatitude(kWet, std::fabs(latitudeDeg));
    m.wet = continuedFraction(sinE, wet[0], wet[1], wet[2]);
    return m;
}

ZenithDelays mendesPavlisZenith(double pressureHpa, double waterVapourHpa, double wavelengthUm,
                                const TroposphereSite& site) {
    constexpr double kCo2Ppm = 375.0;
    constexpr double k0 = 238.0185, k1 = 19990.975, k2 = 57.362, k3 = 579.55174;
    constexpr double w0 = 295.235, w1 = 2.6422, w2 = -0.032380, w3 = 0.004028;
    // Example: a 0.532 um laser gives s2 = 3.533.
    const double s2 = 1.0 / (wavelengthUm * wavelengthUm);  // sigma^2, um^-2
    const double co2 = 1.0 + 0.534e-6 * (kCo2Ppm - 450.0);
    const double dispersionHydrostatic =
        0.01 * co2 * (k1 * (k0 + s2) / ((k0 - s2) * (k0 - s2)) + k3 * (k2 + s2) / ((k2 - s2) * (k2 - s2)));
    const double dispersionWet = 0.003101 * (w0 + 3.0 * w1 * s2 + 5.0 * w2 * s2 * s2 + 7.0 * w3 * s2 * s2 * s2);
    // The height here enters in metres: 0.00000028 H_m = 0.00028 H_km.
    const double f = gravityFactor(site);
    // Both parts divide by the same gravity factor; the wet part subtracts a share of the
    // hydrostatic dispersion from the wet dispersion.
    return {2.416579e-3 * dispersionHydrostatic * pressureHpa / f,
            1e-4 * (5.316 * dispersionWet - 3.759 * dispersionHydrostatic) * waterVapourHpa / f};
}

double fculaMapping(double elevationRad, double temperatureK, const TroposphereSite& site) {
    // Height enters these fits in metres, not kilometres as in gravityFactor.
    const double tC = temperatureK - 273.15;
    const double cosPhi = std::cos(site.latitudeRad);
    const double h = site.heightM;
    const double a1 = 0.121008e-2 + 0.17295e-5 * tC + 0.3191e-4 * cosPhi - 0.18478e-7 * h;
    const double a2 = 0.304965e-2 + 0.2346e-5 * tC - 0.1035e-3 * cosPhi - 0.1856e-7 * h;
    const double a3 = 0.68777e-1 + 0.1972e-4 * tC - 0.3458e-2 * cosPhi + 0.1060e-6 * h;
    return continuedFraction(std::sin(elevationRad), a1, a2, a3);
}

double troposphereSlantDelayM(const Weather& weather, const TroposphereSite& site, double elevationRad, double mjd,
                              double laserWavelengthUm) {
    // Elevations below 1 degree take the mapping at 1 degree (the functions
    // are fitted down to 3 degrees and stay finite and smooth to about 1).
    const double e = std::max(elevationRad, 1.0 * kDegree);
    const double temperatureK = weather.temperatureC + 273.15;
    const double vapour = waterVapourPressureHpa(weather);
    // A positive wavelength selects the laser pair, which ignores mjd. The radio pair maps each
    // zenith part with its own function; the laser pair maps their sum with one.
    if (laserWavelengthUm > 0.0) {
        const ZenithDelays zenith = mendesPavlisZenith(weather.pressureHpa, vapour, laserWavelengthUm, site);
        return (zenith.hydrostatic + zenith.wet) * fculaMapping(e, temperatureK, site);
    }
    const NiellMapping m = niellMapping(e, mjd, site);
    return saastamoinenZenithHydrostaticM(weather.pressureHpa, site) * m.hydrostatic +
           saastamoinenZenithWetM(vapour, temperatureK) * m.wet;
}

}  // namespace navlo
