// The scenario program end to end on the example scenario: its observation
// files agree with the observation program run on the ephemerides it saved,
// and its satellite-to-satellite ranges with the distances between them.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.hpp"

namespace navlo {
namespace {

namespace fs = std::filesystem;

#ifdef NAVLO_SCENARIO_EXE
constexpr const char* kScenarioExe = NAVLO_SCENARIO_EXE;
#else
constexpr const char* kScenarioExe = "";
#endif

fs::path exampleDir() { return fs::path(__FILE__).parent_path().parent_path().parent_path() / "examples/scenario"; }

test::ProgramResult runScenario(const fs::path& workingDir, const std::vector<std::string>& arguments = {}) {
    return test::runProgram(kScenarioExe, arguments, workingDir);
}

// Data lines of an observation file: (day, seconds) -> values; the text of each line beside.
struct ObservationFile {
    std::map<std::pair<long, long>, std::vector<double>> values;  // key: day, milliseconds
    std::map<std::pair<long, long>, std::string> lines;
};

ObservationFile readObservations(const fs::path& path) {
    ObservationFile file;
    std::ifstream in(path);
    std::string line;
    for (int k = 0; k < 5 && std::getline(in, line); ++k) {
    }
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        double day = 0, sec = 0, v = 0;
        fields >> day >> sec;
        const std::pair<long, long> key{std::lround(day), std::lround(sec * 1000.0)};
        while (fields >> v) file.values[key].push_back(v);
        file.lines[key] = line;
    }
    return file;
}

// Ephemeris file records: (day, milliseconds) -> x y z vx vy vz (km, km/s).
std::map<std::pair<long, long>, std::array<double, 6>> readEphemeris(const fs::path& path) {
    std::map<std::pair<long, long>, std::array<double, 6>> records;
    std::ifstream in(path);
    double day = 0, sec = 0;
    std::array<double, 6> s{};
    while (in >> day >> sec >> s[0] >> s[1] >> s[2] >> s[3] >> s[4] >> s[5]) {
        records[{std::lround(day), std::lround(sec * 1000.0)}] = s;
    }
    return records;
}

class ScenarioProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::string(kScenarioExe).empty()) GTEST_SKIP() << "the scenario program is not built; test skipped";
        if (!fs::exists(exampleDir())) GTEST_SKIP() << "examples/scenario is absent; test skipped";
        test::linkDataFolder(dir_.path());
    }

    // The example's files under their conventional names in files/input/.
    void copyExample() {
        fs::create_directories(dir_ / "files/input");
        for (const char* name : {"object_satelliteScenario.txt", "object_satellites.txt", "object_stations.txt",
                                 "object_accesses.txt"}) {
            fs::copy_file(exampleDir() / name, dir_ / "files/input" / name);
        }
    }

    test::TempDir dir_;
};

