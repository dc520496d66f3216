// Celestial-body models of the force models: model and body dispatch, the
// tracker errors and warnings, the JPL set-up, and the accuracy of each model
// against the real DE440/DE430 excerpts (published JPL values) and ERFA.
#include "ephemeris/celestial_bodies.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "diagnostics/call_chain.hpp"
#include "ephemeris/celestial_bodies_series.hpp"
#include "ephemeris/jpl_ephemeris.hpp"
#include "ephemeris/planets.hpp"
#include "test_support.hpp"

#ifdef NAVLO_HAVE_ERFA
#include <erfa.h>
#endif

namespace navlo {
namespace {

// 180 × 3600 / π arcseconds per radian.
constexpr double kRadiansToArcsec = 206264.80624709636;
// The IAU astronomical unit in km, used to scale ERFA results given in AU and AU/day.
constexpr double kAuKm = 149597870.7;

// Angle between two position vectors from atan2 of the cross product's length and the dot product,
// which stays accurate for the arcsecond-level angles compared here, where acos of a near-one
// cosine would lose digits.
double angleArcsec(const double* a, const double* b) {
    const Vec3 x{a[0], a[1], a[2]}, y{b[0], b[1], b[2]};
    const Vec3 c{x[1] * y[2] - x[2] * y[1], x[2] * y[0] - x[0] * y[2], x[0] * y[1] - x[1] * y[0]};
    return std::atan2(std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]), x[0] * y[0] + x[1] * y[1] + x[2] * y[2]) *
           kRadiansToArcsec;
}
double length(const double* a) { return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]); }
double distance(const double* a, const double* b) {
    const double d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    return length(d);
}

// Resets the body models, the JPL reader and the planet service around each test, so set-up,
// cached states and once-per-run warning flags do not leak between tests; the base fixture is set
// up first and torn down last.
class CelestialBodiesTest : public test::DiagnosticsFixture {
protected:
    void SetUp() override {
        test::DiagnosticsFixture::SetUp();
        resetCelestialBodies();
        resetJplEphemeris();
        resetPlanets();
    }
    void TearDown() override {
        resetCelestialBodies();
        resetJplEphemeris();
        resetPlanets();
        test::DiagnosticsFixture::TearDown();
    }
    static bool defaultFilePresent() { return std::filesystem::exists(kDefaultJplEphemerisFile); }
    // The JPL set-up on the library's default file.
    static void setUpJpl() { ide2(440, kDefaultJplEphemerisFile); }
};

// ---------------------------------------------------------------- dispatch and errors

struct ErrorCase {
    const char* model;
    std::int32_t target, centre, code;
};

// Each invalid model, body or missing JPL set-up must set its own code and overwrite the state,
// filled with 7 beforehand, with zeros.
TEST_F(CelestialBodiesTest, InvalidBodiesModelsAndMissingSetUpRaiseTheirCodesAndGiveZeros) {
    const ErrorCase cases[] = {
        {"secular", 0, 3, 3014},   {"secular", 11, 12, 3014},  // body codes outside 1..11
        {"secular", 4, 3, 2},      {"secular", 3, 1, 2},       // no secular planets
        {"jplde", 7, 3, 2},        {"fitspec", 10, 9, 2},      // 7, 8, 9 have no model
        {"bogus", 10, 3, 3015},    {"periodic", 11, 3, 3015},  // Moon-only and unknown names
        {"fitspec", 5, 3, 3015},   {"specfit", 11, 3, 3015},   // the aliases are the Moon's only
        {"jplde", 11, 3, 4017},    {"jpleph", 3, 2, 4017},     // JPL before inde/ide2
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " " + std::to_string(c.target) + "-" + std::to_string(c.centre));
        // Clear the error per case so each code is checked on its own and is not the one left by
        // the case before.
        test::resetDiagnostics();
        State6 state;
        state.fill(7.0);
        test::ConsoleCapture console;
        ceph(c.model, 60000.0, c.target, c.centre, state);
        EXPECT_EQ(callChainState().errCode, c.code);
        for (double x : state) EXPECT_EQ(x, 0.0);
    }
}

