// Second half of the run driver: fills the scenario with one satellite (its
// ephemeris read from the file of the command line), one ground station and
// the access linking them, simulates the observations over the run's time
// series and writes them to the output data file.
#pragma once

#include <string_view>

#include "driver/run_setup.hpp"

namespace navlo {

// Output file used when the command line names none.
inline constexpr std::string_view kDefaultObsDataFile = "obsData.txt";

// Runs the simulation of a prepared run and returns the exit status: 0, or
// kExitRunError when the observation type is unknown (the run still writes
// all its lines). The run series is moved into the scenario. Stops of the
// run propagate as RunStop.
int runSimulation(RunSetup& setup);

}  // namespace navlo
