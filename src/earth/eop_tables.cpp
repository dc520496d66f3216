#include "io/data_folder.hpp"
#include "earth/eop_tables.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <span>
#include <utility>
#include <vector>

#include "diagnostics/call_chain.hpp"
#include "io/decimal_line_layout.hpp"
#include "io/exact_decimal.hpp"
#include "io/file_units.hpp"
#include "io/free_format.hpp"
#include "io/stream_lines.hpp"
#include "time/calendar.hpp"

#include "time/iso_time.hpp"
#include "diagnostics/console.hpp"
#include "diagnostics/thread_state.hpp"

namespace navlo {

namespace {

// Lines of the tables are read as texts of at most 200 characters.
constexpr std::size_t kLineLength = 200;

// Fixed columns of a leap-second line: year in 2-5, month in 7, day in 9,
// TAI-UTC in 12-13.
constexpr std::string_view kLeapLineFormat = "(1X,I4,1X,I1,1X,I1,2X,I2)";

// ---------------------------------------------------------------------------
// Most descriptors a compiled format may hold (a C04 line needs 13).
constexpr std::size_t kMaxFormatItems = 10000;

// Format compiler: a recursive-descent parser over the format text, blanks
// ignored, letters case-insensitive.
class FormatParser {
public:
    explicit FormatParser(std::string_view text) {
        for (char c : text) {
            if (c != ' ' && c != '\t') text_ += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
    }

    std::optional<EditFormat> parse() {
        EditFormat format;
        if (!accept('(') || !parseList(format.items) || !accept(')') || pos_ != text_.size()) return std::nullopt;
        return format;
    }

private:
    bool accept(char c) {
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }

    bool peekDigit() const { return pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_])); }

    std::optional<std::int32_t> number() {
        if (!peekDigit()) return std::nullopt;
        std::int32_t value = 0;
        while (peekDigit()) {
            value = value * 10 + (text_[pos_++] - '0');
            if (value > 100000) return std::nullopt;
        }
        return value;
    }

    // list := item { ',' item }   (an empty list is allowed: "()")
    bool parseList(std::vector<EditFormat::Item>& out) {
        if (pos_ < text_.size() && text_[pos_] == ')') return true;
        do {
            if (!parseItem(out)) return false;
        } while (accept(','));
        return true;
    }

    bool parseItem(std::vector<EditFormat::Item>& out) {
        const std::optional<std::int32_t> repeat = number();
        if (accept('(')) {
            std::vector<EditFormat::Item> group;
            if (!parseList(group) || !accept(')')) return false;
            if (!fits(out, group.size(), repeat.value_or(1))) return false;
            for (std::int32_t r = 0; r < repeat.value_or(1); ++r) out.insert(out.end(), group.begin(), group.end());
            return true;
        }
        if (pos_ >= text_.size()) return false;
        const char letter = text_[pos_++];
        using Kind = EditFormat::Kind;
        switch (letter) {
            case 'X':
                out.push_back({Kind::Skip, repeat.value_or(1), 0});
                return true;
            case 'T': {
                Kind kind = Kind::Tab;
                if (accept('L')) kind = Kind::TabLeft;
                else if (accept('R')) kind = Kind::TabRight;
                const auto n = number();
                if (repeat || !n) return false;
                out.push_back({kind, *n, 0});
                return true;
            }
            case 'I': {
                const auto w = number();
                if (!w || *w == 0) return false;
                if (accept('.') && !number()) return false;  // Iw.m: m only matters for output
                return repeatItem(out, repeat, {Kind::Integer, *w, 0});
            }
            case 'F':
            case 'D':
            case 'G':
            case 'E': {
                if (letter == 'E') {
                    if (!accept('S')) accept('N');  // ES and EN read as E
                }
                const auto w = number();
                if (!w || *w == 0 || !accept('.')) return false;
                const auto d = number();
                if (!d) return false;
                if ((letter == 'E' || letter == 'G') && accept('E') && !number()) return false;
                return repeatItem(out, repeat, {Kind::Real, *w, *d});
            }
            case 'A': {
                const auto w = number();
                if (!w) return false;  // the width of A comes from the variable otherwise
                return repeatItem(out, repeat, {Kind::Text, *w, 0});
            }
            default:
                return false;  // literals, '/', scale factors, blank/sign control: not used by tables
        }
    }

    // Nested repeat counts could expand a short text into billions of items:
    // a format of more than kMaxFormatItems descriptors is refused.
    static bool fits(const std::vector<EditFormat::Item>& out, std::size_t items, std::int32_t repeat) {
        return static_cast<std::uint64_t>(items) * static_cast<std::uint64_t>(repeat) <= kMaxFormatItems - out.size();
    }

    static bool repeatItem(std::vector<EditFormat::Item>& out, std::optional<std::int32_t> repeat,
                           EditFormat::Item item) {
        const std::int32_t count = repeat.value_or(1);
        if (count == 0 || !fits(out, 1, count)) return false;
        out.insert(out.end(), static_cast<std::size_t>(count), item);
        return true;
    }

