// Time value: construction, text forms and the scale conversions.
#include "time/time_value.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "diagnostics/run_stop.hpp"
#include "time/calendar.hpp"
#include "test_support.hpp"

namespace navlo {
namespace {

using test::ConsoleCapture;

using test::timeValue;

// A bare MJD is split into whole day and seconds, and a fresh value is UTC: 60808.5 gives day
// 60808 and 0.5 × 86400 = 43200 s.
TEST(TimeValueCreate, FromModifiedJulianDates) {
    TYPE_T t;
    t.createMJD(60808.5);
    EXPECT_EQ(t.tType, kTimeUTC);
    EXPECT_EQ(t.day, 60808.0);
    EXPECT_EQ(t.sec, 43200.0);
    EXPECT_EQ(t.mjd, 60808.5);

    t.tType = kTimeTT;  // the scale is left as it was
    // The day is rounded down, not toward zero: −0.25 gives day −1 and 0.75 × 86400 = 64800 s.
    t.createMJD(-0.25);
    EXPECT_EQ(t.tType, kTimeTT);
    EXPECT_EQ(t.day, -1.0);
    EXPECT_EQ(t.sec, 64800.0);

    t.createMJD(60808.75, 90000.0);  // with seconds: taken as given, not normalised
    EXPECT_EQ(t.day, 60808.75);
    EXPECT_EQ(t.sec, 90000.0);
    EXPECT_DOUBLE_EQ(t.mjd, 60808.75 + 90000.0 / 86400.0);

    const TYPE_T m = mjd2t(60808.3);
    EXPECT_EQ(m.tType, kTimeUTC);
    EXPECT_EQ(m.day, 60808.0);
    // The expected second is the same expression, since 60808.3 is not exact in binary and the
    // product is not exactly 25920.
    EXPECT_EQ(m.sec, (60808.3 - 60808.0) * 86400.0);
    EXPECT_EQ(m.mjd, 60808.3);
}

TEST(TimeValueCreate, FromDateAndMjdTexts) {
    TYPE_T t;
    t.tType = kTimeTT;
    // The date text sets the scale to UTC although it was TT; 2025-05-20 is MJD 60815.
    t.create("date", "2025, 5, 20, 6, 7, 8.009");
    EXPECT_EQ(t.tType, kTimeUTC);
    EXPECT_EQ(t.day, 60815.0);
    EXPECT_DOUBLE_EQ(t.sec, 6 * 3600.0 + 7 * 60.0 + 8.009);
    EXPECT_DOUBLE_EQ(t.mjd, 60815.0 + t.sec / 86400.0);
    // show gives 28 characters: the 23-character date and time to milliseconds, then five blanks.
    EXPECT_EQ(t.show(), "2025-05-20 06:07:08.009     ");

    t.create("MJD   ", "60808 4.32D4");  // trailing blanks of the key do not count
    EXPECT_EQ(t.day, 60808.0);
    EXPECT_EQ(t.sec, 43200.0);
    EXPECT_EQ(t.mjd, 60808.5);
}

TEST(TimeValueCreate, UnknownKeyStopsAfterTwoLines) {
    TYPE_T t;
    // The console text is matched character for character, so any change to the message wording
    // breaks this test.
    EXPECT_EQ(test::consoleOfStop([&] { t.create("mjd ", "60808 0"); }),
              " error @suboruitne create.\n invalid input. strType = mjd \n");
}

TEST(TimeValueCreate, TextsWithoutTheNeededValuesStopTheRun) {
    const struct {
        const char* key;
        const char* text;
    } cases[] = {{"date", "2025 5 20 6 7"}, {"date", "2025 5 20 6 7 x"}, {"MJD", "60808"},
                 {"MJD", "60808 / 5"},      {"date", "1582 10 10 0 0 0"}};
    // The cases are a date with five fields, a date with a non-numeric sixth field, an MJD without
    // seconds, an MJD with a slash before the seconds, and a date before 1582-10-15, the earliest
    // date shown below.
    for (const auto& c : cases) {
        // Each case gets its own capture, and must both throw RunStop and write the cannot-read
        // line.
        ConsoleCapture console;
        TYPE_T t;
        EXPECT_THROW(t.create(c.key, c.text), RunStop) << c.text;
        EXPECT_NE(console.text().find(" Error: cannot read"), std::string::npos) << console.text();
    }
}

TEST(TimeValueShow, FormatsMillisecondsAndTheEndOfTheDay) {
    const struct {
        double day, sec;
        const char* text;
    } cases[] = {
        {60815, 22028.009, "2025-05-20 06:07:08.009     "},
        {60808, 0, "2025-05-13 00:00:00.000     "},
        {60815, 86399.9996, "2025-05-20 24:00:00.000     "},  // the date is not advanced
        {60815, 59.9996, "2025-05-20 00:01:00.000     "},
        {51544, 43200.0005, "2000-01-01 12:00:00.001     "},
        {-100840, 0, "1582-10-15 00:00:00.000     "},
    };
    // Seconds are rounded to milliseconds before formatting: 59.9996 becomes 60.000 and carries
    // into the minute, 43200.0005 rounds up to .001.
    for (const auto& c : cases) {
        ConsoleCapture console;
        EXPECT_EQ(timeValue(kTimeUTC, c.day, c.sec).show(), c.text);
        EXPECT_EQ(console.text(), "");
    }
}

TEST(TimeValueShow, NonUtcAndOutOfRangeValuesGiveBlanksAndTwoLines) {
    ConsoleCapture console;
    // A non-UTC scale gives 28 blanks; the message, with the scale padded to a fixed width, must
    // match exactly.
    EXPECT_EQ(timeValue(kTimeTT, 60808, 0).show(), std::string(28, ' '));
    EXPECT_EQ(console.text(), " error @subroutine show.\n Invalid input: ttype =            2\n");

    ConsoleCapture outOfRange;
    EXPECT_EQ(timeValue(kTimeUTC, -2500000, 0).show(), std::string(28, ' '));
    const auto lines = outOfRange.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], " error @suborutine date");
    // Only the start of the second line is checked, since it goes on with the day value.
    EXPECT_EQ(lines[1].rfind(" Ivalid time: day = ", 0), 0u) << lines[1];
}

