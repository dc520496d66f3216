// Observation computations of an access over a time series (UTC epochs):
//  calObsData1  ground station observing a satellite, with the visibility
//               tests (minimum elevation, Sun and Moon distance, Earth shadow);
//  calObsData2  satellite observing a satellite, with a line-of-sight test;
//  calObsData3  a satellite alone (its own state, as an on-board GNSS receiver).
// Each replaces the access's time, data and nData with the accepted epochs and
// their observations in canonical units (DU, VU, radians). All positions are
// geometric: no light time, aberration or refraction.
#pragma once

#include "access/access.hpp"
#include "objects/satellite.hpp"
#include "objects/station.hpp"
#include "time/time_series.hpp"

namespace navlo {

// Distance from the Earth's centre below which the line through two
// satellites counts as blocked: 6378.1363 km + 80 km, in DU.
inline constexpr double kLineOfSightRadius = 1.0125428489196757;

// Station `station` observing satellite `sat` at every epoch of `series`.
// With noLimits no visibility test is made (every epoch is kept).
void calObsData1(const TYPE_TIMESERIES& series, const TYPE_SATELLITE& sat, const TYPE_STATION& station,
                 TYPE_ACCESS& access, bool noLimits);

// The same without the station's table: its inertial state at each epoch is
// computed from its Earth-fixed position when an epoch needs it (the values
// its table over the series would hold, so the results are the same), and the
// horizon screening of the epochs takes a sketch of its position. Used for
// long series, whose table would grow with the span.
void calObsData1Direct(const TYPE_TIMESERIES& series, const TYPE_SATELLITE& sat, const TYPE_STATION& station,
                       TYPE_ACCESS& access, bool noLimits);

// Epochs firstIndex + 1 ... firstIndex + count of the series from `start` at
// `stepSeconds`, each made when asked for (seriesEpoch: the values
// createSeriesBlock would store), so that a block of a long run needs no list.
struct SeriesEpochRun {
    TYPE_T start;
    double stepSeconds = 0.0;
    std::int64_t firstIndex = 0;
    std::int32_t count = 0;
};

// calObsData1Direct over such a run of epochs: the same rows as over the
// series createSeriesBlock(start, stepSeconds, firstIndex, count) builds.
void calObsData1Direct(const SeriesEpochRun& epochs, const TYPE_SATELLITE& sat, const TYPE_STATION& station,
                       TYPE_ACCESS& access, bool noLimits);

// Satellite `observer` observing satellite `target`; type 16 is refused.
void calObsData2(const TYPE_TIMESERIES& series, const TYPE_SATELLITE& target, const TYPE_SATELLITE& observer,
                 TYPE_ACCESS& access, bool noLimits);

// Satellite `sat` alone: types 14 and 15 record its own inertial state.
void calObsData3(const TYPE_TIMESERIES& series, const TYPE_SATELLITE& sat, TYPE_ACCESS& access, bool noLimits);

}  // namespace navlo
