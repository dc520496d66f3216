// JPL ephemeris reader: checked against JPL's own DE440 test points (testpo.440),
// against Chebyshev series evaluated independently from the raw file bytes, and
// against closed-form Chebyshev polynomials.
#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <limits>
#include <string>
#include <vector>

#include "diagnostics/run_stop.hpp"
#include "ephemeris/jpl_ephemeris.hpp"
#include "test_support.hpp"

namespace navlo {
namespace {

// Builds the path of a file in the shared data folder's jpl subfolder.
std::string jplFile(const std::string& name) { return (test::sharedDataDir() / "jpl" / name).string(); }

// Each test needs the shared data and starts on the unxp0007.440 excerpt. TearDown resets the
// reader so that a changed file name or flags do not leak into the next test.
class JplEphemerisTest : public ::testing::Test {
protected:
    void SetUp() override {
        NAVLO_REQUIRE_SHARED_DATA();
        setJplEphemerisFile(jplFile("unxp0007.440"));
    }
    void TearDown() override { resetJplEphemeris(); }
};

// Raw float64 values of data record `recordNumber` (1-based), read without the reader.
std::vector<double> rawRecord(const std::string& path, int recordNumber) {
    std::ifstream in(path, std::ios::binary);
    // A record is 8144 bytes, which is 1018 doubles of 8 bytes. Record n starts at (n - 1) * 8144,
    // so record 1 is the header, record 2 holds the constants, and data begins at record 3. The
    // values are read in host byte order.
    in.seekg(static_cast<std::streamoff>(recordNumber - 1) * 8144);
    std::vector<double> values(1018);
    in.read(reinterpret_cast<char*>(values.data()), 8144);
    return values;
}

// ---------------------------------------------------------------- splitJd

TEST(SplitJd, KeepsTheFractionInZeroToOne) {
    struct Case {
        double x, whole, fraction;
    };
    // The whole part is the floor, so the fraction stays in [0, 1) even for negatives. For
    // example, -2.25 gives -3 and 0.75, and -0.5 gives -1 and 0.5.
    for (const Case& c : {Case{2454101.75, 2454101.0, 0.75}, Case{-2.25, -3.0, 0.75}, Case{-3.0, -3.0, 0.0},
                          Case{0.0, 0.0, 0.0}, Case{0.5, 0.0, 0.5}, Case{-0.5, -1.0, 0.5}}) {
        // The 99 sentinels show that both outputs are actually written.
        double whole = 99.0, fraction = 99.0;
        splitJd(c.x, whole, fraction);
        EXPECT_EQ(whole, c.whole) << c.x;
        EXPECT_EQ(fraction, c.fraction) << c.x;
    }
}

// ---------------------------------------------------------------- chebyshevInterpolate

// T_k(x) and dT_k/dx from their trigonometric definitions.
double chebT(int k, double x) { return std::cos(k * std::acos(std::clamp(x, -1.0, 1.0))); }
// At x = ±1 the trigonometric form divides by sin(0), so the limit pow(x, k+1)·k² is used. For k =
// 3 at -1 this gives 9, matching T3' = 12x² - 3.
double chebTPrime(int k, double x) {
    if (std::fabs(x) == 1.0) return std::pow(x, k + 1) * k * k;  // k^2 at 1, (-1)^(k+1) k^2 at -1
    const double theta = std::acos(x);
    return k * std::sin(k * theta) / std::sin(theta);
}

TEST(ChebyshevInterpolate, MatchesClosedFormPolynomialsInEverySubInterval) {
    resetJplEphemeris();
    constexpr int kN = 7, kComponents = 2, kSub = 4;
    constexpr double kIntervalDays = 32.0;
    std::vector<double> coef(kN * kComponents * kSub);
    // The coefficients are deterministic and nonzero, and they shrink with the degree k = i % kN.
    for (std::size_t i = 0; i < coef.size(); ++i) coef[i] = std::sin(1.0 + 0.37 * i) / (1.0 + i % kN);

    // The times include the sub-interval boundaries 0.25, 0.5 and 0.75 and both ends of the
    // interval.
    for (double t1 : {0.0, 0.1, 0.25, 0.3, 0.5, 0.61, 0.75, 0.999, 1.0}) {
        // l is the 1-based sub-interval, and t1 = 1.0 is kept in the last one instead of a fifth.
        // For example, t1 = 0.61 gives 4 · 0.61 = 2.44, so l = 3 and tc = 2 · (2.44 - 2) - 1 =
        // -0.12. At t1 = 0.25, l = 2 and tc = -1, so an inner boundary goes to the later
        // sub-interval.
        const int l = t1 == 1.0 ? kSub : static_cast<int>(kSub * t1) + 1;
        const double tc = 2.0 * (kSub * t1 - (l - 1)) - 1.0;
        std::array<double, 4> out{};
        // The output holds the kComponents values first and then their rates, hence out[c] and
        // out[kComponents + c] below.
        chebyshevInterpolate(coef, t1, kIntervalDays, kN, kComponents, kSub, 2, out);
        for (int c = 0; c < kComponents; ++c) {
            double value = 0.0, rate = 0.0;
            for (int k = 0; k < kN; ++k) {
                // Coefficient k of component c in sub-interval l sits at k + kN·c +
                // kN·kComponents·(l - 1).
                const double a = coef[k + kN * c + kN * kComponents * (l - 1)];
                value += a * chebT(k, tc);
                rate += a * chebTPrime(k, tc);
            }
            // This is the chain rule. tc spans 2 over a sub-interval of 32 / 4 = 8 days, so dtc/dt
            // = 2 · 4 / 32 = 0.25 per day.
            rate *= 2.0 * kSub / kIntervalDays;
            EXPECT_NEAR(out[c], value, 1e-14) << "t1 " << t1 << " component " << c;
            EXPECT_NEAR(out[kComponents + c], rate, 1e-12) << "t1 " << t1 << " component " << c;
        }
    }
}

TEST(ChebyshevInterpolate, CachedPolynomialsExtendAndRestartCorrectly) {
    resetJplEphemeris();
    // A short series first, then a longer one at the same time (cache extension),
    // then another time (cache restart), each against a fresh evaluation.
    const std::vector<double> coef = {0.3, -1.2, 0.8, 0.5, -0.25, 0.125, 0.0625, -0.03, 0.02, 0.01};
    // The reference uses one sub-interval of 1 day, so tc = 2·t1 - 1 and the rate factor is 2.
    auto fresh = [&](int n, double t1) {
        double tc = 2.0 * t1 - 1.0, v = 0.0, r = 0.0;
        for (int k = 0; k < n; ++k) {
            v += coef[k] * chebT(k, tc);
            r += coef[k] * chebTPrime(k, tc);
        }
        return std::pair{v, r * 2.0};
    };
    struct Step {
        int n;
        double t1;
    };
    // The order matters. A longer series at the same t1 follows a shorter one, then a shorter one
    // again, then t1 changes, and then the degree drops to 2. Each call must match a fresh sum
    // regardless of what was computed before.
    for (const Step& s : {Step{3, 0.3}, Step{10, 0.3}, Step{5, 0.3}, Step{10, 0.8}, Step{2, 0.8}, Step{10, 0.1}}) {
        std::array<double, 2> out{};
        chebyshevInterpolate(coef, s.t1, 1.0, s.n, 1, 1, 2, out);
        const auto [v, r] = fresh(s.n, s.t1);
        EXPECT_NEAR(out[0], v, 1e-15) << "n " << s.n << " t1 " << s.t1;
        EXPECT_NEAR(out[1], r, 1e-12) << "n " << s.n << " t1 " << s.t1;
    }
}

// ---------------------------------------------------------------- header

struct HeaderCase {
    const char* file;
    double firstJd, lastJd;
    std::int32_t constantCount, deNumber;
    double emrat;
};

// PrintTo lets gtest label each parameterised case by its file name.
void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.file; }

class JplHeaderTest : public ::testing::TestWithParam<HeaderCase> {
protected:
    void TearDown() override { resetJplEphemeris(); }
};

// Evaluating one day after the start opens the file and reads the header, as the comment says. The
// fields are checked only after that.
TEST_P(JplHeaderTest, FieldsAndConstantsAgree) {
    NAVLO_REQUIRE_SHARED_DATA();
    const HeaderCase& c = GetParam();
    setJplEphemerisFile(jplFile(c.file));
    State6 pv{};
    bodyRelativeState(c.firstJd + 1.0, 11, 3, pv);  // opens the file
    const JplEphemerisState& s = jplEphemeris();
    EXPECT_EQ(s.firstJd, c.firstJd);
    EXPECT_EQ(s.lastJd, c.lastJd);
    EXPECT_EQ(s.daysPerRecord, 32.0);
    EXPECT_EQ(s.constantCount, c.constantCount);
    EXPECT_EQ(s.deNumber, c.deNumber);
    EXPECT_EQ(s.auKm, 149597870.7);
    EXPECT_EQ(s.earthMoonMassRatio, c.emrat);
    // DE430/DE440 pointer table: Mercury, EMB, Moon, Sun, nutations, librations.
    EXPECT_EQ(s.pointers[0].firstIndex, 3);
    EXPECT_EQ(s.pointers[0].coefficientCount, 14);
    EXPECT_EQ(s.pointers[0].subIntervalCount, 4);
    EXPECT_EQ(s.pointers[2].firstIndex, 231);
    EXPECT_EQ(s.pointers[9].firstIndex, 441);
    EXPECT_EQ(s.pointers[9].coefficientCount, 13);
    EXPECT_EQ(s.pointers[9].subIntervalCount, 8);
    EXPECT_EQ(s.pointers[10].firstIndex, 753);
    EXPECT_EQ(s.pointers[11].firstIndex, 819);
    EXPECT_EQ(s.pointers[11].coefficientCount, 10);
    EXPECT_EQ(s.pointers[12].firstIndex, 899);
    // There is exactly one name for each constant.
    EXPECT_EQ(s.constantNames.size(), static_cast<std::size_t>(c.constantCount));
    // The same values stored a second time among the named constants (record 2,
    // names partly beyond the first 400).
    EXPECT_EQ(jplConstantValue("AU"), s.auKm);
    EXPECT_EQ(jplConstantValue("EMRAT"), s.earthMoonMassRatio);
    EXPECT_EQ(jplConstantValue("DENUM"), static_cast<double>(c.deNumber));
    // An unknown name gives an empty optional rather than a value.
    EXPECT_FALSE(jplConstantValue("NOSUCH").has_value());
}

// The header decides the values, not the file name: lnxp2023.430 carries the DE440 values, while
// lnxp2016.430 has 572 constants and its own EMRAT.
INSTANTIATE_TEST_SUITE_P(
    Excerpts, JplHeaderTest,
    ::testing::Values(HeaderCase{"unxp0007.440", 2454096.5, 2454480.5, 645, 440, 81.30056822149722},
                      HeaderCase{"linux_p1550p2650.440", 2451504.5, 2451696.5, 645, 440, 81.30056822149722},
                      HeaderCase{"lnxp2023.430", 2459952.5, 2460048.5, 645, 440, 81.30056822149722},
                      HeaderCase{"lnxp2016.430", 2457392.5, 2457456.5, 572, 430, 81.30056907419062}));

// Each of the three title lines is checked by prefix only, with rfind at position 0.
TEST_F(JplEphemerisTest, TitleOfTheExcerptIsReadAsThreeLines) {
    State6 pv{};
    bodyRelativeState(2454100.5, 10, 3, pv);
    const JplEphemerisState& s = jplEphemeris();
    EXPECT_EQ(s.title[0].rfind("THIS IS NOT A GENUINE JPL DE FILE", 0), 0u);
    EXPECT_EQ(s.title[1].rfind("Start Epoch: JED=  2454096.5", 0), 0u);
    EXPECT_EQ(s.title[2].rfind("Final Epoch: JED=  2454480.5", 0), 0u);
}

// ---------------------------------------------------------------- JPL test points

struct TestPoint {
    double jd;
    int target, centre, coordinate;
    double value;
};

// A line is kept only if all seven fields parse: the DE label, the date text, JD, target, centre,
// coordinate and value. Other lines are skipped.
std::vector<TestPoint> readTestPoints(const std::string& path) {
    std::vector<TestPoint> points;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string de, date;
        TestPoint p{};
        if (fields >> de >> date >> p.jd >> p.target >> p.centre >> p.coordinate >> p.value) points.push_back(p);
    }
    return points;
}