    std::string text_;
    std::size_t pos_ = 0;
};

// The field of `width` characters at `pos`, blanks and tabs removed (a line
// shorter than the field reads as padded with blanks). Held on the stack:
// the table lines are read by the thousand.
class BlankFreeField {
public:
    BlankFreeField(std::string_view line, std::size_t pos, std::size_t width) {
        if (pos >= line.size()) return;
        const std::string_view field = line.substr(pos, width);
        const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
        std::size_t first = 0, last = field.size();
        while (first < last && isBlank(field[first])) ++first;
        while (last > first && isBlank(field[last - 1])) --last;
        const std::string_view token = field.substr(first, last - first);
        // Most fields are one item between blanks: taken as they stand.
        if (std::none_of(token.begin(), token.end(), isBlank)) {
            text_ = token;
            return;
        }
        std::size_t size = 0;
        for (const char c : token) {
            if (c == ' ' || c == '\t') continue;
            if (size < small_.size()) {
                small_[size] = c;
            } else {
                if (large_.empty()) large_.assign(small_.data(), size);
                large_ += c;
            }
            ++size;
        }
        text_ = large_.empty() ? std::string_view(small_.data(), size) : std::string_view(large_);
    }
    // Not copyable: the text may lie in the object.
    BlankFreeField(const BlankFreeField&) = delete;
    BlankFreeField& operator=(const BlankFreeField&) = delete;
    std::string_view text() const { return text_; }

private:
    std::string_view text_;
    std::array<char, 48> small_;
    std::string large_;
};

// Integer field: a blank field reads as 0.
bool readIntegerField(std::string_view field, std::int32_t& value) {
    if (field.empty()) {
        value = 0;
        return true;
    }
    const auto parsed = parseFreeFormatInteger(field);
    if (parsed) value = *parsed;
    return parsed.has_value();
}

// Real field: [sign] digits [. digits] [exponent], exponent = E|D|Q [sign]
// digits or sign digits; without a decimal point the last `decimals` digits
// are the fraction. The value is that of the text "mantissa e exponent".
bool readRealField(std::string_view field, std::int32_t decimals, double& value) {
    if (field.empty()) {
        value = 0.0;
        return true;
    }
    // A short plain decimal with its point, the common field, read directly.
    const char* const fieldEnd = field.data() + field.size();
    if ((decimals == 0 || field.find('.') != std::string_view::npos) &&
        readExactPlainDecimal(field.data(), fieldEnd, value) == fieldEnd) {
        return true;
    }
    // Mantissa (sign, digits, one point), 'e', the exponent: at most the
    // field's length plus 1 + 21 characters.
    std::array<char, 96> shortText{};
    std::string longText;
    char* text = shortText.data();
    if (field.size() + 24 > shortText.size()) {
        longText.resize(field.size() + 24);
        text = longText.data();
    }
    std::size_t length = 0;
    std::size_t i = 0;
    if (field[i] == '+' || field[i] == '-') text[length++] = field[i++];
    bool digits = false, point = false;
    for (; i < field.size(); ++i) {
        const char c = field[i];
        if (std::isdigit(static_cast<unsigned char>(c))) {
            digits = true;
            text[length++] = c;
        } else if (c == '.' && !point) {
            point = true;
            text[length++] = c;
        } else {
            break;
        }
    }
    if (!digits) return false;
    long exponent = 0;
    if (i < field.size()) {
        const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(field[i])));
        if (c == 'E' || c == 'D' || c == 'Q') ++i;
        else if (c != '+' && c != '-') return false;
        const std::string_view rest = field.substr(i);
        if (rest.empty()) return false;
        const char* first = rest.data();
        if (*first == '+') ++first;
        const auto result = std::from_chars(first, rest.data() + rest.size(), exponent);
        if (result.ec != std::errc() || result.ptr != rest.data() + rest.size()) return false;
    }
    if (!point) exponent -= decimals;
    text[length++] = 'e';
    length = static_cast<std::size_t>(std::to_chars(text + length, text + length + 22, exponent).ptr - text);
    const char* first = text;
    if (*first == '+') ++first;
    const auto result = std::from_chars(first, text + length, value);
    return result.ec == std::errc() && result.ptr == text + length;
}

// Most fields of a table line hold one plain number between blanks; the two
// readers below take such a field where it stands. Anything else (blanks
// inside the number, an exponent, more digits, an implied decimal point)
// goes through BlankFreeField and the field readers above, which give the
// same value for the plain ones.
bool isFieldBlank(char c) { return c == ' ' || c == '\t'; }
bool isDecimalDigit(char c) { return c >= '0' && c <= '9'; }

