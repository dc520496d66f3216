/*
 * Program entry: runProgramEntry with the observation run and its usage writer.
 */
#include "diagnostics/program_entry.hpp"
#include "driver/observation_run.hpp"
#include "driver/run_setup.hpp"

int main(int argc, char** argv) { return navlo::runProgramEntry(argc, argv, navlo::runObservation, navlo::writeUsage); }