TEST_F(JplEphemerisTest, ReproducesJplTestPoints) {
    const auto points = readTestPoints(jplFile("testpo.440"));
    ASSERT_EQ(points.size(), 13u);
    for (const TestPoint& p : points) {
        State6 pv{};
        // coordinate is 1-based: 1 to 3 are positions and 4 to 6 velocities, hence the - 1.
        bodyRelativeState(p.jd, p.target, p.centre, pv);
        // JPL's own acceptance tolerance for these points is 1e-13 (AU, AU/day, rad).
        EXPECT_NEAR(pv[p.coordinate - 1], p.value, 1e-13)
            << "JD " << p.jd << " target " << p.target << " centre " << p.centre << " coordinate " << p.coordinate;
    }
}

// ---------------------------------------------------------------- record choice

TEST_F(JplEphemerisTest, SpanEndsUseFirstAndLastRecordAtTheirEdges) {
    const std::string path = jplFile("unxp0007.440");
    const double au = 149597870.7;
    struct Case {
        double jd;
        int record;
        double t1;
        int subInterval;  // 1-based, of the Moon (8 per record)
        double tc;
    };
    // The span of 384 days fills data records 3 to 14 at 32 days each. At firstJd the reader uses
    // record 3, t1 = 0, Moon sub-interval 1 and tc = -1. At lastJd it stays in record 14 with t1 =
    // 1, sub-interval 8 and tc = +1, rather than looking for a record past the span.
    for (const Case& c : {Case{2454096.5, 3, 0.0, 1, -1.0}, Case{2454480.5, 14, 1.0, 8, 1.0}}) {
        State6 moon{};
        bodyRelativeState(c.jd, 10, 3, moon);
        EXPECT_EQ(jplEphemeris().recordInMemory, c.record);
        EXPECT_EQ(jplEphemeris().lastNormalisedTime, c.t1);
        // Geocentric Moon: item 10 at 441, 13 coefficients; T_k(+-1) = (+-1)^k.
        const auto raw = rawRecord(path, c.record);
        for (int comp = 0; comp < 3; ++comp) {
            double sum = 0.0;
            // 440 is pointer 441 made 0-based. There are 13 coefficients per component and 39 (13
            // × 3) per sub-interval. Since T_k(±1) = (±1)^k, pow(tc, k) stands in for T_k.
            for (int k = 0; k < 13; ++k) sum += raw[440 + k + 13 * comp + 39 * (c.subInterval - 1)] * std::pow(c.tc, k);
            // The raw coefficients are in km, and the reader returns AU here because kmUnits is
            // off, so the sum is divided by au.
            EXPECT_NEAR(moon[comp], sum / au, 1e-16) << "JD " << c.jd << " component " << comp;
        }
    }
}

