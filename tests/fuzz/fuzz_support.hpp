// Shared pieces of the reader fuzz harnesses: a silent console, the
// process-wide state reset before each input, the input written to a file for
// readers that take a file name, and stops of the run accepted as the normal
// end of a refused input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace navlo::fuzz {

// Silences the console, resets the diagnostics, file units, Earth tables and
// the scenario; called before each input.
void resetState();

// Writes the input to this process's scratch file and returns its name.
const std::string& writeInput(const std::uint8_t* data, std::size_t size);

// A scratch folder of this process (created on first use), the working folder
// of readers with fixed relative file names.
const std::string& scratchFolder();

// Runs `action`, treating a stop of the run (a refused input) as normal.
template <typename Action>
void runGuarded(Action&& action);

}  // namespace navlo::fuzz

#include "diagnostics/run_stop.hpp"

template <typename Action>
void navlo::fuzz::runGuarded(Action&& action) {
    try {
        action();
    } catch (const RunStop&) {
    }
}
