#include <iostream>
#include <string>
#include <vector>

#include "driver/observation_run.hpp"

int main(int argc, char** argv) {
    std::ios_base::sync_with_stdio(false);
    return navlo::runObservation(std::vector<std::string>(argv, argv + argc));
}
