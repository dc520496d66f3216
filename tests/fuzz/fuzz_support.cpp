/*
 * Holds the harness state shared across inputs. A per-process scratch folder is created in the
 * temporary directory on first use and removed at exit. A reset before each input sends console
 * output to a stream that discards it, clears the diagnostics, file units and Earth tables, and
 * replaces the scenario with a default one. writeInput overwrites one fixed file in that folder
 * with each input, so the folder must exist first, which scratchFolder ensures.
 */
#include "fuzz_support.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <streambuf>

#include "access/scenario.hpp"
#include "diagnostics/call_chain.hpp"
#include "diagnostics/console.hpp"
#include "diagnostics/error_catalogue.hpp"
#include "earth/earth_rotation.hpp"
#include "earth/eop_tables.hpp"
#include "io/file_units.hpp"

namespace navlo::fuzz {

namespace {

// Accepts and drops all output and reports every character as written, so the stream never enters
// a failed state.
class NullBuffer : public std::streambuf {
protected:
    int overflow(int c) override { return c; }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

}  // namespace

const std::string& scratchFolder() {
    // Never destroyed: the exit handler that removes the folder runs after
    // the destructors of function statics constructed later.
    static const std::string* const folder = [] {
        // The process id in the name keeps processes that run side by side in separate folders.
        const auto path = std::filesystem::temp_directory_path() / ("navlo-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        auto* name = new std::string(path.string());
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(scratchFolder(), ignored);
        });
        return name;
    }();
    return *folder;
}

void resetState() {
    // Static, so the console stream pointer stays valid across inputs and after resetState
    // returns.
    static NullBuffer buffer;
    static std::ostream silent(&buffer);
    setConsoleStream(&silent);
    resetCallChain();
    resetErrorCatalogue();
    resetFileUnits();
    resetEopTables();
    resetNutationTable();
    satelliteScenario() = TYPE_SATELLITESCENARIO{};
}

const std::string& writeInput(const std::uint8_t* data, std::size_t size) {
    // Built once and returned every time; each call truncates the file and writes only the new
    // bytes.
    static const std::string name = scratchFolder() + "/input.txt";
    std::FILE* f = std::fopen(name.c_str(), "wb");
    if (f) {
        if (size > 0) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    return name;
}

}  // namespace navlo::fuzz
