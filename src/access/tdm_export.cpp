/*
 * Turns an observation data file into a CCSDS tracking data message and writes it.
 * readObservationFile checks the five header lines and then each data line's day, seconds and
 * values, keeping the value texts as written so that the message repeats them digit for digit; any
 * fault shows a message naming the file (and line) and stops the run. tdmText builds the header,
 * the metadata chosen by the observation type and one data line per quantity and row. exportTdm
 * checks the names first, then reads, builds and writes the whole file in that order.
 */
#include "access/tdm_export.hpp"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "access/access.hpp"
#include "access/obs_data_file.hpp"
#include "access/pass_prediction.hpp"
#include "access/sky_plot.hpp"
#include "diagnostics/console.hpp"
#include "diagnostics/run_stop.hpp"
#include "diagnostics/text_fields.hpp"
#include "time/time_value.hpp"
#include "io/output_file.hpp"

namespace navlo {

namespace {

constexpr int kHeaderLines = 5;

// Shows the message on the console before stopping, so the user sees it even though the stop
// carries the same text; never returns.
[[noreturn]] void fail(const std::string& message) {
    writeList({message});
    stopRun(kExitRunError, message);
}

std::string where(const std::string& file, std::int64_t line) { return file + " line " + std::to_string(line); }

// Splits on any whitespace, so runs of blanks or tabs count as one separator and label or rule
// comparisons ignore spacing.
std::vector<std::string> tokens(const std::string& line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    std::string token;
    while (in >> token) out.push_back(token);
    return out;
}

// A decimal number as the observation files hold them: sign, digits, point,
// exponent (no hexadecimal forms, no "inf" or "nan").
bool finiteNumber(const std::string& text, double& value) {
    // The character filter turns away "inf", "nan" and hexadecimal forms before strtod could
    // accept them; strtod must then use the whole token, so "1e" (parsed as 1, stopping at 'e')
    // fails, and "1e999" fails because it overflows to infinity.
    if (text.empty() || text.find_first_not_of("0123456789+-.eE") != std::string::npos) return false;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return end != text.c_str() && *end == '\0' && std::isfinite(value);
}

// MJDs of 0001-01-01 and 9999-12-31, the days an ISO epoch can express.
constexpr double kFirstCalendarMjd = -678575.0;
constexpr double kLastCalendarMjd = 2973483.0;

// A line as read: a carriage return at its end is dropped; a NUL byte stops
// the run naming the line.
void cleanLine(std::string& line, const std::string& fileName, std::int64_t number) {
    // Dropping the carriage return lets files with CRLF line ends be read like the others.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find('\0') != std::string::npos) {
        fail("Error: " + where(fileName, number) + ": the line holds a NUL byte; not an observation data file");
    }
}

// The observation type whose column labels the line holds, 0 if none.
std::int32_t typeOfLabels(const std::string& line) {
    // Tries each type from OBS_RADEC to OBS_RANGE_RATE in turn and returns the first whose label
    // line has the same tokens; this range also takes in the satellite-state types, which the
    // reader refuses afterwards.
    const std::vector<std::string> seen = tokens(line);
    for (std::int32_t type = OBS_RADEC; type <= OBS_RANGE_RATE; ++type) {
        if (tokens(obsFileLabelLine(type)) == seen) return type;
    }
    return 0;
}

// Counts milliseconds since the Unix epoch and hands them as seconds to isoTimeText from MJD
// 40587, then drops the text's last character as tdmEpoch does.
std::string nowUtc() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const double seconds = static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count()) / 1000.0;
    const std::string iso = isoTimeText(mjd2t(40587.0), seconds);  // 1970-01-01
    return iso.substr(0, iso.size() - 1);
}

// A TDM keyword and the index of the value column (after day and seconds) that it takes.
struct Quantity {
    const char* keyword;
    std::size_t column;
};

// An unknown type gives no keys, so its rows would give no data lines.
std::vector<Quantity> quantities(std::int32_t obsType) {
    switch (obsType) {
        case OBS_RADEC:
        case OBS_AH: return {{"ANGLE_1", 0}, {"ANGLE_2", 1}};
        case OBS_RADAR: return {{"ANGLE_1", 0}, {"ANGLE_2", 1}, {"RANGE", 2}, {"DOPPLER_INSTANTANEOUS", 3}};
        case OBS_RANGE: return {{"RANGE", 0}};
        case OBS_RANGE_RATE: return {{"RANGE", 0}, {"DOPPLER_INSTANTANEOUS", 1}};
        default: return {};
    }
}

