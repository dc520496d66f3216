#include "diagnostics/program_entry.hpp"

#include <iostream>

#include "diagnostics/console.hpp"
#include "diagnostics/run_stop.hpp"

namespace navlo {

namespace {

bool asksForHelp(const std::vector<std::string>& args) {
    return args.size() == 2 && (args[1] == "-h" || args[1] == "--help");
}

}  // namespace

int runProgramEntry(int argc, char** argv, const ProgramRun& run, const UsageWriter& writeUsage) {
    std::ios_base::sync_with_stdio(false);
    const std::vector<std::string> args(argv, argv + argc);
    int status = kExitNormal;
    if (writeUsage && asksForHelp(args)) {
        writeUsage();
    } else {
        try {
            status = run(args);
        } catch (const RunStop& stop) {
            status = stop.exitStatus();
        }
    }
    consoleStream().flush();
    return status;
}

}  // namespace navlo