// The field of `width` characters at `pos` of `line` (clipped at its end) as
// readIntegerField reads it.
bool readIntegerFieldAt(std::string_view line, std::size_t pos, std::size_t width, std::int32_t& value) {
    if (pos < line.size()) {
        const std::string_view field = line.substr(pos, width);
        const char* p = field.data();
        const char* const end = p + field.size();
        while (p < end && isFieldBlank(*p)) ++p;
        const bool negative = p < end && *p == '-';
        if (p < end && (*p == '-' || *p == '+')) ++p;
        // At most nine digits: no int32 overflow.
        constexpr std::ptrdiff_t kMostDigits = 9;
        const char* const digits = p;
        std::int32_t number = 0;
        for (; p < end && p - digits < kMostDigits && isDecimalDigit(*p); ++p) number = number * 10 + (*p - '0');
        const char* rest = p;
        while (rest < end && isFieldBlank(*rest)) ++rest;
        if (p > digits && rest == end) {
            value = negative ? -number : number;
            return true;
        }
    }
    return readIntegerField(BlankFreeField(line, pos, width).text(), value);
}

// The same for readRealField with `decimals`.
bool readRealFieldAt(std::string_view line, std::size_t pos, std::size_t width, std::int32_t decimals,
                     double& value) {
    if (pos < line.size()) {
        const std::string_view field = line.substr(pos, width);
        const char* p = field.data();
        const char* const end = p + field.size();
        while (p < end && isFieldBlank(*p)) ++p;
        if (p == end) {
            value = 0.0;  // a blank field
            return true;
        }
        double number = 0.0;
        if (const char* const after = readExactPlainDecimal(p, end, number)) {
            const char* rest = after;
            while (rest < end && isFieldBlank(*rest)) ++rest;
            // Without a point the format's decimals would place one.
            const bool pointGiven = std::find(p, after, '.') != after;
            if (rest == end && (decimals == 0 || pointGiven)) {
                value = number;
                return true;
            }
        }
    }
    return readRealField(BlankFreeField(line, pos, width).text(), decimals, value);
}

// Where a format puts the data fields of a record: the tab and skip
// descriptors move the same way on every line, so the columns of the
// integers and reals a record asks for follow from the format alone.
struct PlannedField {
    bool isInteger = false;
    std::size_t pos = 0;
    std::size_t width = 0;
    std::int32_t decimals = 0;
};
using RecordFieldPlan = std::vector<PlannedField>;

// The fields of `intCount` integers and then `realCount` reals under
// `format`, in their order; nullopt when the format cannot read such a
// record (a text descriptor, a descriptor of the wrong kind, too few data
// descriptors). Descriptors after the last field asked for are not looked at.
std::optional<RecordFieldPlan> planRecordFields(const EditFormat& format, std::size_t intCount, std::size_t realCount) {
    using Kind = EditFormat::Kind;
    RecordFieldPlan plan;
    std::size_t pos = 0;
    std::size_t ints = 0, reals = 0;
    for (const EditFormat::Item& item : format.items) {
        if (ints == intCount && reals == realCount) return plan;
        const auto width = static_cast<std::size_t>(item.width);
        switch (item.kind) {
            case Kind::Skip:
            case Kind::TabRight:
                pos += width;
                break;
            case Kind::Tab:
                pos = width > 0 ? width - 1 : 0;
                break;
            case Kind::TabLeft:
                pos = pos > width ? pos - width : 0;
                break;
            case Kind::Text:
                return std::nullopt;  // no text variables in these records
            case Kind::Integer:
                if (ints == intCount) return std::nullopt;  // a real is expected here
                plan.push_back(PlannedField{true, pos, width, item.decimals});
                ++ints;
                pos += width;
                break;
            case Kind::Real:
                if (ints < intCount) return std::nullopt;  // an integer is expected here
                plan.push_back(PlannedField{false, pos, width, item.decimals});
                ++reals;
                pos += width;
                break;
        }
    }
    if (ints == intCount && reals == realCount) return plan;
    return std::nullopt;
}

// Reads the planned fields of `line` into `ints` and `reals` (sized as
// planned); false when a field does not convert.
bool readPlannedFields(const RecordFieldPlan& plan, std::string_view line, std::span<std::int32_t> ints,
                       std::span<double> reals) {
    std::size_t nextInt = 0, nextReal = 0;
    for (const PlannedField& field : plan) {
        const bool read = field.isInteger
                              ? readIntegerFieldAt(line, field.pos, field.width, ints[nextInt++])
                              : readRealFieldAt(line, field.pos, field.width, field.decimals, reals[nextReal++]);
        if (!read) return false;
    }
    return true;
}

// readPlannedFields for the thousands of lines of a table: a line whose
// planned fields repeat the layout of the line before (the same characters
// but for their digits) is read by that layout, as most are; another one by
// its own layout, learned then, or by readPlannedFields where it has none.
// The values are readPlannedFields' own.
class PlannedFieldReader {
public:
    explicit PlannedFieldReader(RecordFieldPlan plan) : plan_(std::move(plan)) {
        for (const PlannedField& field : plan_) {
            fields_.push_back({.pos = field.pos,
                               .width = field.width,
                               .form = {.integer = field.isInteger,
                                        .plusAllowed = field.isInteger,
                                        .pointRequired = !field.isInteger && field.decimals != 0}});
        }
    }

