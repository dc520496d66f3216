// Where the library's data files are found.
//
// The library names its data files "NAVLO/files//<name>". The folder is
// looked for, once per run, in this order:
//   1. NAVLO/files/ in the working folder (the names are then used as given);
//   2. the folder named by the environment variable NAVLO_DATA_DIR;
//   3. the installed copy: <prefix>/share/navlo/files beside the installed
//      programs (bin/../share/navlo/files), then the install prefix the
//      build was configured with.
// When none exists, the first data file asked for writes the places
// searched and how to fix it (once) and keeps the name as given, so that the
// reader's own report of the missing file follows.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace navlo {

inline constexpr std::string_view kDataFolderPrefix = "NAVLO/files/";
inline constexpr const char* kDataFolderVariable = "NAVLO_DATA_DIR";

// The path under which to open a library data file named `defaultPath`
// ("NAVLO/files//GGM03C.txt"); names outside the data folder come back as
// they are.
std::string dataFilePath(std::string_view defaultPath);

// The places searched, each with a short note, in the order above.
std::vector<std::string> dataFolderPlaces();

// The explanation written when no data folder is found.
std::vector<std::string> missingDataFolderLines();

// Forgets the folder found (tests: after changing the working folder or the variable).
void resetDataFolder();

}  // namespace navlo
