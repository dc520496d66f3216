#include "objects/ephemeris_file.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "diagnostics/console.hpp"
#include "diagnostics/memory_pages.hpp"
#include "diagnostics/run_stop.hpp"
#include "io/decimal_line_layout.hpp"
#include "io/exact_decimal.hpp"
#include "io/free_format.hpp"
#include "time/time_constants.hpp"
#include "io/output_file.hpp"

namespace navlo {

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};

// Where a fault lies: "record k (line l)".
std::string placeOf(std::int32_t record, std::int64_t line) {
    return "record " + std::to_string(record) + " (line " + std::to_string(line) + ")";
}

// An item quoted in a message: at most 40 characters, unprintable ones as '?'.
std::string quoted(std::string_view item) {
    std::string text = "\"";
    for (std::size_t i = 0; i < item.size() && i < 40; ++i) {
        const auto c = static_cast<unsigned char>(item[i]);
        text += (c >= 32 && c < 127) ? static_cast<char>(c) : '?';
    }
    if (item.size() > 40) text += "...";
    return text + "\"";
}

std::string kilometres(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

bool isBlankLine(std::string_view line) { return line.find_first_not_of(" \t\r") == std::string_view::npos; }

// A free-format real: plain decimal numbers go straight to the correctly
// rounded std::from_chars, anything else (a d exponent, a leading plus,
// Infinity, NaN, an out-of-range value, an error) through the general reader,
// which gives the same value for the plain ones.
std::optional<double> readReal(std::string_view item) {
    if (!item.empty()) {
        const char c = item[0] == '-' && item.size() > 1 ? item[1] : item[0];
        if ((c >= '0' && c <= '9') || c == '.') {
            double value = 0.0;
            const auto result = std::from_chars(item.data(), item.data() + item.size(), value);
            if (result.ec == std::errc() && result.ptr == item.data() + item.size()) return value;
        }
    }
    return parseFreeFormatReal(item);
}

bool isBlankChar(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The common line: eight plain numbers separated by blanks only. Returns
// false, leaving the line to the general reader below, on anything else.
bool parsePlainRecordLine(std::string_view line, double* row) {
    const char* p = line.data();
    const char* const end = p + line.size();
    for (std::int32_t c = 0; c < kEphemerisFileColumns; ++c) {
        while (p < end && isBlankChar(*p)) ++p;
        const char* const first = p;
        // Most numbers are short plain decimals, read in the same pass.
        const char* const after = readExactPlainDecimal(p, end, row[c]);
        if (after && (after == end || isBlankChar(*after))) {
            p = after;
            continue;
        }
        while (p < end && !isBlankChar(*p)) {
            if (*p == ',' || *p == '/') return false;
            ++p;
        }
        if (p == first) return false;
        const auto value = readReal(std::string_view(first, static_cast<std::size_t>(p - first)));
        if (!value) return false;
        row[c] = *value;
    }
    while (p < end && isBlankChar(*p)) ++p;
    return p == end;
}

// The eight plain numbers of a record line, as parsePlainRecordLine reads
// them: by the layout of the line read before when the line repeats it (the
// same characters other than digits at the same places, as most lines of a
// file do), else by its own layout, learned now, and through
// parsePlainRecordLine where it has none.
class PlainRecordLineReader {
public:
    // `readable`: text around the line that may be read as well (see DecimalLineLayout::read).
    bool read(std::string_view line, std::string_view readable, double* row) {
        if (layout_.read(line, readable, row)) return true;
        if (layout_.learn(line, kEphemerisFileColumns) && layout_.read(line, readable, row)) return true;
        return parsePlainRecordLine(line, row);
    }

private:
    DecimalLineLayout layout_;
};

// Reads the eight numbers of one record line into `row`.
void parseRecordLine(PlainRecordLineReader& reader, std::string_view line, std::string_view readable, double* row,
                     std::int32_t record, std::int64_t lineNumber, const std::string& fileName) {
    if (reader.read(line, readable, row)) return;
    FreeFormatScanner scanner(line);
    for (std::int32_t c = 0; c < kEphemerisFileColumns; ++c) {
        const auto item = scanner.next();
        if (!item) {
            stopBadEphemerisFile(fileName, placeOf(record, lineNumber) + " holds fewer than eight numbers.");
        }
        const auto value = readReal(*item);
        if (!value) {
            stopBadEphemerisFile(fileName, placeOf(record, lineNumber) + " holds " + quoted(*item) +
                                               ", which is not a number.");
        }
        row[c] = *value;
    }
    if (scanner.next()) {
        stopBadEphemerisFile(fileName, placeOf(record, lineNumber) +
                                           " holds more than eight numbers (one record per line).");
    }
}

// Values must be finite and the position plausible for a satellite.
void checkRecordValues(const double* row, std::int32_t record, std::int64_t lineNumber, const std::string& fileName) {
    for (std::int32_t c = 0; c < kEphemerisFileColumns; ++c) {
        if (!std::isfinite(row[c])) {
            stopBadEphemerisFile(fileName, placeOf(record, lineNumber) + " holds a value that is not a finite number.");
        }
    }
    const double radius = std::sqrt(row[2] * row[2] + row[3] * row[3] + row[4] * row[4]);
    if (radius < kEphemerisMinRadiusKm) {
        stopBadEphemerisFile(fileName, placeOf(record, lineNumber) + ": position inside the Earth (" +
                                           kilometres(radius) + " km from its centre).");
    }
    if (!(radius <= kEphemerisMaxRadiusKm)) {
        stopBadEphemerisFile(fileName, placeOf(record, lineNumber) + ": position beyond 1000000 km (" +
                                           kilometres(radius) + " km).");
    }
}

}  // namespace

void stopBadEphemerisFile(const std::string& fileName, const std::string& fault) {
    writeList({"error @subroutine readEph."});
    writeList({"ephemeris file \"" + fileName + "\""});
    writeList({fault});
    stopRun(kExitRunError, "bad ephemeris file " + fileName);
}

namespace {

// Takes the lines of an ephemeris file one by one.
class RecordCollector {
public:
    RecordCollector(const std::string& fileName, std::size_t expectedBytes) : fileName_(fileName) {
        records_.values.reserve(expectedBytes / 10);  // a record line is rarely shorter than 80 characters
    }

    // One line; `readable` is the text around it (see DecimalLineLayout::read).
    void line(std::string_view text, std::string_view readable) {
        ++lineNumber_;
        if (isBlankLine(text)) return;
        const std::int32_t record = records_.count + 1;
        const std::size_t at = records_.values.size();
        records_.values.resize(at + kEphemerisFileColumns);
        double* row = records_.values.data() + at;
        parseRecordLine(reader_, text, readable, row, record, lineNumber_, fileName_);
        checkRecordValues(row, record, lineNumber_, fileName_);
        if (records_.count > 0) {
            const double* previous = row - kEphemerisFileColumns;
            const double daysLater = (row[0] - previous[0]) + (row[1] - previous[1]) / kSecondsPerDay;
            if (!(daysLater > 0.0)) {
                stopBadEphemerisFile(fileName_, "the epoch of record " + std::to_string(record) +
                                                    " is not later than that of record " +
                                                    std::to_string(record - 1) + " (line " +
                                                    std::to_string(lineNumber_) + ").");
            }
        }
        ++records_.count;
    }

    // Passes the complete lines of `text` on; returns the length used (all of
    // it when `last`, otherwise up to the last line end).
    std::size_t lines(std::string_view text, bool last) {
        std::size_t pos = 0;
        while (pos < text.size()) {
            const void* newline = std::memchr(text.data() + pos, '\n', text.size() - pos);
            if (!newline && !last) break;
            const std::size_t end = newline ? static_cast<const char*>(newline) - text.data() : text.size();
            line(text.substr(pos, end - pos), text);
            pos = end + 1;
        }
        return std::min(pos, text.size());
    }

    EphemerisFileRecords take() { return std::move(records_); }

private:
    const std::string& fileName_;
    EphemerisFileRecords records_;
    std::int64_t lineNumber_ = 0;
    PlainRecordLineReader reader_;
};

// The file is read through a buffer of this size (a longer line grows it)
// where it cannot be mapped.
constexpr std::size_t kReadChunk = 1 << 20;

// A whole file mapped read-only (the pages are read as they are touched, not
// copied); empty when the file is empty or cannot be mapped.
class MappedFile {
public:
    explicit MappedFile(const std::string& fileName) {
        const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return;
        struct stat info {};
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
            void* data = ::mmap(nullptr, static_cast<std::size_t>(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
            if (data != MAP_FAILED) {
                data_ = static_cast<const char*>(data);
                size_ = static_cast<std::size_t>(info.st_size);
            }
        }
        ::close(fd);
    }
    ~MappedFile() {
        if (data_) ::munmap(const_cast<char*>(data_), size_);
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    bool mapped() const { return data_ != nullptr; }
    std::string_view text() const { return {data_, size_}; }

private:
    const char* data_ = nullptr;
    std::size_t size_ = 0;
};

// The checks before a file is read, with their messages.
void checkReadableFile(const std::string& fileName) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::file_status status = fs::status(fileName, error);
    if (!fs::exists(status)) stopBadEphemerisFile(fileName, "does not exist.");
    if (!fs::is_regular_file(status)) stopBadEphemerisFile(fileName, "is not a regular file.");
}

}  // namespace

EphemerisFileRecords parseEphemerisText(std::string_view text, const std::string& fileName) {
    RecordCollector collector(fileName, text.size());
    collector.lines(text, true);
    return collector.take();
}

EphemerisFileRecords readEphemerisFile(const std::string& fileName) {
    namespace fs = std::filesystem;
    std::error_code error;
    checkReadableFile(fileName);
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(fileName.c_str(), "rb"));
    if (!file) stopBadEphemerisFile(fileName, "cannot be opened for reading.");
    noteRunInput(fileName);
    if (const MappedFile mapped(fileName); mapped.mapped()) return parseEphemerisText(mapped.text(), fileName);
    const auto size = fs::file_size(fileName, error);
    RecordCollector collector(fileName, error ? 0 : static_cast<std::size_t>(size));
    std::vector<char> buffer(error ? kReadChunk : std::clamp<std::size_t>(static_cast<std::size_t>(size) + 1, 4096, kReadChunk));
    std::size_t held = 0;  // bytes of an unfinished line at the start of the buffer
    for (;;) {
        if (held == buffer.size()) buffer.resize(buffer.size() * 2);
        const std::size_t got = std::fread(buffer.data() + held, 1, buffer.size() - held, file.get());
        const bool last = got == 0;
        const std::size_t filled = held + got;
        const std::size_t used = collector.lines(std::string_view(buffer.data(), filled), last);
        if (last) break;
        held = filled - used;
        std::memmove(buffer.data(), buffer.data() + used, held);
    }
    if (std::ferror(file.get())) stopBadEphemerisFile(fileName, "cannot be read (read failure).");
    return collector.take();
}

}  // namespace navlo

