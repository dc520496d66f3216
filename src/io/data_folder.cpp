/*
 * Finds the folder behind library data file names that start with NAVLO/files/ and rewrites those
 * names to point into it. The search runs once and its outcome stays in a function-local static.
 * dataFilePath triggers the search on the first prefixed name, then maps names onto the found
 * folder or keeps them as given. When no folder is found, it writes the explanation once.
 * resetDataFolder clears the stored outcome so that the next call searches again. dataFolderPlaces
 * and missingDataFolderLines build the text of that explanation.
 */
#include "io/data_folder.hpp"

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "diagnostics/console.hpp"

#ifndef NAVLO_INSTALLED_DATA_DIR
// When empty, no configured prefix is added to the installed folders.
#define NAVLO_INSTALLED_DATA_DIR ""
#endif

namespace navlo {

namespace {

namespace fs = std::filesystem;

// resolved guards the single search. inWorkingFolder and folder record which place won, and both
// stay unset when none did. explained keeps the explanation to one printing.
struct FoundFolder {
    bool resolved = false;
    bool inWorkingFolder = false;
    std::optional<std::string> folder;  // with a trailing '/'
    bool explained = false;
};

FoundFolder& found() {
    static FoundFolder state;
    return state;
}

// The error_code overload turns missing or unreadable paths into false instead of an exception.
bool isFolder(const fs::path& path) {
    std::error_code ignored;
    return fs::is_directory(path, ignored);
}

// The installed copies: beside the running program, then the configured prefix.
std::vector<fs::path> installedFolders() {
    std::vector<fs::path> folders;
    std::error_code error;
    // Reading /proc/self/exe works on Linux. When it fails, only the configured folder remains. A
    // program at /opt/x/bin/tool gives /opt/x/share/navlo/files.
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (!error) folders.push_back(program.parent_path().parent_path() / "share" / "navlo" / "files");
    const std::string configured = NAVLO_INSTALLED_DATA_DIR;
    if (!configured.empty()) folders.emplace_back(configured);
    return folders;
}

// "/a/b" becomes "/a/b/". An empty path stays empty, and a path already ending in '/' is
// unchanged.
std::string withSlash(const fs::path& path) {
    std::string text = path.string();
    if (!text.empty() && text.back() != '/') text += '/';
    return text;
}

void resolve() {
    FoundFolder& state = found();
    if (state.resolved) return;
    // Set before the search, so a failed search is remembered too and not repeated on each call.
    state.resolved = true;
    if (isFolder(std::string(kDataFolderPrefix))) {
        state.inWorkingFolder = true;
        return;
    }
    // A variable that is set but names no folder falls through to the installed copies.
    if (const char* variable = std::getenv(kDataFolderVariable); variable != nullptr && *variable != '\0') {
        if (isFolder(variable)) {
            state.folder = withSlash(variable);
            return;
        }
    }
    for (const fs::path& folder : installedFolders()) {
        if (isFolder(folder)) {
            state.folder = withSlash(folder);
            return;
        }
    }
}

}  // namespace

std::vector<std::string> dataFolderPlaces() {
    std::vector<std::string> places;
    std::error_code error;
    const fs::path here = fs::current_path(error);
    // If the working folder cannot be read, the relative prefix stands in its place.
    places.push_back((error ? std::string(kDataFolderPrefix) : withSlash(here / "NAVLO" / "files")) +
                     " (NAVLO/files/ in the working folder)");
    const char* variable = std::getenv(kDataFolderVariable);
    if (variable == nullptr || *variable == '\0') {
        places.push_back(std::string("$") + kDataFolderVariable + " (not set)");
    } else {
        places.push_back(std::string(variable) + " (named by " + kDataFolderVariable + ", not a folder)");
    }
    for (const fs::path& folder : installedFolders()) places.push_back(withSlash(folder) + " (the installed copy)");
    return places;
}

std::vector<std::string> missingDataFolderLines() {
    std::vector<std::string> lines = {" Error: the data folder NAVLO/files/ was not found. Places searched:"};
    for (const std::string& place : dataFolderPlaces()) lines.push_back("   " + place);
    lines.push_back(" Run the program in a folder that holds NAVLO/files/, set " + std::string(kDataFolderVariable) +
                    " to the data folder (export " + kDataFolderVariable + "=/path/to/NAVLO/files),");
    lines.push_back(" or install the programs and their data with cmake --install (see docs/data.md).");
    return lines;
}

std::string dataFilePath(std::string_view defaultPath) {
    // Names outside the data folder never trigger the search.
    if (!defaultPath.starts_with(kDataFolderPrefix)) return std::string(defaultPath);
    resolve();
    FoundFolder& state = found();
    if (state.inWorkingFolder) return std::string(defaultPath);
    if (state.folder) {
        // Folder "/data/" and "NAVLO/files/GGM03C.txt" give "/data/GGM03C.txt". The loop also
        // drops extra slashes, as in "NAVLO/files//GGM03C.txt".
        std::string_view rest = defaultPath.substr(kDataFolderPrefix.size());
        while (rest.starts_with('/')) rest.remove_prefix(1);
        return *state.folder + std::string(rest);
    }
    if (!state.explained) {
        state.explained = true;
        for (const std::string& line : missingDataFolderLines()) writeText(line);
    }
    // The name comes back unchanged, so the caller's own open attempt reports the missing file.
    return std::string(defaultPath);
}

void resetDataFolder() { found() = FoundFolder{}; }

}  // namespace navlo
