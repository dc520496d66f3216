/*
 * Sets up and runs the simulation from the arguments. The console is flushed both on success and
 * on a RunStop, and the stop's status is returned instead of the exception reaching the caller.
 */
#include "driver/observation_run.hpp"

#include <iostream>

#include "diagnostics/console.hpp"
#include "diagnostics/run_stop.hpp"
#include "driver/run_setup.hpp"
#include "driver/simulation_run.hpp"

namespace navlo {

int runObservation(const std::vector<std::string>& args) {
    try {
        RunSetup setup = setUpRun(args);
        const int status = runSimulation(setup);
        consoleStream().flush();
        return status;
    } catch (const RunStop& stop) {
        consoleStream().flush();
        return stop.exitStatus();
    }
}

}  // namespace navlo
