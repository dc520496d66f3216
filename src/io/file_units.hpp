// File unit registry: hands out unit numbers for the library's files, opens
// them and keeps a record of every file it opened, so that no two library
// files share a unit and closing a unit knows how to close it.
//
// Ordinary files take units from 100 upward, scratch files from 300 upward
// (deleted when closed); at most 100 files are registered at once. The
// registry owns the stream of every unit it opened.
//
// Note: the record type is navlo::FILE; code inside namespace navlo that uses
// the C stream type writes it as std::FILE.
#pragma once

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

namespace navlo {

struct FILE {
    std::int32_t unit = -1;  // unit number once opened
    std::string name;        // file name without trailing blanks (at most 200 characters)
    bool allowNew = false;   // create the file when missing instead of failing
    bool scratch = false;    // unit from base 300, file deleted on close
};

inline constexpr std::int32_t kMaxRegisteredFiles = 100;
inline constexpr std::int32_t kFileUnitBase = 100;
inline constexpr std::int32_t kScratchUnitBase = 300;

// Resets `file` to the defaults, stores `name` (trailing blanks removed, cut to
// 200 characters) and, when given, allowNew; then opens it with openFile.
void initFile(FILE& file, std::string_view name, std::optional<bool> allowNew = {});

// Opens the named file on a fresh unit stored in file.unit (subname "opfi").
// Warns and changes nothing when the file is already open; raises 4005 when it
// is missing and allowNew is false, 4003 when the open fails (the record then
// stays registered), and passes on 4018 / 4019 from requestFileUnit.
void openFile(FILE& file);

// Smallest unit >= base not held by a registered file (subname "rqfu"); raises
// 4018 when 100 files are registered (returns -1) and 4019 when the search
// passes 9999 (or base itself, when base >= 10000).
std::int32_t requestFileUnit(std::int32_t base);

// Closes a unit opened by openFile and removes its record (subname "clfi");
// scratch files are deleted. Warns when the unit is not open, raises 4020 when
// it is open but not registered and 4004 when closing or deleting fails.
void closeFile(std::int32_t unit);

// The stream of an open unit, or nullptr when the unit is not open.
std::fstream* unitStream(std::int32_t unit);

// Opens `unit` on a file outside the registry (as a reader with a fixed unit
// number does); returns false when the unit is taken or the open fails.
bool connectUnit(std::int32_t unit, std::string_view name, std::ios::openmode mode);
// Closes a unit opened by connectUnit (or any open unit) without touching the
// registry.
void disconnectUnit(std::int32_t unit);

// Number of registered files and the unit of record i (0-based, in opening order).
std::int32_t registeredFileCount();
const FILE& registeredFile(std::int32_t index);

// Appends a record as openFile would, without opening anything (tests only:
// sets up registries that openFile cannot reach, such as high units).
void registerFileRecord(const FILE& file);

// Closes every open unit and empties the registry (tests only).
void resetFileUnits();

}  // namespace navlo
