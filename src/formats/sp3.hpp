// SP3-c and SP3-d precise orbit files (positions every 5 or 15 minutes,
// optionally velocities, for many satellites).
//
// The reader takes the first line (#c or #d, P or V, the start epoch, the
// number of epochs, the coordinate system), the satellite list (+ lines), the
// time system (first %c line: GPS, GAL, QZS, BDT, TAI, UTC, GLO), then every
// epoch (* line) with its P (and V) records; clock values, the EP/EV
// correlation records and comments are passed over. Positions are km,
// velocities dm/s; a position of 0 0 0 means "no position" and the record is
// left out. The coordinate system is Earth-fixed (IGSnn, ITRFnn, WGS84 ...)
// unless it is an inertial name (EME2000, J2000, GCRF, ICRF).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formats/orbit_states.hpp"

namespace navlo {

// Records per interpolation window of SP3 orbits: a degree-9 Lagrange
// polynomial through ten records keeps 15-minute GNSS orbits within 1 mm.
inline constexpr std::int32_t kSp3InterpolationPoints = 10;

struct Sp3Orbit {
    char version = 'c';
    std::string satelliteId;           // e.g. "G01"
    std::vector<std::string> satellites;  // every satellite of the header
    OrbitSegment states;               // the chosen satellite's states, velocities derived where absent
    std::string coordinateSystem;
};

// The states of one satellite (`satelliteId`, or the first of the header
// when empty). A satellite that the file lacks, a malformed header or record,
// epochs that do not increase or an unknown time system stop the run naming
// the file, the line and the field.
Sp3Orbit parseSp3(std::string_view text, const std::string& fileName, std::string_view satelliteId);
Sp3Orbit readSp3File(const std::string& fileName, std::string_view satelliteId);

}  // namespace navlo
