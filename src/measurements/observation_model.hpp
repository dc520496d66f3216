// Observations of a satellite from a ground station with the measurement
// effects switched on: light time, aberration, refraction, tropospheric and
// ionospheric delays (see measurement_effects.hpp), and the noise and bias
// added after them. Values in the canonical units of the observation tables
// (DU, VU, radians), in the column order of the observation types 11 to 17.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "measurements/measurement_effects.hpp"
#include "measurements/measurement_noise.hpp"
#include "numeric/vector_types.hpp"

namespace navlo {

// Earth rotation rate, rad per second: the rate of Greenwich sidereal time,
// 1.00273781191135448 turns per UT1 day.
inline constexpr double kEarthRotationRadPerSecond = 7.292115146706388e-05;

struct StationSite {
    Vec3 itrfDu{};           // Earth-fixed position, DU
    double longitudeRad = 0.0;
    double latitudeRad = 0.0;
    double heightM = 0.0;
};

// The station at one epoch: J2000 position and velocity from the exact
// Earth-rotation rate (v = Omega x r with Omega = omega M^T W z, M the
// J2000-to-ITRF matrix and W the polar motion), and the rotation from J2000
// to local north, east, up.
struct StationInstant {
    State6 stateKm{};        // J2000, km and km/s
    Vec3 rotationJ2000{};    // Omega, rad/s
    Mat3 j2000ToNeu{};
};
StationInstant stationInstant(const StationSite& site, double mjdUtc);
// The same state in canonical units.
State6 stationStateCanonical(const StationInstant& instant);

using Row6 = std::array<double, 6>;

// The satellite's J2000 state (km, km/s) `secondsBefore` seconds before the
// receive epoch.
using SatelliteStateBefore = std::function<State6(double secondsBefore)>;

// The observation of type obsType (11, 12, 13, 16, 17; others give the
// geometric values of the satellite state at the epoch) at the receive epoch
// mjdUtc with the model effects of `effects` (no noise or bias).
Row6 modelledObservation(std::int32_t obsType, const MeasurementEffects& effects, const StationSite& site,
                         const StationInstant& station, double mjdUtc, const SatelliteStateBefore& satellite);

// Adds the Gaussian noise (drawn from `noise` in column order) and the
// constant bias to a row of type obsType; a right-ascension offset is
// divided by cos(declination) so that it measures the offset on the sky.
// Types 14 and 15 are left as they are.
void addNoiseAndBias(std::int32_t obsType, const MeasurementEffects& effects, GaussianNoise& noise, Row6& row);

}  // namespace navlo
