// Time series: epochs from the start by one multiplication each.
#include "time/time_series.hpp"

#include <gtest/gtest.h>

#include "test_support.hpp"

namespace navlo {
namespace {

using test::timeValue;

TEST(TimeSeries, OneDayAtThirtySeconds) {
    TYPE_TIMESERIES series;
    series.createSeries(timeValue(kTimeUTC, 60808, 0), 30.0, 2880);
    ASSERT_EQ(series.n, 2880);
    ASSERT_EQ(series.epochs.size(), 2880u);
    EXPECT_EQ(series.step, 30.0);
    const TYPE_T& last = series.epochs.back();
    EXPECT_EQ(last.day, 60808.0);
    EXPECT_EQ(last.sec, 86370.0);
    EXPECT_DOUBLE_EQ(last.mjd, 60808.0 + 86370.0 / 86400.0);
    EXPECT_DOUBLE_EQ(series.span, 2879.0 * 30.0 / 86400.0);
    EXPECT_EQ(series.last.sec, last.sec);
    EXPECT_EQ(series.first.sec, 0.0);
    // Every epoch is start + (i - 1) * step exactly (no accumulated sum).
    for (std::size_t i = 0; i < series.epochs.size(); ++i) {
        EXPECT_EQ(series.epochs[i].sec, 30.0 * static_cast<double>(i));
    }
}

TEST(TimeSeries, DayCarryForwardAndBackward) {
    const struct {
        double sec0, step;
        std::int32_t count;
        std::vector<std::pair<double, double>> epochs;  // (day offset, sec)
    } cases[] = {
        {86000, 600, 3, {{0, 86000}, {1, 200}, {1, 800}}},
        {30, -60, 3, {{0, 30}, {-1, 86370}, {-1, 86310}}},
        {0, 86400.0 * 2.5, 3, {{0, 0}, {2, 43200}, {5, 0}}},
    };
    for (const auto& c : cases) {
        TYPE_TIMESERIES series;
        series.createSeries(timeValue(kTimeUTC, 60808, c.sec0), c.step, c.count);
        ASSERT_EQ(series.epochs.size(), c.epochs.size());
        for (std::size_t i = 0; i < c.epochs.size(); ++i) {
            EXPECT_EQ(series.epochs[i].day, 60808 + c.epochs[i].first) << "epoch " << i + 1;
            EXPECT_EQ(series.epochs[i].sec, c.epochs[i].second) << "epoch " << i + 1;
        }
    }
}

TEST(TimeSeries, RebuildKeepsOnlyTheNewEpochsAndTheScale) {
    TYPE_TIMESERIES series;
    series.createSeries(timeValue(kTimeUTC, 60808, 0), 60.0, 100);
    series.createSeries(timeValue(kTimeTT, 60000, 10), 1.0, 3);
    ASSERT_EQ(series.n, 3);
    ASSERT_EQ(series.epochs.size(), 3u);
    for (const TYPE_T& t : series.epochs) EXPECT_EQ(t.tType, kTimeTT);
    EXPECT_EQ(series.last.sec, 12.0);

    TYPE_TIMESERIES copy = series;  // a deep copy
    clearSeries(series);
    EXPECT_EQ(series.n, 0);
    EXPECT_TRUE(series.epochs.empty());
    EXPECT_EQ(series.step, 1.0);  // other fields kept
    EXPECT_EQ(copy.epochs.size(), 3u);

    series.createSeries(timeValue(kTimeUTC, 60808, 0), 60.0, 0);
    EXPECT_EQ(series.n, 0);
    EXPECT_TRUE(series.epochs.empty());
}

}  // namespace
}  // namespace navlo