// A code left by ceph is only pending; the next checkIn turns it into the stop message, whose text
// must hold the message and the call chain that begins with ceph.
TEST_F(CelestialBodiesTest, ThePendingErrorEndsTheRunAtTheNextCheckIn) {
    State6 state{};
    ceph("secular", 60000.0, 4, 3, state);  // Mars has no secular model
    const std::string text = test::consoleOfStop([] { checkIn("next"); });
    EXPECT_NE(text.find("An unimplemented function has been called."), std::string::npos) << text;
    EXPECT_NE(text.find("ceph>ep40"), std::string::npos) << text;
}

// Equal target and centre is a warning, not an error: errCode stays 0 and the state is zeroed.
TEST_F(CelestialBodiesTest, SameTargetAndCentreWarnsAndGivesZeros) {
    State6 state;
    state.fill(1.0);
    test::ConsoleCapture console;
    ceph("secular", 60000.0, 10, 10, state);
    EXPECT_EQ(console.text(), "WARNING[ceph]: Target and Central are the same. Return zero vector.\n");
    EXPECT_EQ(callChainState().errCode, 0);
    for (double x : state) EXPECT_EQ(x, 0.0);
}

// An epoch above 2400000.5 is taken as a Julian date: 2459000.75 − 2400000.5 = 59000.25, the same
// instant as the MJD call.
TEST_F(CelestialBodiesTest, JulianDateEpochEqualsTheMjdWithOneWarningPerRun) {
    State6 byMjd{}, byJd{}, again{};
    test::ConsoleCapture console;
    ceph("secular", 59000.25, 11, 3, byMjd);
    EXPECT_EQ(console.text(), "");
    ceph("secular", 2459000.75, 11, 3, byJd);
    // A second JD-epoch call must not print the warning again.
    ceph("secular", 2459000.75, 10, 3, again);
    const std::string warning =
        "WARNING[ceph]: Input TDB is greater than 2400000.5 and will be processed as Julidan day.\n";
    EXPECT_EQ(console.text(), warning);  // once only
    // The tolerance allows for the digits lost when the JD is converted back to an MJD.
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(byJd[k], byMjd[k], 1e-9 * std::fabs(byMjd[k]) + 1e-9);
}

// Swapping target and centre must negate the state exactly; against states relative to the Earth
// (code 3) it must equal their difference.
TEST_F(CelestialBodiesTest, CentreAndTargetSwappedNegateTheState) {
    if (!defaultFilePresent()) GTEST_SKIP() << kDefaultJplEphemerisFile << " is absent (build navlo_data)";
    setUpJpl();
    test::ConsoleCapture console;  // fitted-model warnings
    struct Pair {
        const char* model;
        std::int32_t a, b;
    };
    for (const Pair& p : {Pair{"secular", 11, 3}, Pair{"secular", 10, 11}, Pair{"fitspec", 11, 3},
                          Pair{"periodic", 10, 3}, Pair{"jplde", 4, 3}, Pair{"jpleph", 6, 10}}) {
        SCOPED_TRACE(p.model);
        State6 ab{}, ba{}, a{}, b{};
        ceph(p.model, 60100.3, p.a, p.b, ab);
        ceph(p.model, 60100.3, p.b, p.a, ba);
        // When a pair member is 3, this call has equal target and centre and gives zeros with a
        // warning, so a − b reduces to the other state.
        ceph(p.model, 60100.3, p.a, 3, a);
        ceph(p.model, 60100.3, p.b, 3, b);
        ASSERT_EQ(callChainState().errCode, 0);
        // Guards against passing trivially with zero states.
        EXPECT_GT(length(ab.data()), 1e5);
        for (int k = 0; k < 6; ++k) {
            EXPECT_EQ(ab[k], -ba[k]);
            EXPECT_NEAR(ab[k], a[k] - b[k], 1e-6 * length(ab.data()));  // both relative to the Earth
        }
    }
}

// ---------------------------------------------------------------- warnings of the fitted series