TEST_F(JplEphemerisTest, RecordBoundaryJoinsSmoothly) {
    // 2454128.5 ends record 3 and starts record 4. Two-part dates place the
    // neighbours 1e-6 day either side exactly; the Moon's positions there must
    // follow the boundary state along its velocity (DE records join to ~1e-14 AU).
    const double boundary = 2454128.5, dt = 1e-6;
    State6 before{}, after{}, at{};
    // The date just before the boundary stays in record 3. The boundary itself opens record 4 at
    // t1 = 0, so an inner boundary belongs to the later record.
    bodyRelativeStateTwoPart(boundary, -dt, 10, 3, before);
    EXPECT_EQ(jplEphemeris().recordInMemory, 3);
    bodyRelativeState(boundary, 10, 3, at);
    EXPECT_EQ(jplEphemeris().recordInMemory, 4);
    EXPECT_EQ(jplEphemeris().lastNormalisedTime, 0.0);
    bodyRelativeStateTwoPart(boundary, dt, 10, 3, after);
    for (int k = 0; k < 3; ++k) {
        // This is a linear extrapolation along the boundary velocity. Over 1e-6 day the
        // acceleration term is far below the 5e-14 AU tolerance.
        EXPECT_NEAR(before[k], at[k] - at[3 + k] * dt, 5e-14);
        EXPECT_NEAR(after[k], at[k] + at[3 + k] * dt, 5e-14);
    }
}

