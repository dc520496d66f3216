// A whole orbit-determination run on the process-wide scenario: the scenario
// from its settings and object files (as the scenario program builds it), the
// OD settings, the observation files, the estimation with its log
// files/output/log_batchOD.txt, and the final orbits.
#pragma once

#include <string>

#include "access/scenario_files.hpp"
#include "od/batch_od.hpp"

namespace navlo {

struct OdRunFiles {
    ScenarioFiles scenario;
    std::string odSettings = std::string(kOdSettingsFile);
};

// Returns the exit status (0; 1 when an error is pending). Stops of the run
// propagate as RunStop.
int runOrbitDetermination(const OdRunFiles& files);

}  // namespace navlo
