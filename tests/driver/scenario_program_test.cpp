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
// The path of the scenario executable, set when the build defines it.
constexpr const char* kScenarioExe = NAVLO_SCENARIO_EXE;
#else
// Empty when the scenario program is not built; SetUp then skips every test in the fixture.
constexpr const char* kScenarioExe = "";
#endif

// The example scenario in the source tree; SetUp skips the tests when it is absent.
fs::path exampleDir() { return fs::path(NAVLO_SOURCE_DIR) / "examples/scenario"; }

// The working folder matters because a run with no arguments takes its inputs from files/input/
// under it, as the "no default files" case shows by its message, and the tests look for outputs
// under files/output/ there.
test::ProgramResult runScenario(const fs::path& workingDir, const std::vector<std::string>& arguments = {}) {
    return test::runProgram(kScenarioExe, arguments, workingDir);
}

// Data lines of an observation file: (day, seconds) -> values; the text of each line beside.
struct ObservationFile {
    // Seconds are kept as whole milliseconds so that the same epoch read from two files gives
    // equal keys despite the digits printed. std::map also keeps the epochs in time order.
    std::map<std::pair<long, long>, std::vector<double>> values;  // key: day, milliseconds
    // The raw text of each data line, under the same key, for comparing lines character by
    // character.
    std::map<std::pair<long, long>, std::string> lines;
};

