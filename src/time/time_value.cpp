/*
 * Converts and formats time values held as a whole day count plus seconds of day in one of several
 * scales. Values come from an MJD (createMJD, mjd2t) or from text (create, which stops the run on
 * malformed input) and are always UTC at first. They are converted in place between UTC, TT, BDT
 * and GPST, with TT as the hub: UTC reaches TT through the leap-second table, GPST steps back to
 * BDT, and BDT steps forward to TT. toGPST runs through toBDST first. show formats UTC values
 * only, and timeAdd returns a shifted copy instead of changing its input.
 */
#include "time/time_value.hpp"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "diagnostics/console.hpp"
#include "diagnostics/run_stop.hpp"
#include "diagnostics/text_fields.hpp"
#include "io/free_format.hpp"
#include "time/calendar.hpp"
#include "time/time_constants.hpp"

namespace navlo {

namespace {

// Used with kGpstToBdtDays as the seconds part of the GPST-to-BDT shift in gpstToBdt and toGPST.
constexpr double kGpstMinusBdt = 14.0;        // seconds
constexpr double kGpstToBdtDays = kBdtEpochMjd - kGpsEpochMjd;  // 9492 days
constexpr double kFirstTableDay = 50630.0;    // 1997-07-01, first day of the built-in table
constexpr double kNewestTaiMinusUtc = 37.0;   // seconds, from 2017-01-01
constexpr double kOldestTaiMinusUtc = 10.0;   // seconds, before 1972-07-01

// Moves at most one day out of sec, so callers must keep sec below two days. For example, day 10
// and sec 86410 become day 11 and sec 10.
void carryUp(double& day, double& sec) {
    if (sec >= kSecondsPerDay) {
        day += 1.0;
        sec -= kSecondsPerDay;
    }
}

// Borrows at most one day. For example, sec -14 becomes 86386 of the previous day.
// ttToUtcWithTable calls it in a loop for larger deficits.
void borrowDown(double& day, double& sec) {
    if (sec < 0.0) {
        day -= 1.0;
        sec += kSecondsPerDay;
    }
}

// GPST day and seconds to BDT (9492 days and 14 s back), seconds kept >= 0.
void gpstToBdt(double& day, double& sec) {
    day -= kGpstToBdtDays;
    sec -= kGpstMinusBdt;
    borrowDown(day, sec);
}

// Writes each text as its own console line.
void writeTwoLines(std::string_view first, std::string_view second) {
    writeList({first});
    writeList({second});
}

void warnInvalidScale(std::string_view where, std::int32_t tType) {
    writeList({where});
    writeList({"invalid parameter, tType = ", tType});
}

// UTC of a TT value, inverting toTDT with the same leap-second table: the UTC
// value whose TAI - UTC plus 32.184 s gives the TT value. TAI - UTC grows by
// one second at every step, so the offsets 37 s, 36 s, ... are tried in turn;
// a TT value inside an inserted leap second has no UTC value below 86400 s of
// a day and gives 23:59:60.x, that is sec in [86400, 86401) of the day before
// the step.
void ttToUtcWithTable(double ttDay, double ttSec, double& utcDay, double& utcSec) {
    // The newest offset is tried first, so for a recent TT value the first pass normally matches.
    // For example, TT sec 100 with 37 s gives a candidate UTC sec of 100 - 69.184 = 30.816 on the
    // same day.
    for (double taiMinusUtc = kNewestTaiMinusUtc; taiMinusUtc >= kOldestTaiMinusUtc; taiMinusUtc -= 1.0) {
        double day = ttDay;
        double sec = ttSec - (taiMinusUtc + kTtMinusTai);
        while (sec < 0.0) borrowDown(day, sec);
        // The table is looked up at the candidate UTC itself, so an offset is accepted only when
        // it is the one in force at the instant it produces.
        const double found = taiMinusUtcOfDate(day + sec / kSecondsPerDay);
        if (found == taiMinusUtc) {
            utcDay = day;
            utcSec = sec;
            return;
        }
        // A table value above the trial offset, reached after the next higher trial failed, puts
        // the candidate at or just past a step. The value is then written as seconds from 86400 of
        // the previous day.
        if (found > taiMinusUtc) {
            utcDay = day - 1.0;
            utcSec = sec + kSecondsPerDay;
            return;
        }
    }
    // Not reached: every date has a TAI - UTC of at least 10 s.
    utcDay = ttDay;
    utcSec = ttSec - (kOldestTaiMinusUtc + kTtMinusTai);
}

// Week number and seconds of week of a day count from the week-0 epoch.
void weekOfDayCount(double day, double sec, double& week, double& sow) {
    // floor keeps the week correct for negative day counts. For example, day 15 and sec 3600 give
    // week 2 and sow (15 - 14) * 86400 + 3600 = 90000.
    week = std::floor(day * kOneSeventh);
    sow = (day - 7.0 * week) * kSecondsPerDay + sec;
}

// Stops the run when a time text does not hold the values its key needs.
[[noreturn]] void badTimeText(std::string_view key, std::string_view text, std::string_view need) {
    writeList({"Error: cannot read " + std::string(need) + " for key \"" + std::string(key) +
               "\" from the time text \"" + std::string(text) + "\""});
    stopRun(kExitRunError, "malformed time text");
}

// An integer right-aligned in `width` characters with leading zeros, or
// `width` asterisks when it does not fit.
std::string zeroPadded(long long value, int width) {
    // "%0*lld" pads with zeros to `width`. A value with more digits than that, such as year 12345
    // at width 4, yields "****" through the size check below.
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%0*lld", width, value);
    std::string text(buffer);
    if (static_cast<int>(text.size()) > width) return std::string(static_cast<std::size_t>(width), '*');
    return text;
}

}  // namespace

// With `seconds`, the day is stored exactly as given (not floored) and sec is not normalised.
// Without it, MJD 60808.25 gives day 60808 and sec 21600.
void TYPE_T::createMJD(double mjdValue, std::optional<double> seconds) {
    if (seconds) {
        day = mjdValue;
        sec = *seconds;
        mjd = mjdValue + *seconds / kSecondsPerDay;
        return;
    }
    // The day is floored, so a negative fractional MJD still leaves sec in [0, 86400).
    day = static_cast<double>(static_cast<std::int32_t>(std::floor(mjdValue)));
    sec = (mjdValue - day) * kSecondsPerDay;
    mjd = mjdValue;
}

// Either key sets the scale to UTC and recomputes mjd. Unreadable numbers or an invalid calendar
// date stop the run through badTimeText.
void TYPE_T::create(std::string_view key, std::string_view text) {
    const std::string_view trimmedKey = trimTrailingBlanks(key);
    if (trimmedKey == "date") {
        double v[6] = {};
        if (readFreeFormatReals(text, v, 6) != 6) {
            badTimeText(trimmedKey, text, "six numbers (year month day hour minute second)");
        }
        // Hour, minute and second are folded into seconds of day before date2MJD. For example, 1 2
        // 3 gives 3723 s.
        const double secondsOfDay = v[3] * 3600.0 + v[4] * 60.0 + v[5];
        double newDay = 0.0;
        double newSec = 0.0;
        if (!date2MJD(v[0], v[1], v[2], secondsOfDay, newDay, newSec)) {
            badTimeText(trimmedKey, text, "a valid calendar date");
        }
        day = newDay;
        sec = newSec;
    } else if (trimmedKey == "MJD") {
        double v[2] = {};
        if (readFreeFormatReals(text, v, 2) != 2) badTimeText(trimmedKey, text, "two numbers (day seconds)");
        // The day and seconds are kept as read, without carrying, so seconds outside one day stay
        // as given.
        day = v[0];
        sec = v[1];
    } else {
        writeList({"error @suboruitne create."});
        writeList({"invalid input. strType = ", key});
        stopRun(kExitRunError, "unknown key of a time text");
    }
    tType = kTimeUTC;
    mjd = day + sec / kSecondsPerDay;
}

// A scale other than UTC, or a day that jd2cal rejects, writes the reason and returns 28 blanks,
// so callers always get a 28-character text.
std::string TYPE_T::show() const {
    const std::string blank(28, ' ');
    if (tType != kTimeUTC) {
        writeList({"error @subroutine show."});
        writeList({"Invalid input: ttype = ", tType});
        return blank;
    }
    std::int32_t year = 0;
    std::int32_t month = 0;
    std::int32_t dayOfMonth = 0;
    double fraction = 0.0;
    if (jd2cal(day + kMjdToJd, sec / kSecondsPerDay, year, month, dayOfMonth, fraction) != 0) {
        writeList({"error @suborutine date"});
        writeList({"Ivalid time: day = ", day, ", sec = ", sec});
        return blank;
    }
    // The day fraction is split into whole hours, then whole minutes of the remainder, then
    // seconds rounded to milliseconds.
    double hours = std::floor(24.0 * fraction);
    const double r = fraction - hours / 24.0;
    double minutes = std::floor(1440.0 * r);
    // Seconds rounded to whole milliseconds, halves away from zero.
    double s = std::trunc(std::round((r - minutes / 1440.0) * 86400000.0)) * 0.001;
    // Rounding can give 60.000 s. For example, 10:14:59.9997 is carried into the minute and shown
    // as 10:15:00.000.
    if (std::fabs(s - 60.0) <= 0.001) {
        minutes += 1.0;
        if (minutes == 60.0) {
            minutes = 0.0;
            hours += 1.0;
        }
        s = 0.0;
    }
    // The whole seconds and milliseconds are printed as separate zero-padded fields.
    const double whole = std::floor(s);
    const double milliseconds = std::round((s - whole) * 1000.0);
    std::string text = zeroPadded(year, 4) + "-" + zeroPadded(month, 2) + "-" + zeroPadded(dayOfMonth, 2) + " " +
                       zeroPadded(static_cast<long long>(hours), 2) + ":" +
                       zeroPadded(static_cast<long long>(minutes), 2) + ":" +
                       zeroPadded(static_cast<long long>(whole), 2) + "." +
                       zeroPadded(static_cast<long long>(milliseconds), 3);
    // Pads the 23-character date and time with five blanks up to 28.
    text.resize(28, ' ');
    return text;
}

// A TT value is inverted through the leap-second table. Before kFirstTableDay a notice is written,
// but the converted value is still kept.
void TYPE_T::toUTC() {
    switch (tType) {
        case kTimeUTC:
            return;
        case kTimeTT: {
            ttToUtcWithTable(day, sec, day, sec);
            if (day + sec / kSecondsPerDay < kFirstTableDay) writeList({"Out of range of this subroutine: UTC2TDT.f"});
            tType = kTimeUTC;
            // mjd is refreshed so that it matches the new day and sec.
            mjd = day + sec / kSecondsPerDay;
            return;
        }
        case kTimeReserved:
        case kTimeBDT:
        case kTimeGPST:
            writeTwoLines("warning @toUTC.", "unfinished part.");
            return;
        default:
            warnInvalidScale("warning @toUTC.", tType);
            return;
    }
}

// UTC goes through UTC2TDT. GPST is first moved to a BDT day count and then, like BDT, shifted by
// kBdtEpochMjd days and kTtMinusBdt seconds. For example, BDT day 0 at sec 86380 becomes day
// kBdtEpochMjd + 1 at sec 45.184.
void TYPE_T::toTDT() {
    switch (tType) {
        case kTimeUTC:
            UTC2TDT(day, sec, day, sec);
            break;
        case kTimeTT:
            return;
        case kTimeReserved:
            writeTwoLines("warning @toTDT.", "unfinished part.");
            return;
        case kTimeGPST:
            gpstToBdt(day, sec);
            [[fallthrough]];
        case kTimeBDT:
            day += kBdtEpochMjd;
            sec += kTtMinusBdt;
            carryUp(day, sec);
            break;
        default:
            warnInvalidScale("warning @toTDT.", tType);
            return;
    }
    // Reached only through the break statements, that is, only for a successful conversion.
    tType = kTimeTT;
    mjd = day + sec / kSecondsPerDay;
}

void TYPE_T::toScale3() { writeList({"unfinished part."}); }

// UTC is converted into local TT copies, and day and sec stay untouched until they are rewritten
// as a BDT day count counted from week 0.
void TYPE_T::toBDST(double& week, double& secondsOfWeek) {
    switch (tType) {
        case kTimeUTC:
        case kTimeTT: {
            double ttDay = day;
            double ttSec = sec;
            if (tType == kTimeUTC) UTC2TDT(day, sec, ttDay, ttSec);
            // The week comes from the TT day, and the seconds of week from TT minus kTtMinusBdt.
            // Near a week start, that subtraction can go below zero.
            week = std::floor(ttDay * kOneSeventh - kBdtEpochWeeks);
            secondsOfWeek = (ttDay - kBdtEpochMjd - 7.0 * week) * kSecondsPerDay + ttSec - kTtMinusBdt;
            // A negative seconds-of-week value is moved into the previous week.
            if (secondsOfWeek < 0.0) {
                secondsOfWeek += kSecondsPerWeek;
                week -= 1.0;
            }
            tType = kTimeBDT;
            day = 7.0 * week;
            sec = secondsOfWeek;
            // secondsOfWeek can span up to seven days, so whole days are carried in a loop to
            // leave sec below one day.
            while (sec >= kSecondsPerDay) {
                day += 1.0;
                sec -= kSecondsPerDay;
            }
            return;
        }
        case kTimeReserved:
            writeTwoLines("warning @toBDST.", "unfinished part.");
            return;
        case kTimeGPST:
            // GPST is moved back to a BDT day count and relabelled before the week split shared
            // with BDT.
            gpstToBdt(day, sec);
            tType = kTimeBDT;
            [[fallthrough]];
        case kTimeBDT:
            weekOfDayCount(day, sec, week, secondsOfWeek);
            return;
        default:
            warnInvalidScale("warning @toBDST.", tType);
            return;
    }
}

// A value not already in GPST becomes BDT through toBDST and is then moved forward by
// kGpstToBdtDays days and kGpstMinusBdt seconds. Week and seconds of week are always recomputed
// from the GPST day count.
void TYPE_T::toGPST(double& week, double& secondsOfWeek) {
    if (tType != kTimeGPST) {
        toBDST(week, secondsOfWeek);
        // A scale that toBDST cannot convert (it has written why) stays as it is.
        if (tType != kTimeBDT) return;
        day += kGpstToBdtDays;
        sec += kGpstMinusBdt;
        carryUp(day, sec);
        tType = kTimeGPST;
    }
    weekOfDayCount(day, sec, week, secondsOfWeek);
}

// The value is always UTC, with the day floored from the MJD.
TYPE_T mjd2t(double mjdValue) {
    TYPE_T t;
    t.tType = kTimeUTC;
    t.createMJD(mjdValue);
    return t;
}

// Computed from day and sec, not read from the stored mjd field.
double getMJD(const TYPE_T& t) { return t.day + t.sec / kSecondsPerDay; }

// With `seconds`, days and seconds are added separately and then both carried and borrowed, since
// either can be negative. Without it, `days` is turned into seconds on sec. For example, sec 100
// plus 1.5 days gives 129700 s, which carries to day + 1 and sec 43300.
TYPE_T timeAdd(const TYPE_T& t, double days, std::optional<double> seconds) {
    TYPE_T result = t;
    // Whole days move in one step (subtracting k * 86400 is exact wherever
    // repeated subtraction of 86400 is), then a carry loop finishes.
    const auto carryAll = [&result]() {
        if (result.sec >= kSecondsPerDay) {
            const double k = std::floor(result.sec / kSecondsPerDay);
            result.day += k;
            result.sec -= k * kSecondsPerDay;
            while (result.sec >= kSecondsPerDay) result.day += 1.0, result.sec -= kSecondsPerDay;
            while (result.sec < 0.0) result.day -= 1.0, result.sec += kSecondsPerDay;
        }
    };
    const auto borrowAll = [&result]() {
        if (result.sec < 0.0) {
            // ceil takes enough days in one step. For example, sec -90000 gives k = 2 and sec
            // 82800.
            const double k = std::ceil(-result.sec / kSecondsPerDay);
            result.day -= k;
            result.sec += k * kSecondsPerDay;
            while (result.sec < 0.0) result.day -= 1.0, result.sec += kSecondsPerDay;
            while (result.sec >= kSecondsPerDay) result.day += 1.0, result.sec -= kSecondsPerDay;
        }
    };
    if (seconds) {
        result.day += days;
        result.sec += *seconds;
        carryAll();
        borrowAll();
    } else {
        result.sec = days * kSecondsPerDay + result.sec;
        if (days >= 0.0) {
            carryAll();
        } else {
            borrowAll();
        }
    }
    // mjd is refreshed after the carry, so the copy is consistent again.
    result.mjd = result.day + result.sec / kSecondsPerDay;
    return result;
}

}  // namespace navlo
