// Timeline of predicted passes as an SVG picture: elevation against time.
//
// One row per object (a single row for the satellite of an ephemeris file),
// the rows sharing the time axis (UTC, ticks every hour or more). In each row
// every pass is its elevation curve from 0 (row bottom) to 90 degrees (row
// top) in the pass's colour, thick where observable and thin elsewhere, with
// its eclipses as a dark bar along the row's foot; a dashed line marks the
// minimum elevation. Behind the rows the Sun's elevation at the station
// shades day, civil, nautical and astronomical twilight and night.
#pragma once

#include <string>
#include <string_view>

#include "access/pass_prediction.hpp"
#include "objects/station.hpp"

namespace navlo {

// At most this many rows are drawn (the objects whose first pass comes first).
inline constexpr std::size_t kTimelineMaxRows = 200;

std::string passesTimelineSvg(const PassPrediction& prediction, const TYPE_STATION& station, std::string_view title);

}  // namespace navlo
