// Calendar, Julian-date, leap-second and BDT-week helpers.
#include "time/calendar.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>

#include "diagnostics/run_stop.hpp"
#include "test_support.hpp"

#ifdef NAVLO_HAVE_ERFA
#include <erfa.h>
#endif

namespace navlo {
namespace {

using test::ConsoleCapture;

// Julian Day Number of a Julian-calendar date (astronomical year numbering),
// from C. Toendering's Calendar FAQ, section 2.16.1; valid for year > -4800.
std::int64_t julianCalendarJdn(std::int64_t y, std::int64_t m, std::int64_t d) {
    // a is 1 for January and February and 0 otherwise, so the year counts from March and the leap
    // day falls at its end. Trace for Julian 2000-01-01: a=1, yy=6799, mm=10, 306 + 2481635 + 1699
    // + 1 - 32083 = 2451558, which is 13 days after Gregorian 2000-01-01 (2451545).
    const std::int64_t a = (14 - m) / 12;
    const std::int64_t yy = y + 4800 - a;
    const std::int64_t mm = m + 12 * a - 3;
    return d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - 32083;
}

TEST(CalendarExamples, PublishedDatesGiveTheirDayNumbers) {
    // MJD 51544 = 2000-01-01 (J2000.0 is JD 2451545.0 at noon).
    const struct {
        double y, m, d;
        double mjdDay;
    } cases[] = {
        {2000, 1, 1, 51544}, {2024, 2, 29, 60369}, {2025, 5, 20, 60815}, {1582, 10, 15, -100840},
        {1582, 10, 4, -100841},  // Julian calendar: the day before Gregorian 1582-10-15
        {1858, 11, 17, 0},       // MJD origin
        {-4712, 1, 1, -2400001}, // Julian calendar, JD 0 at noon
    };
    for (const auto& c : cases) {
        double day = -1.0;
        double sec = -1.0;
        // The seconds argument 123.5 must pass through unchanged while day receives the integral
        // MJD.
        ASSERT_TRUE(date2MJD(c.y, c.m, c.d, 123.5, day, sec)) << c.y << "-" << c.m << "-" << c.d;
        EXPECT_EQ(day, c.mjdDay) << c.y << "-" << c.m << "-" << c.d;
        EXPECT_EQ(sec, 123.5);
    }
    double jd = 0.0;
    // date2JD gives the JD of midnight, so it ends in .5. A day of 1.5 adds half a day, giving
    // 2451545.0.
    ASSERT_TRUE(date2JD(2000, 1, 1, jd));
    EXPECT_EQ(jd, 2451544.5);
    ASSERT_TRUE(date2JD(2000, 1, 1.5, jd));  // a day fraction is carried into the JD
    EXPECT_EQ(jd, 2451545.0);
}

// 5 to 14 October 1582 were dropped by the reform. Each rejected call must leave its outputs
// unchanged and write one line. Both lines name date2JD, including the one from the date2MJD call.
TEST(CalendarExamples, DaysOfTheOctober1582GapAreRejectedAndOutputsLeftUnset) {
    for (double d : {5.0, 10.0, 14.0}) {
        ConsoleCapture console;
        double day = 7.0;
        double sec = 8.0;
        double jd = 9.0;
        EXPECT_FALSE(date2MJD(1582, 10, d, 0.0, day, sec));
        EXPECT_FALSE(date2JD(1582, 10, d, jd));
        EXPECT_EQ(day, 7.0);
        EXPECT_EQ(sec, 8.0);
        EXPECT_EQ(jd, 9.0);
        EXPECT_EQ(console.text(), " Subroutine:date2JD, This is an invalid calendar date!!!!!\n"
                                  " Subroutine:date2JD, This is an invalid calendar date!!!!!\n");
        // createDate on an invalid date still marks the value as UTC and zeroes day, sec and mjd,
        // overwriting the 60000.5 set just before.
        TYPE_T t;
        t.createMJD(60000.5);
        createDate(t, 1582, 10, d, 10.0);
        EXPECT_EQ(t.tType, kTimeUTC);
        EXPECT_EQ(t.day, 0.0);
        EXPECT_EQ(t.sec, 0.0);
        EXPECT_EQ(t.mjd, 0.0);
    }
}

TEST(CalendarExamples, CreateDateSetsAUtcValue) {
    TYPE_T t;
    t.tType = kTimeTT;
    // The scale set beforehand (TT) is replaced by UTC. mjd is derived as day + sec / 86400.
    createDate(t, 2025, 5, 20, 22028.009);
    EXPECT_EQ(t.tType, kTimeUTC);
    EXPECT_EQ(t.day, 60815.0);
    EXPECT_EQ(t.sec, 22028.009);
    EXPECT_DOUBLE_EQ(t.mjd, 60815.0 + 22028.009 / 86400.0);
}

TEST(CalendarExamples, Cal2MjdAddsTheTimeOfDay) {
    // 12 h adds half a day, so 2000-01-01 12:00 gives 51544.5.
    EXPECT_DOUBLE_EQ(cal2MJD(2000, 1, 1, 12, 0, 0.0), 51544.5);
    EXPECT_DOUBLE_EQ(cal2MJD(2025, 5, 20, 6, 7, 8.009), 60815.0 + (6 * 3600 + 7 * 60 + 8.009) / 86400.0);
}

#ifdef NAVLO_HAVE_ERFA
// Gregorian dates (from the 1582 reform on for date2MJD; every year that
// ERFA accepts for the proleptic cal2MJD) against eraCal2jd.
TEST(CalendarAgainstErfa, GregorianDatesMatchEraCal2jd) {
    // -4799 is the earliest year eraCal2jd accepts. The list spans negative years, the 1582 reform
    // and far-future years.
    const int years[] = {-4799, -4713, -1001, -100, -5, -4, -1, 0, 1, 4, 100, 400, 1000, 1582, 1583, 1600,
                         1700, 1858, 1900, 1970, 1999, 2000, 2001, 2024, 2100, 2400, 2999, 9999};
    int checked = 0;
    for (int y : years) {
        for (int m = 1; m <= 12; ++m) {
            for (int d : {1, 15, 28}) {
                double djm0 = 0.0;
                double djm = 0.0;
                ASSERT_EQ(eraCal2jd(y, m, d, &djm0, &djm), 0);
                // cal2MJD is proleptic Gregorian for every year. djm is the MJD because djm0 is
                // 2400000.5.
                EXPECT_EQ(cal2MJD(y, m, d, 0, 0, 0.0), djm) << y << "-" << m << "-" << d;
                // date2MJD and date2JD switch to the Julian calendar before 1582-10-15, so they
                // are compared with ERFA only from that day on.
                const bool gregorian = y > 1582 || (y == 1582 && (m > 10 || (m == 10 && d > 14)));
                if (gregorian) {
                    double day = 0.0;
                    double sec = 0.0;
                    ASSERT_TRUE(date2MJD(y, m, d, 0.0, day, sec));
                    EXPECT_EQ(day, djm) << y << "-" << m << "-" << d;
                    double jd = 0.0;
                    ASSERT_TRUE(date2JD(y, m, d, jd));
                    EXPECT_EQ(jd, djm0 + djm);
                }
                ++checked;
            }
        }
    }
    // 28 years times 12 months times 3 days gives 1008 checks, which proves the loops ran.
    EXPECT_GT(checked, 1000);
}
#endif

// Dates before 1582-10-15 are Julian-calendar dates: checked with an
// independent Julian-calendar day-number formula, negative years included.
TEST(CalendarJulian, DatesBeforeTheReformFollowTheJulianCalendar) {
    const int years[] = {-4712, -4000, -1001, -101, -100, -5, -4, -3, -1, 0, 1, 3, 4, 100, 200, 1000, 1500, 1581, 1582};
    for (int y : years) {
        for (int m = 1; m <= 12; ++m) {
            for (int d : {1, 4, 28, 29}) {
                // Skips days on or after 1582-10-05, which lie in the gap or in the Gregorian
                // calendar.
                if (y == 1582 && (m > 10 || (m == 10 && d > 4))) continue;
                // Every fourth year is a Julian leap year. The double modulo keeps negative years
                // right: -1 gives 3 (common) while -4 and 0 give 0 (leap).
                const bool leap = ((y % 4) + 4) % 4 == 0;
                if (m == 2 && d == 29 && !leap) continue;
                double day = 0.0;
                double sec = 0.0;
                ASSERT_TRUE(date2MJD(y, m, d, 0.0, day, sec));
                // A JDN starts at noon and MJD = JD - 2400000.5, so the MJD of the preceding
                // midnight is JDN - 2400001. For example, JDN 2400001 maps to MJD 0.
                EXPECT_EQ(day, static_cast<double>(julianCalendarJdn(y, m, d) - 2400001)) << std::fixed << y << "-" << m << "-" << d;
            }
        }
    }
}

#ifdef NAVLO_HAVE_ERFA
TEST(CalendarAgainstErfa, Jd2calMatchesEraJd2calForTwoPartDates) {
    // The pairs split the same instant both ways round, use negative or tiny second parts that sit
    // just off a day boundary, and include values outside ERFA's accepted range.
    std::vector<std::pair<double, double>> cases = {
        {2400000.5, 60808.0}, {2451545.0, 0.0},   {2451545.0, -0.5},     {-0.5, 2451545.0},
        {2451545.0, -1e-12},  {2400000.5, -0.25}, {2450000.5, 0.999999999999}, {0.0, 0.0},
        {-68569.5, 0.0},      {1e9, 0.0},         {2460000.25, -1.75},   {-1000.0, 2460000.3},
        {2299160.5, 0.0},     {2299159.5, 0.999999}, {2400000.5, 1e-17}, {2400001.0, -0.5000000000001},
    };
    // The fixed seed makes the 5000 random pairs the same on every run. Each first part ends in
    // .5, so it falls on a midnight.
    std::mt19937_64 random(20250520);
    std::uniform_real_distribution<double> whole(-68000.0, 5.0e6);
    std::uniform_real_distribution<double> part(-3.0, 3.0);
    for (int i = 0; i < 5000; ++i) cases.emplace_back(std::floor(whole(random)) + 0.5, part(random));
    for (const auto& [dj1, dj2] : cases) {
        int ey = 0, em = 0, ed = 0;
        double ef = 0.0;
        const int erfaStatus = eraJd2cal(dj1, dj2, &ey, &em, &ed, &ef);
        std::int32_t y = 0, m = 0, d = 0;
        double f = 0.0;
        // The status must match ERFA first. When ERFA rejects a date, the outputs are not
        // compared.
        ASSERT_EQ(jd2cal(dj1, dj2, y, m, d, f), erfaStatus) << dj1 << " + " << dj2;
        if (erfaStatus != 0) continue;
        EXPECT_EQ(y, ey) << dj1 << " + " << dj2;
        EXPECT_EQ(m, em) << dj1 << " + " << dj2;
        EXPECT_EQ(d, ed) << dj1 << " + " << dj2;
        EXPECT_EQ(f, ef) << dj1 << " + " << dj2;  // the same algorithm: bit for bit
    }
}
#endif

TEST(CalendarExamples, Jd2calOfTheRunStartAndItsLimits) {
    std::int32_t y = 0, m = 0, d = 0;
    double f = -1.0;
    // 2400000.5 + 60808 is midnight at the start of 2025-05-13, so the fraction is exactly 0.
    ASSERT_EQ(jd2cal(2400000.5, 60808.0, y, m, d, f), 0);
    EXPECT_EQ(y, 2025);
    EXPECT_EQ(m, 5);
    EXPECT_EQ(d, 13);
    EXPECT_EQ(f, 0.0);
    y = m = d = 7;
    f = 7.0;
    // Out-of-range dates return -1 and must leave every output at its earlier value of 7.
    EXPECT_EQ(jd2cal(-68570.0, 0.0, y, m, d, f), -1);
    EXPECT_EQ(jd2cal(1e9, 1.0, y, m, d, f), -1);
    EXPECT_EQ(y, 7);
    EXPECT_EQ(f, 7.0);
}

TEST(CalendarExamples, MonthNamesAndTimesOfDay) {
    const struct {
        const char* name;
        double number;
    } months[] = {{"Jan", 1}, {"Feb", 2}, {"Sep", 9}, {"Dec", 12}, {"September", 9}, {"SEP", 0}, {"sep", 0},
                  {"Se", 0},  {"", 0}};
    // The cases show that matching is case-sensitive, needs at least the three-letter
    // abbreviation, and accepts a longer name that starts with it. Any other text gives 0.
    for (const auto& c : months) EXPECT_EQ(monthNumber(c.name), c.number) << c.name;

    // 12*3600 + 30*60 + 15.25 = 45015.25. Text after the seconds field is ignored.
    EXPECT_DOUBLE_EQ(parseHMS("12:30:15.250"), 45015.25);
    EXPECT_DOUBLE_EQ(parseHMS("12:30:15.250 trailing text"), 45015.25);
    EXPECT_DOUBLE_EQ(parseHMS("00-00-00.000"), 0.0);  // separators are not checked
    EXPECT_DOUBLE_EQ(parseHMS("23:59:59.999"), 86399.999);
}

TEST(CalendarExamples, MalformedTimeOfDayStopsTheRunNamingTheText) {
    // consoleOfStop requires a RunStop with the default run-error status. The message must quote
    // the bad text.
    const std::string text = test::consoleOfStop([] { parseHMS("ab:30:15.250"); });
    EXPECT_NE(text.find("ab:30:15.250"), std::string::npos) << text;
}

// Leap seconds: the built-in table and the published history before it.
TEST(LeapSeconds, TableStepsAndTheOutOfRangeLine) {
    // Days before MJD 50630 still return a value but also write the out-of-range line. The last
    // case lies inside the leap second (86400.5 s) of day 57753 and still takes that day's value
    // of 36, while 57754 gives 37.
    const struct {
        double day, sec, taiMinusUtc;
        bool outOfRange;
    } cases[] = {
        {60808, 0, 37, false},     {57754, 0, 37, false},    {57753, 86399.9, 36, false},
        {57204, 0, 36, false},     {56109, 0, 35, false},    {54832, 0, 34, false},
        {53736, 0, 33, false},     {51179, 0, 32, false},    {50630, 0, 31, false},
        {50629, 86399, 30, true},  {50083, 0, 30, true},     {41317, 0, 10, true},
        {41499, 0, 11, true},      {30000, 0, 10, true},     {57753, 86400.5, 36, false},  // inside the leap second
    };
    for (const auto& c : cases) {
        ConsoleCapture console;
        EXPECT_EQ(builtInTaiMinusUtc(c.day, c.sec), c.taiMinusUtc) << c.day << " " << c.sec;
        EXPECT_EQ(console.text(), c.outOfRange ? " Out of range of this subroutine: UTC2TDT.f\n" : "") << c.day;
    }
}

#ifdef NAVLO_HAVE_ERFA
TEST(LeapSecondsAgainstErfa, EveryDayFrom1972MatchesEraDat) {
    // Checks each day at noon: fraction 0.5 for eraDat and mjd + 0.5 here, which keeps clear of
    // midnight steps.
    for (int mjd = 41317; mjd <= 61000; ++mjd) {
        int y = 0, m = 0, d = 0;
        double f = 0.0;
        ASSERT_EQ(eraJd2cal(2400000.5, mjd, &y, &m, &d, &f), 0);
        double dat = 0.0;
        ASSERT_GE(eraDat(y, m, d, 0.5, &dat), 0);
        ASSERT_EQ(taiMinusUtcOfDate(mjd + 0.5), dat) << "MJD " << mjd;
    }
}

// ERFA stretches the UTC day before a leap second to 86401 s, so those days
// are left out here (the steps themselves are checked above).
TEST(LeapSecondsAgainstErfa, Utc2TdtMatchesEraUtcTaiTt) {
    for (double mjd : {41317.0, 45000.25, 50628.75, 50630.0, 53736.5, 57752.999, 57754.0, 60808.3}) {
        double tai1 = 0.0, tai2 = 0.0, tt1 = 0.0, tt2 = 0.0;
        ASSERT_EQ(eraUtctai(2400000.5, mjd, &tai1, &tai2), 0);
        ASSERT_EQ(eraTaitt(tai1, tai2, &tt1, &tt2), 0);
        const double day = std::floor(mjd);
        double ttDay = 0.0, ttSec = 0.0;
        ConsoleCapture console;
        // Splits the MJD into its integral day and the seconds of that day.
        UTC2TDT(day, (mjd - day) * 86400.0, ttDay, ttSec);
        // Subtracting the large JD part and ttDay before adding tt2 keeps precision. The
        // difference in days is then scaled to seconds counted from ttDay.
        const double erfaTtSecondsFromDay = ((tt1 - 2400000.5 - ttDay) + tt2) * 86400.0;
        EXPECT_NEAR(ttSec, erfaTtSecondsFromDay, 2e-5) << "MJD " << mjd;  // ERFA's one-part JD resolution
    }
}
#endif

TEST(FixedOffsets, UtcTtHelpersUse69Point184Seconds) {
    double day = 0.0, sec = 0.0;
    // tt2utc subtracts a fixed 69.184 s: 100 - 69.184 = 30.816. From 10 s the result is negative,
    // so one day is borrowed: 86400 + 10 - 69.184 = 86340.816.
    tt2utc(60000.0, 100.0, day, sec);
    EXPECT_EQ(day, 60000.0);
    EXPECT_NEAR(sec, 30.816, 1e-12);
    tt2utc(60000.0, 10.0, day, sec);
    EXPECT_EQ(day, 59999.0);
    EXPECT_NEAR(sec, 86340.816, 1e-9);
    // utc2ttMJD adds the same fixed offset whatever the date.
    EXPECT_NEAR((utc2ttMJD(60000.0) - 60000.0) * 86400.0, 69.184, 1e-6);
    EXPECT_DOUBLE_EQ(tt2utcMJD(utc2ttMJD(60808.25)), 60808.25);
    EXPECT_DOUBLE_EQ(mjdPlusSec(60808.0, 43200.0), 60808.5);

    ConsoleCapture console;
    // UTC2TDT uses the leap-second table: 86390 + 34 + 32.184 = 86456.184 s, which carries into
    // the next day as 56.184 s.
    UTC2TDT(55000.0, 86390.0, day, sec);  // TAI - UTC 34 s
    EXPECT_EQ(day, 55001.0);
    EXPECT_NEAR(sec, 56.184, 1e-9);
}

TEST(BdtWeeks, WeekStartAndConversionsBothWays) {
    double week = 0.0, sow = 0.0;
    // BDT week 0 begins at TT 65.184 s on MJD 53736, so TT midnight is still in week -1 at 604800
    // - 65.184 = 604734.816 s.
    tt2bdtWeek(53736.0, 0.0, week, sow);
    EXPECT_EQ(week, -1.0);
    EXPECT_NEAR(sow, 604734.816, 1e-9);
    tt2bdtWeek(53736.0, 65.184, week, sow);
    EXPECT_EQ(week, 0.0);
    EXPECT_NEAR(sow, 0.0, 1e-9);

    double day = 0.0, sec = 0.0;
    bdtWeek2tt(0.0, 0.0, day, sec);
    EXPECT_EQ(day, 53736.0);
    EXPECT_NEAR(sec, 65.184, 1e-12);
    // Week 1000 adds 7000 days. Seconds of week 3.5 days give 3 whole days plus 43200 s, to which
    // the 65.184 s offset is added.
    bdtWeek2tt(1000.0, 3.5 * 86400.0, day, sec);  // BDT week 1000 day 3.5
    EXPECT_EQ(day, 53736.0 + 7000.0 + 3.0);
    EXPECT_NEAR(sec, 43200.0 + 65.184, 1e-9);
    tt2bdtWeek(day, sec, week, sow);
    EXPECT_EQ(week, 1000.0);
    EXPECT_NEAR(sow, 3.5 * 86400.0, 1e-6);

    std::int32_t iweek = 0;
    double mjdTt = 0.0;
    // Returns the week start as an MJD in TT, 53736 + 65.184 / 86400 plus 7000 days. mjdTt adds
    // the seconds of week, here one day.
    const double start = bdtWeek2mjd(1000, 86400.0, mjdTt);
    EXPECT_DOUBLE_EQ(start, 53736.0007544444 + 7000.0);
    EXPECT_DOUBLE_EQ(mjdTt, start + 1.0);
    EXPECT_EQ(mjd2bdtWeek(mjdTt, iweek, sow), 1000);
    EXPECT_EQ(iweek, 1000);
    EXPECT_NEAR(sow, 86400.0, 1e-4);  // MJD resolution, about 1e-11 day
}

}  // namespace
}  // namespace navlo
