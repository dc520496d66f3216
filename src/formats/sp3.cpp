/*
 * Reads an SP3-c or SP3-d orbit file and keeps the states of one satellite. parseSp3 makes one
 * pass over the lines. The first line gives the version, the flag, the coordinate system and the
 * announced epoch count; the header up to the first '*' line gives the satellite list and time
 * system. The body then pairs each '*' epoch with the wanted satellite's P and V records. Epochs
 * are shifted onto a library time system by the Sp3TimeSystem offset, and velocities the file
 * lacks are derived from positions before the orbit is returned.
 */
#include "formats/sp3.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "formats/format_text.hpp"
#include "time/iso_time.hpp"

namespace navlo {

namespace {

// SP3 time systems as offsets to the library's systems.
struct Sp3TimeSystem {
    std::string_view name;
    OrbitTimeSystem system;
    double secondsAhead;  // the file's clock minus `system`
};
// Each entry maps a file clock to a library system plus an offset subtracted from every epoch. GAL
// and QZS are read as GPS time, BDT epochs gain 14 s to become GPS, and GLO epochs lose 10800 s to
// become UTC. Entry 0 (GPS) is the default for an SP3-c file without a %c line.
constexpr std::array<Sp3TimeSystem, 7> kTimeSystems{{
    {"GPS", OrbitTimeSystem::GPS, 0.0},
    {"GAL", OrbitTimeSystem::GPS, 0.0},
    {"QZS", OrbitTimeSystem::GPS, 0.0},
    {"BDT", OrbitTimeSystem::GPS, -14.0},
    {"TAI", OrbitTimeSystem::TAI, 0.0},
    {"UTC", OrbitTimeSystem::UTC, 0.0},
    {"GLO", OrbitTimeSystem::UTC, 10800.0},
}};

// Names read as the J2000 frame; any other coordinate system, such as ITRF2014, is read as ITRF.
bool inertialSystem(std::string_view name) {
    return name == "EME2000" || name == "J2000" || name == "GCRF" || name == "ICRF";
}

// "*  YYYY MM DD hh mm ss.ssssssss" (or the same fields of the first line).
DaySeconds parseEpochFields(std::string_view text, const std::string& fileName, std::int64_t line) {
    const std::vector<std::string_view> f = splitFields(text);
    if (f.size() < 6) stopFormatFault(fileName, line, "epoch", "the epoch needs year, month, day, hour, minute and second");
    static constexpr std::array<std::string_view, 5> names{"year", "month", "day", "hour", "minute"};
    std::array<std::int64_t, 5> parts{};
    for (int i = 0; i < 5; ++i) {
        const auto value = parseWholeNumber(f[i]);
        if (!value) stopFormatFault(fileName, line, names[i], "\"" + std::string(f[i]) + "\" is not a whole number");
        parts[i] = *value;
    }
    const auto second = parseFiniteNumber(f[5]);
    if (!second || *second < 0.0 || *second >= 61.0) {
        stopFormatFault(fileName, line, "second", "\"" + std::string(f[5]) + "\" is not a second of the minute");
    }
    if (parts[1] < 1 || parts[1] > 12 || parts[2] < 1 || parts[2] > 31 || parts[3] < 0 || parts[3] > 23 ||
        parts[4] < 0 || parts[4] > 59) {
        stopFormatFault(fileName, line, "epoch", "the date or time of day is out of range");
    }
    const std::int64_t day = mjdDayOfDate(static_cast<std::int32_t>(parts[0]), static_cast<std::int32_t>(parts[1]),
                                          static_cast<std::int32_t>(parts[2]));
    // Seconds of day can pass 86400 at 23:59:60.5, giving 86400.5; the body loop normalises the
    // result.
    return {day, static_cast<double>(parts[3] * 3600 + parts[4] * 60) + *second};
}

// Fixed columns: component c occupies 14 characters from index 4 + 14c, which the messages give
// one-based as columns 5-18, 19-32 and 33-46. A line ending inside a field stops the run even if
// some digits are present. kind only selects the field names used in messages.
Vec3 parseVector(std::string_view line, const std::string& fileName, std::int64_t lineNumber, char kind) {
    Vec3 v{};
    static constexpr std::array<std::string_view, 3> positionNames{"x", "y", "z"};
    static constexpr std::array<std::string_view, 3> velocityNames{"vx", "vy", "vz"};
    for (int c = 0; c < 3; ++c) {
        const std::string field(kind == 'P' ? positionNames[c] : velocityNames[c]);
        const std::size_t first = 4 + 14 * static_cast<std::size_t>(c);
        const std::string_view text = columns(line, first, 14);
        if (text.empty() || line.size() < first + 14) {
            stopFormatFault(fileName, lineNumber, field, "the record ends before this field (columns " +
                                                            std::to_string(5 + 14 * c) + "-" + std::to_string(18 + 14 * c) + ")");
        }
        const auto value = parseFiniteNumber(text);
        if (!value) stopFormatFault(fileName, lineNumber, field, "\"" + std::string(text) + "\" is not a finite number");
        v[c] = *value;
    }
    return v;
}

}  // namespace

Sp3Orbit parseSp3(std::string_view text, const std::string& fileName, std::string_view satelliteId) {
    const std::vector<NumberedLine> lines = splitNumberedLines(text);
    // Only the version letter is tested here. The flag at index 2 is tested below, which is why at
    // least three characters are required.
    if (lines.empty() || lines[0].text.size() < 3 || lines[0].text[0] != '#' ||
        (lines[0].text[1] != 'c' && lines[0].text[1] != 'd')) {
        stopFormatFault(fileName, 1, "version", "the first line does not start with #c or #d (SP3-c or SP3-d)");
    }
    Sp3Orbit orbit;
    const std::string_view first = lines[0].text;
    orbit.version = first[1];
    const char flag = first[2];
    if (flag != 'P' && flag != 'V') stopFormatFault(fileName, 1, "position/velocity flag", "neither P nor V");
    // Checks that the start epoch on the first line is well formed. Its value is discarded,
    // because the '*' lines supply the epochs.
    parseEpochFields(columns(first, 3, 28), fileName, 1);
    orbit.coordinateSystem = std::string(columns(first, 46, 5));
    if (orbit.coordinateSystem.empty()) stopFormatFault(fileName, 1, "coordinate system", "the field (columns 47-51) is empty");
    const auto declaredEpochs = parseWholeNumber(columns(first, 32, 7));
    if (!declaredEpochs || *declaredEpochs < 1) {
        stopFormatFault(fileName, 1, "number of epochs", "columns 33-39 do not hold a positive whole number");
    }

    std::optional<Sp3TimeSystem> timeSystem;
    std::size_t at = 1;
    bool sawSatelliteCount = false;
    std::int64_t satelliteCount = 0;
    // Header scan. It stops at the first '*' line and leaves `at` pointing there, so the body loop
    // starts on that line.
    for (; at < lines.size(); ++at) {
        const std::string_view line = lines[at].text;
        if (line.starts_with("*")) break;
        if (line.starts_with("+ ")) {
            // The count is taken from the first '+ ' line only; later '+ ' lines just add
            // identifiers.
            if (!sawSatelliteCount) {
                const auto n = parseWholeNumber(columns(line, 3, 3));
                if (!n || *n < 1) stopFormatFault(fileName, lines[at].number, "number of satellites", "columns 4-6 do not hold a positive whole number");
                satelliteCount = *n;
                sawSatelliteCount = true;
            }
            // Identifiers sit in three-character slots from index 9 to 57, at most 17 per line.
            // Blank and zero slots are padding, and identifiers beyond satelliteCount are dropped.
            for (std::size_t c = 9; c + 3 <= line.size() && c < 60; c += 3) {
                const std::string_view id = line.substr(c, 3);
                if (trimBlanks(id).empty() || id == "  0" || id == "000") continue;
                if (static_cast<std::int64_t>(orbit.satellites.size()) < satelliteCount) {
                    std::string name(id);
                    if (name[0] == ' ') name[0] = 'G';  // SP3 writes GPS satellites with a blank letter
                    orbit.satellites.push_back(name);
                }
            }
        } else if (line.starts_with("%c") && !timeSystem) {
            const std::string_view name = columns(line, 9, 3);
            for (const Sp3TimeSystem& candidate : kTimeSystems) {
                // No break: the names are distinct, so at most one entry matches.
                if (candidate.name == name) timeSystem = candidate;
            }
            if (!timeSystem) {
                stopFormatFault(fileName, lines[at].number, "time system",
                                "unknown time system \"" + std::string(name) + "\" (GPS, GAL, QZS, BDT, TAI, UTC or GLO)");
            }
        }
    }
    if (!sawSatelliteCount || orbit.satellites.empty()) {
        // The fault is reported at the third line when the file has one, otherwise at the first.
        stopFormatFault(fileName, lines.size() > 2 ? lines[2].number : 1, "satellite list", "the header lists no satellite (+ lines)");
    }
    if (!timeSystem) {
        if (orbit.version == 'd') stopFormatFault(fileName, 1, "time system", "the header has no %c line with the time system");
        timeSystem = kTimeSystems[0];  // SP3-c files of older producers leave it as "ccc": GPS
    }
    std::string wanted(satelliteId);
    // A two-character id keeps only its second character behind "G0", so "G7" becomes "G07".
    if (!wanted.empty() && wanted.size() == 2) wanted = "G0" + wanted.substr(1);
    // When no satellite is asked for, the first one listed is used.
    if (wanted.empty()) wanted = orbit.satellites.front();
    if (std::find(orbit.satellites.begin(), orbit.satellites.end(), wanted) == orbit.satellites.end()) {
        std::string listed;
        for (const std::string& s : orbit.satellites) listed += (listed.empty() ? "" : " ") + s;
        stopFormatFault(fileName, lines.size() > 2 ? lines[2].number : 1, "satellite",
                        "the satellite \"" + wanted + "\" is not in the file (it lists " + listed + ")");
    }
    orbit.satelliteId = wanted;
    orbit.states.frame = inertialSystem(orbit.coordinateSystem) ? OrbitFrame::EME2000 : OrbitFrame::ITRF;
    orbit.states.timeSystem = timeSystem->system;

    std::optional<DaySeconds> epoch;
    std::optional<DaySeconds> previousEpoch;
    std::int64_t epochCount = 0;
    bool sawEnd = false;
    for (; at < lines.size(); ++at) {
        const std::string_view line = lines[at].text;
        const std::int64_t number = lines[at].number;
        if (line.starts_with("EOF")) {
            sawEnd = true;
            break;
        }
        if (line.starts_with("*")) {
            DaySeconds t = parseEpochFields(line.substr(1), fileName, number);
            // A GLO epoch of 03:00:00 becomes 00:00:00 UTC on the same day. One at 01:00:00
            // becomes -7200 s, which normalises to 22:00:00 on the day before.
            t = normalisedDaySeconds(t.day, t.seconds - timeSystem->secondsAhead);
            // Compares the shifted epochs as a span in seconds, so an equal epoch stops the run
            // just as an earlier one does.
            if (previousEpoch && !(static_cast<double>(t.day - previousEpoch->day) * 86400.0 + (t.seconds - previousEpoch->seconds) > 0.0)) {
                stopFormatFault(fileName, number, "epoch", "the epoch is not later than the one before");
            }
            previousEpoch = epoch = t;
            ++epochCount;
            continue;
        }
        if (line.size() < 4 || (line[0] != 'P' && line[0] != 'V')) continue;  // EP, EV, comments
        std::string id(line.substr(1, 3));
        // A blank system letter means GPS, as in the header list, so " 05" matches "G05".
        if (id[0] == ' ') id[0] = 'G';
        if (id != wanted) continue;
        if (!epoch) stopFormatFault(fileName, number, "epoch", "a record before the first epoch line");
        const Vec3 v = parseVector(line, fileName, number, line[0]);
        if (line[0] == 'P') {
            if (v[0] == 0.0 && v[1] == 0.0 && v[2] == 0.0) continue;  // no position at this epoch
            // Positions are kept in km as written. The velocity starts at zero with hasVelocity
            // false until a V record at the same epoch fills it in.
            orbit.states.samples.push_back({*epoch, v, {}, false, number});
        } else if (!orbit.states.samples.empty() && orbit.states.samples.back().epoch.day == epoch->day &&
                   orbit.states.samples.back().epoch.seconds == epoch->seconds) {
            OrbitSample& sample = orbit.states.samples.back();
            // 1e-4 turns 12345.6 dm/s into 1.23456 km/s.
            for (int c = 0; c < 3; ++c) sample.velocityKmPerS[c] = v[c] * 1e-4;  // dm/s
            sample.hasVelocity = true;
        }
    }
    // A file with no EOF line stops the run even when every epoch is present; lines after EOF are
    // never read.
    if (!sawEnd) stopFormatFault(fileName, lines.empty() ? 0 : lines.back().number, "EOF", "the file ends without its EOF line (truncated)");
    // Counts every '*' line, whether or not the wanted satellite has a record at it.
    if (epochCount != *declaredEpochs) {
        stopFormatFault(fileName, 1, "number of epochs",
                        "the header announces " + std::to_string(*declaredEpochs) + " epochs, the file holds " +
                            std::to_string(epochCount));
    }
    // Two positions are the fewest deriveMissingVelocities can differentiate.
    if (orbit.states.samples.size() < 2) {
        stopFormatFault(fileName, 0, "satellite", "the satellite " + wanted + " has fewer than two positions");
    }
    // Uses kSp3InterpolationPoints positions around each state. States that received a V record
    // keep that velocity.
    deriveMissingVelocities(orbit.states.samples, kSp3InterpolationPoints);
    return orbit;
}

Sp3Orbit readSp3File(const std::string& fileName, std::string_view satelliteId) {
    return parseSp3(readWholeTextFile(fileName, "SP3 file"), fileName, satelliteId);
}

}  // namespace navlo
