// The default ephemeris file of the data folder, fitted to ERFA's eraEpv00
// (Earth, Sun) and eraMoon98 (Moon): it must reproduce those models densely over
// its whole span, and stay close in direction to the real DE430/DE440 excerpts.
#include <gtest/gtest.h>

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

// Each test starts and ends from a reset reader, and skips unless the default file exists and its
// title begins with the ERFA-fit marker, so a real DE file put in its place is never judged
// against ERFA.
class FittedEphemerisTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetJplEphemeris();
        if (!std::filesystem::exists(kDefaultJplEphemerisFile))
            GTEST_SKIP() << kDefaultJplEphemerisFile << " is absent (build the navlo_data target)";
        const std::string title = fitted::defaultFileTitle();
        // rfind with start position 0 can only match at the very beginning, so this is a prefix
        // test on the 84-character title.
        if (title.rfind("APPROXIMATION FITTED TO ERFA", 0) != 0)
            GTEST_SKIP() << kDefaultJplEphemerisFile << " is not the ERFA fit (real DE440 in place?)";
    }
    void TearDown() override { resetJplEphemeris(); }
};

TEST_F(FittedEphemerisTest, ReproducesTheErfaModelsOverTheWholeSpan) {
    State6 sunGeo{}, sunBary{}, moon{};
    // Kilometre units are set before the first read, so every state below is in km and km/s, the
    // same units as the ERFA references scaled by kAuKm.
    jplEphemeris().kmUnits = true;
    // Only the span and constants filled in by this call matter; the Moon state is overwritten in
    // the loop.
    bodyRelativeState(2451545.0, 10, 3, moon);  // reads the header
    const double first = jplEphemeris().firstJd, last = jplEphemeris().lastJd;
    EXPECT_EQ(jplEphemeris().deNumber, 440);
    EXPECT_EQ(jplEphemeris().auKm, kAuKm);
    EXPECT_EQ(jplEphemeris().earthMoonMassRatio, 81.30056822149722);

    // Every 0.29 day (about 7 h, drifting through all sub-interval phases), both ends included.
    const double step = 0.29;
    // With a 100-day span, count is 344 (100 / 0.29 = 344.8). Indices 0..344 give 345 samples at
    // multiples of 0.29, the last at 99.76. Index 345 lands exactly on lastJd. That makes count +
    // 2 samples, the figure printed below.
    const long count = static_cast<long>((last - first) / step);
    double maxSunGeo = 0, maxSunBary = 0, maxMoon = 0, maxSunRate = 0, maxMoonRate = 0;
    for (long i = 0; i <= count + 1; ++i) {
        const double offset = i <= count ? i * step : last - first;
        // The date goes in as first plus offset, not as their sum, so both the reader and ERFA see
        // the same two parts and no precision is lost in the addition.
        bodyRelativeStateTwoPart(first, offset, 11, 3, sunGeo);
        bodyRelativeStateTwoPart(first, offset, 11, 12, sunBary);
        bodyRelativeStateTwoPart(first, offset, 10, 3, moon);
        double pvh[2][3], pvb[2][3], pvm[2][3];
        // pvh is the heliocentric Earth and pvb the barycentric Earth, both in AU and AU/day. The
        // geocentric Sun is -pvh, and the barycentric Sun is pvb - pvh.
        eraEpv00(first, offset, pvh, pvb);
        eraMoon98(first, offset, pvm);
        double refSunGeo[6], refSunBary[6], refMoon[6];
        for (int k = 0; k < 3; ++k) {
            refSunGeo[k] = -pvh[0][k] * kAuKm;
            // Dividing by 86400 turns AU/day times km/AU into km/s. Only the position half of
            // refSunBary is filled, because only that half is compared.
            refSunGeo[3 + k] = -pvh[1][k] * kAuKm / 86400.0;
            refSunBary[k] = (pvb[0][k] - pvh[0][k]) * kAuKm;
            refMoon[k] = pvm[0][k] * kAuKm;
            refMoon[3 + k] = pvm[1][k] * kAuKm / 86400.0;
        }
        maxSunGeo = std::max(maxSunGeo, distance(sunGeo.data(), refSunGeo));
        maxSunBary = std::max(maxSunBary, distance(sunBary.data(), refSunBary));
        maxMoon = std::max(maxMoon, distance(moon.data(), refMoon));
        // The +3 offsets compare the velocity halves of the six-element states.
        maxSunRate = std::max(maxSunRate, distance(sunGeo.data() + 3, refSunGeo + 3));
        maxMoonRate = std::max(maxMoonRate, distance(moon.data() + 3, refMoon + 3));
    }
    std::cout << std::fixed << std::setprecision(1) << "fitted vs ERFA over JD " << first << "-" << last << ", " << count + 2
              << " samples:" << std::scientific << std::setprecision(3) << " geocentric Sun " << maxSunGeo << " km, barycentric Sun " << maxSunBary
              << " km, Moon " << maxMoon << " km; Sun velocity " << maxSunRate << " km/s, Moon velocity "
              << maxMoonRate << " km/s\n";
    // The bounds are 1 km for the Sun, 0.1 km for the Moon, and 1e-5 km/s (1 cm/s) for both rates.
    EXPECT_LT(maxSunGeo, 1.0);
    EXPECT_LT(maxSunBary, 1.0);
    EXPECT_LT(maxMoon, 0.1);
    EXPECT_LT(maxSunRate, 1e-5);
    EXPECT_LT(maxMoonRate, 1e-5);
}

