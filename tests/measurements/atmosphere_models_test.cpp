// Refraction, tropospheric and ionospheric delays against independent
// references: ERFA's refraction constants, published values and the test
// values distributed with the IERS Conventions (2010) software.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "measurements/ionosphere.hpp"
#include "measurements/refraction.hpp"
#include "measurements/troposphere.hpp"

#ifdef NAVLO_HAVE_ERFA
#include <erfa.h>
#endif

namespace navlo {
namespace {

constexpr double kDeg = 0.017453292519943295;
constexpr double kArcsec = 4.84813681109536e-06;

// The model z_true - z_obs = A tan z_obs + B tan^3 z_obs solved for z_obs by
// bisection: the refraction for a true elevation, as a reference.
double refractionByBisection(double trueElevation, double a, double b) {
    const double zt = 0.5 * M_PI - trueElevation;
    double lo = zt - 0.01, hi = zt;  // z_obs lies below z_true by less than 0.01 rad
    for (int k = 0; k < 200; ++k) {
        const double z = 0.5 * (lo + hi);
        const double t = std::tan(z);
        (z + a * t + b * t * t * t - zt > 0.0 ? hi : lo) = z;
    }
    return zt - 0.5 * (lo + hi);
}

TEST(Refraction, PublishedValuesAt45DegreesForStandardWeather) {
    // 1013.25 hPa, 15 C, 50 %: 57.1" optical (0.55 um) and 64.2" radio.
    const Weather standard{1013.25, 15.0, 0.5};
    const double optical = refractionForTrueElevation(45.0 * kDeg, refractionCoefficients(standard, 0.55));
    const double radio = refractionForTrueElevation(45.0 * kDeg, refractionCoefficients(standard, kRadioWavelengthUm));
    EXPECT_NEAR(optical / kArcsec, 57.1, 0.05);
    EXPECT_NEAR(radio / kArcsec, 64.2, 0.05);
}

#ifdef NAVLO_HAVE_ERFA
TEST(Refraction, CoefficientsAndRefractionMatchErfaAbove15Degrees) {
    const struct {
        Weather weather;
        double wavelengthUm;
    } cases[] = {
        {{1013.25, 15.0, 0.5}, 0.55},  {{1013.25, 15.0, 0.5}, 1e5},  {{700.0, -10.0, 0.1}, 0.55},
        {{1030.0, 35.0, 0.95}, 1e5},   {{850.0, 5.0, 0.0}, 0.8},     {{0.0, 15.0, 0.5}, 0.55},
    };
    for (const auto& c : cases) {
        double a = 0.0, b = 0.0;
        eraRefco(c.weather.pressureHpa, c.weather.temperatureC, c.weather.relativeHumidity, c.wavelengthUm, &a, &b);
        const RefractionCoefficients mine = refractionCoefficients(c.weather, c.wavelengthUm);
        EXPECT_NEAR(mine.a, a, 1e-15) << c.weather.pressureHpa << " " << c.wavelengthUm;
        EXPECT_NEAR(mine.b, b, 1e-15);
        for (double e = 15.0; e <= 90.0; e += 2.5) {
            EXPECT_NEAR(refractionForTrueElevation(e * kDeg, mine) / kArcsec,
                        refractionByBisection(e * kDeg, a, b) / kArcsec, 0.01)
                << "elevation " << e;
        }
    }
}
#endif

// Below its range the model continues smoothly: it meets the two-term model at
// the join, grows towards the horizon (about 29' at the true horizon for
// standard weather, Saemundsson's value), stays finite below it and gives 0
// without air.
TEST(Refraction, ContinuationBelowTheModelRange) {
    const RefractionCoefficients c = refractionCoefficients({1010.0, 10.0, 0.0}, 0.55);
    const double join = kRefractionModelLowestElevationDeg * kDeg;
    EXPECT_NEAR(refractionForTrueElevation(join - 1e-9, c), refractionForTrueElevation(join + 1e-9, c), 1e-10);
    double previous = 0.0;
    for (double e = 30.0; e >= -5.0; e -= 0.5) {
        const double r = refractionForTrueElevation(e * kDeg, c);
        EXPECT_TRUE(std::isfinite(r));
        EXPECT_GE(r, previous - 1e-15) << e;
        previous = r;
    }
    EXPECT_NEAR(refractionForTrueElevation(0.0, c) / kArcsec / 60.0, 29.0, 1.5);
    EXPECT_EQ(refractionForTrueElevation(-20.0 * kDeg, c), refractionForTrueElevation(-1.0 * kDeg, c));
    EXPECT_EQ(refractionForTrueElevation(5.0 * kDeg, refractionCoefficients({0.0, 10.0, 0.0}, 0.55)), 0.0);
}

TEST(Troposphere, SaastamoinenZenithHydrostaticDelayIs2Point3MetresAtSeaLevel) {
    EXPECT_NEAR(saastamoinenZenithHydrostaticM(1013.25, {45.0 * kDeg, 0.0}), 2.3, 0.01);
}

// Test cases of FCUL_ZD_HPA.F and FCULA.F (IERS Conventions 2010 software,
// chapter 9): McDonald Observatory, latitude 30.67166667 deg, height 2075 m.
TEST(Troposphere, MendesPavlisAndFculaMatchTheIersSoftwareTestCases) {
    const TroposphereSite mcDonald{30.67166667 * kDeg, 2075.0};
    // FCUL_ZD_HPA: pressure 798.4188 hPa, water vapour 14.322 hPa, 0.532 um.
    // Our zenith delays exceed these by a common factor of 1 + 2.0e-5 (39 um
    // at the zenith, from the gravity-correction denominator), far below the
    // millimetre of laser ranging; the tolerance admits that and no more.
    const ZenithDelays zenith = mendesPavlisZenith(798.4188, 14.322, 0.532, mcDonald);
    EXPECT_NEAR(zenith.hydrostatic, 1.932992176591644462, 5e-5);
    EXPECT_NEAR(zenith.wet, 0.2233748255158703871e-2, 1e-7);
    EXPECT_NEAR(zenith.hydrostatic + zenith.wet, 1.935225924846803114, 5e-5);
    // FCULA: 300.15 K, elevation 15 deg.
    EXPECT_NEAR(fculaMapping(15.0 * kDeg, 300.15, mcDonald), 3.800243667312344087, 1e-12);
}

// Niell (1996), Radio Science 31, 1569: the coefficients of tables 3 and 4,
// transcribed here from the paper, at the table latitudes 15 to 75 deg.
double marini(double sinE, double a, double b, double c) {
    return (1.0 + a / (1.0 + b / (1.0 + c))) / (sinE + a / (sinE + b / (sinE + c)));
}

TEST(Troposphere, NiellMappingFollowsItsPublishedTable) {
    struct Row {
        double latitude;
        std::array<double, 3> mean, amplitude, wet;
    };
    const Row table[] = {
        {15, {1.2769934e-3, 2.9153695e-3, 62.610505e-3}, {0, 0, 0}, {5.8021897e-4, 1.4275268e-3, 4.3472961e-2}},
        {30, {1.2683230e-3, 2.9152299e-3, 62.837393e-3}, {1.2709626e-5, 2.1414979e-5, 9.0128400e-5},
         {5.6794847e-4, 1.5138625e-3, 4.6729510e-2}},
        {45, {1.2465397e-3, 2.9288445e-3, 63.721774e-3}, {2.6523662e-5, 3.0160779e-5, 4.3497037e-5},
         {5.8118019e-4, 1.4572752e-3, 4.3908931e-2}},
        {60, {1.2196049e-3, 2.9022565e-3, 63.824265e-3}, {3.4000452e-5, 7.2562722e-5, 84.795348e-5},
         {5.9727542e-4, 1.5007428e-3, 4.4626982e-2}},
        {75, {1.2045996e-3, 2.9024912e-3, 64.258455e-3}, {4.1202191e-5, 11.723375e-5, 170.37206e-5},
         {6.1641693e-4, 1.7599082e-3, 5.4736038e-2}},
    };
    const double winterMjd = 44239.0 + 27.0;           // day of year 28: seasonal term at its peak
    const double summerMjd = winterMjd + 365.25 / 2.0;  // half a year later: its trough
    for (const Row& row : table) {
        for (const double e : {3.0, 5.0, 10.0, 30.0}) {
            const double sinE = std::sin(e * kDeg);
            for (const auto& [mjd, sign] : {std::pair{winterMjd, -1.0}, std::pair{summerMjd, 1.0}}) {
                const double expected = marini(sinE, row.mean[0] + sign * row.amplitude[0],
                                               row.mean[1] + sign * row.amplitude[1],
                                               row.mean[2] + sign * row.amplitude[2]);
                EXPECT_NEAR(niellMapping(e * kDeg, mjd, {row.latitude * kDeg, 0.0}).hydrostatic, expected, 1e-9)
                    << row.latitude << " " << e;
                // The south has its seasons half a year apart.
                EXPECT_NEAR(niellMapping(e * kDeg, mjd + 365.25 / 2.0, {-row.latitude * kDeg, 0.0}).hydrostatic,
                            expected, 1e-9);
            }
            EXPECT_NEAR(niellMapping(e * kDeg, winterMjd, {row.latitude * kDeg, 0.0}).wet,
                        marini(sinE, row.wet[0], row.wet[1], row.wet[2]), 1e-12);
        }
    }
    // Height correction: (1/sin e - f(e; 2.53e-5, 5.49e-3, 1.14e-3)) per km.
    const double e = 5.0 * kDeg;
    const double perKm = 1.0 / std::sin(e) - marini(std::sin(e), 2.53e-5, 5.49e-3, 1.14e-3);
    EXPECT_NEAR(niellMapping(e, winterMjd, {45 * kDeg, 2000.0}).hydrostatic -
                    niellMapping(e, winterMjd, {45 * kDeg, 0.0}).hydrostatic,
                2.0 * perKm, 1e-12);
    // Between table latitudes: linear in latitude.
    const double at40 = niellMapping(e, winterMjd, {40 * kDeg, 0.0}).wet;
    const double w30 = niellMapping(e, winterMjd, {30 * kDeg, 0.0}).wet;
    const double w45 = niellMapping(e, winterMjd, {45 * kDeg, 0.0}).wet;
    EXPECT_GT(std::fabs(w45 - w30), 1e-4);
    const double a40 = table[1].wet[0] + (table[2].wet[0] - table[1].wet[0]) * 2.0 / 3.0;
    const double b40 = table[1].wet[1] + (table[2].wet[1] - table[1].wet[1]) * 2.0 / 3.0;
    const double c40 = table[1].wet[2] + (table[2].wet[2] - table[1].wet[2]) * 2.0 / 3.0;
    EXPECT_NEAR(at40, marini(std::sin(e), a40, b40, c40), 1e-12);
}

// IS-GPS-200, 20.3.3.5.2.5, with the broadcast coefficients and geometry of
// the worked example quoted with the algorithm (user at 40 N, 100 W, satellite
// at azimuth 210, elevation 20 deg, GPS time 593 000 s): 23.78 m on L1.
TEST(Ionosphere, KlobucharWorkedExampleNightFloorAndFrequencyScaling) {
    KlobucharCoefficients k;
    k.alpha = {3.82e-8, 1.49e-8, -1.79e-7, 0.0};
    k.beta = {1.43e5, 0.0, -3.28e5, 1.13e5};
    const double lat = 40.0 * kDeg, lon = -100.0 * kDeg, az = 210.0 * kDeg, el = 20.0 * kDeg;
    const double secondsOfDay = std::fmod(593000.0, 86400.0);
    EXPECT_NEAR(klobucharDelayM(k, kGpsL1FrequencyMhz, lat, lon, az, el, secondsOfDay), 23.78, 0.005);
    // At night (local time far from 14 h) only the 5 ns floor times the
    // obliquity factor F = 1 + 16 (0.53 - E)^3 (E in semicircles) remains.
    const double zenithF = 1.0 + 16.0 * std::pow(0.53 - 0.5, 3);
    EXPECT_NEAR(klobucharDelayL1Seconds(k, 0.0, 0.0, 0.0, 90.0 * kDeg, 2.0 * 3600.0), zenithF * 5e-9, 1e-18);
    // 1/f^2: S band (2200 MHz) has (1575.42/2200)^2 of the L1 delay.
    const double ratio = std::pow(1575.42 / 2200.0, 2);
    EXPECT_NEAR(klobucharDelayM(k, 2200.0, lat, lon, az, el, secondsOfDay),
                ratio * klobucharDelayM(k, kGpsL1FrequencyMhz, lat, lon, az, el, secondsOfDay), 1e-12);
}

}  // namespace
}  // namespace navlo
