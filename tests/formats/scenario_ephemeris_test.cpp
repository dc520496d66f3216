// Scenario satellites given by an ephemeris file (the project's text, OEM,
// SP3, CPF): a file written from a propagated orbit gives the observations of
// the propagated satellite, and a file the run cannot use stops it before any
// orbit is predicted, naming the satellites file, its line and the satellite
// as well as the ephemeris file, its line and field.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "access/scenario.hpp"
#include "access/scenario_files.hpp"
#include "numeric/canonical_units.hpp"
#include "orbit_fixture.hpp"
#include "propagation/atmosphere.hpp"
#include "propagation/force_models.hpp"
#include "test_support.hpp"

namespace navlo {
namespace {

namespace fs = std::filesystem;

constexpr const char* kStations = "1\n1\nWettzell\n12.8781 49.1444 666.0\n";
// Radar (azimuth, elevation, range, range rate) and right ascension and
// declination from the station; the satellite's own position (type 15).
constexpr const char* kAccesses = "3\n1 12 102 101 1 1\n2 11 102 101 1 1\n3 15 102 0 1 0\n";
// A GNSS-like orbit, numerically propagated (J2, Sun and Moon).
constexpr const char* kPropagatedSatellite =
    "1\n1\nGNSS\nMJD\n59000 0.0\nKepler\n26560.0 0.01 55.0 30.0 40.0 10.0\n0.3 0.02 2.2 0.02 15 130\n"
    "2 0 1 0 1 0 0 0 0\n";

// One satellite named by the file line `fileLine` (relative to the satellites file).
std::string fileSatellite(const std::string& fileLine) {
    return "1\n1\nGNSS\nEphemerisFile\n" + fileLine + "\n0.3 0.02 2.2 0.02 15 130\n2 0 1 0 1 0 0 0 0\n";
}

// Every observation of every access: (access, day, milliseconds of day) -> values (rad, DU, VU).
using Observations = std::map<std::tuple<int, long, long>, std::vector<double>>;

class ScenarioEphemerisFiles : public ::testing::Test {
protected:
    void SetUp() override {
        reset();
        test::linkDataFolder(dir_.path());
        folder_.emplace(dir_.path());
    }
    void TearDown() override {
        folder_.reset();
        reset();
    }
    static void reset() {
        test::resetDiagnostics();
        test::resetEarthState();
        resetSatelliteScenario();
        resetForceModels();
        resetAtmosphere();
    }

    // Writes the four files of a scenario into `folder` and runs it.
    Observations run(const std::string& folder, const std::string& settings, const std::string& satellites) {
        reset();
        const ScenarioFiles files = write(folder, settings, satellites);
        test::ConsoleCapture console;
        try {
            EXPECT_EQ(runScenarioFiles(files), kExitNormal) << console.text();
        } catch (const RunStop&) {
            ADD_FAILURE() << "the run stopped:\n" << console.text();
        }
        Observations table;
        const TYPE_SATELLITESCENARIO& ss = satelliteScenario();
        for (const TYPE_ACCESS& access : ss.access) {
            for (std::int32_t k = 0; k < access.nData; ++k) {
                const TYPE_T& t = access.time[static_cast<std::size_t>(k)];
                std::vector<double>& row = table[{access.number, std::lround(t.day), std::lround(t.sec * 1000.0)}];
                for (std::int32_t c = 0; c < access.nPe; ++c) row.push_back(access.value(k, c));
            }
        }
        return table;
    }

    ScenarioFiles write(const std::string& folder, const std::string& settings, const std::string& satellites) {
        fs::create_directories(dir_ / folder);
        test::writeFile(dir_ / folder / "settings.txt", settings);
        test::writeFile(dir_ / folder / "satellites.txt", satellites);
        test::writeFile(dir_ / folder / "stations.txt", kStations);
        test::writeFile(dir_ / folder / "accesses.txt", kAccesses);
        return {folder + "/settings.txt", folder + "/satellites.txt", folder + "/stations.txt",
                folder + "/accesses.txt"};
    }

