// Helpers shared by the test programs.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "diagnostics/run_stop.hpp"
#include "time/time_value.hpp"

namespace navlo::test {

// Redirects the console line writer into a string for the lifetime of the object.
class ConsoleCapture {
public:
    ConsoleCapture();
    ~ConsoleCapture();
    std::string text() const { return buffer_.str(); }
    std::vector<std::string> lines() const;

private:
    std::ostringstream buffer_;
};

// Runs `action`, which must stop the run with `expectedStatus`, and returns the
// console text written meanwhile. No stop, or a stop with another status, is a
// test failure (not fatal: the caller's checks of the text still run).
template <typename Action>
std::string consoleOfStop(Action&& action, int expectedStatus = kExitRunError) {
    ConsoleCapture console;
    try {
        std::forward<Action>(action)();
        ADD_FAILURE() << "the run did not stop";
    } catch (const RunStop& stop) {
        EXPECT_EQ(stop.exitStatus(), expectedStatus);
    }
    return console.text();
}

// Resets the diagnostics state (error heap, pending error, user errors).
void resetDiagnostics();

// Resets the diagnostics, the file-unit registry, the EOP and leap-second
// tables and the nutation table.
void resetEarthState();

// Fixture of tests that touch the diagnostics state: it is reset before and
// after each test.
class DiagnosticsFixture : public ::testing::Test {
protected:
    void SetUp() override { resetDiagnostics(); }
    void TearDown() override { resetDiagnostics(); }
};

// A time value of scale tType with its fields set directly: day, seconds of
// the day and mjd = day + sec / 86400.
TYPE_T timeValue(std::int32_t tType, double day, double sec);
// The same in UTC.
inline TYPE_T utc(double day, double sec) { return timeValue(kTimeUTC, day, sec); }

// Folder of the reference data beside the project, or empty when it is absent.
std::filesystem::path sharedDataDir();

// A fresh empty folder under the system temporary folder, removed on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Makes `path` the working folder for the lifetime of the object; the previous
// working folder is restored on destruction.
class WorkingFolder {
public:
    explicit WorkingFolder(const std::filesystem::path& path);
    ~WorkingFolder();
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

private:
    std::filesystem::path previous_;
};

// Links the data folder NAVLO/ of the test run folder into `folder`, so that a
// program run there finds its data files.
void linkDataFolder(const std::filesystem::path& folder);

// Result of running a program as a separate process.
struct ProgramResult {
    int exitStatus = -1;  // -1 when the program could not be started or did not exit normally
    std::string output;   // standard output
};

// Runs `executable` with `arguments` in `workingDir` and collects its standard output.
ProgramResult runProgram(const std::string& executable, const std::vector<std::string>& arguments,
                         const std::filesystem::path& workingDir = NAVLO_RUN_DIR);

// Runs the observation program with `arguments` in `workingDir`.
ProgramResult runObservationProgram(const std::vector<std::string>& arguments,
                                    const std::filesystem::path& workingDir = NAVLO_RUN_DIR);

std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::string& content);

}  // namespace navlo::test

// Skips the current test when the reference data folder is absent.
#define NAVLO_REQUIRE_SHARED_DATA()                                                              \
    do {                                                                                         \
        if (::navlo::test::sharedDataDir().empty())                                              \
            GTEST_SKIP() << "reference data folder ../shared/data is absent; test skipped";     \
    } while (0)