namespace navlo {

namespace {

// One line of a mapped file: [begin, end) without its line end.
struct LineSpan {
    std::size_t begin = 0;
    std::size_t end = 0;
};

class RecordLines {
public:
    explicit RecordLines(std::string_view text) : text_(text) {}

    // The first line with a record at or after `from` (from a line start).
    std::optional<LineSpan> recordLineFrom(std::size_t from) const {
        while (from < text_.size()) {
            const LineSpan line = lineAt(from);
            if (!isBlankLine(text_.substr(line.begin, line.end - line.begin))) return line;
            from = line.end + 1;
        }
        return std::nullopt;
    }
    // The start of the line holding byte `at`.
    std::size_t lineStartOf(std::size_t at) const {
        const std::size_t newline = at == 0 ? std::string_view::npos : text_.rfind('\n', at - 1);
        return newline == std::string_view::npos ? 0 : newline + 1;
    }
    // The last line with a record.
    std::optional<LineSpan> lastRecordLine() const {
        std::size_t end = text_.size();
        while (end > 0) {
            const std::size_t begin = lineStartOf(end - (text_[end - 1] == '\n' ? 1 : 0));
            const LineSpan line = lineAt(begin);
            if (!isBlankLine(text_.substr(line.begin, line.end - line.begin))) return line;
            if (begin == 0) break;
            end = begin;
        }
        return std::nullopt;
    }
    // The eight numbers of a record line, when it holds them as plain numbers
    // and they pass the reader's checks.
    bool parse(const LineSpan& line, double* row) const {
        if (!reader_.read(text_.substr(line.begin, line.end - line.begin), text_, row)) return false;
        for (std::int32_t c = 0; c < kEphemerisFileColumns; ++c) {
            if (!std::isfinite(row[c])) return false;
        }
        const double radius = std::sqrt(row[2] * row[2] + row[3] * row[3] + row[4] * row[4]);
        return radius >= kEphemerisMinRadiusKm && radius <= kEphemerisMaxRadiusKm;
    }

private:
    LineSpan lineAt(std::size_t begin) const {
        const void* newline = std::memchr(text_.data() + begin, '\n', text_.size() - begin);
        const std::size_t end = newline ? static_cast<std::size_t>(static_cast<const char*>(newline) - text_.data())
                                        : text_.size();
        return {begin, end};
    }

