// SGP4 of a catalogue over an array of UTC times, shared by the binding sources.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "propagation/sgp4.hpp"
#include "propagation/sgp4_batch.hpp"
#include "propagation/tle_catalogue.hpp"

namespace navlo::python {

// States (km, km/s) of every element set at every time into `states`
// (objects x times x 6), in TEME when `frame` is empty, else in that frame;
// NaN rows where the model fails, with the model's code in `errors` (when not
// null). Library call in progress.
void sgp4Catalogue(const std::vector<const TYPE_TLE*>& catalogue, const std::vector<double>& mjdUtc,
                   const std::string& frame, Sgp4Gravity gravity, double* states, std::int32_t* errors,
                   Sgp4Kernel kernel = bestSgp4Kernel());

}  // namespace navlo::python