// A participant's name or the originator: one line of printable text without '='.
void checkName(const std::string& text, const char* what) {
    // Starts false for an empty text; every byte must then lie from 0x20 to 0x7e and not be '=',
    // since the name is written after "KEY = " on a single KVN line.
    bool ok = !text.empty();
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        ok = ok && c != '=' && byte >= 0x20 && byte < 0x7f;  // printable ASCII
    }
    if (!ok) {
        writeList({std::string("Error: The ") + what + " must be a non-empty text of printable ASCII characters without '='"});
        // Bad names stop with the usage-error status, unlike faults in the input file, which use
        // the run-error status.
        stopRun(kExitUsageError, "bad name");
    }
}

}  // namespace

ObsFileContents readObservationFile(const std::string& fileName) {
    std::ifstream in(fileName);
    // Only a file that opens is passed to noteRunInput.
    if (!in) fail("Error: cannot open observation data file " + fileName);
    noteRunInput(fileName);
    ObsFileContents contents;
    contents.fileName = fileName;
    std::string line;
    std::int64_t number = 0;
    std::vector<std::string> header;
    // Reads at most five lines; a shorter file leaves the loop early and fails below with the
    // count it did find.
    while (number < kHeaderLines && std::getline(in, line)) {
        ++number;
        cleanLine(line, fileName, number);
        header.push_back(line);
    }
    if (header.size() < kHeaderLines) {
        fail("Error: " + fileName + " holds " + std::to_string(header.size()) +
             " lines, fewer than the five header lines of an observation data file");
    }
    contents.obsType = typeOfLabels(header[3]);
    contents.title = std::string(trimBlanks(header[1]));
    if (contents.obsType == 0) fail("Error: " + where(fileName, 4) + ": not the column labels of an observation type");
    if (contents.obsType == OBS_GNSS_PV || contents.obsType == OBS_GNSS_POS) {
        fail("Error: " + fileName + " holds satellite states (observation type " + std::to_string(contents.obsType) +
             "), which are orbit states, not tracking data; no tracking data message is written");
    }
    if (tokens(header[4]) != tokens(obsFileDashRule(contents.obsType))) {
        fail("Error: " + where(fileName, 5) + ": the dash rule of the header is missing");
    }
    // Each data line must hold two more tokens than the type has value columns, day and seconds
    // first; a type with four value columns needs six tokens.
    const auto columns = static_cast<std::size_t>(*componentCount(contents.obsType));
    const bool angles = contents.obsType == OBS_RADEC || contents.obsType == OBS_AH || contents.obsType == OBS_RADAR;
    while (std::getline(in, line)) {
        ++number;
        cleanLine(line, fileName, number);
        const std::vector<std::string> items = tokens(line);
        // Blank lines are skipped but still counted, so the line numbers in messages match the
        // file.
        if (items.empty()) continue;
        const std::string context = "Error: " + where(fileName, number) + ": ";
        if (items.size() != columns + 2) {
            fail(context + "expected " + std::to_string(columns + 2) + " numbers (day, seconds and the values), found " +
                 std::to_string(items.size()));
        }
        ObsFileRow row;
        row.lineNumber = number;
        double day = 0.0;
        if (!finiteNumber(items[0], day) || day != std::floor(day) || std::abs(day) > 1e9) {
            fail(context + "the day \"" + items[0] + "\" is not a whole MJD day");
        }
        // Keeps the day within the years that tdmEpoch can write as an ISO date.
        if (day < kFirstCalendarMjd || day > kLastCalendarMjd) {
            fail(context + "the day " + items[0] + " lies outside the calendar years 1 to 9999 (MJD -678575 to 2973483)");
        }
        row.day = static_cast<std::int64_t>(day);
        // Both ends are allowed, so a seconds value of exactly 86400 passes.
        if (!finiteNumber(items[1], row.seconds) || row.seconds < 0.0 || row.seconds > 86400.0) {
            fail(context + "the seconds of day \"" + items[1] + "\" are not a number from 0 to 86400");
        }
        // Values are only checked to be decimal numbers, except the first two columns of the angle
        // types; the negated comparisons below are written so they fail on any value outside the
        // range.
        for (std::size_t c = 0; c < columns; ++c) {
            double value = 0.0;
            if (!finiteNumber(items[2 + c], value)) fail(context + "\"" + items[2 + c] + "\" is not a decimal number");
            // Right ascension or azimuth from 0 to 360 degrees, declination or elevation from -90 to 90.
            if (angles && c == 0 && !(value >= 0.0 && value <= 360.0)) {
                fail(context + "the angle " + items[2 + c] + " (column 3) is not from 0 to 360 degrees");
            }
            if (angles && c == 1 && !(value >= -90.0 && value <= 90.0)) {
                fail(context + "the angle " + items[2 + c] + " (column 4) is not from -90 to 90 degrees");
            }
            // Stores the token itself, not the parsed double, so "0.10" stays "0.10" in the
            // message.
            row.values.push_back(items[2 + c]);
        }
        // Compares day first, then seconds; equal epochs pass and only a decrease fails, so day
        // 60000 at 86400 s followed by day 60001 at 0 s is accepted.
        if (!contents.rows.empty()) {
            const ObsFileRow& before = contents.rows.back();
            if (row.day < before.day || (row.day == before.day && row.seconds < before.seconds)) {
                fail(context + "the epoch is earlier than that of line " + std::to_string(before.lineNumber) +
                     "; the epochs of a tracking data message must not decrease");
            }
        }
        contents.rows.push_back(std::move(row));
    }
    // bad() marks a read failure, as distinct from the normal end of the file.
    if (in.bad()) fail("Error: cannot read observation data file " + fileName);
    if (contents.rows.empty()) fail("Error: " + fileName + " holds no observation");
    return contents;
}

