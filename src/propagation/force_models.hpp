// Perturbing accelerations of the numerical propagator: the Earth's gravity
// field beyond the central term, solar radiation pressure, atmospheric drag,
// the attraction of the Moon and the Sun with the solid Earth tides they
// raise, and the post-Newtonian (Schwarzschild) correction.
//
// The propagator stores the satellite's force configuration here at the start
// of each propagation (forceConfiguration()) and asks perturbation() for the
// sum of the switched-on models at every stage of its integrator.
//
// Units: perturbation() takes and returns canonical units (DU, VU, DU/TU^2).
// The single models take the epoch as a UTC Modified Julian Date and the state
// in km and km/s and return m/s^2; 1 DU/TU^2 = 9.79828762253515 m/s^2.
// Frames: J2000 for states and accelerations; the field is evaluated in ITRF
// through the Earth-rotation chain (earth/earth_rotation.hpp). The Sun and the
// Moon come from planetsPV (ephemeris/planets.hpp), asked with the epoch in TT.
#pragma once

#include <array>
#include <cstdint>

#include "numeric/vector_types.hpp"
#include "propagation/atmosphere.hpp"

namespace navlo {

// Positions of the eight force switches in ForceConfiguration::switches, the
// satellite's order (TYPE_SATELLITE::switchBlock).
inline constexpr int kSwitchTesseral = 0;
inline constexpr int kSwitchMoonGravity = 1;
inline constexpr int kSwitchMoonTides = 2;
inline constexpr int kSwitchSunGravity = 3;
inline constexpr int kSwitchSunTides = 4;
inline constexpr int kSwitchSRP = 5;
inline constexpr int kSwitchDrag = 6;
inline constexpr int kSwitchPostNewton = 7;

// Acceleration unit: 1 DU/TU^2 in m/s^2, and its reciprocal.
inline constexpr double kMetresPerSecond2PerCanonical = 9.79828762253515;
inline constexpr double kCanonicalPerMetresPerSecond2 = 0.10205864927868549;

// Constants of the models (canonical units unless said otherwise).
inline constexpr double kEarthRotationRate = 0.05867295099825763;  // rad/TU
inline constexpr double kMoonEarthMassRatio = 0.012300037226627106;
inline constexpr double kSunEarthMassRatio = 332946.0386460711;
inline constexpr double kInverseLightSpeedSquared = 6.953485825913944e-10;  // 1/c^2, (TU/DU)^2
// Radiation pressure at 1 AU, DU/TU^2 per m^2/kg (4.56e-6 N/m^2).
inline constexpr double kSolarPressure = 4.6538929070464473e-7;
inline constexpr double kSolarPressureAu = 23453.793547811136;  // DU
inline constexpr double kTideLoveNumber = 0.299;                // k2
inline constexpr double kTideLagRadians = 0.0436;

// The satellite's force model as the propagator stores it for one propagation.
// Only the value 1 switches a term on.
struct ForceConfiguration {
    // tesseral, moonGravity, moonTides, sunGravity, sunTides, SRP, drag, postNewton
    std::array<std::int32_t, 8> switches{};
    std::int32_t gravityOrder = 2;  // degree and order of the field; <= 1 switches it off
    double Cd = 2.2;                // drag coefficient
    double areaMassDrag = 0.02;     // m^2/kg
    double F107 = 130.0;            // solar flux index F10.7
    double Ap = 15.0;               // geomagnetic index
    double reflectivity = 0.0;      // radiation-pressure coefficient - 1
    double areaMassSRP = 0.02;      // m^2/kg
    std::int32_t propMode = 3;      // propagation mode of the propagator
    std::int32_t satellite = 0;     // number of the satellite being propagated
};

// Model selections. Fixed in this system (gravity 1 = GGM03C.txt, atmosphere
// 1 = density tables, shadow test on); kept settable for tests.
struct ForceModelSettings {
    std::int32_t gravityModel = 1;
    std::int32_t atmosphereModel = 1;
    std::int32_t shadowTest = 1;
};

// Process-wide force configuration and model selections.
ForceConfiguration& forceConfiguration();
ForceModelSettings& forceModelSettings();
// Tests only: default configuration and settings, gravity field unloaded,
// atmosphere unprepared.
void resetForceModels();

// The Sun and the Moon of one integrator step. While a step is open, the
// models take the geocentric Sun and Moon at epochs between its ends from the
// cubic Hermite interpolant of their positions and velocities at the two ends
// (each end asked of the planetary ephemeris once, when a model first needs it;
// the end of one step serves as the start of the next, and a retaken step keeps
// its start). Over a step of minutes the interpolant is within micrometres of
// the ephemeris for the Moon and the Sun. closeSunMoonStep() goes back to
// asking the ephemeris at every epoch.
void openSunMoonStep(double startMjdUtc, double endMjdUtc);
void closeSunMoonStep();
// Whether radiation pressure, as srpAcceleration sees it, is cut off at a UTC
// epoch for a position r (DU, J2000) by the Earth's shadow: false when the
// radiation-pressure switch or the shadow test is off.
bool radiationShadowed(double mjdUtc, const Vec3& rDu);

// Ephemeris requests made for the Sun and the Moon by the models since the
// last resetForceModels() (benchmarks and tests).
std::int64_t sunMoonEphemerisRequests();

// Sum of the switched-on models at a UTC epoch for a J2000 state (DU, VU), in
// DU/TU^2: the field when gravityOrder > 1, then radiation pressure, drag,
// third bodies with their tides and the post-Newtonian term.
Vec3 perturbation(double mjdUtc, const State6& stateCanonical);

// The Earth field beyond the central term up to degree and order
// gravityOrder (zonal terms only unless tesseral == 1); nothing when
// gravityOrder <= 1. Loads the field of gravityModel on first use: 1 the
// Earth field GGM03C.txt; 2 the lunar field of GL01.dat (zonal C_n0, n = 1 ...
// 50) and GLM1.dat (C_nm S_nm, n = 1 ... 50, m = 1 ... n), evaluated like the
// Earth's (same orientation, radius and GM); other values write two lines and
// give nothing.
Vec3 aspherical_perturbation(double mjdUtc, const Vec3& rKm, std::int32_t gravityOrder, std::int32_t tesseral);

// Radiation pressure on a cannonball of coefficient 1 + reflectivity, zero in
// the Earth's cylindrical shadow when shadowTest == 1.
Vec3 srpAcceleration(double mjdUtc, const Vec3& rKm, double reflectivity, double areaMassSRP);

// Drag -1/2 rho Cd (A/m) |v_rel| v_rel in an atmosphere rotating with the Earth.
// Prepares the atmosphere for the current height when nothing prepared it.
Vec3 atmospherical_drag_perturbation(double mjdUtc, const Vec3& rKm, const Vec3& vKmS, double Cd,
                                     double areaMassDrag, double F107, double Ap);

// Indirect-form attraction of the Moon and/or the Sun, each with its degree-2
// solid Earth tide when the tide switch is also 1.
Vec3 thirdBodyAcceleration(double mjdUtc, const Vec3& rKm, std::int32_t moonGravity, std::int32_t moonTides,
                           std::int32_t sunGravity, std::int32_t sunTides);

// Canonical units: acceleration (DU/TU^2) at r (DU) from the degree-2 tide that
// a body of mass ratio mu at s (DU, geocentric) raises on the Earth, Love
// number k2 = 0.299, bulge turned 0.0436 rad eastward (with the Earth's
// rotation) from the body's direction:
//   a = 3 k2 mu / (2 |s|^3 |r|^4) [(1 - 5 (r^.b^)^2) r^ + 2 (r^.b^) b^].
Vec3 solidTide(const Vec3& rDu, const Vec3& sDu, double mu);

// Schwarzschild term (GM/(c^2 r^3)) [(4 GM/r - v^2) r + 4 (r.v) v].
Vec3 postNewtonAcceleration(const Vec3& rKm, const Vec3& vKmS);

}  // namespace navlo
