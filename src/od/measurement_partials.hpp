// Measurement partials of the batch orbit determination, all closed forms in
// canonical units (DU, VU, TU, radians; GM = 1, Earth radius 1 DU):
//   calDYDR        d(observation) / d(target position, velocity)      nPe x 6
//   calDRDE        d(cartesian state) / d(elements) at an epoch        6 x 6
//   calElementSTM  d(elements, drag, SRP at the epoch) / d(same at t0) 8 x 8
//                  under the secular J2 rates and the exponential-
//                  atmosphere decay of the semi-major axis.
// A design-matrix block of one observation is D * J * Phi.
#pragma once

#include <array>
#include <cstdint>

#include "numeric/vector_types.hpp"
#include "objects/state_conversions.hpp"

namespace navlo {

// 1.5 J2 with J2 = 0.001082629989 (Earth radius 1 DU, GM = 1).
inline constexpr double kOnePointFiveJ2 = 0.0016239449835000002;
// TU per day.
inline constexpr double kTuPerDay = 107.08827833401756;
// Below this |dt| (TU) the element transition is the identity.
inline constexpr double kSmallStmStep = 1e-10;
// Relative size of the last Bessel-series term.
inline constexpr double kBesselSeriesTolerance = 1e-13;

// Observation rows (up to 6) by the six target state components.
using ObsPartials = std::array<std::array<double, 6>, 6>;
using Matrix88 = std::array<std::array<double, 8>, 8>;

// Fills the first nPe rows of D for the observation type. Types 11..15 and 17
// are closed forms with the observer held fixed (types 14 and 15 do not use
// it); type 12 goes through calculateDYDR_Ah. Type 16 and unknown codes write
// two error lines and leave D zero.
void calDYDR(std::int32_t obsType, const State6& target, const State6& observer, std::int32_t nPe,
             ObsPartials& D);
// Type 12: azimuth and elevation rows zero (with a console note at every
// call), range and range-rate rows exact.
void calculateDYDR_Ah(const State6& target, const State6& observer, ObsPartials& D);

// Jacobian of the cartesian state with respect to the elements of the
// satellite element type (1 Keplerian, 2 cartesian, 3 non-singular,
// 4 equinoctial) at the given elements. Other types leave J zero.
void calDRDE(std::int32_t eleType, const State6& elements, Matrix66& J);

// Transition of (six elements, drag parameter, SRP area-to-mass ratio) from t0
// over dt TU under the secular J2 rates at the t0 elements (when j2) and, with
// the drag flag, the exponential-atmosphere decay of a (reference radius R0
// and scale height H of the prepared atmosphere). Element types 1, 3 and 4;
// any other leaves Phi zero. The SRP flag only sets Phi(8, 8) = 1 (with a
// console note).
void calElementSTM(std::int32_t eleType, const State6& elements, double dt, bool drag, bool srp, Matrix88& Phi,
                   bool j2 = true);

// The modified Bessel function I0 at 2x summed as in the drag term.
double besselI0Series(double x);

}  // namespace navlo