    test::TempDir dir_;
    std::optional<test::WorkingFolder> folder_;
};

// The saved ephemeris of a scenario run as records.
std::vector<test::OrbitRecord> savedRecords(const fs::path& file) {
    std::vector<test::OrbitRecord> records;
    std::ifstream in(file);
    double day = 0, sec = 0;
    test::OrbitRecord r;
    while (in >> day >> sec >> r.r[0] >> r.r[1] >> r.r[2] >> r.v[0] >> r.v[1] >> r.v[2]) {
        r.utc = {static_cast<std::int64_t>(day), sec};
        records.push_back(r);
    }
    return records;
}

// The propagated satellite's saved ephemeris (one day, 300 s) written as the
// project's text, OEM (Earth-fixed in TT; GCRF in TDB as XML), SP3 (every 5
// minutes without velocities, which are then derived; every 15 minutes with
// them) and CPF v2, each named by the satellite block of a second scenario
// over 2 h to 22 h of that day. The text and OEM files hold the states with
// all their digits: every observation of the second scenario is the first's.
// SP3 and CPF round the positions to 1 mm in Earth-fixed axes: at their
// records the satellite's states stay within 1 mm of the propagated ones
// (between 15-minute records within 2.5 mm, the rounding carried by the
// degree-9 polynomial), and the observations, computed like the first
// scenario's from the saved ephemeris (to 1e-6 km), within that and 1 mm
// more, 1 mm/s and 0.1 mas.
TEST_F(ScenarioEphemerisFiles, FileSatellitesObserveAsThePropagatedSatellite) {
    const Observations propagated = run("a", "59000 0.0\n300.0\n288\n3\npropagated\n", kPropagatedSatellite);
    ASSERT_GT(propagated.size(), 200u);
    const std::vector<test::OrbitRecord> records = savedRecords(dir_ / "files/output/eph/sat_cartesian_GNSS.txt");
    ASSERT_EQ(records.size(), 289u);
    std::vector<test::OrbitRecord> every15Minutes;
    for (std::size_t k = 0; k < records.size(); k += 3) every15Minutes.push_back(records[k]);

    struct Case {
        std::string name, fileName, text, fileLine;
        double statesWithinKm = 1e-9;  // the text and OEM: the states with all their digits
    };
    const std::vector<Case> cases = {
        {"own text", "gnss.txt", test::nativeEphemerisText(records), "eph/gnss.txt"},
        {"OEM KVN, ITRF2020, TT", "gnss.oem",
         test::oemKvnText(records, {.frameName = "ITRF2020", .timeSystemName = "TT", .interpolationDegree = 7}),
         "eph/gnss.oem"},
        {"OEM XML, GCRF, TDB", "gnss.xml", test::oemXmlText(records, {.frameName = "GCRF", .timeSystemName = "TDB"}),
         "\"eph/gnss.xml\""},
        {"SP3-d, 5 min", "gnss.sp3", test::sp3Text(records, 'd', false), "eph/gnss.sp3 G12", 1e-6},
        // Between the 15-minute records the degree-9 polynomial carries the
        // millimetre rounding of its ten records into up to 2 mm.
        {"SP3-c, 15 min", "gnss15.sp3", test::sp3Text(every15Minutes, 'c', true), "eph/gnss15.sp3 G12", 2.5e-6},
        {"CPF v2", "gnss.cpf", test::cpfText(records, 2, true), "eph/gnss.cpf", 1e-6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_directories(dir_ / "b/eph");
        test::writeFile(dir_ / "b/eph" / c.fileName, c.text);
        const Observations fromFile = run("b", "59000 7200.0\n300.0\n240\n3\nfrom a file\n", fileSatellite(c.fileLine));
        ASSERT_GT(fromFile.size(), 150u);

        // The satellite's states from the file at the records of the propagated run in the span.
        const TYPE_SATELLITE& satellite = satelliteScenario().satellite(1);
        ASSERT_TRUE(satellite.fileEphemeris);
        double worstStateKm = 0.0;
        for (const test::OrbitRecord& record : records) {
            if (record.utc.seconds < 7200.0 || record.utc.seconds > 79200.0 || record.utc.day != 59000) continue;
            const State6 pv = satellite.fileEphemeris->getCartesianPV(test::utc(59000.0, record.utc.seconds));
            worstStateKm = std::max(worstStateKm, std::hypot(pv[0] * kDU - record.r[0], pv[1] * kDU - record.r[1],
                                                             pv[2] * kDU - record.r[2]));
        }

        // Observations: distances, velocities, and angles as arcs (azimuth
        // and right ascension times the cosine of elevation and declination).
        double worstKm = 0.0, worstKmPerS = 0.0, worstMas = 0.0;
        for (const auto& [key, values] : fromFile) {
            const auto other = propagated.find(key);
            ASSERT_NE(other, propagated.end()) << std::get<0>(key) << " " << std::get<1>(key) << " " << std::get<2>(key);
            ASSERT_EQ(values.size(), other->second.size());
            const std::int32_t type = std::get<0>(key) == 1 ? 12 : (std::get<0>(key) == 2 ? 11 : 15);
            const auto units = columnUnits(type);
            for (std::size_t col = 0; col < values.size(); ++col) {
                double d = std::abs(values[col] - other->second[col]);
                if (col == 0 && units[0] == ColumnUnit::Angle) d = std::abs(std::remainder(d, 2.0 * M_PI)) * std::cos(values[1]);
                switch (units[col]) {
                    case ColumnUnit::Angle: worstMas = std::max(worstMas, d * 206264806.2470964); break;
                    case ColumnUnit::Distance: worstKm = std::max(worstKm, d * kDU); break;
                    case ColumnUnit::Velocity: worstKmPerS = std::max(worstKmPerS, d * kVU); break;
                }
            }
        }
        // Every epoch of the second run's span that the first saw, and no other.
        std::size_t inSpan = 0;
        for (const auto& [key, values] : propagated) {
            const long ms = std::get<2>(key);
            if (std::get<1>(key) == 59000 && ms >= 7200000 && ms <= 79200000) ++inSpan;
        }
        EXPECT_EQ(fromFile.size(), inSpan);
        std::cout << c.name << ": states within " << worstStateKm * 1e6 << " mm; observations within "
                  << worstKm * 1e6 << " mm, " << worstKmPerS * 1e6 << " mm/s, " << worstMas << " mas\n";
        EXPECT_LT(worstStateKm, c.statesWithinKm);
        if (c.statesWithinKm < 1e-6) {
            EXPECT_EQ(worstKm, 0.0);
            EXPECT_EQ(worstKmPerS, 0.0);
            EXPECT_EQ(worstMas, 0.0);
        } else {
            // The saved ephemeris adds its own rounding to 1e-6 km.
            EXPECT_LT(worstKm, c.statesWithinKm + 1e-6);
            EXPECT_LT(worstKmPerS, 1e-6);
            EXPECT_LT(worstMas, 0.1);
        }
    }
}

// The console's 80-column lines joined again.
std::string unwrapped(const std::string& console) {
    std::string joined;
    std::istringstream lines(console);
    std::size_t previous = 0;
    for (std::string line; std::getline(lines, line); previous = line.size()) {
        joined += previous == 80 && !line.empty() && line[0] == ' ' ? line.substr(1) : "\n" + line;
    }
    return joined;
}

std::string replacedOnce(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// The n-th line (1-based) of a text.
std::string lineOf(const std::string& text, int n) {
    std::size_t at = 0;
    for (int k = 1; k < n; ++k) at = text.find('\n', at) + 1;
    return text.substr(at, text.find('\n', at) - at);
}

TEST_F(ScenarioEphemerisFiles, FilesTheRunCannotUseStopItBeforeAnyPrediction) {
    const test::KeplerOrbit orbit;  // MJD 59000, 300 s records over a day
    const auto records = test::sampleOrbit(orbit, 0.0, 300.0, 289);
    const std::string kvn = test::oemKvnText(records, {});
    const std::string sp3 = test::sp3Text(records, 'c', true);
    const std::string cpf = test::cpfText(records, 1, false);
    ASSERT_EQ(lineOf(kvn, 10), "REF_FRAME = EME2000");
    ASSERT_EQ(lineOf(kvn, 11), "TIME_SYSTEM = UTC");
    ASSERT_EQ(lineOf(sp3, 28).substr(0, 1), "*");
    ASSERT_EQ(lineOf(cpf, 6).substr(0, 2), "10");
    struct Case {
        std::string name, fileName, text, fileLine;
        std::vector<std::string> expected;  // besides the satellite's place
        std::string settings = "59000 0.0\n300.0\n288\n3\n\n";
    };
    const std::string kvnState = lineOf(kvn, 17);
    const std::vector<Case> cases = {
        {"missing file", "x.oem", kvn, "eph/absent.oem", {"the ephemeris file \"b/eph/absent.oem\" does not exist"}},
        {"unrecognised form", "x.tle", "ISS (ZARYA)\n1 25544U 98067A   21260.5 ...\n", "eph/x.tle",
         {"\"b/eph/x.tle\" is in none of the forms the programs read"}},
        {"span not covered", "x.oem", kvn, "eph/x.oem",
         {"the OEM file (KVN) \"b/eph/x.oem\" covers 2020-05-31 00:00:00.000 UTC (MJD 59000) to 2020-06-01 "
          "00:00:00.000 UTC (MJD 59001), not the scenario's span 2020-05-31 12:00:00.000 UTC (MJD 59000.5) to "
          "2020-06-01 12:00:00.000 UTC (MJD 59001.5)"},
         "59000 43200.0\n300.0\n288\n3\n\n"},
        {"OEM without TIME_SYSTEM", "x.oem", replacedOnce(kvn, "TIME_SYSTEM = UTC\n", ""), "eph/x.oem",
         {"file b/eph/x.oem, line 6, field TIME_SYSTEM", "the OEM file (KVN) \"b/eph/x.oem\" cannot be used"}},
        {"OEM unknown frame", "x.oem", replacedOnce(kvn, "REF_FRAME = EME2000", "REF_FRAME = B1950"), "eph/x.oem",
         {"file b/eph/x.oem, line 10, field REF_FRAME"}},
        {"OEM truncated line", "x.oem", replacedOnce(kvn, kvnState, kvnState.substr(0, kvnState.rfind(' '))),
         "eph/x.oem", {"file b/eph/x.oem, line 17, field Z_DOT"}},
        {"SP3 epochs out of order", "x.sp3", replacedOnce(sp3, lineOf(sp3, 33), lineOf(sp3, 28)), "eph/x.sp3 G12",
         {"file b/eph/x.sp3, line 33, field epoch", "the SP3 file \"b/eph/x.sp3\" cannot be used"}},
        {"satellite absent from the SP3 file", "x.sp3", sp3, "eph/x.sp3 G31",
         {"file b/eph/x.sp3, line 3, field satellite"}},
        {"CPF truncated position", "x.cpf", replacedOnce(cpf, lineOf(cpf, 6), lineOf(cpf, 6).substr(0, 50)),
         "eph/x.cpf", {"file b/eph/x.cpf, line 6, field y"}},
        {"satellite id with a CPF file", "x.cpf", cpf, "eph/x.cpf G12",
         {"a satellite id (\"G12\") is given, but \"b/eph/x.cpf\" is not an SP3 file (form found: CPF file)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        fs::remove_all(dir_ / "b");
        fs::create_directories(dir_ / "b/eph");
        test::writeFile(dir_ / "b/eph" / c.fileName, c.text);
        const ScenarioFiles files = write("b", c.settings, fileSatellite(c.fileLine));
        const std::string console = unwrapped(test::consoleOfStop([&] { runScenarioFiles(files); }));
        EXPECT_NE(console.find("Error: file b/satellites.txt, line 5, satellite 1 (GNSS):"), std::string::npos)
            << console;
        for (const std::string& part : c.expected) EXPECT_NE(console.find(part), std::string::npos) << part << console;
        EXPECT_EQ(console.find("orbit prediction"), std::string::npos);
        EXPECT_FALSE(fs::exists(dir_ / "files/output"));
        EXPECT_TRUE(test::readFile(dir_ / "b/eph" / c.fileName) == c.text);  // the input as it was
    }
}

// A start given as a day with a fraction is the same instant as the whole
// day and its seconds: the same observation epochs and values.
TEST_F(ScenarioEphemerisFiles, StartAsADayWithAFractionGivesTheSameEpochs) {
    const fs::path written = dir_ / "files/output/obsData/access_GNSS_Wettzell.txt";
    const Observations seconds = run("a", "59000 43200.0\n300.0\n48\n3\n\n", kPropagatedSatellite);
    const std::string secondsFile = test::readFile(written);
    const Observations fraction = run("b", "59000.5 0.0\n300.0\n48\n3\n\n", kPropagatedSatellite);
    ASSERT_GT(seconds.size(), 20u);
    EXPECT_EQ(fraction, seconds);
    EXPECT_EQ(test::readFile(written), secondsFile);
    EXPECT_EQ(secondsFile.find("\n  59001"), std::string::npos);  // 12 h to 16 h of day 59000
}

}  // namespace
}  // namespace navlo