TEST_F(CelestialBodiesTest, VelocityWarningsArePrintedOncePerRunAndTheLunarOnesShareOneFlag) {
    // The three lunar models share one flag: only the first, "periodic", prints; "spectrum" and
    // "fitspec" stay silent. The solar flag is separate and prints once for two calls.
    State6 s{};
    test::ConsoleCapture console;
    epl0("periodic", 60000.0, s);
    epl0("spectrum", 60000.0, s);
    epl0("fitspec", 60000.0, s);
    eps0("fitspec", 60000.0, s);
    eps0("fitspec", 60001.0, s);
    EXPECT_EQ(console.text(),
              " [+] Lunar velocity is not available in \"periodic\" model.\n"
              " [+] Solar velocity is not available in \"fitspec\" model.\n");
    // Models without velocity leave the velocity components zero.
    EXPECT_EQ(s[3], 0.0);

    // Clearing the flags lets the lunar warning print again; "specfit" is reported under the name
    // "fitspec", and the later "periodic" call then finds the flag set.
    resetCelestialBodies();
    test::ConsoleCapture second;
    epl0("specfit", 60000.0, s);
    epl0("periodic", 60000.0, s);
    EXPECT_EQ(second.text(), " [+] Lunar velocity is not available in \"fitspec\" model.\n");
}

TEST_F(CelestialBodiesTest, FittedSeriesIntervalsAndTheirEnds) {
    struct Case {
        double mjd;
        int interval;
    };
    // Intervals are 360 days from MJD 55197: 55557 starts interval 1 and 62397 = 55197 + 20 × 360
    // starts interval 20, whose end 62757 is still inside; anything outside gives −1.
    for (const Case& c : {Case{55197.0, 0}, Case{55556.999, 0}, Case{55557.0, 1}, Case{62397.0, 20},
                          Case{62756.9, 20}, Case{62757.0, 20}, Case{55196.9, -1}, Case{62757.1, -1}}) {
        EXPECT_EQ(fittedSeriesInterval(c.mjd), c.interval) << c.mjd;
    }
    // Outside the span: zeros and the two lines, for the Sun and the Moon.
    for (const char* body : {"Solar", "Lunar"}) {
        resetCelestialBodies();
        State6 s;
        s.fill(1.0);
        test::ConsoleCapture console;
        if (std::string(body) == "Solar")
            eps0("fitspec", 62757.1, s);
        else
            epl0("fitspec", 55196.0, s);
        for (double x : s) EXPECT_EQ(x, 0.0);
        const std::vector<std::string> lines = console.lines();
        ASSERT_EQ(lines.size(), 3u) << console.text();
        // rfind at position 0 tests that the line starts with " [ERROR]".
        EXPECT_EQ(lines[1].rfind(" [ERROR]", 0), 0u) << lines[1];
        EXPECT_NE(lines[1].find("55197"), std::string::npos);
        EXPECT_NE(lines[1].find("62757"), std::string::npos);
        EXPECT_EQ(lines[2], "         " + std::string(body) + " positions are returned as zeros.");
        EXPECT_EQ(callChainState().errCode, 0);  // a warning, not an error
    }
}

// ---------------------------------------------------------------- JPL set-up

struct SetUpCase {
    // One call of inde: optional KSIZE and FSIZER version, and the error code expected, 0 when
    // set-up must succeed.
    const char* what;
    std::string name;
    std::int32_t unit;
    std::optional<std::int32_t> ksize, fsizer;
    std::int32_t code;  // 0: accepted
};

