/*
 * Formats and writes console output. formatList turns a mix of texts, doubles and integers into
 * lines of at most 80 characters through LineBuilder, numbers in fixed-width fields. Writes go to
 * the stream given to setConsoleStream or to standard output, unless the thread has a
 * ConsoleCapture, which keeps the lines so writeCapturedConsole can write them later, skipping
 * repeated once-keys. A progress line on a terminal is drawn after a carriage return and erased
 * before any other output; ProgressMeter decides when it is shown.
 */
#include "diagnostics/console.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <utility>

#include <unistd.h>

namespace navlo {

namespace {

constexpr std::size_t kLineLength = 80;
constexpr int kDoubleWidth = 24;
constexpr int kIntegerWidth = 12;

// Null means standard output.
std::ostream* gConsole = nullptr;
std::optional<bool> gTerminalOverride;
// Kept so a shorter progress text can blank out the rest of a longer one and clearProgress knows
// how much to overwrite.
std::size_t gProgressWidth = 0;  // characters of the progress line on the terminal, 0 = none
// Captures nest per thread: tCapture is the innermost, and tCapturedLines points at its lines.
thread_local ConsoleCapture* tCapture = nullptr;
thread_local std::vector<CapturedLine>* tCapturedLines = nullptr;

// Keeps a line in the thread's capture; false when the thread has none.
bool captured(std::string text, std::string_view onceKey = {}) {
    if (tCapturedLines == nullptr) return false;
    tCapturedLines->push_back({std::move(text), std::string(onceKey)});
    return true;
}

std::string rightAlign(std::string text, std::size_t width) {
    if (text.size() < width) text.insert(0, width - text.size(), ' ');
    return text;
}

// Decimal exponent of x after rounding to 15 significant digits.
int roundedExponent(double x) {
    // Rounding can raise the exponent, e.g. 9.9999999999999999 prints as 1.00000000000000e+01 and
    // gives 1, so the fixed-or-exponent choice follows the printed digits.
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.14e", x);
    const char* e = std::strchr(buf, 'e');
    return std::atoi(e + 1);
}

std::string exponentForm(double x) {
    char buf[40];
    // Prints 16 significant digits and rewrites the exponent as E with a sign and three digits,
    // e.g. 1.5e-7 gives 1.500000000000000E-007.
    std::snprintf(buf, sizeof buf, "%.15e", x);  // d.ddddddddddddddde+XX
    std::string s(buf);
    const std::size_t e = s.find('e');
    const int exponent = std::atoi(s.c_str() + e + 1);
    char expo[16];
    std::snprintf(expo, sizeof expo, "E%c%03d", exponent < 0 ? '-' : '+', std::abs(exponent));
    return s.substr(0, e) + expo;
}

// Accumulates the lines of one write statement.
class LineBuilder {
public:
    void number(const std::string& field) {
        // A number is never split; it starts a new line if it would pass column 80, unless the
        // line is still empty.
        if (!line_.empty() && line_.size() + field.size() > kLineLength) newLine();
        line_ += field;
        lastWasNumber_ = true;
    }

    void text(std::string_view item) {
        // A text gets a leading blank at the start of a line or after a number, but none after
        // another text.
        const bool blank = pendingBlank_ || lastWasNumber_;
        const std::size_t need = item.size() + (blank ? 1 : 0);
        // On a fresh line the retry cannot take this branch again, since the line is empty.
        if (!line_.empty() && line_.size() + need > kLineLength) {
            newLine();
            text(item);
            return;
        }
        if (blank) line_ += ' ';
        pendingBlank_ = false;
        lastWasNumber_ = false;
        // A text longer than the room left is cut at column 80; each continuation line starts with
        // one blank.
        while (line_.size() + item.size() > kLineLength) {
            const std::size_t room = kLineLength - line_.size();
            line_ += item.substr(0, room);
            item.remove_prefix(room);
            newLine();
            line_ += ' ';
            pendingBlank_ = false;
        }
        line_ += item;
    }

    std::string finish() {
        // A statement with no items still writes one line holding a single blank.
        if (out_.empty() && line_.empty()) line_ = " ";  // an empty statement is one blank
        out_ += line_;
        out_ += '\n';
        return out_;
    }

private:
    void newLine() {
        out_ += line_;
        out_ += '\n';
        line_.clear();
        pendingBlank_ = true;
        lastWasNumber_ = false;
    }

