/*
 * Test helpers that hold shared state fixed for a test's lifetime and run the built programs.
 * ConsoleCapture points the console writer at its own string buffer. resetDiagnostics and
 * resetEarthState clear the global registries and tables between tests. TempDir and WorkingFolder
 * undo their change in the destructor and ignore errors there. runProgram builds a shell command
 * whose parts are all single-quoted, runs it through popen, and collects standard output and the
 * exit status.
 */
#include "test_support.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <random>

#include "diagnostics/call_chain.hpp"
#include "diagnostics/console.hpp"
#include "diagnostics/error_catalogue.hpp"
#include "earth/earth_rotation.hpp"
#include "earth/eop_tables.hpp"
#include "io/file_units.hpp"

namespace navlo::test {

ConsoleCapture::ConsoleCapture() { setConsoleStream(&buffer_); }
// The destructor sets the stream to nullptr, not to the one in use before, so an outer capture
// stops receiving text once a nested capture ends.
ConsoleCapture::~ConsoleCapture() { setConsoleStream(nullptr); }

// Splits the text on '\n'. A final newline adds no empty element, so "a\nb\n" gives {"a", "b"}.
std::vector<std::string> ConsoleCapture::lines() const {
    std::vector<std::string> result;
    std::istringstream in(buffer_.str());
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}

void resetDiagnostics() {
    resetCallChain();
    resetErrorCatalogue();
}

// Diagnostics are cleared first, then the file-unit registry, the EOP tables and the nutation
// table.
void resetEarthState() {
    resetDiagnostics();
    resetFileUnits();
    resetEopTables();
    resetNutationTable();
}

// sec is not normalised: day 60000 and sec 43200 give mjd 60000.5, and sec 90000 gives mjd past
// the next day.
TYPE_T timeValue(std::int32_t tType, double day, double sec) {
    TYPE_T t;
    t.tType = tType;
    t.day = day;
    t.sec = sec;
    t.mjd = day + sec / 86400.0;
    return t;
}

// NAVLO_REQUIRE_SHARED_DATA relies on this returning an empty path when the folder is absent.
std::filesystem::path sharedDataDir() {
    const std::filesystem::path dir(NAVLO_SHARED_DATA_DIR);
    return std::filesystem::is_directory(dir) ? dir : std::filesystem::path();
}

TempDir::TempDir() {
    std::random_device device;
    // fixed-length name, so that console lines quoting it always wrap alike
    char name[40];
    // The name is the pid padded to seven digits plus a random unsigned value padded to ten
    // digits. create_directories throws if the folder cannot be made.
    std::snprintf(name, sizeof name, "navlo-test-%07d-%010u", static_cast<int>(::getpid()), device());
    path_ = std::filesystem::temp_directory_path() / name;
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Uses the error_code overload so that the destructor never throws.
    std::filesystem::remove_all(path_, ignored);
}

namespace {

// Each embedded quote becomes '\'' (close, escaped quote, reopen), so it's becomes 'it'\''s'.
std::string shellQuote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') quoted += "'\\''";
        else quoted += c;
    }
    return quoted + "'";
}

}  // namespace

// The old folder is saved in the member initialiser before the change. If path cannot be entered,
// current_path throws and no object is created.
WorkingFolder::WorkingFolder(const std::filesystem::path& path) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(path);
}

WorkingFolder::~WorkingFolder() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
}

void linkDataFolder(const std::filesystem::path& folder) {
    // Throws if folder/NAVLO already exists.
    std::filesystem::create_directory_symlink(std::filesystem::path(NAVLO_RUN_DIR) / "NAVLO", folder / "NAVLO");
}

// The shell runs "cd 'dir' && 'exe' 'arg' ...". If cd fails, the program never starts and the
// shell's failure status is returned. Standard error is not captured.
ProgramResult runProgram(const std::string& executable, const std::vector<std::string>& arguments,
                         const std::filesystem::path& workingDir) {
    std::string command = "cd ";
    command += shellQuote(workingDir.string()) + " && " + shellQuote(executable);
    for (const auto& argument : arguments) command += " " + shellQuote(argument);
    ProgramResult result;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    // When popen fails, the default result is returned: exitStatus -1 and empty output.
    if (!pipe) return result;
    std::array<char, 4096> buffer{};
    std::size_t count = 0;
    while ((count = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) result.output.append(buffer.data(), count);
    const int status = ::pclose(pipe);
    // A child ended by a signal gives -1, the same value as a failure to start.
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

ProgramResult runObservationProgram(const std::vector<std::string>& arguments,
                                    const std::filesystem::path& workingDir) {
    return runProgram(NAVLO_OBSERVATION_EXE, arguments, workingDir);
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void writeFile(const std::filesystem::path& path, const std::string& content) {
    // Binary mode writes the bytes with no newline translation. An existing file is truncated.
    std::ofstream out(path, std::ios::binary);
    out << content;
}

}  // namespace navlo::test