TEST(TimeValueScales, UtcToTtWithTheBuiltInTable) {
    TYPE_T t = timeValue(kTimeUTC, 60808, 0);
    t.toTDT();
    EXPECT_EQ(t.tType, kTimeTT);
    EXPECT_EQ(t.day, 60808.0);
    // At MJD 60808 UTC the table gives 37 s of TAI − UTC, plus the fixed 32.184 s of TT − TAI.
    EXPECT_NEAR(t.sec, 69.184, 1e-12);
    EXPECT_DOUBLE_EQ(t.mjd, 60808.0 + t.sec / 86400.0);

    t = timeValue(kTimeUTC, 55000, 86390);  // TAI - UTC 34 s
    t.toTDT();
    // 86390 + 34 + 32.184 = 86456.184 s passes the end of the day, giving day 55001 and 56.184 s.
    EXPECT_EQ(t.day, 55001.0);
    EXPECT_NEAR(t.sec, 56.184, 1e-9);
}

// UTC -> TT -> UTC returns the starting value in every table period, at day
// boundaries and just after each step.
TEST(TimeValueScales, TtToUtcInvertsUtcToTtInEveryPeriod) {
    // Days at which the table's offset changes; each is tried on the day itself, the day before
    // and 100 days after.
    const double stepDays[] = {57754, 57204, 56109, 54832, 53736, 51179, 50630, 50083, 46247, 41499, 41317};
    for (double step : stepDays) {
        for (double day : {step, step - 1.0, step + 100.0}) {
            for (double sec : {0.0, 0.001, 30.5, 43200.0, 86399.0, 86399.999}) {
                ConsoleCapture console;
                TYPE_T t = timeValue(kTimeUTC, day, sec);
                t.toTDT();
                t.toUTC();
                EXPECT_EQ(t.tType, kTimeUTC);
                EXPECT_EQ(t.day, day) << day << " " << sec;
                // The day must come back exactly and the second within 1e-9, since the offset is
                // added and then subtracted in floating point.
                EXPECT_NEAR(t.sec, sec, 1e-9) << day << " " << sec;
                EXPECT_DOUBLE_EQ(t.mjd, t.day + t.sec / 86400.0);
            }
        }
    }
    ConsoleCapture console;
    TYPE_T early = timeValue(kTimeUTC, 30000, 100);  // before 1972: 10 s
    early.toTDT();
    // Before the table 10 s is used: 100 + 10 + 32.184 = 142.184.
    EXPECT_NEAR(early.sec, 100 + 42.184, 1e-9);
    early.toUTC();
    EXPECT_NEAR(early.sec, 100, 1e-9);
    EXPECT_EQ(console.lines().size(), 2u);  // each lookup before the table writes its line
}

