/*
 * Reads CCSDS Orbit Ephemeris Messages in KVN or XML into an OemMessage, and writes one segment
 * back as KVN. parseOem picks the parser from the first non-blank character. Both parsers gather
 * each metadata block into a KeywordBlock, build a segment from it with segmentFromMetadata and
 * append the states. They then pass the segment to checkSegmentStates with the last epoch of the
 * segment before, so segments must follow one another in time. Every fault stops the run through
 * stopFormatFault, naming the file, line and field.
 */
#include "formats/oem.hpp"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <sstream>
#include <map>
#include <optional>

#include <pugixml.hpp>

#include "formats/format_text.hpp"
#include "io/output_file.hpp"
#include "time/iso_time.hpp"

namespace navlo {

namespace {

// These are checked before any value is read, so the find calls on them in segmentFromMetadata and
// checkSegmentStates always find an entry.
constexpr std::string_view kMandatoryMetadata[] = {"OBJECT_NAME", "OBJECT_ID", "CENTER_NAME", "REF_FRAME",
                                                  "TIME_SYSTEM", "START_TIME", "STOP_TIME"};
// Component names in the order they follow the epoch; they also name the field in messages.
constexpr std::string_view kStateFields[] = {"X", "Y", "Z", "X_DOT", "Y_DOT", "Z_DOT"};

// A keyword's value and where it was read.
struct KeywordValue {
    std::string value;
    // The keyword's own line, so that messages point at the value rather than at the start of its
    // block.
    std::int64_t line = 0;
};
using KeywordBlock = std::map<std::string, KeywordValue, std::less<>>;

// Parses the trimmed ISO UTC text; on failure, the parser's own reason is appended to the quoted
// text.
DaySeconds parseEpoch(std::string_view text, const std::string& fileName, std::int64_t line, std::string_view field) {
    const IsoUtcParse parsed = parseIsoUtc(trimBlanks(text));
    if (!parsed.ok) stopFormatFault(fileName, line, field, "the epoch \"" + std::string(text) + "\" " + parsed.error);
    return {parsed.instant.mjdDay, parsed.instant.secondsOfDay};
}

// Whole days are scaled first and the seconds added: later {60001, 10.0} and earlier {60000,
// 86390.0} give 86400 - 86380 = 20 s.
double secondsBetween(const DaySeconds& later, const DaySeconds& earlier) {
    return static_cast<double>(later.day - earlier.day) * 86400.0 + (later.seconds - earlier.seconds);
}

// Returns the keyword's entry or stops the run, naming the keyword and the block's line; `where`
// names the block in the message.
const KeywordValue& required(const KeywordBlock& block, std::string_view key, const std::string& fileName,
                             std::int64_t blockLine, std::string_view where) {
    const auto found = block.find(key);
    if (found == block.end()) {
        stopFormatFault(fileName, blockLine, key, "the mandatory keyword is missing from the " + std::string(where));
    }
    return found->second;
}

// Builds a segment from its metadata (the states are added by the caller).
OemSegment segmentFromMetadata(const KeywordBlock& meta, const std::string& fileName, std::int64_t metaLine) {
    // All mandatory keywords are checked before any value, so a missing one is reported even when
    // an earlier value would also fail.
    for (std::string_view key : kMandatoryMetadata) required(meta, key, fileName, metaLine, "metadata");
    OemSegment segment;
    segment.objectName = meta.find("OBJECT_NAME")->second.value;
    segment.objectId = meta.find("OBJECT_ID")->second.value;
    const KeywordValue& centre = meta.find("CENTER_NAME")->second;
    // Only an Earth-centred message is taken, and the comparison is exact, so "earth" is refused.
    if (centre.value != "EARTH") {
        stopFormatFault(fileName, centre.line, "CENTER_NAME",
                        "the centre \"" + centre.value + "\" is not taken (only EARTH)");
    }
    const KeywordValue& frame = meta.find("REF_FRAME")->second;
    const auto frameCode = orbitFrameNamed(frame.value);
    if (!frameCode) {
        stopFormatFault(fileName, frame.line, "REF_FRAME",
                        "unknown reference frame \"" + frame.value +
                            "\" (EME2000, GCRF, ICRF, ITRF, ITRF2014, ITRF2020, TEME, TOD or MOD)");
    }
    segment.states.frame = *frameCode;
    const KeywordValue& system = meta.find("TIME_SYSTEM")->second;
    const auto systemCode = orbitTimeSystemNamed(system.value);
    if (!systemCode) {
        stopFormatFault(fileName, system.line, "TIME_SYSTEM",
                        "unknown time system \"" + system.value + "\" (UTC, TAI, TT, GPS or TDB)");
    }
    segment.states.timeSystem = *systemCode;
    // INTERPOLATION is kept as text and is checked only in oemInterpolationPoints.
    if (const auto method = meta.find("INTERPOLATION"); method != meta.end()) segment.interpolation = method->second.value;
    if (const auto degree = meta.find("INTERPOLATION_DEGREE"); degree != meta.end()) {
        const auto value = parseWholeNumber(degree->second.value);
        // The degree must lie in 1 .. kMaxInterpolationPoints - 1, so that degree + 1 points never
        // exceed the maximum.
        if (!value || *value < 1 || *value >= kMaxInterpolationPoints) {
            stopFormatFault(fileName, degree->second.line, "INTERPOLATION_DEGREE",
                            "\"" + degree->second.value + "\" is not a degree from 1 to " +
                                std::to_string(kMaxInterpolationPoints - 1));
        }
        segment.interpolationDegree = static_cast<std::int32_t>(*value);
    }
    return segment;
}

// The checks every segment's states pass: at least one state, epochs
// increasing, inside START_TIME .. STOP_TIME, after the previous segment.
void checkSegmentStates(const OemSegment& segment, const KeywordBlock& meta, const std::string& fileName,
                        std::int64_t metaLine, const std::optional<DaySeconds>& previousEnd) {
    const std::vector<OrbitSample>& samples = segment.states.samples;
    // An empty segment stops here, which is what lets the callers take samples.back() after this
    // check.
    if (samples.empty()) stopFormatFault(fileName, metaLine, "data", "the segment holds no state");
    const KeywordValue& startText = meta.find("START_TIME")->second;
    const KeywordValue& stopText = meta.find("STOP_TIME")->second;
    const DaySeconds start = parseEpoch(startText.value, fileName, startText.line, "START_TIME");
    const DaySeconds stop = parseEpoch(stopText.value, fileName, stopText.line, "STOP_TIME");
    for (std::size_t k = 0; k < samples.size(); ++k) {
        const OrbitSample& s = samples[k];
        // Written as a negated "greater than", so an epoch equal to the one before fails too.
        if (k > 0 && !(secondsBetween(s.epoch, samples[k - 1].epoch) > 0.0)) {
            stopFormatFault(fileName, s.line, "epoch", "the epoch is not later than that of the state before");
        }
        // Only the first state is compared with the previous segment's last epoch, and equality is
        // allowed, so consecutive segments may share a boundary epoch.
        if (k == 0 && previousEnd && secondsBetween(s.epoch, *previousEnd) < 0.0) {
            stopFormatFault(fileName, s.line, "epoch", "the epoch is earlier than the end of the segment before");
        }
        // Epochs up to a microsecond outside START_TIME or STOP_TIME are still accepted.
        const double tolerance = 1e-6;
        if (secondsBetween(s.epoch, start) < -tolerance || secondsBetween(stop, s.epoch) < -tolerance) {
            stopFormatFault(fileName, s.line, "epoch", "the epoch lies outside the segment's START_TIME .. STOP_TIME");
        }
    }
}

// ---- KVN ----

OemMessage parseKvn(std::string_view text, const std::string& fileName) {
    // A line-by-line state machine: Header until the first META_START, then Metadata until
    // META_STOP, then Data; covariance blocks are skipped entirely.
    OemMessage message;
    KeywordBlock header;
    KeywordBlock meta;
    std::int64_t metaLine = 0;
    enum class Part { Header, Metadata, Data, Covariance } part = Part::Header;
    // The segment being filled; it is empty in the header and metadata and is set at META_STOP.
    std::optional<OemSegment> segment;
    std::optional<DaySeconds> previousEnd;
    std::int64_t lastLine = 0;

    // Runs at each META_START and at the end of the text: it checks the open segment, remembers
    // its last epoch for the next segment and moves it into the message.
    const auto closeSegment = [&]() {
        if (!segment) return;
        checkSegmentStates(*segment, meta, fileName, metaLine, previousEnd);
        previousEnd = segment->states.samples.back().epoch;
        message.segments.push_back(std::move(*segment));
        segment.reset();
    };
    // Header keywords are checked only on leaving the header, at the first META_START, or at the
    // end of a message that has no segment.
    const auto checkHeader = [&](std::int64_t line) {
        required(header, "CCSDS_OEM_VERS", fileName, line, "header");
        required(header, "CREATION_DATE", fileName, line, "header");
        required(header, "ORIGINATOR", fileName, line, "header");
    };

    for (const NumberedLine& numbered : splitNumberedLines(text)) {
        lastLine = numbered.number;
        const std::string_view line = trimBlanks(numbered.text);
        // COMMENT lines are skipped in every part, data included.
        if (line.empty() || line.starts_with("COMMENT")) continue;
        if (line == "META_START") {
            if (part == Part::Header) checkHeader(numbered.number);
            // A second META_START closes the segment before it, so that segment's states are
            // checked against its own metadata before meta is cleared.
            closeSegment();
            part = Part::Metadata;
            meta.clear();
            metaLine = numbered.number;
            continue;
        }
        if (line == "META_STOP") {
            if (part != Part::Metadata) stopFormatFault(fileName, numbered.number, "META_STOP", "no META_START before it");
            // The segment is built here, once the whole metadata block is known.
            segment = segmentFromMetadata(meta, fileName, metaLine);
            part = Part::Data;
            continue;
        }
        if (line == "COVARIANCE_START") {
            part = Part::Covariance;
            continue;
        }
        if (line == "COVARIANCE_STOP") {
            part = Part::Data;
            continue;
        }
        if (part == Part::Covariance) continue;
        if (part == Part::Header || part == Part::Metadata) {
            const std::size_t equals = line.find('=');
            if (equals == std::string_view::npos) {
                if (part == Part::Header) {
                    stopFormatFault(fileName, numbered.number, "", "a header line that is not KEYWORD = value");
                }
                stopFormatFault(fileName, numbered.number, "", "a metadata line that is not KEYWORD = value");
            }
            // A later duplicate keyword replaces the earlier value and line.
            const std::string key(trimBlanks(line.substr(0, equals)));
            KeywordBlock& block = part == Part::Header ? header : meta;
            block[key] = {std::string(trimBlanks(line.substr(equals + 1))), numbered.number};
            if (part == Part::Header && numbered.number == 1 && key != "CCSDS_OEM_VERS") {
                stopFormatFault(fileName, 1, "CCSDS_OEM_VERS", "the first keyword of the message is " + key);
            }
            continue;
        }
        // A data line: epoch and six (or nine) numbers.
        const std::vector<std::string_view> fields = splitFields(line);
        // Seven fields are the epoch and position/velocity, while ten add three numbers that are
        // never parsed. With fewer fields, the message names the first missing component: two
        // fields (epoch and X) name Y.
        if (fields.size() != 7 && fields.size() != 10) {
            stopFormatFault(fileName, numbered.number, fields.size() < 7 ? kStateFields[fields.size() - 1] : std::string_view("data"),
                            "a state line holds " + std::to_string(fields.size()) +
                                " fields; the epoch and six (or nine) numbers are needed");
        }
        OrbitSample sample;
        sample.line = numbered.number;
        sample.epoch = parseEpoch(fields[0], fileName, numbered.number, "epoch");
        for (int c = 0; c < 6; ++c) {
            const auto value = parseFiniteNumber(fields[c + 1]);
            if (!value) {
                stopFormatFault(fileName, numbered.number, kStateFields[c],
                                "\"" + std::string(fields[c + 1]) + "\" is not a finite number");
            }
            (c < 3 ? sample.positionKm[c] : sample.velocityKmPerS[c - 3]) = *value;
        }
        segment->states.samples.push_back(sample);
    }
    // At the end of the text, a message still in its header has the header checked first, so a
    // missing header keyword is reported before the missing segment.
    if (part == Part::Header) {
        checkHeader(lastLine);
        stopFormatFault(fileName, lastLine, "META_START", "the message holds no segment");
    }
    if (part == Part::Metadata) stopFormatFault(fileName, lastLine, "META_STOP", "the last metadata block is not closed");
    if (part == Part::Covariance) {
        stopFormatFault(fileName, lastLine, "COVARIANCE_STOP", "the covariance block is not closed");
    }
    // The last segment has no META_START after it, so it is closed here.
    closeSegment();
    // The header was checked on leaving it, so both keywords are present.
    message.version = header.find("CCSDS_OEM_VERS")->second.value;
    message.originator = header.find("ORIGINATOR")->second.value;
    return message;
}

// ---- XML ----

// 1-based line of a node from its offset in the text.
struct LineIndex {
    // The offset at which each line starts; the first line starts at 0.
    std::vector<std::size_t> starts;
    explicit LineIndex(std::string_view text) {
        starts.push_back(0);
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\n') starts.push_back(i + 1);
        }
    }
    std::int64_t lineOf(std::ptrdiff_t offset) const {
        if (offset < 0) return 0;
        const auto it = std::upper_bound(starts.begin(), starts.end(), static_cast<std::size_t>(offset));
        return static_cast<std::int64_t>(it - starts.begin());
    }
};

// The text of the node's character data with blanks trimmed; a null node gives empty text.
std::string nodeText(const pugi::xml_node& node) { return std::string(trimBlanks(node.child_value())); }

OemMessage parseXml(std::string_view text, const std::string& fileName) {
    // The index is built before parsing so that a parse error's offset can be reported as a line.
    const LineIndex lines(text);
    pugi::xml_document document;
    const pugi::xml_parse_result parsed = document.load_buffer(text.data(), text.size());
    if (!parsed) {
        stopFormatFault(fileName, lines.lineOf(parsed.offset), "", std::string("not well-formed XML: ") + parsed.description());
    }
    const pugi::xml_node root = document.child("oem");
    if (!root) stopFormatFault(fileName, 1, "oem", "the XML message has no <oem> root element");
    OemMessage message;
    // Here the version comes from the root's attribute, not from a CCSDS_OEM_VERS keyword as in
    // KVN.
    message.version = root.attribute("version").value();
    if (message.version.empty()) {
        stopFormatFault(fileName, lines.lineOf(root.offset_debug()), "version", "the <oem> element has no version");
    }
    const pugi::xml_node header = root.child("header");
    // Without a <header> element, the fault points at the <oem> line.
    const std::int64_t headerLine = lines.lineOf((header ? header : root).offset_debug());
    for (std::string_view key : {std::string_view("CREATION_DATE"), std::string_view("ORIGINATOR")}) {
        if (!header || !header.child(std::string(key).c_str())) {
            stopFormatFault(fileName, headerLine, key, "the mandatory keyword is missing from the header");
        }
    }
    message.originator = nodeText(header.child("ORIGINATOR"));
    const pugi::xml_node body = root.child("body");
    std::optional<DaySeconds> previousEnd;
    // A missing <body> is a null node whose children are null too, so the loop runs zero times and
    // the empty-message check below stops the run.
    for (pugi::xml_node segmentNode = body.child("segment"); segmentNode;
         segmentNode = segmentNode.next_sibling("segment")) {
        const pugi::xml_node metaNode = segmentNode.child("metadata");
        const std::int64_t metaLine = lines.lineOf((metaNode ? metaNode : segmentNode).offset_debug());
        KeywordBlock meta;
        // Non-element children and COMMENT elements are skipped; every other element becomes a
        // keyword, and a duplicate keeps the last value.
        for (pugi::xml_node item = metaNode.first_child(); item; item = item.next_sibling()) {
            if (item.type() != pugi::node_element || std::string_view(item.name()) == "COMMENT") continue;
            meta[item.name()] = {nodeText(item), lines.lineOf(item.offset_debug())};
        }
        OemSegment segment = segmentFromMetadata(meta, fileName, metaLine);
        const pugi::xml_node data = segmentNode.child("data");
        // Only <stateVector> children are read; other elements of <data> are ignored.
        for (pugi::xml_node state = data.child("stateVector"); state; state = state.next_sibling("stateVector")) {
            OrbitSample sample;
            sample.line = lines.lineOf(state.offset_debug());
            const pugi::xml_node epoch = state.child("EPOCH");
            if (!epoch) stopFormatFault(fileName, sample.line, "EPOCH", "the state vector has no epoch");
            sample.epoch = parseEpoch(nodeText(epoch), fileName, lines.lineOf(epoch.offset_debug()), "EPOCH");
            for (int c = 0; c < 6; ++c) {
                const std::string name(kStateFields[c]);
                const pugi::xml_node field = state.child(name.c_str());
                if (!field) stopFormatFault(fileName, sample.line, name, "the state vector lacks this component");
                const std::string valueText = nodeText(field);
                const auto value = parseFiniteNumber(valueText);
                if (!value) {
                    stopFormatFault(fileName, lines.lineOf(field.offset_debug()), name,
                                    "\"" + valueText + "\" is not a finite number");
                }
                (c < 3 ? sample.positionKm[c] : sample.velocityKmPerS[c - 3]) = *value;
            }
            segment.states.samples.push_back(sample);
        }
        // The same checks and ordering as in KVN, run once all of the segment's states are read.
        checkSegmentStates(segment, meta, fileName, metaLine, previousEnd);
        previousEnd = segment.states.samples.back().epoch;
        message.segments.push_back(std::move(segment));
    }
    if (message.segments.empty()) {
        stopFormatFault(fileName, lines.lineOf(root.offset_debug()), "segment", "the message holds no segment");
    }
    return message;
}

}  // namespace

