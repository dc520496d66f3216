// ISO 8601 / CCSDS UTC epoch texts.
#include "time/iso_time.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace navlo {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Value of `count` digits at `position`, or -1 when any is not a digit or the text is short.
std::int32_t digitsAt(std::string_view text, std::size_t position, std::size_t count) {
    if (position + count > text.size()) return -1;
    std::int32_t value = 0;
    for (std::size_t k = position; k < position + count; ++k) {
        if (!isDigit(text[k])) return -1;
        value = value * 10 + (text[k] - '0');
    }
    return value;
}

bool isLeapYear(std::int32_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// month must be 1 ... 12; callers check it before calling.
std::int32_t daysInMonth(std::int32_t year, std::int32_t month) {
    static constexpr std::int32_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

// ok stays false and instant stays at its defaults, so only error carries meaning.
IsoUtcParse failure(std::string error) {
    IsoUtcParse result;
    result.error = std::move(error);
    return result;
}

}  // namespace

std::int64_t mjdDayOfDate(std::int32_t year, std::int32_t month, std::int32_t day) {
    // Days from the civil date (H. Hinnant's algorithm, exact for every year),
    // counted from 1970-01-01 = MJD 40587.
    const std::int64_t y = static_cast<std::int64_t>(year) - (month <= 2 ? 1 : 0);
    // Floor division for negative years, so that era is a whole 400-year block of 146097 days.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yearOfEra = y - era * 400;
    const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 2000-01-01: y 1999, era 4, yearOfEra 399, dayOfYear 306, dayOfEra 146037, so 584388 + 146037
    // - 719468 + 40587 = 51544.
    return era * 146097 + dayOfEra - 719468 + 40587;
}

// Inverse of mjdDayOfDate. MJD 51544 gives z 730425, era 4, dayOfEra 146037, yearOfEra 399,
// dayOfYear 306 and mp 10, so the date is 2000-01-01.
void dateOfMjdDay(std::int64_t mjdDay, std::int32_t& year, std::int32_t& month, std::int32_t& day) {
    const std::int64_t z = mjdDay - 40587 + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t dayOfEra = z - era * 146097;
    // The /1460, /36524 and /146096 terms take out the leap days, so that one division by 365
    // gives the year of the era.
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t mp = (5 * dayOfYear + 2) / 153;
    day = static_cast<std::int32_t>(dayOfYear - (153 * mp + 2) / 5 + 1);
    month = static_cast<std::int32_t>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<std::int32_t>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
}

// Checks only the shape; month, day and time are checked by parseIsoUtc.
bool looksLikeIsoDate(std::string_view text) {
    return text.size() >= 5 && digitsAt(text, 0, 4) >= 0 && text[4] == '-';
}

IsoUtcParse parseIsoUtc(std::string_view text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    if (!text.empty() && (text.back() == 'Z' || text.back() == 'z')) text.remove_suffix(1);
    if (!looksLikeIsoDate(text)) return failure("not an ISO 8601 date (expected YYYY-MM-DDThh:mm:ss)");
    const std::int32_t year = digitsAt(text, 0, 4);
    // digitsAt cannot be negative here, so only 0000 fails.
    if (year < 1) return failure("year 0000 is outside 0001-9999");

    std::int64_t mjdDay = 0;
    std::size_t timeStart = 0;
    // A '-' at index 7 selects the calendar form. "YYYY-DDD..." has a digit there and goes to the
    // ordinal branch, where a short calendar text such as 2024-10-5 fails at digitsAt.
    const bool calendarDate = text.size() >= 10 && text[7] == '-';
    if (calendarDate) {
        const std::int32_t month = digitsAt(text, 5, 2);
        const std::int32_t day = digitsAt(text, 8, 2);
        if (month < 0 || day < 0) return failure("the date is not YYYY-MM-DD");
        if (month < 1 || month > 12) return failure("month " + std::to_string(month) + " is outside 1-12");
        if (day < 1 || day > daysInMonth(year, month)) {
            return failure("day " + std::to_string(day) + " does not exist in month " + std::to_string(month) +
                           " of " + std::to_string(year));
        }
        mjdDay = mjdDayOfDate(year, month, day);
        timeStart = 10;
    } else {
        const std::int32_t dayOfYear = digitsAt(text, 5, 3);
        // A fourth digit after the day of year (2024-1001) is refused, so the text is not read as
        // day 100.
        if (dayOfYear < 0 || (text.size() > 8 && isDigit(text[8]))) return failure("the date is not YYYY-MM-DD or YYYY-DDD");
        if (dayOfYear < 1 || dayOfYear > (isLeapYear(year) ? 366 : 365)) {
            return failure("day of year " + std::to_string(dayOfYear) + " does not exist in " + std::to_string(year));
        }
        mjdDay = mjdDayOfDate(year, 1, 1) + dayOfYear - 1;
        timeStart = 8;
    }

    IsoUtcParse result;
    result.instant.mjdDay = mjdDay;
    // A date alone is the start of its day, with secondsOfDay 0.
    if (timeStart == text.size()) {
        result.ok = true;
        return result;
    }
    if (text[timeStart] != 'T' && text[timeStart] != 't' && text[timeStart] != ' ') {
        return failure("the date must be followed by T and the time of day");
    }
    const std::string_view clock = text.substr(timeStart + 1);
    const std::int32_t hour = digitsAt(clock, 0, 2);
    const std::int32_t minute = digitsAt(clock, 3, 2);
    const std::int32_t wholeSecond = digitsAt(clock, 6, 2);
    // Order matters: the three digitsAt checks pass only when clock has at least 8 characters, so
    // clock[2] and clock[5] are read in range.
    if (hour < 0 || minute < 0 || wholeSecond < 0 || clock[2] != ':' || clock[5] != ':') {
        return failure("the time of day is not hh:mm:ss");
    }
    double second = wholeSecond;
    if (clock.size() > 8) {
        // A dot with no digit after it ("12:00:00.") is refused.
        if (clock[8] != '.' || clock.size() == 9) return failure("unexpected text after the seconds");
        for (std::size_t k = 9; k < clock.size(); ++k) {
            if (!isDigit(clock[k])) return failure("the fraction of the second is not a number");
        }
        // Exact decimal to double: strtod on the seconds field alone.
        const std::string secondsField(clock.substr(6));
        // strtod reads "05.25" as 5.25. Every character after the dot was checked to be a digit,
        // so the whole field is read.
        second = std::strtod(secondsField.c_str(), nullptr);
    }
    // Ranges are checked after the shape, so a malformed text reports its shape error first.
    if (hour > 23) return failure("hour " + std::to_string(hour) + " is outside 0-23");
    if (minute > 59) return failure("minute " + std::to_string(minute) + " is outside 0-59");
    if (wholeSecond > 60) return failure("second " + std::to_string(wholeSecond) + " is outside 0-60");
    // 60.x is accepted only as 23:59:60.x, which gives 86400 + x seconds of day.
    if (wholeSecond == 60 && !(hour == 23 && minute == 59)) {
        return failure("second 60 (a leap second) only follows 23:59");
    }
    result.instant.secondsOfDay = hour * 3600.0 + minute * 60.0 + second;
    result.ok = true;
    return result;
}

std::string formatIsoUtc(const UtcInstant& instant, int fractionDigits, bool withZone) {
    // The clamp keeps unitsPerSecond at most 1e9, so the units of a day stay far inside long long.
    if (fractionDigits < 0) fractionDigits = 0;
    if (fractionDigits > 9) fractionDigits = 9;
    long long unitsPerSecond = 1;
    for (int k = 0; k < fractionDigits; ++k) unitsPerSecond *= 10;
    // Whole units of the last shown digit, carried into the day.
    std::int64_t day = instant.mjdDay + static_cast<std::int64_t>(std::floor(instant.secondsOfDay / 86400.0));
    // seconds lies in [0, 86400): -1 s becomes 86399 s of the previous day.
    const double seconds = instant.secondsOfDay - std::floor(instant.secondsOfDay / 86400.0) * 86400.0;
    long long units = std::llround(seconds * static_cast<double>(unitsPerSecond));
    const long long unitsPerDay = 86400LL * unitsPerSecond;
    // Rounding can reach a whole day: 86399.9996 s at 3 digits gives 86400000 units, which prints
    // as 00:00:00.000 of the next day.
    if (units >= unitsPerDay) {
        units -= unitsPerDay;
        day += 1;
    }
    std::int32_t year = 0;
    std::int32_t month = 0;
    std::int32_t dayOfMonth = 0;
    dateOfMjdDay(day, year, month, dayOfMonth);
    const long long wholeSeconds = units / unitsPerSecond;
    char text[64];
    int length = std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02lld:%02lld:%02lld", year, month, dayOfMonth,
                               wholeSeconds / 3600, wholeSeconds / 60 % 60, wholeSeconds % 60);
    if (fractionDigits > 0) {
        // %0*lld pads the remainder to fractionDigits digits: 5 units at 3 digits prints ".005".
        // length adds up so that each write appends.
        length += std::snprintf(text + length, sizeof text - length, ".%0*lld", fractionDigits, units % unitsPerSecond);
    }
    if (withZone) std::snprintf(text + length, sizeof text - length, "Z");
    return text;
}

}  // namespace navlo
