/*
 * Writes and reads the fixed-column text files of access tables. putDataLine builds each line into
 * a char buffer from the epoch's rounded day and seconds and the table values converted to file
 * units, taking each field's width and decimals from its column's unit kind; the header lines use
 * the same column tables. ObsDataWriter opens its OutputFile on the first non-empty append, writes
 * the header then, streams rows in chunks, and commits in finish(). readData reads day, seconds
 * and nPe values per line, then either replaces the table or appends to it, leaving everything in
 * canonical units.
 */
#include "access/obs_data_file.hpp"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "diagnostics/call_chain.hpp"
#include "diagnostics/console.hpp"
#include "diagnostics/fixed_field_writer.hpp"
#include "diagnostics/run_stop.hpp"
#include "diagnostics/text_fields.hpp"
#include "io/output_file.hpp"
#include "io/text_tables.hpp"
#include "numeric/canonical_units.hpp"

namespace navlo {

namespace {

constexpr int kDayWidth = 5;
constexpr int kSecondsWidth = 10;
constexpr int kSecondsDecimals = 3;

// Field width and decimals of a value column in the file.
struct FieldLayout {
    int width;
    int decimals;
};

constexpr FieldLayout kAngleLayout{10, 5};
constexpr FieldLayout kDistanceLayout{18, 3};
constexpr FieldLayout kVelocityLayout{18, 6};

// Gives the widths used by the label and dash lines; they must match putColumnField so that
// headers line up with the values.
FieldLayout layoutOf(ColumnUnit unit) {
    switch (unit) {
        case ColumnUnit::Angle: return kAngleLayout;
        case ColumnUnit::Distance: return kDistanceLayout;
        case ColumnUnit::Velocity: return kVelocityLayout;
    }
    return kVelocityLayout;
}

// The field of a value in file units in its column's layout.
char* putColumnField(char* out, double value, ColumnUnit unit) {
    switch (unit) {
        case ColumnUnit::Angle: return putFixedFieldOf<kAngleLayout.decimals, kAngleLayout.width>(out, value);
        case ColumnUnit::Distance: return putFixedFieldOf<kDistanceLayout.decimals, kDistanceLayout.width>(out, value);
        case ColumnUnit::Velocity: return putFixedFieldOf<kVelocityLayout.decimals, kVelocityLayout.width>(out, value);
    }
    return putFixedFieldOf<kVelocityLayout.decimals, kVelocityLayout.width>(out, value);
}

double fileFactor(ColumnUnit unit) {
    switch (unit) {
        case ColumnUnit::Angle: return kDegreesPerRadian;
        case ColumnUnit::Distance: return kDU;
        case ColumnUnit::Velocity: return kVU;
    }
    return 1.0;
}

// Column labels of the value columns of each known type.
std::span<const std::string_view> valueLabels(std::int32_t obsType) {
    static constexpr std::array<std::string_view, 2> radec{"RA/deg", "DEC/deg"};
    static constexpr std::array<std::string_view, 4> radar{"Azi/deg", "Ele/deg", "R/km", "Rd/(km/s)"};
    static constexpr std::array<std::string_view, 1> range{"R/km"};
    static constexpr std::array<std::string_view, 6> gnssPv{"X/km", "Y/km", "Z/km",
                                                            "XDot/(km/s)", "YDot/(km/s)", "ZDot/(km/s)"};
    static constexpr std::array<std::string_view, 3> gnssPos{"X/km", "Y/km", "Z/km"};
    static constexpr std::array<std::string_view, 2> ah{"Azi/deg", "Ele/deg"};
    static constexpr std::array<std::string_view, 2> rangeRate{"R/km", "Rd/(km/s)"};
    switch (obsType) {
        case OBS_RADEC: return radec;
        case OBS_RADAR: return radar;
        case OBS_RANGE: return range;
        case OBS_GNSS_PV: return gnssPv;
        case OBS_GNSS_POS: return gnssPos;
        case OBS_AH: return ah;
        case OBS_RANGE_RATE: return rangeRate;
        default: return {};
    }
}

// The two blanks between fields.
char* putTwoBlanks(char* out) {
    out[0] = out[1] = ' ';
    return out + 2;
}

// The day written: the epoch's day number rounded half away from zero.
long long roundedDay(double day) {
    // The fast path truncates and then compares the exact fraction. For example, 60000.5 has
    // fraction 0.5 and gives 60001, while 60000.49 gives 60000.
    if (day >= 0.0 && day < 1e15) {
        // std::round's value: the fraction day - trunc(day) is exact.
        const auto whole = static_cast<long long>(day);
        return day - static_cast<double>(whole) >= 0.5 ? whole + 1 : whole;
    }
    const double rounded = std::round(day);
    // Beyond ±1e17, or for NaN (the comparison is false), a twelve-digit value is used that cannot
    // fit five characters. NaN takes the negative one, because NaN > 0 is false.
    if (!(std::fabs(rounded) < 1e17)) return rounded > 0 ? 999999999999LL : -999999999999LL;  // prints '*'
    return static_cast<long long>(rounded);
}

// Longest data line: 2 + 5 + 2 + 10 + 6 x (2 + 18) = 139 characters.
constexpr std::size_t kMaxLine = 160;

// The day field of the last line written (consecutive lines mostly share
// their day).
struct DayFieldCache {
    bool filled = false;
    long long day = 0;
    char text[kDayWidth]{};
};

// The day field, from the cache when it holds that day.
char* putDayField(char* out, long long day, DayFieldCache& cache) {
    // The day is formatted only when it differs from the cached one; a fresh cache always formats.
    if (!cache.filled || day != cache.day) {
        putIntegerField(cache.text, day, kDayWidth);
        cache.day = day;
        cache.filled = true;
    }
    std::memcpy(out, cache.text, kDayWidth);
    return out + kDayWidth;
}

// Builds the data line of observation k into out (no line end); returns the
// end. `units` are the access type's columns (columnUnits).
char* putDataLine(char* out, const TYPE_ACCESS& access, std::size_t k, std::span<const ColumnUnit> units,
                  DayFieldCache& dayCache) {
    // Each field has two blanks before it, so the line length is fixed by the type: for OBS_RADEC
    // it is 2+5+2+10+2×(2+10) = 43 characters.
    const TYPE_T& t = access.time[k];
    out = putTwoBlanks(out);
    out = putDayField(out, roundedDay(t.day), dayCache);
    out = putTwoBlanks(out);
    out = putFixedFieldOf<kSecondsDecimals, kSecondsWidth>(out, t.sec);
    for (std::size_t c = 0; c < units.size(); ++c) {
        out = putTwoBlanks(out);
        // Values are converted to file units only while writing, so the stored table stays
        // canonical.
        out = putColumnField(out, access.value(k, c) * fileFactor(units[c]), units[c]);
    }
    return out;
}

// The label line or the dash rule of a known type.
std::string headerLine(std::int32_t obsType, bool dashes) {
    std::string line;
    auto field = [&](std::string_view label, int width) {
        line += "  ";
        if (dashes) {
            line.append(static_cast<std::size_t>(width), '-');
        } else {
            // Labels are right-aligned in their field and cut when too long; "Day" in width 5
            // becomes two blanks followed by "Day".
            line.append(static_cast<std::size_t>(width) - std::min<std::size_t>(label.size(), width), ' ');
            line += label.substr(0, static_cast<std::size_t>(width));
        }
    };
    field("Day", kDayWidth);
    field("Sec", kSecondsWidth);
    const auto units = columnUnits(obsType);
    const auto labels = valueLabels(obsType);
    for (std::size_t c = 0; c < units.size(); ++c) field(labels[c], layoutOf(units[c]).width);
    return line;
}

// The five header lines of a known type, or line 1 alone of an unknown one.
void writeHeader(OutputFile& file, std::int32_t obsType) {
    // An unknown type gets the origin line alone, and append writes no data lines for it.
    file.writeLine(kObsFileOrigin);
    if (!isKnownObsType(obsType)) return;
    file.writeLine(obsFileTitle(obsType));
    file.writeLine(obsFileDescription(obsType));
    file.writeLine(obsFileLabelLine(obsType));
    file.writeLine(obsFileDashRule(obsType));
}

// The observation program's own lines for a file that cannot be created or
// written; an output that is one of the run's inputs gets the common message.
void failObsOutput(const OutputFailure& failure) {
    // For any other fault, the message is printed and the run stops with kExitRunError, naming the
    // file.
    if (failure.fault == OutputFault::RunInput) return;
    const std::string what = failure.fault == OutputFault::Create ? "Error: cannot create observation data file "
                                                                   : "Error: cannot write observation data file ";
    writeList({what, failure.fileName});
    stopRun(kExitRunError, what + failure.fileName);
}

}  // namespace

std::string obsFileTitle(std::int32_t obsType) {
    switch (obsType) {
        case OBS_RADEC:
        case OBS_AH: return "Optical telescope observation data in J2000.";
        case OBS_RADAR:
        case OBS_RANGE: return "Radar observation data.";
        case OBS_GNSS_PV:
        case OBS_GNSS_POS: return "GNSS observation data.";
        case OBS_RANGE_RATE: return "Range/Range rate observation data.";
        default: return {};
    }
}

std::string obsFileDescription(std::int32_t obsType) {
    switch (obsType) {
        case OBS_RADEC:
            return "Each line of data consists of time(UTC in MJD, day and sec), right ascension, and declination.";
        case OBS_RADAR:
            return "Each line of data consists of time(UTC in MJD, day and sec), azimuth, elevation, distance, "
                   "and distance change rate.";
        case OBS_RANGE: return "Each line of data consists of time(UTC in MJD, day and sec), range.";
        case OBS_GNSS_PV: return "Position and Velocity.";
        case OBS_GNSS_POS: return "Position.";
        case OBS_AH: return "Each line of data consists of time(UTC in MJD, day and sec), Azimuth and Elevation.";
        case OBS_RANGE_RATE:
            return "Each line of data consists of time(UTC in MJD, day and sec), distance, and distance change rate.";
        default: return {};
    }
}

std::string obsFileLabelLine(std::int32_t obsType) {
    return isKnownObsType(obsType) ? headerLine(obsType, false) : std::string();
}

std::string obsFileDashRule(std::int32_t obsType) {
    return isKnownObsType(obsType) ? headerLine(obsType, true) : std::string();
}

// A fresh day cache is used on each call, so every line formats its own day.
std::string obsFileDataLine(const TYPE_ACCESS& access, std::size_t k) {
    char line[kMaxLine];
    DayFieldCache dayCache;
    const char* end = putDataLine(line, access, k, columnUnits(access.obsType), dayCache);
    return std::string(static_cast<const char*>(line), end);
}

ObsDataWriter::ObsDataWriter(std::string_view fileName) : name_(trimTrailingBlanks(fileName)) {}

ObsDataWriter::~ObsDataWriter() = default;

void ObsDataWriter::open(std::int32_t obsType) {
    obsType_ = obsType;
    // failObsOutput is the file's failure handler, so create and write failures end up there.
    file_ = std::make_unique<OutputFile>(name_, "observation data file", failObsOutput);
    file_->open();
    writeHeader(*file_, obsType);
}

void ObsDataWriter::append(const TYPE_ACCESS& access) {
    CallScope scope("svdt");
    const auto rows = static_cast<std::size_t>(std::max(access.nData, 0));
    // An empty table returns before opening, so a writer that only sees empty tables never creates
    // a file.
    if (rows == 0) return;
    // The first non-empty access fixes the file's type and its header lines.
    if (!file_) open(access.obsType);
    // Rows are counted even for an unknown type, so finish() commits the one-line file instead of
    // reporting no data.
    rows_ += static_cast<std::int64_t>(rows);
    if (!isKnownObsType(obsType_)) return;  // the file holds its first line only
    // The lines go to the file a few dozen at a time.
    constexpr std::size_t kChunkLines = 64;
    // Holds 64 lines of at most kMaxLine characters plus newline, about 10 KB on the stack,
    // written with one call per chunk.
    char chunk[kChunkLines * (kMaxLine + 1)];
    // The cache lives for the whole append, so lines of the same day reuse its field across chunk
    // boundaries.
    DayFieldCache dayCache;
    const auto units = columnUnits(access.obsType);
    for (std::size_t first = 0; first < rows; first += kChunkLines) {
        char* end = chunk;
        for (std::size_t k = first; k < std::min(rows, first + kChunkLines); ++k) {
            end = putDataLine(end, access, k, units, dayCache);
            *end++ = '\n';
        }
        file_->write(std::string_view(chunk, static_cast<std::size_t>(end - chunk)));
    }
}

void ObsDataWriter::finish() {
    CallScope scope("svdt");
    // Nothing was appended and no file was opened, so only the warning is written and any existing
    // file is left as it was.
    if (rows_ == 0) {
        writeList({"warning @saveData. None data observed."});
        return;
    }
    if (!isKnownObsType(obsType_)) {
        writeList({"warning @subroutine saveData."});
        writeList({"invalid obsType, obsType = ", obsType_});
    }
    file_->commit();
    file_.reset();
}

void TYPE_ACCESS::saveData(std::string_view fileName) const {
    // One writer per call: the whole table goes in a single append, then finish() commits it.
    ObsDataWriter writer(fileName);
    writer.append(*this);
    writer.finish();
}

void TYPE_ACCESS::readData(std::string_view fileName, bool replace, std::int32_t nHeader) {
    CallScope scope("rddt");
    const std::string name(trimTrailingBlanks(fileName));
    std::int32_t lineCount = 0;
    // Failures of get_lines_num and readTable show through errorPending; on either one, the stored
    // table is left untouched.
    get_lines_num(name, lineCount);
    if (errorPending()) return;
    // nHeader lines are skipped; 105 lines with nHeader 5 give 100 data rows.
    const std::int32_t nRows = lineCount - nHeader;
    if (nRows <= 0) {
        writeList({"warning @readData"});
        writeList({"empty file:", name});
        return;
    }
    // nPe must come from obsType before reading, since each line holds 2 + nPe numbers: day,
    // seconds, then the values.
    getNpe();
    const std::int32_t columns = nPe + 2;
    std::vector<double> table;
    readTable(name, nRows, columns, table, nHeader);
    if (errorPending()) return;

    const bool append = !replace && !time.empty();
    std::size_t first = 0;
    if (append) {
        // Existing rows go back to file units first, so the final data_SI2normal converts old and
        // new rows together. Without this step the old rows would be scaled twice.
        data_normal2SI();
        first = static_cast<std::size_t>(nData);
    } else {
        clearTable();
    }
    // For example, 10 stored rows plus 5 read rows give first = 10 and 15 rows in total.
    const std::size_t rows = first + static_cast<std::size_t>(nRows);
    time.resize(rows);
    data.resize(rows * static_cast<std::size_t>(nPe));
    for (std::size_t i = 0; i < static_cast<std::size_t>(nRows); ++i) {
        const double* row = &table[i * static_cast<std::size_t>(columns)];
        TYPE_T epoch;  // UTC
        epoch.createMJD(row[0], row[1]);
        time[first + i] = epoch;
        for (std::int32_t c = 0; c < nPe; ++c) value(first + i, static_cast<std::size_t>(c)) = row[2 + c];
    }
    nData = static_cast<std::int32_t>(rows);
    // Converts every row, old and new, from degrees, km and km/s to canonical units.
    data_SI2normal();
}

}  // namespace navlo
