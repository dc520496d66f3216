// Scenario settings and object files, orbit prediction and the output folders.
#include "access/scenario_files.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "diagnostics/run_stop.hpp"
#include "diagnostics/text_fields.hpp"
#include "numeric/canonical_units.hpp"
#include "numeric/orbital_elements.hpp"
#include "propagation/atmosphere.hpp"
#include "propagation/force_models.hpp"
#include "propagation/propagator.hpp"
#include "test_support.hpp"

namespace navlo {
namespace {

namespace fs = std::filesystem;
using test::ConsoleCapture;

// Degrees-to-radians factor, used to turn the angles of the satellites file into the radians in
// which the scenario stores elements.
constexpr double kDeg = 0.017453292519943295;

// Runs each test in a fresh working folder that sees the data folder
// NAVLO/files/ of the test run folder, so that the relative output folders of
// the scenario land there.
class ScenarioFilesTest : public ::testing::Test {
protected:
    // Every process-wide store the scenario touches (diagnostics, scenario, force models,
    // atmosphere) is reset, so one test's satellites or density shell cannot leak into the next;
    // the data folder is linked before the working folder is entered.
    void SetUp() override {
        test::resetDiagnostics();
        resetSatelliteScenario();
        resetForceModels();
        resetAtmosphere();
        test::linkDataFolder(dir_.path());
        folder_.emplace(dir_.path());
    }
    // Leaves the working folder first, then resets the same stores as SetUp, so the next test
    // starts from defaults even if this one stopped midway.
    void TearDown() override {
        folder_.reset();
        resetSatelliteScenario();
        resetForceModels();
        resetAtmosphere();
        test::resetDiagnostics();
    }

    // Writes into the temporary folder but returns only the bare name, which the code under test
    // opens relative to the working folder.
    std::string write(const std::string& name, const std::string& content) {
        test::writeFile(dir_ / name, content);
        return name;
    }

    // Settings of n + 1 epochs from MJD 59001 at `step` seconds.
    void settings(std::int32_t n, double step = 60.0, std::int32_t eleType = 3) {
        // The five lines follow the settings layout: start MJD and seconds of day, step in
        // seconds, number of steps, element type, free note.
        std::ostringstream text;
        text << "59001 0.0\n" << step << "\n" << n << "\n" << eleType << "\nnote line\n";
        // Initialisation prints a banner; capturing it keeps the test output quiet.
        ConsoleCapture quiet;
        satelliteScenario().satelliteScenario_init(write("settings.txt", text.str()));
    }

