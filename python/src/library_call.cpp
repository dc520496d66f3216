/*
 * Serialises library calls and makes each one safe to run from Python. callLibrary optionally
 * releases the GIL, then runLocked takes the one mutex, checks the data folder, and points a
 * private temporary folder's NAVLO/files at it. It then captures the console and enters the
 * working folder, runs the work, and turns exceptions or errors left pending in the call chain
 * into LibraryError carrying the captured lines. setDataFolder shares the same mutex and folder
 * string, and makes the library reread its tables when the folder changes.
 */
#include "library_call.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <optional>
#include <sstream>

#include <pybind11/pybind11.h>

#include "diagnostics/call_chain.hpp"
#include "diagnostics/console.hpp"
#include "diagnostics/run_stop.hpp"
#include "earth/earth_rotation.hpp"
#include "earth/eop_tables.hpp"
#include "earth/frame_cells.hpp"
#include "ephemeris/jpl_ephemeris.hpp"

namespace navlo::python {

namespace fs = std::filesystem;

namespace {

// Guards the two folder strings and every library call, including setDataFolder.
std::mutex gLibraryLock;
std::string gDataFolder;              // absolute, as set
// Created once on first use and reused for all later calls.
std::string gPrivateFolder;           // holds NAVLO/files -> gDataFolder

// Files every computation reads from the data folder.
constexpr const char* kRequiredFiles[] = {"leap.txt", "Nutation.dat", "EOP20170101_20230426.txt"};

// Trailing CRs and spaces are dropped, and blank lines are skipped.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

std::string joinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        if (!text.empty()) text += '\n';
        text += line;
    }
    return text;
}

// The report of an error left pending in the call chain (the lines showErrors
// would write), without its "errors recorded" counts.
std::string pendingErrorText() {
    const CallChainState& state = callChainState();
    std::string text = "library error " + std::to_string(state.errCode) + ": " + state.message + state.detail;
    if (!state.errFile.empty()) text += " (file " + state.errFile;
    if (state.errLine != 0) text += (state.errFile.empty() ? " (line " : ", line ") + std::to_string(state.errLine);
    if (!state.errFile.empty() || state.errLine != 0) text += ")";
    text += " [calling chain " + callingChainText() + "]";
    return text;
}

// Points the private folder's NAVLO/files at the data folder.
void linkPrivateFolder() {
    // mkdtemp replaces the XXXXXX with a unique name; if creation fails, DataFolderError names the
    // temporary directory.
    if (gPrivateFolder.empty()) {
        const fs::path base = fs::temp_directory_path() / "navlo-python-XXXXXX";
        std::string pattern = base.string();
        if (!mkdtemp(pattern.data())) throw DataFolderError("cannot create a private working folder under " +
                                                            fs::temp_directory_path().string());
        gPrivateFolder = pattern;
        fs::create_directories(fs::path(gPrivateFolder) / "NAVLO");
    }
    const fs::path link = fs::path(gPrivateFolder) / "NAVLO" / "files";
    std::error_code ignored;
    // The old link is removed, its absence ignored, and the link is made again on every call, so a
    // changed data folder takes effect.
    fs::remove(link, ignored);
    fs::create_directory_symlink(gDataFolder, link);
}

// Changes the working folder for the lifetime of the object.
class WorkingFolderScope {
public:
    explicit WorkingFolderScope(const std::string& folder) {
        // Keeps a handle on the current folder for the destructor. If the open fails, the folder
        // is entered but not restored afterwards.
        previous_ = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (::chdir(folder.c_str()) != 0) {
            if (previous_ >= 0) ::close(previous_);
            throw DataFolderError("cannot enter the working folder " + folder);
        }
    }
    ~WorkingFolderScope() {
        if (previous_ >= 0) {
            // The status is ignored because a destructor cannot report it by throwing.
            [[maybe_unused]] const int status = ::fchdir(previous_);
            ::close(previous_);
        }
    }
    WorkingFolderScope(const WorkingFolderScope&) = delete;
    WorkingFolderScope& operator=(const WorkingFolderScope&) = delete;

private:
    int previous_ = -1;
};

