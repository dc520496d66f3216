// Time series: epochs from the start by one multiplication each.
#include "time/time_series.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "test_support.hpp"

namespace navlo {
namespace {

using test::timeValue;

// The 2880 epochs at 30 s cover one day less one step: the last, index 2879, is 2879 × 30 = 86370
// s, so it stays on day 60808, and span is in days, 86370 / 86400.
TEST(TimeSeries, OneDayAtThirtySeconds) {
    TYPE_TIMESERIES series;
    series.createSeries(timeValue(kTimeUTC, 60808, 0), 30.0, 2880);
    // ASSERT rather than EXPECT stops the test before the loop below indexes epochs that may not
    // exist.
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
        // 30 × i is exact in double for every i below 2880, so an exact comparison catches any
        // rounding left by summing steps.
        EXPECT_EQ(series.epochs[i].sec, 30.0 * static_cast<double>(i));
    }
}

TEST(TimeSeries, DayCarryForwardAndBackward) {
    // Each case gives a start second on day 60808, a step, and the expected day offset and second
    // of every epoch; e.g. 86000 + 600 = 86600 carries to day +1 at 200 s, 30 − 60 = −30 borrows
    // to day −1 at 86370 s, and a 2.5-day step lands on 2 days 43200 s, then exactly 5 days 0 s.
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
    // A second createSeries on the same object replaces the 100 epochs and the scale; from 10 s at
    // 1 s steps the three epochs end at 12 s.
    series.createSeries(timeValue(kTimeTT, 60000, 10), 1.0, 3);
    ASSERT_EQ(series.n, 3);
    ASSERT_EQ(series.epochs.size(), 3u);
    for (const TYPE_T& t : series.epochs) EXPECT_EQ(t.tType, kTimeTT);
    EXPECT_EQ(series.last.sec, 12.0);

    // Clearing the original must leave the copy's three epochs in place.
    TYPE_TIMESERIES copy = series;  // a deep copy
    clearSeries(series);
    EXPECT_EQ(series.n, 0);
    EXPECT_TRUE(series.epochs.empty());
    EXPECT_EQ(series.step, 1.0);  // other fields kept
    EXPECT_EQ(copy.epochs.size(), 3u);

    // A count of zero gives an empty series with n equal to 0.
    series.createSeries(timeValue(kTimeUTC, 60808, 0), 60.0, 0);
    EXPECT_EQ(series.n, 0);
    EXPECT_TRUE(series.epochs.empty());
}

// The day carry of the definition: one day at a time.
TYPE_T carriedOneDayAtATime(const TYPE_T& start, double offsetSeconds) {
    // Adds the whole offset at once, then moves whole days one at a time, so the loop runs once
    // per day crossed; e.g. 86399.9 + 1.3 gives about 86401.2 s, one carry to day + 1.
    double sec = start.sec + offsetSeconds;
    double day = start.day;
    // Only the loop for the offset's direction runs, so a start second outside 0 to 86400 is
    // carried one way only.
    if (offsetSeconds >= 0.0) {
        while (sec >= 86400.0) day += 1.0, sec -= 86400.0;
    } else {
        while (sec < 0.0) day -= 1.0, sec += 86400.0;
    }
    // The test below compares mjd bit for bit, so the sum is formed as sec / 86400 + day.
    return TYPE_T{start.tType, day, sec, sec / 86400.0 + day};
}

TEST(TimeSeries, FortyThousandDaysAtACoarseStepCarryEveryDayExactly) {
    // 960 001 hourly epochs (plus half a second) over 40 000 days: each epoch
    // is checked against whole-number arithmetic in half seconds.
    const TYPE_T start = timeValue(kTimeUTC, 20000, 43200.5);
    const double step = 3600.5;
    const std::int32_t count = 960001;
    TYPE_TIMESERIES series;
    series.createSeries(start, step, count);
    ASSERT_EQ(series.epochs.size(), static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i) {
        const std::int64_t halfSeconds = 86401 + 7201 * i;  // from 20000 d 0 s
        const TYPE_T& t = series.epochs[static_cast<std::size_t>(i)];
        // In half seconds every epoch is a whole number, 172800 per day, so the integer quotient
        // gives the day and the halved remainder the second, both exact in double; e.g. epoch 2 is
        // 86401 + 7201 = 93602, day 20000, 46801 s.
        ASSERT_EQ(t.day, static_cast<double>(20000 + halfSeconds / 172800)) << "epoch " << i + 1;
        ASSERT_EQ(t.sec, static_cast<double>(halfSeconds % 172800) / 2.0) << "epoch " << i + 1;
    }
    EXPECT_EQ(series.last.day, 20000.0 + 40006.0);  // 0.5 d + 960000 x 3600.5 s = 40006.05 d
}

TEST(TimeSeries, EpochAtAnyIndexIsTheDayByDayCarryBitForBit) {
    // Starts and steps whose sums round (fractional seconds), forwards and
    // backwards, at offsets from a fraction of a day to thousands of days.
    const struct {
        double day, sec, step;
    } cases[] = {
        {60808, 0.1, 0.7}, {60808, 86399.9, 1.3}, {59000, 12345.678, 29.97},
        {59000, 0.3, -0.7}, {58000, 86000.25, -61.1}, {51544, 43200, 86400.0 / 7.0},
    };
    for (const auto& c : cases) {
        const TYPE_T start = timeValue(kTimeUTC, c.day, c.sec);
        // The largest index is 2^31 − 2, near the top of the 32-bit range.
        for (const std::int64_t index : {std::int64_t{0}, std::int64_t{1}, std::int64_t{999}, std::int64_t{123457},
                                         std::int64_t{9876543}, std::int64_t{2147483646}}) {
            const double offset = static_cast<double>(index) * c.step;
            // E.g. step 0.7 at index 2147483646 is about 1.5e9 s, some 17400 days, and is kept,
            // while step 29.97 at that index, some 745000 days, is skipped.
            if (std::abs(offset) > 86400.0 * 20000) continue;  // keeps the day-by-day reference short
            const TYPE_T expected = carriedOneDayAtATime(start, offset);
            // seriesEpoch computes the epoch at an index from start and step alone; day, sec and
            // mjd must all match the reference exactly.
            const TYPE_T t = seriesEpoch(start, c.step, index);
            EXPECT_EQ(t.day, expected.day) << c.sec << " " << c.step << " #" << index;
            EXPECT_EQ(t.sec, expected.sec) << c.sec << " " << c.step << " #" << index;
            EXPECT_EQ(t.mjd, expected.mjd) << c.sec << " " << c.step << " #" << index;
        }
    }
}

TEST(TimeSeries, BlocksHoldTheEpochsOfTheWholeSeries) {
    // Starting 0.5 s before midnight, the third epoch, 86400.1 s, crosses into the next day.
    const TYPE_T start = timeValue(kTimeUTC, 60808, 86399.5);
    TYPE_TIMESERIES whole;
    whole.createSeries(start, 0.3, 10000);
    TYPE_TIMESERIES block;
    for (std::int64_t first = 0; first < 10000; first += 3000) {
        // Blocks start at 0, 3000, 6000 and 9000; the last holds min(3000, 1000) = 1000 epochs.
        const auto count = static_cast<std::int32_t>(std::min<std::int64_t>(3000, 10000 - first));
        // The same object is refilled each pass, so the size checks show that createSeriesBlock
        // replaces the previous block.
        block.createSeriesBlock(start, 0.3, first, count);
        ASSERT_EQ(block.n, count);
        ASSERT_EQ(block.epochs.size(), static_cast<std::size_t>(count));
        for (std::int32_t i = 0; i < count; ++i) {
            const TYPE_T& a = block.epochs[static_cast<std::size_t>(i)];
            const TYPE_T& b = whole.epochs[static_cast<std::size_t>(first + i)];
            ASSERT_TRUE(a.day == b.day && a.sec == b.sec && a.mjd == b.mjd) << "epoch " << first + i + 1;
        }
        EXPECT_EQ(block.first.sec, block.epochs.front().sec);
        EXPECT_EQ(block.last.sec, block.epochs.back().sec);
    }
}

}  // namespace
}  // namespace navlo
