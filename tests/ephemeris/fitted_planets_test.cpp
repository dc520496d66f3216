// The planets of the default ephemeris file, fitted to ERFA's eraPlan94: they
// must reproduce that model over the whole span, and agree with the real DE440
// excerpts within eraPlan94's own accuracy.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <string>
#include <vector>

#include "ephemeris/jpl_ephemeris.hpp"
#include "fitted_file_checks.hpp"
#include "test_support.hpp"

#ifdef NAVLO_HAVE_ERFA
#include <erfa.h>
#endif

namespace navlo {
namespace {

#ifdef NAVLO_HAVE_ERFA

using fitted::angleArcsec;
using fitted::distance;
using fitted::kAuKm;

struct Planet {
    std::int32_t body;  // JPL body number, also eraPlan94's planet number
    const char* name;
    double fitKm;         // largest heliocentric difference from eraPlan94 (fit error)
    double de440Arcsec;   // largest geocentric direction difference from DE440
};

// Bounds: the fit's error is set by DE440's Chebyshev degrees and pieces
// (metres); the direction bounds are eraPlan94's own errors against DE440 over
// the three excerpts (about 2" Mercury, 4" Venus, 40" Mars, 30" Jupiter, 45"
// Saturn, 17" Uranus, 5" Neptune) with a margin for the fit and the Earth
// (eraEpv00, ~0.05").
constexpr std::array<Planet, 7> kPlanets = {{
    {1, "Mercury", 0.05, 2.5},
    {2, "Venus", 0.05, 4.5},
    {4, "Mars", 0.05, 41.0},
    {5, "Jupiter", 0.05, 31.0},
    {6, "Saturn", 0.05, 46.0},
    {7, "Uranus", 0.05, 18.0},
    {8, "Neptune", 0.05, 6.0},
}};

class FittedPlanetsTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetJplEphemeris();
        if (!std::filesystem::exists(kDefaultJplEphemerisFile))
            GTEST_SKIP() << kDefaultJplEphemerisFile << " is absent (build the navlo_data target)";
        const std::string title = fitted::defaultFileTitle();
        if (title.find("eraPlan94") == std::string::npos)
            GTEST_SKIP() << kDefaultJplEphemerisFile << " is not the ERFA fit with planets (real DE440 in place?)";
        jplEphemeris().kmUnits = true;
    }
    void TearDown() override { resetJplEphemeris(); }
};

TEST_F(FittedPlanetsTest, PlanetsReproduceTheErfaModelOverTheWholeSpan) {
    State6 state{};
    bodyRelativeState(2451545.0, 1, 11, state);  // reads the header
    const double first = jplEphemeris().firstJd, last = jplEphemeris().lastJd;
    // Every 1.13 day (drifting through all sub-interval phases), both ends included.
    const double step = 1.13;
    const long count = static_cast<long>((last - first) / step);
    for (const Planet& p : kPlanets) {
        double maxPosition = 0, maxVelocity = 0;
        for (long i = 0; i <= count + 1; ++i) {
            const double offset = i <= count ? i * step : last - first;
            bodyRelativeStateTwoPart(first, offset, p.body, 11, state);  // heliocentric
            // eraPlan94's own velocity comes from its mean elements and misses the
            // rates of its periodic terms (up to 35 m/s for Saturn): the reference
            // velocity is the five-point derivative of its positions (h = 0.01 day).
            constexpr double h = 0.01;
            double pv[2][3], m2[2][3], m1[2][3], p1[2][3], p2[2][3];
            eraPlan94(first, offset, p.body, pv);
            eraPlan94(first, offset - 2 * h, p.body, m2);
            eraPlan94(first, offset - h, p.body, m1);
            eraPlan94(first, offset + h, p.body, p1);
            eraPlan94(first, offset + 2 * h, p.body, p2);
            double reference[6];
            for (int k = 0; k < 3; ++k) {
                reference[k] = pv[0][k] * kAuKm;
                const double auPerDay = (8.0 * (p1[0][k] - m1[0][k]) - (p2[0][k] - m2[0][k])) / (12.0 * h);
                reference[3 + k] = auPerDay * kAuKm / 86400.0;
            }
            maxPosition = std::max(maxPosition, distance(state.data(), reference));
            maxVelocity = std::max(maxVelocity, distance(state.data() + 3, reference + 3));
        }
        std::cout << std::scientific << std::setprecision(2) << p.name << " vs eraPlan94: " << maxPosition
                  << " km, " << maxVelocity << " km/s\n";
        EXPECT_LT(maxPosition, p.fitKm) << p.name;
        EXPECT_LT(maxVelocity, 1e-6) << p.name;  // km/s: 1 mm/s
    }
}

TEST_F(FittedPlanetsTest, GeocentricDirectionsAgreeWithDe440) {
    NAVLO_REQUIRE_SHARED_DATA();
    const std::array<std::int32_t, 12> headerOnly{};
    JplStateOutput unused;
    STATE(0.0, 0.0, headerOnly, unused);
    const double fittedFirst = jplEphemeris().firstJd, fittedLast = jplEphemeris().lastJd;

    std::array<double, kPlanets.size()> maxAngle{};
    int samples = 0;
    for (const char* name : {"linux_p1550p2650.440", "unxp0007.440", "lnxp2023.430"}) {
        // Geocentric planets of the real DE440 every 0.41 day over its part of the fitted span.
        setJplEphemerisFile((test::sharedDataDir() / "jpl" / name).string());
        jplEphemeris().kmUnits = true;
        STATE(0.0, 0.0, headerOnly, unused);
        const double first = std::max(jplEphemeris().firstJd, fittedFirst);
        const double last = std::min(jplEphemeris().lastJd, fittedLast);
        std::vector<double> dates;
        for (double jd = first; jd <= last; jd += 0.41) dates.push_back(jd);
        std::vector<std::array<State6, kPlanets.size()>> real(dates.size());
        for (std::size_t i = 0; i < dates.size(); ++i)
            for (std::size_t p = 0; p < kPlanets.size(); ++p)
                bodyRelativeState(dates[i], kPlanets[p].body, 3, real[i][p]);

        setJplEphemerisFile(kDefaultJplEphemerisFile);
        jplEphemeris().kmUnits = true;
        for (std::size_t i = 0; i < dates.size(); ++i) {
            for (std::size_t p = 0; p < kPlanets.size(); ++p) {
                State6 fitted{};
                bodyRelativeState(dates[i], kPlanets[p].body, 3, fitted);
                maxAngle[p] = std::max(maxAngle[p], angleArcsec(fitted.data(), real[i][p].data()));
            }
            ++samples;
        }
    }
    ASSERT_GT(samples, 500);
    std::cout << std::fixed << std::setprecision(2) << "fitted planets vs DE440, " << samples << " epochs:";
    for (std::size_t p = 0; p < kPlanets.size(); ++p) std::cout << " " << kPlanets[p].name << " " << maxAngle[p] << "\"";
    std::cout << "\n";
    for (std::size_t p = 0; p < kPlanets.size(); ++p) EXPECT_LT(maxAngle[p], kPlanets[p].de440Arcsec) << kPlanets[p].name;
}

#else

TEST(FittedPlanetsTest, NeedsErfa) { GTEST_SKIP() << "ERFA (liberfa-dev) absent: fitted-planet checks skipped"; }

#endif

}  // namespace
}  // namespace navlo
