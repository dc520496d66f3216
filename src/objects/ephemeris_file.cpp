#include "objects/ephemeris_file.hpp"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "diagnostics/console.hpp"
#include "diagnostics/run_stop.hpp"
#include "io/free_format.hpp"
#include "time/time_constants.hpp"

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

// Reads the eight numbers of one record line into `row`.
void parseRecordLine(std::string_view line, double* row, std::int32_t record, std::int64_t lineNumber,
                     const std::string& fileName) {
    FreeFormatScanner scanner(line);
    for (std::int32_t c = 0; c < kEphemerisFileColumns; ++c) {
        const auto item = scanner.next();
        if (!item) {
            stopBadEphemerisFile(fileName, placeOf(record, lineNumber) + " holds fewer than eight numbers.");
        }
        const auto value = parseFreeFormatReal(*item);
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

EphemerisFileRecords parseEphemerisText(std::string_view text, const std::string& fileName) {
    EphemerisFileRecords records;
    records.values.reserve(text.size() / 10);  // a record line is rarely shorter than 80 characters
    std::int64_t lineNumber = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const void* newline = std::memchr(text.data() + pos, '\n', text.size() - pos);
        const std::size_t end = newline ? static_cast<const char*>(newline) - text.data() : text.size();
        const std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNumber;
        if (isBlankLine(line)) continue;
        const std::int32_t record = records.count + 1;
        const std::size_t at = records.values.size();
        records.values.resize(at + kEphemerisFileColumns);
        double* row = records.values.data() + at;
        parseRecordLine(line, row, record, lineNumber, fileName);
        checkRecordValues(row, record, lineNumber, fileName);
        if (records.count > 0) {
            const double* previous = row - kEphemerisFileColumns;
            const double daysLater = (row[0] - previous[0]) + (row[1] - previous[1]) / kSecondsPerDay;
            if (!(daysLater > 0.0)) {
                stopBadEphemerisFile(fileName, "the epoch of record " + std::to_string(record) +
                                                   " is not later than that of record " +
                                                   std::to_string(record - 1) + " (line " +
                                                   std::to_string(lineNumber) + ").");
            }
        }
        ++records.count;
    }
    return records;
}

EphemerisFileRecords readEphemerisFile(const std::string& fileName) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::file_status status = fs::status(fileName, error);
    if (!fs::exists(status)) stopBadEphemerisFile(fileName, "does not exist.");
    if (!fs::is_regular_file(status)) stopBadEphemerisFile(fileName, "is not a regular file.");
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(fileName.c_str(), "rb"));
    if (!file) stopBadEphemerisFile(fileName, "cannot be opened for reading.");
    std::string text;
    const auto size = fs::file_size(fileName, error);
    text.resize(error ? 0 : static_cast<std::size_t>(size));
    std::size_t got = std::fread(text.data(), 1, text.size(), file.get());
    text.resize(got);
    char chunk[1 << 16];  // a file that grew since its size was taken
    while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) text.append(chunk, got);
    if (std::ferror(file.get())) stopBadEphemerisFile(fileName, "cannot be read (read failure).");
    return parseEphemerisText(text, fileName);
}

}  // namespace navlo