TEST(TimeValueScales, LeapSecondIsKeptAsSecondsPast86400) {
    // TT 57754 + 68.684 s falls in the leap second 2016-12-31 23:59:60.5 UTC.
    TYPE_T t = timeValue(kTimeTT, 57754, 36 + 32.184 + 0.5);
    // The instant 0.5 s into the leap second stays on the previous UTC day with a second above
    // 86400, here 86400.5, instead of being carried.
    t.toUTC();
    EXPECT_EQ(t.day, 57753.0);
    EXPECT_NEAR(t.sec, 86400.5, 1e-9);
    t.toTDT();
    EXPECT_EQ(t.day, 57754.0);
    EXPECT_NEAR(t.sec, 68.684, 1e-9);

    TYPE_T after = timeValue(kTimeTT, 57754, 69.184);  // the first instant of 2017 UTC
    after.toUTC();
    EXPECT_EQ(after.day, 57754.0);
    EXPECT_NEAR(after.sec, 0.0, 1e-9);
}

TEST(TimeValueScales, BdtAndGpstToTt) {
    TYPE_T bdt = timeValue(kTimeBDT, 0, 0);
    // BDT day 0, second 0 maps to TT MJD 53736 plus 65.184 s.
    bdt.toTDT();
    EXPECT_EQ(bdt.tType, kTimeTT);
    EXPECT_EQ(bdt.day, 53736.0);
    EXPECT_NEAR(bdt.sec, 65.184, 1e-12);

    TYPE_T gpst = timeValue(kTimeGPST, 9492, 14);  // the BDT epoch in GPST
    gpst.toTDT();
    EXPECT_EQ(gpst.day, 53736.0);
    EXPECT_NEAR(gpst.sec, 65.184, 1e-12);

    TYPE_T late = timeValue(kTimeBDT, 10, 86380);  // carry into the next day
    late.toTDT();
    EXPECT_EQ(late.day, 53747.0);
    // 86380 + 65.184 = 86445.184 s carries one day: 53736 + 10 + 1 = 53747, at 45.184 s.
    EXPECT_NEAR(late.sec, 45.184, 1e-9);
}

TEST(TimeValueScales, WeeksOfBdtAndGpst) {
    // Week and second of week start at −9 so the test shows the call writes both.
    double week = -9, sow = -9;
    TYPE_T t = timeValue(kTimeTT, 53736, 65.184);
    t.toBDST(week, sow);
    EXPECT_EQ(week, 0.0);
    EXPECT_NEAR(sow, 0.0, 1e-9);
    EXPECT_EQ(t.tType, kTimeBDT);

    t = timeValue(kTimeTT, 53736, 0);
    t.toBDST(week, sow);
    // 65.184 s before the BDT zero falls in week −1 at 604800 − 65.184 = 604734.816 s, and the day
    // becomes 7 × (−1) + 6 = −1 with 86334.816 s.
    EXPECT_EQ(week, -1.0);
    EXPECT_NEAR(sow, 604734.816, 1e-9);
    EXPECT_EQ(t.day, -1.0);  // 7 * week plus whole days of the seconds
    EXPECT_NEAR(t.sec, 86334.816, 1e-9);

    TYPE_T g = timeValue(kTimeGPST, 9500, 100);  // GPST: returned, unchanged
    g.toGPST(week, sow);
    // The week is the day count divided by 7 and the second of week the remaining days plus
    // seconds: 9500 = 7 × 1357 + 1, so 86400 + 100.
    EXPECT_EQ(week, 1357.0);
    EXPECT_EQ(sow, 86400.0 + 100.0);
    EXPECT_EQ(g.tType, kTimeGPST);
    EXPECT_EQ(g.day, 9500.0);

    TYPE_T b = timeValue(kTimeBDT, 0, 0);
    b.toGPST(week, sow);
    EXPECT_EQ(b.tType, kTimeGPST);
    // The BDT zero becomes GPST day 9492 = 7 × 1356 with 14 s, so week 1356 and 14 s of week.
    EXPECT_EQ(b.day, 9492.0);
    EXPECT_EQ(b.sec, 14.0);
    EXPECT_EQ(week, 1356.0);
    EXPECT_EQ(sow, 14.0);

    // UTC 2025-05-13 00:00 = GPST week 2366, 2 days + 18 s (GPST - UTC = 18 s).
    TYPE_T u = timeValue(kTimeUTC, 60808, 0);
    u.toGPST(week, sow);
    EXPECT_EQ(week, 2366.0);
    EXPECT_NEAR(sow, 2 * 86400.0 + 18.0, 1e-6);
}

