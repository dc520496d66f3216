// Stellar aberration of a direction, relativistic form (as for star places:
// Klioner 2003; the Explanatory Supplement to the Astronomical Almanac, 3rd
// ed., section 7.2.4): the apparent direction of light arriving along the
// geometric direction p, seen by an observer moving with barycentric
// velocity v (in units of the speed of light), including the small term of
// the Sun's gravitational potential at the observer's distance from it.
#pragma once

#include "numeric/vector_types.hpp"

namespace navlo {

// Schwarzschild radius of the Sun, astronomical units.
inline constexpr double kSunSchwarzschildRadiusAu = 1.97412574336e-8;
inline constexpr double kSpeedOfLightKmPerSecond = 299792.458;
inline constexpr double kAstronomicalUnitKm = 149597870.7;

// p: unit geometric direction; velocityOverC: observer's barycentric velocity
// over c; sunDistanceAu: observer's distance from the Sun (AU). Returns the
// unit apparent direction.
Vec3 aberrate(const Vec3& p, const Vec3& velocityOverC, double sunDistanceAu);

}  // namespace navlo