    // `textAround`: text holding the line that may be read around it.
    bool read(std::string_view line, std::string_view textAround, std::span<std::int32_t> ints,
              std::span<double> reals) {
        std::array<double, DecimalLineLayout::kMostNumbers> values{};
        const bool byLayout = fields_.size() <= values.size() &&
                              (layout_.read(line, textAround, values.data()) ||
                               (layout_.learnFields(line, fields_) && layout_.read(line, textAround, values.data())));
        if (!byLayout) return readPlannedFields(plan_, line, ints, reals);
        std::size_t nextInt = 0, nextReal = 0;
        for (std::size_t k = 0; k < plan_.size(); ++k) {
            if (plan_[k].isInteger) {
                ints[nextInt++] = static_cast<std::int32_t>(values[k]);  // at most nine digits: exact
            } else {
                reals[nextReal++] = values[k];
            }
        }
        return true;
    }

private:
    RecordFieldPlan plan_;
    std::vector<DecimalLineLayout::Field> fields_;
    DecimalLineLayout layout_;
};

const EditFormat& leapLineFormat() {
    static const EditFormat format = *parseEditFormat(kLeapLineFormat);
    return format;
}

// One line of a table file: trailing carriage return dropped, cut to 200 characters.
std::string_view tableLine(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line.substr(0, kLineLength);
}

bool isBlank(std::string_view line) { return line.find_first_not_of(" \t") == std::string_view::npos; }

// A line that a table's format does not read is a header or a comment unless
// it starts like a data line, with a number.
bool startsWithNumber(std::string_view line) {
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos) return false;
    std::size_t at = first;
    if (line[at] == '+' || line[at] == '-') ++at;
    if (at < line.size() && line[at] == '.') ++at;
    return at < line.size() && line[at] >= '0' && line[at] <= '9';
}

// Closes a table file and raises "Fail to read internal/external file."
// naming the file, the line and the fault.
void refuseTableLine(const FILE& file, std::string_view fileName, std::int64_t lineNumber, std::string_view fault) {
    closeFile(file.unit);
    if (errorPending()) return;
    raiseError(8, static_cast<std::int32_t>(std::min<std::int64_t>(lineNumber, 2147483647)), fileName);
    addErrorDetail(fault);
}

// Plausible leap-second entries: dates from 1972, when the steps began, to
// 2200; TAI-UTC from 10 s (its value in 1972) up; between consecutive entries
// of a file a change of at least one second and of at most one second per
// half year (steps fall on 1 January and 1 July).
constexpr std::int32_t kFirstLeapYear = 1972;
constexpr std::int32_t kLastLeapYear = 2200;
constexpr std::int32_t kFirstTaiMinusUtc = 10;

// Checks a leap-second line against the previous entry of the same file;
// the fault, or an empty text.
std::string leapLineFault(const std::array<std::int32_t, 4>& f, const std::optional<std::array<std::int32_t, 4>>& previous) {
    if (f[0] < kFirstLeapYear || f[0] > kLastLeapYear) return "(the year is not from 1972 to 2200)";
    if (f[1] < 1 || f[1] > 12) return "(the month is not from 1 to 12)";
    if (f[2] < 1 || f[2] > 31) return "(the day is not from 1 to 31)";
    if (f[3] < kFirstTaiMinusUtc) return "(TAI-UTC is below 10 s)";
    if (previous) {
        const auto& p = *previous;
        const std::int32_t months = (f[0] - p[0]) * 12 + (f[1] - p[1]);
        const bool later = months != 0 ? months > 0 : f[2] > p[2];
        if (!later) return "(the date is not later than that of the line before)";
        const std::int32_t change = std::abs(f[3] - p[3]);
        if (change == 0 || change > months / 6 + 1) return "(implausible change of TAI-UTC from the line before)";
    }
    return {};
}

// Plausible EOP values: polar motion within 1 arcsecond, |UT1-UTC| within 1 s.
constexpr double kMaxPoleArcsec = 1.0;
constexpr double kMaxDut1Seconds = 1.0;

std::string eopLineFault(std::int32_t mjd, const std::array<double, 3>& v, std::optional<std::int32_t> previousMjd) {
    for (double x : v) {
        if (!std::isfinite(x)) return "(a value is not a finite number)";
    }
    if (std::abs(v[0]) > kMaxPoleArcsec || std::abs(v[1]) > kMaxPoleArcsec) {
        return "(a pole coordinate lies beyond 1 arcsecond)";
    }
    if (std::abs(v[2]) > kMaxDut1Seconds) return "(UT1-UTC lies beyond 1 second)";
    if (previousMjd && mjd == *previousMjd) return "(the MJD repeats that of the data line before)";
    if (previousMjd && mjd < *previousMjd) return "(the MJD is earlier than that of the data line before)";
    return {};
}

