// The orbit-determination program: builds the scenario from its files, reads
// the OD settings and the observation files, estimates the chosen satellites'
// initial states by batch least squares and saves their final orbits.
//
//   orbit_determination                      the files under files/input/
//   orbit_determination SCENARIO SATELLITES STATIONS ACCESSES OD_SETTINGS
//
// Exit status: 0 done, 1 run-time error (missing or malformed input,
// estimation that cannot be solved), 2 usage error.
#include <string>
#include <vector>

#include "diagnostics/console.hpp"
#include "diagnostics/program_entry.hpp"
#include "diagnostics/run_stop.hpp"
#include "od/od_run.hpp"

namespace {

void writeUsage() {
    navlo::writeText(" Usage: orbit_determination [SCENARIO SATELLITES STATIONS ACCESSES OD_SETTINGS]");
    navlo::writeText("   SCENARIO     scenario settings: start epoch, step, steps, element type, note");
    navlo::writeText("   SATELLITES   satellites file (the initial guesses of the estimated satellites)");
    navlo::writeText("   STATIONS     ground stations file");
    navlo::writeText("   ACCESSES     accesses file");
    navlo::writeText("   OD_SETTINGS  orbit-determination settings (keyword file)");
    navlo::writeText(" Without arguments the files of files/input/ are read:");
    navlo::writeText("   " + std::string(navlo::kScenarioSettingsFile));
    navlo::writeText("   " + std::string(navlo::kScenarioSatellitesFile));
    navlo::writeText("   " + std::string(navlo::kScenarioStationsFile));
    navlo::writeText("   " + std::string(navlo::kScenarioAccessesFile));
    navlo::writeText("   " + std::string(navlo::kOdSettingsFile));
    navlo::writeText(" Outputs: " + std::string(navlo::kBatchLogFile) +
                     " and ./files/output/eph/sat_cartesian_<satellite>.txt;");
    navlo::writeText("   the data folder NAVLO/files/ must be in the working folder.");
}

int run(const std::vector<std::string>& args) {
    if (args.size() != 1 && args.size() != 6) {
        writeUsage();
        return navlo::kExitUsageError;
    }
    navlo::OdRunFiles files;
    if (args.size() == 6) files = {{args[1], args[2], args[3], args[4]}, args[5]};
    return navlo::runOrbitDetermination(files);
}

}  // namespace

int main(int argc, char** argv) { return navlo::runProgramEntry(argc, argv, run, writeUsage); }
