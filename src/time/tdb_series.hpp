// TDB - TT at the geocentre from the full Fairhead & Bretagnon (1990) series:
// 787 periodic terms grouped by powers of T (Julian millennia from J2000),
// the corrections to JPL planetary masses and the T^2 term. Agrees with the
// IAU SOFA/ERFA evaluation to a few 1e-18 s over 1900-2100 (a far finer
// series than the seven terms of tdbMinusTt, which stays what the programs
// use: its results are what they print).
#pragma once

#include <cstddef>

namespace navlo {

struct TdbSeriesTerm {
    double amplitudeSeconds;
    double frequencyRadPerMillennium;
    double phaseRad;
};

inline constexpr std::size_t kTdbSeriesTermCount = 787;
// First rows of the terms multiplied by T^1, T^2, T^3 and T^4.
inline constexpr std::size_t kTdbSeriesPowerStarts[4] = {474, 679, 764, 784};
// Generated table (src/time/tdb_series_coefficients.cpp).
extern const TdbSeriesTerm kTdbSeriesTerms[kTdbSeriesTermCount];

// TDB - TT in seconds at the TT (or TDB: the difference is below 1e-15 s)
// Modified Julian Date `mjdTt`.
double tdbMinusTtFullSeriesSeconds(double mjdTt);

}  // namespace navlo
