// GNSS weeks and ISO-8601 texts.
#include "time/gnss_time.hpp"

#include <gtest/gtest.h>

#include "diagnostics/call_chain.hpp"
#include "diagnostics/run_stop.hpp"
#include "time/calendar.hpp"
#include "test_support.hpp"

namespace navlo {
namespace {

using test::ConsoleCapture;

// Diagnostics are reset before and after each test, so errCode and the call-chain depth start
// clean.
class GnssTimeTest : public test::DiagnosticsFixture {};

// The cases show a day built from the epoch plus 7 * (week + weekOffset) plus sow split into days.
// GPS week 1356 is 9492 days, landing on 53736 from epoch 44244. System names ignore case and
// trailing spaces. With the explicit epoch 50000: one week plus 100000 s (1 day and 13600 s) gives
// 50008 and 13600. A negative sow of -90000 gives -1 day and -3600 s.
TEST_F(GnssTimeTest, WeeksOfNamedSystemsAndExplicitEpochs) {
    const struct {
        std::int32_t week;
        double epochMJD, weekOffset, sow;
        const char* system;
        double day, seconds;
    } cases[] = {
        {1356, 0, 0, 14, "GPS", 53736, 14},
        {1356, 0, 0, 14, "gpst  ", 53736, 14},
        {0, 0, 0, 86400.0 * 3 + 5, "BeiDou", 53739, 5},
        {10, 0, 2, 0, "bdt", 53736 + 84, 0},
        {2, -1, 0, 0, "bd", 53750, 0},               // epoch 0 or less: from the system
        {1, 50000, 0, 100000, "unknown", 50008, 13600},  // an explicit epoch wins
        {0, 0, 0, -90000, "gps", 44243, -3600},      // the remainder keeps the sign of sow
    };
    for (const auto& c : cases) {
        TYPE_GNSSWEEK w;
        w.week = c.week;
        w.epochMJD = c.epochMJD;
        w.weekOffset = c.weekOffset;
        w.sow = c.sow;
        w.system = c.system;
        double day = -1, seconds = -1;
        gnssWeek2day(w, day, seconds);
        EXPECT_EQ(day, c.day) << c.system;
        EXPECT_EQ(seconds, c.seconds) << c.system;
        // Each conversion must leave the call chain back at depth 0.
        EXPECT_EQ(callChainState().depth, 0);
    }
}

TEST_F(GnssTimeTest, UnknownSystemRaises3024AndTheNextCheckInReportsIt) {
    TYPE_GNSSWEEK w;
    w.week = 5;
    w.system = "galileo";
    double day = -1, seconds = -1;
    // An unknown system zeroes both outputs and only records error 3024. Nothing is printed until
    // the next checkIn, which stops the run and reports the chain entry wtod together with the
    // message.
    gnssWeek2day(w, day, seconds);
    EXPECT_EQ(day, 0.0);
    EXPECT_EQ(seconds, 0.0);
    EXPECT_EQ(callChainState().errCode, 3024);
    ConsoleCapture console;
    EXPECT_THROW(checkIn("next"), RunStop);
    EXPECT_NE(console.text().find(" Current calling chain: wtod."), std::string::npos) << console.text();
    EXPECT_NE(console.text().find("Cannot convert week/sec to day/sec without a valid starting epoch for an "
                                  "unknown system."),
              std::string::npos);
}

// Accepts extended, basic, date-only and ordinal layouts, with trailing spaces allowed, and writes
// nothing to the console.
TEST_F(GnssTimeTest, IsoTextsInEveryLayout) {
    const struct {
        const char* text;
        double mjd;
    } cases[] = {
        {"2000-01-01T12:00:00.000", 51544.5},
        {"2000-01-01T12:00:00", 51544.5},
        {"2000-01-01", 51544.0},
        {"20000101T120000.000", 51544.5},
        {"20000101T120000", 51544.5},
        {"2025-05-20T06:07:08.009   ", 60815.0 + (6 * 3600 + 7 * 60 + 8.009) / 86400.0},
        {"2000-032", 51575.0},  // ordinal date: 1 February 2000
        {"2024-366", 60675.0},  // 31 December 2024
    };
    for (const auto& c : cases) {
        ConsoleCapture console;
        EXPECT_NEAR(iso2mjd(c.text), c.mjd, 1e-10) << c.text;
        EXPECT_EQ(console.text(), "") << c.text;
        EXPECT_EQ(callChainState().depth, 0);
    }
}

TEST_F(GnssTimeTest, UnsupportedIsoTextsWarnAndGiveZero) {
    // Rejected forms include slashes, a one-digit month, missing seconds, month 13, day 366 of the
    // common year 2023, a trailing Z and empty text. Each gives 0.0 with exactly one warning line.
    for (const char* text : {"2000/01/01", "2000-1-01", "2000-01-01T12:00", "2000-13-01", "2023-366",
                             "2000-01-01T12:00:00Z", ""}) {
        ConsoleCapture console;
        EXPECT_EQ(iso2mjd(text), 0.0) << text;
        EXPECT_EQ(console.text(), "WARNING[is2m]: Given ISO time string is not supported. Zero is returned.\n")
            << text;
    }
}

}  // namespace
}  // namespace navlo