// Set-up checks its arguments in a fixed order; each case passes the checks before the one it
// targets, and success alone sets jplInitialised.
TEST_F(CelestialBodiesTest, SetUpChecksItsArgumentsInOrder) {
    test::TempDir dir;
    const std::string file = (dir / "de.bin").string();
    // The file only has to exist; its single byte is never read by set-up.
    test::writeFile(file, "x");
    // "./" plus 79 characters makes 81, one over the accepted 80.
    const std::string longName = "./" + std::string(79, 'a');  // 81 characters
    const SetUpCase cases[] = {
        {"no size at all", file, 4, std::nullopt, std::nullopt, 4015},
        {"size checked before the name", longName, 9, std::nullopt, std::nullopt, 4015},
        {"name over 80 characters", longName, 4, 2036, 3, 4010},
        {"trailing blanks do not count", file + std::string(90, ' '), 4, 2036, 3, 0},
        {"missing file", file + ".none", 4, 2036, 3, 4011},
        {"record-length unit", file, 2, 2036, 3, 4012},
        {"KSIZE", file, 4, 2000, 3, 4013},
        {"FSIZER", file, 1, 652, 4, 4014},
        {"version 3 (the default) without KSIZE", file, 4, std::nullopt, 3, 4016},
        {"version 1 without KSIZE", file, 1, std::nullopt, 1, 0},
        {"KSIZE without version", file, 4, 1456, std::nullopt, 0},
    };
    for (const SetUpCase& c : cases) {
        SCOPED_TRACE(c.what);
        test::resetDiagnostics();
        resetCelestialBodies();
        inde(c.name, c.unit, c.ksize, c.fsizer);
        EXPECT_EQ(callChainState().errCode, c.code);
        EXPECT_EQ(celestialBodiesState().jplInitialised, c.code == 0);
        if (c.code == 0) {
            // Only accepted cases store a file name, so only they can be compared.
            EXPECT_EQ(celestialBodiesState().jplFileName, file);
        }
    }
}

// The DE number picks KSIZE (2036 for 405, 430 and 440; 1456 for 406); an unknown number gives
// 4021, and every accepted one sets unit 4 and version 3.
TEST_F(CelestialBodiesTest, SetUpByDeNumber) {
    test::TempDir dir;
    const std::string file = (dir / "de.bin").string();
    test::writeFile(file, "x");
    struct Case {
        std::int32_t de, ksize, code;
    };
    for (const Case& c : {Case{405, 2036, 0}, Case{430, 2036, 0}, Case{440, 2036, 0}, Case{406, 1456, 0},
                          Case{200, 0, 4021}}) {
        SCOPED_TRACE(c.de);
        test::resetDiagnostics();
        resetCelestialBodies();
        ide2(c.de, file);
        EXPECT_EQ(callChainState().errCode, c.code);
        EXPECT_EQ(celestialBodiesState().jplInitialised, c.code == 0);
        if (c.code == 0) {
            EXPECT_EQ(celestialBodiesState().ksize, c.ksize);
            EXPECT_EQ(celestialBodiesState().recordLengthUnit, 4);
            EXPECT_EQ(celestialBodiesState().fsizerVersion, 3);
        }
    }
}

// With kmUnits set, positions are AU × auKm and velocities AU/day × auKm / 86400 in km/s; auKm is
// the reader's value for the loaded file, not kAuKm.
TEST_F(CelestialBodiesTest, KmUnitsSwitchSelectsTheReaderOutputUnits) {
    if (!defaultFilePresent()) GTEST_SKIP() << kDefaultJplEphemerisFile << " is absent (build navlo_data)";
    setUpJpl();
    State6 au{}, km{};
    setKmUnits(false);
    epde(2460000.5, 10, 3, au);
    setKmUnits(true);
    epde(2460000.5, 10, 3, km);
    const double auKm = jplEphemeris().auKm;
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(km[k], au[k] * auKm, 1e-6);                    // km
    for (int k = 3; k < 6; ++k) EXPECT_NEAR(km[k], au[k] * auKm / 86400.0, 1e-10);         // km/s
}

// ---------------------------------------------------------------- accuracy

#ifdef NAVLO_HAVE_ERFA