// ---------------------------------------------------------------- body combinations

TEST_F(JplEphemerisTest, EarthMoonAndBarycentreCombinations) {
    const double jd = 2454222.3;
    const double emrat = 81.30056822149722;
    auto state = [&](int target, int centre) {
        State6 pv{};
        bodyRelativeState(jd, target, centre, pv);
        return pv;
    };
    // Reversing target and centre must negate the state exactly, as the EXPECT_EQ checks below
    // require.
    const State6 moonGeo = state(10, 3), earthFromMoon = state(3, 10);
    const State6 earthBary = state(3, 12), moonBary = state(10, 12), embBary = state(13, 12);
    const State6 sunBary = state(11, 12), sunGeo = state(11, 3), earthHelio = state(3, 11);
    for (int k = 0; k < 6; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(earthFromMoon[k], -moonGeo[k]);
        // The Earth-Moon barycentre lies at 1/(1 + EMRAT) of the geocentric Moon vector from the
        // Earth.
        EXPECT_NEAR(embBary[k] - earthBary[k], moonGeo[k] / (1.0 + emrat), 1e-15);
        EXPECT_NEAR(moonBary[k] - earthBary[k], moonGeo[k], 1e-15);
        EXPECT_NEAR(sunGeo[k], sunBary[k] - earthBary[k], 1e-15);
        EXPECT_EQ(earthHelio[k], -sunGeo[k]);
    }
    // Sun-Earth distance is about 1 AU and the Earth's orbital speed about 0.0172 AU/day.
    EXPECT_NEAR(std::hypot(sunGeo[0], sunGeo[1], sunGeo[2]), 1.0, 0.02);
    EXPECT_NEAR(std::hypot(sunGeo[3], sunGeo[4], sunGeo[5]), 0.0172, 0.0005);
}