TEST_F(ScenarioProgramTest, ExampleObservationsAgreeWithTheObservationProgramOnTheSavedEphemerides) {
    copyExample();
    const test::ProgramResult run = runScenario(dir_.path());
    ASSERT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_NE(run.output.find(" Processing complete!\n"), std::string::npos);
    const fs::path eph = dir_ / "files/output/eph";
    const fs::path obs = dir_ / "files/output/obsData";
    for (const char* name : {"sat_cartesian_LEO-1.txt", "sat_cartesian_MEO-1.txt"}) {
        ASSERT_TRUE(fs::exists(eph / name)) << name;
    }

    // The example's station accesses: satellite, station, observation type.
    struct StationAccess {
        const char* file;
        const char* ephemeris;
        const char* longitude;
        const char* latitude;
        const char* altitude;
        const char* obsType;
    };
    const StationAccess accesses[] = {
        {"access_LEO-1_Beijing.txt", "sat_cartesian_LEO-1.txt", "116.3", "40.0", "50.0", "11"},
        {"access_MEO-1_Sanya.txt", "sat_cartesian_MEO-1.txt", "109.5", "18.3", "20.0", "12"},
    };
    for (const StationAccess& a : accesses) {
        // Same span (the observation program stops one step before the end), same
        // station, type and the scenario's default limits: 10 deg, no Sun or Moon test.
        const std::string reference = (dir_ / (std::string("reference_") + a.file)).string();
        const test::ProgramResult observation = test::runObservationProgram(
            {"59001", "60", "59002", a.longitude, a.latitude, a.altitude, a.obsType, "10", "0", "0",
             (eph / a.ephemeris).string(), reference},
            dir_.path());
        ASSERT_EQ(observation.exitStatus, 0) << observation.output;
        const ObservationFile expected = readObservations(reference);
        ObservationFile actual = readObservations(obs / a.file);
        actual.values.erase({59002, 0});  // the scenario's extra last epoch
        actual.lines.erase({59002, 0});
        ASSERT_GT(expected.values.size(), 10u) << a.file;
        ASSERT_EQ(actual.values.size(), expected.values.size()) << a.file;
        for (const auto& [key, line] : expected.lines) {
            ASSERT_TRUE(actual.lines.count(key)) << a.file << " epoch " << key.first << " " << key.second;
            EXPECT_EQ(actual.lines.at(key), line) << a.file;
        }
        EXPECT_EQ(test::readFile(obs / a.file).substr(0, 200), test::readFile(reference).substr(0, 200));
    }

    // Satellite to satellite (range and range rate): the distance between the
    // two saved ephemerides at every epoch where the line of sight clears the
    // Earth by 80 km, and no other epoch.
    const auto leo = readEphemeris(eph / "sat_cartesian_LEO-1.txt");
    const auto meo = readEphemeris(eph / "sat_cartesian_MEO-1.txt");
    ASSERT_EQ(leo.size(), 1441u);
    const ObservationFile link = readObservations(obs / "access_LEO-1_MEO-1.txt");
    std::size_t visible = 0;
    for (const auto& [key, target] : leo) {
        const std::array<double, 6>& observer = meo.at(key);
        std::array<double, 3> d{}, dv{}, cross{};
        for (int c = 0; c < 3; ++c) {
            d[c] = target[c] - observer[c];
            dv[c] = target[c + 3] - observer[c + 3];
        }
        cross = {target[1] * observer[2] - target[2] * observer[1], target[2] * observer[0] - target[0] * observer[2],
                 target[0] * observer[1] - target[1] * observer[0]};
        const double range = std::hypot(d[0], d[1], d[2]);
        const double clearance = std::hypot(cross[0], cross[1], cross[2]) / range;  // km from the centre
        if (std::abs(clearance - 6458.1363) < 0.01) continue;                      // too close to the limit to judge
        const bool inSight = clearance >= 6458.1363;
        ASSERT_EQ(link.values.count(key) == 1, inSight) << "epoch " << key.first << " " << key.second;
        if (!inSight) continue;
        ++visible;
        const std::vector<double>& got = link.values.at(key);
        EXPECT_NEAR(got[0], range, 1.01e-3);                                           // km, 3 decimals
        EXPECT_NEAR(got[1], (d[0] * dv[0] + d[1] * dv[1] + d[2] * dv[2]) / range, 2e-6);  // km/s, 6 decimals
    }
    EXPECT_GT(visible, 100u);
}

TEST_F(ScenarioProgramTest, ArgumentsAndFaultyInputsGiveTheirExitStatus) {
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        int status;
        const char* expected;
    };
    test::writeFile(dir_ / "settings.txt", "59001 0\n60\n10\n3\nnote\n");
    test::writeFile(dir_ / "settings2.txt", "59001 0\n60\n10\n2\nnote\n");
    test::writeFile(dir_ / "sats.txt", "1\n1\nsat\nMJD\n59001 0\nKepler\n7000 0.001 50 0 0 x\n");
    const std::vector<Case> cases{
        {"two arguments", {"a", "b"}, 2, "Usage: scenario"},
        {"no settings file", {"none.txt", "sats.txt", "st.txt", "ac.txt"}, 1, "Error: File none.txt does not exist."},
        {"no default files", {}, 1, "files/input/object_satelliteScenario.txt does not exist."},
        {"no stations file", {"settings.txt", "sats.txt", "st.txt", "ac.txt"}, 1, "Error: File st.txt does not exist."},
        {"malformed satellites file", {"settings.txt", "sats.txt", "settings.txt", "settings.txt"}, 1,
         "Error: file sats.txt, line 7, satellite 1 (sat):"},
        {"cartesian scenario", {"settings2.txt", "sats.txt", "settings.txt", "settings.txt"}, 1,
         "Error: file settings2.txt, line 4:"},
    };
    for (const Case& c : cases) {
        const test::ProgramResult run = runScenario(dir_.path(), c.arguments);
        EXPECT_EQ(run.exitStatus, c.status) << c.what << "\n" << run.output;
        EXPECT_NE(run.output.find(c.expected), std::string::npos) << c.what << "\n" << run.output;
    }
}

