// Frames by name and array conversions, shared by the binding sources.
#pragma once

#include <string>
#include <vector>

#include "earth/frame_cells.hpp"

namespace navlo::python {

// The standard frame of a name (J2000, EME2000, TEME, TOD, MOD, PEF, WGS84,
// GCRF, ITRF; any case); ValueError otherwise.
FrameId frameNamed(const std::string& name);

// Converts n = mjdUtc.size() positions (and velocities, when not null), three
// values each, in place (library call in progress).
void convertStates(const std::vector<double>& mjdUtc, const FrameId& from, const FrameId& to, double* position,
                   double* velocity);

}  // namespace navlo::python
