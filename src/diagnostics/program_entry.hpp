// The frame every program's main() shares: the command line as strings, an
// optional "-h"/"--help" answer, the run itself with its stops mapped to the
// exit status, and the console flushed before the program ends.
//
//   int main(int argc, char** argv) { return navlo::runProgramEntry(argc, argv, run, writeUsage); }
//
// `run` gets the whole command line (program name first) and returns the exit
// status; it parses its own arguments, writes its usage text on argument
// errors and returns kExitUsageError. A RunStop thrown by it ends the program
// with the stop's status.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace navlo {

using ProgramRun = std::function<int(const std::vector<std::string>& args)>;
using UsageWriter = std::function<void()>;

// Runs `run` on argv and returns the program's exit status. With a usage
// writer, a command line of just "-h" or "--help" writes the usage and returns
// kExitNormal without running; without one, `run` sees those arguments itself.
int runProgramEntry(int argc, char** argv, const ProgramRun& run, const UsageWriter& writeUsage = {});

// Keeps memory the program frees for its later allocations instead of handing
// it back to the system at once (runProgramEntry does this first): a run frees
// and allocates tables of like sizes one after another, and every fresh page
// costs a fault.
void keepFreedMemoryForReuse();

}  // namespace navlo
