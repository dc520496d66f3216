// The spacing check of an ephemeris store: coarse records are exactly those
// whose interpolation misses the analytic orbit by more than the tolerance
// the check states, gaps are spacings well beyond their neighbours', and the
// one warning line names the file and the epochs.
#include "objects/ephemeris_spacing.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "numeric/canonical_units.hpp"
#include "test_support.hpp"

namespace navlo {
namespace {

constexpr double kStartMjd = 60808.0;  // 2025-05-13T00:00:00Z

// Keplerian motion written out: eccentric anomaly by Newton's method,
// position and velocity in the orbit's plane tilted by 50 degrees. Canonical
// units (GM = 1), t in seconds from periapsis.
State6 keplerState(double aKm, double e, double seconds) {
    const double a = aKm / kDU;
    const double n = 1.0 / std::sqrt(a * a * a);  // rad per TU
    const double meanAnomaly = n * seconds / kTU;
    double E = meanAnomaly;
    for (int k = 0; k < 50; ++k) E -= (E - e * std::sin(E) - meanAnomaly) / (1.0 - e * std::cos(E));
    const double b = a * std::sqrt(1.0 - e * e);
    const double x = a * (std::cos(E) - e);
    const double y = b * std::sin(E);
    const double rate = n / (1.0 - e * std::cos(E));  // dE/dt
    const double vx = -a * std::sin(E) * rate;
    const double vy = b * std::cos(E) * rate;
    const double c = std::cos(0.87);
    const double s = std::sin(0.87);
    return {x, y * c, y * s, vx, vy * c, vy * s};
}

// A store of records every stepSeconds over `days` from kStartMjd, less the
// records [removeFrom, removeFrom + removeCount).
TYPE_SATELLITE keplerStore(double aKm, double e, double stepSeconds, double days, std::int32_t points,
                           std::int32_t removeFrom = 0, std::int32_t removeCount = 0) {
    std::vector<double> table;
    std::int32_t count = 0;
    const auto records = static_cast<std::int32_t>(days * 86400.0 / stepSeconds);
    for (std::int32_t k = 0; k <= records; ++k) {
        if (k >= removeFrom && k < removeFrom + removeCount) continue;
        const double seconds = k * stepSeconds;
        const double day = kStartMjd + std::floor(seconds / 86400.0);
        table.push_back(day);
        table.push_back(seconds - (day - kStartMjd) * 86400.0);
        const State6 state = keplerState(aKm, e, seconds);
        table.insert(table.end(), state.begin(), state.end());
        ++count;
    }
    TYPE_SATELLITE sat;
    sat.setEph(kEleCartesian, count, table);
    sat.interpolationPoints = points;
    return sat;
}

TYPE_T epochAfterStart(double seconds) {
    TYPE_T t;
    t.createMJD(kStartMjd, 0.0);
    return timeAdd(t, 0.0, seconds);
}

// Largest distance (km) between the interpolated store and the orbit at the
// middle of each spacing, away from the store's ends.
double largestInterpolationErrorKm(const TYPE_SATELLITE& sat, double aKm, double e, double stepSeconds, double days) {
    double largest = 0.0;
    for (double seconds = 10.0 * stepSeconds + 0.5 * stepSeconds; seconds < days * 86400.0 - 10.0 * stepSeconds;
         seconds += stepSeconds) {
        const State6 got = sat.getCartesianPV(epochAfterStart(seconds));
        const State6 want = keplerState(aKm, e, seconds);
        largest = std::max(largest, std::hypot(got[0] - want[0], got[1] - want[1], got[2] - want[2]) * kDU);
    }
    return largest;
}

TEST(EphemerisSpacing, CoarseRecordsAreThoseWhoseInterpolationMissesTheOrbit) {
    struct Case {
        const char* name;
        double aKm, e, stepSeconds;
        std::int32_t points;
        bool coarse;
    };
    const Case cases[] = {
        {"low orbit, 60 s, four points", 6878.0, 0.0, 60.0, 4, false},
        {"low orbit, 240 s, four points", 6878.0, 0.0, 240.0, 4, true},
        {"low orbit, 300 s, ten points (an SP3 file)", 6878.0, 0.0, 300.0, 10, false},
        {"low orbit, 900 s, ten points", 6878.0, 0.0, 900.0, 10, true},
        {"GNSS orbit, 900 s, ten points", 26560.0, 0.0, 900.0, 10, false},
        {"GNSS orbit, 1800 s, four points", 26560.0, 0.0, 1800.0, 4, true},
        // 1/143 of the period, yet the perigee passes sweep 0.4 rad per record.
        {"Molniya orbit, 300 s, four points", 26600.0, 0.74, 300.0, 4, true},
        {"Molniya orbit, 60 s, four points", 26600.0, 0.74, 60.0, 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double days = 1.0;
        const TYPE_SATELLITE sat = keplerStore(c.aKm, c.e, c.stepSeconds, days, c.points);
        const EphemerisSpacingReport report =
            examineEphemerisSpacing(sat, epochAfterStart(0.0), epochAfterStart(days * 86400.0));
        EXPECT_EQ(report.coarseIntervals > 0, c.coarse);
        EXPECT_EQ(report.gaps, 0);
        // The check's tolerance against the interpolation's real error: the
        // perigee radius bounds the tolerance from below.
        const double toleranceKm = kCoarseRelativeError * c.aKm * (1.0 - c.e);
        const double errorKm = largestInterpolationErrorKm(sat, c.aKm, c.e, c.stepSeconds, days);
        if (c.coarse) {
            EXPECT_GT(errorKm, toleranceKm);
            EXPECT_GT(report.worstErrorKm, toleranceKm);
            // On a circle the estimate is the leading term of the error: within a factor of three of it.
            if (c.e == 0.0) {
                EXPECT_LT(report.worstErrorKm, 3.0 * errorKm);
                EXPECT_GT(report.worstErrorKm, errorKm / 3.0);
            }
        } else {
            EXPECT_LT(errorKm, kCoarseRelativeError * c.aKm * (1.0 + c.e));
        }
    }
    // The four-point limit is the stated 1/44 of a revolution, ten points 1/8.6.
    EXPECT_NEAR(kTwoPi / largestRecordSweepRad(4), 43.7, 0.1);
    EXPECT_NEAR(kTwoPi / largestRecordSweepRad(10), 8.6, 0.1);
}

TEST(EphemerisSpacing, GapsAreSpacingsWellBeyondTheirNeighboursInsideTheSpan) {
    struct Case {
        const char* name;
        double aKm, stepSeconds;
        std::int32_t removeFrom, removeCount;
        double spanFromSeconds, spanToSeconds;
        std::int32_t gaps;
        bool coarse;
    };
    const Case cases[] = {
        {"ten records missing in a low orbit", 6878.0, 60.0, 701, 10, 0.0, 86400.0, 1, true},
        {"the same, the span ending before it", 6878.0, 60.0, 701, 10, 0.0, 36000.0, 0, false},
        {"the same, the span starting after it", 6878.0, 60.0, 701, 10, 50000.0, 86400.0, 0, false},
        {"one record missing (twice the spacing)", 26560.0, 60.0, 701, 1, 0.0, 86400.0, 0, false},
        {"two records missing (three times)", 26560.0, 60.0, 701, 2, 0.0, 86400.0, 1, false},
        {"at the store's end, one neighbour", 26560.0, 60.0, 1436, 4, 0.0, 86400.0, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TYPE_SATELLITE sat = keplerStore(c.aKm, 0.0, c.stepSeconds, 1.0, 4, c.removeFrom, c.removeCount);
        const EphemerisSpacingReport report =
            examineEphemerisSpacing(sat, epochAfterStart(c.spanFromSeconds), epochAfterStart(c.spanToSeconds));
        EXPECT_EQ(report.gaps, c.gaps);
        EXPECT_EQ(report.coarseIntervals > 0, c.coarse);
        if (c.gaps > 0) {
            EXPECT_NEAR(report.gapSeconds, (c.removeCount + 1) * c.stepSeconds, 1e-6);
            EXPECT_NEAR(report.gapNeighbourSeconds, c.stepSeconds, 1e-6);
            EXPECT_NEAR(timeDiff(report.gapFrom, epochAfterStart((c.removeFrom - 1) * c.stepSeconds)), 0.0, 1e-12);
        }
    }
}

TEST(EphemerisSpacing, OneLineNamesTheFileTheEpochsAndTheSizes) {
    // Records 60 s apart with 42060 s .. 42600 s missing: a gap from
    // 11:40:00 to 11:51:00, itself too wide for a low orbit.
    const TYPE_SATELLITE gapped = keplerStore(6878.0, 0.0, 60.0, 1.0, 4, 701, 10);
    const auto gapLine = ephemerisSpacingWarning(
        examineEphemerisSpacing(gapped, epochAfterStart(0.0), epochAfterStart(86400.0)), "eph/leo.txt", 4);
    ASSERT_TRUE(gapLine.has_value());
    EXPECT_EQ(gapLine->find('\n'), std::string::npos);
    EXPECT_EQ(gapLine->rfind(" Warning: ephemeris file eph/leo.txt: records too far apart for 4-point interpolation "
                             "of its orbit from 2025-05-13T11:40:00.000Z to 2025-05-13T11:51:00.000Z (up to 660 s, "
                             "1/8.6 of the orbital period of 5677 s; position errors of the order of ",
                             0),
              0u)
        << *gapLine;
    EXPECT_NE(gapLine->find(" km); a gap of 660 s from 2025-05-13T11:40:00.000Z to 2025-05-13T11:51:00.000Z (records "
                            "60 s apart around it)."),
              std::string::npos)
        << *gapLine;

    // Coarse throughout: from the first record of the span to the last.
    const TYPE_SATELLITE coarse = keplerStore(6878.0, 0.0, 300.0, 1.0, 4);
    const auto coarseLine = ephemerisSpacingWarning(
        examineEphemerisSpacing(coarse, epochAfterStart(3600.0), epochAfterStart(7200.0)), "c.txt", 4);
    ASSERT_TRUE(coarseLine.has_value());
    EXPECT_NE(coarseLine->find("from 2025-05-13T00:50:00.000Z to 2025-05-13T02:10:00.000Z (up to 300 s, 1/18.9 of"),
              std::string::npos)
        << *coarseLine;
    EXPECT_EQ(coarseLine->find("gap"), std::string::npos);

    // Sound records: no line, nothing written.
    test::ConsoleCapture console;
    warnOfEphemerisSpacing(keplerStore(6878.0, 0.0, 30.0, 1.0, 4), "fine.txt", epochAfterStart(0.0),
                           epochAfterStart(86400.0));
    warnOfEphemerisSpacing(coarse, "c.txt", epochAfterStart(0.0), epochAfterStart(86400.0));
    ASSERT_EQ(console.lines().size(), 1u) << console.text();
    EXPECT_NE(console.lines()[0].find("ephemeris file c.txt"), std::string::npos);
}

}  // namespace
}  // namespace navlo
