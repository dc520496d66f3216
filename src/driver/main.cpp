#include <iostream>
#include <string>
#include <vector>

#include "diagnostics/program_entry.hpp"
#include "driver/observation_run.hpp"

int main(int argc, char** argv) {
    navlo::keepFreedMemoryForReuse();
    std::ios_base::sync_with_stdio(false);
    return navlo::runObservation(std::vector<std::string>(argv, argv + argc));
}