// "jplde" against ERFA, the models the default file is fitted to: the Sun and
// the Moon of eraEpv00/eraMoon98 and the geocentric planets of eraPlan94.
TEST_F(CelestialBodiesTest, JplModelGivesGeocentricKmStatesOfTheDefaultFile) {
    if (!defaultFilePresent()) GTEST_SKIP() << kDefaultJplEphemerisFile << " is absent (build navlo_data)";
    // The 84-byte title at the start of the file tells whether it is the ERFA fit; any other
    // default file cannot be compared with ERFA.
    std::ifstream in(kDefaultJplEphemerisFile, std::ios::binary);
    std::string title(84, ' ');
    in.read(title.data(), 84);
    if (title.find("eraPlan94") == std::string::npos) GTEST_SKIP() << "default file is not the ERFA fit";
    setUpJpl();
    for (double mjd : {51600.0, 56000.37, 60808.5, 69000.9}) {
        // The date is split into 2400000.5 and the MJD so ERFA keeps full precision.
        const double jd1 = 2400000.5, jd2 = mjd;
        double pvh[2][3], pvb[2][3], moon[2][3];
        eraEpv00(jd1, jd2, pvh, pvb);
        eraMoon98(jd1, jd2, moon);
        State6 s{};
        ceph("jplde", mjd, 11, 3, s);
        double sunRef[6], moonRef[6];
        for (int k = 0; k < 3; ++k) {
            // eraEpv00 gives the Earth relative to the Sun, so the geocentric Sun is its negation,
            // scaled to km and km/s.
            sunRef[k] = -pvh[0][k] * kAuKm;
            sunRef[3 + k] = -pvh[1][k] * kAuKm / 86400.0;
            moonRef[k] = moon[0][k] * kAuKm;
            moonRef[3 + k] = moon[1][k] * kAuKm / 86400.0;
        }
        EXPECT_LT(distance(s.data(), sunRef), 1.0) << mjd;           // km, fit error
        EXPECT_LT(distance(s.data() + 3, sunRef + 3), 1e-5) << mjd;  // km/s
        ceph("jpleph", mjd, 10, 3, s);
        EXPECT_LT(distance(s.data(), moonRef), 0.1) << mjd;
        EXPECT_LT(distance(s.data() + 3, moonRef + 3), 1e-5) << mjd;
        for (std::int32_t planet : {1, 2, 4, 5, 6}) {
            double pv[2][3];
            eraPlan94(jd1, jd2, planet, pv);
            double ref[3];
            // Geocentric planet: heliocentric planet minus heliocentric Earth; only positions are
            // compared.
            for (int k = 0; k < 3; ++k) ref[k] = (pv[0][k] - pvh[0][k]) * kAuKm;
            ceph("jplde", mjd, planet, 3, s);
            EXPECT_LT(distance(s.data(), ref), 2.0) << "planet " << planet << " at " << mjd;  // km
        }
    }
    EXPECT_EQ(callChainState().errCode, 0);
}

// A "jplde" call must not change the reader settings that planetsPV depends on: the state computed
// after it must match one computed from a freshly reset reader.
TEST_F(CelestialBodiesTest, JplModelLeavesTheObservationServiceUnitsAlone) {
    if (!defaultFilePresent()) GTEST_SKIP() << kDefaultJplEphemerisFile << " is absent (build navlo_data)";
    setUpJpl();
    State6 before{}, after{}, body{};
    planetsPV(60808.25, 3, 11, before);
    ceph("jplde", 60900.0, 11, 3, body);
    // A different epoch and body from the first call, so the result cannot come from the cache.
    planetsPV(60808.75, 3, 10, after);  // another pair and epoch: not the cached answer
    resetPlanets();
    State6 moonBefore{};
    resetJplEphemeris();
    planetsPV(60808.75, 3, 10, moonBefore);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(after[k], moonBefore[k]);
    // More than 1.4e8 shows the service still returns km, not AU.
    EXPECT_GT(length(before.data()), 1.4e8);  // km: the Sun, not AU
}

// Geocentric Sun or Moon of a real JPL excerpt, km.
struct Reference {
    double mjd;
    State6 sun, moon;
};

