// The orbit_determination program end to end: observations written by the
// scenario program for the true orbit, estimation from perturbed elements,
// exit statuses and messages of faulty input.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "test_support.hpp"

#if defined(NAVLO_OD_EXE) && defined(NAVLO_SCENARIO_EXE)

namespace navlo {
namespace {

std::string satellites(const char* elements) {
    return std::string("1\n1\nsat1\nMJD\n60000.0 0.0\nKepler\n") + elements +
           "\n0.0 0.02 2.2 0.02 15.0 130.0\n2 0 0 0 0 0 0 0 0\n";
}

class OdProgramTest : public ::testing::Test {
protected:
    test::TempDir dir;
    const std::vector<std::string> files{"scenario.txt", "guess.txt", "stations.txt", "accesses.txt", "od.txt"};

    test::ProgramResult runOd(const std::vector<std::string>& arguments) const {
        return test::runProgram(NAVLO_OD_EXE, arguments, dir.path());
    }

    void SetUp() override {
        test::linkDataFolder(dir.path());
        test::writeFile(dir / "scenario.txt", "60000.0 0.0\n60.0\n1440\n3\nprogram test\n");
        test::writeFile(dir / "truth.txt", satellites("7000.0 0.0012 97.8 30.0 40.0 50.0"));
        test::writeFile(dir / "guess.txt", satellites("7003.0 0.0009 97.83 30.02 39.0 51.03"));
        test::writeFile(dir / "stations.txt", "2\n1\nstation1\n116.3 39.9 50.0\n2\nstation2\n-70.7 -30.2 2200.0\n");
        test::writeFile(dir / "accesses.txt", "2\n1 17 102 101 1 1\n2 11 102 101 1 2\n");
        const test::ProgramResult scenario = test::runProgram(
            NAVLO_SCENARIO_EXE, {"scenario.txt", "truth.txt", "stations.txt", "accesses.txt"}, dir.path());
        ASSERT_EQ(scenario.exitStatus, 0) << scenario.output;
    }

    // The fitted orbit's first record is the scenario's start, within 10 m of
    // the first record of `truth` (the true orbit's ephemeris text).
    void expectFittedStartAt(const std::string& truth) const {
        const std::string fitted = test::readFile(dir / "files/output/eph/sat_cartesian_sat1.txt");
        std::array<double, 5> a{}, b{};
        ASSERT_EQ(std::sscanf(truth.c_str(), "%lf %lf %lf %lf %lf", &a[0], &a[1], &a[2], &a[3], &a[4]), 5);
        ASSERT_EQ(std::sscanf(fitted.c_str(), "%lf %lf %lf %lf %lf", &b[0], &b[1], &b[2], &b[3], &b[4]), 5);
        EXPECT_EQ(b[0], 60000.0);
        EXPECT_EQ(b[1], 0.0);
        EXPECT_LT(std::hypot(a[2] - b[2], a[3] - b[3], a[4] - b[4]), 0.01) << "km from the true start";
    }