    // Each test gets a fresh temporary folder; folder_ is optional so TearDown can leave the
    // working folder explicitly before the stores are reset.
    test::TempDir dir_;
    std::optional<test::WorkingFolder> folder_;
};

// Two satellite records after their count: number, quoted name, epoch form and epoch, element form
// and six elements, then the six force parameters (reflectivity, SRP area/mass, Cd, drag
// area/mass, Ap, F10.7), then gravity order with eight switches; the second record uses commas,
// and a blank line separates the records.
const char* const kTwoSatellites =
    "2\n"
    "11\n"
    "'LEO one'\n"
    "YMD\n"
    "2020 6 1 12 30 15.5\n"
    "Kepler\n"
    "6878.1363 0.0012 97.4 30.0 90.0 10.0\n"
    "0.3 0.021 2.1 0.022 10 150\n"
    "20 1 1 0 1 0 1 1 0\n"
    "\n"
    "12\n"
    "MEO\n"
    "JD\n"
    "2459001.25\n"
    "cartesian\n"
    "-5000.0 25000.0 3000.0 -3.5 -0.5 1.5\n"
    "0.2 0.01 2.2 0.01 15 130\n"
    "8, 0, 0, 0, 0, 0, 0, 0, 1\n";

// Start 59001 at 43200 s gives MJD 59001.5; ten steps of 30 s give 11 epochs ending 300 s later.
TEST_F(ScenarioFilesTest, SettingsBuildTheSeriesOfStepsPlusOneEpochs) {
    ConsoleCapture console;
    satelliteScenario().satelliteScenario_init(write("settings.txt", "59001 43200.0\n30.0\n10\n1\nmy note\n"));
    const TYPE_SATELLITESCENARIO& ss = satelliteScenario();
    // The series holds the step count plus one, the start included.
    ASSERT_EQ(ss.series.n, 11);
    EXPECT_EQ(ss.series.epochs[0].mjd, 59001.5);
    EXPECT_NEAR(ss.series.epochs[10].mjd, 59001.5 + 300.0 / 86400.0, 1e-11);
    EXPECT_EQ(ss.eleType, 1);
    EXPECT_EQ(trimTrailingBlanks(ss.note), "my note");
    // The note is kept padded with blanks to the fixed note length, hence the trim above.
    EXPECT_EQ(ss.note.size(), kScenarioNoteLength);
    const auto lines = console.lines();
    // Six console lines are expected; MJD 59001.5 prints as 2020-06-01 12:00 UTC.
    ASSERT_EQ(lines.size(), 6u) << console.text();
    EXPECT_EQ(lines[1], "  o_o created a satellite scenario");
    EXPECT_EQ(lines[2].substr(0, 41), " start time(utc): 2020-06-01 12:00:00.000");
    EXPECT_EQ(lines[4], " epoch number:           10");
}

// Each faulty settings file must stop the run with a message naming the file and the line, or the
// field, where reading failed.
TEST_F(ScenarioFilesTest, FaultySettingsStopNamingTheFileAndLine) {
    struct Case {
        const char* what;
        const char* content;
        const char* expected;
    };
    const Case cases[] = {
        {"text for the step", "59001 0\nsixty\n10\n3\n", "line 2"},
        {"one start value", "59001\n60\n10\n3\n", "line 1"},
        {"negative steps", "59001 0\n60\n-1\n3\n", "line 3"},
        {"zero step", "59001 0\n0\n10\n3\n", "line 2"},
        {"short file", "59001 0\n60\n10\n", "the element type"},
        {"real step count", "59001 0\n60\n10.5\n3\n", "line 3"},
    };
    for (const Case& c : cases) {
        // Each case starts from an empty scenario, so a stopped case leaves nothing for the next.
        resetSatelliteScenario();
        const std::string file = write("settings.txt", c.content);
        const std::string text = test::consoleOfStop([&] { satelliteScenario().satelliteScenario_init(file); });
        EXPECT_NE(text.find("settings.txt"), std::string::npos) << c.what << "\n" << text;
        EXPECT_NE(text.find(c.expected), std::string::npos) << c.what << "\n" << text;
    }
    const std::string missing =
        test::consoleOfStop([&] { satelliteScenario().satelliteScenario_init("no_settings.txt"); });
    // A missing settings file stops with this exact message.
    EXPECT_EQ(missing, " Error: File no_settings.txt does not exist.\n");
}

// Optional "key = value" lines may follow the five fixed lines.
TEST_F(ScenarioFilesTest, StepControlKeywordChoosesThePropagatorControl) {
    const std::string head = "59001 0.0\n60.0\n10\n3\nnote\n";
    struct Case {
        const char* lines;
        StepControl control;
    };
    // No keyword keeps halving; blanks around "=" do not matter; other keys are passed over; a
    // repeated key takes its last value.
    const Case cases[] = {
        {"", StepControl::Halving},
        {"step_control = pi\n", StepControl::PI},
        {"step_control=pi\nephemeris_format = text\n", StepControl::PI},
        {"step_control = pi\nstep_control = halving\n", StepControl::Halving},  // the last line counts
    };
    for (const Case& c : cases) {
        resetSatelliteScenario();
        ConsoleCapture quiet;
        satelliteScenario().satelliteScenario_init(write("settings.txt", head + c.lines));
        EXPECT_EQ(satelliteScenario().propagation.stepControl, c.control) << c.lines;
        // Sun and Moon are evaluated once per step exactly when the control is pi.
        EXPECT_EQ(satelliteScenario().propagation.sunMoonOncePerStep, c.control == StepControl::PI) << c.lines;
    }
    struct Bad {
        const char* line;
        const char* value;
    };
    // An unknown word, a key with no value (reported as an empty quoted value) and upper-case "PI"
    // are all rejected, so the keyword is case-sensitive.
    for (const Bad& bad : {Bad{"step_control = fast\n", "fast"}, Bad{"step_control\n", ""},
                           Bad{"step_control = PI\n", "PI"}}) {
        resetSatelliteScenario();
        const std::string file = write("settings.txt", head + "ephemeris_format = oem\n" + bad.line);
        const std::string text = test::consoleOfStop([&] { satelliteScenario().satelliteScenario_init(file); });
        EXPECT_EQ(text, std::string(" Error: file settings.txt, line 7, field step_control: the value must be "
                                    "halving or pi, not \"") +
                            bad.value + "\".\n")
            << bad.line;
    }
}

TEST_F(ScenarioFilesTest, PredictionsFollowTheScenarioStepControlAndLeaveTheDefaultBehind) {
    // The same satellites predicted under both controls: positions within a
    // millimetre, the Sun and the Moon asked far less often with "pi", and the
    // process-wide options back at the default after each prediction.
    std::vector<std::vector<State6>> states;
    std::vector<std::int64_t> requests;
    // The first pass uses the default control, the second pi.
    for (const char* line : {"", "step_control = pi\n"}) {
        resetSatelliteScenario();
        // Force models are reset too, so both predictions start from the same force-model state.
        resetForceModels();
        {
            ConsoleCapture quiet;
            satelliteScenario().satelliteScenario_init(write("settings.txt", std::string("59001 0.0\n60.0\n30\n3\nnote\n") + line));
            satelliteScenario().addSatFromFile(write("sats.txt", kTwoSatellites));
            // Both satellites are predicted over the 31 epochs of the settings.
            satelliteScenario().satelliteScenario_predictOrbits(2, {1, 2});
        }
        // The scenario's control applies only during prediction; the process-wide options must be
        // back at halving and off afterwards.
        EXPECT_EQ(propagatorOptions().stepControl, StepControl::Halving);
        EXPECT_FALSE(propagatorOptions().sunMoonOncePerStep);
        requests.push_back(sunMoonEphemerisRequests());
        std::vector<State6> positions;
        for (std::int32_t k = 1; k <= 2; ++k) {
            // Ephemeris records hold non-singular elements; they are turned into Cartesian states
            // for comparison.
            for (const TYPE_EPHEMERIS& record : satelliteScenario().satellite(k).ephemeris) {
                positions.push_back(ns2cart(record.state));
            }
        }
        states.push_back(positions);
    }
    ASSERT_EQ(states[0].size(), states[1].size());
    for (std::size_t k = 0; k < states[0].size(); ++k) {
        // kDU turns canonical lengths into km, so 1e-6 km is the millimetre stated above.
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(states[1][k][c] * kDU, states[0][k][c] * kDU, 1e-6) << k;
    }
    // Example: if halving asks 1000 times, pi must ask fewer than 250.
    EXPECT_LT(requests[1] * 4, requests[0]);
}

TEST_F(ScenarioFilesTest, SatellitesFileFillsIdentityEpochStateAndForceModel) {
    // Element type 3 from the default settings makes the stored states non-singular elements.
    settings(10);
    ConsoleCapture console;
    satelliteScenario().addSatFromFile(write("sats.txt", kTwoSatellites));
    TYPE_SATELLITESCENARIO& ss = satelliteScenario();
    ASSERT_EQ(ss.nSat, 2);

    const TYPE_SATELLITE& leo = ss.satellite(1);
    EXPECT_EQ(leo.number, 11);
    EXPECT_EQ(trimTrailingBlanks(leo.name), "LEO one");
    // 2020-06-01 is MJD 59001 (USNO/IERS calendar); 12:30:15.5 = 45015.5 s.
    EXPECT_EQ(leo.epoch.tType, kTimeUTC);
    // 12:30:15.5 is 45015.5 s into the day of MJD 59001.
    EXPECT_NEAR(leo.epoch.mjd, 59001.0 + 45015.5 / 86400.0, 1e-11);
    EXPECT_EQ(leo.eleType, kEleNonSingular);
    // Converting the stored state back to Keplerian elements must give the file's values:
    // semi-major axis in canonical units, angles in radians.
    const State6 leoKep = ns2kep(leo.state);
    const State6 expectedKep = {6878.1363 / kDU, 0.0012, 97.4 * kDeg, 30.0 * kDeg, 90.0 * kDeg, 10.0 * kDeg};
    for (int c = 0; c < 6; ++c) EXPECT_NEAR(leoKep[c], expectedKep[c], 1e-12) << c;
    EXPECT_EQ(leo.reflectivity, 0.3);
    EXPECT_EQ(leo.areaMassSRP, 0.021);
    EXPECT_EQ(leo.Cd, 2.1);
    EXPECT_EQ(leo.areaMassDrag, 0.022);
    EXPECT_EQ(leo.Ap, 10.0);
    EXPECT_EQ(leo.F107, 150.0);
    EXPECT_EQ(leo.gravityOrder, 20);
    // The eight switches follow the gravity order of 20 on the same line.
    EXPECT_EQ(leo.switchBlock(), (std::array<std::int32_t, 8>{1, 1, 0, 1, 0, 1, 1, 0}));

    const TYPE_SATELLITE& meo = ss.satellite(2);
    EXPECT_NEAR(meo.epoch.mjd, 59001.75 - 1.0, 1e-11);  // JD 2459001.25 = MJD 59000.75
    // The cartesian input comes back from the stored elements.
    const State6 cart = cartToExternal(ns2cart(meo.state));
    const State6 given = {-5000.0, 25000.0, 3000.0, -3.5, -0.5, 1.5};
    // After the round trip through elements, positions agree within 0.1 mm and velocities within
    // 1e-10 km/s.
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(cart[c], given[c], 1e-7) << c;          // km
    for (int c = 3; c < 6; ++c) EXPECT_NEAR(cart[c + 0], given[c], 1e-10) << c;      // km/s
    // The comma-separated line reads the same as a blank-separated one: gravity order 8, last
    // switch on.
    EXPECT_EQ(meo.switchBlock(), (std::array<std::int32_t, 8>{0, 0, 0, 0, 0, 0, 0, 1}));

    // The drag satellite chose the density shell of its perigee height:
    // 6878.1363 (1 - 0.0012) - 6378.1363 = 491.746 km -> shell 49 (490 km).
    EXPECT_TRUE(atmosphereState().prepared);
    EXPECT_EQ(atmosphereState().shell, 49);
    // The classes match the LEO record's Ap 10 and F10.7 150.
    EXPECT_EQ(atmosphereState().apClass, 10);
    EXPECT_EQ(atmosphereState().f107Class, 150);

    const std::string text = console.text();
    // rfind at position 0 checks that the console text begins with the banner.
    EXPECT_EQ(text.rfind("  o_o Read satellites' information\n", 0), 0u) << text;
    EXPECT_NE(text.find("  o_o added a satellite.\n ---"), std::string::npos);
    EXPECT_NE(text.find(" name: MEO\n"), std::string::npos);
}

TEST_F(ScenarioFilesTest, KeplerianScenarioKeepsKeplerianStates) {
    // With element type 1 the state stays Keplerian, so its first and sixth entries are compared
    // directly with the file.
    settings(10, 60.0, 1);
    ConsoleCapture console;
    satelliteScenario().addSatFromFile(write("sats.txt", kTwoSatellites));
    const TYPE_SATELLITE& leo = satelliteScenario().satellite(1);
    EXPECT_EQ(leo.eleType, kEleKeplerian);
    EXPECT_NEAR(leo.state[0], 6878.1363 / kDU, 1e-15);
    EXPECT_NEAR(leo.state[5], 10.0 * kDeg, 1e-15);
}

TEST_F(ScenarioFilesTest, FaultySatellitesFilesStopNamingTheFileAndTheSatellite) {
    std::string text(kTwoSatellites);
    // Returns a copy of the fixture with the first occurrence of `from` replaced.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string copy = text;
        copy.replace(copy.find(from), from.size(), to);
        return copy;
    };
    struct Case {
        std::string what;
        std::string content;
        std::vector<std::string> expected;
    };
    // Line numbers count from the fixture's first line: name on 3, elements on 7, force parameters
    // on 8, switches on 9, the MEO epoch form on 13 and its element form on 15.
    const std::vector<Case> cases{
        {"fewer satellites than announced", replaced("2\n11\n", "3\n11\n"),
         {"sats.txt", "satellite 3", "the file ends"}},
        {"unknown epoch form", replaced("JD\n", "GPS\n"), {"sats.txt, line 13, satellite 2 (MEO)", "GPS"}},
        {"unknown element form", replaced("cartesian\n", "polar\n"),
         {" Error: wrong data in 'sat_infor.txt'\n", " t0_type:", " polar    ", "line 15, satellite 2 (MEO)"}},
        {"text among the elements", replaced("0.0012", "0.0O12"), {"line 7, satellite 1 (LEO one)", "0.0O12"}},
        {"five force parameters", replaced("0.3 0.021 2.1 0.022 10 150", "0.3 0.021 2.1 0.022 10"),
         {"line 8, satellite 1 (LEO one)", "6 numbers"}},
        {"real switch", replaced("20 1 1 0", "20 1.0 1 0"), {"line 9", "\"1.0\" is not an integer"}},
        {"unclosed quote", replaced("'LEO one'", "'LEO one"), {"line 3", "not closed"}},
    };
    for (const Case& c : cases) {
        resetSatelliteScenario();
        // The settings are rebuilt after each reset, since satellites are added to an initialised
        // scenario.
        settings(10);
        const std::string file = write("sats.txt", c.content);
        const std::string console = test::consoleOfStop([&] { satelliteScenario().addSatFromFile(file); });
        for (const std::string& part : c.expected) {
            EXPECT_NE(console.find(part), std::string::npos) << c.what << ": " << part << "\n" << console;
        }
    }
}

// Unlike the settings and stations files, a missing satellites or accesses file only warns and
// leaves the counts at zero.
TEST_F(ScenarioFilesTest, MissingSatellitesOrAccessesFileOnlyWarns) {
    settings(10);
    ConsoleCapture console;
    satelliteScenario().addSatFromFile("none.txt");
    addAccessFromFile(satelliteScenario(), "none.txt");
    EXPECT_EQ(console.text(),
              " WARNING: file does not exist.\n file name: none.txt\n Warning: no access file.\n filename: none.txt\n");
    EXPECT_EQ(satelliteScenario().nSat, 0);
    EXPECT_EQ(satelliteScenario().nAccess, 0);
}

TEST_F(ScenarioFilesTest, StationsFileGivesStationsWithTablesOverTheSeries) {
    settings(10);
    ConsoleCapture console;
    // Count, then per station number, name, and longitude, latitude and height; commas are
    // accepted as separators.
    addStationFromFile(satelliteScenario(), write("st.txt", "2\n5\nBeijing\n116.3 40.0 50.0\n6\nSanya\n109.5, 18.3, 20\n"));
    TYPE_SATELLITESCENARIO& ss = satelliteScenario();
    ASSERT_EQ(ss.nStation, 2);
    const TYPE_STATION& sanya = ss.groundStation(2);
    EXPECT_EQ(sanya.number, 6);
    EXPECT_EQ(trimTrailingBlanks(sanya.name), "Sanya");
    EXPECT_EQ(sanya.longitude, 109.5);
    EXPECT_EQ(sanya.altitude, 20.0);
    // The geocentric distance of a point 20 m above the ellipsoid at 18.3 deg
    // (a = 6378136.3 m, e^2 = 0.006694398107902882): N = a / sqrt(1 - e^2 sin^2 phi),
    // r^2 = ((N + h) cos phi)^2 + ((N (1 - e^2) + h) sin phi)^2.
    const double phi = 18.3 * kDeg, s = std::sin(phi), c = std::cos(phi);
    const double N = 6378136.3 / std::sqrt(1.0 - 0.006694398107902882 * s * s);
    const double r = std::hypot((N + 20.0) * c, (N * (1.0 - 0.006694398107902882) + 20.0) * s);
    // posECEF is in units of the 6378136.3 m radius, so scaling it gives metres to compare with
    // the ellipsoid formula within a micrometre.
    EXPECT_NEAR(std::hypot(sanya.posECEF[0], sanya.posECEF[1], sanya.posECEF[2]) * 6378136.3, r, 1e-6);
    // The station table holds six values for each of the 11 epochs.
    EXPECT_EQ(sanya.eph.size(), 11u * 6u);
    EXPECT_NE(console.text().find(" added a station.\n"), std::string::npos);

    resetSatelliteScenario();
    settings(10);
    // A count of zero adds no station and does not stop.
    addStationFromFile(satelliteScenario(), write("none.txt", "0\n"));
    EXPECT_EQ(satelliteScenario().nStation, 0);
    const std::string missing =
        test::consoleOfStop([&] { addStationFromFile(satelliteScenario(), "absent.txt"); });
    // A missing stations file stops, unlike a missing satellites file.
    EXPECT_EQ(missing, " Error: File absent.txt does not exist.\n");
    // The file announces two stations but holds one, so the stop names station 2.
    const std::string shortFile = test::consoleOfStop(
        [&] { addStationFromFile(satelliteScenario(), write("st.txt", "2\n5\nBeijing\n116.3 40.0 50.0\n")); });
    EXPECT_NE(shortFile.find("st.txt"), std::string::npos) << shortFile;
    EXPECT_NE(shortFile.find("station 2"), std::string::npos) << shortFile;
}

TEST_F(ScenarioFilesTest, AccessesAreNamedAfterTheirEnds) {
    settings(10);
    TYPE_SATELLITESCENARIO& ss = satelliteScenario();
    ss.satelliteScenario_addSatellite(2);
    ss.satelliteScenario_addStation(1);
    ConsoleCapture console;
    // Fields are number, observation type, from type, to type, from index, to index; as the
    // expected names show, 102 is a satellite, 101 a station, and 0 no object.
    addAccessFromFile(ss, write("ac.txt", "4\n7 11 102 101 1 1\n8 17 102 102 1 2\n9 14 102 0 2 0\n10 12 102 101 2 1\n"));
    ASSERT_EQ(ss.nAccess, 4);
    struct Expected {
        std::int32_t number;
        const char* name;
        std::int32_t obsType;
        std::int32_t nPe;
    };
    // Names are built from both ends and their indices; nPe differs with the observation type.
    const Expected expected[] = {{7, "access_sat1_station1", 11, 2},
                                 {8, "access_sat1_sat2", 17, 2},
                                 {9, "access_sat2_none", 14, 6},
                                 {10, "access_sat2_station1", 12, 4}};
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(ss.access[k].number, expected[k].number);
        EXPECT_EQ(ss.access[k].trimmedName(), expected[k].name);
        EXPECT_EQ(ss.access[k].obsType, expected[k].obsType);
        EXPECT_EQ(ss.access[k].nPe, expected[k].nPe);
    }
    EXPECT_EQ(ss.access[0].fromType, OBJECT_SATELLITE);
    EXPECT_EQ(ss.access[0].toType, OBJECT_STATION);
    EXPECT_EQ(ss.access[1].toIndex, 2);
    EXPECT_NE(console.text().find(" added an access.\n"), std::string::npos);
}

