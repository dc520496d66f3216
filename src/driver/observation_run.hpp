// The observation program: set-up, simulation and data file, as one call.
#pragma once

#include <string>
#include <vector>

namespace navlo {

// Runs the program with its arguments (args[0] is the program name) and
// returns the process exit status. Stops of the run end here.
int runObservation(const std::vector<std::string>& args);

}  // namespace navlo
