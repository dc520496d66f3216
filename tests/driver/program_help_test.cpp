// Every program answers -h and --help with its usage text and exit status 0;
// a command line it cannot run (no arguments where some are needed) gets the
// same text with the usage-error status 2.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diagnostics/run_stop.hpp"
#include "test_support.hpp"

namespace navlo {
namespace {

struct ProgramCase {
    const char* name;
    std::string executable;
    bool needsArguments;  // without arguments: the usage and status 2
};

std::vector<ProgramCase> programs() {
    std::vector<ProgramCase> cases = {{"observation", NAVLO_OBSERVATION_EXE, true}};
#ifdef NAVLO_SCENARIO_EXE
    cases.push_back({"scenario", NAVLO_SCENARIO_EXE, false});
#endif
#ifdef NAVLO_TLE_EPHEMERIS_EXE
    cases.push_back({"tle_ephemeris", NAVLO_TLE_EPHEMERIS_EXE, true});
#endif
#ifdef NAVLO_OD_EXE
    cases.push_back({"orbit_determination", NAVLO_OD_EXE, false});
#endif
#ifdef NAVLO_PASSES_EXE
    cases.push_back({"passes", NAVLO_PASSES_EXE, true});
#endif
#ifdef NAVLO_OBS_TO_TDM_EXE
    cases.push_back({"obs_to_tdm", NAVLO_OBS_TO_TDM_EXE, true});
#endif
    return cases;
}

TEST(ProgramHelp, EveryProgramAnswersHelpWithItsUsageAndStatusZero) {
    for (const ProgramCase& program : programs()) {
        SCOPED_TRACE(program.name);
        const test::ProgramResult shortForm = test::runProgram(program.executable, {"-h"});
        EXPECT_EQ(shortForm.exitStatus, kExitNormal);
        EXPECT_NE(shortForm.output.find("Usage:"), std::string::npos) << shortForm.output;
        const test::ProgramResult longForm = test::runProgram(program.executable, {"--help"});
        EXPECT_EQ(longForm.exitStatus, kExitNormal);
        EXPECT_EQ(longForm.output, shortForm.output);
        if (program.needsArguments) {
            const test::ProgramResult bare = test::runProgram(program.executable, {});
            EXPECT_EQ(bare.exitStatus, kExitUsageError);
            EXPECT_EQ(bare.output, shortForm.output);
        }
    }
}

}  // namespace
}  // namespace navlo
