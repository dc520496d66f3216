// Sun, Moon and planet positions: the JPL path against JPL's DE440 test points,
// the one-entry cache rules, and the analytic sources against ERFA's models
// (with the accuracy the low-precision formulas are known to have).
#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "diagnostics/run_stop.hpp"
#include "ephemeris/jpl_ephemeris.hpp"
#include "ephemeris/planets.hpp"
#include "test_support.hpp"

#ifdef NAVLO_HAVE_ERFA
#include <erfa.h>
#endif

namespace navlo {
namespace {

// The service's conversion: 149597870.0 km per AU, that over 86400 s per AU/day.
constexpr double kKmPerAu = 149597870.0;
constexpr double kKmPerSecondPerAuPerDay = 149597870.0 / 86400.0;

class PlanetsTest : public ::testing::Test {
protected:
    void SetUp() override {
        NAVLO_REQUIRE_SHARED_DATA();
        resetPlanets();
        setJplEphemerisFile((test::sharedDataDir() / "jpl" / "unxp0007.440").string());
    }
    void TearDown() override {
        resetPlanets();
        resetJplEphemeris();
    }
};

State6 pv(double mjd, std::int32_t origin, std::int32_t object) {
    State6 s{};
    planetsPV(mjd, origin, object, s);
    return s;
}

double norm3(const double* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

TEST_F(PlanetsTest, JplSourceReproducesTestPointsInKilometres) {
    // testpo.440 lines for bodies 1..13: JD, target, centre, coordinate, value (AU or AU/day).
    std::ifstream in(test::sharedDataDir() / "jpl" / "testpo.440");
    int checked = 0;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string de, date;
        double jd, value;
        int target, centre, coordinate;
        if (!(fields >> de >> date >> jd >> target >> centre >> coordinate >> value)) continue;
        if (target > 13 || centre < 1) continue;  // nutations and librations are not bodies
        const State6 s = pv(jd - 2400000.5, centre, target);
        const double scale = coordinate <= 3 ? kKmPerAu : kKmPerSecondPerAuPerDay;
        // 1e-13 AU (JPL's tolerance) is 1.5e-5 km.
        EXPECT_NEAR(s[coordinate - 1], value * scale, 1e-13 * scale + 1e-14 * std::fabs(value * scale))
            << line;
        ++checked;
    }
    EXPECT_EQ(checked, 11);
}

TEST_F(PlanetsTest, MoonIsTheGeocentricMoonAndSunIsBarycentricSunMinusEarth) {
    const double mjd = 54222.3;
    State6 moonAu{}, sunBaryAu{}, earthBaryAu{};
    bodyRelativeState(2400000.5 + mjd, 10, 3, moonAu);
    bodyRelativeState(2400000.5 + mjd, 11, 12, sunBaryAu);
    bodyRelativeState(2400000.5 + mjd, 3, 12, earthBaryAu);
    const State6 moon = pv(mjd, 3, 10), sun = pv(mjd, 3, 11);
    for (int k = 0; k < 6; ++k) {
        const double scale = k < 3 ? kKmPerAu : kKmPerSecondPerAuPerDay;
        EXPECT_NEAR(moon[k], moonAu[k] * scale, 1e-14 * 4e5 * (k < 3 ? 1 : 1e-5) + 1e-9);
        EXPECT_NEAR(sun[k], (sunBaryAu[k] - earthBaryAu[k]) * scale, k < 3 ? 1e-6 : 1e-11);
    }
}

TEST_F(PlanetsTest, CacheAnswersTheSamePairWithinOneHundredthMicroday) {
    const double mjd = 54222.3;
    const State6 first = pv(mjd, 3, 11);
    // With the ephemeris file gone, only the cache can answer.
    setJplEphemerisFile("/nonexistent/JPLEPH_DE440");
    EXPECT_EQ(pv(mjd + 5e-9, 3, 11), first);
    EXPECT_EQ(pv(mjd - 9e-9, 3, 11), first);
    test::ConsoleCapture console;
    State6 s{};
    EXPECT_THROW(planetsPV(mjd + 2e-8, 3, 11, s), RunStop);  // outside the window: asks the reader
}

TEST_F(PlanetsTest, CacheHoldsOneEntryOnly) {
    const double mjd = 54222.3;
    const State6 sun = pv(mjd, 3, 11);
    const State6 moon = pv(mjd, 3, 10);  // same epoch, other object: recomputed
    EXPECT_NEAR(norm3(sun.data()), 1.5e8, 3e6);
    EXPECT_NEAR(norm3(moon.data()), 3.8e5, 3e4);
    setJplEphemerisFile("/nonexistent/JPLEPH_DE440");
    EXPECT_EQ(pv(mjd, 3, 10), moon);
    test::ConsoleCapture console;
    State6 s{};
    EXPECT_THROW(planetsPV(mjd, 3, 11, s), RunStop);  // the Sun was overwritten in the cache
    EXPECT_THROW(planetsPV(mjd, 11, 3, s), RunStop);  // reversed pair is another entry
}

TEST_F(PlanetsTest, ReversedPairIsTheNegatedState) {
    const double mjd = 54300.75;
    const State6 sun = pv(mjd, 3, 11), earth = pv(mjd, 11, 3);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(earth[k], -sun[k]);
}

TEST_F(PlanetsTest, OriginEqualToObjectGivesZeros) {
    State6 s = {1, 2, 3, 4, 5, 6};
    planetsPV(54300.75, 3, 3, s);
    EXPECT_EQ(s, State6{});
}

TEST_F(PlanetsTest, DateOutsideTheFileStopsTheRun) {
    State6 s{};
    const std::string text = test::consoleOfStop([&] { planetsPV(60000.0, 3, 11, s); });
    EXPECT_NE(text.find("not within ephemeris limits"), std::string::npos);
}

TEST_F(PlanetsTest, AnalyticSourcesRefuseOtherPairsAndUnknownTypesStop) {
    struct Case {
        std::int32_t type, origin, object;
        const char* message;
    };
    for (const Case& c : {Case{2, 3, 4, "Error:analytical planets' ephemeris doesn't"},
                          Case{2, 10, 3, "support this object or origin! (subroutine planetsPV)"},
                          Case{3, 3, 11, "Error:analytical planets' ephemeris doesn't"},
                          Case{0, 3, 11, "Error: unaccepted planets ephemeris type! (subroutine planetsPV)"},
                          Case{4, 3, 10, "Error: unaccepted planets ephemeris type! (subroutine planetsPV)"}}) {
        SCOPED_TRACE(c.type);
        setPlanetsEphemerisType(c.type);
        State6 s{};
        const std::string text = test::consoleOfStop([&] { planetsPV(54300.0, c.origin, c.object, s); });
        EXPECT_NE(text.find(c.message), std::string::npos) << text;
    }
}

TEST_F(PlanetsTest, ChangingTheSourceEmptiesTheCache) {
    const State6 jplMoon = pv(54300.0, 3, 10);
    setPlanetsEphemerisType(kPlanetsMeanLunarElements);
    EXPECT_NE(pv(54300.0, 3, 10), jplMoon);
    EXPECT_EQ(planetsState().cachedObject, 10);  // type 3 answers are cached
}

TEST_F(PlanetsTest, MeanElementMoonKeepsItsCircularRadius) {
    setPlanetsEphemerisType(kPlanetsMeanLunarElements);
    for (double mjd : {51544.5, 54300.0, 60000.25}) {
        const State6 s = pv(mjd, 3, 10);
        // e = 0: |r| = a = 60.268389059042214 DU, |v| = sqrt(1/a) VU.
        EXPECT_NEAR(norm3(s.data()), 60.268389059042214 * 6378.1363, 1e-8);
        EXPECT_NEAR(norm3(s.data() + 3), std::sqrt(1.0 / 60.268389059042214) * 7.905366149846076, 1e-12);
    }
}

#ifdef NAVLO_HAVE_ERFA

// Angle in degrees between two vectors.
double angleDegrees(const double* a, const double* b) {
    const double dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    return std::acos(std::clamp(dot / (norm3(a) * norm3(b)), -1.0, 1.0)) * 57.29577951308232;
}

struct AnalyticBound {
    std::int32_t type, object;
    double maxAngleDegrees, maxDistanceKm, maxVelocityKmPerS;
};

void PrintTo(const AnalyticBound& b, std::ostream* os) { *os << "type " << b.type << " object " << b.object; }

class AnalyticSourceTest : public PlanetsTest, public ::testing::WithParamInterface<AnalyticBound> {};

// Bounds over 1987-2028: the low-precision Moon series (Astronomical Almanac
// style: 0.3 deg in longitude and 0.2 deg in latitude, parallax 0.003 deg, i.e.
// about 1200 km; 0.55 deg seen at worst), the mean-element Sun (about 0.01 deg;
// its fixed eccentricity and a give some 1e4 km, and it leaves out the 12.6 m/s
// of the Earth about the Earth-Moon barycentre), and the circular mean-element
// Moon, which omits the equation of the centre (6.3 deg), evection (1.3 deg)
// and variation (0.7 deg) and the 28000 km swing of the distance.
TEST_P(AnalyticSourceTest, StaysWithinItsKnownAccuracyOfErfa) {
    const AnalyticBound& b = GetParam();
    setPlanetsEphemerisType(b.type);
    test::ConsoleCapture console;  // the analytic Sun warns at every call
    double worstAngle = 0, worstDistance = 0, worstVelocity = 0;
    for (double mjd = 47000.0; mjd < 62000.0; mjd += 7.3) {
        State6 s{};
        planetsPV(mjd, 3, b.object, s);
        double pvh[2][3], pvb[2][3], ref[2][3];
        if (b.object == 11) {
            eraEpv00(2400000.5, mjd, pvh, pvb);
            for (int i = 0; i < 2; ++i)
                for (int k = 0; k < 3; ++k) ref[i][k] = -pvh[i][k];
        } else {
            eraMoon98(2400000.5, mjd, ref);
        }
        double r[3], v[3];
        for (int k = 0; k < 3; ++k) {
            r[k] = ref[0][k] * 149597870.7;
            v[k] = ref[1][k] * 149597870.7 / 86400.0;
        }
        worstAngle = std::max(worstAngle, angleDegrees(s.data(), r));
        worstDistance = std::max(worstDistance, std::fabs(norm3(s.data()) - norm3(r)));
        const double dv[3] = {s[3] - v[0], s[4] - v[1], s[5] - v[2]};
        worstVelocity = std::max(worstVelocity, norm3(dv));
    }
    std::cout << "type " << b.type << " object " << b.object << ": " << worstAngle << " deg, " << worstDistance
              << " km, " << worstVelocity << " km/s\n";
    EXPECT_LT(worstAngle, b.maxAngleDegrees);
    EXPECT_LT(worstDistance, b.maxDistanceKm);
    EXPECT_LT(worstVelocity, b.maxVelocityKmPerS);
}

INSTANTIATE_TEST_SUITE_P(Sources, AnalyticSourceTest,
                         ::testing::Values(AnalyticBound{2, 10, 0.6, 1500.0, 0.05},
                                           AnalyticBound{2, 11, 0.02, 3.0e4, 0.03},
                                           AnalyticBound{3, 10, 9.0, 3.0e4, 0.15}));

TEST_F(PlanetsTest, AnalyticSunWarnsAtEveryCallAndIsNotCached) {
    setPlanetsEphemerisType(kPlanetsAnalytic);
    test::ConsoleCapture console;
    pv(54300.0, 3, 11);
    pv(54300.0, 3, 11);
    const auto lines = console.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], " WARNING:it may be wrong! (subroutine mean_solar_position)");
    EXPECT_EQ(lines[1], lines[0]);
    EXPECT_EQ(planetsState().cachedObject, 0);
}