// Points the reader at one shared excerpt in km, reads its span, and samples the Sun (11) and Moon
// (10) relative to the Earth (3) every stepDays, clamped to [firstMjd, lastMjd]; the defaults keep
// the whole file.
std::vector<Reference> excerptStates(const char* name, double stepDays, double firstMjd = 0.0,
                                     double lastMjd = 1e9) {
    std::vector<Reference> out;
    setJplEphemerisFile((test::sharedDataDir() / "jpl" / name).string());
    jplEphemeris().kmUnits = true;
    State6 unused{};
    // Target equal to centre gives no useful state; the call is made only so that firstJd and
    // lastJd are filled in.
    bodyRelativeState(2451545.0, 10, 10, unused);  // reads the header
    const double first = std::max(jplEphemeris().firstJd - 2400000.5, firstMjd);
    const double last = std::min(jplEphemeris().lastJd - 2400000.5, lastMjd);
    for (double mjd = first; mjd <= last; mjd += stepDays) {
        Reference r{mjd, {}, {}};
        bodyRelativeState(mjd + 2400000.5, 11, 3, r.sun);
        bodyRelativeState(mjd + 2400000.5, 10, 3, r.moon);
        out.push_back(r);
    }
    // Reset so the ceph calls that follow use their own set-up, not this excerpt.
    resetJplEphemeris();
    return out;
}

// Largest errors so far: direction in arcseconds, relative distance error, and relative velocity
// error.
struct Errors {
    double angleArcsec = 0, distanceFraction = 0, velocityFraction = 0;
};

// Takes the running maxima by value and returns them updated with this epoch; pass velocity false
// for models whose velocity is zero, where the fraction would always be 1.
Errors compare(const State6& model, const State6& reference, Errors e, bool velocity) {
    e.angleArcsec = std::max(e.angleArcsec, angleArcsec(model.data(), reference.data()));
    e.distanceFraction =
        std::max(e.distanceFraction, std::fabs(length(model.data()) / length(reference.data()) - 1.0));
    // Velocity error is the length of the difference vector over the reference speed.
    if (velocity)
        e.velocityFraction = std::max(e.velocityFraction, distance(model.data() + 3, reference.data() + 3) /
                                                              length(reference.data() + 3));
    return e;
}

// The analytic models against DE440 (1999-2000, 2007, 2023) at their
// published accuracies: mean elements of the Sun about 0.01 deg (planetary
// and lunar perturbations of the Earth, up to ~30"); mean lunar elements a few
// degrees (evection 1.3 deg, variation 0.7 deg, equinox of date); the
// Montenbruck-Gill series a few arcminutes and ~0.5% in distance.
TEST_F(CelestialBodiesTest, AnalyticSunAndMoonAgreeWithDe440AtTheirPublishedAccuracy) {
    NAVLO_REQUIRE_SHARED_DATA();
    Errors sunSecular, moonSecular, moonPeriodic;
    int samples = 0;
    for (const char* name : {"linux_p1550p2650.440", "unxp0007.440", "lnxp2023.430"}) {
        // A step of 0.29 days moves the sample through the time of day instead of repeating one
        // hour.
        for (const Reference& r : excerptStates(name, 0.29)) {
            State6 s{};
            test::ConsoleCapture console;
            ceph("secular", r.mjd, 11, 3, s);
            sunSecular = compare(s, r.sun, sunSecular, true);
            ceph("secular", r.mjd, 10, 3, s);
            moonSecular = compare(s, r.moon, moonSecular, true);
            ceph("periodic", r.mjd, 10, 3, s);
            moonPeriodic = compare(s, r.moon, moonPeriodic, false);
            ++samples;
        }
    }
    ASSERT_EQ(callChainState().errCode, 0);
    std::cout << samples << " epochs vs DE440: secular Sun " << sunSecular.angleArcsec << "\", "
              << sunSecular.distanceFraction << " in distance, " << sunSecular.velocityFraction
              << " in velocity; secular Moon " << moonSecular.angleArcsec / 3600 << " deg, "
              << moonSecular.distanceFraction << ", velocity " << moonSecular.velocityFraction
              << "; periodic Moon " << moonPeriodic.angleArcsec << "\", " << moonPeriodic.distanceFraction << "\n";
    // More than 1000 samples shows the excerpts were actually read.
    ASSERT_GT(samples, 1000);
    EXPECT_LT(sunSecular.angleArcsec, 60.0);         // 0.017 deg
    EXPECT_LT(sunSecular.distanceFraction, 2e-4);    // 30000 km
    EXPECT_LT(sunSecular.velocityFraction, 1e-3);
    EXPECT_LT(moonSecular.angleArcsec, 4.0 * 3600);  // degrees
    EXPECT_LT(moonSecular.distanceFraction, 0.03);
    EXPECT_LT(moonSecular.velocityFraction, 0.1);
    EXPECT_LT(moonPeriodic.angleArcsec, 0.1 * 3600);  // 0.1 deg
    EXPECT_LT(moonPeriodic.distanceFraction, 0.01);
}

