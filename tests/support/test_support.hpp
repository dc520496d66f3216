// Helpers shared by the test programs.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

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

// Resets the diagnostics state (error heap, pending error, user errors).
void resetDiagnostics();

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

// Result of running the observation program as a separate process.
struct ProgramResult {
    int exitStatus = -1;
    std::string output;  // standard output
};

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
