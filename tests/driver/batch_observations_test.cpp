// A small batch through scripts/batch_observations.sh: good runs write their
// data files, a bad run is listed, and a second pass skips the finished runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "test_support.hpp"

namespace navlo {
namespace {

namespace fs = std::filesystem;

// The batch script lives in the source tree, not the build folder.
const fs::path kScript = fs::path(NAVLO_SOURCE_DIR) / "scripts" /
                         "batch_observations.sh";

struct ScriptResult {
    int status = -1;
    std::string output;
};

// Runs the script on the jobs file with -j2, pointing OBSERVATION at the built program, and sends
// all its output to batch.out in dir; every path is quoted in single quotes for the shell.
ScriptResult runBatch(const fs::path& jobs, const fs::path& dir) {
    const fs::path log = dir / "batch.out";
    const std::string command = "OBSERVATION='" + std::string(NAVLO_OBSERVATION_EXE) + "' '" + kScript.string() +
                                "' '" + jobs.string() + "' -j2 > '" + log.string() + "' 2>&1";
    const int raw = std::system(command.c_str());
    // The script's exit status when it ended normally, otherwise -1, as when it was ended by a
    // signal.
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, test::readFile(log)};
}

TEST(BatchObservations, RunsTheJobsListsFailuresAndResumes) {
    // The script needs GNU parallel, so the test is skipped when the shell cannot find it.
    if (std::system("command -v parallel > /dev/null 2>&1") != 0) GTEST_SKIP() << "GNU parallel is not installed";
    const fs::path ephemeris = fs::path(NAVLO_RUN_DIR) / "satEph.txt";
    if (!fs::exists(ephemeris) || !fs::exists(fs::path(NAVLO_RUN_DIR) / "NAVLO/files/JPLEPH_DE440")) {
        GTEST_SKIP() << "the run folder lacks satEph.txt or the data folder (build navlo_data)";
    }
    test::TempDir dir;
    // Three run folders, each with a link to the data folder and its own copy of the ephemeris.
    for (const char* run : {"a", "b", "c"}) {
        fs::create_directory(dir / run);
        fs::create_directory_symlink(fs::path(NAVLO_RUN_DIR) / "NAVLO", dir / run / "NAVLO");
        fs::copy_file(ephemeris, dir / run / "satEph.txt");
    }
    const std::string tail = " satEph.txt obs.txt ";
    const fs::path jobs = dir / "jobs.txt";
    // A comment line, a blank line and three jobs, each giving the parameters, the files and the
    // run folder; the third has latitude 91 and must fail.
    test::writeFile(jobs, "# two good runs and a bad one\n"
                          "60808 600 60808.25 108 30 20 16 10 0 0" + tail + (dir / "a").string() + "\n\n" +
                          "60808 900 60808.25 108 30 20 12 10 0 0" + tail + (dir / "b").string() + "\n" +
                          "60808 600 60808.25 108 91 20 16 10 0 0" + tail + (dir / "c").string() + "\n");

    const ScriptResult first = runBatch(jobs, dir.path());
    EXPECT_EQ(first.status, 1) << first.output;
    // The failure summary counts the failed runs and repeats the failed job's line.
    EXPECT_NE(first.output.find("batch: 1 of 3 runs failed:\n  60808 600 60808.25 108 91"), std::string::npos)
        << first.output;
    EXPECT_TRUE(fs::exists(dir / "a" / "obs.txt"));
    EXPECT_TRUE(fs::exists(dir / "b" / "obs.txt"));
    EXPECT_FALSE(fs::exists(dir / "c" / "obs.txt"));
    // The failed run leaves no data file, but its log beside it keeps the program's error.
    EXPECT_NE(test::readFile(dir / "c" / "obs.txt.log").find("Error: Latitude must be"), std::string::npos);
    // The batch gives what a single run gives.
    const auto single = test::runObservationProgram(
        {"60808", "600", "60808.25", "108", "30", "20", "16", "10", "0", "0", "satEph.txt", "single.txt"},
        dir / "a");
    // A single run with the same parameters in the same folder must give byte-for-byte the same
    // data file.
    EXPECT_EQ(test::readFile(dir / "a" / "obs.txt"), test::readFile(dir / "a" / "single.txt"));

    // Resuming: finished runs are skipped, a removed one runs again.
    const auto finished = fs::last_write_time(dir / "a" / "obs.txt");
    fs::remove(dir / "b" / "obs.txt");
    // On the second pass run a is skipped, run b runs again and run c fails again, so the status
    // stays 1.
    const ScriptResult second = runBatch(jobs, dir.path());
    EXPECT_EQ(second.status, 1) << second.output;
    EXPECT_NE(second.output.find("batch: complete, skipped: 60808 600 60808.25 108 30"), std::string::npos)
        << second.output;
    // Run b lost its data file, so it must not be listed as skipped.
    EXPECT_EQ(second.output.find("skipped: 60808 900"), std::string::npos) << second.output;
    EXPECT_TRUE(fs::exists(dir / "b" / "obs.txt"));
    EXPECT_EQ(fs::last_write_time(dir / "a" / "obs.txt"), finished);

    // Without failures the batch ends with status 0.
    test::writeFile(jobs, "60808 600 60808.25 108 30 20 16 10 0 0" + tail + (dir / "a").string() + "\n");
    const ScriptResult third = runBatch(jobs, dir.path());
    EXPECT_EQ(third.status, 0) << third.output;
    EXPECT_NE(third.output.find("batch: all 1 runs complete"), std::string::npos) << third.output;
}

}  // namespace
}  // namespace navlo
