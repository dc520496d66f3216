/*
 * Keeps a process-wide list of FILE records and a map from unit numbers to open fstreams, and
 * opens, numbers and closes files through both. initFile resets a record and calls openFile.
 * openFile refuses a path that is already open, takes a unit from requestFileUnit, registers the
 * record, then opens the stream. closeFile drops the record and the stream and deletes scratch
 * files. connectUnit and disconnectUnit touch only the unit map, and registerFileRecord touches
 * only the record list, so the two can disagree. checkIn and checkOut bracket the registry
 * operations by their short names.
 */
#include "io/file_units.hpp"

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <system_error>
#include <vector>

#include "diagnostics/call_chain.hpp"
#include "diagnostics/text_fields.hpp"

namespace navlo {

namespace {

// Names are cut to 200 characters after their trailing blanks are dropped.
constexpr std::size_t kNameLength = 200;
// The highest unit a search from a base below 10000 tries.
constexpr std::int32_t kHighestSearchedUnit = 9999;

constexpr std::int32_t kErrorOpenFailed = 4003;
constexpr std::int32_t kErrorCloseFailed = 4004;
constexpr std::int32_t kErrorMissingFile = 4005;
constexpr std::int32_t kErrorRegistryFull = 4018;
constexpr std::int32_t kErrorNoUnitAboveBase = 4019;
constexpr std::int32_t kErrorUnitNotRegistered = 4020;

// A unit connected to a file.
struct OpenUnit {
    std::unique_ptr<std::fstream> stream;
    std::filesystem::path path;  // as resolved when opened, to recognise the file again
};

// Process-wide state of the registry and of the open units.
struct FileUnitRegistry {
    // push_back stores copies, so later changes to a caller's FILE are not seen here.
    std::vector<FILE> files;                 // registered records, in opening order
    std::map<std::int32_t, OpenUnit> units;  // every open unit, registered or not
};

FileUnitRegistry& fileUnitRegistry() {
    static FileUnitRegistry registry;
    return registry;
}

std::string trimmedName(std::string_view name) {
    std::string text(trimTrailingBlanks(name));
    if (text.size() > kNameLength) text.resize(kNameLength);
    return text;
}

// weakly_canonical also resolves a path whose file does not exist yet; the fallbacks are the
// absolute path, then the name unchanged.
std::filesystem::path resolvedPath(const std::string& name) {
    std::error_code error;
    auto path = std::filesystem::weakly_canonical(name, error);
    if (error) path = std::filesystem::absolute(name, error);
    return error ? std::filesystem::path(name) : path;
}

// Files are matched by resolved path, so two spellings of one file count as the same file.
bool isFileOpen(const std::filesystem::path& path) {
    for (const auto& [unit, open] : fileUnitRegistry().units) {
        if (open.path == path) return true;
    }
    return false;
}

// Opens for reading and writing, or for reading alone when writing is not
// allowed; `create` makes a missing file.
std::unique_ptr<std::fstream> openStream(const std::string& name, bool create) {
    // in|out without trunc opens only an existing file; a missing file is created only when
    // allowed. Read-only is the last attempt.
    auto stream = std::make_unique<std::fstream>(name, std::ios::in | std::ios::out);
    if (stream->is_open()) return stream;
    std::error_code error;
    if (create && !std::filesystem::exists(name, error)) {
        stream = std::make_unique<std::fstream>(name, std::ios::in | std::ios::out | std::ios::trunc);
        if (stream->is_open()) return stream;
    }
    stream = std::make_unique<std::fstream>(name, std::ios::in);
    return stream->is_open() ? std::move(stream) : nullptr;
}

bool isRegistered(std::int32_t unit) {
    const auto& files = fileUnitRegistry().files;
    return std::any_of(files.begin(), files.end(), [unit](const FILE& f) { return f.unit == unit; });
}

}  // namespace

void initFile(FILE& file, std::string_view name, std::optional<bool> allowNew) {
    file = FILE{};
    file.name = trimmedName(name);
    // Without allowNew the default of FILE{} stands.
    if (allowNew) file.allowNew = *allowNew;
    openFile(file);
}

void openFile(FILE& file) {
    checkIn("opfi");
    const std::string name = trimmedName(file.name);
    const std::filesystem::path path = resolvedPath(name);
    std::error_code ignored;
    const bool exists = std::filesystem::exists(name, ignored);
    // The open-path check comes before the existence check, so reopening only warns.
    if (isFileOpen(path)) {
        warn("Opening an opened file is attempted and will be ignored.", "opfi");
        checkOut("opfi");
        return;
    }
    if (!file.allowNew && !exists) {
        raiseError(kErrorMissingFile);
        checkOut("opfi");
        return;
    }
    file.unit = requestFileUnit(file.scratch ? kScratchUnitBase : kFileUnitBase);
    if (errorPending()) return;
    auto& registry = fileUnitRegistry();
    // The record is registered before the stream opens, and it stays registered when opening
    // fails.
    registry.files.push_back(file);
    auto stream = openStream(name, file.allowNew);
    if (stream) {
        // The path is resolved again here, after any creation, with the file now existing.
        registry.units[file.unit] = OpenUnit{std::move(stream), resolvedPath(name)};
    } else {
        raiseError(kErrorOpenFailed);
    }
    checkOut("opfi");
}

std::int32_t requestFileUnit(std::int32_t base) {
    checkIn("rqfu");
    const auto& files = fileUnitRegistry().files;
    if (files.size() >= static_cast<std::size_t>(kMaxRegisteredFiles)) {
        raiseError(kErrorRegistryFull);
        return -1;
    }
    // With no records the base is returned without a search.
    if (files.empty()) {
        checkOut("rqfu");
        return base;
    }
    // A base of 10000 or more is tried alone. For example, base 10000 is returned if free; if it
    // is taken, the unit reaches the limit and an error is raised.
    const std::int32_t limit = base >= 10000 ? base : kHighestSearchedUnit;
    for (std::int32_t unit = base;; ++unit) {
        if (!isRegistered(unit)) {
            checkOut("rqfu");
            return unit;
        }
        if (unit >= limit) {
            raiseError(kErrorNoUnitAboveBase);
            return unit;
        }
    }
}

void closeFile(std::int32_t unit) {
    checkIn("clfi");
    auto& registry = fileUnitRegistry();
    // A unit opened only through connectUnit has no record, so it raises 4020 and stays open.
    const auto open = registry.units.find(unit);
    if (open == registry.units.end()) {
        warn("Closing an unopened file is attempted and will be ignored.", "clfi");
        checkOut("clfi");
        return;
    }
    const auto record =
        std::find_if(registry.files.begin(), registry.files.end(), [unit](const FILE& f) { return f.unit == unit; });
    if (record == registry.files.end()) {
        raiseError(kErrorUnitNotRegistered);
        return;
    }
    const bool scratch = record->scratch;
    registry.files.erase(record);
    open->second.stream->clear();  // a read to the end of file leaves failbit set
    open->second.stream->close();
    bool failed = open->second.stream->fail();
    if (scratch) {
        std::error_code error;
        // A scratch file is deleted by its resolved path, and a failure to delete counts as a
        // close failure.
        std::filesystem::remove(open->second.path, error);
        failed = failed || static_cast<bool>(error);
    }
    registry.units.erase(open);
    if (failed) raiseError(kErrorCloseFailed);
    checkOut("clfi");
}

std::fstream* unitStream(std::int32_t unit) {
    auto& units = fileUnitRegistry().units;
    const auto open = units.find(unit);
    return open == units.end() ? nullptr : open->second.stream.get();
}

bool connectUnit(std::int32_t unit, std::string_view name, std::ios::openmode mode) {
    auto& units = fileUnitRegistry().units;
    // A unit that is already open is refused; the record list is not consulted.
    if (units.count(unit) != 0) return false;
    const std::string trimmed = trimmedName(name);
    auto stream = std::make_unique<std::fstream>(trimmed, mode);
    if (!stream->is_open()) return false;
    units[unit] = OpenUnit{std::move(stream), resolvedPath(trimmed)};
    return true;
}

// Erasing destroys the stream, which closes it; records and scratch files are left alone.
void disconnectUnit(std::int32_t unit) { fileUnitRegistry().units.erase(unit); }

std::int32_t registeredFileCount() { return static_cast<std::int32_t>(fileUnitRegistry().files.size()); }

const FILE& registeredFile(std::int32_t index) {
    // at throws std::out_of_range for an index outside the list.
    return fileUnitRegistry().files.at(static_cast<std::size_t>(index));
}

void registerFileRecord(const FILE& file) { fileUnitRegistry().files.push_back(file); }

// Streams close as they are destroyed; scratch files are not deleted.
void resetFileUnits() {
    auto& registry = fileUnitRegistry();
    registry.units.clear();
    registry.files.clear();
}

}  // namespace navlo