    void writeSettings(const std::string& files1, const std::string& files2) {
        test::writeFile(dir / "od.txt", "sat_num = 1\nsat_NO = 1\naccess_num = 2\naccess_NO = 2 1\n"
                                        "eph_ts = 60000 0.0\neph_step = 600\neph_nStep = 10\n"
                                        "obsDataFN_1_1 = " + files1 + "\nobsDataFN_2_1 = " + files2 + "\n");
    }
};

TEST_F(OdProgramTest, FitsTheScenarioObservationsAndSavesTheOrbit) {
    writeSettings("files/output/obsData/access_sat1_station1.txt", "files/output/obsData/access_sat1_station2.txt");
    const test::ProgramResult result = runOd(files);
    ASSERT_EQ(result.exitStatus, 0) << result.output;
    EXPECT_NE(result.output.find(" o_o iteration  1"), std::string::npos);
    EXPECT_NE(result.output.find("rms (all accesses) ="), std::string::npos);
    EXPECT_NE(result.output.find("Processing complete!"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(dir / "files/output/log_batchOD.txt"));
    // The saved orbit: 10 records from the estimate's epoch; its first
    // position agrees with the true one written by the scenario program.
    const std::string truth = test::readFile(dir / "files/output/eph/sat_cartesian_sat1.txt");
    ASSERT_FALSE(truth.empty());
    double day = 0, sec = 0, x = 0, y = 0, z = 0;
    ASSERT_EQ(std::sscanf(truth.c_str(), "%lf %lf %lf %lf %lf", &day, &sec, &x, &y, &z), 5);
    EXPECT_EQ(day, 60000.0);
    EXPECT_EQ(sec, 0.0);
    EXPECT_NEAR(std::sqrt(x * x + y * y + z * z), 7000.0 * (1 - 0.0012 * std::cos(50.0 * 3.141592653589793 / 180)),
                0.1)
        << "km, radius at the true mean anomaly to first order in e";
}

// The estimated satellite named by an element set (an OMM message of about
// the true orbit: SGP4 mean elements, so its start is off by kilometres):
// the estimation starts from the set's state at the scenario's start and
// fits the true orbit as from Keplerian elements.
TEST_F(OdProgramTest, StartsFromASatelliteNamedByAnElementSet) {
    test::writeFile(dir / "omm.kvn",
                    "CCSDS_OMM_VERS = 2.0\nOBJECT_NAME = SAT1\nEPOCH = 2023-02-25T00:00:00\n"
                    "MEAN_MOTION = 14.8236\nECCENTRICITY = 0.0012\nINCLINATION = 97.8\nRA_OF_ASC_NODE = 30.0\n"
                    "ARG_OF_PERICENTER = 40.0\nMEAN_ANOMALY = 50.0\nNORAD_CAT_ID = 90001\nBSTAR = 0.0\n");
    test::writeFile(dir / "guess.txt",
                    "1\n1\nsat1\nElementSet\nomm.kvn 90001\n0.0 0.02 2.2 0.02 15.0 130.0\n2 0 0 0 0 0 0 0 0\n");
    writeSettings("files/output/obsData/access_sat1_station1.txt", "files/output/obsData/access_sat1_station2.txt");
    const std::string truth = test::readFile(dir / "files/output/eph/sat_cartesian_sat1.txt");
    const test::ProgramResult result = runOd(files);
    ASSERT_EQ(result.exitStatus, 0) << result.output;
    EXPECT_NE(result.output.find(" propagator: SGP4"), std::string::npos);
    expectFittedStartAt(truth);
}

// The estimated satellite named by an ephemeris file (the perturbed guess
// as the scenario program predicts it, kilometres off the truth): the
// estimation starts from the file's state at the scenario's start, is
// numerical, and fits the true orbit.
TEST_F(OdProgramTest, StartsFromASatelliteNamedByAnEphemerisFile) {
    const std::string truth = test::readFile(dir / "files/output/eph/sat_cartesian_sat1.txt");
    std::filesystem::create_directories(dir / "start");
    test::linkDataFolder(dir / "start");
    const test::ProgramResult guessed = test::runProgram(
        NAVLO_SCENARIO_EXE, {"../scenario.txt", "../guess.txt", "../stations.txt", "../accesses.txt"}, dir / "start");
    ASSERT_EQ(guessed.exitStatus, 0) << guessed.output;
    test::writeFile(dir / "guess.txt", "1\n1\nsat1\nEphemerisFile\nstart/files/output/eph/sat_cartesian_sat1.txt\n"
                                       "0.0 0.02 2.2 0.02 15.0 130.0\n2 0 0 0 0 0 0 0 0\n");
    writeSettings("files/output/obsData/access_sat1_station1.txt", "files/output/obsData/access_sat1_station2.txt");
    const test::ProgramResult result = runOd(files);
    ASSERT_EQ(result.exitStatus, 0) << result.output;
    EXPECT_NE(result.output.find(" propagator: ephemeris"), std::string::npos);
    EXPECT_NE(result.output.find(" orbit prediction for : sat1"), std::string::npos);  // numerically, from the start
    expectFittedStartAt(truth);
}

// The observation files converted by obs_to_tdm give the same estimate as
// the files themselves: the same residuals in every iteration and the same
// saved orbit.
TEST_F(OdProgramTest, TrackingDataMessagesGiveTheSameEstimateAsTheObservationFiles) {
    const std::string obs = "files/output/obsData/";
    for (const auto& [access, station] : {std::pair{"access_sat1_station1", "station1"}, std::pair{"access_sat1_station2", "station2"}}) {
        const test::ProgramResult tdm = test::runProgram(
            NAVLO_OBS_TO_TDM_EXE, {obs + access + ".txt", std::string(access) + ".tdm", "--station", station, "--satellite", "sat1"},
            dir.path());
        ASSERT_EQ(tdm.exitStatus, 0) << tdm.output;
    }
    writeSettings(obs + "access_sat1_station1.txt", obs + "access_sat1_station2.txt");
    const test::ProgramResult original = runOd(files);
    ASSERT_EQ(original.exitStatus, 0) << original.output;
    const std::string originalOrbit = test::readFile(dir / "files/output/eph/sat_cartesian_sat1.txt");
    writeSettings("access_sat1_station1.tdm", "access_sat1_station2.tdm");
    const test::ProgramResult converted = runOd(files);
    ASSERT_EQ(converted.exitStatus, 0) << converted.output;
    const auto rmsLines = [](const std::string& text) {
        std::string lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            if (line.find("RMS") != std::string::npos || line.find("rms") != std::string::npos) lines += line + "\n";
        }
        return lines;
    };
    EXPECT_FALSE(rmsLines(original.output).empty());
    EXPECT_EQ(rmsLines(converted.output), rmsLines(original.output));
    EXPECT_EQ(test::readFile(dir / "files/output/eph/sat_cartesian_sat1.txt"), originalOrbit);
}

// Observations made from a station whose longitude the estimation's
// stations file gives 30 degrees off: a large-residual fit that converges
// only linearly (the rms changes by about 40 % less each iteration) and is
// still changing by far more than its tolerance at the iteration limit. The
// run says so with the last correction and exits 1; the orbit it reached is
// written under its own name, the scenario's orbit file is left as it was.
TEST_F(OdProgramTest, AFitThatHasNotConvergedAtTheLimitSaysSoAndKeepsItsOrbitApart) {
    writeSettings("files/output/obsData/access_sat1_station1.txt", "files/output/obsData/access_sat1_station2.txt");
    test::writeFile(dir / "moved.txt", "2\n1\nstation1\n146.3 39.9 50.0\n2\nstation2\n-70.7 -30.2 2200.0\n");
    const std::string truthOrbit = test::readFile(dir / "files/output/eph/sat_cartesian_sat1.txt");
    const test::ProgramResult result = runOd({"scenario.txt", "guess.txt", "moved.txt", "accesses.txt", "od.txt"});
    EXPECT_EQ(result.exitStatus, 1) << result.output;
    EXPECT_NE(result.output.find("\n Error: the fit has not converged after 15 iterations (the limit); the last "
                                 "correction |dx| = "),
              std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find(" satellite ephemeris (not converged) is saved into file : "
                                 "./files/output/eph/sat_cartesian_sat1_not_converged.txt\n"),
              std::string::npos)
        << result.output;
    EXPECT_EQ(result.output.find("Processing complete!"), std::string::npos);
    EXPECT_EQ(result.output.find("diverges"), std::string::npos);

    // Not converged, not diverging: the rms falls every iteration but its
    // last change is still far above the 1e-9 tolerance.
    std::vector<double> rms;
    std::istringstream lines(result.output);
    for (std::string line; std::getline(lines, line);) {
        double value = 0.0;
        if (std::sscanf(line.c_str(), " rms (all accesses) = %lf", &value) == 1) rms.push_back(value);
    }
    ASSERT_EQ(rms.size(), 15u) << result.output;
    for (std::size_t k = 1; k < rms.size(); ++k) EXPECT_LT(rms[k], rms[k - 1]) << "iteration " << k + 1;
    EXPECT_GT(rms[13] - rms[14], 1e-8);

    // The orbit reached: 10 records from the estimate's epoch, beside the
    // scenario's orbit of the same satellite, which is unchanged.
    const std::string reached = test::readFile(dir / "files/output/eph/sat_cartesian_sat1_not_converged.txt");
    std::istringstream records(reached);
    std::size_t count = 0;
    double firstDay = 0.0, firstSeconds = -1.0;
    for (std::string line; std::getline(records, line);) {
        if (line.find_first_not_of(' ') == std::string::npos) continue;
        if (count++ == 0) {
            ASSERT_EQ(std::sscanf(line.c_str(), "%lf %lf", &firstDay, &firstSeconds), 2) << line;
        }
    }
    EXPECT_EQ(count, 10u) << reached;
    EXPECT_EQ(firstDay, 60000.0);
    EXPECT_EQ(firstSeconds, 0.0);
    EXPECT_EQ(test::readFile(dir / "files/output/eph/sat_cartesian_sat1.txt"), truthOrbit);
    EXPECT_TRUE(std::filesystem::exists(dir / "files/output/log_batchOD.txt"));
}

TEST_F(OdProgramTest, FaultyInputStopsWithStatusAndMessage) {
    struct Case {
        std::vector<std::string> arguments;
        std::string settingsFiles[2];
        int status;
        std::string message;
    };
    test::writeFile(dir / "bad.txt", "60000 60.000 10.0 2.0\n60000 120.000 10.0\n");
    const std::string good1 = "files/output/obsData/access_sat1_station1.txt";
    const std::string good2 = "files/output/obsData/access_sat1_station2.txt";
    const Case cases[] = {
        {{"only", "two"}, {good1, good2}, 2, "Usage: orbit_determination"},
        {{"scenario.txt", "guess.txt", "stations.txt", "accesses.txt", "absent.txt"}, {good1, good2}, 1,
         "OD settings file absent.txt cannot be read"},
        {files, {good1, "bad.txt"}, 1, "observation file bad.txt, line 2"},
        {files, {good1, "missing.txt"}, 1, "cannot open observation file missing.txt of access 2"},
        {files, {good2, good1}, 1, "the header does not describe observation type 11 of access 2"},
    };
    for (const auto& c : cases) {
        writeSettings(c.settingsFiles[0], c.settingsFiles[1]);
        const test::ProgramResult result = runOd(c.arguments);
        std::string commandLine = "orbit_determination";
        for (const auto& argument : c.arguments) commandLine += " " + argument;
        EXPECT_EQ(result.exitStatus, c.status) << commandLine << "\n" << result.output;
        EXPECT_NE(result.output.find(c.message), std::string::npos) << result.output;
    }
}

}  // namespace
}  // namespace navlo

#endif
