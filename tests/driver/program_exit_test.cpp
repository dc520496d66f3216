/*
 * Runs the observation program as a separate process on three faulty command lines. It checks that
 * the exit status tells a usage error (2: too few arguments, an unparsable step) from a run error
 * (1: an ephemeris file that cannot be found), and checks the message each one prints.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.hpp"

namespace navlo {
namespace {

// The program's exit statuses, seen from outside the process.
TEST(ProgramExitStatus, UsageAndArgumentErrorsExitTwoAndMissingFilesOne) {
    test::TempDir dir;
    // Two arguments are far fewer than the program needs, so only the usage text comes back; rfind
    // at position 0 tests that the output begins with it.
    const auto usage = test::runObservationProgram({"60808", "30"}, dir.path());
    EXPECT_EQ(usage.exitStatus, 2);
    EXPECT_EQ(usage.output.rfind(" Usage: ./program ts step te", 0), 0u);

    const auto badStep = test::runObservationProgram(
        {"60808", "abc", "60809", "108", "30", "20", "16", "10", "0", "0", "e.txt", "o.txt"}, dir.path());
    EXPECT_EQ(badStep.exitStatus, 2);
    EXPECT_EQ(badStep.output, " Error: Unable to parse time step parameter\n");

    // Every argument parses here, so the stop comes later; find is used because the parameter echo
    // comes before the error.
    const auto missing = test::runObservationProgram(
        {"60808", "30", "60809", "108", "30", "20", "16", "10", "0", "0", "./none.txt", "o.txt"}, dir.path());
    EXPECT_EQ(missing.exitStatus, 1);
    EXPECT_NE(missing.output.find(" Error: Ephemeris file does not exist -./none.txt\n"), std::string::npos);
}

}  // namespace
}  // namespace navlo
