/*
 * Reads, checks, writes and searches catalogues of two-line element sets kept as TYPE_TLE records:
 * a name line plus two fixed-column element lines. TLE_parse turns the line text into fields in
 * the model's units (radians, rad/min, Earth radii). It reads through LineReader, which keeps only
 * the first fault, and then derives the Julian epoch and the orbit shape. TLE_writeLines goes the
 * other way and rebuilds both lines, with checksums, from the fields. TLE_readFile takes a file's
 * lines in threes and stops the run on the first bad entry, while the search functions scan a
 * catalogue and warn according to the flags in tleModuleState. tleMeanElements and the epoch
 * helpers pass the parsed elements and epoch on to the propagator.
 */
#include "propagation/tle_catalogue.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "diagnostics/console.hpp"
#include "diagnostics/run_stop.hpp"
#include "diagnostics/text_fields.hpp"
#include "diagnostics/thread_state.hpp"
#include "io/output_file.hpp"
#include "numeric/canonical_units.hpp"

namespace navlo {

namespace {

// rev/day -> rad/min and rev/day^2 -> rad/min^2, and back.
constexpr double kRevPerDayToRadPerMin = 0.004363323129985824;     // 2 pi / 1440
constexpr double kRevPerDay2ToRadPerMin2 = 3.0300855069346002e-6;  // 2 pi / 1440^2
constexpr double kRadPerMinToRevPerDay = 229.1831180523293;
constexpr double kRadPerMin2ToRevPerDay2 = 330023.68999535416;
// Minutes per canonical time unit of the WGS-84 constant set of the model.
constexpr double kMinutesPerModelTimeUnit = 13.446851082044981;
// Semi-major axes are kept in Earth radii (tleDeriveShape subtracts 1.0 to get heights), so
// TLE_findType multiplies by this to get kilometres.
constexpr double kEarthRadiusKm = kDU;
constexpr double kMinutesPerDay = 1440.0;
constexpr double kMjdOffset = 2400000.5;         // JD - MJD
constexpr double kModelEpochOffset = 2433281.5;  // JD of the model's day 0 (1949-12-31 00:00)

// One numeric field of an element line, columns first..last (1-based).
struct FieldSpec {
    // Both columns are 1-based and inclusive. checkLineShape guarantees at least 68 characters
    // before any field is cut, so every field ending by column 68 lies inside the line.
    int first;
    int last;
    const char* what;
};

// Builds the prefix of fault messages; {21, 32, "epoch day"} gives "columns 21-32 (epoch day)".
std::string columnsText(const FieldSpec& f) {
    return "columns " + std::to_string(f.first) + "-" + std::to_string(f.last) + " (" + f.what + ")";
}

std::string_view fieldText(std::string_view line, const FieldSpec& f) {
    // Converts to a 0-based offset and a length: {9, 16} becomes substr(8, 8), which is columns 9
    // to 16.
    return line.substr(static_cast<std::size_t>(f.first - 1), static_cast<std::size_t>(f.last - f.first + 1));
}

// A real in a fixed field: optional sign, digits, an optional point. Without
// a point the value has `impliedDecimals` decimals (Fortran Fw.d input).
std::optional<double> readFixedReal(std::string_view text, int impliedDecimals) {
    // Blanks on both sides are dropped first, so a right-aligned field such as "  98.7654" reads
    // as its number.
    text = trimBlanks(text);
    if (text.empty()) return std::nullopt;
    std::string number;
    std::size_t pos = 0;
    // from_chars refuses a leading '+', so a plus sign is skipped and never copied, while a minus
    // is carried into the number.
    if (text[0] == '-' || text[0] == '+') {
        if (text[0] == '-') number.push_back('-');
        pos = 1;
    }
    std::string digits(text.substr(pos));
    if (digits.empty()) return std::nullopt;
    const auto point = digits.find('.');
    // Each character must be a digit except the first point. A second point is refused on the next
    // line.
    for (std::size_t k = 0; k < digits.size(); ++k) {
        if (k != point && (digits[k] < '0' || digits[k] > '9')) return std::nullopt;
    }
    if (digits.find('.', point == std::string::npos ? 0 : point + 1) != std::string::npos) return std::nullopt;
    // Implied decimals are applied only when no point is written. With 5 decimals, "12345" becomes
    // "0.12345", "1234" becomes "0.01234" (zero-padded on the left) and "1234567" becomes
    // "12.34567".
    if (point == std::string::npos && impliedDecimals > 0) {
        const auto d = static_cast<std::size_t>(impliedDecimals);
        if (digits.size() <= d) digits = "0." + std::string(d - digits.size(), '0') + digits;
        else digits.insert(digits.size() - d, ".");
    }
    // A field holding only a point has no digits at all and is refused.
    if (digits == ".") return std::nullopt;
    number += digits;
    double value = 0.0;
    const auto result = std::from_chars(number.data(), number.data() + number.size(), value);
    // Requiring the parse to reach the end refuses trailing text. A value out of double range sets
    // ec and is refused too.
    if (result.ec != std::errc() || result.ptr != number.data() + number.size()) return std::nullopt;
    return value;
}

std::optional<std::int32_t> readFixedInteger(std::string_view text) {
    text = trimBlanks(text);
    // from_chars accepts a leading '-' but not a '+', so the plus is removed here. A lone sign
    // leaves empty text and fails below.
    if (!text.empty() && text[0] == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::int32_t value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

// Reads the fields of one element line and keeps the first fault.
class LineReader {
public:
    // fault refers to the caller's optional, so two readers (one per element line) fill the same
    // slot. The line is only viewed, so its string must outlive the reader.
    LineReader(std::string_view line, std::int32_t elementLine, std::optional<TleLineFault>& fault)
        : line_(line), elementLine_(elementLine), fault_(fault) {}

    // A required real / integer: blank is a fault.
    double real(const FieldSpec& f, int impliedDecimals = 0) { return readReal(f, impliedDecimals, false); }
    std::int32_t integer(const FieldSpec& f) { return readInteger(f, false); }
    // An optional one: blank reads as 0.
    double realOrZero(const FieldSpec& f, int impliedDecimals = 0) { return readReal(f, impliedDecimals, true); }
    std::int32_t integerOrZero(const FieldSpec& f) { return readInteger(f, true); }

    // Only the first message is kept. Later failures on the same or the next line leave it
    // unchanged, so the reported fault is the first bad field in reading order.
    void fail(const std::string& text) {
        if (!fault_) fault_ = TleLineFault{elementLine_, text};
    }

private:
    // A blank or bad field returns 0.0 instead of stopping. Callers can therefore read a whole
    // line and test the shared fault once afterwards.
    double readReal(const FieldSpec& f, int impliedDecimals, bool blankIsZero) {
        const std::string_view text = fieldText(line_, f);
        if (trimBlanks(text).empty()) {
            if (!blankIsZero) fail(columnsText(f) + " are blank");
            return 0.0;
        }
        const auto value = readFixedReal(text, impliedDecimals);
        if (!value) fail(columnsText(f) + ": \"" + std::string(text) + "\" is not a number");
        return value.value_or(0.0);
    }
    // The same scheme as readReal: 0 on blank or bad text, and the fault records which case
    // occurred.
    std::int32_t readInteger(const FieldSpec& f, bool blankIsZero) {
        const std::string_view text = fieldText(line_, f);
        if (trimBlanks(text).empty()) {
            if (!blankIsZero) fail(columnsText(f) + " are blank");
            return 0;
        }
        const auto value = readFixedInteger(text);
        if (!value) fail(columnsText(f) + ": \"" + std::string(text) + "\" is not an integer");
        return value.value_or(0);
    }

    std::string_view line_;
    std::int32_t elementLine_;
    std::optional<TleLineFault>& fault_;
};

// Columns 3-7: the catalogue number, in digits or Alpha-5.
std::int32_t catalogueNumberField(LineReader& reader, std::string_view line) {
    const FieldSpec catalogueField{3, 7, "catalogue number"};
    const std::string_view text = fieldText(line, catalogueField);
    if (trimBlanks(text).empty()) {
        reader.fail(columnsText(catalogueField) + " are blank");
        return 0;
    }
    // decodeAlpha5 accepts up to five plain digits or a letter followed by four digits. Anything
    // else counts as a fault for this line.
    const auto number = decodeAlpha5(text);
    if (!number) {
        reader.fail(columnsText(catalogueField) + ": \"" + std::string(text) + "\" is neither digits nor an Alpha-5 number");
        return 0;
    }
    return static_cast<std::int32_t>(*number);
}

// Every field must lie inside the line: the last one ends in column 68.
constexpr std::size_t kMinimumLineLength = 68;

std::optional<TleLineFault> checkLineShape(std::string_view line, char number, std::int32_t elementLine) {
    // Trailing blanks do not count, so a short line padded with blanks still fails. Passing this
    // test also makes line[0], line[1] and every later field access stay inside the string.
    const std::size_t length = trimTrailingBlanks(line).size();
    if (length < kMinimumLineLength) {
        return TleLineFault{elementLine, "the line holds " + std::to_string(length) +
                                             " characters; an element line needs at least 68"};
    }
    // The test is done only after the length check, which keeps both indexes in range.
    if (line[0] != number || line[1] != ' ') {
        return TleLineFault{elementLine, std::string("column 1 must hold the line number ") + number +
                                             " followed by a blank"};
    }
    return std::nullopt;
}

// Calendar month and day of month of a day of year (leap years every fourth
// two-digit year).
void monthAndDay(std::int32_t twoDigitYear, std::int32_t dayOfYear, std::int32_t& month, std::int32_t& day) {
    // Example: year 24 gives February 29 days, and day 60 moves past January (31) but not past 31
    // + 29 = 60, so the result is month 2, day 29.
    std::array<std::int32_t, 12> lengths{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (twoDigitYear % 4 == 0) lengths[1] = 29;
    std::int32_t before = 0;
    month = 1;
    // The month < 12 bound keeps the index in range. Any remaining days are counted into December.
    while (month < 12 && dayOfYear > before + lengths[static_cast<std::size_t>(month - 1)]) {
        before += lengths[static_cast<std::size_t>(month - 1)];
        ++month;
    }
    day = dayOfYear - before;
}

void deriveEpochAndShape(TYPE_TLE& e) {
    // Two-digit years below 57 are read as 20xx and the rest as 19xx; 24 becomes 2024, 98 becomes
    // 1998.
    const std::int32_t year = e.epochYear < 57 ? 2000 + e.epochYear : 1900 + e.epochYear;
    const double wholeDay = std::floor(e.epochDay);
    std::int32_t month = 0;
    std::int32_t day = 0;
    monthAndDay(e.epochYear, static_cast<std::int32_t>(wholeDay), month, day);
    // Julian date at 0 h of the calendar day. For 2000-01-01: 734000 - 3500 + 30 + 1 + 1721013.5 =
    // 2451544.5, so the result always ends in .5.
    e.epochJD = 367.0 * year - std::trunc(7.0 * (year + std::trunc((month + 9) / 12.0)) / 4.0) +
                std::trunc(275.0 * month / 9.0) + day + 1721013.5;
    // The part of the day is stored apart from the half-day Julian date, so adding it later loses
    // no precision in the large number.
    e.epochJDFraction = e.epochDay - wholeDay;
    tleDeriveShape(e);
}

// x reduced to [0, period).
double wrapAngle(double x, double period) {
    // Example: -90 gives fmod -90 + 360 = 270, and 725 gives 5.
    if (x < 0.0) return std::fmod(x, period) + period;
    if (x >= period) return std::fmod(x, period);
    return x;
}

// A fixed-point field without the optional leading zero, as the element
// lines write reals below one: " .00001234", "-.00001234".
std::string fractionField(double value, int width, int decimals) {
    // The field is rendered one column wider, then the '0' before the point is removed when a
    // blank or minus precedes it. " 0.00001234" becomes " .00001234", which is width again. Values
    // without such a zero fall back to the plain width.
    std::string text = fixedField(value, width + 1, decimals);
    const auto point = text.find('.');
    if (point != std::string::npos && point >= 2 && text[point - 1] == '0' &&
        (text[point - 2] == ' ' || text[point - 2] == '-')) {
        text.erase(point - 1, 1);
        return text;
    }
    return fixedField(value, width, decimals);
}

// The exponent field of the two-line layout: sign and one digit.
std::string exponentField(std::int32_t exponent) {
    // Only one digit fits, so an exponent beyond ±9 prints as "**". -3 gives "-3".
    if (exponent > 9 || exponent < -9) return "**";
    return std::string(1, exponent < 0 ? '-' : '+') + static_cast<char>('0' + std::abs(exponent));
}

// B* as a signed five-digit mantissa with an implied leading point and a
// power-of-ten exponent: " 12345-3" is 0.12345e-3.
std::string packedExponentField(double value) {
    // Zero, infinities and NaN all print as a zero mantissa.
    if (value == 0.0 || !std::isfinite(value)) return " 00000-0";
    double mantissa = std::abs(value);
    std::int32_t k = 0;
    while (mantissa >= 10.0) {
        mantissa /= 10.0;
        ++k;
    }
    while (mantissa < 1.0) {
        mantissa *= 10.0;
        --k;
    }
    // Example: 0.00012345 is normalised to 1.2345 with k = -4, so digits 12345 and exponent -3
    // give " 12345-3".
    auto digits = static_cast<std::int64_t>(std::llround(mantissa * 10000.0));
    std::int32_t exponent = k + 1;
    if (digits >= 100000) {  // 9.99995 rounds up to the next power of ten
        digits /= 10;
        ++exponent;
    }
    // Exponents below -9 do not fit: shift the mantissa instead (possibly to 0).
    while (exponent < -9 && digits > 0) {
        // Each shift divides by ten with rounding. 1e-12 starts as digits 10000, exponent -11 and
        // ends as 100, -9, giving " 00100-9", which is the same value.
        digits = (digits + 5) / 10;
        ++exponent;
    }
    // Shifting very small values can leave no digits at all, so they print as zero.
    if (digits == 0) return " 00000-0";
    std::string text(1, value < 0.0 ? '-' : ' ');
    std::string number = std::to_string(digits);
    // Left-pads the digits to five, e.g. 100 becomes "00100".
    text += std::string(5 - number.size(), '0') + number;
    return text + exponentField(exponent);
}

std::string lowerCase(std::string_view text) {
    std::string lower(text);
    // The cast to unsigned char keeps std::tolower defined for bytes above 127.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// Reads all lines of a file, without line-end characters.
bool readLines(const std::string& fileName, std::vector<std::string>& lines) {
    std::ifstream in(fileName);
    if (!in) return false;
    noteRunInput(fileName);
    std::string line;
    while (std::getline(in, line)) {
        // Drops the carriage return of CRLF line ends, which getline leaves in place, so field
        // columns are not shifted.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return true;
}

// Marked noreturn so that callers may use values, such as *number in TLE_writeLines, that exist
// only when no stop occurred.
[[noreturn]] void stopOnFile(std::string_view routine, const std::string& detail) {
    writeList({std::string("error @subroutine ") + std::string(routine) + "."});
    writeList({detail});
    stopRun(kExitRunError);
}

void writeEntry(std::ostream& out, const TYPE_TLE& e) {
    // Each entry is written as three lines padded to fixed widths, which is the layout
    // TLE_readFile reads back in threes.
    out << padText(e.name, kTleNameLength) << '\n'
        << padText(e.line1, kTleLineLength) << '\n'
        << padText(e.line2, kTleLineLength) << '\n';
}

}  // namespace

std::optional<std::int64_t> decodeAlpha5(std::string_view field) {
    field = trimBlanks(field);
    // More than five characters can never be a valid field.
    if (field.empty() || field.size() > 5) return std::nullopt;
    std::int64_t leading = 0;
    const char first = field[0];
    if (first >= 'A' && first <= 'Z') {
        if (first == 'I' || first == 'O' || field.size() != 5) return std::nullopt;
        leading = 10 + (first - 'A') - (first > 'I' ? 1 : 0) - (first > 'O' ? 1 : 0);
        field.remove_prefix(1);
    }
    std::int64_t rest = 0;
    for (const char c : field) {
        if (c < '0' || c > '9') return std::nullopt;
        rest = rest * 10 + (c - '0');
    }
    // "A0001" gives 10 * 10000 + 1 = 100001, and "Z9999" gives 339999. Plain digits give their own
    // value.
    return leading * 10000 + rest;
}

std::optional<std::string> encodeAlpha5(std::int64_t number) {
    if (number < 0 || number > kMaxAlpha5Number) return std::nullopt;
    // The low four digits are zero-padded, so 5 becomes "0005".
    std::string digits = std::to_string(number % 10000);
    digits = std::string(4 - digits.size(), '0') + digits;
    const std::int64_t leading = number / 10000;
    // Below 100000 the leading digit is an ordinary digit, so 25544 stays "25544".
    if (leading < 10) return static_cast<char>('0' + leading) + digits;
    char letter = static_cast<char>('A' + (leading - 10));
    if (letter >= 'I') ++letter;
    if (letter >= 'O') ++letter;
    return letter + digits;
}

void tleDeriveShape(TYPE_TLE& e) {
    // Kepler's third law in canonical units: mean motion in radians per model time unit, raised to
    // -2/3, gives the semi-major axis in Earth radii.
    e.semiMajorAxis = std::pow(e.meanMotion * kMinutesPerModelTimeUnit, -2.0 / 3.0);
    // Heights are measured from the Earth's surface (radius 1). Eccentricity within 1e-6 of 1
    // takes the other branch, where a(1 + e) has no meaning.
    if (std::abs(e.eccentricity - 1.0) > 1e-6) {
        e.apogeeHeight = e.semiMajorAxis * (1.0 + e.eccentricity) - 1.0;
        e.perigeeHeight = e.semiMajorAxis * (1.0 - e.eccentricity) - 1.0;
    } else {
        e.apogeeHeight = 999999.9;
        e.perigeeHeight = 8.0 * std::pow(e.meanMotion * e.meanMotion, -1.0 / 3.0);
    }
}

TleModuleState& tleModuleState() {
    static TleModuleState state;
    return perThreadState(state);
}

void resetTleModuleState() { tleModuleState() = TleModuleState{}; }

std::optional<TleLineFault> TLE_parse(TYPE_TLE& e) {
    // The shape checks come first, because they guarantee that every later field lies inside its
    // line.
    if (auto fault = checkLineShape(e.line1, '1', 1)) return fault;
    if (auto fault = checkLineShape(e.line2, '2', 2)) return fault;

    std::optional<TleLineFault> fault;
    LineReader one(e.line1, 1, fault);
    e.satNum = catalogueNumberField(one, e.line1);
    // The designator is copied as it stands, without any check.
    e.designator = padText(fieldText(e.line1, {9, 18, ""}), kTleDesignatorLength);
    e.epochYear = one.integer({19, 20, "epoch year"});
    e.epochDay = one.real({21, 32, "epoch day"});
    // A blank derivative reads as 0. The value is kept in rad/min^2.
    e.nDot = one.realOrZero({34, 43, "first derivative of the mean motion"}) * kRevPerDay2ToRadPerMin2;
    // This field and its exponent are read only so that malformed text is reported. nDDot is
    // always set to zero.
    one.realOrZero({45, 50, "second derivative of the mean motion"}, 5);
    one.integerOrZero({51, 52, "exponent of the second derivative"});
    e.nDDot = 0.0;
    const double bMantissa = one.realOrZero({54, 59, "B*"}, 5);
    const std::int32_t bExponent = one.integerOrZero({60, 61, "exponent of B*"});
    // Columns 54-59 " 12345" with 5 implied decimals give 0.12345, and exponent "-3" makes B*
    // 0.12345e-3.
    e.bStar = bMantissa * std::pow(10.0, bExponent);
    e.ephType = one.integerOrZero({63, 63, "ephemeris type"});
    e.elementNumber = one.integerOrZero({65, 68, "element set number"});
    // A bad field is reported before the epoch range test, so only one message appears and it
    // names the field.
    if (fault) return fault;
    // The day must lie in [1, 367). Day 0 and day 367 are refused, while 366.x is accepted in any
    // year.
    if (e.epochYear < 0 || e.epochDay < 1.0 || e.epochDay >= 367.0) {
        one.fail("columns 19-32 (epoch): year " + std::to_string(e.epochYear) + ", day " +
                 std::to_string(e.epochDay) + " is not a date");
        return fault;
    }

    LineReader two(e.line2, 2, fault);
    const std::int32_t satNum2 = catalogueNumberField(two, e.line2);
    // Angles are stored in radians and mean motion in rad/min.
    e.inclination = two.real({9, 16, "inclination"}) * kRadiansPerDegree;
    e.raan = two.real({18, 25, "right ascension of the node"}) * kRadiansPerDegree;
    // Eccentricity has 7 implied decimals: "0001234" gives 0.0001234.
    e.eccentricity = two.real({27, 33, "eccentricity"}, 7);
    e.argPerigee = two.real({35, 42, "argument of perigee"}) * kRadiansPerDegree;
    e.meanAnomaly = two.real({44, 51, "mean anomaly"}) * kRadiansPerDegree;
    e.meanMotion = two.real({53, 63, "mean motion"}) * kRevPerDayToRadPerMin;
    e.revNumber = two.integerOrZero({64, 68, "revolution number"});
    if (fault) return fault;
    // Both lines must carry the same catalogue number after Alpha-5 decoding.
    if (satNum2 != e.satNum) {
        two.fail("catalogue number " + std::to_string(satNum2) + " differs from " + std::to_string(e.satNum) +
                 " of line 1");
        return fault;
    }
    // Written as !(x > 0) so that a NaN is refused as well as zero and negative values.
    if (!(e.meanMotion > 0.0)) {
        two.fail("columns 53-63 (mean motion) must be positive");
        return fault;
    }
    // The epoch and shape are derived only after every field has passed.
    deriveEpochAndShape(e);
    return std::nullopt;
}

std::int32_t tleChecksum(std::string_view line) {
    std::int32_t sum = 0;
    // Only columns 1-68 count. Column 69 holds the checksum itself.
    const std::size_t end = std::min<std::size_t>(line.size(), 68);
    for (std::size_t k = 0; k < end; ++k) {
        const char c = line[k];
        // Digits add their value, '-' adds 1 and everything else adds 0, so "1-2" sums to 4.
        if (c >= '0' && c <= '9') sum += c - '0';
        else if (c == '-') sum += 1;
    }
    return sum % 10;
}

void TLE_writeLines(TYPE_TLE& e) {
    // Angles in degrees are reduced to [0, 360) so that they fit the three integer places of each
    // field.
    const double argPerigee = wrapAngle(e.argPerigee * kDegreesPerRadian, 360.0);
    const double meanAnomaly = wrapAngle(e.meanAnomaly * kDegreesPerRadian, 360.0);
    const double raan = wrapAngle(e.raan * kDegreesPerRadian, 360.0);
    double inclination = e.inclination * kDegreesPerRadian;
    // Inclination is folded into the range 0 to 180 with fmod instead of being wrapped by 360.
    if (inclination < 0.0) inclination = std::fmod(inclination, 180.0) + 180.0;
    else if (inclination > 180.0) inclination = std::fmod(inclination, 180.0);

    std::string one;
    one.reserve(kTleLineLength);
    one += "1 ";
    // Numbers that cannot be written in Alpha-5 (negative or above kMaxAlpha5Number) stop the run.
    const auto number = encodeAlpha5(e.satNum);
    if (!number) {
        stopOnFile("TLE_writeLines", "catalogue number " + std::to_string(e.satNum) +
                                         " has no two-line form (at most 339999, in Alpha-5 above 99999).");
    }
    one += *number;
    one += ' ';
    one += padText(e.designator, 10);
    // Year and day zero-filled ("05", "007.5"), as the layout requires.
    const std::int32_t year = ((e.epochYear % 100) + 100) % 100;
    one += static_cast<char>('0' + year / 10);
    one += static_cast<char>('0' + year % 10);
    std::string day = fixedField(e.epochDay, 12, 8);
    // Up to three leading blanks of the day field become zeros, so a day of 7.5 starts "007.5".
    for (std::size_t k = 0; k < 3 && day[k] == ' '; ++k) day[k] = '0';
    one += day;
    one += ' ';
    // Converts back to rev/day^2 and writes columns 34-43, the columns TLE_parse reads.
    one += fractionField(e.nDot * kRadPerMin2ToRevPerDay2, 10, 8);
    one += ' ';
    one += " 00000-0";  // second derivative: not kept
    one += ' ';
    // Always eight characters: sign, five digits and a two-character exponent, filling columns
    // 54-61.
    one += packedExponentField(e.bStar);
    one += ' ';
    one += integerField(e.ephType, 1);
    one += ' ';
    // The modulo keeps the set number within four digits.
    one += integerField(e.elementNumber % 10000, 4);
    // Line one is now exactly 68 characters, so the checksum becomes column 69.
    one += static_cast<char>('0' + tleChecksum(one));

    std::string two;
    two.reserve(kTleLineLength);
    two += "2 ";
    // Copies columns 3-7 of line one, so both lines carry the same catalogue number, as TLE_parse
    // requires.
    two += one.substr(2, 5);
    two += ' ';
    two += fixedField(inclination, 8, 4);
    two += ' ';
    two += fixedField(raan, 8, 4);
    two += ' ';
    // Eccentricity is written as seven digits without a point: 0.0001234 gives 1234, printed as
    // "0001234".
    double eccentricity = std::round(e.eccentricity * 1e7);
    // Negative values write 0 and values of 1 or more write 9900000, so the field never exceeds
    // seven digits.
    if (e.eccentricity < 0.0) eccentricity = 0.0;
    if (e.eccentricity >= 1.0) eccentricity = 9900000.0;
    eccentricity = std::min(eccentricity, 9999999.0);
    const std::string ecc = std::to_string(static_cast<std::int64_t>(eccentricity));
    two += std::string(7 - ecc.size(), '0') + ecc;
    two += ' ';
    two += fixedField(argPerigee, 8, 4);
    two += ' ';
    two += fixedField(meanAnomaly, 8, 4);
    two += ' ';
    two += fixedField(e.meanMotion * kRadPerMinToRevPerDay, 11, 8);
    // The modulo keeps the revolution number within five digits, filling columns 64-68.
    two += integerField(e.revNumber % 100000, 5);
    two += static_cast<char>('0' + tleChecksum(two));

    e.line1 = padText(one, kTleLineLength);
    e.line2 = padText(two, kTleLineLength);
}

std::int32_t TLE_readFile(std::int32_t n, std::vector<TYPE_TLE>& catalogue, std::string_view fileNameText) {
    const std::string fileName(trimTrailingBlanks(fileNameText));
    catalogue.clear();
    std::vector<std::string> lines;
    std::error_code ignored;
    // The error_code form of is_regular_file reports failure instead of throwing. A missing file
    // and an unreadable one both stop the run with the same message.
    if (!std::filesystem::is_regular_file(fileName, ignored) || !readLines(fileName, lines)) {
        stopOnFile("TLE_readFile", "TLE file \"" + fileName + "\" does not exist or cannot be read.");
    }
    // Trailing blank lines end the file.
    std::size_t used = lines.size();
    while (used > 0 && trimBlanks(lines[used - 1]).empty()) --used;

    // A negative n means every object in the file.
    const bool all = n < 0;
    for (std::int32_t i = 1; all || i <= n; ++i) {
        const std::size_t first = static_cast<std::size_t>(i - 1) * 3;  // 0-based index of the name line
        // Running out of lines exactly at an object boundary is silent when reading everything.
        // With a count n, too few objects give a warning, but the objects read so far are kept.
        if (first >= used) {
            if (!all) {
                writeList({"WARNING: insufficient data in TLE file. @subroutine TLE_readFile"});
                writeList({"Objects number in file is", static_cast<std::int32_t>(catalogue.size()), ", while need ",
                           n});
                writeList({"file \"" + fileName + "\" ends after line " + std::to_string(used) + "."});
            }
            break;
        }
        // An object cut off partway is always reported and then dropped.
        if (first + 3 > used) {
            writeList({"WARNING: insufficient data in TLE file. @subroutine TLE_readFile"});
            writeList({"Objects number in file is", static_cast<std::int32_t>(catalogue.size()), ", while need ",
                       all ? static_cast<std::int32_t>(catalogue.size() + 1) : n});
            writeList({"file \"" + fileName + "\" ends at line " + std::to_string(used) + " inside object " +
                       std::to_string(i) + ", which starts at line " + std::to_string(first + 1) + "."});
            break;
        }
        TYPE_TLE entry;
        entry.name = padText(lines[first], kTleNameLength);
        // Element lines are padded to at least kTleLineLength but never cut before parsing, so
        // TLE_parse sees the whole text. They are resized after parsing.
        entry.line1 = padText(lines[first + 1], std::max(kTleLineLength, lines[first + 1].size()));
        entry.line2 = padText(lines[first + 2], std::max(kTleLineLength, lines[first + 2].size()));
        const auto fault = TLE_parse(entry);
        if (fault) {
            const std::size_t lineNumber = first + 1 + static_cast<std::size_t>(fault->elementLine);
            stopOnFile("TLE_readFile", "TLE file \"" + fileName + "\", line " + std::to_string(lineNumber) + ": " +
                                           fault->text + ".");
        }
        entry.line1.resize(kTleLineLength, ' ');
        entry.line2.resize(kTleLineLength, ' ');
        catalogue.push_back(std::move(entry));
    }
    return static_cast<std::int32_t>(catalogue.size());
}

void TLE_writeFile(std::int32_t n, const std::vector<TYPE_TLE>& catalogue, std::string_view fileNameText) {
    const std::string fileName(trimTrailingBlanks(fileNameText));
    OutputFile file(fileName, "TLE file", [](const OutputFailure& failure) {
        if (failure.fault == OutputFault::Create) {
            stopOnFile("TLE_writeFile", "cannot write the TLE file \"" + failure.fileName + "\".");
        }
        if (failure.fault == OutputFault::Write) {
            stopOnFile("TLE_writeFile", "failed while writing the TLE file \"" + failure.fileName + "\".");
        }
    });
    std::ostream& out = file.stream();
    // A negative n writes nothing, and n is capped at the catalogue size.
    const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(std::max(n, 0)), catalogue.size());
    for (std::size_t i = 0; i < count; ++i) writeEntry(out, catalogue[i]);
    // commit runs only after every entry has been written. Write failures reach the callback above
    // and stop the run.
    file.commit();
}

void TLE_appendFile(const TYPE_TLE& entry, std::string_view fileNameText) {
    const std::string fileName(trimTrailingBlanks(fileNameText));
    // Append mode adds the entry after any existing contents.
    std::ofstream out(fileName, std::ios::app);
    if (!out) stopOnFile("TLE_appendFile", "cannot append to the TLE file \"" + fileName + "\".");
    writeEntry(out, entry);
    // The stream is flushed before its state is tested, so a failed write is detected here rather
    // than lost when the stream closes.
    out.flush();
    if (!out) stopOnFile("TLE_appendFile", "failed while writing the TLE file \"" + fileName + "\".");
}

bool TLE_find(const std::vector<TYPE_TLE>& catalogue, std::int32_t satNum, TYPE_TLE& entry) {
    // On a miss the caller receives a default TYPE_TLE. On a hit it receives the first entry with
    // that number.
    entry = TYPE_TLE{};
    for (const TYPE_TLE& candidate : catalogue) {
        if (candidate.satNum == satNum) {
            entry = candidate;
            return true;
        }
    }
    const TleModuleState& state = tleModuleState();
    if (state.showWarnings) {
        writeList({"WARNING @subroutine TLE_find"});
        writeList({"cannot find this TLE object! NORAD ID = ", satNum});
    }
    // The stop applies regardless of whether the warning was shown.
    if (state.stopOnWarning) stopRun(kExitRunError);
    return false;
}

std::int32_t TLE_findString(const std::vector<TYPE_TLE>& catalogue, std::string_view text,
                            std::vector<TYPE_TLE>& found, bool* anyFound) {
    found.clear();
    // The match is a case-insensitive substring of the name with trailing blanks removed. An empty
    // search text matches every name.
    const std::string wanted = lowerCase(trimTrailingBlanks(text));
    std::int32_t count = 0;
    for (const TYPE_TLE& candidate : catalogue) {
        if (lowerCase(trimTrailingBlanks(candidate.name)).find(wanted) == std::string::npos) continue;
        // On reaching one match beyond kTleMaxFound, the function returns kTleMaxFound + 1 with
        // found holding the first kTleMaxFound matches, so callers can tell the list was cut.
        if (count == kTleMaxFound) {
            if (tleModuleState().showWarnings) {
                writeList({"Warning @subroutine TLE_findString"});
                writeList({"objects are exceed maximum 10000!"});
            }
            count = kTleMaxFound + 1;
            break;
        }
        found.push_back(candidate);
        ++count;
    }
    if (anyFound != nullptr) *anyFound = count > 0;
    return count;
}

std::int32_t TLE_findType(const std::vector<TYPE_TLE>& catalogue, std::string_view classNameText,
                          std::vector<TYPE_TLE>& found, bool& anyFound) {
    found.clear();
    anyFound = false;
    const std::string className = lowerCase(trimBlanks(classNameText));
    const bool showWarnings = tleModuleState().showWarnings;
    enum class Rule { geo, sso, gto, gyo, none } rule;
    // Five further class names are recognised but have no rule, so they match nothing and end with
    // the "no object found" warning.
    if (className == "geo") rule = Rule::geo;
    else if (className == "sso") rule = Rule::sso;
    else if (className == "gto") rule = Rule::gto;
    else if (className == "gyo") rule = Rule::gyo;
    else if (className == "leo" || className == "cmeo" || className == "emeo" || className == "gso" ||
             className == "heo")
        rule = Rule::none;
    else {
        // An unknown class returns 0 and leaves anyFound false.
        if (showWarnings) {
            writeList({"Warning @subroutine TLE_findType."});
            writeList({"unknown type: " + className});
        }
        return 0;
    }

    std::int32_t count = 0;
    for (const TYPE_TLE& candidate : catalogue) {
        const double aKm = candidate.semiMajorAxis * kEarthRadiusKm;
        const double e = candidate.eccentricity;
        const double iDeg = candidate.inclination * kDegreesPerRadian;
        bool match = false;
        switch (rule) {
            // GEO: nearly circular, semi-major axis 41000-43000 km, inclination at most 3 degrees.
            case Rule::geo: match = e <= 0.05 && aKm >= 41000.0 && aKm <= 43000.0 && iDeg <= 3.0; break;
            case Rule::sso: {
                // Inclination at which J2 turns the node once a year.
                const double a = candidate.semiMajorAxis;
                // When this value lies outside [-1, 1], acos returns NaN and the comparison below
                // is false, so such an orbit is never classed as sun-synchronous.
                const double cosSso = -0.09892035582314777 * std::pow(a, 3.5) * (1.0 - e * e) * (1.0 - e * e);
                const double iSso = std::acos(cosSso) * kDegreesPerRadian;
                match = e <= 0.05 && std::abs(iDeg - iSso) <= 1.0;
                break;
            }
            case Rule::gto: {
                // GTO: perigee below 3000 km and apogee between 33000 and 39000 km above the
                // surface.
                const double perigeeKm = aKm * (1.0 - e) - kEarthRadiusKm;
                const double apogeeKm = aKm * (1.0 + e) - kEarthRadiusKm;
                match = perigeeKm < 3000.0 && apogeeKm >= 33000.0 && apogeeKm <= 39000.0;
                break;
            }
            // GYO: semi-major axis in [42800, 46000) km with eccentricity at most 0.01.
            case Rule::gyo: match = aKm >= 42800.0 && aKm < 46000.0 && e <= 0.01; break;
            case Rule::none: break;
        }
        if (!match) continue;
        ++count;
        // count keeps every match, while found holds at most kTleMaxFound of them.
        if (count <= kTleMaxFound) found.push_back(candidate);
    }
    anyFound = count > 0;
    if (!anyFound && showWarnings) {
        writeList({"Warning @subroutine TLE_findType."});
        writeList({"no object found. type:" + className});
    }
    return count;
}

Sgp4Elements tleMeanElements(const TYPE_TLE& entry) {
    TYPE_TLE parsed = entry;
    // A successful parse means the line text supplies the elements. A failed one means the
    // record's fields are used as they stand, and the two cases add the epoch parts in different
    // orders.
    const bool fromFields = TLE_parse(parsed).has_value();
    const TYPE_TLE& e = fromFields ? entry : parsed;
    Sgp4Elements elements;
    // Element lines: the published model's sum. Fields (an OMM record): the
    // whole days first, which keeps the epoch's microseconds.
    elements.epochDays = fromFields ? (e.epochJD - kModelEpochOffset) + e.epochJDFraction
                                    : (e.epochJD + e.epochJDFraction) - kModelEpochOffset;
    elements.bstar = e.bStar;
    elements.eccentricity = e.eccentricity;
    elements.argPerigee = e.argPerigee;
    elements.inclination = e.inclination;
    elements.meanAnomaly = e.meanAnomaly;
    elements.meanMotion = e.meanMotion;
    elements.raan = e.raan;
    return elements;
}

// Subtracting the offset from the half-day Julian date first is exact (2451544.5 gives 51544), and
// only then is the fraction of the day added.
double tleEpochMjd(const TYPE_TLE& entry) { return (entry.epochJD - kMjdOffset) + entry.epochJDFraction; }

// The subtraction order follows tleEpochMjd. The difference in days is scaled to minutes, which is
// the propagator's time variable.
double tleMinutesSinceEpoch(const TYPE_TLE& entry, double mjdUtc) {
    // JD - 2400000.5 is exact for the half-day Julian date of 0 h.
    return ((mjdUtc - (entry.epochJD - kMjdOffset)) - entry.epochJDFraction) * kMinutesPerDay;
}

}  // namespace navlo