ObservationFile readObservations(const fs::path& path) {
    ObservationFile file;
    std::ifstream in(path);
    std::string line;
    // The first five lines are treated as the header and skipped; the loop only consumes them.
    for (int k = 0; k < 5 && std::getline(in, line); ++k) {
    }
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        double day = 0, sec = 0, v = 0;
        fields >> day >> sec;
        // lround of seconds × 1000 makes 86370.0 s into 86370000 ms; lround of the day makes
        // 59002.0 into 59002.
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
    // Records are read eight numbers at a time until one fails to parse. Keys use the same day and
    // millisecond rounding as readObservations, so ephemeris and observation epochs can be
    // matched.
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
        // Copying the four example files into files/input/ lets a test call runScenario with no
        // arguments.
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
    // No arguments: the program takes its inputs from files/input/ in the working folder.
    const test::ProgramResult run = runScenario(dir_.path());
    ASSERT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_NE(run.output.find(" Processing complete!\n"), std::string::npos);
    // Ephemerides land under files/output/eph and observation files under files/output/obsData,
    // one per access.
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
    // Station coordinates and observation types must match the example's stations and accesses
    // files for the comparison to hold; they are written out here by hand.
    const StationAccess accesses[] = {
        {"access_LEO-1_Beijing.txt", "sat_cartesian_LEO-1.txt", "116.3", "40.0", "50.0", "11"},
        {"access_MEO-1_Sanya.txt", "sat_cartesian_MEO-1.txt", "109.5", "18.3", "20.0", "12"},
    };
    for (const StationAccess& a : accesses) {
        // Same span (the observation program stops one step before the end), same
        // station, type and the scenario's default limits: 10 deg, no Sun or Moon test.
        const std::string reference = (dir_ / (std::string("reference_") + a.file)).string();
        // Arguments as on the observation program's command line: ts 59001, step 60, te 59002, the
        // station, its type, a minimum elevation of 10, Sun and Moon distances of 0, the saved
        // ephemeris and a reference output name.
        const test::ProgramResult observation = test::runObservationProgram(
            {"59001", "60", "59002", a.longitude, a.latitude, a.altitude, a.obsType, "10", "0", "0",
             (eph / a.ephemeris).string(), reference},
            dir_.path());
        ASSERT_EQ(observation.exitStatus, 0) << observation.output;
        const ObservationFile expected = readObservations(reference);
        ObservationFile actual = readObservations(obs / a.file);
        actual.values.erase({59002, 0});  // the scenario's extra last epoch
        actual.lines.erase({59002, 0});
        // More than ten epochs are required so that the comparison below cannot pass on an empty
        // file.
        ASSERT_GT(expected.values.size(), 10u) << a.file;
        ASSERT_EQ(actual.values.size(), expected.values.size()) << a.file;
        // Each reference line must appear under the same epoch with identical text, so the values
        // agree to every printed digit and the format agrees too.
        for (const auto& [key, line] : expected.lines) {
            ASSERT_TRUE(actual.lines.count(key)) << a.file << " epoch " << key.first << " " << key.second;
            EXPECT_EQ(actual.lines.at(key), line) << a.file;
        }
        // Comparing the first 200 characters also checks the header lines that readObservations
        // skips.
        EXPECT_EQ(test::readFile(obs / a.file).substr(0, 200), test::readFile(reference).substr(0, 200));
    }

    // Satellite to satellite (range and range rate): the distance between the
    // two saved ephemerides at every epoch where the line of sight clears the
    // Earth by 80 km, and no other epoch.
    const auto leo = readEphemeris(eph / "sat_cartesian_LEO-1.txt");
    const auto meo = readEphemeris(eph / "sat_cartesian_MEO-1.txt");
    // One day at 60 s is 1440 steps; the scenario also writes the end epoch, 59002 0, which makes
    // 1441 records.
    ASSERT_EQ(leo.size(), 1441u);
    const ObservationFile link = readObservations(obs / "access_LEO-1_MEO-1.txt");
    std::size_t visible = 0;
    for (const auto& [key, target] : leo) {
        // The LEO satellite is the target and the MEO one the observer. at() throws, and so fails
        // the test, if the MEO file lacks an epoch that the LEO file has.
        const std::array<double, 6>& observer = meo.at(key);
        std::array<double, 3> d{}, dv{}, cross{};
        for (int c = 0; c < 3; ++c) {
            d[c] = target[c] - observer[c];
            dv[c] = target[c + 3] - observer[c + 3];
        }
        // |r_t × r_o| / |r_t − r_o| is the distance from the Earth's centre to the straight line
        // through both positions. The limit 6458.1363 km is 6378.1363 km plus the 80 km margin.
        cross = {target[1] * observer[2] - target[2] * observer[1], target[2] * observer[0] - target[0] * observer[2],
                 target[0] * observer[1] - target[1] * observer[0]};
        const double range = std::hypot(d[0], d[1], d[2]);
        const double clearance = std::hypot(cross[0], cross[1], cross[2]) / range;  // km from the centre
        if (std::abs(clearance - 6458.1363) < 0.01) continue;                      // too close to the limit to judge
        const bool inSight = clearance >= 6458.1363;
        // An observation line must exist exactly at the epochs where the line of sight clears the
        // limit, and at no other.
        ASSERT_EQ(link.values.count(key) == 1, inSight) << "epoch " << key.first << " " << key.second;
        if (!inSight) continue;
        ++visible;
        // got[0] is the range, and got[1] the range rate: the relative velocity projected on the
        // line of sight, d·dv / |d|.
        const std::vector<double>& got = link.values.at(key);
        EXPECT_NEAR(got[0], range, 1.01e-3);                                           // km, 3 decimals
        EXPECT_NEAR(got[1], (d[0] * dv[0] + d[1] * dv[1] + d[2] * dv[2]) / range, 2e-6);  // km/s, 6 decimals
    }
    // More than 100 visible epochs keep the numeric checks from passing on a few points only.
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
    // In the last two cases, settings.txt also stands in for the stations and accesses files; the
    // errors expected there are in the satellites and settings files.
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
        // find, not equality, because other console text comes around each message.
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
    // The satellites file names its element sets by relative paths under examples/tle_ephemeris/,
    // as the error messages below show, so the catalogues are copied to that path inside the
    // working folder.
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
    // Arguments as the tle_ephemeris program takes them; 25544 is the catalogue number that the
    // satellites file gives for the ISS.
    const test::ProgramResult reference = test::runProgram(
        NAVLO_TLE_EPHEMERIS_EXE, {"examples/tle_ephemeris/catalogue.txt", "25544", "59474.5", "59475.5", "60", "iss.txt"},
        dir_.path());
    ASSERT_EQ(reference.exitStatus, 0) << reference.output;
    const auto expected = readEphemeris(dir_ / "iss.txt");
    const auto predicted = readEphemeris(dir_ / "files/output/eph/sat_cartesian_ISS.txt");
    // 1441 epochs, as in the first test: 1440 steps of 60 s plus the end epoch.
    ASSERT_EQ(predicted.size(), 1441u);
    ASSERT_EQ(expected.size(), predicted.size());
    // In time order (a record at 86399.9999999 s of a day sorts where 0 s of the next would).
    auto other = expected.begin();
    for (const auto& [key, state] : predicted) {
        // Each key is turned into absolute milliseconds, day × 86400000 + ms. A record at
        // 86399.9999999 s is rounded to 86400000 ms of its own day, and so equals 0 ms of the next
        // day even though the map keys differ; the maps are walked in step because both are
        // ordered.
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
        // Only the first occurrence is replaced, and each case starts again from the good text, so
        // the faults never accumulate.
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
            // A line that follows one of exactly 80 characters and begins with a blank is taken as
            // a continuation: its blank is dropped and it is appended without a newline. Any other
            // line starts after a newline.
            joined += previous == 80 && !line.empty() && line[0] == ' ' ? line.substr(1) : "\n" + line;
        }
        // The expected texts can cross a console break, so they are sought in the joined text.
        EXPECT_NE(joined.find(c.text), std::string::npos) << c.text << "\n" << failed.output;
    }
}

