/*
 * Converts calendar dates to JD or MJD and back, finds TAI - UTC from two constant leap-second
 * tables, and converts between UTC, TT and BDT week with second of week. The tables are read-only
 * and scanned newest first, so no call order is needed. Two kinds of UTC to TT path exist: UTC2TDT
 * looks up the leap seconds for the date, while tt2utc and the MJD helpers apply the fixed 69.184
 * s offset whatever the date. calendarDayNumber is shared by the three calendar-to-day routines,
 * which differ only in the constant they add.
 */
#include "time/calendar.hpp"

#include <array>
#include <cfloat>
#include <cmath>
#include <string>

#include "diagnostics/console.hpp"
#include "diagnostics/run_stop.hpp"
#include "io/free_format.hpp"
#include "time/time_constants.hpp"

namespace navlo {

namespace {

constexpr double kTtMinusUtcFixed = 69.184;         // seconds: 37 s + 32.184 s
constexpr double kBdtEpochMjdTt = 53736.0007544444; // 53736 + 65.184 s in TT
constexpr double kMonthFactor = 30.600099563598633;   // 30.6001 in single precision

// The tables are scanned newest first, so the first step whose MJD is at or before the date gives
// the value.
struct LeapStep {
    double mjd;       // first UTC day of the value
    double taiMinusUtc;  // seconds
};

// Built-in table (1997-07-01 onward), newest first.
constexpr std::array<LeapStep, 7> kBuiltInSteps = {{
    {57754, 37}, {57204, 36}, {56109, 35}, {54832, 34}, {53736, 33}, {51179, 32}, {50630, 31},
}};

// TAI - UTC before 1997-07-01, newest first (IERS Bulletin C history of
// leap seconds); 10 s before 1972-01-01.
constexpr std::array<LeapStep, 21> kEarlierSteps = {{
    {50083, 30}, {49534, 29}, {49169, 28}, {48804, 27}, {48257, 26}, {47892, 25}, {47161, 24},
    {46247, 23}, {45516, 22}, {45151, 21}, {44786, 20}, {44239, 19}, {43874, 18}, {43509, 17},
    {43144, 16}, {42778, 15}, {42413, 14}, {42048, 13}, {41683, 12}, {41499, 11}, {41317, 10},
}};
constexpr double kTaiMinusUtcBefore1972 = 10.0;

// N + B of the calendar-to-day-number conversion; false for a day of the
// October 1582 gap (after the invalid-date line).
bool calendarDayNumber(double year, double month, double day, double& dayNumber) {
    // Dates up to 1582-10-04 are Julian and dates from 1582-10-15 are Gregorian; days 5 to 14 of
    // October 1582 are rejected with a message.
    bool julian = false;
    if (year < 1582.0) {
        julian = true;
    } else if (year > 1582.0) {
        julian = false;
    } else if (month < 10.0) {
        julian = true;
    } else if (month > 10.0) {
        julian = false;
    } else if (day <= 4.0) {
        julian = true;
    } else if (day > 14.0) {
        julian = false;
    } else {
        writeList({"Subroutine:date2JD, This is an invalid calendar date!!!!!"});
        return false;
    }
    // January and February count as months 13 and 14 of the previous year, so the leap day falls
    // at the end of the counted year.
    const double y = month <= 2.0 ? year - 1.0 : year;
    const double m = month <= 2.0 ? month + 12.0 : month;
    double b = 0.0;
    if (!julian) {
        // Gregorian century correction. For 2000-01-01, y is 1999, a is 19 and b is 2 - 19 + 4 =
        // -13.
        const double a = std::trunc(y / 100.0);
        b = 2.0 - a + std::floor(a / 4.0);
    }
    // Whole days of the years before y: trunc(365.25 y - 0.75) for negative
    // years equals floor(365.25 y), which floor(365.25 y - 0.75) is not when
    // 365.25 y is whole (every fourth year).
    const double c = y < 0.0 ? 0.75 : 0.0;
    // For 2000-01-01: trunc(730134.75) = 730134, floor(30.6001 * 14) = 428 and b = -13, so the day
    // number is 730549. date2JD adds 1720994.5 + 1 to give 2451544.5, and date2MJD gives 51544.
    dayNumber = std::trunc(365.25 * y - c) + std::floor(kMonthFactor * (m + 1.0)) + b;
    return true;
}

// Rounds to the nearest whole number, halves away from zero (as Fortran ANINT).
double roundNearest(double x) { return x < 0.0 ? std::ceil(x - 0.5) : std::floor(x + 0.5); }

}  // namespace

bool date2JD(double year, double month, double day, double& jd) {
    double n = 0.0;
    if (!calendarDayNumber(year, month, day, n)) return false;
    // A fraction in day carries straight into the JD.
    jd = n + 1720994.5 + day;
    return true;
}

bool date2MJD(double year, double month, double day, double secondsOfDay, double& mjdDay, double& seconds) {
    double n = 0.0;
    if (!calendarDayNumber(year, month, day, n)) return false;
    mjdDay = n - 679006.0 + day;
    seconds = secondsOfDay;
    return true;
}

void createDate(TYPE_T& t, double year, double month, double day, double secondsOfDay) {
    // The result is reset first, so an invalid date leaves a default TYPE_T that is not marked as
    // UTC.
    t = TYPE_T{};
    double n = 0.0;
    if (!calendarDayNumber(year, month, day, n)) return;
    t.tType = kTimeUTC;
    t.day = n - 679006.0 + day;
    t.sec = secondsOfDay;
    t.mjd = t.day + t.sec / kSecondsPerDay;
}

double cal2MJD(std::int32_t year, std::int32_t month, std::int32_t day, std::int32_t hour, std::int32_t minute,
               double second) {
    // Julian Day Number of a Gregorian date (Fliegel and Van Flandern 1968),
    // in 64-bit integers; C++ division truncates toward zero and % keeps the
    // sign of the dividend, as the formula expects.
    const std::int64_t y = year;
    const std::int64_t m = month;
    // For 2000-01-01: f is -1, the three terms are 2483334, 336 and 51, and jdn is 2451545, so the
    // MJD is 51544. The two constants are 1/24 and 1/1440.
    const std::int64_t f = (m - 14) / 12;
    const std::int64_t jdn = day - 32075 + (1461 * (y + f) + 7012800) / 4 + (367 * ((m - 14) % 12) + 4404) / 12 -
                             ((y + f + 4900) / 100 * 3) / 4;
    return static_cast<double>(jdn - 2400001) + hour * 0.041666666666666664 + minute * 0.0006944444444444445 +
           second / kSecondsPerDay;
}

std::int32_t jd2cal(double dj1, double dj2, std::int32_t& year, std::int32_t& month, std::int32_t& day,
                    double& fraction) {
    // Algorithm of the SOFA/ERFA Jd2cal routine: valid range, then the day
    // and fraction with compensated summation (Klein 2006), then the
    // Gregorian date (Explanatory Supplement 1992, Section 12.92).
    constexpr double kDjMin = -68569.5;
    constexpr double kDjMax = 1e9;
    const double dj = dj1 + dj2;
    // Outside the range -1 is returned and the outputs are left untouched.
    if (dj < kDjMin || dj > kDjMax) return -1;

    // Each part is split into a whole number nearest to it and a fraction in [-0.5, 0.5], so two
    // large parts lose no precision.
    double d = roundNearest(dj1);
    const double f1 = dj1 - d;
    std::int64_t jd = static_cast<std::int64_t>(d);
    d = roundNearest(dj2);
    const double f2 = dj2 - d;
    jd += static_cast<std::int64_t>(d);

    // Starting the sum at 0.5 moves the day boundary from noon to midnight: JD 2400000.5 + 51544
    // gives jd 2451545 with a zero fraction, which is 2000-01-01.
    double s = 0.5;
    double cs = 0.0;
    for (const double x : {f1, f2}) {
        const double t = s + x;
        cs += std::fabs(s) >= std::fabs(x) ? (s - t) + x : (x - t) + s;
        s = t;
        if (s >= 1.0) {
            ++jd;
            s -= 1.0;
        }
    }
    double f = s + cs;
    cs = f - s;
    // A negative fraction borrows one day, keeping the fraction in [0, 1).
    if (f < 0.0) {
        f = s + 1.0;
        cs += (1.0 - f) + s;
        s = f;
        f = s + cs;
        cs = f - s;
        --jd;
    }
    // A fraction within DBL_EPSILON / 4 of 1 is carried to the next day instead of returning a
    // value that prints as 1.
    if ((f - 1.0) >= -DBL_EPSILON / 4.0) {
        const double t = s - 1.0;
        cs += (s - t) - 1.0;
        s = t;
        f = s + cs;
        if (-DBL_EPSILON / 2.0 < f) {
            ++jd;
            f = std::fmax(f, 0.0);
        }
    }

    std::int64_t l = jd + 68569;
    const std::int64_t n = (4 * l) / 146097;
    l -= (146097 * n + 3) / 4;
    const std::int64_t i = (4000 * (l + 1)) / 1461001;
    l -= (1461 * i) / 4 - 31;
    const std::int64_t k = (80 * l) / 2447;
    day = static_cast<std::int32_t>(l - (2447 * k) / 80);
    l = k / 11;
    month = static_cast<std::int32_t>(k + 2 - 12 * l);
    year = static_cast<std::int32_t>(100 * (n - 49) + i + l);
    fraction = f;
    return 0;
}

double monthNumber(std::string_view name) {
    static constexpr std::array<std::string_view, 12> months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Only the first three characters are compared, case-sensitive; an unknown or shorter name
    // gives 0.
    const std::string_view head = name.substr(0, 3);
    for (std::size_t i = 0; i < months.size(); ++i) {
        if (head == months[i]) return static_cast<double>(i + 1);
    }
    return 0.0;
}

double parseHMS(std::string_view text) {
    const auto field = [&](std::size_t begin, std::size_t length) {
        // Fixed columns: hours at 0, minutes at 3 and seconds from 6 for up to 6 characters; the
        // separators are not checked. "12:30:15.500" gives 45015.5 s, and a missing or malformed
        // field stops the run.
        return begin < text.size() ? text.substr(begin, length) : std::string_view();
    };
    const auto hour = readFreeFormatInteger(field(0, 2));
    const auto minute = readFreeFormatInteger(field(3, 2));
    const auto second = readFreeFormatDouble(field(6, 6));
    if (!hour || !minute || !second) {
        writeList({"Error: cannot read a time of day hh:mm:ss.sss from the text \"" + std::string(text) + "\""});
        stopRun(kExitRunError, "malformed time of day");
    }
    return *hour * 3600.0 + *minute * 60.0 + *second;
}

double builtInTaiMinusUtc(double utcDay, double utcSec) {
    // Inside a leap second (23:59:60) the date is that of the day it ends.
    const double lookupSec = (utcSec >= kSecondsPerDay && utcSec < kSecondsPerDay + 1.0) ? utcSec - 1.0 : utcSec;
    const double m = utcDay + lookupSec / kSecondsPerDay;
    // Dates before the built-in table only draw a warning; the value still comes from the earlier
    // table.
    if (m < kBuiltInSteps.back().mjd) writeList({"Out of range of this subroutine: UTC2TDT.f"});
    return taiMinusUtcOfDate(m);
}

double taiMinusUtcOfDate(double mjdUtc) {
    // Example: MJD 57000 falls between 56109 and 57204 and gives 35 s; any date before 41317 gives
    // 10 s.
    for (const LeapStep& step : kBuiltInSteps) {
        if (step.mjd <= mjdUtc) return step.taiMinusUtc;
    }
    for (const LeapStep& step : kEarlierSteps) {
        if (step.mjd <= mjdUtc) return step.taiMinusUtc;
    }
    return kTaiMinusUtcBefore1972;
}

void UTC2TDT(double utcDay, double utcSec, double& ttDay, double& ttSec) {
    const double taiMinusUtc = builtInTaiMinusUtc(utcDay, utcSec);
    ttDay = utcDay;
    ttSec = utcSec + taiMinusUtc + kTtMinusTai;
    // Only one day is carried, which is enough for seconds below one day plus the offsets.
    if (ttSec >= kSecondsPerDay) {
        ttSec -= kSecondsPerDay;
        ttDay += 1.0;
    }
}

void tt2utc(double ttDay, double ttSec, double& utcDay, double& utcSec) {
    utcDay = ttDay;
    // The offset is the fixed 69.184 s whatever the date. A TT second of 30 gives -39.184, which
    // becomes 86360.816 of the previous day.
    utcSec = ttSec - kTtMinusUtcFixed;
    if (utcSec < 0.0) {
        utcSec += kSecondsPerDay;
        utcDay -= 1.0;
    }
}

double utc2ttMJD(double mjdUtc) { return mjdUtc + kTtMinusUtcFixedDays; }

double tt2utcMJD(double mjdTt) { return mjdTt - kTtMinusUtcFixedDays; }

double mjdPlusSec(double mjd, double seconds) { return seconds / kSecondsPerDay + mjd; }

std::int32_t mjd2bdtWeek(double mjdTt, std::int32_t& week, double& sow) {
    const double x = mjdTt - kBdtEpochMjdTt;
    // floor makes dates before the BDT epoch fall into negative weeks, with sow still counted
    // forward from the start of that week.
    week = static_cast<std::int32_t>(std::floor(x * kOneSeventh));
    sow = (x - 7.0 * week) * kSecondsPerDay;
    return week;
}

void tt2bdtWeek(double ttDay, double ttSec, double& week, double& sow) {
    week = std::floor(ttDay * kOneSeventh - kBdtEpochWeeks);
    const double t = (ttDay - kBdtEpochMjd - 7.0 * week) * kSecondsPerDay + ttSec;
    sow = t - kTtMinusBdt;
    // A second of week that falls below zero once the TT - BDT offset is removed belongs to the
    // previous week, so a whole week is added back.
    if (sow < 0.0) {
        sow = t + (kSecondsPerWeek - kTtMinusBdt);
        week -= 1.0;
    }
}

void bdtWeek2tt(double week, double sow, double& ttDay, double& ttSec) {
    ttDay = 7.0 * week + kBdtEpochMjd;
    ttSec = sow + kTtMinusBdt;
    // The loop carries any number of whole days, since sow can span the whole week.
    while (ttSec >= kSecondsPerDay) {
        ttSec -= kSecondsPerDay;
        ttDay += 1.0;
    }
}

double bdtWeek2mjd(std::int32_t week, double sow, double& mjdTt) {
    // The return value is the MJD (TT) of the start of the week; mjdTt adds sow to it.
    const double start = 7.0 * week + kBdtEpochMjdTt;
    mjdTt = start + sow / kSecondsPerDay;
    return start;
}

}  // namespace navlo
