// Conversions between the four orbital-element representations, all in
// canonical units (DU, VU, radians; gravitational parameter 1):
//   Keplerian     (a, e, i, RAAN, omega, M)
//   cartesian     (x, y, z, vx, vy, vz)
//   non-singular  (a, i, RAAN, e cos(omega), e sin(omega), u = omega + M)
//   equinoctial   (a, e cos(RAAN + omega), e sin(RAAN + omega),
//                  sin(i/2) cos(RAAN), sin(i/2) sin(RAAN), lambda = RAAN + omega + M)
// Each function takes its input by value semantics (input and output may be
// the same object). Elliptic orbits only; fixed cost (five Newton steps in
// kep2cart), no heap allocation.
#pragma once

#include "numeric/vector_types.hpp"

namespace navlo {

// Keplerian -> cartesian. M is reduced to [0, 2 pi) and Kepler's equation is
// solved by exactly five Newton steps from E0 = M.
State6 kep2cart(const State6& kep);
// Cartesian -> Keplerian. Angles are not normalised: RAAN and omega lie in
// (-pi, pi] as atan2 returns them, i in [0, pi], M may be negative.
State6 cart2kep(const State6& cart);
// Keplerian -> non-singular (u = omega + M, not reduced).
State6 kep2ns(const State6& kep);
// Non-singular -> Keplerian: omega in [0, 2 pi), M = fmod(u - omega, 2 pi)
// (keeps the sign of u - omega); omega = 0 for a circular orbit.
State6 ns2kep(const State6& ns);
State6 ns2cart(const State6& ns);
State6 cart2ns(const State6& cart);
// Non-singular -> equinoctial.
State6 ns2eq(const State6& ns);
// Equinoctial -> non-singular: (a, i, RAAN, e cos(omega), e sin(omega), lambda - RAAN).
State6 eq2ns(const State6& eq);
// Equinoctial -> Keplerian. RAAN = atan(q/p) (+ pi when p < 0) reduced by
// fmod(., 2 pi); the longitude of perigee from angleFromCos. A circular orbit
// takes longitude of perigee 0 and an equatorial one RAAN 0, so that neither
// gives NaN.
State6 eq2kep(const State6& eq);
State6 eq2cart(const State6& eq);

}  // namespace navlo
