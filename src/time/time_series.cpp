#include "time/time_series.hpp"

#include <algorithm>

namespace navlo {

namespace {

constexpr double kSecondsPerDay = 86400.0;

TYPE_T epochAt(const TYPE_T& start, double offsetSeconds) {
    double sec = start.sec + offsetSeconds;
    double day = start.day;
    if (offsetSeconds >= 0.0) {
        while (sec >= kSecondsPerDay) {
            day += 1.0;
            sec -= kSecondsPerDay;
        }
    } else {
        while (sec < 0.0) {
            day -= 1.0;
            sec += kSecondsPerDay;
        }
    }
    return TYPE_T{start.tType, day, sec, sec / kSecondsPerDay + day};
}

}  // namespace

void TYPE_TIMESERIES::createSeries(const TYPE_T& start, double stepSeconds, std::int32_t count) {
    epochs.assign(static_cast<std::size_t>(std::max(count, 0)), TYPE_T{});
    for (std::int32_t i = 0; i < count; ++i) {
        epochs[static_cast<std::size_t>(i)] = epochAt(start, static_cast<double>(i) * stepSeconds);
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
    span = static_cast<double>(count - 1) * (1.0 / kSecondsPerDay) * stepSeconds;
}

void clearSeries(TYPE_TIMESERIES& series) {
    series.epochs.clear();
    series.epochs.shrink_to_fit();
    series.n = 0;
}

}  // namespace navlo
