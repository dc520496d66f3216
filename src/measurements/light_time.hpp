// Light time between a ground station and a satellite in the inertial frame
// J2000 (km, km/s, s): the observation refers to the epoch t at which the
// signal arrives at the station.
//
// One way (optical): the light left the satellite at t - tau with
//   |r_sat(t - tau) - r_sta(t)| = c tau.
// Two way (radar): the signal left the station at t - tau_u - tau_d, was
// reflected at t - tau_d and arrived at t:
//   |r_sat(t - tau_d) - r_sta(t)| = c tau_d,
//   |r_sat(t - tau_d) - r_sta(t - tau_d - tau_u)| = c tau_u;
// the range is c (tau_u + tau_d) / 2 and the range rate its time derivative
// (closed form from the derivatives of the two equations).
// Both are solved by fixed-point iteration, which contracts by |v|/c per
// step, to 1e-13 s.
#pragma once

#include <functional>

#include "numeric/vector_types.hpp"

namespace navlo {

inline constexpr double kLightSpeedKmPerSecond = 299792.458;

// A body's J2000 position (km) and velocity (km/s) at `secondsBefore` seconds
// before the receive epoch.
using StateBeforeReceive = std::function<State6(double secondsBefore)>;

struct OneWayLightTime {
    double seconds = 0.0;
    State6 satelliteAtEmission{};
};

OneWayLightTime solveOneWayLightTime(const StateBeforeReceive& satellite, const Vec3& receiverKm);

struct TwoWayLightTime {
    double downSeconds = 0.0;
    double upSeconds = 0.0;
    State6 satelliteAtReflection{};
    State6 stationAtTransmission{};
    double rangeKm = 0.0;          // c (tau_u + tau_d) / 2
    double rangeRateKmPerS = 0.0;  // its time derivative
};

// `station` gives the station's state before the receive epoch (its value at
// 0 is the receiver).
TwoWayLightTime solveTwoWayLightTime(const StateBeforeReceive& satellite, const StateBeforeReceive& station);

}  // namespace navlo
