// Console line writer: every console line of the system goes through here.
//
// A "write statement" (writeList) lays out its items free-format:
//  - lines hold at most 80 characters; each statement starts a new line and
//    sets a pending blank;
//  - a double takes a 24-character field with 15 significant digits: fixed
//    notation for 0.1 <= |x| < 1e15 (right-aligned in 19 characters, then 5
//    blanks), exponent form d.ddddddddddddddddE+ddd otherwise;
//  - a 32-bit integer takes a 12-character field, right-aligned;
//  - a number never splits: if its field does not fit, the line ends and the
//    field starts the next one; a pending blank is never written before a
//    number, it stays pending;
//  - a text item is preceded by one blank when a blank is pending (which clears
//    it) or when the item before it on the line was a number; a text that does
//    not fit on a line that already holds something starts a new line; a text
//    longer than a fresh line fills it to 80 characters and goes on in the next
//    line after one blank.
// writeText writes one preformatted line exactly as given. Each statement is
// flushed to the console as it is written.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace navlo {

// One item of a free-format write statement.
class ListItem {
public:
    ListItem(std::string_view text) : value_(text) {}
    ListItem(const char* text) : value_(std::string_view(text)) {}
    ListItem(const std::string& text) : value_(std::string_view(text)) {}
    ListItem(double x) : value_(x) {}
    ListItem(std::int32_t i) : value_(i) {}

    const std::variant<std::string_view, double, std::int32_t>& value() const { return value_; }

private:
    std::variant<std::string_view, double, std::int32_t> value_;
};

// Lays out one write statement; returns its lines, each ended by '\n'.
std::string formatList(std::initializer_list<ListItem> items);

// The 24-character field of a double and the 12-character field of an integer.
std::string formatDoubleField(double x);
std::string formatIntegerField(std::int32_t i);

// One free-format write statement to the console.
void writeList(std::initializer_list<ListItem> items);

// One preformatted line, written as it stands (a '\n' is added).
void writeText(std::string_view line);

// A line written at most once in a run (a warning kept by a flag): written
// as writeText does; inside a ConsoleCapture it is kept with its key, and
// writeCapturedConsole writes the first line of each key only.
void writeTextOnce(std::string_view key, std::string_view line);

// The console lines of a worker thread of a parallel loop: while a capture
// lives, the lines its thread writes are kept in it instead of being written,
// and progress lines are dropped. The loop writes them in the order of its
// items with writeCapturedConsole.
struct CapturedLine {
    std::string text;     // one or more lines, each ended by '\n'
    std::string onceKey;  // writeTextOnce's key, or empty
};
class ConsoleCapture {
public:
    ConsoleCapture();
    ~ConsoleCapture();
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;
    // The lines kept so far (the capture is emptied).
    std::vector<CapturedLine> take();

private:
    std::vector<CapturedLine> lines_;
    ConsoleCapture* previous_;
};
// Writes captured lines to the console; a line with a key in `writtenKeys`
// is passed over, and the keys written are added to it.
void writeCapturedConsole(const std::vector<CapturedLine>& lines, std::vector<std::string>& writtenKeys);

// Where console lines go (standard output by default); tests redirect it.
// Passing nullptr restores standard output.
void setConsoleStream(std::ostream* stream);
std::ostream& consoleStream();

// Progress of a long run: one line on the terminal, rewritten in place
// ("\r") and erased before the next console line or by clearProgress, so
// that the transcript left on the screen is the run's own. Written only when
// the console is a terminal: a transcript sent to a file or a pipe never holds
// it.
bool consoleIsTerminal();
void writeProgress(std::string_view text);
void clearProgress();
// Tests: treat the console as a terminal (true) or not (false) whatever it is;
// nullopt asks the system again.
void setConsoleTerminal(std::optional<bool> terminal);

// Whether a computation `elapsedSeconds` into its work, with `done` of
// `total` units finished, is worth a progress line: after the first second,
// when the whole is expected to take more than kProgressMinSeconds.
inline constexpr double kProgressMinSeconds = 3.0;
bool progressWorthShowing(double elapsedSeconds, std::int64_t done, std::int64_t total);

// Progress of a long computation in `total` units ("epochs"): update() writes
// "Progress: " with the percentage and the counts on the terminal (at most four
// times a second, once progressWorthShowing); the line is erased at the end.
class ProgressMeter {
public:
    ProgressMeter(std::string unit, std::int64_t total);
    ~ProgressMeter();
    ProgressMeter(const ProgressMeter&) = delete;
    ProgressMeter& operator=(const ProgressMeter&) = delete;
    void update(std::int64_t done);

private:
    std::string unit_;
    std::int64_t total_;
    double startSeconds_;
    double lastShownSeconds_ = -1.0;
};

}  // namespace navlo