OemMessage parseOem(std::string_view text, const std::string& fileName) {
    // Only the first 256 characters are looked at; after trimming, '<' means XML, and anything
    // else, empty text included, goes to KVN.
    const std::string_view start = trimBlanks(text.substr(0, std::min<std::size_t>(text.size(), 256)));
    if (!start.empty() && start.front() == '<') return parseXml(text, fileName);
    return parseKvn(text, fileName);
}

OemMessage readOemFile(const std::string& fileName) {
    return parseOem(readWholeTextFile(fileName, "OEM file"), fileName);
}

// The size of the interpolation window, taken from the first segment alone. No INTERPOLATION, or
// LAGRANGE or HERMITE, gives degree + 1 (degree 7 gives 8), or 4 when no degree was given. LINEAR
// gives 2, and any other method stops the run at the first state's line.
std::int32_t oemInterpolationPoints(const OemMessage& message, const std::string& fileName) {
    const OemSegment& first = message.segments.front();
    const std::int32_t degree = first.interpolationDegree;
    if (first.interpolation.empty()) return degree > 0 ? degree + 1 : 4;
    if (first.interpolation == "LINEAR") return 2;
    if (first.interpolation == "LAGRANGE" || first.interpolation == "HERMITE") return degree > 0 ? degree + 1 : 4;
    stopFormatFault(fileName, first.states.samples.front().line, "INTERPOLATION",
                    "the interpolation \"" + first.interpolation + "\" is not taken (LAGRANGE, HERMITE or LINEAR)");
}

