// Time series TYPE_TIMESERIES: n evenly spaced epochs from a start epoch, each
// computed from the start by one multiplication (no accumulated drift).
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "time/time_value.hpp"

namespace navlo {

struct TYPE_TIMESERIES {
    std::int32_t n = 0;
    double step = 0.0;  // seconds
    TYPE_T first;
    TYPE_T last;
    double span = 0.0;  // (n - 1) * step in days
    std::vector<TYPE_T> epochs;  // epochs[0] is epoch 1

    // Rebuilds the series: `count` epochs start + (i - 1) * step seconds.
    void createSeries(const TYPE_T& start, double stepSeconds, std::int32_t count);
    // Rebuilds the series as epochs firstIndex + 1 ... firstIndex + count of
    // the series from `start` (the same values those epochs have there): one
    // block of a long series. The list keeps its storage when it shrinks.
    void createSeriesBlock(const TYPE_T& start, double stepSeconds, std::int64_t firstIndex, std::int32_t count);
    // Sets n, step, first, last and span of the series of `count` epochs from
    // `start` without building its list (which is emptied): a long run builds
    // its epochs block by block.
    void describeSeries(const TYPE_T& start, double stepSeconds, std::int32_t count);
};

namespace time_series_detail {
// Whole days that can be taken off |sec| in one step, leaving at least one
// day for the carry loop: every such subtraction is exact (both terms are
// multiples of the spacing of doubles near sec, and the result is smaller), so
// the result is that of the loop alone at a cost independent of the offset.
inline double bulkDays(double sec) {
    const double days = std::floor(std::fabs(sec) / kSecondsPerDay) - 1.0;
    return days > 0.0 ? days : 0.0;
}
}  // namespace time_series_detail

// Epoch index + 1 (index 0-based) of the series from `start` at `stepSeconds`:
// start + index * step seconds, the seconds carried into whole days of the
// scale. Costs the same at any index. (Inline: runs of epochs are made one by
// one where they are used.)
inline TYPE_T seriesEpoch(const TYPE_T& start, double stepSeconds, std::int64_t index) {
    using time_series_detail::bulkDays;
    const double offsetSeconds = static_cast<double>(index) * stepSeconds;
    double sec = start.sec + offsetSeconds;
    double day = start.day;
    if (offsetSeconds >= 0.0) {
        if (sec >= kSecondsPerDay) {
            const double days = bulkDays(sec);
            sec -= days * kSecondsPerDay;
            day += days;
        }
        while (sec >= kSecondsPerDay) {
            day += 1.0;
            sec -= kSecondsPerDay;
        }
    } else {
        if (sec < 0.0) {
            const double days = bulkDays(sec);
            sec += days * kSecondsPerDay;
            day -= days;
        }
        while (sec < 0.0) {
            day -= 1.0;
            sec += kSecondsPerDay;
        }
    }
    return TYPE_T{start.tType, day, sec, sec / kSecondsPerDay + day};
}

// Releases the epochs and sets n to 0; other fields keep their values.
void clearSeries(TYPE_TIMESERIES& series);

}  // namespace navlo
