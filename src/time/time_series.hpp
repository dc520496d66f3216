// Time series TYPE_TIMESERIES: n evenly spaced epochs from a start epoch, each
// computed from the start by one multiplication (no accumulated drift).
#pragma once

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

// Epoch index + 1 (index 0-based) of the series from `start` at `stepSeconds`:
// start + index * step seconds, the seconds carried into whole days of the
// scale. Costs the same at any index.
TYPE_T seriesEpoch(const TYPE_T& start, double stepSeconds, std::int64_t index);

// Releases the epochs and sets n to 0; other fields keep their values.
void clearSeries(TYPE_TIMESERIES& series);

}  // namespace navlo