// The IERS rapid series with predictions (finals2000A / finals.data layout,
// no header): MJD in columns 8-15, the polar-motion flag in column 17 (I or
// P), x and y in 19-27 and 38-46 (arcseconds), the UT1 flag in 58 and
// UT1-UTC in 59-68 (s). True for such a line, with its values; a line whose
// flags are blank (the days after the predictions) is not a row.
bool readFinalsRow(std::string_view line, std::int32_t& mjd, std::array<double, 3>& values) {
    if (line.size() < 68) return false;
    const auto flag = [&](std::size_t column) { return line[column - 1] == 'I' || line[column - 1] == 'P'; };
    if (!flag(17) || !flag(58)) return false;
    const auto number = [&](std::size_t first, std::size_t last, double& value) {
        return readRealFieldAt(line, first - 1, last - first + 1, 0, value);
    };
    double mjdValue = 0.0;
    if (!number(8, 15, mjdValue) || !number(19, 27, values[0]) || !number(38, 46, values[1]) ||
        !number(59, 68, values[2])) {
        return false;
    }
    if (mjdValue != std::floor(mjdValue) || std::abs(mjdValue) > 1e7) return false;
    mjd = static_cast<std::int32_t>(mjdValue);
    return true;
}

// The straight line through (x1, y1) and (x2, y2) at x.
double straightLineAt(double x1, double y1, double x2, double y2, double x) {
    return y1 + (x - x1) * (y2 - y1) / (x2 - x1);
}

// Opens a table file through the registry; nullptr (with an error pending,
// naming the file) when it cannot be opened.
std::fstream* openTableFile(FILE& file, std::string_view fileName) {
    initFile(file, fileName);
    if (errorPending()) {
        if (callChainState().errFile.empty()) raiseError(callChainState().errCode, std::nullopt, fileName);
        return nullptr;
    }
    std::fstream* stream = unitStream(file.unit);
    if (stream == nullptr) raiseError(4003, std::nullopt, fileName);  // e.g. the file is open elsewhere
    return stream;
}

// Loads both default files unless both tables are loaded; an error raised
// here stays pending ("eint" then stays on the error heap).
void loadDefaultTables() {
    const EopTables& tables = eopTables();
    if (tables.eopLoaded && tables.leapLoaded) return;
    checkIn("eint");
    readEopFile(kDefaultEopFile);
    if (errorPending()) return;
    readLeapFile(kDefaultLeapFile);
    if (errorPending()) return;
    checkOut("eint");
}

}  // namespace

std::optional<EditFormat> parseEditFormat(std::string_view text) { return FormatParser(text).parse(); }

bool readFormattedRecord(const EditFormat& format, std::string_view line, std::span<std::int32_t> ints,
                         std::span<double> reals) {
    const std::optional<RecordFieldPlan> plan = planRecordFields(format, ints.size(), reals.size());
    return plan && readPlannedFields(*plan, line, ints, reals);
}

std::string eopOutsideWarning(double firstMjd, double lastMjd, double mjdUtc) {
    const auto date = [](double mjd) {
        std::int32_t year = 0, month = 0, day = 0;
        dateOfMjdDay(static_cast<std::int64_t>(std::floor(mjd)), year, month, day);
        char text[16];
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
        return std::string(text);
    };
    char epoch[32];
    std::snprintf(epoch, sizeof epoch, "%.6f", mjdUtc);
    return " Warning: epoch MJD " + std::string(epoch) + " lies outside the Earth orientation table (" + date(firstMjd) +
           " to " + date(lastMjd) + "); zero polar motion and UT1-UTC are used outside it.";
}

void resetEopTables() { eopTables() = EopTables{}; }

void addLeapSecond(std::int32_t year, std::int32_t month, std::int32_t day, std::int32_t taiMinusUtc) {
    CallScope scope("adls");
    EopTables& tables = eopTables();
    if (tables.leapCount >= kMaxLeapEntries) {
        if (!tables.leapFullWarned) {
            warn("Size of the leap second table exceeds maximum. No more data will be accepted.", "adls");
            tables.leapFullWarned = true;
        }
        return;
    }
    const double mjd = cal2MJD(year, month, day, 0, 0, 0.0);
    if (errorPending()) return;
    tables.leap[tables.leapCount++] = LeapEntry{year, month, day, taiMinusUtc, mjd};
}

void addEop(double mjd, double xpArcsec, double ypArcsec, double dut1Seconds) {
    CallScope scope("adeo");
    EopTables& tables = eopTables();
    if (tables.eopCount >= kMaxEopEntries) {
        if (!tables.eopFullWarned) {
            warn("Size of the EOP table exceeds maximum. No more data will be accepted.", "adeo");
            tables.eopFullWarned = true;
        }
        return;
    }
    tables.eop[tables.eopCount++] = EopEntry{mjd, xpArcsec, ypArcsec, dut1Seconds};
}