// Every input the scenario cannot compute ends the run before any orbit is
// predicted: exit status 1, a message naming the file, the line and the
// object, no output written, the inputs as they were.
TEST_F(ScenarioProgramTest, InputsItCannotComputeStopTheRunBeforeAnyPrediction) {
    struct Case {
        const char* what;
        const char* file;  // in files/input/
        std::string from;  // text replaced (its first occurrence)
        std::string to;
        std::vector<std::string> expected;
    };
    const std::string sats = "object_satellites.txt", settings = "object_satelliteScenario.txt",
                      stations = "object_stations.txt", accesses = "object_accesses.txt";
    // Each case edits one example input so that a single rule is broken. The line numbers expected
    // are those of the example files, and each replaced text must occur there.
    const std::vector<Case> cases{
        {"duplicate satellite name", "object_satellites.txt", "MEO-1", "LEO-1",
         {"object_satellites.txt, line 11, satellite 2 (LEO-1)", "already that of satellite 1"}},
        {"duplicate station name", "object_stations.txt", "Sanya", "Beijing",
         {"object_stations.txt, line 6, station 2 (Beijing)", "already that of station 1"}},
        {"month 13", "object_satellites.txt", "2020 6 1 0 0 0.0", "2020 13 1 0 0 0.0",
         {"object_satellites.txt, line 5, satellite 1 (LEO-1)", "month"}},
        {"30 February", "object_satellites.txt", "2020 6 1 0 0 0.0", "2021 2 30 0 0 0.0",
         {"line 5, satellite 1 (LEO-1)", "from 1 to 28"}},
        {"seconds of day beyond a day", "object_satellites.txt", "59001 0.0\nKepler", "59001 90000\nKepler",
         {"line 13, satellite 2 (MEO-1)", "0 to 86400"}},
        {"epoch beyond the day counter", "object_satellites.txt", "59001 0.0\nKepler", "3e9 0\nKepler",
         {"line 13, satellite 2 (MEO-1)", "day counter"}},
        {"Julian Date before the leap-second table", "object_satellites.txt", "MJD\n59001 0.0", "JD\n2440000.5",
         {"line 13, satellite 2 (MEO-1)", "leap-second table"}},
        {"eccentricity 1", "object_satellites.txt", "0.0012", "1.0", {"line 7, satellite 1 (LEO-1)", "eccentricity"}},
        {"negative eccentricity", "object_satellites.txt", "0.0012", "-0.1", {"line 7, satellite 1", "eccentricity"}},
        {"perigee below the low-orbit limit", "object_satellites.txt", "6878.1363 0.0012", "6400 0.0012",
         {"line 7, satellite 1 (LEO-1)", "low-orbit limit"}},
        {"semi-major axis beyond 1e6 km", "object_satellites.txt", "26560.0 0.005", "2e6 0.005",
         {"line 15, satellite 2 (MEO-1)", "beyond 1e6 km"}},
        {"zero cartesian state", "object_satellites.txt", "Kepler\n6878.1363 0.0012 97.4 30.0 90.0 0.0",
         "Cartesian\n0 0 0 0 0 0", {"line 7, satellite 1 (LEO-1)", "position is zero"}},
        {"hyperbolic cartesian state", "object_satellites.txt", "Kepler\n6878.1363 0.0012 97.4 30.0 90.0 0.0",
         "Cartesian\n7000 0 0 0 12 0", {"line 7, satellite 1 (LEO-1)", "not a bound orbit"}},
        {"negative area-to-mass ratio", "object_satellites.txt", "0.3 0.02 2.2", "0.3 -0.02 2.2",
         {"line 8, satellite 1 (LEO-1)", "areaMassSRP must not be negative"}},
        {"switch 2", "object_satellites.txt", "20 1 1 0 1 0 1 1 0", "20 1 2 0 1 0 1 1 0",
         {"line 9, satellite 1 (LEO-1)", "moonGravity must be 0 or 1"}},
        {"gravity degree beyond the field file's", "object_satellites.txt", "20 1 1 0", "400 1 1 0",
         {"line 9, satellite 1 (LEO-1)", "gravityOrder must lie from 0 to 360"}},
        {"latitude beyond 90", "object_stations.txt", "18.3", "98.3", {"line 7, station 2 (Sanya)", "latitude"}},
        {"station far beyond the Earth", "object_stations.txt", "18.3 20.0", "18.3 2e9", {"line 7, station 2", "altitude"}},
        {"unknown observation type", "object_accesses.txt", "2 12 102", "2 18 102",
         {"object_accesses.txt, line 3, access 2", "unknown observation type 18"}},
        {"station to satellite", "object_accesses.txt", "1 11 102 101 1 1", "1 11 101 102 1 1",
         {"line 2, access 1", "cannot be computed"}},
        {"unknown end type", "object_accesses.txt", "2 12 102 101", "2 12 102 105", {"line 3, access 2", "end type 105"}},
        {"type 16 between satellites", "object_accesses.txt", "3 17 102 102", "3 16 102 102",
         {"line 4, access 3", "needs a station"}},
        {"start epoch seconds beyond a day", "object_satelliteScenario.txt", "59001 0.0", "59001 86401",
         {"object_satelliteScenario.txt, line 1, scenario settings", "0 to 86400"}},
        {"span beyond the day counter", "object_satelliteScenario.txt", "60.0\n1440", "1e12\n1440",
         {"line 3, scenario settings", "end of the span"}},
        {"epochs beyond memory", "object_satelliteScenario.txt", "1440", "2000000000",
         {"line 3, scenario settings", "GB of tables"}},
        // The JPL file of the data folder runs from 2000-01-01 to 2050-01-10.
        {"start epoch before the JPL file", "object_satelliteScenario.txt", "59001 0.0", "50000 0.0",
         {"object_satelliteScenario.txt, line 1, scenario settings",
          "the start epoch 1995-10-10T00:00:00.000Z lies outside the span of the JPL ephemeris file",
          "(2000-01-01 to 2050-01-"}},
        {"span leaving the JPL file", "object_satelliteScenario.txt", "60.0\n1440", "86400.0\n30000",
         {"line 3, scenario settings", "the end of the span 2102-", "outside the span of the JPL ephemeris file"}},
        {"satellite epoch before the JPL file", "object_satellites.txt", "2020 6 1 0 0 0.0", "1999 12 31 0 0 0.0",
         {"line 5, satellite 1 (LEO-1)", "the epoch 1999-12-31T00:00:00.000Z lies outside the span of the JPL"}},
        {"satellite epoch after the JPL file", "object_satellites.txt", "59001 0.0\nKepler", "70000 0.0\nKepler",
         {"line 13, satellite 2 (MEO-1)", "outside the span of the JPL ephemeris file"}},
    };
    for (const Case& c : cases) {
        // Each case gets its own temporary folder and fresh copies, so one case's edit cannot leak
        // into the next.
        test::TempDir dir;
        test::linkDataFolder(dir.path());
        fs::create_directories(dir / "files/input");
        for (const std::string& name : {sats, settings, stations, accesses}) {
            fs::copy_file(exampleDir() / name, dir / "files/input" / name);
        }
        const fs::path changed = dir / "files/input" / c.file;
        std::string text = test::readFile(changed);
        // The text to replace must be present; otherwise a changed example would leave the input
        // valid and the case would test nothing.
        ASSERT_NE(text.find(c.from), std::string::npos) << c.what;
        text.replace(text.find(c.from), c.from.size(), c.to);
        test::writeFile(changed, text);

        const test::ProgramResult run = runScenario(dir.path());
        EXPECT_EQ(run.exitStatus, 1) << c.what << "\n" << run.output;
        std::string joined;  // the console's 80-column lines joined again
        std::istringstream lines(run.output);
        std::size_t previous = 0;
        for (std::string line; std::getline(lines, line); previous = line.size()) {
            joined += previous == 80 && !line.empty() && line[0] == ' ' ? line.substr(1) : "\n" + line;
        }
        for (const std::string& part : c.expected) {
            // A part may lie on one console line or across a break, so either the raw output or
            // the joined text may hold it.
            EXPECT_TRUE(run.output.find(part) != std::string::npos || joined.find(part) != std::string::npos)
                << c.what << ": " << part << "\n" << run.output;
        }
        // No "orbit prediction" text and no files/output folder show that the run stopped while
        // checking its inputs.
        EXPECT_EQ(run.output.find("orbit prediction"), std::string::npos) << c.what;
        EXPECT_FALSE(fs::exists(dir / "files/output")) << c.what;
        // The edited input is checked against the text written, and the other three against the
        // example, so the program leaves all its inputs as they were.
        EXPECT_EQ(test::readFile(changed), text) << c.what;
        for (const std::string& name : {sats, settings, stations, accesses}) {
            if (name != c.file) {
                EXPECT_EQ(test::readFile(dir / "files/input" / name), test::readFile(exampleDir() / name));
            }
        }
    }
}

