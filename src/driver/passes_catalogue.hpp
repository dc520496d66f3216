// Passes of every object of an element-set catalogue over one station.
//
// Each object is propagated with SGP4 (WGS-84 constants) to a grid of UTC
// instants every kCatalogueRecordSeconds from two steps before the span to
// two steps after it, its TEME states rotated into J2000 by the frame chain
// tle_ephemeris uses (the rotation of each instant found once for all
// objects), and its passes predicted from these records exactly as from an
// ephemeris file of them. One object is one call of predictObjectPasses,
// which reads only shared, unchanging inputs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "access/pass_prediction.hpp"
#include "formats/element_sets.hpp"
#include "objects/station.hpp"

namespace navlo {

inline constexpr double kCatalogueRecordSeconds = 30.0;
inline constexpr int kCatalogueRecordPadding = 2;

// The record instants of a span and the TEME-to-J2000 rotation at each.
struct CatalogueGrid {
    std::vector<std::int64_t> mjdDay;  // UTC
    std::vector<double> secondsOfDay;
    // Row-major 6 x 6 maps of (r DU, v VU) in TEME of date to J2000.
    std::vector<std::array<double, 36>> temeToJ2000;
};

CatalogueGrid catalogueGrid(const TYPE_T& start, double spanSeconds);

struct ObjectPasses {
    std::vector<Pass> passes;  // numbered within the object
    std::string failure;       // why nothing was predicted; empty when it was
};

// The passes of one object: `darkness` holds sunBelowIntervals of the
// station and span when limits.darkSunElevationDeg is given.
ObjectPasses predictObjectPasses(const ElementSet& set, const CatalogueGrid& grid, const TYPE_STATION& station,
                                 const TYPE_T& start, double spanSeconds, const PassLimits& limits,
                                 const std::vector<TimeInterval>& darkness, const PassSearch& search = {});

// Every object of `sets` (or those numbered in `objects`; the latest epoch of
// an object given more than once): the passes of all in time order, numbered
// from 1, each naming its object; objects that failed (or were asked for and
// are not in the sets) in `failures`.
PassPrediction predictCataloguePasses(const std::vector<ElementSet>& sets, const std::vector<std::int64_t>& objects,
                                      const TYPE_STATION& station, const TYPE_T& start, double spanSeconds,
                                      const PassLimits& limits, const PassSearch& search = {});

// True when the text is an element-set file (OMM in any form, or element
// lines) rather than an ephemeris file of plain numbers.
bool isElementSetText(std::string_view text);

}  // namespace navlo
