/*
 * Reads and writes plain numeric tables. get_lines_num and readTable read through LineReader,
 * which hands out lines as views into one growing buffer, and readTable fills a row-major vector
 * through FreeFormatScanner. writeTable formats each value with snprintf and sends whole rows to
 * an OutputFile that is committed at the end. Both readers note the file as a run input once it is
 * open, and every failure goes through stopOnFile.
 */
#include "io/text_tables.hpp"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "diagnostics/console.hpp"
#include "diagnostics/run_stop.hpp"
#include "diagnostics/text_fields.hpp"
#include "io/free_format.hpp"
#include "io/output_file.hpp"

namespace navlo {

namespace {

// The reader's starting buffer, 1 MiB; refill doubles it only when one line fills it.
constexpr std::size_t kChunkSize = 1 << 20;

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

[[noreturn]] void stopOnFile(const std::string& message) {
    writeList({message});
    stopRun(kExitRunError, message);
}

// Reads a file line by line through a large buffer; a line is returned
// without its end ('\n' or "\r\n").
class LineReader {
public:
    explicit LineReader(std::FILE* file) : file_(file), buffer_(kChunkSize) {}

    // A view stays valid only until the next call, since refill may move or reallocate the buffer.
    // lineNumber_ counts every line returned, blank ones included, so messages name the file's own
    // line.
    bool next(std::string_view& line) {
        for (;;) {
            const char* begin = buffer_.data() + begin_;
            const void* newline = std::memchr(begin, '\n', end_ - begin_);
            if (newline) {
                const std::size_t length = static_cast<const char*>(newline) - begin;
                line = withoutCarriageReturn(std::string_view(begin, length));
                begin_ += length + 1;
                ++lineNumber_;
                return true;
            }
            // At the end of the file a last line without '\n' is still returned when any
            // characters remain.
            if (eof_) {
                if (begin_ == end_) return false;
                line = withoutCarriageReturn(std::string_view(begin, end_ - begin_));
                begin_ = end_;
                ++lineNumber_;
                return true;
            }
            refill();
        }
    }

    std::int64_t lineNumber() const { return lineNumber_; }

private:
    static std::string_view withoutCarriageReturn(std::string_view line) {
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        return line;
    }

    void refill() {
        if (begin_ > 0) {
            // The unread tail moves to the front so the read appends after it: 100 unread bytes at
            // offset 1048476 become bytes 0 to 99.
            std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
            end_ -= begin_;
            begin_ = 0;
        }
        if (end_ == buffer_.size()) buffer_.resize(buffer_.size() * 2);  // a line longer than the buffer
        const std::size_t got = std::fread(buffer_.data() + end_, 1, buffer_.size() - end_, file_);
        end_ += got;
        // A zero read marks the end; a read error ends the same way, and callers tell the two
        // apart with ferror.
        if (got == 0) eof_ = true;
    }

