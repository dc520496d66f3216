// Satellites made from arrays, shared by the binding sources.
#pragma once

#include <string>
#include <vector>

#include "objects/satellite.hpp"
#include "propagation/tle_catalogue.hpp"

namespace navlo::python {

// A satellite whose store holds J2000 states (km, km/s, n x 6 row-major) at
// strictly increasing UTC MJDs (at least four). Library call in progress.
TYPE_SATELLITE satelliteFromStates(const std::vector<double>& mjdUtc, const std::vector<double>& statesKm,
                                   const std::string& name);
// The same from an element set's SGP4 states (WGS-84) in J2000.
TYPE_SATELLITE satelliteFromTle(const TYPE_TLE& tle, const std::vector<double>& mjdUtc);

}  // namespace navlo::python
