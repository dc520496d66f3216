// Time value TYPE_T: whole days and seconds of day in one time scale, with the
// day fraction mjd = day + sec/86400 kept alongside (UTC and TT values).
//
// Scales (tType): 1 UTC and 2 TT count days as Modified Julian Dates; 4 BDT
// counts days from MJD 53736 (2006-01-01) and 5 GPST from MJD 44244
// (1980-01-06); 3 is reserved. TT - TAI = 32.184 s, BDT = TT - 65.184 s,
// GPST = BDT + 14 s.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "time/time_constants.hpp"

namespace navlo {

inline constexpr std::int32_t kTimeUTC = 1;
inline constexpr std::int32_t kTimeTT = 2;
inline constexpr std::int32_t kTimeReserved = 3;
inline constexpr std::int32_t kTimeBDT = 4;
inline constexpr std::int32_t kTimeGPST = 5;

struct TYPE_T {
    std::int32_t tType = kTimeUTC;
    double day = 0.0;
    double sec = 0.0;
    double mjd = 0.0;

    // Sets day, sec and mjd from a Modified Julian Date; without `seconds` the
    // day is floor(mjdValue) and the seconds the fraction of the day. The
    // scale is left as it was.
    void createMJD(double mjdValue, std::optional<double> seconds = std::nullopt);
    // Sets a UTC value from text: key "date" (year month day hour minute
    // second) or "MJD" (day seconds); any other key stops the run.
    void create(std::string_view key, std::string_view text);
    // "yyyy-mm-dd hh:mm:ss.sss" followed by five blanks (28 characters).
    std::string show() const;
    void toUTC();
    void toTDT();
    void toScale3();
    // Convert in place and return the week (a whole number) and seconds of week.
    void toGPST(double& week, double& secondsOfWeek);
    void toBDST(double& week, double& secondsOfWeek);
};

TYPE_T mjd2t(double mjdValue);
double getMJD(const TYPE_T& t);
// a - b in days.
inline double timeDiff(const TYPE_T& a, const TYPE_T& b) { return (a.day - b.day) + (a.sec - b.sec) / kSecondsPerDay; }
TYPE_T timeAdd(const TYPE_T& t, double days, std::optional<double> seconds = std::nullopt);

}  // namespace navlo
