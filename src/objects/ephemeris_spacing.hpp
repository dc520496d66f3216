// Whether the records of a satellite's ephemeris store are close enough
// together for its interpolation over a run's span.
//
// Two faults are looked for among the records that serve the span (those
// that bracket it and the interpolation window around them):
//  - coarse records: between two records the satellite sweeps, at the
//    larger of their angular rates |r x v| / r^2, an angle theta for which
//    the interpolation error of circular motion of radius r,
//        r c_n theta^n,   c_n = max |(s)(s-1)...(s-n+1)| / n!
//    over the middle interval of the n-point window, exceeds
//    kCoarseRelativeError r. For the four-point windows of the project's
//    own files this is a spacing above 1/44 of the orbital period (124 s in
//    a 5400 s low orbit); for the ten-point windows of SP3 and CPF files
//    above 1/8.6 of it.
//  - gaps: a spacing at least kGapFactor times the larger of the spacings on
//    either side of it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "objects/satellite.hpp"
#include "time/time_value.hpp"

namespace navlo {

inline constexpr double kCoarseRelativeError = 1.0e-5;
inline constexpr double kGapFactor = 3.0;

// The largest angle (radians) the satellite may sweep between two records
// interpolated with windows of `points` records (2 to kMaxInterpolationPoints).
double largestRecordSweepRad(std::int32_t points);

struct EphemerisSpacingReport {
    // Coarse records: the first and last coarse interval's outer records,
    // and the interval that is worst in angle swept.
    std::int32_t coarseIntervals = 0;
    TYPE_T coarseFrom;
    TYPE_T coarseTo;
    double worstSpacingSeconds = 0.0;
    double worstPeriodSeconds = 0.0;  // orbital period there (0 when not bound)
    double worstErrorKm = 0.0;        // estimated interpolation error there
    // Gaps: their number and the first one.
    std::int32_t gaps = 0;
    TYPE_T gapFrom;
    TYPE_T gapTo;
    double gapSeconds = 0.0;
    double gapNeighbourSeconds = 0.0;  // the larger spacing on either side

    bool any() const { return coarseIntervals > 0 || gaps > 0; }
};

// Examines the records of `sat` that serve [from, to] (UTC; clamped to the
// store) for coarse spacing and gaps.
EphemerisSpacingReport examineEphemerisSpacing(const TYPE_SATELLITE& sat, const TYPE_T& from, const TYPE_T& to);

// The one warning line of a report for the ephemeris file `fileName`, or none.
std::optional<std::string> ephemerisSpacingWarning(const EphemerisSpacingReport& report, std::string_view fileName,
                                                   std::int32_t interpolationPoints);

// Examines the store over [from, to] and writes the warning line, if any, to
// the console. Used by the programs that interpolate a loaded ephemeris file.
void warnOfEphemerisSpacing(const TYPE_SATELLITE& sat, std::string_view fileName, const TYPE_T& from,
                            const TYPE_T& to);

}  // namespace navlo
