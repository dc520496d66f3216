// ISO 8601 / CCSDS UTC epoch texts <-> whole MJD day and seconds of day.
//
// Read forms (UTC, a trailing "Z" allowed, a blank allowed in place of "T"):
//   YYYY-MM-DDThh:mm:ss[.fff...]   calendar date and time of day
//   YYYY-DDDThh:mm:ss[.fff...]     ordinal date (day of year 001 ... 365/366)
//   YYYY-MM-DD, YYYY-DDD            the day's start
// The fraction of a second may hold any number of digits; the seconds of day
// keep it to double precision (well below a nanosecond), which a single MJD
// double could not (about 1 us at today's dates). Seconds 60.x are accepted
// (a leap second) and give 86400 + x seconds of day. Years 1 ... 9999,
// proleptic Gregorian calendar.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace navlo {

// An instant of UTC as the whole MJD day and the seconds of that day.
struct UtcInstant {
    std::int64_t mjdDay = 0;
    double secondsOfDay = 0.0;  // [0, 86401): 86400 and above only inside a leap second

    // MJD as one double (about 1 us resolution at today's dates).
    double mjd() const { return static_cast<double>(mjdDay) + secondsOfDay / 86400.0; }
};

// Outcome of parseIsoUtc: the instant when `ok`, else `error` says what is
// wrong with the text ("month 13 is outside 1-12", ...), for the caller to place.
struct IsoUtcParse {
    bool ok = false;
    UtcInstant instant;
    std::string error;
};

IsoUtcParse parseIsoUtc(std::string_view text);

// True when the text has the shape of an ISO date (starts YYYY-), so that a
// caller taking either an MJD or an ISO text knows which to expect.
bool looksLikeIsoDate(std::string_view text);

// MJD day number of a proleptic Gregorian date (no range check).
std::int64_t mjdDayOfDate(std::int32_t year, std::int32_t month, std::int32_t day);

// Calendar date of an MJD day number.
void dateOfMjdDay(std::int64_t mjdDay, std::int32_t& year, std::int32_t& month, std::int32_t& day);

// "YYYY-MM-DDThh:mm:ss.fff...Z" with `fractionDigits` (0 ... 9) digits of the
// second, rounded, the carry taken into the next minute, hour and day.
std::string formatIsoUtc(const UtcInstant& instant, int fractionDigits = 3, bool withZone = true);

}  // namespace navlo