TEST_F(JplEphemerisTest, VelocitiesAreTheRatesOfThePositions) {
    // Central differences over +-1e-3 day (two-part dates keep the step exact);
    // truncation error h^2/6 times the third derivative, ~5e-12 AU/day for the Moon.
    const double jd = 2454300.25, h = 1e-3;
    // The pairs cover the Moon and Sun against the Earth, Mars (4) against the barycentre (12),
    // and the Earth-Moon barycentre (13) against the Sun (11).
    for (const auto& [target, centre] : {std::pair{10, 3}, std::pair{11, 3}, std::pair{4, 12}, std::pair{13, 11}}) {
        State6 minus{}, plus{}, mid{};
        bodyRelativeStateTwoPart(jd, -h, target, centre, minus);
        bodyRelativeStateTwoPart(jd, h, target, centre, plus);
        bodyRelativeState(jd, target, centre, mid);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(mid[3 + k], (plus[k] - minus[k]) / (2 * h), 2e-11) << target << "," << centre << " " << k;
    }
}

TEST_F(JplEphemerisTest, KilometreUnitsScaleByTheAstronomicalUnit) {
    const double jd = 2454350.75, au = 149597870.7;
    State6 inAu{}, inKm{};
    bodyRelativeState(jd, 11, 3, inAu);
    // The flag is changed between calls on the already open file, and the next evaluation uses it.
    jplEphemeris().kmUnits = true;
    bodyRelativeState(jd, 11, 3, inKm);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(inKm[k], inAu[k] * au, 1e-6);
    // In kilometre units, velocities are km/s, so the AU/day value is scaled by au and divided by
    // 86400.
    for (int k = 3; k < 6; ++k) EXPECT_NEAR(inKm[k], inAu[k] * au / 86400.0, 1e-11);
}

TEST_F(JplEphemerisTest, TwoPartDatesSplitToTheSameInstant) {
    State6 single{}, twoPart{}, negative{};
    bodyRelativeState(2454200.25, 10, 3, single);
    // Both splits of the same instant must give bit-identical states, hence EXPECT_EQ rather than
    // EXPECT_NEAR.
    bodyRelativeStateTwoPart(2454200.0, 0.25, 10, 3, twoPart);
    bodyRelativeStateTwoPart(2454200.5, -0.25, 10, 3, negative);
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(twoPart[k], single[k]);
        EXPECT_EQ(negative[k], single[k]);
    }
}

TEST_F(JplEphemerisTest, TargetEqualToCentreLeavesTheOutput) {
    State6 pv = {1, 2, 3, 4, 5, 6};
    bodyRelativeState(2454200.5, 3, 3, pv);
    // The array is left exactly as the caller filled it.
    EXPECT_EQ(pv, (State6{1, 2, 3, 4, 5, 6}));
}