void readLeapFile(std::string_view givenFileName) {
    CallScope scope("slps");
    const std::string resolvedFileName = dataFilePath(givenFileName);
    const std::string_view fileName = resolvedFileName;
    FILE file;
    std::fstream* in = openTableFile(file, fileName);
    if (in == nullptr) return;
    EopTables& tables = eopTables();
    std::array<std::int32_t, 4> fields{};
    // The leap-second columns, worked out once for the file's lines.
    const std::optional<RecordFieldPlan> plan = planRecordFields(leapLineFormat(), fields.size(), 0);
    std::optional<std::array<std::int32_t, 4>> previous;
    std::int64_t lineNumber = 0;
    StreamLineReader lines(*in);
    for (std::string_view text; lines.next(text);) {
        ++lineNumber;
        const std::string_view line = tableLine(text);
        // A blank line would read as the date 0-0-0; it carries no step.
        if (isBlank(line)) continue;
        if (!plan || !readPlannedFields(*plan, line, fields, {})) {
            if (!startsWithNumber(line)) continue;  // header or comment
            refuseTableLine(file, fileName, lineNumber, "(the line is not a date and TAI-UTC in the leap-second columns)");
            return;
        }
        if (const std::string fault = leapLineFault(fields, previous); !fault.empty()) {
            refuseTableLine(file, fileName, lineNumber, fault);
            return;
        }
        previous = fields;
        addLeapSecond(fields[0], fields[1], fields[2], fields[3]);
        if (errorPending()) return;
    }
    closeFile(file.unit);
    if (errorPending()) return;
    if (tables.leapCount == 0) {
        raiseError(4002, std::nullopt, fileName);
        return;
    }
    tables.leapLoaded = true;
}

namespace {

// addEop for the file reader's thousands of lines: a table with room takes
// the entry without the call-chain bookkeeping, a full one goes to addEop for
// its warning.
void appendEop(EopTables& tables, double mjd, double xpArcsec, double ypArcsec, double dut1Seconds) {
    if (tables.eopCount < kMaxEopEntries) {
        tables.eop[tables.eopCount++] = EopEntry{mjd, xpArcsec, ypArcsec, dut1Seconds};
        return;
    }
    addEop(mjd, xpArcsec, ypArcsec, dut1Seconds);
}

}  // namespace

void readEopFile(std::string_view givenFileName) {
    CallScope scope("seop");
    const std::string resolvedFileName = dataFilePath(givenFileName);
    const std::string_view fileName = resolvedFileName;
    FILE file;
    std::fstream* in = openTableFile(file, fileName);
    if (in == nullptr) return;
    EopTables& tables = eopTables();
    std::array<std::int32_t, 4> ints{};  // year, month, day, MJD
    std::array<double, 3> reals{};       // xp ("), yp ("), UT1-UTC (s)
    // Where the format in force puts those fields (a format stays in force
    // for later files without a FORMAT line).
    const auto readerOf = [&](const std::optional<EditFormat>& format) -> std::optional<PlannedFieldReader> {
        if (!format) return std::nullopt;
        auto plan = planRecordFields(*format, ints.size(), reals.size());
        if (!plan) return std::nullopt;
        return PlannedFieldReader(std::move(*plan));
    };
    std::optional<PlannedFieldReader> fieldReader = readerOf(tables.eopEditFormat);
    std::optional<std::int32_t> previousMjd;
    std::int64_t lineNumber = 0;
    StreamLineReader lines(*in);
    for (std::string_view text; lines.next(text);) {
        ++lineNumber;
        const std::string_view line = tableLine(text);
        if (isBlank(line)) continue;
        if (const auto key = line.find("FORMAT("); key != std::string_view::npos) {
            const std::size_t open = key + 6;
            const std::size_t close = line.rfind(')');
            tables.eopFormat = close != std::string_view::npos && close > open
                                   ? std::string(line.substr(open, close - open + 1))
                                   : std::string();
            tables.eopEditFormat = tables.eopFormat.empty() ? std::nullopt : parseEditFormat(tables.eopFormat);
            fieldReader = readerOf(tables.eopEditFormat);
            continue;
        }
        if (tables.eopFormat.empty()) {
            // Without a FORMAT line: rows of the rapid series, if the file holds them.
            std::int32_t mjd = 0;
            if (!readFinalsRow(line, mjd, reals)) continue;
            if (const std::string fault = eopLineFault(mjd, reals, previousMjd); !fault.empty()) {
                refuseTableLine(file, fileName, lineNumber, fault);
                return;
            }
            previousMjd = mjd;
            appendEop(tables, static_cast<double>(mjd), reals[0], reals[1], reals[2]);
            if (errorPending()) return;
            continue;
        }
        if (!tables.eopEditFormat) continue;
        if (!fieldReader || !fieldReader->read(line, lines.textAroundLine(), ints, reals)) {
            if (!startsWithNumber(line)) continue;  // a header line after the format line
            refuseTableLine(file, fileName, lineNumber, "(the data line cannot be read under " + tables.eopFormat + ")");
            return;
        }
        if (const std::string fault = eopLineFault(ints[3], reals, previousMjd); !fault.empty()) {
            refuseTableLine(file, fileName, lineNumber, fault);
            return;
        }
        previousMjd = ints[3];
        appendEop(tables, static_cast<double>(ints[3]), reals[0], reals[1], reals[2]);
        if (errorPending()) return;
    }
    closeFile(file.unit);
    if (errorPending()) return;
    if (tables.eopCount == 0) {
        raiseError(4001, std::nullopt, fileName);
        return;
    }
    tables.eopLoaded = true;
}