    std::FILE* file_;
    std::vector<char> buffer_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool eof_ = false;
    std::int64_t lineNumber_ = 0;
};

bool isBlankLine(std::string_view line) { return line.find_first_not_of(" \t\r") == std::string_view::npos; }

std::string lineText(std::int64_t line) { return std::to_string(line); }

}  // namespace

void get_lines_num(std::string_view fileName, std::int32_t& count) {
    const std::string name(trimTrailingBlanks(fileName));
    std::error_code ignored;
    // exists with an error code returns false when the check itself fails, so such a file is
    // reported as missing instead of stopping the run.
    if (!std::filesystem::exists(name, ignored)) {
        writeList({"Warning @subroutine get_lines_num"});
        writeList({"File \"", name, "\" does not exist."});
        count = 0;
        return;
    }
    FileHandle file(std::fopen(name.c_str(), "rb"));
    if (!file) stopOnFile("Error: cannot open file " + name + " for reading");
    noteRunInput(name);
    LineReader reader(file.get());
    std::int32_t lines = 0;
    for (std::string_view line; reader.next(line);) {
        if (!isBlankLine(line)) ++lines;
    }
    if (std::ferror(file.get())) stopOnFile("Error: cannot read file " + name + ": read failure");
    count = lines;
}

void readTable(std::string_view fileName, std::int32_t rows, std::int32_t cols, std::vector<double>& table,
               std::optional<std::int32_t> skipLines) {
    const std::string name(trimTrailingBlanks(fileName));
    FileHandle file(std::fopen(name.c_str(), "rb"));
    if (!file) stopOnFile("Error: cannot open file " + name + " for reading");
    noteRunInput(name);
    // Either size zero or negative gives an empty table and the row loop does nothing; with rows =
    // 2 and cols = 3 the table holds 6 values and row 1 starts at index 3.
    const std::int64_t total = rows > 0 && cols > 0 ? static_cast<std::int64_t>(rows) * cols : 0;
    table.assign(static_cast<std::size_t>(total), 0.0);
    LineReader reader(file.get());
    std::string_view line;

    // Header lines: each is the next line that holds something.
    const std::int32_t headers = skipLines.value_or(0);
    // A negative skipLines runs no iterations; blank lines before or between header lines are
    // passed over and are not counted.
    for (std::int32_t h = 0; h < headers; ++h) {
        do {
            if (!reader.next(line)) {
                stopOnFile("Error: cannot read file " + name + ": it ends at line " + lineText(reader.lineNumber()) +
                           " before its " + std::to_string(headers) + " header lines");
            }
        } while (isBlankLine(line));
    }

    for (std::int64_t row = 0; row < (total > 0 ? rows : 0); ++row) {
        double* values = table.data() + row * cols;
        std::int32_t have = 0;
        while (have < cols) {  // each row starts on a new line and runs on as needed
            if (!reader.next(line)) {
                stopOnFile("Error: cannot read file " + name + ": it ends at line " + lineText(reader.lineNumber()) +
                           " in row " + std::to_string(row + 1) + " of " + std::to_string(rows) + " (" +
                           std::to_string(row * cols + have) + " of " + std::to_string(total) + " values read)");
            }
            FreeFormatScanner scanner(line);
            // The inner loop stops at cols, so values past the row's last on that line are dropped
            // and the next row starts on a fresh line.
            while (have < cols) {
                const auto item = scanner.next();
                // No further item: a slash ends the values early, which is refused while the row
                // is short; otherwise this line is used up and the next one is read, so a row may
                // span lines.
                if (!item) {
                    if (scanner.slashSeen()) {
                        stopOnFile("Error: cannot read file " + name + ": line " + lineText(reader.lineNumber()) +
                                   " ends its values with a slash before row " + std::to_string(row + 1) +
                                   " is complete");
                    }
                    break;
                }
                const auto value = parseFreeFormatReal(*item);
                if (!value) {
                    stopOnFile("Error: cannot read file " + name + ": line " + lineText(reader.lineNumber()) +
                               " holds a non-numeric value \"" + std::string(*item) + "\"");
                }
                values[have++] = *value;
            }
        }
    }
    if (std::ferror(file.get())) stopOnFile("Error: cannot read file " + name + ": read failure");
}

namespace {

// Checks that a printf format holds exactly one conversion of a double (flags,
// width, precision, e/E/f/F/g/G/a/A) and otherwise only text and "%%".
bool isOneDoubleFormat(std::string_view format) {
    int conversions = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') continue;
        ++i;
        if (i < format.size() && format[i] == '%') continue;
        while (i < format.size() && std::strchr("-+ #0", format[i]) && format[i] != '\0') ++i;
        while (i < format.size() && format[i] >= '0' && format[i] <= '9') ++i;
        if (i < format.size() && format[i] == '.') {
            ++i;
            while (i < format.size() && format[i] >= '0' && format[i] <= '9') ++i;
        }
        // One 'l' is accepted, so "%lf" passes; printf ignores it for doubles.
        if (i < format.size() && format[i] == 'l') ++i;
        // strchr also matches the terminating '\0', hence the extra test; a trailing '%', "%*f" or
        // "%5d" fails here.
        if (i >= format.size() || !std::strchr("eEfFgGaA", format[i]) || format[i] == '\0') return false;
        ++conversions;
    }
    // Exactly one conversion, as in "%24.15e" or "%5.2f%%"; "%f %f" gives 2 and fails. An embedded
    // NUL is refused because snprintf would stop reading the format there.
    return conversions == 1 && format.find('\0') == std::string_view::npos;
}

}  // namespace

void writeTable(std::int32_t rows, std::int32_t cols, const std::vector<double>& table, std::string_view fileName,
                std::string_view formatText) {
    const std::string name(trimTrailingBlanks(fileName));
    const std::string format(formatText);
    // The format is checked before the file is touched, because snprintf given any other
    // conversion would misread the double.
    if (!isOneDoubleFormat(format)) {
        stopOnFile("Error: cannot write file " + name + ": the number format \"" + format +
                   "\" is not one printf conversion of a double");
    }
    const std::int64_t total = rows > 0 && cols > 0 ? static_cast<std::int64_t>(rows) * cols : 0;
    if (static_cast<std::int64_t>(table.size()) < total) {
        stopOnFile("Error: cannot write file " + name + ": the table holds " + std::to_string(table.size()) +
                   " values, fewer than " + std::to_string(total));
    }
    // The handler turns create and write faults into this file's own messages.
    OutputFile file(name, "file", [](const OutputFailure& failure) {
        if (failure.fault == OutputFault::Create) stopOnFile("Error: cannot open file " + failure.fileName + " for writing");
        if (failure.fault == OutputFault::Write) stopOnFile("Error: cannot write file " + failure.fileName + ": write failure");
    });
    // Opened before any formatting, so a file that cannot be created stops the run first, and a
    // table of zero rows still yields an empty file.
    file.open();
    std::string line;
    std::vector<char> field(64);
    for (std::int64_t row = 0; row < (total > 0 ? rows : 0); ++row) {
        line.clear();
        for (std::int32_t c = 0; c < cols; ++c) {
            const double value = table[static_cast<std::size_t>(row * cols + c)];
            // snprintf returns the full length even when it truncates, so a wider field, such as
            // one from "%100.3f", grows the buffer to length + 1 and is formatted again.
            int length = std::snprintf(field.data(), field.size(), format.c_str(), value);
            if (length >= static_cast<int>(field.size())) {
                field.resize(static_cast<std::size_t>(length) + 1);
                length = std::snprintf(field.data(), field.size(), format.c_str(), value);
            }
            if (length > 0) line.append(field.data(), static_cast<std::size_t>(length));
        }
        line += '\n';
        file.write(line);
    }
    // Only the commit puts the file under its name; until then the previous file stays.
    file.commit();
}

}  // namespace navlo
