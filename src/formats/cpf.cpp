/*
 * Parses the text of a CPF prediction into an orbit segment of UTC position samples, and stops the
 * run at the first malformed line. parseCpf walks the numbered lines once and keeps flags for the
 * H1, H2, H9 and 99 records, so each record type is accepted only after the records it needs.
 * fieldNumber turns one field into a number or stops the run, naming that field. A velocity record
 * fills the sample read just before it; after the loop, deriveMissingVelocities fills the
 * remaining velocities from the positions. readCpfFile reads the whole file and passes its text to
 * parseCpf.
 */
#include "formats/cpf.hpp"

#include <array>
#include <optional>

#include "formats/format_text.hpp"

namespace navlo {

namespace {

// The record type is the first blank-separated field.
std::string_view recordType(std::string_view line) {
    const std::vector<std::string_view> f = splitFields(line);
    return f.empty() ? std::string_view() : f[0];
}

// Never returns a bad value. An index past the end of the record is reported as a truncated
// record, and text that parseFiniteNumber rejects is reported as not a finite number, quoted.
double fieldNumber(const std::vector<std::string_view>& f, std::size_t index, std::string_view name,
                   const std::string& fileName, std::int64_t line) {
    if (index >= f.size()) {
        stopFormatFault(fileName, line, name, "the record ends before this field (truncated record)");
    }
    const auto value = parseFiniteNumber(f[index]);
    if (!value) stopFormatFault(fileName, line, name, "\"" + std::string(f[index]) + "\" is not a finite number");
    return *value;
}

}  // namespace

CpfPrediction parseCpf(std::string_view text, const std::string& fileName) {
    CpfPrediction prediction;
    bool sawH1 = false, sawH2 = false, sawH9 = false, sawEnd = false;
    std::int64_t lastLine = 0;
    std::optional<DaySeconds> previous;
    // CPF epochs are UTC; the frame is set from H2 further on.
    prediction.states.timeSystem = OrbitTimeSystem::UTC;
    for (const NumberedLine& numbered : splitNumberedLines(text)) {
        lastLine = numbered.number;
        const std::string_view line = trimBlanks(numbered.text);
        if (line.empty()) continue;
        const std::string_view type = recordType(line);
        const std::vector<std::string_view> f = splitFields(line);
        const std::int64_t n = numbered.number;
        // The version fixes where later fields lie: the H1 target name is field 9 or 10, the H2
        // frame field 19 or 18.
        if (type == "H1" || type == "h1") {
            if (f.size() < 3 || (f[1] != "CPF" && f[1] != "cpf")) {
                stopFormatFault(fileName, n, "format", "the H1 record does not name the format CPF");
            }
            const auto version = parseWholeNumber(f[2]);
            if (!version || (*version != 1 && *version != 2)) {
                stopFormatFault(fileName, n, "version", "\"" + std::string(f[2]) + "\" is not CPF version 1 or 2");
            }
            prediction.version = static_cast<std::int32_t>(*version);
            const std::size_t nameIndex = *version == 1 ? 9 : 10;  // version 2 adds a sub-daily sequence number
            if (f.size() > nameIndex) prediction.targetName = std::string(f[nameIndex]);
            sawH1 = true;
            continue;
        }
        // Any non-blank record before H1, comments included, stops the run, so H1 must be the
        // first record.
        if (!sawH1) stopFormatFault(fileName, n, "H1", "the file does not start with the H1 record");
        if (type == "H2" || type == "h2") {
            // H2 ids: COSPAR, SIC, NORAD; start y m d h m s; end y m d h m s;
            // spacing; version 1: compatibility, target type, frame;
            // version 2: target type, frame.
            const std::size_t frameIndex = prediction.version == 1 ? 19 : 18;
            // A frame field of 0, 1 or 2 maps to ITRF, TOD or EME2000. For example, a version 2 H2
            // whose field 18 is "2" gives EME2000. Any other value stops the run.
            const double frame = fieldNumber(f, frameIndex, "reference frame", fileName, n);
            if (frame == 0.0) prediction.states.frame = OrbitFrame::ITRF;
            else if (frame == 1.0) prediction.states.frame = OrbitFrame::TOD;
            else if (frame == 2.0) prediction.states.frame = OrbitFrame::EME2000;
            else {
                stopFormatFault(fileName, n, "reference frame",
                                "unknown reference frame " + std::string(f[frameIndex]) +
                                    " (0 Earth-fixed, 1 true of date, 2 J2000)");
            }
            sawH2 = true;
            continue;
        }
        if (type == "H9" || type == "h9") {
            // An H9 met before any H2 stops the run here, before the end of the header is
            // accepted.
            if (!sawH2) stopFormatFault(fileName, n, "H2", "the header ends without the H2 record");
            sawH9 = true;
            continue;
        }
        // Every other two-character header record is passed over without reading its fields.
        if (type.size() == 2 && (type[0] == 'H' || type[0] == 'h')) continue;  // H3 .. H5
        // Lines after the 99 record are never read.
        if (type == "99") {
            sawEnd = true;
            break;
        }
        if (type == "00") continue;
        // After H9, record types other than 10 and 20 fall through to the end of the loop and are
        // passed over.
        if (!sawH9) stopFormatFault(fileName, n, "H9", "a data record before the end of the header (H9)");
        if (type == "10") {
            // 10 direction MJD seconds leap x y z
            const double direction = fieldNumber(f, 1, "direction flag", fileName, n);
            // A flag other than 0 or 1 drops the whole record, so its position is neither sampled
            // nor used in the epoch order check.
            if (direction != 0.0 && direction != 1.0) continue;  // receive-path records of two-way targets
            const double mjd = fieldNumber(f, 2, "MJD", fileName, n);
            const double seconds = fieldNumber(f, 3, "seconds of day", fileName, n);
            // The leap-second flag is only checked to be a number.
            fieldNumber(f, 4, "leap second flag", fileName, n);
            Vec3 position{};
            static constexpr std::array<std::string_view, 3> names{"x", "y", "z"};
            // Metres to km: 7000000.000 m becomes 7000 km.
            for (int c = 0; c < 3; ++c) position[c] = fieldNumber(f, 5 + c, names[c], fileName, n) * 1e-3;
            if (f.size() > 8) stopFormatFault(fileName, n, "z", "the record holds more than eight fields");
            const DaySeconds epoch = normalisedDaySeconds(static_cast<std::int64_t>(mjd), seconds);
            // Epochs must strictly increase. Days and seconds are compared as a day difference
            // times 86400 plus a second difference, so midnight is crossed correctly: day 60000 at
            // 86399 s, then day 60001 at 0 s, gives +1 s.
            if (previous && !(static_cast<double>(epoch.day - previous->day) * 86400.0 + (epoch.seconds - previous->seconds) > 0.0)) {
                stopFormatFault(fileName, n, "seconds of day", "the epoch is not later than that of the position before");
            }
            previous = epoch;
            prediction.states.samples.push_back({epoch, position, {}, false, n});
            continue;
        }
        if (type == "20") {
            // The velocity goes to the last accepted position, converted from m/s to km/s.
            if (prediction.states.samples.empty()) {
                stopFormatFault(fileName, n, "velocity", "a velocity record before the first position");
            }
            fieldNumber(f, 1, "direction flag", fileName, n);
            OrbitSample& sample = prediction.states.samples.back();
            static constexpr std::array<std::string_view, 3> names{"vx", "vy", "vz"};
            for (int c = 0; c < 3; ++c) sample.velocityKmPerS[c] = fieldNumber(f, 2 + c, names[c], fileName, n) * 1e-3;
            sample.hasVelocity = true;
            continue;
        }
    }
    if (!sawH1) stopFormatFault(fileName, 1, "H1", "the file has no H1 record");
    if (!sawH2) stopFormatFault(fileName, lastLine, "H2", "the file has no H2 record");
    if (!sawH9) stopFormatFault(fileName, lastLine, "H9", "the header has no end (H9 record)");
    if (!sawEnd) stopFormatFault(fileName, lastLine, "99", "the file ends without its 99 record (truncated)");
    // Fewer than two positions stop the run even when the header and the 99 record are complete.
    if (prediction.states.samples.size() < 2) {
        stopFormatFault(fileName, lastLine, "10", "the file holds fewer than two positions");
    }
    // Samples with no 20 record get velocities from the positions, over windows of
    // kCpfInterpolationPoints (10) samples.
    deriveMissingVelocities(prediction.states.samples, kCpfInterpolationPoints);
    return prediction;
}

CpfPrediction readCpfFile(const std::string& fileName) {
    return parseCpf(readWholeTextFile(fileName, "CPF file"), fileName);
}

}  // namespace navlo