void initEopLeap(std::string_view eopFile, std::string_view leapFile, std::optional<bool> zeroOutsideRange) {
    CallScope scope("eint");
    readEopFile(eopFile);
    if (errorPending()) return;
    readLeapFile(leapFile);
    if (errorPending()) return;
    if (zeroOutsideRange) eopTables().zeroOutsideRange = *zeroOutsideRange;
}

void setEopList(std::int32_t n, std::optional<std::span<const double>> list) {
    CallScope scope("reop");
    EopTables& tables = eopTables();
    if (n == 0) {
        if (list) warn("The explicit EOP list will be ignored regardlessly when n=0.", "reop");
        tables.eopCount = 0;
        tables.eopLoaded = false;
        return;
    }
    if (n < 0 || !list) return;
    const auto rows = static_cast<std::size_t>(n);
    if (list->size() < 4 * rows) {
        warn("The explicit EOP list holds fewer than 4*n values and will be ignored.", "reop");
        return;
    }
    const std::span<const double> values = *list;
    for (std::size_t i = 0; i < rows; ++i) {
        addEop(values[i], values[rows + i], values[2 * rows + i], values[3 * rows + i]);
        if (errorPending()) return;
    }
    tables.eopLoaded = true;
}

void setLeapList(std::int32_t n, std::optional<std::span<const double>> list) {
    CallScope scope("rlps");
    EopTables& tables = eopTables();
    if (n == 0) {
        if (list) warn("The explicit Leap list will be ignored regardlessly when n=0.", "rlps");
        tables.leapCount = 0;
        tables.leapLoaded = false;
        return;
    }
    if (n < 0 || !list) return;
    const auto rows = static_cast<std::size_t>(n);
    if (list->size() < 5 * rows) {
        warn("The explicit Leap list holds fewer than 5*n values and will be ignored.", "rlps");
        return;
    }
    const std::span<const double> values = *list;
    const auto column = [&](std::size_t c, std::size_t i) { return static_cast<std::int32_t>(values[c * rows + i]); };
    for (std::size_t i = 0; i < rows; ++i) {
        addLeapSecond(column(1, i), column(2, i), column(3, i), column(4, i));
        if (errorPending()) return;
    }
    tables.leapLoaded = true;
}

namespace {

// The entry k with the epoch between entries k and k + 1 of a daily table
// without gaps, from the day count (for an epoch at or after the first
// entry); -1 when the count does not give it.
std::int32_t dailyPairAt(const EopTables& tables, double mjdUtc) {
    const double offset = mjdUtc - tables.eop[0].mjd;
    if (offset < tables.eopCount - 1) {
        const auto guess = static_cast<std::int32_t>(offset);
        if (tables.eop[guess].mjd <= mjdUtc && mjdUtc <= tables.eop[guess + 1].mjd) return guess;
    }
    return -1;
}

// True when entries a and b lie at distinct epochs: interpolation between
// them cannot fail.
bool distinctEpochs(const EopEntry& a, const EopEntry& b) {
    return std::abs(b.mjd - a.mjd) > 1e-10 * std::max(std::abs(a.mjd), std::abs(b.mjd));
}

// True when two entries hold the same bits (so that the rates computed from
// them would be the same, signed zeros included).
bool sameBits(const EopEntry& a, const EopEntry& b) { return std::memcmp(&a, &b, sizeof(EopEntry)) == 0; }

// The current values from the pole (arcsec) and UT1-UTC at the epoch, and the
// rates of the line through entries a and b (kept from the last call when it
// took the same entries).
void setCurrentEop(CurrentEop& current, const EopEntry& a, const EopEntry& b, double xp, double yp, double dut1) {
    current.xp = xp * kEopArcsecToRad;
    current.yp = yp * kEopArcsecToRad;
    current.dut1 = dut1;
    if (current.ratesKept && sameBits(current.rateFrom, a) && sameBits(current.rateTo, b)) return;
    const double days = b.mjd - a.mjd;
    current.xpRate = (b.xp - a.xp) * kEopArcsecToRad / days;
    current.ypRate = (b.yp - a.yp) * kEopArcsecToRad / days;
    current.dut1Rate = (b.dut1 - a.dut1) / days;
    current.ratesKept = true;
    current.rateFrom = a;
    current.rateTo = b;
}

// The values on the straight line between entries at distinct epochs:
// linearInterpolate's values without its checks, which cannot fail there.
void setCurrentEopBetween(CurrentEop& current, const EopEntry& a, const EopEntry& b, double mjdUtc) {
    setCurrentEop(current, a, b, straightLineAt(a.mjd, a.xp, b.mjd, b.xp, mjdUtc),
                  straightLineAt(a.mjd, a.yp, b.mjd, b.yp, mjdUtc), straightLineAt(a.mjd, a.dut1, b.mjd, b.dut1, mjdUtc));
}

}  // namespace

