// Calendar helpers: calendar dates <-> Julian and Modified Julian Dates
// (MJD = JD - 2400000.5), seconds of day, BDT weeks and the fixed-offset
// UTC/TT day values.
//
// Dates before 1582-10-15 are Julian-calendar dates in date2JD, date2MJD and
// createDate; cal2MJD and jd2cal use the proleptic Gregorian calendar.
// BDT weeks count whole weeks from MJD 53736 (2006-01-01 00:00 BDT);
// TT - BDT = 65.184 s. The fixed-offset helpers take TT - UTC = 69.184 s
// (37 s leap seconds + 32.184 s), valid from 2017-01-01.
#pragma once

#include <cstdint>
#include <string_view>

#include "time/time_value.hpp"

namespace navlo {

// Julian Date of a calendar date (day may hold a fraction). Returns false and
// leaves jd unset for a day of the calendar gap 1582-10-05 ... 1582-10-14,
// after writing "Subroutine:date2JD, This is an invalid calendar date!!!!!".
bool date2JD(double year, double month, double day, double& jd);
// MJD day number of a calendar date; seconds are passed through. Returns
// false (outputs unset) for a day of the 1582 gap, as date2JD.
bool date2MJD(double year, double month, double day, double secondsOfDay, double& mjdDay, double& seconds);
// Sets t to the UTC value of a calendar date and seconds of day; for a day of
// the 1582 gap t becomes UTC day 0, sec 0, mjd 0.
void createDate(TYPE_T& t, double year, double month, double day, double secondsOfDay);

// MJD of a proleptic Gregorian date and time of day (integer day number
// formula with truncating division).
double cal2MJD(std::int32_t year, std::int32_t month, std::int32_t day, std::int32_t hour, std::int32_t minute,
               double second);

// Gregorian calendar date and fraction of day [0, 1) of the two-part Julian
// Date dj1 + dj2. Returns 0, or -1 (outputs unset) when dj1 + dj2 lies
// outside [-68569.5, 1e9].
std::int32_t jd2cal(double dj1, double dj2, std::int32_t& year, std::int32_t& month, std::int32_t& day,
                    double& fraction);

// 1 ... 12 for "Jan" ... "Dec" (first three characters, case-sensitive), else 0.
double monthNumber(std::string_view name);

// Seconds of day of a text hh:mm:ss.sss (hour in characters 1-2, minute 4-5,
// second 7-12; separators not checked). A field that is not a number ends the
// run with a message naming the text.
double parseHMS(std::string_view text);

// TAI - UTC in seconds for the UTC date of (utcDay, utcSec), from the built-in
// table (1997-07-01 onward). Earlier dates write "Out of range of this
// subroutine: UTC2TDT.f" and take the published value of that date (10 s
// before 1972). A value inside a leap second (utcSec in [86400, 86401)) takes
// the value of its day.
double builtInTaiMinusUtc(double utcDay, double utcSec);

// TAI - UTC in seconds on the UTC date mjdUtc from the published leap-second
// history (10 s before 1972-01-01, 37 s from 2017-01-01), without any line.
double taiMinusUtcOfDate(double mjdUtc);

// UTC -> TT with the built-in leap-second table.
void UTC2TDT(double utcDay, double utcSec, double& ttDay, double& ttSec);
// TT -> UTC with the fixed 69.184 s.
void tt2utc(double ttDay, double ttSec, double& utcDay, double& utcSec);
// MJD UTC <-> TT with the fixed 69.184 s (0.0008007407407407408 day).
double utc2ttMJD(double mjdUtc);
double tt2utcMJD(double mjdTt);
// mjd + seconds / 86400.
double mjdPlusSec(double mjd, double seconds);

// BDT week and seconds of week of an MJD in TT; the week is also returned.
std::int32_t mjd2bdtWeek(double mjdTt, std::int32_t& week, double& sow);
// BDT week and seconds of week of a TT day and seconds of day.
void tt2bdtWeek(double ttDay, double ttSec, double& week, double& sow);
// TT day and seconds of day of a BDT week and seconds of week.
void bdtWeek2tt(double week, double sow, double& ttDay, double& ttSec);
// MJD (TT) of the week's start (returned) and of the instant (mjdTt).
double bdtWeek2mjd(std::int32_t week, double sow, double& mjdTt);

}  // namespace navlo
