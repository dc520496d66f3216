// GNSS week numbers and ISO-8601 date texts turned into day numbers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace navlo {

// A GNSS week and seconds of week of a named satellite system.
struct TYPE_GNSSWEEK {
    std::int32_t week = 0;
    double epochMJD = 0.0;    // MJD of week 0; 0 or less: taken from `system`
    double weekOffset = 0.0;  // whole weeks added to `week`
    double sow = 0.0;         // seconds of week
    std::string system;       // "gps"/"gpst" (MJD 44244) or "beidou"/"bd"/"bdt" (MJD 53736), any case
};

// Day number (in the counting of epochMJD) and seconds of day of a week record
// (subname "wtod"). An unknown system without an epoch raises 3024 and gives
// day 0, seconds 0.
void gnssWeek2day(const TYPE_GNSSWEEK& w, double& day, double& seconds);

// MJD of an ISO-8601 text (subname "is2m"): YYYY-MM-DDThh:mm:ss.fff,
// YYYY-MM-DDThh:mm:ss, YYYY-MM-DD, YYYYMMDDThhmmss.fff, YYYYMMDDThhmmss or the
// ordinal date YYYY-DDD. Any other text warns and gives 0.
double iso2mjd(std::string_view text);

}  // namespace navlo