void syncEop(double mjdUtc) {
    EopTables& tables = eopTables();
    // The usual cases, at every epoch of a run: the tables are loaded, no
    // error is pending, and the epoch lies between two distinct entries found
    // from the day count, or outside the table once its warning has been
    // written. The routine's check-in and check-out would leave no trace then
    // and are not made.
    if (const CallChainState& chain = callChainState();
        tables.eopLoaded && tables.leapLoaded && tables.eopCount > 0 && chain.errCode <= 0 &&
        chain.depth < kErrorHeapSize) {
        if (mjdUtc >= tables.eop[0].mjd && mjdUtc <= tables.eop[tables.eopCount - 1].mjd) {
            if (const std::int32_t k = dailyPairAt(tables, mjdUtc);
                k >= 0 && distinctEpochs(tables.eop[k], tables.eop[k + 1])) {
                setCurrentEopBetween(tables.current, tables.eop[k], tables.eop[k + 1], mjdUtc);
                return;
            }
        } else if (tables.zeroOutsideRange && tables.outsideWarned) {
            tables.current.xp = tables.current.yp = tables.current.dut1 = 0.0;
            return;
        }
    }

    CallScope scope("syne");
    loadDefaultTables();  // a load error stays pending; the lookup uses what the table holds
    const std::int32_t count = tables.eopCount;
    if (count == 0) return;
    const double first = tables.eop[0].mjd;
    const double last = tables.eop[count - 1].mjd;
    CurrentEop& current = tables.current;
    if (!(mjdUtc >= first && mjdUtc <= last)) {
        if (tables.zeroOutsideRange) {
            current.xp = current.yp = current.dut1 = 0.0;
            if (!tables.outsideWarned) {
                tables.outsideWarned = true;
                writeTextOnce("eop outside", eopOutsideWarning(first, last, mjdUtc));
            }
        } else {
            raiseError(3005);
        }
        return;
    }
    // Daily table without gaps: the pair follows from the day count.
    std::int32_t k = dailyPairAt(tables, mjdUtc);
    for (std::int32_t i = 0; k < 0 && i + 1 < count; ++i) {
        if (tables.eop[i].mjd <= mjdUtc && mjdUtc <= tables.eop[i + 1].mjd) k = i;
    }
    if (k < 0) return;
    const EopEntry& a = tables.eop[k];
    const EopEntry& b = tables.eop[k + 1];
    if (distinctEpochs(a, b)) {
        setCurrentEopBetween(current, a, b, mjdUtc);
        return;
    }
    const double xp = linearInterpolate(a.mjd, a.xp, b.mjd, b.xp, mjdUtc);  // raises the error of the nodes
    if (errorPending()) return;
    setCurrentEop(current, a, b, xp, 0.0, 0.0);
}

void syncLeap(double mjdUtc) {
    CallScope scope("synl");
    loadDefaultTables();
    if (errorPending()) return;
    EopTables& tables = eopTables();
    const std::int32_t count = tables.leapCount;
    if (!tables.leapLoaded || count == 0) {
        raiseError(3012);
        return;
    }
    if (mjdUtc < tables.leap[0].mjd) {
        raiseError(3004);
        return;
    }
    std::int32_t k = -1;
    if (mjdUtc >= tables.leap[count - 1].mjd) {
        k = count - 1;
    } else {
        for (std::int32_t i = 0; i + 1 < count; ++i) {
            if (tables.leap[i].mjd <= mjdUtc && mjdUtc < tables.leap[i + 1].mjd) {
                k = i;
                break;
            }
        }
    }
    if (k < 0) return;  // unordered table: nothing qualifies
    tables.currentTaiMinusUtc = tables.leap[k].taiMinusUtc;
    tables.currentLeapIndex = k + 1;
}

double linearInterpolate(double x1, double y1, double x2, double y2, double x) {
    CallScope scope("dlin");
    // Nodes closer than 1e-10 relative count as one abscissa.
    if (std::abs(x2 - x1) <= 1e-10 * std::max(std::abs(x1), std::abs(x2))) {
        raiseError(1008);
        return 0.0;
    }
    if (x < std::min(x1, x2) || x > std::max(x1, x2)) {
        warn("Given x to interpolate is not between the nodes. Going to extrapolate.", "dlin");
    }
    return straightLineAt(x1, y1, x2, y2, x);
}

}  // namespace navlo