// The fitted series against the real ephemerides inside their span (DE440
// 2023; DE430 2010 and 2016, which agree with DE440 to well under a km), and
// against the file they were fitted to over all 21 intervals: the residuals of
// the fit (tools/body_series_fit) are the bound. The stated form has no
// semi-annual term, so the Sun's residual (the orbit's eccentricity) reaches
// 2.05e6 km (0.8 deg); the Moon's 19900 km (3 deg).
TEST_F(CelestialBodiesTest, FittedSeriesStayWithinTheirFitResiduals) {
    if (!defaultFilePresent()) GTEST_SKIP() << kDefaultJplEphemerisFile << " is absent (build navlo_data)";
    setUpJpl();
    test::ConsoleCapture console;
    double sunMax = 0, moonMax = 0, sunSquares = 0, moonSquares = 0;
    long count = 0;
    // count rises with each epoch and is used as the RMS divisor.
    for (double mjd = kFittedSeriesFirstMjd; mjd <= kFittedSeriesLastMjd; mjd += 0.37, ++count) {
        State6 fitted{}, file{};
        eps0("fitspec", mjd, fitted);
        eps0("jplde", mjd, file);
        const double sunError = distance(fitted.data(), file.data());
        epl0("fitspec", mjd, fitted);
        epl0("jplde", mjd, file);
        const double moonError = distance(fitted.data(), file.data());
        sunMax = std::max(sunMax, sunError);
        moonMax = std::max(moonMax, moonError);
        sunSquares += sunError * sunError;
        moonSquares += moonError * moonError;
    }
    const double sunRms = std::sqrt(sunSquares / count), moonRms = std::sqrt(moonSquares / count);
    std::cout << "fitted series vs default file, " << count << " epochs: Sun largest " << sunMax << " km, RMS "
              << sunRms << " km; Moon largest " << moonMax << " km, RMS " << moonRms << " km\n";
    EXPECT_LT(sunMax, 2.06e6);  // km, residuals of the fit
    EXPECT_LT(sunRms, 1.1e6);
    EXPECT_LT(moonMax, 19950.0);
    EXPECT_LT(moonRms, 11400.0);
    EXPECT_EQ(callChainState().errCode, 0);

    // The comparison with the DE excerpts runs only when the shared data folder is present.
    if (test::sharedDataDir().empty()) return;
    Errors sun, moon;
    int samples = 0;
    for (const char* name : {"lnxp2023.430", "lnxp2016.430", "lnxp2010.430"}) {
        for (const Reference& r : excerptStates(name, 0.23)) {
            State6 s{};
            eps0("fitspec", r.mjd, s);
            sun = compare(s, r.sun, sun, false);
            epl0("fitspec", r.mjd, s);
            moon = compare(s, r.moon, moon, false);
            ++samples;
        }
    }
    std::cout << samples << " epochs vs DE440/DE430: fitted Sun " << sun.angleArcsec << "\", "
              << sun.distanceFraction << " in distance; fitted Moon " << moon.angleArcsec << "\", "
              << moon.distanceFraction << "\n";
    // More than 500 samples shows the three excerpts fell inside the fitted span.
    ASSERT_GT(samples, 500);
    EXPECT_LT(sun.angleArcsec, 2860.0);  // fit residual 2858"
    EXPECT_LT(sun.distanceFraction, 0.014);
    EXPECT_LT(moon.angleArcsec, 10830.0);  // fit residual 10823"
    EXPECT_LT(moon.distanceFraction, 0.052);
}

#else

// Recorded as a skip so the missing accuracy checks appear in the test report.
TEST(CelestialBodiesAccuracy, NeedsErfa) { GTEST_SKIP() << "ERFA (liberfa-dev) absent: accuracy checks skipped"; }

#endif

}  // namespace
}  // namespace navlo
