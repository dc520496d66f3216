// The bridge between Python callers and the library's process-wide machinery:
// one library call at a time (the library keeps its tables, its call chain and
// its console in process-wide state), the console captured instead of written
// to the interpreter's standard output, the data folder NAVLO/files/ made
// visible to the library's relative file names, and every stop of the library
// turned into a C++ exception that the module maps to a Python exception
// carrying the library's own lines.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace navlo::python {

// A stop of the library (a RunStop, or an error left pending in the call
// chain): what() holds the console lines that explain it.
class LibraryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The data folder cannot be used: missing, or without the files every
// computation needs.
class DataFolderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The folder holding leap.txt, Nutation.dat, the EOP file and the rest of the
// data files. Setting another folder makes the library read its tables again
// from it on next use. The folder is checked when a computation needs it.
void setDataFolder(const std::string& folder);
std::string dataFolder();
// Raises DataFolderError naming the folder and the file missing from it.
void checkDataFolder();

// A bad argument found inside a library call (raised as ValueError).
class ArgumentError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// Runs `work` as one library call: the library lock held, the console
// captured, the working folder at a private folder whose NAVLO/files is the
// data folder (`workingFolder`, when not empty, is used instead and must hold
// NAVLO/files itself). With `releaseGil` other Python threads run meanwhile.
// Returns the console lines the call wrote (warnings and notes).
std::vector<std::string> callLibrary(const std::function<void()>& work, bool releaseGil = true, const std::string& workingFolder = "");

}  // namespace navlo::python