// Only directions are compared (the angle between position vectors). Each excerpt is first
// evaluated on its own dates and kept in memory. The default file is then reinstated and evaluated
// on the same dates.
TEST_F(FittedEphemerisTest, DirectionsAgreeWithTheRealDevelopmentEphemerides) {
    NAVLO_REQUIRE_SHARED_DATA();
    // An all-zero request passed to STATE loads the fitted file's header so that its span is known
    // before any excerpt replaces it.
    const std::array<std::int32_t, 12> headerOnly{};
    JplStateOutput unused;
    STATE(0.0, 0.0, headerOnly, unused);
    const double fittedFirst = jplEphemeris().firstJd, fittedLast = jplEphemeris().lastJd;

    double maxSun = 0, maxMoon = 0;
    int samples = 0;
    for (const char* name :
         {"linux_p1550p2650.440", "unxp0007.440", "lnxp2023.430", "lnxp2016.430", "lnxp2010.430"}) {
        // Geocentric Sun and Moon of the excerpt every 0.37 day over its part of the fitted span.
        setJplEphemerisFile((test::sharedDataDir() / "jpl" / name).string());
        STATE(0.0, 0.0, headerOnly, unused);
        std::vector<double> dates;
        std::vector<State6> sun, moon;
        // The excerpt's span is intersected with the fitted span. If they don't overlap, first
        // exceeds last and the excerpt contributes no dates.
        const double first = std::max(jplEphemeris().firstJd, fittedFirst);
        const double last = std::min(jplEphemeris().lastJd, fittedLast);
        for (double jd = first; jd <= last; jd += 0.37) dates.push_back(jd);
        for (double jd : dates) {
            State6 s{}, m{};
            bodyRelativeState(jd, 11, 3, s);
            bodyRelativeState(jd, 10, 3, m);
            sun.push_back(s);
            moon.push_back(m);
        }
        // The switch back happens once per excerpt, after all its states are stored, so the file
        // is not swapped for every date.
        setJplEphemerisFile(kDefaultJplEphemerisFile);
        for (std::size_t i = 0; i < dates.size(); ++i) {
            State6 s{}, m{};
            bodyRelativeState(dates[i], 11, 3, s);
            bodyRelativeState(dates[i], 10, 3, m);
            maxSun = std::max(maxSun, angleArcsec(s.data(), sun[i].data()));
            maxMoon = std::max(maxMoon, angleArcsec(m.data(), moon[i].data()));
            ++samples;
        }
    }
    std::cout << "fitted vs DE excerpts, " << samples << " samples: Sun direction " << maxSun
              << " arcsec, Moon direction " << maxMoon << " arcsec\n";
    // ASSERT ends the test if too few dates were compared, so empty overlaps cannot pass the angle
    // bounds vacuously.
    ASSERT_GT(samples, 1000);
    // The bounds are 0.1 arcsec for the Sun and 20 arcsec for the Moon.
    EXPECT_LT(maxSun, 0.1);
    EXPECT_LT(maxMoon, 20.0);
}

#else

// Without ERFA, this single skipped test keeps the suite visible in the results, with the reason
// given.
TEST(FittedEphemerisTest, NeedsErfa) { GTEST_SKIP() << "ERFA (liberfa-dev) absent: fitted-ephemeris checks skipped"; }

#endif

}  // namespace
}  // namespace navlo
