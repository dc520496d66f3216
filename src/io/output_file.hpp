// Output files written whole or not at all.
//
// An OutputFile writes a regular file (or a name that does not exist yet)
// under a temporary name in the same folder and renames it over the final name
// when commit() is called, so that a reader never sees a partial file, a run
// that fails or stops keeps the previous file, and two runs writing the same
// name never mix their records (the last complete one wins). Every write, the
// flush and the close are checked: a full disk or any other write failure ends
// the run with a message naming the file (status 1), and nothing is reported
// as saved. A name that is a symbolic link is written to its target (the link
// stays); a FIFO, a device or a socket is written directly.
//
// A run declares its inputs (RunInputScope, noteRunInput); an output that is
// one of them - by name, through a link or as a hard link of it - is refused
// before anything is written, so that a run never destroys what it reads.
#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

namespace navlo {

enum class OutputFault {
    Create,      // the file (or its temporary) cannot be created
    Write,       // a write, the flush, the close or the rename failed
    RunInput,    // the output is one of the run's inputs
    NotAFile,    // the output name is a folder
};

struct OutputFailure {
    OutputFault fault = OutputFault::Write;
    std::string fileName;  // as given
    std::string reason;    // e.g. "No space left on device", or the input it clashes with
};

// Reports a failure and ends the run (it must not return). The default writes
// one console line - "Error: cannot write the <what> \"<name>\": <reason>." -
// and stops the run with status 1.
using OutputFailureHandler = std::function<void(const OutputFailure&)>;

// The default failure line of an output of kind `what` (see above).
std::string outputFailureMessage(std::string_view what, const OutputFailure& failure);

class OutputFile {
public:
    // `what` names the kind of file in messages ("observation data file").
    OutputFile(std::string_view fileName, std::string_view what, OutputFailureHandler onFailure = {});
    ~OutputFile();  // an uncommitted file: the temporary is removed, the previous file stays
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates the file (the temporary); write() and stream() do it on first use.
    void open();
    bool isOpen() const;

    void write(std::string_view text);
    void writeLine(std::string_view line);  // text and '\n'
    // A stream onto the file for formatted output; its failures are reported
    // by the next write(), writeLine() or commit().
    std::ostream& stream();

    // Completes the file: flush, close, rename over the final name. A file
    // that was never opened is created empty.
    void commit();
    // Gives the file up: the temporary is removed, the previous file stays.
    void abandon();

    const std::string& name() const { return name_; }
    const std::string& target() const { return target_; }

private:
    class Buffer;
    [[noreturn]] void fail(OutputFault fault, const std::string& reason);
    void checkWritten();

    std::string name_;       // as given, trailing blanks removed
    std::string what_;
    OutputFailureHandler onFailure_;
    std::string target_;     // the file written (a link's target)
    std::string temporary_;  // while a temporary file exists
    int descriptor_ = -1;
    bool committed_ = false;
    std::unique_ptr<Buffer> buffer_;
    std::unique_ptr<std::ostream> stream_;
};

// Writes `content` as the whole file through an OutputFile.
void writeWholeFile(std::string_view fileName, std::string_view content, std::string_view what,
                    OutputFailureHandler onFailure = {});

// The inputs of a run. While at least one scope is alive, noteRunInput
// records the files a run reads and OutputFile refuses to write any of them;
// the record is cleared when the outermost scope ends. Outside a scope
// nothing is recorded.
class RunInputScope {
public:
    RunInputScope();
    ~RunInputScope();
    RunInputScope(const RunInputScope&) = delete;
    RunInputScope& operator=(const RunInputScope&) = delete;
};

// Records an existing file as an input of the current run (no-op outside a
// RunInputScope, or for a file that does not exist).
void noteRunInput(std::string_view fileName);

// The name under which `fileName` was noted as an input (empty if it is not
// one): the same file by name, through a link or as a hard link.
std::string runInputMatching(std::string_view fileName);

}  // namespace navlo
