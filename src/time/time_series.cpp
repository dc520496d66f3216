/*
 * Builds and resets TYPE_TIMESERIES. createSeries is createSeriesBlock at index 0; both fill the
 * list from seriesEpoch and then set n, step, first, last and span. describeSeries sets the same
 * fields from seriesEpoch at the first and last index and leaves the list empty, and clearSeries
 * drops the list.
 */
#include "time/time_series.hpp"

#include <algorithm>

namespace navlo {

void TYPE_TIMESERIES::createSeries(const TYPE_T& start, double stepSeconds, std::int32_t count) {
    createSeriesBlock(start, stepSeconds, 0, count);
}

void TYPE_TIMESERIES::createSeriesBlock(const TYPE_T& start, double stepSeconds, std::int64_t firstIndex,
                                       std::int32_t count) {
    // A negative count gives an empty list, while n still takes count as given.
    epochs.resize(static_cast<std::size_t>(std::max(count, 0)));
    for (std::int32_t i = 0; i < count; ++i) {
        epochs[static_cast<std::size_t>(i)] = seriesEpoch(start, stepSeconds, firstIndex + i);
    }
    n = count;
    step = stepSeconds;
    if (count > 0) {
        first = epochs.front();
        last = epochs.back();
    } else {
        first = TYPE_T{};
        last = TYPE_T{};
    }
    // 10 epochs at 60 s give 9 * 60 / 86400 = 0.00625 day.
    span = static_cast<double>(count - 1) * (1.0 / kSecondsPerDay) * stepSeconds;
}

void TYPE_TIMESERIES::describeSeries(const TYPE_T& start, double stepSeconds, std::int32_t count) {
    epochs.clear();
    epochs.shrink_to_fit();
    n = count;
    step = stepSeconds;
    first = count > 0 ? seriesEpoch(start, stepSeconds, 0) : TYPE_T{};
    last = count > 0 ? seriesEpoch(start, stepSeconds, count - 1) : TYPE_T{};
    span = static_cast<double>(count - 1) * (1.0 / kSecondsPerDay) * stepSeconds;
}

void clearSeries(TYPE_TIMESERIES& series) {
    series.epochs.clear();
    series.epochs.shrink_to_fit();
    series.n = 0;
}

}  // namespace navlo