TEST_F(ScenarioFilesTest, FaultyAccessesFiles) {
    settings(10);
    TYPE_SATELLITESCENARIO& ss = satelliteScenario();
    ss.satelliteScenario_addSatellite(1);
    {
        ConsoleCapture console;
        // A count of zero only warns.
        addAccessFromFile(ss, write("ac.txt", "0\n"));
        EXPECT_EQ(console.text(), " Warning: no access in file.\n");
    }
    const std::string badIndex =
        test::consoleOfStop([&] { addAccessFromFile(ss, write("ac.txt", "1\n7 11 102 101 1 1\n")); });
    EXPECT_NE(badIndex.find("ac.txt, line 2, access 1"), std::string::npos) << badIndex;
    EXPECT_NE(badIndex.find("station 1 but the scenario holds 0"), std::string::npos) << badIndex;
    // A fresh scenario with one satellite for each faulty file.
    resetSatelliteScenario();
    settings(10);
    satelliteScenario().satelliteScenario_addSatellite(1);
    const std::string shortLine = test::consoleOfStop(
        [&] { addAccessFromFile(satelliteScenario(), write("ac.txt", "2\n7 14 102 0 1 0\n8 11 102 0\n")); });
    EXPECT_NE(shortLine.find("line 3, access 2"), std::string::npos) << shortLine;
    // An unknown end type (the scenario computes no access to it).
    resetSatelliteScenario();
    settings(10);
    satelliteScenario().satelliteScenario_addSatellite(1);
    const std::string unknownEnd = test::consoleOfStop(
        [&] { addAccessFromFile(satelliteScenario(), write("ac.txt", "1\n10 12 102 5 1 1\n")); });
    EXPECT_NE(unknownEnd.find("ac.txt, line 2, access 1"), std::string::npos) << unknownEnd;
    EXPECT_NE(unknownEnd.find("unknown end type 5 cannot be computed"), std::string::npos) << unknownEnd;
}

