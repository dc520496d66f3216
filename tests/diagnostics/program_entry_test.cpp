// The frame of every program's main(): help answered without running, the
// run's own status returned, stops mapped to their exit status.
#include "diagnostics/program_entry.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diagnostics/console.hpp"
#include "diagnostics/run_stop.hpp"
#include "test_support.hpp"

namespace navlo {
namespace {

// A negative marker that no real exit status takes; the run below throws a stop only when runStops
// differs from it.
constexpr int kNoStop = -1;

// One row of the table: the command line, whether a usage writer is passed, what the run returns
// or stops with, and the status and run or no-run outcome expected.
struct EntryCase {
    const char* what;
    std::vector<std::string> commandLine;
    bool withUsage;
    int runReturns;  // status returned by the run when it does not stop
    int runStops;    // status of the stop thrown by the run, or kNoStop
    int expectedStatus;
    bool expectRun;
};

// Help is answered only when a usage writer exists and the help word is the single argument after
// the program name. Otherwise the run receives it like any other argument: "-h" with other
// arguments, or "-h" as the program name itself.
TEST(ProgramEntry, HelpStatusesAndStops) {
    const EntryCase cases[] = {
        {"-h with a usage text", {"prog", "-h"}, true, 5, kNoStop, kExitNormal, false},
        {"--help with a usage text", {"prog", "--help"}, true, 5, kNoStop, kExitNormal, false},
        {"-h without a usage text reaches the run", {"prog", "-h"}, false, 7, kNoStop, 7, true},
        {"-h among other arguments reaches the run", {"prog", "-h", "x"}, true, 3, kNoStop, 3, true},
        {"help word as the program name", {"-h"}, true, 0, kNoStop, kExitNormal, true},
        {"normal end", {"prog", "a", "b"}, true, kExitNormal, kNoStop, kExitNormal, true},
        {"usage error returned by the run", {"prog", "a"}, true, kExitUsageError, kNoStop, kExitUsageError, true},
        {"run-time stop", {"prog"}, true, 0, kExitRunError, kExitRunError, true},
        {"usage stop", {"prog", "a"}, false, 0, kExitUsageError, kExitUsageError, true},
    };
    for (const EntryCase& c : cases) {
        // storage owns the strings so the char pointers in argv stay valid for the whole call;
        // argv ends with a null pointer as main()'s does.
        std::vector<std::string> storage = c.commandLine;
        std::vector<char*> argv;
        for (auto& argument : storage) argv.push_back(argument.data());
        argv.push_back(nullptr);

        std::vector<std::string> seen;
        bool ran = false;
        // Records that it ran and what it received, writes one console line, then either throws a
        // stop with the case's status or returns its own status.
        const ProgramRun run = [&](const std::vector<std::string>& args) {
            ran = true;
            seen = args;
            writeText(" run line");
            if (c.runStops != kNoStop) stopRun(c.runStops);
            return c.runReturns;
        };
        const UsageWriter usage = [] { writeText(" usage line"); };

        test::ConsoleCapture console;
        // An empty UsageWriter stands for a program with no usage text.
        const int status = runProgramEntry(static_cast<int>(storage.size()), argv.data(), run,
                                           c.withUsage ? usage : UsageWriter{});
        EXPECT_EQ(status, c.expectedStatus) << c.what;
        EXPECT_EQ(ran, c.expectRun) << c.what;
        // A case that runs shows only the run's line and a help answer only the usage line, so the
        // two never appear together.
        if (c.expectRun) {
            EXPECT_EQ(seen, c.commandLine) << c.what << ": the run sees the whole command line";
            EXPECT_EQ(console.text(), " run line\n") << c.what;
        } else {
            EXPECT_EQ(console.text(), " usage line\n") << c.what;
        }
    }
}

}  // namespace
}  // namespace navlo
