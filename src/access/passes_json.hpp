// The table of passes as JSON: one object per pass with ISO 8601 UTC times,
// the observable parts (and eclipses) as arrays of [begin, end] pairs, under
// a head that gives the span, the station and what observable means.
#pragma once

#include <string>

#include "access/pass_prediction.hpp"

namespace navlo {

struct PassStationInfo {
    double longitudeDeg = 0.0;
    double latitudeDeg = 0.0;
    double altitudeM = 0.0;
};

// The whole document, indented by two blanks, ending with a line end.
std::string passesJson(const PassPrediction& prediction, const PassStationInfo& station);

}  // namespace navlo
