// ILRS Consolidated Prediction Format (CPF) files, versions 1 and 2: the
// predicted orbit of a laser-ranging target.
//
// Header records H1 (format, version 1 or 2, source, target name), H2 (target
// ids, start and end of the prediction, its spacing, target type, reference
// frame: 0 Earth-fixed (ITRF), 1 true of date, 2 J2000), optional H3-H5, and
// H9 (end of the header). Data records 10 (direction flag, MJD, seconds of day
// in UTC, leap-second flag, x y z in metres) and 20 (vx vy vz in m/s for the
// position before); 30, 40, 50, 60, 70 records and comments (00) are passed
// over; 99 ends the file. Where a file has no velocities they are derived
// from the positions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "formats/orbit_states.hpp"

namespace navlo {

// Records per interpolation window of a CPF prediction (degree 9 Lagrange,
// as the format's own guidance suggests for its 1- to 5-minute spacing).
inline constexpr std::int32_t kCpfInterpolationPoints = 10;

struct CpfPrediction {
    std::int32_t version = 1;
    std::string targetName;
    OrbitSegment states;
};

// Stops the run, naming the file, the line and the field, on a missing H1,
// H2 or H9 record, an unknown version or reference frame, a truncated or
// malformed record, or epochs that do not increase.
CpfPrediction parseCpf(std::string_view text, const std::string& fileName);
CpfPrediction readCpfFile(const std::string& fileName);

}  // namespace navlo