    std::string_view text_;
    // Remembers the layout of the line parsed last, whichever that was.
    mutable PlainRecordLineReader reader_;
};

// Days from epoch (day, sec) to a record's epoch, as the store's timeDiff.
double daysAfter(const double* row, double day, double sec) { return (row[0] - day) + (row[1] - sec) / kSecondsPerDay; }

// About how many records the window from the record line at `start` to
// `margin` records past `spanLast` holds, from the first two records' spacing
// and the span's length, so that the table is sized once (growing it would
// copy it and touch twice the memory). Zero when it cannot tell.
std::size_t estimatedRecordsFrom(const RecordLines& lines, std::size_t start, const EpochOfRecord& spanLast,
                                 std::int32_t margin) {
    std::array<double, kEphemerisFileColumns> firstRow{}, secondRow{};
    const auto firstLine = lines.recordLineFrom(start);
    if (!firstLine || !lines.parse(*firstLine, firstRow.data())) return 0;
    const auto secondLine = lines.recordLineFrom(firstLine->end + 1);
    if (!secondLine || !lines.parse(*secondLine, secondRow.data())) return 0;
    const double spacingDays = daysAfter(secondRow.data(), firstRow[0], firstRow[1]);
    const double spanDays = -daysAfter(firstRow.data(), spanLast.day, spanLast.sec);
    const double records = spanDays / spacingDays + 2.0 * margin + 4.0;
    constexpr double kMostReserved = 1e7;  // an odd spacing must not reserve without bound
    return spacingDays > 0.0 && records > 0.0 && records < kMostReserved ? static_cast<std::size_t>(records) : 0;
}

}  // namespace

std::optional<std::int32_t> readEphemerisFileWindow(const std::string& fileName, const EpochOfRecord& spanFirst,
                                                    const EpochOfRecord& spanLast, std::int32_t margin,
                                                    const EphemerisRecordSink& sink) {
    checkReadableFile(fileName);
    const MappedFile mapped(fileName);
    if (!mapped.mapped() || mapped.text().size() < kWindowedReadMinBytes) return std::nullopt;
    noteRunInput(fileName);
    const RecordLines lines(mapped.text());
    std::array<double, kEphemerisFileColumns> row{};

    // The span must lie within the file's first and last records.
    const auto first = lines.recordLineFrom(0);
    const auto last = lines.lastRecordLine();
    if (!first || !last || !lines.parse(*first, row.data()) ||
        daysAfter(row.data(), spanFirst.day, spanFirst.sec) > 0.0) {
        return std::nullopt;
    }
    if (!lines.parse(*last, row.data()) || daysAfter(row.data(), spanLast.day, spanLast.sec) < 0.0) return std::nullopt;

    // The last record line at or before the span's first epoch: bisection of
    // the byte offsets (the epochs increase down the file) down to a few
    // kilobytes, then line by line. `low` starts a record line at or before
    // the span's start; the record lines from `high` on lie after it.
    std::size_t low = first->begin;
    std::size_t high = mapped.text().size();
    constexpr std::size_t kScanBytes = 4096;
    while (high - low > kScanBytes) {
        const auto line = lines.recordLineFrom(lines.lineStartOf(low + (high - low) / 2));
        if (!line || line->begin <= low || line->begin >= high) break;
        if (!lines.parse(*line, row.data())) return std::nullopt;
        (daysAfter(row.data(), spanFirst.day, spanFirst.sec) <= 0.0 ? low : high) = line->begin;
    }
    std::size_t before = low;
    for (auto line = lines.recordLineFrom(low); line && line->begin < high;
         line = lines.recordLineFrom(line->end + 1)) {
        if (!lines.parse(*line, row.data())) return std::nullopt;
        if (daysAfter(row.data(), spanFirst.day, spanFirst.sec) > 0.0) break;
        before = line->begin;
    }
    // Back `margin` record lines.
    std::size_t start = before;
    for (std::int32_t k = 0; k < margin && start > 0;) {
        start = lines.lineStartOf(start - 1);
        if (const auto line = lines.recordLineFrom(start); line && line->begin == start) ++k;
    }

    // The records from there on, up to `margin` records past the span's last epoch.
    sink.reserve(estimatedRecordsFrom(lines, start, spanLast, margin));
    std::array<double, kEphemerisFileColumns> previous{};
    std::int32_t count = 0;
    std::int32_t pastEnd = 0;
    std::int32_t atOrBeforeStart = 0;
    bool fromFileStart = false;
    bool toFileEnd = true;
    for (auto line = lines.recordLineFrom(start); line; line = lines.recordLineFrom(line->end + 1)) {
        if (count == 0) fromFileStart = line->begin == first->begin;
        if (!lines.parse(*line, row.data())) return std::nullopt;
        if (count > 0) {
            const double daysLater = (row[0] - previous[0]) + (row[1] - previous[1]) / kSecondsPerDay;
            if (!(daysLater > 0.0)) return std::nullopt;
        }
        sink.take(row.data());
        previous = row;
        ++count;
        if (daysAfter(row.data(), spanFirst.day, spanFirst.sec) <= 0.0) ++atOrBeforeStart;
        if (daysAfter(row.data(), spanLast.day, spanLast.sec) >= 0.0 && ++pastEnd > margin) {
            toFileEnd = false;
            break;
        }
    }
    // Enough records on both sides of the span, or the file's own ends.
    if (atOrBeforeStart < 1 || (!fromFileStart && atOrBeforeStart <= margin) || pastEnd < 1 ||
        (!toFileEnd && pastEnd <= margin) || count < 4) {
        return std::nullopt;
    }
    return count;
}

std::optional<EphemerisFileRecords> readEphemerisFileWindow(const std::string& fileName, const EpochOfRecord& spanFirst,
                                                            const EpochOfRecord& spanLast, std::int32_t margin) {
    EphemerisFileRecords records;
    const EphemerisRecordSink sink{
        [&records](std::size_t expectedCount) {
            records.values.reserve(kEphemerisFileColumns * expectedCount);
            populatePagesForWriting(records.values.data(), records.values.capacity() * sizeof(double));
        },
        [&records](const double* row) {
            records.values.insert(records.values.end(), row, row + kEphemerisFileColumns);
        }};
    const auto count = readEphemerisFileWindow(fileName, spanFirst, spanLast, margin, sink);
    if (!count) return std::nullopt;
    records.count = *count;
    return records;
}

}  // namespace navlo
