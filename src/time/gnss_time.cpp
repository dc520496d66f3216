/*
 * Turns GNSS week records and ISO-8601 date texts into day numbers. gnssWeek2day takes the week-0
 * epoch from the record, or from the system name when the record's epoch is not positive, and
 * raises an error code when the name is unknown. iso2mjd checks the trimmed text against fixed
 * digit layouts, reads the fields by position and passes them to cal2MJD; the ordinal year-day
 * form is tried last.
 */
#include "time/gnss_time.hpp"

#include <array>
#include <cmath>
#include <optional>

#include "diagnostics/call_chain.hpp"
#include "diagnostics/text_fields.hpp"
#include "time/calendar.hpp"
#include "time/time_constants.hpp"

namespace navlo {

namespace {

constexpr std::int32_t kErrorUnknownSystem = 3024;

// Week-0 epoch of a system name (lower case, trailing blanks removed).
std::optional<double> systemEpoch(std::string_view system) {
    // Only ASCII letters are lowered, so "GPS" and "Gps" both match; a leading blank is kept and
    // makes the name unknown.
    std::string name(trimTrailingBlanks(system));
    for (char& c : name) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (name == "gps" || name == "gpst") return kGpsEpochMjd;
    if (name == "beidou" || name == "bd" || name == "bdt") return kBdtEpochMjd;
    return std::nullopt;
}

// A date-time text layout: 'd' stands for a digit, anything else must match
// exactly. Fields are the positions of year, month, day, hour, minute,
// second and milliseconds (length 0 when absent).
struct IsoLayout {
    std::string_view pattern;
    std::array<std::array<std::size_t, 2>, 7> fields;  // {position, length}
};

// Tried in order. Two layouts are 19 characters long but differ at character 4 ('-' or a digit),
// so at most one fits a text. Absent fields (length 0) read as 0.
constexpr std::array<IsoLayout, 5> kLayouts = {{
    {"dddd-dd-ddTdd:dd:dd.ddd", {{{0, 4}, {5, 2}, {8, 2}, {11, 2}, {14, 2}, {17, 2}, {20, 3}}}},
    {"dddd-dd-ddTdd:dd:dd", {{{0, 4}, {5, 2}, {8, 2}, {11, 2}, {14, 2}, {17, 2}, {0, 0}}}},
    {"dddd-dd-dd", {{{0, 4}, {5, 2}, {8, 2}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}}},
    {"ddddddddTdddddd.ddd", {{{0, 4}, {4, 2}, {6, 2}, {9, 2}, {11, 2}, {13, 2}, {16, 3}}}},
    {"ddddddddTdddddd", {{{0, 4}, {4, 2}, {6, 2}, {9, 2}, {11, 2}, {13, 2}, {0, 0}}}},
}};
constexpr std::string_view kOrdinalLayout = "dddd-ddd";  // year and day of year

bool fits(std::string_view text, std::string_view pattern) {
    if (text.size() != pattern.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (pattern[i] == 'd' ? !digit : text[i] != pattern[i]) return false;
    }
    return true;
}

// Reads without checks; callers first pass the text through fits, which puts a digit at every read
// position.
std::int32_t digitsValue(std::string_view text, std::size_t position, std::size_t length) {
    std::int32_t value = 0;
    for (std::size_t i = position; i < position + length; ++i) value = value * 10 + (text[i] - '0');
    return value;
}

}  // namespace

void gnssWeek2day(const TYPE_GNSSWEEK& w, double& day, double& seconds) {
    day = 0.0;
    seconds = 0.0;
    CallScope scope("wtod");
    double epoch = w.epochMJD;
    // The negated test also sends a NaN epoch to the system name.
    if (!(w.epochMJD > 0.0)) {
        const auto fromSystem = systemEpoch(w.system);
        if (!fromSystem) {
            raiseError(kErrorUnknownSystem);
            return;
        }
        epoch = *fromSystem;
    }
    // Whole days of sow go to the day and the rest to the seconds: GPS week 2000 with sow 90000
    // gives day 14000 + 44244 + 1 = 58245 and seconds 3600. trunc and fmod keep the sign, so sow
    // -3600 leaves the day unchanged and gives seconds -3600.
    day = (w.week + w.weekOffset) * 7.0 + epoch + std::trunc(w.sow / kSecondsPerDay);
    seconds = std::fmod(w.sow, kSecondsPerDay);
}

double iso2mjd(std::string_view text) {
    CallScope scope("is2m");
    const std::string_view trimmed = trimTrailingBlanks(text);
    for (const IsoLayout& layout : kLayouts) {
        if (!fits(trimmed, layout.pattern)) continue;
        std::array<std::int32_t, 7> v{};
        for (std::size_t k = 0; k < v.size(); ++k) {
            v[k] = digitsValue(trimmed, layout.fields[k][0], layout.fields[k][1]);
        }
        // Hour 24 and second 60 pass, and the day is not checked against the month's length.
        const bool valid = v[1] >= 1 && v[1] <= 12 && v[2] >= 1 && v[2] <= 31 && v[3] <= 24 && v[4] <= 59 &&
                           v[5] <= 60;
        // break leaves the layout loop, and the ordinal form cannot fit a text that fitted a
        // layout, so an out-of-range field ends in the warning.
        if (!valid) break;
        return cal2MJD(v[0], v[1], v[2], v[3], v[4], v[5] + v[6] * 0.001);
    }
    if (fits(trimmed, kOrdinalLayout)) {
        const std::int32_t year = digitsValue(trimmed, 0, 4);
        const std::int32_t dayOfYear = digitsValue(trimmed, 5, 3);
        const bool leapYear = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        // Day 1 is January 1: 2024-060 gives 60310 - 1 + 60 = 60369, which is 29 February.
        if (dayOfYear >= 1 && dayOfYear <= (leapYear ? 366 : 365)) return cal2MJD(year, 1, 1, 0, 0, 0.0) - 1.0 + dayOfYear;
    }
    warn("Given ISO time string is not supported. Zero is returned.", "is2m");
    return 0.0;
}

}  // namespace navlo
