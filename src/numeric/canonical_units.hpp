// Canonical units of the library and their conversions at the edges.
//
// Every state inside the library is held in canonical units: lengths in DU (the
// Earth's equatorial radius, 6378.1363 km), velocities in VU (DU per TU) and
// angles in radians, so that the Earth's gravitational parameter
// GM = 398600.4415 km^3/s^2 equals 1 DU^3/TU^2. Kilometres, kilometres per
// second and degrees appear only in files and on the command line.
#pragma once

#include "numeric/vector_types.hpp"

namespace navlo {

// Length unit DU in km (equatorial radius of the GGM03S/EGM ellipsoid).
inline constexpr double kDU = 6378.1363;
inline constexpr double kInverseDU = 0.0001567856114959475;  // 1/DU, per km
// Velocity unit VU = sqrt(GM/DU) in km/s, GM = 398600.4415 km^3/s^2.
inline constexpr double kVU = 7.905366149846076;
inline constexpr double kInverseVU = 0.12649635463367764;  // 1/VU, per km/s
// Time unit TU = DU/VU in seconds.
inline constexpr double kTU = 806.8109913067326;
inline constexpr double kInverseTU = 1.0 / kTU;  // per second
// Angles.
inline constexpr double kDegreesPerRadian = 57.29577951308232;
inline constexpr double kRadiansPerDegree = 0.017453292519943295;
inline constexpr double kRadiansPerArcsecond = 4.84813681109536e-06;
inline constexpr double kTwoPi = 6.283185307179586;

// Keplerian elements (a km, e, i, RAAN, omega, M in degrees) -> (DU, -, rad x4).
State6 kepToCanonical(const State6& kepExternal);
// Keplerian elements (DU, -, rad x4) -> (km, -, degrees x4).
State6 kepToExternal(const State6& kepCanonical);
// Cartesian state (km, km/s) -> (DU, VU).
State6 cartToCanonical(const State6& cartExternal);
// Cartesian state (DU, VU) -> (km, km/s).
State6 cartToExternal(const State6& cartCanonical);

}  // namespace navlo