// The whole text is built in memory first and then handed to writeWholeFile.
void writeOemFile(const std::string& fileName, const OemWriteHeader& header, const OrbitSegment& segment) {
    std::ostringstream text;
    writeOemKvn(text, header, segment);
    writeWholeFile(fileName, text.str(), "OEM file");
}

void writeOemKvn(std::ostream& out, const OemWriteHeader& header, const OrbitSegment& segment) {
    std::string creation = header.creationDate;
    // An empty creation date is replaced by the current UTC time, to the second.
    if (creation.empty()) {
        const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
        std::tm utc{};
        gmtime_r(&now, &utc);
        char buffer[32];
        std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%S", &utc);
        creation = buffer;
    }
    const auto epochText = [](const DaySeconds& t) {
        return formatIsoUtc(UtcInstant{t.day, t.seconds}, 9, false);
    };
    // The header always states version 2.0, centre EARTH and LAGRANGE interpolation, whatever the
    // segment holds.
    out << "CCSDS_OEM_VERS = 2.0\n";
    if (!header.comment.empty()) out << "COMMENT " << header.comment << '\n';
    out << "CREATION_DATE = " << creation << '\n';
    out << "ORIGINATOR = " << header.originator << "\n\n";
    out << "META_START\n";
    out << "OBJECT_NAME = " << header.objectName << '\n';
    out << "OBJECT_ID = " << header.objectId << '\n';
    out << "CENTER_NAME = EARTH\n";
    out << "REF_FRAME = " << orbitFrameName(segment.frame) << '\n';
    out << "TIME_SYSTEM = " << orbitTimeSystemName(segment.timeSystem) << '\n';
    // START_TIME and STOP_TIME are the first and last sample epochs; an empty segment writes
    // neither, and the readers above require both.
    if (!segment.samples.empty()) {
        out << "START_TIME = " << epochText(segment.samples.front().epoch) << '\n';
        out << "STOP_TIME = " << epochText(segment.samples.back().epoch) << '\n';
    }
    out << "INTERPOLATION = LAGRANGE\n";
    out << "INTERPOLATION_DEGREE = " << header.interpolationDegree << '\n';
    out << "META_STOP\n\n";
    // Each state is one line: the epoch and six numbers in their shortest round-trip text, which
    // from_chars reads back as the same doubles.
    for (const OrbitSample& s : segment.samples) {
        out << epochText(s.epoch);
        for (double x : s.positionKm) out << ' ' << shortestDecimal(x);
        for (double x : s.velocityKmPerS) out << ' ' << shortestDecimal(x);
        out << '\n';
    }
}

}  // namespace navlo
