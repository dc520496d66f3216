/*
 * Reads satellite element sets from a file in TLE text (two- or three-line) or in one of the OMM
 * forms (KVN, CSV, JSON, XML) and turns them into SGP4 inputs. readElementSets picks the form from
 * the first characters of the text. Each OMM reader gathers one record's fields as text into a
 * RecordFields map. elementSetOfRecord checks and converts those fields through RecordBuilder,
 * whose thrown FieldFault addRecord turns into a run stop that names the file, record, line and
 * field. TLE sets keep their element lines, so sgp4Elements and tleEntry can parse them again.
 */
#include "formats/element_sets.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <utility>

#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include "diagnostics/console.hpp"
#include "diagnostics/run_stop.hpp"
#include "diagnostics/text_fields.hpp"
#include "time/iso_time.hpp"
#include "time/time_constants.hpp"
#include "io/output_file.hpp"

namespace navlo {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRadiansPerDegreeExact = kPi / 180.0;
// Epochs are kept as whole microseconds of a day, so a rounding up to the day's end carries into
// the next day exactly.
constexpr std::int64_t kMicrosecondsPerDay = 86400000000LL;
constexpr std::int64_t kModelEpochMjd = 33281;  // 1949-12-31, day 0 of the model's epochs
constexpr double kMjdOffset = 2400000.5;         // JD - MJD

// ---------------------------------------------------------------------------
// Faults and their messages.

// A field that cannot be used; `line` when the form has lines.
struct FieldFault {
    // The field's key as the record writes it, or a placeholder such as "(line)" or "(row)" when
    // no single field is at fault.
    std::string field;
    std::string text;
    // When this is empty, stopOnRecord uses the line where the record starts.
    std::optional<std::size_t> line;
};

// Where a record lies and what it is, for messages.
struct RecordPlace {
    std::size_t ordinal = 0;  // 1-based place in the file
    std::optional<std::size_t> line;
    std::string catalogueNumber;  // as written, empty when not read
    // When empty, the message prints "unread".
    std::optional<std::string> name;
};

[[noreturn]] void stopOnRecord(const std::string& fileName, ElementSetForm form, const RecordPlace& place,
                               const FieldFault& fault) {
    std::string record = "record " + std::to_string(place.ordinal) + " (NORAD_CAT_ID " +
                         (place.catalogueNumber.empty() ? std::string("unread") : place.catalogueNumber) +
                         ", OBJECT_NAME " + (place.name ? "\"" + *place.name + "\"" : std::string("unread")) + ")";
    // The fault's own line is preferred over the record's first line, so a bad field is pointed to
    // exactly.
    const std::optional<std::size_t> line = fault.line ? fault.line : place.line;
    if (line) record += ", line " + std::to_string(*line);
    const std::string head =
        "error: element set file \"" + fileName + "\" (" + std::string(elementSetFormName(form)) + "), " + record + ":";
    const std::string detail = "field " + fault.field + ": " + fault.text + "; nothing is read from the file.";
    writeList({head});
    writeList({detail});
    stopRun(kExitRunError, head + " " + detail);
}

// For faults of the file as a whole, where no record can be named.
[[noreturn]] void stopOnFile(const std::string& detail) {
    writeList({"error: " + detail});
    stopRun(kExitRunError, "error: " + detail);
}

// ---------------------------------------------------------------------------
// Numbers, dates.

std::optional<double> parseReal(std::string_view text) {
    text = trimBlanks(text);
    // std::from_chars does not accept a leading '+', so it is removed first; a lone "+" is then
    // empty and rejected.
    if (!text.empty() && text[0] == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    double value = 0.0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be consumed, so "1.5x" fails. Results that are not finite are rejected
    // as well.
    if (result.ec != std::errc() || result.ptr != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::int64_t> parseInteger(std::string_view text) {
    text = trimBlanks(text);
    if (!text.empty() && text[0] == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::int64_t value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // Trailing text fails, and so does a value too large for int64, which from_chars reports as
    // out of range.
    if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

// An OMM epoch to the microsecond (catalogues write at most six digits of
// the second); a rounding up to the day's end carries into the next day.
struct UtcEpoch {
    std::int64_t mjdDay = 0;
    std::int64_t microsecondsOfDay = 0;
};

std::optional<UtcEpoch> epochOfText(std::string_view text, std::string& error) {
    const IsoUtcParse parse = parseIsoUtc(trimBlanks(text));
    if (!parse.ok) {
        error = parse.error;
        return std::nullopt;
    }
    // Rounds to the microsecond: 86399.9999996 s gives 86400000000 µs, which the next lines carry
    // to 0 µs of the following day. A leap-second epoch, with seconds of day at or above 86400,
    // keeps its count past the day's end.
    UtcEpoch epoch{parse.instant.mjdDay, std::llround(parse.instant.secondsOfDay * 1e6)};
    if (parse.instant.secondsOfDay < kSecondsPerDay && epoch.microsecondsOfDay >= kMicrosecondsPerDay) {
        epoch.microsecondsOfDay -= kMicrosecondsPerDay;
        ++epoch.mjdDay;
    }
    return epoch;
}

// ---------------------------------------------------------------------------
// One record's fields, from any OMM form, into an element set.

struct RecordFields {
    // Field text keyed by name, as written. A key given twice in one record keeps its last value.
    std::map<std::string, std::string> values;
    std::map<std::string, std::size_t> lines;  // line of a field, where the form has lines
    RecordPlace place;

    const std::string* find(const std::string& key) const {
        const auto it = values.find(key);
        return it == values.end() ? nullptr : &it->second;
    }
    // Fields with no line of their own fall back to the record's line.
    std::optional<std::size_t> lineOf(const std::string& key) const {
        const auto it = lines.find(key);
        if (it == lines.end()) return place.line;
        return it->second;
    }
};

class RecordBuilder {
public:
    // Keeps a reference, so the fields must outlive the builder.
    explicit RecordBuilder(const RecordFields& fields) : fields_(fields) {}

    // The raw text of a mandatory field.
    const std::string& text(const std::string& key) const {
        const std::string* value = fields_.find(key);
        // Absent and blank fields both count as missing and are reported at the record's line,
        // since a missing field has no line.
        if (value == nullptr || trimBlanks(*value).empty()) throw FieldFault{key, "missing", fields_.place.line};
        return *value;
    }
    double real(const std::string& key) const {
        const std::string& value = text(key);
        const auto number = parseReal(value);
        // A value that is not a number is reported at the field's own line, through fault.
        if (!number) throw fault(key, "\"" + value + "\" is not a number");
        return *number;
    }
    // A blank value yields the fallback, but a present value that is not a number still throws.
    double realOr(const std::string& key, double fallback) const { return present(key) ? real(key) : fallback; }
    std::int64_t integer(const std::string& key) const {
        const std::string& value = text(key);
        const auto number = parseInteger(value);
        if (!number) throw fault(key, "\"" + value + "\" is not a whole number");
        return *number;
    }
    std::int64_t integerOr(const std::string& key, std::int64_t fallback) const {
        return present(key) ? integer(key) : fallback;
    }
    bool present(const std::string& key) const {
        const std::string* value = fields_.find(key);
        return value != nullptr && !trimBlanks(*value).empty();
    }
    // Only builds the fault; the caller throws it.
    FieldFault fault(const std::string& key, const std::string& what) const {
        return FieldFault{key, what, fields_.lineOf(key)};
    }

private:
    const RecordFields& fields_;
};

// A metadata field that, when given, must hold one of the accepted values.
void checkKeyword(const RecordBuilder& b, const std::string& key, std::initializer_list<std::string_view> accepted) {
    // Absent metadata passes. A present value must equal one of the accepted values after
    // trimming, letter case included, or the fault lists them all: "GPS" is not supported (SGP4 or
    // SGP/SGP4 expected).
    if (!b.present(key)) return;
    const std::string value(trimBlanks(b.text(key)));
    for (const std::string_view a : accepted) {
        if (value == a) return;
    }
    std::string list;
    for (const std::string_view a : accepted) list += (list.empty() ? "" : " or ") + std::string(a);
    throw b.fault(key, "\"" + value + "\" is not supported (" + list + " expected)");
}

// Every failed check throws a FieldFault, which addRecord catches.
ElementSet elementSetOfRecord(const RecordFields& fields, ElementSetForm form) {
    const RecordBuilder b(fields);
    ElementSet set;
    set.form = form;
    set.catalogueNumber = b.integer("NORAD_CAT_ID");
    // Zero, negative and oversized catalogue numbers stop the record.
    if (set.catalogueNumber < 1 || set.catalogueNumber > kMaxCatalogueNumber) {
        throw b.fault("NORAD_CAT_ID", std::to_string(set.catalogueNumber) + " is outside 1 ... 999999999");
    }
    if (b.present("OBJECT_NAME")) set.name = std::string(trimBlanks(b.text("OBJECT_NAME")));
    if (b.present("OBJECT_ID")) set.internationalDesignator = std::string(trimBlanks(b.text("OBJECT_ID")));
    // These four keys are checked only when present.
    checkKeyword(b, "MEAN_ELEMENT_THEORY", {"SGP4", "SGP/SGP4"});
    checkKeyword(b, "TIME_SYSTEM", {"UTC"});
    checkKeyword(b, "REF_FRAME", {"TEME"});
    checkKeyword(b, "CENTER_NAME", {"EARTH"});

    const std::string& epochText = b.text("EPOCH");
    std::string epochError;
    const auto epoch = epochOfText(epochText, epochError);
    // The message quotes both the text and the date parser's own error.
    if (!epoch) throw b.fault("EPOCH", "\"" + epochText + "\" is not a date (" + epochError + ")");
    set.epochMjdDay = epoch->mjdDay;
    // Seconds are taken from whole microseconds, so they carry at most six decimals.
    set.epochSecondsOfDay = static_cast<double>(epoch->microsecondsOfDay) / 1e6;

    set.meanMotionRevPerDay = b.real("MEAN_MOTION");
    // A mean motion of zero or below, and an eccentricity outside [0, 1), stop the record.
    if (!(set.meanMotionRevPerDay > 0.0)) throw b.fault("MEAN_MOTION", "must be positive");
    set.eccentricity = b.real("ECCENTRICITY");
    if (!(set.eccentricity >= 0.0 && set.eccentricity < 1.0)) throw b.fault("ECCENTRICITY", "must lie in [0, 1)");
    set.inclinationDeg = b.real("INCLINATION");
    set.raanDeg = b.real("RA_OF_ASC_NODE");
    set.argPericentreDeg = b.real("ARG_OF_PERICENTER");
    set.meanAnomalyDeg = b.real("MEAN_ANOMALY");
    set.bstar = b.real("BSTAR");
    // Absent rates of the mean motion default to 0.
    set.meanMotionDotRevPerDay2 = b.realOr("MEAN_MOTION_DOT", 0.0);
    set.meanMotionDdotRevPerDay3 = b.realOr("MEAN_MOTION_DDOT", 0.0);
    const std::int64_t ephemerisType = b.integerOr("EPHEMERIS_TYPE", 0);
    // Only element-set types 0 and 2 are accepted; a missing type counts as 0.
    if (ephemerisType != 0 && ephemerisType != 2) {
        throw b.fault("EPHEMERIS_TYPE", std::to_string(ephemerisType) + " is not an SGP4 element set (0 or 2)");
    }
    set.ephemerisType = static_cast<std::int32_t>(ephemerisType);
    if (b.present("CLASSIFICATION_TYPE")) {
        const std::string_view c = trimBlanks(b.text("CLASSIFICATION_TYPE"));
        // The classification must be exactly one character after trimming.
        if (c.size() != 1) throw b.fault("CLASSIFICATION_TYPE", "\"" + std::string(c) + "\" is not one letter");
        set.classification = c[0];
    }
    set.elementSetNumber = b.integerOr("ELEMENT_SET_NO", 0);
    set.revolutionNumber = b.integerOr("REV_AT_EPOCH", 0);
    return set;
}

// Reads what the message of a faulty record names before building it.
void notePlace(RecordFields& fields) {
    // Copies the number and name as text, unchecked, so a record that fails later can still be
    // named in the message.
    if (const std::string* number = fields.find("NORAD_CAT_ID")) {
        fields.place.catalogueNumber = std::string(trimBlanks(*number));
    }
    if (const std::string* name = fields.find("OBJECT_NAME")) fields.place.name = std::string(trimBlanks(*name));
}

void addRecord(std::vector<ElementSet>& sets, RecordFields& fields, ElementSetForm form,
               const std::string& fileName) {
    // The place is noted before the build, which may throw.
    notePlace(fields);
    try {
        sets.push_back(elementSetOfRecord(fields, form));
    } catch (const FieldFault& fault) {
        // stopOnRecord does not return, so one bad record ends the whole read.
        stopOnRecord(fileName, form, fields.place, fault);
    }
}

std::size_t lineOfOffset(std::string_view text, std::size_t offset) {
    offset = std::min(offset, text.size());
    return 1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}

// Line numbers of offsets met in increasing order, without counting again
// from the start.
class LineCounter {
public:
    explicit LineCounter(std::string_view text) : text_(text) {}
    std::size_t lineOf(std::size_t offset) {
        offset = std::min(offset, text_.size());
        // An offset smaller than the last one restarts the count from the top. Results stay right;
        // only the saving of work is lost.
        if (offset < offset_) {
            offset_ = 0;
            line_ = 1;
        }
        // Only the newlines between the previous offset and this one are counted.
        line_ += static_cast<std::size_t>(std::count(text_.begin() + static_cast<std::ptrdiff_t>(offset_),
                                                     text_.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
        offset_ = offset;
        return line_;
    }

private:
    std::string_view text_;
    std::size_t offset_ = 0;
    std::size_t line_ = 1;
};

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // Removing the carriage return makes CRLF files split like LF files. A last line without a
        // newline is still kept.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The record a file ends in, for the message of a truncated file: its place
// (count of `opener` before the fault), the last catalogue number, name and
// field name written in it.
RecordPlace placeOfTruncation(std::string_view text, std::size_t offset, std::string_view opener,
                              std::string_view nameKey, std::string_view numberKey, std::string& lastField,
                              bool json) {
    RecordPlace place;
    offset = std::min(offset, text.size());
    const std::string_view before = text.substr(0, offset);
    std::size_t start = 0;
    // Each opener before the offset counts as one record start. The record's text runs from the
    // last of them up to the offset.
    for (std::size_t at = before.find(opener); at != std::string_view::npos; at = before.find(opener, at + 1)) {
        ++place.ordinal;
        start = at;
    }
    // A fault before any opener is placed in record 1.
    if (place.ordinal == 0) place.ordinal = 1;
    place.line = lineOfOffset(text, offset);
    const std::string_view record = before.substr(start);
    // The value written after a key: "KEY": value (JSON) or <KEY>value< (XML).
    const auto valueOf = [&](std::string_view key) -> std::optional<std::string> {
        const std::string pattern = json ? "\"" + std::string(key) + "\"" : "<" + std::string(key) + ">";
        // rfind takes the last value written for the key inside the cut record.
        const auto at = record.rfind(pattern);
        if (at == std::string_view::npos) return std::nullopt;
        std::size_t k = at + pattern.size();
        if (json) {
            while (k < record.size() && (record[k] == ' ' || record[k] == ':' || record[k] == '\n')) ++k;
            if (k < record.size() && record[k] == '"') ++k;
        }
        // A JSON value ends at a quote, comma, newline or brace, an XML value at the next '<'. No
        // end means the value itself was cut, and none is returned.
        const std::size_t end = record.find_first_of(json ? "\",\n}" : "<", k);
        if (end == std::string_view::npos) return std::nullopt;
        return std::string(record.substr(k, end - k));
    };
    if (auto number = valueOf(numberKey)) place.catalogueNumber = *number;
    place.name = valueOf(nameKey);
    // The last field name opened before the end.
    const std::size_t key = json ? record.rfind("\":") : record.rfind('<');
    if (key != std::string_view::npos) {
        if (json) {
            const std::size_t open = record.rfind('"', key - 1);
            if (open != std::string_view::npos) lastField = std::string(record.substr(open + 1, key - open - 1));
        } else {
            const std::size_t end = record.find_first_of("> /", key + 1);
            lastField = std::string(record.substr(key + 1, (end == std::string_view::npos ? record.size() : end) - key - 1));
            if (!lastField.empty() && lastField[0] == '/') lastField.erase(0, 1);
        }
    }
    return place;
}

// ---------------------------------------------------------------------------
// The OMM forms.

std::vector<ElementSet> readKvn(const std::string& text, const std::string& fileName) {
    std::vector<ElementSet> sets;
    const std::vector<std::string> lines = splitLines(text);
    RecordFields fields;
    bool open = false;
    // Adds the open record, if any. addRecord stops the run on a faulty record.
    const auto close = [&] {
        if (open) addRecord(sets, fields, ElementSetForm::ommKvn, fileName);
        open = false;
    };
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const std::string_view line = trimBlanks(lines[k]);
        // Blank lines and COMMENT lines are passed over anywhere in the file.
        if (line.empty() || line.rfind("COMMENT", 0) == 0) continue;
        const auto equals = line.find('=');
        const std::string key(trimBlanks(line.substr(0, equals == std::string_view::npos ? 0 : equals)));
        // A line without '=' or with nothing before it stops the run. Before any record is open,
        // the fault names the record that would come next and this line.
        if (equals == std::string_view::npos || key.empty()) {
            RecordPlace place = fields.place;
            if (!open) place.ordinal = sets.size() + 1;
            if (!open) place.line = k + 1;
            stopOnRecord(fileName, ElementSetForm::ommKvn, place,
                         FieldFault{"(line)", "\"" + std::string(line) + "\" is not KEY = value", k + 1});
        }
        std::string_view value = trimBlanks(line.substr(equals + 1));
        // A unit in brackets after the value.
        if (!value.empty() && value.back() == ']') {
            const auto bracket = value.rfind('[');
            if (bracket != std::string_view::npos) value = trimBlanks(value.substr(0, bracket));
        }
        // CCSDS_OMM_VERS closes the record before it and starts a new one. The first key of the
        // file also opens a record even when it is another key, so each record after the first
        // needs that key at its start.
        if (key == "CCSDS_OMM_VERS" || !open) {
            if (key == "CCSDS_OMM_VERS" || !open) close();
            fields = RecordFields{};
            fields.place.ordinal = sets.size() + 1;
            fields.place.line = k + 1;
            open = true;
        }
        // A key repeated inside one record overwrites the earlier value.
        fields.values[key] = std::string(value);
        fields.lines[key] = k + 1;
    }
    // The last record has no key after it to close it, so it is closed here. A file with no keys
    // gives no sets.
    close();
    return sets;
}

// Splits a CSV row: fields separated by commas, a field in double quotes may
// hold commas and doubled quotes.
std::vector<std::string> splitCsvRow(std::string_view row) {
    std::vector<std::string> cells;
    std::string cell;
    bool quoted = false;
    // Example: a,"b,""c""",d gives the cells a, b,"c" and d. A quote that is never closed takes
    // the rest of the row, and a trailing comma gives a last empty cell.
    for (std::size_t k = 0; k < row.size(); ++k) {
        const char c = row[k];
        if (quoted) {
            if (c == '"' && k + 1 < row.size() && row[k + 1] == '"') {
                cell += '"';
                ++k;
            } else if (c == '"') {
                quoted = false;
            } else {
                cell += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            cells.push_back(std::move(cell));
            cell.clear();
        } else {
            cell += c;
        }
    }
    cells.push_back(std::move(cell));
    return cells;
}

std::vector<ElementSet> readCsv(const std::string& text, const std::string& fileName) {
    std::vector<ElementSet> sets;
    const std::vector<std::string> lines = splitLines(text);
    std::vector<std::string> header;
    std::size_t ordinal = 0;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        if (trimBlanks(lines[k]).empty()) continue;
        std::vector<std::string> cells = splitCsvRow(lines[k]);
        // The first non-blank line is the header. Its names are trimmed; data cells are left as
        // they are for the number parsers to trim.
        if (header.empty()) {
            for (std::string& cell : cells) header.emplace_back(trimBlanks(cell));
            continue;
        }
        RecordFields fields;
        // The ordinal counts data rows only, not the header.
        fields.place.ordinal = ++ordinal;
        fields.place.line = k + 1;
        // The fields are filled before the count check so that notePlace can name the record in
        // the message.
        for (std::size_t c = 0; c < header.size() && c < cells.size(); ++c) {
            fields.values[header[c]] = cells[c];
        }
        if (cells.size() != header.size()) {
            notePlace(fields);
            // A short row is blamed on its first missing column: with 10 header names and 8 cells,
            // the fault names header[8], the ninth column.
            const bool few = cells.size() < header.size();
            stopOnRecord(fileName, ElementSetForm::ommCsv, fields.place,
                         FieldFault{few ? header[cells.size()] : "(row)",
                                    "the row holds " + std::to_string(cells.size()) + " columns, the header " +
                                        std::to_string(header.size()),
                                    k + 1});
        }
        addRecord(sets, fields, ElementSetForm::ommCsv, fileName);
    }
    return sets;
}

// The text of a JSON value: strings as they are, numbers as written back.
std::optional<std::string> jsonText(const nlohmann::json& value) {
    if (value.is_string()) return value.get<std::string>();
    // Numbers are written back by dump, so their text follows the library's formatting rather than
    // the file's.
    if (value.is_number()) return value.dump();
    return std::nullopt;
}

std::vector<ElementSet> readJson(const std::string& text, const std::string& fileName) {
    nlohmann::json document;
    try {
        document = nlohmann::json::parse(text);
    } catch (const nlohmann::json::parse_error& error) {
        std::string lastField;
        // The place is looked up one byte before the byte the parser reports, clamped to 0.
        const RecordPlace place =
            placeOfTruncation(text, error.byte == 0 ? 0 : error.byte - 1, "{", "OBJECT_NAME", "NORAD_CAT_ID",
                              lastField, true);
        // A reported byte at or past the end of the text means the file was cut inside a record.
        const bool ended = error.byte >= text.size();
        stopOnRecord(fileName, ElementSetForm::ommJson, place,
                     FieldFault{lastField.empty() ? "(none)" : lastField,
                                ended ? "the file ends inside the record" : "the JSON does not parse (byte " +
                                                                                std::to_string(error.byte) + ")",
                                place.line});
    }
    std::vector<ElementSet> sets;
    const auto readObject = [&](const nlohmann::json& object, std::size_t ordinal) {
        RecordFields fields;
        fields.place.ordinal = ordinal;
        // An element that is not an object stops the run with no number or name, since none can be
        // read from it.
        if (!object.is_object()) {
            stopOnRecord(fileName, ElementSetForm::ommJson, fields.place,
                         FieldFault{"(record)", "the record is not a JSON object", std::nullopt});
        }
        for (const auto& [key, value] : object.items()) {
            // A null value counts as absent, so a mandatory field given as null is reported as
            // missing.
            if (value.is_null()) continue;
            if (auto valueText = jsonText(value)) {
                fields.values[key] = *valueText;
            } else {
                notePlace(fields);
                stopOnRecord(fileName, ElementSetForm::ommJson, fields.place,
                             FieldFault{key, "is neither a number nor a string", std::nullopt});
            }
        }
        addRecord(sets, fields, ElementSetForm::ommJson, fileName);
    };
    // A top-level array is read as one record per element, in order. Anything else is a single
    // record.
    if (document.is_array()) {
        std::size_t ordinal = 0;
        for (const auto& object : document) readObject(object, ++ordinal);
    } else {
        readObject(document, 1);
    }
    return sets;
}

std::vector<ElementSet> readXml(const std::string& text, const std::string& fileName) {
    pugi::xml_document document;
    const pugi::xml_parse_result result = document.load_buffer(text.data(), text.size());
    if (!result) {
        std::string lastField;
        // A negative parser offset is clamped to 0.
        const auto offset = static_cast<std::size_t>(std::max<std::ptrdiff_t>(result.offset, 0));
        const RecordPlace place =
            placeOfTruncation(text, offset, "<segment", "OBJECT_NAME", "NORAD_CAT_ID", lastField, false);
        // A file cut short leaves elements open at its end.
        const bool ended = offset + 1 >= text.size() || trimBlanks(std::string_view(text).substr(offset)).empty() ||
                           (result.status == pugi::status_end_element_mismatch &&
                            std::string_view(text).find('<', offset + 1) == std::string_view::npos);
        // The file is judged cut when the fault is at the last byte, only blanks follow it, or a
        // closing-tag mismatch has no later '<'.
        stopOnRecord(fileName, ElementSetForm::ommXml, place,
                     FieldFault{lastField.empty() ? "(none)" : lastField,
                                ended ? "the file ends inside the record"
                                      : std::string("the XML does not parse: ") + result.description(),
                                place.line});
    }
    std::vector<ElementSet> sets;
    std::size_t ordinal = 0;
    LineCounter lines(text);
    // Every segment element at any depth is a record, in document order, so the offsets passed to
    // LineCounter mostly increase.
    for (const pugi::xpath_node& node : document.select_nodes("//segment")) {
        const pugi::xml_node segment = node.node();
        RecordFields fields;
        fields.place.ordinal = ++ordinal;
        // offset_debug gives the element's byte offset, which LineCounter turns into a line.
        fields.place.line = lines.lineOf(static_cast<std::size_t>(segment.offset_debug()));
        const pugi::xml_node data = segment.child("data");
        // Fields come from three blocks. An absent block has no children and adds nothing; a name
        // found in two blocks keeps the later one.
        for (const pugi::xml_node block :
             {segment.child("metadata"), data.child("meanElements"), data.child("tleParameters")}) {
            for (const pugi::xml_node field : block.children()) {
                // Only element children are fields; comments and text nodes are passed over.
                if (field.type() != pugi::node_element) continue;
                fields.values[field.name()] = field.text().as_string();
                fields.lines[field.name()] = lines.lineOf(static_cast<std::size_t>(field.offset_debug()));
            }
        }
        addRecord(sets, fields, ElementSetForm::ommXml, fileName);
    }
    return sets;
}

// ---------------------------------------------------------------------------
// Element lines.

std::string_view columns(std::string_view line, std::size_t first, std::size_t last) {
    // Columns are 1-based and inclusive: columns(line, 10, 17) is substr(9, 8). A line shorter
    // than the last column gives an empty view, which the parsers below reject.
    if (line.size() < last) return {};
    return line.substr(first - 1, last - first + 1);
}

// A field with an implied leading point and a power of ten: " 12345-3".
double packedExponent(std::string_view field) {
    field = trimBlanks(field);
    // A field of fewer than three characters gives 0.
    if (field.size() < 3) return 0.0;
    // The last two characters are a signed power of ten. Example: " 12345-3" gives 0.12345 × 10^-3
    // = 1.2345e-4, and "-12345-3" gives -1.2345e-4.
    std::string mantissa(field.substr(0, field.size() - 2));
    const auto exponent = parseInteger(field.substr(field.size() - 2));
    std::string digits = mantissa;
    std::string sign;
    if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) {
        sign = digits[0] == '-' ? "-" : "";
        digits.erase(0, 1);
    }
    const auto value = parseReal(sign + "0." + digits);
    // An unreadable mantissa or exponent gives 0.
    if (!value || !exponent) return 0.0;
    return *value * std::pow(10.0, static_cast<double>(*exponent));
}

// The element set of a parsed catalogue entry; numbers as written in its lines.
ElementSet elementSetOfEntry(const TYPE_TLE& entry) {
    ElementSet set;
    set.form = ElementSetForm::tle;
    set.catalogueNumber = entry.satNum;
    set.name = std::string(trimTrailingBlanks(entry.name));
    // Both lines are cut to kTleLineLength characters.
    set.tleLine1 = entry.line1.substr(0, kTleLineLength);
    set.tleLine2 = entry.line2.substr(0, kTleLineLength);
    const std::string_view one = set.tleLine1;
    const std::string_view two = set.tleLine2;
    set.internationalDesignator = std::string(trimBlanks(columns(one, 10, 17)));
    // Column 8 holds the classification; a blank column becomes 'U'.
    set.classification = one[7] == ' ' ? 'U' : one[7];
    // Epoch: two-digit year and day of year with its fraction, to the microsecond.
    const std::int64_t year = entry.epochYear < 57 ? 2000 + entry.epochYear : 1900 + entry.epochYear;
    // Columns 21-32 hold the day of the year with its fraction.
    const std::string_view dayText = trimBlanks(columns(one, 21, 32));
    const auto point = dayText.find('.');
    const auto wholeDay = parseInteger(dayText.substr(0, point));
    std::int64_t microseconds = 0;
    if (point != std::string_view::npos && point + 1 < dayText.size()) {
        const std::string_view digits = dayText.substr(point + 1);
        long double fraction = 0.0L;
        long double scale = 0.1L;
        // Each digit's weight is summed in long double and the total rounded to microseconds: ".5"
        // gives 0.5 × 86400000000 = 43200000000 µs, that is 43200 s.
        for (const char c : digits) {
            fraction += scale * (c - '0');
            scale /= 10.0L;
        }
        microseconds = std::llround(fraction * static_cast<long double>(kMicrosecondsPerDay));
    }
    // Day 1 is 1 January. A whole day that cannot be read is taken as day 1.
    set.epochMjdDay = mjdDayOfDate(static_cast<std::int32_t>(year), 1, 1) + wholeDay.value_or(1) - 1;
    // A fraction that rounds up to a full day carries into the next day.
    if (microseconds >= kMicrosecondsPerDay) {
        microseconds -= kMicrosecondsPerDay;
        ++set.epochMjdDay;
    }
    set.epochSecondsOfDay = static_cast<double>(microseconds) / 1e6;
    set.meanMotionDotRevPerDay2 = parseReal(columns(one, 34, 43)).value_or(0.0);
    // Columns 45-52 and 54-61 use the packed exponent form.
    set.meanMotionDdotRevPerDay3 = packedExponent(columns(one, 45, 52));
    set.bstar = packedExponent(columns(one, 54, 61));
    set.ephemerisType = entry.ephType;
    set.elementSetNumber = entry.elementNumber;
    set.inclinationDeg = parseReal(columns(two, 9, 16)).value_or(0.0);
    set.raanDeg = parseReal(columns(two, 18, 25)).value_or(0.0);
    // The eccentricity has an implied leading point: "0006703" gives 0.0006703.
    set.eccentricity = parseReal("0." + std::string(trimBlanks(columns(two, 27, 33)))).value_or(0.0);
    set.argPericentreDeg = parseReal(columns(two, 35, 42)).value_or(0.0);
    set.meanAnomalyDeg = parseReal(columns(two, 44, 51)).value_or(0.0);
    // Every field that fails to parse here becomes 0 rather than stopping the run.
    set.meanMotionRevPerDay = parseReal(columns(two, 53, 63)).value_or(0.0);
    set.revolutionNumber = entry.revNumber;
    return set;
}

bool looksLikeElementLine(std::string_view line, char number) {
    // The line must start with the digit and a blank, and keep at least 68 characters once
    // trailing blanks are removed.
    return line.size() >= 2 && line[0] == number && line[1] == ' ' && trimTrailingBlanks(line).size() >= 68;
}

// Two lines per object, no name lines.
std::vector<ElementSet> readTwoLineSets(const std::string& text, const std::string& fileName) {
    std::vector<ElementSet> sets;
    const std::vector<std::string> lines = splitLines(text);
    std::vector<std::size_t> used;  // indices of the non-blank lines
    for (std::size_t k = 0; k < lines.size(); ++k) {
        if (!trimBlanks(lines[k]).empty()) used.push_back(k);
    }
    // Non-blank lines are taken in pairs: the first and second make object 1, and so on. Blank
    // lines anywhere are ignored.
    for (std::size_t k = 0; k < used.size(); k += 2) {
        // An odd count stops the run. With 5 non-blank lines, the message names object 3 and the
        // fifth line's number.
        if (k + 1 >= used.size()) {
            writeList({"error @subroutine readElementSets."});
            stopOnFile("TLE file \"" + fileName + "\" ends at line " + std::to_string(used[k] + 1) +
                       " after line 1 of object " + std::to_string(k / 2 + 1) + ".");
        }
        TYPE_TLE entry;
        const std::string& first = lines[used[k]];
        const std::string& second = lines[used[k + 1]];
        // Lines are padded to at least kTleLineLength so column reads cannot run short. Longer
        // lines are kept whole for TLE_parse.
        entry.line1 = padText(first, std::max(kTleLineLength, first.size()));
        entry.line2 = padText(second, std::max(kTleLineLength, second.size()));
        if (const auto fault = TLE_parse(entry)) {
            // The fault's element line (1 or 2) picks which of the two file lines is named.
            const std::size_t lineNumber = used[k + static_cast<std::size_t>(fault->elementLine - 1)] + 1;
            writeList({"error @subroutine readElementSets."});
            stopOnFile("TLE file \"" + fileName + "\", line " + std::to_string(lineNumber) + ": " + fault->text + ".");
        }
        // After the parse, both lines are cut or padded to exactly kTleLineLength.
        entry.line1.resize(kTleLineLength, ' ');
        entry.line2.resize(kTleLineLength, ' ');
        sets.push_back(elementSetOfEntry(entry));
    }
    return sets;
}

std::vector<ElementSet> readThreeLineSets(const std::string& fileName) {
    std::vector<TYPE_TLE> catalogue;
    TLE_readFile(-1, catalogue, fileName);
    std::vector<ElementSet> sets;
    sets.reserve(catalogue.size());
    // Catalogue entries are converted one by one, in the order the reader returns them.
    for (const TYPE_TLE& entry : catalogue) sets.push_back(elementSetOfEntry(entry));
    return sets;
}

bool isTwoLineForm(const std::string& text) {
    // Only the first 1000 characters are split, which is enough to reach the first two non-blank
    // lines.
    const std::vector<std::string> lines = splitLines(text.substr(0, std::min<std::size_t>(text.size(), 1000)));
    std::vector<std::string_view> used;
    for (const std::string& line : lines) {
        if (!trimBlanks(line).empty()) used.push_back(line);
        if (used.size() == 2) break;
    }
    return used.size() == 2 && looksLikeElementLine(used[0], '1') && looksLikeElementLine(used[1], '2');
}

std::string readWholeFile(const std::string& fileName) {
    std::error_code ignored;
    std::ifstream in(fileName, std::ios::binary);
    // A path that is not a regular file and a failed open both stop the run.
    if (!std::filesystem::is_regular_file(fileName, ignored) || !in) {
        writeList({"error @subroutine readElementSets."});
        stopOnFile("element set file \"" + fileName + "\" does not exist or cannot be read.");
    }
    noteRunInput(fileName);
    std::ostringstream text;
    // The file is read whole in binary, so parser offsets count the file's own bytes.
    text << in.rdbuf();
    return text.str();
}

}  // namespace

std::string_view elementSetFormName(ElementSetForm form) {
    switch (form) {
        case ElementSetForm::tle: return "TLE";
        case ElementSetForm::ommKvn: return "OMM KVN";
        case ElementSetForm::ommXml: return "OMM XML";
        case ElementSetForm::ommJson: return "OMM JSON";
        case ElementSetForm::ommCsv: return "OMM CSV";
    }
    // Reached only for a value outside the listed enumerators.
    return "?";
}

ElementSetForm detectElementSetForm(std::string_view text) {
    // Skip a byte-order mark and leading blanks.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    // Empty or blank text counts as TLE, and the two-line reader then finds no sets.
    if (first == std::string_view::npos) return ElementSetForm::tle;
    if (text[first] == '<') return ElementSetForm::ommXml;
    if (text[first] == '[' || text[first] == '{') return ElementSetForm::ommJson;
    // The first line that is neither blank nor a comment.
    std::size_t start = first;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = trimBlanks(text.substr(start, end - start));
        // The first line that is neither blank nor a COMMENT line decides the form.
        if (!line.empty() && line.rfind("COMMENT", 0) != 0) {
            const auto equals = line.find('=');
            if (equals != std::string_view::npos) {
                const std::string_view key = trimBlanks(line.substr(0, equals));
                bool isKey = !key.empty();
                // The key may hold only capital letters, digits and '_': "NORAD_CAT_ID = 5" makes
                // KVN, while "norad = 5" does not.
                for (const char c : key) isKey = isKey && ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_');
                if (isKey) return ElementSetForm::ommKvn;
            }
            // A line with commas that names NORAD_CAT_ID or EPOCH is taken as a CSV header.
            if (line.find(',') != std::string_view::npos &&
                (line.find("NORAD_CAT_ID") != std::string_view::npos || line.find("EPOCH") != std::string_view::npos)) {
                return ElementSetForm::ommCsv;
            }
            return ElementSetForm::tle;
        }
        start = end + 1;
    }
    return ElementSetForm::tle;
}

std::vector<ElementSet> readElementSetsFromText(const std::string& text, const std::string& fileName) {
    switch (detectElementSetForm(text)) {
        case ElementSetForm::ommXml: return readXml(text, fileName);
        case ElementSetForm::ommJson: return readJson(text, fileName);
        case ElementSetForm::ommKvn: return readKvn(text, fileName);
        case ElementSetForm::ommCsv: return readCsv(text, fileName);
        case ElementSetForm::tle: break;
    }
    // Text judged TLE goes to the two-line reader. Three-line text reaches the catalogue reader
    // only through readElementSets.
    return readTwoLineSets(text, fileName);
}

std::vector<ElementSet> readElementSets(const std::string& fileName) {
    std::error_code ignored;
    // A missing file is reported as the catalogue reader always has.
    if (!std::filesystem::is_regular_file(fileName, ignored)) return readThreeLineSets(fileName);
    const std::string text = readWholeFile(fileName);
    // TLE text not in two-line form goes to the catalogue reader by file name, which reads the
    // file again.
    if (detectElementSetForm(text) == ElementSetForm::tle && !isTwoLineForm(text)) {
        return readThreeLineSets(fileName);
    }
    return readElementSetsFromText(text, fileName);
}

Sgp4Elements sgp4Elements(const ElementSet& set) {
    // A TLE set is converted from its own lines, so its numbers are the ones the entry parser
    // produced.
    if (set.form == ElementSetForm::tle && !set.tleLine1.empty()) return tleMeanElements(tleEntry(set));
    Sgp4Elements elements;
    // Days since 1949-12-31 00:00 from the whole microseconds.
    const std::int64_t microseconds = (set.epochMjdDay - kModelEpochMjd) * kMicrosecondsPerDay +
                                      std::llround(set.epochSecondsOfDay * 1e6);
    // Example: epoch day 60000 at 43200 s is (60000 - 33281) = 26719 days plus half a day, so
    // epochDays = 26719.5.
    elements.epochDays = (static_cast<double>(microseconds) / 1e6) / kSecondsPerDay;
    elements.bstar = set.bstar;
    elements.eccentricity = set.eccentricity;
    elements.argPerigee = set.argPericentreDeg * kRadiansPerDegreeExact;
    elements.inclination = set.inclinationDeg * kRadiansPerDegreeExact;
    elements.meanAnomaly = set.meanAnomalyDeg * kRadiansPerDegreeExact;
    // Rev/day to rad/min is n·2π/1440 = n·π/720: 15 rev/day gives about 0.065450 rad/min.
    elements.meanMotion = set.meanMotionRevPerDay / 720.0 * kPi;
    elements.raan = set.raanDeg * kRadiansPerDegreeExact;
    return elements;
}

std::int32_t initSgp4(const ElementSet& set, Sgp4Model& model, Sgp4Gravity gravity, Sgp4Mode mode) {
    // Returns whatever code model.init gives.
    return model.init(sgp4Elements(set), gravity, mode);
}

double minutesSinceEpoch(const ElementSet& set, std::int64_t mjdDay, double secondsOfDay) {
    // Days and seconds are subtracted separately before they are combined, which keeps precision
    // at large MJDs. Epoch day 60000 at 0 s against day 60001 at 60 s gives (86400 + 60) / 60 =
    // 1441 min.
    return (static_cast<double>(mjdDay - set.epochMjdDay) * kSecondsPerDay + (secondsOfDay - set.epochSecondsOfDay)) /
           60.0;
}

TYPE_TLE tleEntry(const ElementSet& set) {
    TYPE_TLE entry;
    entry.name = padText(set.name, kTleNameLength);
    // A TLE set is rebuilt by TLE_parse from its stored element lines.
    if (set.form == ElementSetForm::tle && !set.tleLine1.empty()) {
        entry.line1 = padText(set.tleLine1, kTleLineLength);
        entry.line2 = padText(set.tleLine2, kTleLineLength);
        TLE_parse(entry);
        return entry;
    }
    // An OMM record: blank element lines, the fields in the entry's units.
    constexpr double revPerDayToRadPerMin = 2.0 * kPi / 1440.0;
    entry.satNum = static_cast<std::int32_t>(set.catalogueNumber);
    std::string designator = set.internationalDesignator;  // "1998-067A" -> "98067A"
    // "1998-067A" becomes "98067A": two year digits followed by everything after the dash.
    if (designator.size() > 5 && designator[4] == '-') designator = designator.substr(2, 2) + designator.substr(5);
    entry.designator = padText(designator, kTleDesignatorLength);
    std::int32_t year = 0, month = 0, day = 0;
    dateOfMjdDay(set.epochMjdDay, year, month, day);
    // The day of the year counts 1 January as day 1.
    const std::int64_t dayOfYear = set.epochMjdDay - mjdDayOfDate(year, 1, 1) + 1;
    entry.epochYear = static_cast<std::int32_t>(year % 100);
    entry.epochDay = static_cast<double>(dayOfYear) + set.epochSecondsOfDay / kSecondsPerDay;
    // The JD at the start of the epoch's day is MJD + 2400000.5; the day fraction is kept
    // separately.
    entry.epochJD = static_cast<double>(set.epochMjdDay) + kMjdOffset;
    entry.epochJDFraction = set.epochSecondsOfDay / kSecondsPerDay;
    // nDot in rev/day² becomes rad/min² through one factor of 2π/1440 and one more division by
    // 1440. nDDot in rev/day³ is divided by 1440² to give rad/min³.
    entry.nDot = set.meanMotionDotRevPerDay2 * revPerDayToRadPerMin / 1440.0;
    entry.nDDot = set.meanMotionDdotRevPerDay3 * revPerDayToRadPerMin / (1440.0 * 1440.0);
    entry.bStar = set.bstar;
    entry.ephType = set.ephemerisType;
    entry.elementNumber = static_cast<std::int32_t>(set.elementSetNumber);
    entry.inclination = set.inclinationDeg * kRadiansPerDegreeExact;
    entry.raan = set.raanDeg * kRadiansPerDegreeExact;
    entry.eccentricity = set.eccentricity;
    entry.argPerigee = set.argPericentreDeg * kRadiansPerDegreeExact;
    entry.meanAnomaly = set.meanAnomalyDeg * kRadiansPerDegreeExact;
    entry.meanMotion = set.meanMotionRevPerDay / 720.0 * kPi;
    entry.revNumber = static_cast<std::int32_t>(set.revolutionNumber);
    tleDeriveShape(entry);
    return entry;
}

}  // namespace navlo
