// Numerical orbit propagator: an adaptive 13-stage Runge-Kutta integrator of
// order 8 with an embedded order-7 error estimate, integrating either the
// cartesian state or the non-singular elements (through Gauss's variational
// equations) under the force model switched on for a satellite.
//
// Units: states in canonical units (DU, VU, rad; GM = 1); epochs enter as
// Modified Julian Dates (UTC) and intervals in days, converted to TU inside
// with 107.08827833401756 TU per day (86400 s / TU).
//
// Step control: first trial step 60 s (0.07436685995417887 TU) with the sign of
// the interval; a step whose error norm exceeds 1.5e-13 is halved and retaken
// from the same start; the next trial step doubles when the accepted error is
// at most 1.5e-15; the last step of an interval is clipped so that the end is
// reached exactly. A step that would have to fall below 1e-10 TU without
// meeting the tolerance (or whose error is not a number) stops the run with a
// message instead of halving for ever.
//
// That control is the default. The option StepControl::PI (settings keyword
// "step_control = pi") chooses every next step from the error of the last two
// steps instead, so that few steps are rejected, and takes the Sun and the Moon
// once per step (see PropagatorOptions).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "numeric/vector_types.hpp"

namespace navlo {

struct TYPE_SATELLITE;

// Days <-> TU.
inline constexpr double kTUPerDay = 107.08827833401756;
inline constexpr double kDaysPerTU = 0.009338090177161256;

// Propagation modes: state representation at the input and output of propagate.
inline constexpr std::int32_t kPropKeplerian = 1;    // (a, e, i, RAAN, omega, M), integrated as non-singular
inline constexpr std::int32_t kPropCartesian = 2;    // (r, v)
inline constexpr std::int32_t kPropNonSingular = 3;  // (a, i, RAAN, e cos omega, e sin omega, u)

// Integrator constants.
inline constexpr double kFirstTrialStepTU = 0.07436685995417887;  // 60 s
inline constexpr double kStepErrorTolerance = 1.5e-13;
inline constexpr double kStepDoublingError = 1.5e-15;
inline constexpr double kSmallestStepTU = 1e-10;

// Step-size control of the integrator.
enum class StepControl {
    // Halve a rejected step; double the next one after a step 100 times inside
    // the tolerance (the control described at the top of this file).
    Halving,
    // Proportional-integral control: after an accepted step of error err the
    // next step is h * 0.9 (tol/err)^0.0875 (errPrevious/tol)^0.05, between 0.2 h
    // and 5 h (at most h right after a rejection); a rejected step is retried
    // with h * max(0.2, 0.9 (tol/err)^(1/8)) (half the step for a NaN error).
    // It aims at errorTolerance * kPiToleranceFactor per step, and ends a step
    // just before the edge of the Earth's shadow, where radiation pressure
    // switches, and crosses the edge with a step of 2 ms: the jump of the force
    // inside a step is what the error estimate misses. On a day of a 500 km
    // orbit under the 70x70 field, Sun, Moon, drag and radiation pressure its
    // final position is closer to a 1000 times tighter reference run than that
    // of the halving control, with half the force evaluations
    // (bench/propagator_bench.cpp, docs/performance.md).
    PI,
};

// The PI control's target error per step, as a multiple of errorTolerance.
inline constexpr double kPiToleranceFactor = 16.0;

// Options of the integrator, process-wide like the force configuration; the
// scenario and orbit-determination settings set them from "step_control".
struct PropagatorOptions {
    StepControl stepControl = StepControl::Halving;
    // The Sun and the Moon are computed at the two ends of each step and
    // interpolated to its stages (cubic Hermite in position and velocity)
    // instead of being computed at every stage. The PI control sets it.
    bool sunMoonOncePerStep = false;
    // Error norm a step must meet (reference runs ask for a tighter one).
    double errorTolerance = kStepErrorTolerance;
};
PropagatorOptions& propagatorOptions();

// Sets the options for its lifetime and puts the previous ones back.
class PropagatorOptionsScope {
public:
    explicit PropagatorOptionsScope(const PropagatorOptions& options) : kept_(propagatorOptions()) {
        propagatorOptions() = options;
    }
    ~PropagatorOptionsScope() { propagatorOptions() = kept_; }
    PropagatorOptionsScope(const PropagatorOptionsScope&) = delete;
    PropagatorOptionsScope& operator=(const PropagatorOptionsScope&) = delete;

private:
    PropagatorOptions kept_;
};

// The options of a "step_control" value: "halving" (the default control,
// bodies at every stage) or "pi" (the PI control with the Sun and the Moon
// once per step); nullopt for any other text.
std::optional<PropagatorOptions> propagatorOptionsNamed(std::string_view stepControl);

// Perigee heights at or below this many km are not propagated.
inline constexpr double kLowOrbitHeightKm = 100.0;

// Counters of the integrator since the last reset (benchmarks and tests).
struct PropagatorStatistics {
    std::int64_t acceptedSteps = 0;
    std::int64_t rejectedSteps = 0;
    std::int64_t derivativeEvaluations = 0;  // one force-model evaluation each
};
PropagatorStatistics& propagatorStatistics();
void resetPropagatorStatistics();

// Propagates y0 at t0 (MJD, UTC) over dt days (either sign) and returns the
// state at t0 + dt in y1, in the representation of `mode`. The force model is
// the satellite's: `switches` (tesseral, moonGravity, moonTides, sunGravity,
// sunTides, SRP, drag, postNewton), `gravityOrder` and the six parameters are
// stored in the module-level force configuration with the mode and the
// satellite's number before integrating.
// An orbit whose perigee (modes 1 and 3) or radius (mode 2) lies within
// 100 km of the surface gives y1 = 0 after the line "stop prediction as the
// orbit is lower than 100 km.". dt = 0 copies y0. Any other mode leaves y1.
void propagate(const std::array<std::int32_t, 8>& switches, std::int32_t gravityOrder, double Cd,
               double areaMassDrag, double F107, double Ap, double reflectivity, double areaMassSRP,
               std::int32_t mode, const TYPE_SATELLITE& satellite, const State6& y0, double t0, double dt,
               State6& y1);

// The adaptive driver: advances y (cartesian when `cartesian`, else
// non-singular elements with the last one reduced modulo 2 pi after every
// step) from t0 (MJD) over dt days, under the stored force configuration.
void integrate(bool cartesian, State6& y, double t0, double dt);

// One step of size h (TU) from time t (TU): returns the order-8 state in
// yNew and the error norm |h| * |sum e_i k_i|.
double rkStep(bool cartesian, double t, double h, const State6& y, State6& yNew);

// Rates of the non-singular elements y at tDays (MJD, UTC) from Gauss's
// variational equations with the perturbing acceleration of the stored force
// configuration.
State6 nsRates(double tDays, const State6& y);

}  // namespace navlo