// Each case gives a scale and the exact warning each converter must print for it; the reserved
// scale counts as unfinished, scale 7 as invalid.
TEST(TimeValueScales, UnsupportedScalesWarnAndChangeNothing) {
    const struct {
        std::int32_t tType;
        const char* toUtc;
        const char* toTdt;
        const char* toBdst;
    } cases[] = {
        {kTimeReserved, " warning @toUTC.\n unfinished part.\n", " warning @toTDT.\n unfinished part.\n",
         " warning @toBDST.\n unfinished part.\n"},
        {7, " warning @toUTC.\n invalid parameter, tType =            7\n",
         " warning @toTDT.\n invalid parameter, tType =            7\n",
         " warning @toBDST.\n invalid parameter, tType =            7\n"},
    };
    for (const auto& c : cases) {
        const TYPE_T start = timeValue(c.tType, 100, 200);
        // Preset week and second of week show that a failed conversion leaves them as they were.
        double week = -5, sow = -6;
        TYPE_T t = start;
        {
            ConsoleCapture console;
            t.toUTC();
            EXPECT_EQ(console.text(), c.toUtc);
        }
        {
            ConsoleCapture console;
            t.toTDT();
            EXPECT_EQ(console.text(), c.toTdt);
        }
        {
            ConsoleCapture console;
            t.toBDST(week, sow);
            EXPECT_EQ(console.text(), c.toBdst);
        }
        {
            ConsoleCapture console;  // toGPST goes through toBDST and stops there
            t.toGPST(week, sow);
            EXPECT_EQ(console.text(), c.toBdst);
        }
        EXPECT_EQ(t.tType, start.tType);
        EXPECT_EQ(t.day, start.day);
        EXPECT_EQ(t.sec, start.sec);
        EXPECT_EQ(week, -5.0);
        EXPECT_EQ(sow, -6.0);
    }
    // BDT and GPST to UTC print the unfinished warning and keep the scale.
    for (std::int32_t scale : {kTimeBDT, kTimeGPST}) {
        ConsoleCapture console;
        TYPE_T t = timeValue(scale, 1, 2);
        t.toUTC();
        EXPECT_EQ(console.text(), " warning @toUTC.\n unfinished part.\n");
        EXPECT_EQ(t.tType, scale);
    }
    ConsoleCapture console;
    TYPE_T t = timeValue(kTimeUTC, 1, 2);
    t.toScale3();
    EXPECT_EQ(console.text(), " unfinished part.\n");
    EXPECT_EQ(t.tType, kTimeUTC);
}

TEST(TimeArithmetic, DifferencesAndAdditions) {
    const TYPE_T a = timeValue(kTimeUTC, 60809, 100);
    const TYPE_T b = timeValue(kTimeTT, 60808, 86300);  // scales are not checked
    // timeDiff gives days: 1 + (100 − 86300) / 86400 = 200 / 86400.
    EXPECT_NEAR(timeDiff(a, b), 200.0 / 86400.0, 1e-15);
    EXPECT_DOUBLE_EQ(getMJD(timeValue(kTimeUTC, 60808, 43200)), 60808.5);

    const struct {
        double day, sec, addDays;
        std::optional<double> addSec;
        double wantDay, wantSec;
    } cases[] = {
        {60808, 86000, 0, 600.0, 60809, 200},          // carry with seconds
        {60808, 100, -1, -200.0, 60806, 86300},        // borrow with seconds
        {60808, 100, 2, 3.5 * 86400.0, 60813, 43300},  // several days of seconds
        {60808, 43200, 0.75, std::nullopt, 60809, 21600},
        {60808, 43200, -0.75, std::nullopt, 60807, 64800},
        {60808, 0, 1000.0, std::nullopt, 61808, 0},
        {60808, 10, -1000.5, std::nullopt, 59807, 43210},
    };
    for (const auto& c : cases) {
        const TYPE_T t = timeValue(kTimeTT, c.day, c.sec);
        // With seconds, the days and seconds are added and the seconds carried or borrowed: 60808
        // − 1 = 60807, and 100 − 200 = −100 borrows to 60806 at 86300 s. Without seconds, the
        // fraction of the day count becomes seconds: 43200 − 0.75 × 86400 = −21600 borrows to
        // 60807 at 64800 s.
        const TYPE_T r = timeAdd(t, c.addDays, c.addSec);
        EXPECT_EQ(r.tType, kTimeTT);
        EXPECT_EQ(r.day, c.wantDay) << c.day << " + " << c.addDays;
        EXPECT_NEAR(r.sec, c.wantSec, 1e-6) << c.day << " + " << c.addDays;
        EXPECT_DOUBLE_EQ(r.mjd, r.day + r.sec / 86400.0);
    }
    // Without seconds, a positive day count only carries upward: a negative
    // second count stays as it is.
    const TYPE_T r = timeAdd(timeValue(kTimeUTC, 10, -50), 0.0);
    EXPECT_EQ(r.day, 10.0);
    EXPECT_EQ(r.sec, -50.0);
}

}  // namespace
}  // namespace navlo