TEST_F(JplEphemerisTest, StateGivesHeliocentricPlanetsUnlessBarycentric) {
    std::array<std::int32_t, 12> request{};
    request[3] = 2;  // Mars
    JplStateOutput helio, bary;
    STATE(2454200.5, 0.0, request, helio);
    jplEphemeris().barycentric = true;
    STATE(2454200.5, 0.0, request, bary);
    // A heliocentric item equals the barycentric item minus the barycentric Sun from the same
    // call.
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(helio.items[3][k], bary.items[3][k] - bary.sun[k], 1e-16);
    // bodyRelativeState restores the caller's setting.
    State6 pv{};
    // This runs with barycentric set to true. It must still give the heliocentric Mars and leave
    // the flag as the caller set it.
    bodyRelativeState(2454200.5, 4, 11, pv);
    EXPECT_TRUE(jplEphemeris().barycentric);
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(pv[k], helio.items[3][k], 1e-16);
}

// ---------------------------------------------------------------- failures

// Expects a stop with status 1 whose console lines include `expected` and name `file`.
void expectStop(const std::function<void()>& call, const std::string& expected, const std::string& file) {
    // consoleOfStop runs the call and returns what it printed before stopping.
    const std::string text = test::consoleOfStop(call);
    EXPECT_NE(text.find(expected), std::string::npos) << text;
    EXPECT_NE(text.find(" ***  JPL ephemeris file: " + file), std::string::npos) << text;
}

TEST_F(JplEphemerisTest, DateOutsideTheSpanStopsNamingDateSpanAndFile) {
    const std::string file = jplFile("unxp0007.440");
    // Each date is 0.1 day outside one end of the span.
    for (double jd : {2454096.4, 2454480.6}) {
        test::ConsoleCapture console;
        State6 pv{};
        EXPECT_THROW(bodyRelativeState(jd, 11, 3, pv), RunStop);
        const auto lines = console.lines();
        ASSERT_EQ(lines.size(), 2u);
        char expected[160];
        std::snprintf(expected, sizeof expected,
                      " ***  Requested JED,%12.2f not within ephemeris limits,  2454096.50  2454480.50  ***", jd);
        EXPECT_EQ(lines[0], expected);
        EXPECT_EQ(lines[1], " ***  JPL ephemeris file: " + file);
    }
}

TEST_F(JplEphemerisTest, MissingFileStopsNamingIt) {
    const std::string file = "/nonexistent/folder/JPLEPH_DE440";
    setJplEphemerisFile(file);
    State6 pv{};
    expectStop([&] { bodyRelativeState(2454200.5, 11, 3, pv); }, "CANNOT OPEN THE JPL EPHEMERIS FILE", file);
}

// Writes a copy of unxp0007.440 cut to `bytes` bytes and changed by `patch`.
std::string patchedCopy(const test::TempDir& dir, std::size_t bytes,
                        const std::function<void(std::string&)>& patch = nullptr) {
    std::string content = test::readFile(jplFile("unxp0007.440"));
    content.resize(std::min(bytes, content.size()));
    if (patch) patch(content);
    const std::string path = (dir / "patched.440").string();
    test::writeFile(path, content);
    return path;
}

void putInt(std::string& content, std::size_t offset, std::int32_t value) {
    std::memcpy(content.data() + offset, &value, 4);
}

TEST_F(JplEphemerisTest, TruncatedFileStopsAtTheMissingRecord) {
    test::TempDir dir;
    // The copy holds the header, the constants and record 3, which covers 2454096.5 to 2454128.5.
    // 2454150.5 falls in record 4, which is cut off.
    const std::string path = patchedCopy(dir, 3 * 8144);  // header, constants, first data record only
    setJplEphemerisFile(path);
    State6 pv{};
    bodyRelativeState(2454100.5, 11, 3, pv);  // inside record 3: fine
    expectStop([&] { bodyRelativeState(2454150.5, 11, 3, pv); },
               "  2454150.50        0.00ERROR RETURN IN STATE", path);
}