// Builds the start of the MJD day, lets isoTimeText add the seconds, then drops the text's last
// character.
std::string tdmEpoch(std::int64_t day, double seconds) {
    TYPE_T start;
    start.createMJD(static_cast<double>(day), 0.0);
    const std::string iso = isoTimeText(start, seconds);
    return iso.substr(0, iso.size() - 1);
}

std::string tdmText(const ObsFileContents& contents, const TdmOptions& options) {
    const std::int32_t type = contents.obsType;
    // These flags choose the metadata lines: optical for RADEC and AH, angles adds RADAR, range
    // takes RADAR, RANGE and RANGE_RATE.
    const bool optical = type == OBS_RADEC || type == OBS_AH;
    const bool angles = optical || type == OBS_RADAR;
    const bool range = type == OBS_RADAR || type == OBS_RANGE || type == OBS_RANGE_RATE;
    // front() and back() need at least one row, which readObservationFile ensures by failing on a
    // file without data.
    const std::string first = tdmEpoch(contents.rows.front().day, contents.rows.front().seconds);
    const std::string last = tdmEpoch(contents.rows.back().day, contents.rows.back().seconds);

    std::string text = "CCSDS_TDM_VERS = 2.0\n";
    // Without a given creation date the text changes from run to run.
    text += "CREATION_DATE = " + (options.creationDate.empty() ? nowUtc() : options.creationDate) + "\n";
    text += "ORIGINATOR = " + options.originator + "\n\n";
    text += "META_START\n";
    text += "COMMENT " + contents.title + "\n";
    text += "COMMENT Simulated geometric values: no light time, aberration or refraction\n";
    text += "TIME_SYSTEM = UTC\n";
    text += "START_TIME = " + first + "\n";
    text += "STOP_TIME = " + last + "\n";
    text += "PARTICIPANT_1 = " + options.station + "\n";
    text += "PARTICIPANT_2 = " + options.satellite + "\n";
    text += "MODE = SEQUENTIAL\n";
    text += std::string("PATH = ") + (optical ? "2,1" : "1,2,1") + "\n";
    if (angles) text += std::string("ANGLE_TYPE = ") + (type == OBS_RADEC ? "RADEC" : "AZEL") + "\n";
    if (type == OBS_RADEC) text += "REFERENCE_FRAME = EME2000\n";
    if (range) text += "RANGE_UNITS = km\n";
    text += "META_STOP\n\nDATA_START\n";
    const std::vector<Quantity> keys = quantities(type);
    // Rows outer, quantities inner: each epoch's lines stay together in the order of quantities(),
    // e.g. a radar row gives ANGLE_1, ANGLE_2, RANGE and DOPPLER_INSTANTANEOUS with one epoch.
    for (const ObsFileRow& row : contents.rows) {
        const std::string epoch = tdmEpoch(row.day, row.seconds);
        for (const Quantity& q : keys) text += std::string(q.keyword) + " = " + epoch + " " + row.values[q.column] + "\n";
    }
    text += "DATA_STOP\n";
    return text;
}

std::size_t exportTdm(const std::string& input, const std::string& output, const TdmOptions& options) {
    const RunInputScope inputs;  // the message may not replace the file it is made from
    // The names are checked before the input is read, so a bad name stops the run before any file
    // is opened.
    checkName(options.station, "station name");
    checkName(options.satellite, "satellite name");
    checkName(options.originator, "originator");
    const ObsFileContents contents = readObservationFile(input);
    const std::string text = tdmText(contents, options);
    writeWholeFile(output, text, "tracking data message");
    // Returns the number of rows (epochs); each row gives one data line per quantity of the type.
    return contents.rows.size();
}

}  // namespace navlo