// Two accesses between the same pair keep a file each: the second gains its
// number, and the console says so.
TEST_F(ScenarioProgramTest, TwoAccessesBetweenOnePairKeepTheirOwnFiles) {
    copyExample();
    // Both accesses run from 102 to 101, with types 11 and 13; the note shows that this pair is
    // named LEO-1_Beijing.
    test::writeFile(dir_ / "files/input/object_accesses.txt", "2\n1 11 102 101 1 1\n2 13 102 101 1 1\n");
    // A span of 120 epochs of 60 s keeps the run short.
    test::writeFile(dir_ / "files/input/object_satelliteScenario.txt", "59001 0.0\n60.0\n120\n3\nshort\n");
    const test::ProgramResult run = runScenario(dir_.path());
    ASSERT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_NE(run.output.find("Note: access 2 joins the same pair as access 1 (access_LEO-1_Beijing); it is named "
                              "access_LEO-1_Beijing_2."),
              std::string::npos)
        << run.output;
    const std::string first = test::readFile(dir_ / "files/output/obsData/access_LEO-1_Beijing.txt");
    const std::string second = test::readFile(dir_ / "files/output/obsData/access_LEO-1_Beijing_2.txt");
    // Each file keeps its own access: the first has the optical-telescope header of type 11, the
    // second the range-only header of type 13.
    EXPECT_NE(first.find("Optical telescope"), std::string::npos);
    EXPECT_NE(second.find("Each line of data consists of time(UTC in MJD, day and sec), range."), std::string::npos);
}

}  // namespace
}  // namespace navlo
