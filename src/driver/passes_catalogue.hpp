// Passes of every object of an element-set catalogue over one station.
//
// Each object is propagated with SGP4 (WGS-84 constants) to a grid of UTC
// instants every kCatalogueRecordSeconds from two steps before the span to
// two steps after it, its TEME states rotated into J2000 by the frame chain
// tle_ephemeris uses (the rotation of each instant found once for all
// objects), and its passes predicted from these records exactly as from an
// ephemeris file of them (predictObjectPasses).
//
// predictCataloguePasses finds the same passes faster. The batch SGP4 gives
// every object's states at all the grid's instants; from them a screen (the
// angle between the object and the station seen from the Earth's centre,
// against the widest angle at which the object could stand above the minimum
// elevation less kCatalogueScreenMarginDeg, bounded between the instants by
// the object's angular speed) keeps the parts of the span where a pass is
// possible. Only there are records made (by the scalar model, as above) and
// the elevation searched; elsewhere the elevation stays so far below the
// minimum that the search would find nothing there, so the passes are the
// same to the last digit. An object whose batch states hold a model error or
// an unreasonable state is predicted in full as above, for the same message.
// Objects are spread over threads; the Sun and Moon parts of each pass are
// found on the calling thread in the objects' order.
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
// Elevation below the minimum that the screen keeps: the screen's own margin
// of the pass search, the angle between the geodetic and geocentric verticals
// (under 0.2 deg) and room for the interpolation of the records.
inline constexpr double kCatalogueScreenMarginDeg = 0.8;

// The record instants of a span and the TEME-to-J2000 rotation at each.
struct CatalogueGrid {
    std::vector<std::int64_t> mjdDay;  // UTC
    std::vector<double> secondsOfDay;
    // Row-major 6 x 6 maps of (r DU, v VU) in TEME of date to J2000.
    std::vector<std::array<double, 36>> temeToJ2000;
    // Row-major 3 x 3 rotations of positions in TEME of date to the ITRF.
    std::vector<std::array<double, 9>> temeToItrf;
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
// are not in the sets) in `failures`. The objects are shared by `threads`
// threads; the result is the same whatever their number.
PassPrediction predictCataloguePasses(const std::vector<ElementSet>& sets, const std::vector<std::int64_t>& objects,
                                      const TYPE_STATION& station, const TYPE_T& start, double spanSeconds,
                                      const PassLimits& limits, const PassSearch& search = {}, int threads = 1);

// True when the text is an element-set file (OMM in any form, or element
// lines) rather than an ephemeris file of plain numbers.
bool isElementSetText(std::string_view text);

}  // namespace navlo