// Sends the console to a string for the lifetime of the object.
class ConsoleCapture {
public:
    ConsoleCapture() {
        setConsoleTerminal(false);
        setConsoleStream(&text_);
    }
    ~ConsoleCapture() {
        setConsoleStream(nullptr);
        setConsoleTerminal(std::nullopt);
    }
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;
    std::string text() const { return text_.str(); }

private:
    std::ostringstream text_;
};

// The captured lines on success; DataFolderError or LibraryError otherwise, with ArgumentError
// passed through.
std::vector<std::string> runLocked(const std::function<void()>& work, const std::string& workingFolder) {
    std::lock_guard<std::mutex> lock(gLibraryLock);
    // With a caller's folder, no data-folder check or link is made; that folder must hold
    // NAVLO/files itself.
    if (workingFolder.empty()) {
        checkDataFolder();
        linkPrivateFolder();
    }
    std::optional<std::string> failure;
    std::string console;
    {
        ConsoleCapture capture;
        WorkingFolderScope folder(workingFolder.empty() ? gPrivateFolder : workingFolder);
        try {
            work();
            // An error left pending without a throw also counts as a failure.
            if (errorPending()) failure = pendingErrorText();
        } catch (const RunStop& stop) {
            failure = stop.what();
        } catch (const DataFolderError&) {
            // DataFolderError passes unchanged, while ArgumentError first resets the call chain so
            // the next call starts clean. The scopes above restore the console and folder as
            // either leaves.
            throw;
        } catch (const ArgumentError&) {
            resetCallChain();
            throw;
        } catch (const std::exception& error) {
            failure = error.what();
        }
        console = capture.text();
    }
    std::vector<std::string> lines = splitLines(console);
    if (failure) {
        // The library wrote its explanation before stopping: the exception
        // carries those lines; the stop's own reason only when it wrote none.
        resetCallChain();
        std::string message = joinLines(lines);
        if (message.empty()) message = *failure;
        else if (failure->rfind("library error", 0) == 0) message += "\n" + *failure;
        throw LibraryError(message);
    }
    return lines;
}

}  // namespace

// The folder is made absolute and normalised, falling back to the text as given if that fails. The
// same folder again changes nothing, and the first setting has no tables to reset.
void setDataFolder(const std::string& folder) {
    std::lock_guard<std::mutex> lock(gLibraryLock);
    std::error_code error;
    fs::path absolute = fs::absolute(folder, error);
    if (error) absolute = folder;
    const std::string next = absolute.lexically_normal().string();
    if (next == gDataFolder) return;
    const bool wasSet = !gDataFolder.empty();
    gDataFolder = next;
    if (wasSet) {
        // Tables read from the previous folder are read again from this one.
        resetEopTables();
        resetNutationTable();
        resetJplEphemeris();
        clearConversionCache();
    }
}

std::string dataFolder() { return gDataFolder; }

// Checked in order: a folder set, a directory, then each required file.
void checkDataFolder() {
    if (gDataFolder.empty())
        throw DataFolderError("no data folder: set one with navlo.set_data_folder(path) or the NAVLO_DATA_DIR "
                              "environment variable (a folder holding leap.txt, Nutation.dat and the EOP file)");
    std::error_code error;
    if (!fs::is_directory(gDataFolder, error))
        throw DataFolderError("data folder " + gDataFolder + " does not exist or is not a folder");
    for (const char* name : kRequiredFiles) {
        if (!fs::is_regular_file(fs::path(gDataFolder) / name, error))
            throw DataFolderError("data folder " + gDataFolder + " lacks the file " + name);
    }
}

std::vector<std::string> callLibrary(const std::function<void()>& work, bool releaseGil,
                                     const std::string& workingFolder) {
    if (releaseGil) {
        // The GIL is released only while runLocked runs, so `work` must not touch Python objects.
        pybind11::gil_scoped_release release;
        return runLocked(work, workingFolder);
    }
    return runLocked(work, workingFolder);
}

}  // namespace navlo::python
