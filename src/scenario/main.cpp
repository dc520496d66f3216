// The scenario program: builds a satellite scenario from its settings file and
// three object files, predicts every satellite's orbit, simulates every access
// and writes the observation files (see access/scenario_files.hpp).
//
//   scenario                                       the files under files/input/
//   scenario SETTINGS SATELLITES STATIONS ACCESSES
//
// Exit status: 0 done, 1 run-time error (missing or malformed input, data
// folder NAVLO/files/ missing, unwritable output), 2 usage error.
#include <string>
#include <vector>

#include "access/scenario_files.hpp"
#include "diagnostics/console.hpp"
#include "diagnostics/program_entry.hpp"
#include "diagnostics/run_stop.hpp"

namespace {

void writeUsage() {
    navlo::writeText(" Usage: scenario [SETTINGS SATELLITES STATIONS ACCESSES]");
    navlo::writeText("   SETTINGS    scenario settings: start epoch, step, steps, element type, note");
    navlo::writeText("   SATELLITES  satellites file");
    navlo::writeText("   STATIONS    ground stations file");
    navlo::writeText("   ACCESSES    accesses file");
    navlo::writeText(" Without arguments the files of files/input/ are read:");
    navlo::writeText("   " + std::string(navlo::kScenarioSettingsFile));
    navlo::writeText("   " + std::string(navlo::kScenarioSatellitesFile));
    navlo::writeText("   " + std::string(navlo::kScenarioStationsFile));
    navlo::writeText("   " + std::string(navlo::kScenarioAccessesFile));
    navlo::writeText(" Outputs: ./files/output/eph/sat_cartesian_<satellite>.txt and");
    navlo::writeText("   files/output/obsData/<access>.txt; the data folder NAVLO/files/ must be in the");
    navlo::writeText("   working folder.");
}

int run(const std::vector<std::string>& args) {
    if (args.size() != 1 && args.size() != 5) {
        writeUsage();
        return navlo::kExitUsageError;
    }
    navlo::ScenarioFiles files;
    if (args.size() == 5) files = {args[1], args[2], args[3], args[4]};
    return navlo::runScenarioFiles(files);
}

}  // namespace

int main(int argc, char** argv) { return navlo::runProgramEntry(argc, argv, run, writeUsage); }