TEST_F(JplEphemerisTest, MalformedHeadersStopNamingTheFile) {
    struct Case {
        const char* what;
        std::size_t bytes;
        std::function<void(std::string&)> patch;
        const char* expected;
    };
    // 1u << 30 exceeds the file size, so resize keeps the whole file. 2660 and 2668 are the
    // header's last JD and days per record. Pointer entries start at 2696 with 12 bytes per item
    // (first index, count, sub-intervals).
    const std::vector<Case> cases = {
        {"short header", 5000, nullptr, "header record 1 is missing or short"},
        {"no constants record", 8144 + 100, nullptr, "constants record 2 is missing or short"},
        {"zero days per record", 1u << 30, [](std::string& c) { std::memset(c.data() + 2668, 0, 8); },
         "bad number of days per record"},
        {"pointer beyond the record", 1u << 30, [](std::string& c) { putInt(c, 2696 + 9 * 12, 1000); },
         "bad pointer table entry of item 10"},
        {"data record of another span", 1u << 30,
         [](std::string& c) {
             const double wrong = 2454000.5;
             std::memcpy(c.data() + 2 * 8144, &wrong, 8);
         },
         "data record 3 covers JED  2454000.50"},
        {"absurd record length", 1u << 30,
         [](std::string& c) {
             const double days = 1e-300;  // would overflow the record counter
             std::memcpy(c.data() + 2668, &days, 8);
         },
         "span of more than 10000000 records"},
        {"absurd span", 1u << 30,
         [](std::string& c) {
             const double last = 1e300;
             std::memcpy(c.data() + 2660, &last, 8);
         },
         "bad span of Julian dates"},
        {"record start not a number", 1u << 30,
         [](std::string& c) {
             const double nan = std::numeric_limits<double>::quiet_NaN();
             std::memcpy(c.data() + 2 * 8144, &nan, 8);
         },
         "data record 3 covers JED"},
        {"coefficient not finite", 1u << 30,
         [](std::string& c) {
             std::int32_t sunFirst = 0;  // first coefficient of the Sun (item 11) in a data record
             std::memcpy(&sunFirst, c.data() + 2696 + 10 * 12, 4);
             const double inf = std::numeric_limits<double>::infinity();
             // sunFirst is 1-based, so -1 makes it 0-based and +5 picks the Sun's sixth
             // coefficient in record 3, which starts at 2·8144.
             std::memcpy(c.data() + 2 * 8144 + (sunFirst - 1 + 5) * 8, &inf, 8);
         },
         "data record 3 holds a coefficient of item 11 that is not a finite number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        const std::string path = patchedCopy(dir, c.bytes, c.patch);
        setJplEphemerisFile(path);
        State6 pv{};
        expectStop([&] { bodyRelativeState(2454100.5, 11, 3, pv); }, c.expected, path);
    }
}

TEST_F(JplEphemerisTest, ItemsAbsentFromTheFileStopInsteadOfReadingZero) {
    struct Case {
        std::size_t countOffset;  // coefficient count of the item in the header
        int target, centre;
        const char* expected;
    };
    for (const Case& c : {Case{2696 + 11 * 12 + 4, 14, 0, " *****  NO NUTATIONS ON THE EPHEMERIS FILE  *****"},
                          Case{2844 + 4, 15, 0, " *****  NO LIBRATIONS ON THE EPHEMERIS FILE  *****"},
                          Case{2696 + 3 * 12 + 4, 4, 3, " *****  ITEM 4 IS NOT ON THE EPHEMERIS FILE  *****"}}) {
        SCOPED_TRACE(c.expected);
        test::TempDir dir;
        // A coefficient count of zero in the header marks the item as absent. The reader must then
        // stop rather than return zeros.
        const std::string path = patchedCopy(dir, 1u << 30, [&](std::string& s) { putInt(s, c.countOffset, 0); });
        setJplEphemerisFile(path);
        State6 pv{};
        expectStop([&] { bodyRelativeState(2454100.5, c.target, c.centre, pv); }, c.expected, path);
    }
}

TEST_F(JplEphemerisTest, InvalidBodyNumbersStop) {
    // These include 0 and 16 as targets and 14 and -1 as centres. Each must stop with the
    // body-number message before any evaluation.
    for (const auto& [target, centre] : {std::pair{0, 3}, std::pair{3, 14}, std::pair{16, 3}, std::pair{3, -1}}) {
        SCOPED_TRACE(std::to_string(target) + "," + std::to_string(centre));
        State6 pv{};
        const std::string text = test::consoleOfStop([&] { bodyRelativeState(2454100.5, target, centre, pv); });
        EXPECT_NE(text.find("INVALID BODY NUMBERS"), std::string::npos);
    }
}

}  // namespace
}  // namespace navlo
