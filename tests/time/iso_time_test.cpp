// ISO 8601 / CCSDS UTC epoch texts.
#include "time/iso_time.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#ifdef NAVLO_HAVE_ERFA
#include <erfa.h>
#endif

namespace navlo {
namespace {

// A trailing Z is optional, a space may replace T, ordinal dates are accepted, and second 60 is
// accepted as 86400.5 s on day 57753.
TEST(IsoUtcText, AcceptedFormsGiveTheirDayAndSeconds) {
    // Day numbers: MJD 51544 = 2000-01-01, 60808 = 2025-05-12, 0 = 1858-11-17 (published).
    const struct {
        const char* text;
        std::int64_t mjdDay;
        double secondsOfDay;
    } cases[] = {
        {"2025-05-12T18:00:00Z", 60807, 64800.0},
        {"2025-05-12T18:00:00", 60807, 64800.0},
        {"2025-05-12 18:00:00.5", 60807, 64800.5},
        {"2000-01-01T12:00:00.000000Z", 51544, 43200.0},
        {"1858-11-17", 0, 0.0},
        {"2024-060T00:00:01.25", 60369, 1.25},  // day 60 of a leap year is 29 February
        {"2024-366", 60675, 0.0},
        {"2016-12-31T23:59:60.5Z", 57753, 86400.5},  // inside the leap second
        {"2021-09-17T08:54:13.362336", 59474, 8 * 3600.0 + 54 * 60.0 + 13.362336},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // When parsed.ok is false, parsed.error holds the reason, which the assertion prints.
        const IsoUtcParse parsed = parseIsoUtc(c.text);
        ASSERT_TRUE(parsed.ok) << parsed.error;
        EXPECT_EQ(parsed.instant.mjdDay, c.mjdDay);
        EXPECT_DOUBLE_EQ(parsed.instant.secondsOfDay, c.secondsOfDay);
    }
}

// Each error must contain its fragment. Second 60 on a day that has no leap second is refused with
// a "leap second" message.
TEST(IsoUtcText, MalformedTextsSayWhatIsWrong) {
    const struct {
        const char* text;
        const char* errorPart;
    } cases[] = {
        {"60808.5", "not an ISO 8601 date"},
        {"2025-13-01T00:00:00", "month 13"},
        {"2025-02-30T00:00:00", "day 30 does not exist"},
        {"2023-366", "day of year 366"},
        {"2025-05-12T24:00:00", "hour 24"},
        {"2025-05-12T12:60:00", "minute 60"},
        {"2025-05-12T12:00:60", "leap second"},
        {"2025-05-12T12:00", "hh:mm:ss"},
        {"2025-05-12T12:00:00.", "after the seconds"},
        {"2025-05-12T12:00:00.5x", "fraction"},
        {"2025-05-12X12:00:00", "followed by T"},
        {"0000-01-01", "year 0000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const IsoUtcParse parsed = parseIsoUtc(c.text);
        EXPECT_FALSE(parsed.ok);
        EXPECT_NE(parsed.error.find(c.errorPart), std::string::npos) << parsed.error;
    }
}

// Rounding that reaches 86400 carries into the next day: 86399.9996 at 3 digits becomes 2025-05-13
// 00:00:00.000 rather than a second 60. A negative value such as -1.0 borrows from the day before.
// 86399.4 at 0 digits rounds down to :59.
TEST(IsoUtcText, FormattingRoundsAndCarriesIntoTheNextDay) {
    const struct {
        UtcInstant instant;
        int digits;
        const char* text;
    } cases[] = {
        {{60807, 64800.0}, 3, "2025-05-12T18:00:00.000Z"},
        {{60807, 86399.9996}, 3, "2025-05-13T00:00:00.000Z"},
        {{59474, 32053.362336}, 6, "2021-09-17T08:54:13.362336Z"},
        {{51544, -1.0}, 0, "1999-12-31T23:59:59Z"},
        {{57753, 86399.4}, 0, "2016-12-31T23:59:59Z"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatIsoUtc(c.instant, c.digits), c.text);
    }
    // A false third argument leaves off the trailing Z.
    EXPECT_EQ(formatIsoUtc({60807, 1.5}, 1, false), "2025-05-12T00:00:01.5");
}

#ifdef NAVLO_HAVE_ERFA
TEST(IsoUtcText, DayNumbersAgreeWithErfaOverFourCenturies) {
    // Every seventh year from 1800 to 2200, on days 1, 15 and 28, is checked both ways. The round
    // trip compares the dates packed as yyyymmdd.
    for (std::int32_t year = 1800; year <= 2200; year += 7) {
        for (std::int32_t month = 1; month <= 12; ++month) {
            for (std::int32_t day : {1, 15, 28}) {
                double djm0 = 0.0;
                double djm = 0.0;
                ASSERT_EQ(eraCal2jd(year, month, day, &djm0, &djm), 0);
                EXPECT_EQ(mjdDayOfDate(year, month, day), static_cast<std::int64_t>(djm));
                std::int32_t y = 0, m = 0, d = 0;
                dateOfMjdDay(static_cast<std::int64_t>(djm), y, m, d);
                EXPECT_EQ(y * 10000 + m * 100 + d, year * 10000 + month * 100 + day);
            }
        }
    }
}
#endif

}  // namespace
}  // namespace navlo
