// The full TDB - TT series against ERFA's eraDtdb at the geocentre.
#include "time/tdb_series.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "earth/standard_cells.hpp"

#ifdef NAVLO_HAVE_ERFA
#include <erfa.h>
#endif

namespace navlo {
namespace {

#ifdef NAVLO_HAVE_ERFA
// Every 7.3 days from 1900 to 2100 and a few dates far outside: each within 1e-14 s
// (a misplaced power group or a dropped JPL-mass term shows as 1e-13 s to 1e-9 s).
TEST(TdbSeriesAgainstErfa, MatchesEraDtdbAtTheGeocentre) {
    double worst = 0.0;
    double largest = 0.0;
    for (double mjd = 15020.0; mjd <= 88069.0; mjd += 7.3) {
        const double reference = eraDtdb(2400000.5, mjd, 0.0, 0.0, 0.0, 0.0);
        worst = std::max(worst, std::abs(tdbMinusTtFullSeriesSeconds(mjd) - reference));
        largest = std::max(largest, std::abs(reference));
    }
    EXPECT_LT(worst, 1e-14);
    EXPECT_GT(largest, 1.6e-3);  // the annual term was really sampled
    for (double mjd : {-100000.0, 0.0, 51544.5, 150000.0, 250000.0}) {
        const double reference = eraDtdb(2400000.5, mjd, 0.0, 0.0, 0.0, 0.0);
        EXPECT_NEAR(tdbMinusTtFullSeriesSeconds(mjd), reference, 1e-13 + 1e-12 * std::abs(reference)) << mjd;
    }
}

// The programs' seven-term series stays within its stated 10-odd microseconds of the full one.
TEST(TdbSeriesAgainstErfa, SevenTermSeriesStaysWithinItsAccuracy) {
    double worst = 0.0;
    for (double mjd = 51544.5; mjd <= 62000.0; mjd += 1.1)
        worst = std::max(worst, std::abs(tdbMinusTt(mjd) - eraDtdb(2400000.5, mjd, 0.0, 0.0, 0.0, 0.0)));
    EXPECT_LT(worst, 2e-5);
    EXPECT_GT(worst, 1e-6);  // the two series really differ: the full one is not the seven terms
}
#endif

// The generated table: the largest (annual) term first, every row finite with
// a positive amplitude, the group starts in order.
TEST(TdbSeries, GeneratedTableIsWellFormed) {
    EXPECT_DOUBLE_EQ(kTdbSeriesTerms[0].amplitudeSeconds, 1656.674564e-6);
    EXPECT_DOUBLE_EQ(kTdbSeriesTerms[0].frequencyRadPerMillennium, 6283.075849991);
    for (const TdbSeriesTerm& term : kTdbSeriesTerms) {
        ASSERT_TRUE(std::isfinite(term.frequencyRadPerMillennium) && std::isfinite(term.phaseRad));
        ASSERT_GT(term.amplitudeSeconds, 0.0);
    }
    for (int k = 1; k < 4; ++k) EXPECT_LT(kTdbSeriesPowerStarts[k - 1], kTdbSeriesPowerStarts[k]);
    EXPECT_LT(kTdbSeriesPowerStarts[3], kTdbSeriesTermCount);
}

}  // namespace
}  // namespace navlo