#endif

// The grid of the visibility tests (cubic between nodes 1/64 day apart)
// against the ephemeris itself over a year of the real DE440 excerpt: the
// direction within 1e-10 rad, the distance within 1 m.
TEST_F(PlanetsTest, GridPositionsFollowTheEphemeris) {
    for (const std::int32_t body : {10, 11}) {
        double worstAngle = 0.0, worstDistance = 0.0;
        for (int i = 0; i < 3000; ++i) {
            const double mjd = 54100.0 + 370.0 * (i + 0.37) / 3000.0;
            const State6 exact = pv(mjd, 3, body);
            const Vec3 grid = geocentricPositionOnGrid(mjd, body);
            const double r = norm3(exact.data()), g = norm3(grid.data());
            const double cosAngle = (exact[0] * grid[0] + exact[1] * grid[1] + exact[2] * grid[2]) / (r * g);
            const double cross[3] = {exact[1] * grid[2] - exact[2] * grid[1], exact[2] * grid[0] - exact[0] * grid[2],
                                     exact[0] * grid[1] - exact[1] * grid[0]};
            worstAngle = std::max(worstAngle, std::atan2(norm3(cross), r * g * cosAngle));
            worstDistance = std::max(worstDistance, std::abs(r - g));
        }
        EXPECT_LT(worstAngle, 1e-10) << "body " << body;    // rad
        EXPECT_LT(worstDistance, 1e-3) << "body " << body;  // km
        // A node is the ephemeris there.
        const State6 atNode = pv(54321.0 + 5.0 / 64.0, 3, body);
        const Vec3 node = geocentricPositionOnGrid(54321.0 + 5.0 / 64.0, body);
        for (int c = 0; c < 3; ++c) EXPECT_EQ(node[c], atNode[c]) << "body " << body;
    }
}

}  // namespace
}  // namespace navlo
