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
};

// Releases the epochs and sets n to 0; other fields keep their values.
void clearSeries(TYPE_TIMESERIES& series);

}  // namespace navlo