TEST_F(ScenarioFilesTest, PredictedOrbitsAreSavedIntoACreatedFolderAndKept) {
    // 20 steps of 30 s give 21 epochs.
    settings(20, 30.0);
    TYPE_SATELLITESCENARIO& ss = satelliteScenario();
    {
        ConsoleCapture quiet;
        ss.addSatFromFile(write("sats.txt", kTwoSatellites));
    }
    // Two-body motion keeps the check independent of the force models.
    ss.satellite(1).propagator = padText("two-body", kPropagatorNameLength);
    // The output folder must not exist yet, so the test shows that prediction creates it.
    ASSERT_FALSE(fs::exists("files"));
    ConsoleCapture console;
    // The final true asks for the file to be written; the records are also kept on the satellite.
    ss.satelliteScenario_predictOrbits(1, {1}, true);
    // The file name is built from the element form and the trimmed satellite name, with its blank
    // kept.
    const std::string file = "./files/output/eph/sat_cartesian_LEO one.txt";
    ASSERT_TRUE(fs::exists(file)) << console.text();
    EXPECT_EQ(ss.satellite(1).nEph_, 21);  // kept for the observations
    EXPECT_EQ(ss.satellite(2).nEph_, 0);   // not asked for
    std::ifstream in(file);
    std::string line;
    int lines = 0;
    while (std::getline(in, line)) ++lines;
    // One line per epoch.
    EXPECT_EQ(lines, 21);
    const auto consoleLines = console.lines();
    ASSERT_EQ(consoleLines.size(), 2u) << console.text();
    // Names and paths are padded to 100 characters on the console.
    EXPECT_EQ(consoleLines[0], " orbit prediction for : " + padText("LEO one", 100));
    EXPECT_EQ(consoleLines[1], " satellite ephemeris is saved into file : " + padText(file, 100));

    // Index 3 is past the two satellites, so the run stops.
    const std::string badIndex = test::consoleOfStop([&] { ss.satelliteScenario_predictOrbits(1, {3}, false); });
    EXPECT_NE(badIndex.find("no satellite"), std::string::npos) << badIndex;
}

TEST_F(ScenarioFilesTest, ObservationFilesGoIntoACreatedFolder) {
    // Three steps give four epochs.
    settings(3);
    TYPE_SATELLITESCENARIO& ss = satelliteScenario();
    // One access is filled by hand with a single range value at the first epoch, so saveObsData
    // has one record to write.
    ss.satelliteScenario_addAccess(1);
    ss.access[0].init({.name = "access_a_b", .obsType = OBS_RANGE});
    ss.access[0].nData = 1;
    ss.access[0].time = {ss.series.epochs[0]};
    ss.access[0].data = {1.0};
    ConsoleCapture console;
    saveObsData(ss);
    // The obsData folder did not exist before the save and must have been created by it.
    EXPECT_TRUE(fs::exists("files/output/obsData/access_a_b.txt")) << console.text();
    EXPECT_NE(console.text().find("observation data is saved into files/output/obsData/access_a_b.txt"),
              std::string::npos);
}

}  // namespace
}  // namespace navlo