    std::string out_;
    std::string line_;
    bool pendingBlank_ = true;
    bool lastWasNumber_ = false;
};

}  // namespace

std::string formatDoubleField(double x) {
    if (std::isnan(x)) return rightAlign("NaN", kDoubleWidth);
    if (std::isinf(x)) return rightAlign(x > 0 ? "Infinity" : "-Infinity", kDoubleWidth);
    const double magnitude = std::fabs(x);
    if (magnitude > 0.0) {
        const int exponent = roundedExponent(x);
        // Exponents from -1 to 14 give fixed form with 15 significant digits, 19 columns wide plus
        // five blanks, 24 in all: 123.0 has exponent 2 and 12 decimals, "123.000000000000". Zero
        // skips to the exponent form.
        if (exponent >= -1 && exponent < 15) {
            const int decimals = exponent >= 0 ? 14 - exponent : 15;
            char buf[48];
            std::snprintf(buf, sizeof buf, "%.*f", decimals, x);
            std::string fixed(buf);
            // At exponent 14 there are no decimals, so a point is added to keep the value reading
            // as a real.
            if (decimals == 0) fixed += '.';
            return rightAlign(fixed, 19) + "     ";
        }
    }
    return rightAlign(exponentForm(x), kDoubleWidth);
}

std::string formatIntegerField(std::int32_t i) {
    return rightAlign(std::to_string(i), kIntegerWidth);
}

std::string formatList(std::initializer_list<ListItem> items) {
    LineBuilder builder;
    for (const ListItem& item : items) {
        const auto& v = item.value();
        if (const auto* s = std::get_if<std::string_view>(&v)) {
            builder.text(*s);
        } else if (const auto* d = std::get_if<double>(&v)) {
            builder.number(formatDoubleField(*d));
        } else {
            builder.number(formatIntegerField(std::get<std::int32_t>(v)));
        }
    }
    return builder.finish();
}

// Every statement reaches the console at once (a stopped run shows how far it
// got); a progress line on the terminal is erased first.
void writeList(std::initializer_list<ListItem> items) {
    // A captured statement returns here without touching the progress line or the stream.
    if (captured(formatList(items))) return;
    clearProgress();
    consoleStream() << formatList(items) << std::flush;
}

void writeText(std::string_view line) {
    if (captured(std::string(line) + '\n')) return;
    clearProgress();
    consoleStream() << line << '\n' << std::flush;
}

void writeTextOnce(std::string_view key, std::string_view line) {
    if (captured(std::string(line) + '\n', key)) return;
    writeText(line);
}

ConsoleCapture::ConsoleCapture() : previous_(tCapture) {
    tCapture = this;
    tCapturedLines = &lines_;
}

ConsoleCapture::~ConsoleCapture() {
    tCapture = previous_;
    // Restores the enclosing capture, so captures on one thread must end in the reverse order of
    // their creation.
    tCapturedLines = previous_ != nullptr ? &previous_->lines_ : nullptr;
}

// Returns the lines and leaves the capture empty.
std::vector<CapturedLine> ConsoleCapture::take() { return std::exchange(lines_, {}); }

void writeCapturedConsole(const std::vector<CapturedLine>& lines, std::vector<std::string>& writtenKeys) {
    for (const CapturedLine& line : lines) {
        // Lines without a key are always written; a key already in writtenKeys, which persists
        // across calls, suppresses its line.
        if (!line.onceKey.empty()) {
            if (std::find(writtenKeys.begin(), writtenKeys.end(), line.onceKey) != writtenKeys.end()) continue;
            writtenKeys.push_back(line.onceKey);
        }
        clearProgress();
        consoleStream() << line.text << std::flush;
    }
}

void setConsoleStream(std::ostream* stream) {
    clearProgress();
    gConsole = stream;
}

void setConsoleTerminal(std::optional<bool> terminal) { gTerminalOverride = terminal; }

bool consoleIsTerminal() {
    if (gTerminalOverride) return *gTerminalOverride;
    // The override wins; otherwise only output to standard output that is a terminal counts.
    return gConsole == nullptr && ::isatty(STDOUT_FILENO) == 1;
}

void writeProgress(std::string_view text) {
    if (tCapturedLines != nullptr || !consoleIsTerminal()) return;
    // Cuts the text to 79 characters and pads with blanks to cover any longer progress text shown
    // before.
    std::string line = "\r" + std::string(text.substr(0, kLineLength - 1));
    if (text.size() < gProgressWidth) line.append(gProgressWidth - text.size(), ' ');
    // The width only grows until clearProgress resets it.
    gProgressWidth = std::max(gProgressWidth, std::min(text.size(), kLineLength - 1));
    consoleStream() << line << std::flush;
}

void clearProgress() {
    if (tCapturedLines != nullptr || gProgressWidth == 0) return;
    consoleStream() << '\r' << std::string(gProgressWidth, ' ') << '\r' << std::flush;
    gProgressWidth = 0;
}

std::ostream& consoleStream() { return gConsole ? *gConsole : std::cout; }

bool progressWorthShowing(double elapsedSeconds, std::int64_t done, std::int64_t total) {
    // Shown only after one second, with some but not all work done, and when the estimated total
    // time exceeds kProgressMinSeconds: 10 of 100 done in 2 s gives 20 s.
    if (elapsedSeconds < 1.0 || done <= 0 || done >= total) return false;
    const double expected = elapsedSeconds * static_cast<double>(total) / static_cast<double>(done);
    return expected > kProgressMinSeconds;
}

namespace {

double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

ProgressMeter::ProgressMeter(std::string unit, std::int64_t total)
    : unit_(std::move(unit)), total_(total), startSeconds_(steadySeconds()) {}

ProgressMeter::~ProgressMeter() { clearProgress(); }

void ProgressMeter::update(std::int64_t done) {
    if (!consoleIsTerminal()) return;
    const double now = steadySeconds();
    // At most four updates a second.
    if (now - lastShownSeconds_ < 0.25) return;
    if (!progressWorthShowing(now - startSeconds_, done, total_)) return;
    lastShownSeconds_ = now;
    // total_ is at least 2 here, since progressWorthShowing needs 0 < done < total.
    const auto percent = static_cast<int>(100.0 * static_cast<double>(done) / static_cast<double>(total_));
    writeProgress(" Progress: " + std::to_string(percent) + "% (" + std::to_string(done) + " of " +
                  std::to_string(total_) + " " + unit_ + ")");
}

}  // namespace navlo
