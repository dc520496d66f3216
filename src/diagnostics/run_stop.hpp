// A stop of the run: thrown where the program ends after its messages, caught
// in main (which returns the exit status) and observable in tests.
#pragma once

#include <stdexcept>
#include <string>

namespace navlo {

// Exit statuses of the program.
inline constexpr int kExitNormal = 0;
inline constexpr int kExitRunError = 1;    // run-time failures: missing files, aborts, bad input data
inline constexpr int kExitUsageError = 2;  // command-line usage and argument errors

class RunStop : public std::runtime_error {
public:
    explicit RunStop(int exitStatus, const std::string& reason = "run stopped")
        : std::runtime_error(reason), exitStatus_(exitStatus) {}
    int exitStatus() const { return exitStatus_; }

private:
    int exitStatus_;
};

// Ends the run: the console lines that explain why must already be written.
[[noreturn]] inline void stopRun(int exitStatus = kExitRunError, const std::string& reason = "run stopped") {
    throw RunStop(exitStatus, reason);
}

}  // namespace navlo
