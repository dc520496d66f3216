// obs_to_tdm: an observation data file as a CCSDS Tracking Data Message (KVN).
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "access/tdm_export.hpp"
#include "diagnostics/console.hpp"
#include "diagnostics/program_entry.hpp"
#include "diagnostics/run_stop.hpp"

namespace {

using namespace navlo;

// Usage lines, written by writeUsage after a command-line error and also handed to
// runProgramEntry.
constexpr std::string_view kUsage[] = {
    "Usage: ./obs_to_tdm obsData.txt OUT.tdm --station NAME --satellite NAME [--originator TEXT]",
    "  obsData.txt - Observation data file (types 11, 12, 13, 16, 17)",
    "  OUT.tdm - Tracking data message to write",
    "  --station NAME - Station (PARTICIPANT_1)",
    "  --satellite NAME - Satellite (PARTICIPANT_2)",
    "  --originator TEXT - ORIGINATOR of the message (default NAVLO)",
    "Example: ./obs_to_tdm ./obsData.txt ./obsData.tdm --station STATION1 --satellite SAT1",
};

void writeUsage() {
    for (const std::string_view line : kUsage) writeText(line);
}

// Writes the message unless it is empty, then the usage lines, then ends the run with the usage
// exit code; it never returns to its caller.
[[noreturn]] void usageError(std::string_view message) {
    if (!message.empty()) writeList({message});
    writeUsage();
    stopRun(kExitUsageError, "usage");
}

int run(const std::vector<std::string>& args) {
    std::vector<std::string> positional;
    TdmOptions options;
    bool station = false;
    bool satellite = false;
    // Scanning starts after the program name. An option that takes a value consumes the next
    // argument whatever it looks like, even text starting with "--". When an option is repeated,
    // the last value wins.
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--station" || a == "--satellite" || a == "--originator") {
            if (i + 1 >= args.size()) usageError("Error: " + a + " needs a value");
            const std::string& value = args[++i];
            if (a == "--station") options.station = value, station = true;
            if (a == "--satellite") options.satellite = value, satellite = true;
            if (a == "--originator") options.originator = value;
        } else if (a.size() > 2 && a.rfind("--", 0) == 0) {
            usageError("Error: Unknown option " + a);
        } else {
            positional.push_back(a);
        }
    }
    // With no arguments at all, only the usage is written, without an error line.
    if (args.size() <= 1) usageError("");
    if (positional.size() != 2) usageError("Error: An input and an output file name are needed");
    if (!station || !satellite) usageError("Error: --station and --satellite are needed");
    std::error_code error;
    // The error_code overload returns false when either path does not exist, which is the usual
    // case for a new output file, so such runs go on.
    if (std::filesystem::equivalent(positional[0], positional[1], error)) {
        usageError("Error: The output file is the input file");
    }
    // The row count returned by exportTdm is reported as the number of epochs written.
    const std::size_t rows = exportTdm(positional[0], positional[1], options);
    writeList({"Tracking data message: " + positional[1]});
    writeList({"Epochs:", static_cast<std::int32_t>(rows)});
    return kExitNormal;
}

}  // namespace

int main(int argc, char** argv) { return runProgramEntry(argc, argv, run, writeUsage); }
