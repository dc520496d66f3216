// Orbits written by the tests' own writers in every exchange form read back
// into the same satellite store as the project's own ephemeris file, or into
// the analytic truth where the form rounds or thins out the states.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <utility>
#include <functional>
#include <vector>

#include "formats/ephemeris_input.hpp"
#include "numeric/canonical_units.hpp"
#include "objects/satellite.hpp"
#include "orbit_fixture.hpp"
#include "test_support.hpp"

namespace navlo {
namespace {

using test::KeplerOrbit;
using test::OrbitRecord;

struct Difference {
    double positionKm = 0.0;
    double velocityKmPerS = 0.0;
};

TYPE_T utcEpoch(std::int64_t day, double seconds) { return test::utc(static_cast<double>(day), seconds); }

State6 externalState(const TYPE_SATELLITE& sat, const TYPE_T& t) {
    const State6 pv = sat.getCartesianPV(t);
    return {pv[0] * kDU, pv[1] * kDU, pv[2] * kDU, pv[3] * kVU, pv[4] * kVU, pv[5] * kVU};
}

Difference largestDifference(const std::function<State6(const TYPE_T&)>& a,
                             const std::function<State6(const TYPE_T&)>& b, std::int64_t day, double from,
                             double to, double step) {
    Difference worst;
    for (double s = from; s <= to; s += step) {
        const TYPE_T t = utcEpoch(day, s);
        const State6 x = a(t), y = b(t);
        worst.positionKm = std::max(worst.positionKm, std::hypot(x[0] - y[0], x[1] - y[1], x[2] - y[2]));
        worst.velocityKmPerS = std::max(worst.velocityKmPerS, std::hypot(x[3] - y[3], x[4] - y[4], x[5] - y[5]));
    }
    return worst;
}

TYPE_SATELLITE loaded(const std::filesystem::path& file, const std::string& sp3Satellite = "") {
    TYPE_SATELLITE sat;
    loadSatelliteEphemeris(sat, file.string(), {.sp3Satellite = sp3Satellite});
    return sat;
}

class EphemerisInput : public ::testing::Test {
protected:
    void SetUp() override { test::resetEarthState(); }
    test::TempDir dir;
};

// One MEO orbit, 60 s records over half a day from 2020-05-31 0h (inside the
// EOP table), the native file as the reference; queries between the records.
TEST_F(EphemerisInput, OemInEveryFrameAndTimeSystemGivesTheNativeStore) {
    const KeplerOrbit orbit;
    const std::vector<OrbitRecord> records = test::sampleOrbit(orbit, 0.0, 60.0, 721);
    test::writeFile(dir / "native.txt", test::nativeEphemerisText(records));
    TYPE_SATELLITE native;
    native.readEph((dir / "native.txt").string());

    struct Case {
        std::string frame, timeSystem;
        bool xml;
        int segments;
    };
    const std::vector<Case> cases = {
        {"EME2000", "UTC", false, 1}, {"GCRF", "TT", false, 1},     {"ICRF", "TAI", true, 1},
        {"ITRF2014", "GPS", false, 2}, {"ITRF2020", "UTC", true, 1}, {"ITRF", "TDB", false, 1},
        {"TEME", "TDB", true, 3},      {"TOD", "TT", false, 1},      {"EME2000", "GPS", true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame + " " + c.timeSystem + (c.xml ? " XML" : " KVN"));
        const test::OemFixtureOptions options{.frameName = c.frame, .timeSystemName = c.timeSystem, .segments = c.segments};
        const auto file = dir / (c.xml ? "orbit.xml" : "orbit.oem");
        test::writeFile(file, c.xml ? test::oemXmlText(records, options) : test::oemKvnText(records, options));
        const TYPE_SATELLITE sat = loaded(file);
        EXPECT_EQ(sat.nEph_, native.nEph_);
        const Difference d = largestDifference([&](const TYPE_T& t) { return externalState(sat, t); },
                                               [&](const TYPE_T& t) { return externalState(native, t); }, 59000,
                                               30.0, 43170.0, 97.0);
        EXPECT_LT(d.positionKm, 1e-6);  // 1 mm
        EXPECT_LT(d.velocityKmPerS, 1e-9);
    }
}

// The OEM's interpolation degree is honoured: at 10-minute spacing degree 7
// (eight records) follows the analytic orbit to a millimetre, the default
// four records do not.
TEST_F(EphemerisInput, OemInterpolationDegreeIsHonoured) {
    const KeplerOrbit orbit;
    const std::vector<OrbitRecord> records = test::sampleOrbit(orbit, 0.0, 600.0, 73);
    const auto truth = [&](const TYPE_T& t) {
        return orbit.stateAt(static_cast<double>(static_cast<std::int64_t>(t.day) - orbit.epochDay) * 86400.0 + t.sec);
    };
    test::writeFile(dir / "degree7.oem", test::oemKvnText(records, {.interpolationDegree = 7}));
    test::writeFile(dir / "default.oem", test::oemKvnText(records, {}));
    const TYPE_SATELLITE degree7 = loaded(dir / "degree7.oem");
    const TYPE_SATELLITE fallback = loaded(dir / "default.oem");
    const auto of = [](const TYPE_SATELLITE& s) { return [&s](const TYPE_T& t) { return externalState(s, t); }; };
    EXPECT_LT(largestDifference(of(degree7), truth, 59000, 1200.0, 42000.0, 137.0).positionKm, 1e-6);
    EXPECT_GT(largestDifference(of(fallback), truth, 59000, 1200.0, 42000.0, 137.0).positionKm, 1e-5);
}

// A GPS orbit (26 560 km) in SP3 every 15 minutes, Earth-fixed, GPS time:
// within 1 mm of the analytic orbit between the records (apart from the first
// and last interval, where the window is one-sided: 4.5 mm), with the velocity
// records and with velocities derived from the positions; the second
// satellite of the file is passed over.
TEST_F(EphemerisInput, Sp3FifteenMinuteGnssOrbitInterpolatesWithinOneMillimetre) {
    const KeplerOrbit orbit;
    const std::vector<OrbitRecord> records = test::sampleOrbit(orbit, 0.0, 900.0, 97);
    const auto truth = [&](const TYPE_T& t) {
        return orbit.stateAt(static_cast<double>(static_cast<std::int64_t>(t.day) - orbit.epochDay) * 86400.0 + t.sec);
    };
    for (const char version : {'c', 'd'}) {
        for (const bool withVelocities : {true, false}) {
            SCOPED_TRACE(std::string("SP3-") + version + (withVelocities ? " with velocities" : " positions only"));
            test::writeFile(dir / "orbit.sp3", test::sp3Text(records, version, withVelocities));
            const TYPE_SATELLITE sat = loaded(dir / "orbit.sp3", "G12");
            const Difference d = largestDifference([&](const TYPE_T& t) { return externalState(sat, t); }, truth,
                                                   59000, 900.0, 85500.0, 61.0);
            EXPECT_LT(d.positionKm, 1e-6);
            EXPECT_LT(d.velocityKmPerS, 5e-8);  // 0.05 mm/s where derived from the positions
            // Without a choice the first satellite listed (G07, the negated orbit) is taken.
            const State6 first = externalState(loaded(dir / "orbit.sp3"), utcEpoch(59000, 3600.0));
            const State6 expected = truth(utcEpoch(59000, 3600.0));
            EXPECT_GT(std::hypot(first[0] - expected[0], first[1] - expected[1], first[2] - expected[2]), 1e4);
        }
    }
}

// CPF predictions (Earth-fixed, metres to the millimetre, UTC) of a LAGEOS-like
// orbit every 2 minutes: versions 1 and 2, with and without velocity records,
// within 1 mm of the analytic orbit away from the ends.
TEST_F(EphemerisInput, CpfPredictionsFollowTheOrbitWithinOneMillimetre) {
    KeplerOrbit orbit;
    orbit.semiMajorAxisKm = 12270.0;
    orbit.eccentricity = 0.004;
    orbit.inclinationRad = 1.9;
    const std::vector<OrbitRecord> records = test::sampleOrbit(orbit, 0.0, 120.0, 361);
    const auto truth = [&](const TYPE_T& t) {
        return orbit.stateAt(static_cast<double>(static_cast<std::int64_t>(t.day) - orbit.epochDay) * 86400.0 + t.sec);
    };
    for (const int version : {1, 2}) {
        for (const bool withVelocities : {true, false}) {
            SCOPED_TRACE("CPF v" + std::to_string(version) + (withVelocities ? " with velocities" : ""));
            test::writeFile(dir / "orbit.cpf", test::cpfText(records, version, withVelocities));
            const TYPE_SATELLITE sat = loaded(dir / "orbit.cpf");
            const Difference d = largestDifference([&](const TYPE_T& t) { return externalState(sat, t); }, truth,
                                                   59000, 600.0, 42600.0, 53.0);
            EXPECT_LT(d.positionKm, 1e-6);
            EXPECT_LT(d.velocityKmPerS, 5e-8);  // 0.05 mm/s where derived from the positions
        }
    }
}

// The observation program on each form writes the data file of the native
// file: the same epochs and every value within the last printed digit
// (1e-5 deg, 1 m, 1 mm/s) of it.
TEST_F(EphemerisInput, ObservationRunsOnEveryFormGiveTheNativeDataFile) {
    const KeplerOrbit orbit;
    const std::vector<OrbitRecord> records = test::sampleOrbit(orbit, 0.0, 60.0, 1441);
    test::linkDataFolder(dir.path());
    test::writeFile(dir / "native.txt", test::nativeEphemerisText(records));
    test::writeFile(dir / "orbit.oem", test::oemKvnText(records, {.frameName = "ITRF2020", .timeSystemName = "TT"}));
    test::writeFile(dir / "orbit.xml", test::oemXmlText(records, {.frameName = "GCRF", .timeSystemName = "TDB"}));
    test::writeFile(dir / "orbit.sp3", test::sp3Text(records, 'c', true));
    test::writeFile(dir / "orbit.cpf", test::cpfText(records, 1, true));
    const auto run = [&](const std::string& file, const std::string& out, std::vector<std::string> extra = {}) {
        std::vector<std::string> arguments = {"59000.1", "30", "59000.9", "108", "30", "20", "12", "10", "0", "0", file, out};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        const test::ProgramResult result = test::runObservationProgram(arguments, dir.path());
        EXPECT_EQ(result.exitStatus, 0) << result.output;
        std::vector<std::vector<double>> rows;
        std::istringstream in(test::readFile(dir / out));
        std::string line;
        for (int k = 0; k < 5; ++k) std::getline(in, line);
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::vector<double> row;
            for (double x; fields >> x;) row.push_back(x);
            rows.push_back(row);
        }
        return rows;
    };
    const auto native = run("native.txt", "native_obs.txt");
    ASSERT_GT(native.size(), 100u);
    for (const auto& [file, extra] : std::vector<std::pair<std::string, std::vector<std::string>>>{
             {"orbit.oem", {}}, {"orbit.xml", {}}, {"orbit.sp3", {"--sp3-satellite", "G12"}}, {"orbit.cpf", {}}}) {
        SCOPED_TRACE(file);
        const auto rows = run(file, file + "_obs.txt", extra);
        ASSERT_EQ(rows.size(), native.size());
        for (std::size_t k = 0; k < rows.size(); ++k) {
            ASSERT_EQ(rows[k].size(), 6u);
            EXPECT_EQ(rows[k][0], native[k][0]);
            EXPECT_EQ(rows[k][1], native[k][1]);
            const std::array<double, 4> lastDigit = {1e-5, 1e-5, 1e-3, 1e-6};
            for (int c = 0; c < 4; ++c) EXPECT_LE(std::abs(rows[k][c + 2] - native[k][c + 2]), lastDigit[c] * 1.0001) << k;
        }
    }
}

}  // namespace
}  // namespace navlo