// Satellites named by an element set (the element-set example: ISS from the
// OMM JSON, NOAA 19 from the OMM CSV) are predicted with SGP4 in J2000: the
// saved ephemeris of the ISS agrees with the tle_ephemeris file of the same
// object from the three-line catalogue (another route to the same model:
// the epochs agree to the microsecond, the states to 1e-5 km), and the
// scenario's observations are written.
TEST_F(ScenarioProgramTest, SatellitesNamedByAnElementSetArePredictedWithSgp4) {
    const fs::path examples = exampleDir().parent_path();
    fs::create_directories(dir_ / "files/input");
    fs::create_directories(dir_ / "examples/tle_ephemeris");
    for (const char* name : {"object_satelliteScenario.txt", "object_satellites.txt", "object_stations.txt",
                             "object_accesses.txt"}) {
        fs::copy_file(examples / "scenario/element_sets" / name, dir_ / "files/input" / name);
    }
    for (const char* name : {"catalogue.json", "catalogue.csv", "catalogue.txt"}) {
        fs::copy_file(examples / "tle_ephemeris" / name, dir_ / "examples/tle_ephemeris" / name);
    }
    const test::ProgramResult run = runScenario(dir_.path());
    ASSERT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_NE(run.output.find(" propagator: SGP4"), std::string::npos) << run.output;
    for (const char* name : {"access_ISS_Beijing.txt", "access_NOAA-19_Sanya.txt", "access_ISS_NOAA-19.txt"}) {
        EXPECT_TRUE(fs::exists(dir_ / "files/output/obsData" / name)) << name;
    }
#ifdef NAVLO_TLE_EPHEMERIS_EXE
    const test::ProgramResult reference = test::runProgram(
        NAVLO_TLE_EPHEMERIS_EXE, {"examples/tle_ephemeris/catalogue.txt", "25544", "59474.5", "59475.5", "60", "iss.txt"},
        dir_.path());
    ASSERT_EQ(reference.exitStatus, 0) << reference.output;
    const auto expected = readEphemeris(dir_ / "iss.txt");
    const auto predicted = readEphemeris(dir_ / "files/output/eph/sat_cartesian_ISS.txt");
    ASSERT_EQ(predicted.size(), 1441u);
    ASSERT_EQ(expected.size(), predicted.size());
    // In time order (a record at 86399.9999999 s of a day sorts where 0 s of the next would).
    auto other = expected.begin();
    for (const auto& [key, state] : predicted) {
        const long long ms = key.first * 86400000LL + key.second;
        EXPECT_EQ(other->first.first * 86400000LL + other->first.second, ms);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(state[c], other->second[c], 1e-5) << ms;  // the file keeps 1e-6 km
        for (int c = 3; c < 6; ++c) EXPECT_NEAR(state[c], other->second[c], 1e-7) << ms;  // and 1e-7 km/s
        ++other;
    }
#endif

    // Faulty element-set lines: the satellites file, its line and the satellite are named.
    const std::string good = test::readFile(dir_ / "files/input/object_satellites.txt");
    struct Case {
        std::string from, to, text;
    };
    const std::vector<Case> cases{
        {"catalogue.json 25544", "catalogue.json 99999",
         "object 99999 is not in the element-set file \"examples/tle_ephemeris/catalogue.json\""},
        {"catalogue.json 25544", "absent.json 25544", "the element-set file \"examples/tle_ephemeris/absent.json\" does not exist"},
        {"catalogue.json 25544", "catalogue.json I0000", "\"I0000\" is not a catalogue number"},
    };
    for (const Case& c : cases) {
        std::string faulty = good;
        faulty.replace(faulty.find(c.from), c.from.size(), c.to);
        test::writeFile(dir_ / "files/input/object_satellites.txt", faulty);
        const test::ProgramResult failed = runScenario(dir_.path());
        EXPECT_EQ(failed.exitStatus, 1) << failed.output;
        EXPECT_NE(failed.output.find("object_satellites.txt, line 5, satellite 1 (ISS):"), std::string::npos)
            << failed.output;
        std::string joined;  // the console's 80-column lines joined again
        std::istringstream lines(failed.output);
        std::size_t previous = 0;
        for (std::string line; std::getline(lines, line); previous = line.size()) {
            joined += previous == 80 && !line.empty() && line[0] == ' ' ? line.substr(1) : "\n" + line;
        }
        EXPECT_NE(joined.find(c.text), std::string::npos) << c.text << "\n" << failed.output;
    }
}

}  // namespace
}  // namespace navlo
