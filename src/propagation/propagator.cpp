#include "propagation/propagator.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "diagnostics/console.hpp"
#include "diagnostics/run_stop.hpp"
#include "numeric/canonical_units.hpp"
#include "numeric/orbital_elements.hpp"
#include "numeric/vector_helpers.hpp"
#include "objects/satellite.hpp"
#include "objects/state_conversions.hpp"
#include "propagation/force_models.hpp"

namespace navlo {

namespace {

// Butcher tableau of the 13-stage order-8 pair with its order-7 error
// estimate; every coefficient is the double nearest to its fraction (the
// quotient of two exactly representable integers, correctly rounded).
constexpr int kStages = 13;

constexpr std::array<double, kStages> kNodes = {
    0.0, 1.0 / 4.0, 1.0 / 12.0, 1.0 / 8.0, 2.0 / 5.0, 1.0 / 2.0, 6.0 / 7.0,
    1.0 / 7.0, 2.0 / 3.0, 2.0 / 7.0, 1.0, 1.0 / 3.0, 1.0};

// kCoupling[i][j]: coefficient of stage j in the state of stage i (j < i).
constexpr std::array<std::array<double, kStages>, kStages> kCoupling = {{
    {},
    {1.0 / 4.0},
    {5.0 / 72.0, 1.0 / 72.0},
    {1.0 / 32.0, 0.0, 3.0 / 32.0},
    {106.0 / 125.0, 0.0, -408.0 / 125.0, 352.0 / 125.0},
    {1.0 / 48.0, 0.0, 0.0, 8.0 / 33.0, 125.0 / 528.0},
    {-1263.0 / 2401.0, 0.0, 0.0, 39936.0 / 26411.0, -64125.0 / 26411.0, 5520.0 / 2401.0},
    {37.0 / 392.0, 0.0, 0.0, 0.0, 1625.0 / 9408.0, -2.0 / 15.0, 61.0 / 6720.0},
    {17176.0 / 25515.0, 0.0, 0.0, -47104.0 / 25515.0, 1325.0 / 504.0, -41792.0 / 25515.0, 20237.0 / 145800.0,
     4312.0 / 6075.0},
    {-23834.0 / 180075.0, 0.0, 0.0, -77824.0 / 1980825.0, -636635.0 / 633864.0, 254048.0 / 300125.0,
     -183.0 / 7000.0, 8.0 / 11.0, -324.0 / 3773.0},
    {12733.0 / 7600.0, 0.0, 0.0, -20032.0 / 5225.0, 456485.0 / 80256.0, -42599.0 / 7125.0, 339227.0 / 912000.0,
     -1029.0 / 4180.0, 1701.0 / 1408.0, 5145.0 / 2432.0},
    {-27061.0 / 204120.0, 0.0, 0.0, 40448.0 / 280665.0, -1353775.0 / 1197504.0, 17662.0 / 25515.0,
     -71687.0 / 1166400.0, 98.0 / 225.0, 1.0 / 16.0, 3773.0 / 11664.0},
    {11203.0 / 8680.0, 0.0, 0.0, -38144.0 / 11935.0, 2354425.0 / 458304.0, -84046.0 / 16275.0,
     673309.0 / 1636800.0, 4704.0 / 8525.0, 9477.0 / 10912.0, -1029.0 / 992.0, 0.0, 729.0 / 341.0},
}};

// Order-8 weights.
constexpr std::array<double, kStages> kWeights = {
    31.0 / 720.0, 0.0, 0.0, 0.0, 0.0, 16.0 / 75.0, 16807.0 / 79200.0, 16807.0 / 79200.0, 243.0 / 1760.0,
    0.0, 0.0, 243.0 / 1760.0, 31.0 / 720.0};

// Error weights: order-8 minus order-7 weights.
constexpr std::array<double, kStages> kErrorWeights = {
    -1.0 / 480.0, 0.0, 0.0, 0.0, 0.0, -16.0 / 375.0, -2401.0 / 528000.0, 2401.0 / 132000.0, 243.0 / 14080.0,
    -2401.0 / 19200.0, -19.0 / 450.0, 243.0 / 1760.0, 31.0 / 720.0};

PropagatorStatistics gStatistics;
PropagatorOptions gOptions;

Vec3 position(const State6& s) { return {s[0], s[1], s[2]}; }

// Time derivative of the cartesian state: central attraction plus the
// perturbation of the stored force configuration.
State6 cartesianRates(double tDays, const State6& y) {
    const Vec3 r = position(y);
    const double radius = norm3(r);
    const double centralFactor = -1.0 / (radius * radius * radius);
    const Vec3 perturbing = perturbation(tDays, y);
    return {y[3], y[4], y[5], centralFactor * r[0] + perturbing[0], centralFactor * r[1] + perturbing[1],
            centralFactor * r[2] + perturbing[2]};
}

State6 derivative(bool cartesian, double tTU, const State6& y) {
    ++gStatistics.derivativeEvaluations;
    const double tDays = tTU * kDaysPerTU;
    return cartesian ? cartesianRates(tDays, y) : nsRates(tDays, y);
}

// Perigee height in km of Keplerian (a, e) in canonical units.
double perigeeHeightKm(double a, double e) { return a * kDU * (1.0 - e) - kDU; }

// Wraps the angles of integrated non-singular elements: i into (-pi, pi),
// RAAN and u into (-2 pi, 2 pi) (fmod keeps the sign).
void reduceAngles(State6& ns) {
    ns[1] = std::fmod(ns[1], M_PI);
    ns[2] = std::fmod(ns[2], kTwoPi);
    ns[5] = std::fmod(ns[5], kTwoPi);
}

[[noreturn]] void stopStepTooSmall(double tTU, double h, double error) {
    writeList({"error @subroutine integrate."});
    writeList({"the step fell below 1e-10 TU without meeting the error tolerance at MJD(UTC)", tTU * kDaysPerTU});
    writeList({"step (TU):", h, "error norm:", error});
    stopRun(kExitRunError, "integration step too small");
}

void storeForceConfiguration(const std::array<std::int32_t, 8>& switches, std::int32_t gravityOrder, double Cd,
                             double areaMassDrag, double F107, double Ap, double reflectivity, double areaMassSRP,
                             std::int32_t mode, const TYPE_SATELLITE& satellite) {
    ForceConfiguration& config = forceConfiguration();
    config.switches = switches;
    config.gravityOrder = gravityOrder;
    config.Cd = Cd;
    config.areaMassDrag = areaMassDrag;
    config.F107 = F107;
    config.Ap = Ap;
    config.reflectivity = reflectivity;
    config.areaMassSRP = areaMassSRP;
    config.propMode = mode;
    config.satellite = satellite.number;
}

}  // namespace

PropagatorStatistics& propagatorStatistics() { return gStatistics; }
void resetPropagatorStatistics() { gStatistics = PropagatorStatistics{}; }

double rkStep(bool cartesian, double t, double h, const State6& y, State6& yNew) {
    std::array<State6, kStages> k{};
    for (int i = 0; i < kStages; ++i) {
        State6 stage = y;
        for (int j = 0; j < i; ++j) {
            const double a = kCoupling[i][j];
            if (a == 0.0) continue;
            for (int c = 0; c < 6; ++c) stage[c] += h * a * k[j][c];
        }
        k[i] = derivative(cartesian, t + kNodes[i] * h, stage);
    }
    double errorSquared = 0.0;
    for (int c = 0; c < 6; ++c) {
        double increment = 0.0;
        double error = 0.0;
        for (int i = 0; i < kStages; ++i) {
            increment += kWeights[i] * k[i][c];
            error += kErrorWeights[i] * k[i][c];
        }
        yNew[c] = y[c] + h * increment;
        errorSquared += error * error;
    }
    return std::abs(h) * std::sqrt(errorSquared);
}

namespace {

// Takes one step of size h from start + done (TU): with the Sun and the Moon
// once per step, their interpolation window is the step's span.
double takeStep(bool cartesian, double t, double h, const State6& y, State6& next) {
    if (gOptions.sunMoonOncePerStep) openSunMoonStep(t * kDaysPerTU, (t + h) * kDaysPerTU);
    return rkStep(cartesian, t, h, y, next);
}

// Closes the Sun and Moon window however the integration ends.
struct SunMoonStepGuard {
    ~SunMoonStepGuard() { closeSunMoonStep(); }
};

// The default control: halve on rejection, double after a step 100 times
// inside the tolerance.
void integrateHalving(bool cartesian, State6& y, double start, double span) {
    const double tolerance = gOptions.errorTolerance;
    const double doublingError = tolerance == kStepErrorTolerance ? kStepDoublingError : tolerance * 0.01;
    double h = std::copysign(kFirstTrialStepTU, span);
    double done = 0.0;  // TU integrated so far
    for (;;) {
        bool lastStep = false;
        if (std::abs(span) <= std::abs(h + done)) {
            h = span - done;
            lastStep = true;
        }
        State6 next{};
        double error = takeStep(cartesian, start + done, h, y, next);
        while (!(error <= tolerance)) {  // a NaN error is no success either
            ++gStatistics.rejectedSteps;
            h *= 0.5;
            lastStep = false;
            if (std::abs(h) < kSmallestStepTU) stopStepTooSmall(start + done, h, error);
            error = takeStep(cartesian, start + done, h, y, next);
        }
        ++gStatistics.acceptedSteps;
        const double nextTrial = error <= doublingError ? 2.0 * h : h;
        y = next;
        if (!cartesian) y[5] = std::fmod(y[5], kTwoPi);
        done = lastStep ? span : done + h;
        if (!(std::abs(done) < std::abs(span))) return;
        h = nextTrial;
    }
}

// Proportional-integral control (Gustafsson's exponents 0.7/k and 0.4/k for an
// error estimate of order k = 8, with 0.4/k shared as Hairer and Wanner do):
// the next step follows the error of the last step and its trend.
constexpr double kPiSafety = 0.9;
constexpr double kPiErrorExponent = 0.0875;     // 0.7 / 8
constexpr double kPiTrendExponent = 0.05;       // 0.4 / 8
constexpr double kPiRejectionExponent = 0.125;  // 1 / 8
constexpr double kPiLeastFactor = 0.2;
constexpr double kPiGreatestFactor = 5.0;

// Radiation pressure switches off and on where the orbit enters and leaves
// the Earth's shadow. A step across that edge sees a force that jumps within
// it, which its error estimate does not measure; the PI control therefore ends
// a step just before the edge, crosses it with a step of 2 ms and goes on.
constexpr double kShadowEdgeHalfStepTU = 1e-3 / kTU;  // 1 ms

Vec3 cartesianPosition(bool cartesian, const State6& y) {
    return cartesian ? position(y) : position(ns2cart(y));
}

// Fraction of the step [t, t + h] (TU) at which the orbit crosses the shadow
// edge, on the cubic Hermite curve through the positions and velocities at the
// step's ends (within a fraction of a metre of the orbit over a step of a
// minute or two, some 0.1 ms in time).
double shadowEdgeFraction(bool cartesian, double t, double h, const State6& y0, const State6& y1) {
    const State6 a = cartesian ? y0 : ns2cart(y0);
    const State6 b = cartesian ? y1 : ns2cart(y1);
    const auto shadowedAt = [&](double s) {
        const double s2 = s * s, s3 = s2 * s;
        const double h00 = 2.0 * s3 - 3.0 * s2 + 1.0, h01 = 3.0 * s2 - 2.0 * s3;
        const double h10 = (s3 - 2.0 * s2 + s) * h, h11 = (s3 - s2) * h;
        Vec3 r{};
        for (int c = 0; c < 3; ++c) r[c] = h00 * a[c] + h01 * b[c] + h10 * a[c + 3] + h11 * b[c + 3];
        return radiationShadowed((t + s * h) * kDaysPerTU, r);
    };
    const bool atStart = shadowedAt(0.0);
    double low = 0.0, high = 1.0;
    for (int k = 0; k < 40; ++k) {
        const double middle = 0.5 * (low + high);
        (shadowedAt(middle) == atStart ? low : high) = middle;
    }
    return 0.5 * (low + high);
}

void integratePi(bool cartesian, State6& y, double start, double span) {
    const double tolerance = gOptions.errorTolerance * kPiToleranceFactor;
    const bool watchShadow = forceConfiguration().switches[kSwitchSRP] == 1;
    const double direction = std::copysign(1.0, span);
    double h = std::copysign(kFirstTrialStepTU, span);
    double done = 0.0;                 // TU integrated so far
    double previousError = tolerance;  // of the last accepted step, floored
    bool afterRejection = false;
    // At a shadow edge: the step up to just before it, then the step across it
    // (their ends in TU since start), then the control's step resumeStep.
    enum class Edge { None, Before, Across } edge = Edge::None;
    double beforeEnd = 0.0, acrossEnd = 0.0, resumeStep = 0.0;
    for (;;) {
        if (edge == Edge::Before) h = beforeEnd - done;
        if (edge == Edge::Across) h = acrossEnd - done;
        bool lastStep = false;
        double planned = h;  // the step the control chose, before clipping to the end
        if (std::abs(span) <= std::abs(h + done)) {
            h = span - done;
            lastStep = true;
        }
        State6 next{};
        double error = takeStep(cartesian, start + done, h, y, next);
        while (!(error <= tolerance)) {
            ++gStatistics.rejectedSteps;
            const double factor = std::isnan(error) ? 0.5
                                                    : std::max(kPiLeastFactor,
                                                               kPiSafety * std::pow(tolerance / error,
                                                                                    kPiRejectionExponent));
            h *= factor;
            planned = h;
            lastStep = false;
            afterRejection = true;
            edge = Edge::None;  // the shadow test below finds the edge again
            if (std::abs(h) < kSmallestStepTU) stopStepTooSmall(start + done, h, error);
            error = takeStep(cartesian, start + done, h, y, next);
        }
        if (watchShadow && edge == Edge::None) {
            const double t = start + done;
            const bool shadowedBefore = radiationShadowed(t * kDaysPerTU, cartesianPosition(cartesian, y));
            const bool shadowedAfter = radiationShadowed((t + h) * kDaysPerTU, cartesianPosition(cartesian, next));
            if (shadowedBefore != shadowedAfter) {
                // The step is taken again, up to just before the edge.
                ++gStatistics.rejectedSteps;
                const double at = done + shadowEdgeFraction(cartesian, t, h, y, next) * h;
                beforeEnd = at - direction * kShadowEdgeHalfStepTU;
                acrossEnd = at + direction * kShadowEdgeHalfStepTU;
                resumeStep = planned;
                edge = (beforeEnd - done) * direction > 0.0 ? Edge::Before : Edge::Across;
                continue;
            }
        }
        ++gStatistics.acceptedSteps;
        y = next;
        if (!cartesian) y[5] = std::fmod(y[5], kTwoPi);
        done = lastStep ? span : done + h;
        if (!(std::abs(done) < std::abs(span))) return;
        if (edge == Edge::Before) {
            edge = Edge::Across;
            continue;
        }
        if (edge == Edge::Across) {
            edge = Edge::None;
            h = resumeStep;
            continue;
        }
        // A step clipped to the end is shorter than planned: the control
        // continues from the planned step.
        const double flooredError = std::max(error, 1e-4 * tolerance);
        double factor = kPiSafety * std::pow(tolerance / flooredError, kPiErrorExponent) *
                        std::pow(previousError / tolerance, kPiTrendExponent);
        factor = std::clamp(factor, kPiLeastFactor, afterRejection ? 1.0 : kPiGreatestFactor);
        previousError = flooredError;
        afterRejection = false;
        h = planned * factor;
    }
}

}  // namespace

PropagatorOptions& propagatorOptions() { return gOptions; }

std::optional<PropagatorOptions> propagatorOptionsNamed(std::string_view stepControl) {
    PropagatorOptions options;
    if (stepControl == "halving") return options;
    if (stepControl == "pi") {
        options.stepControl = StepControl::PI;
        options.sunMoonOncePerStep = true;
        return options;
    }
    return std::nullopt;
}

void integrate(bool cartesian, State6& y, double t0, double dt) {
    const double span = dt * kTUPerDay;  // TU
    if (span == 0.0) return;
    const double start = t0 * kTUPerDay;
    const SunMoonStepGuard closeAtTheEnd;
    if (gOptions.stepControl == StepControl::PI) {
        integratePi(cartesian, y, start, span);
    } else {
        integrateHalving(cartesian, y, start, span);
    }
}

State6 nsRates(double tDays, const State6& y) {
    const double a = y[0];
    const double inclination = y[1];
    const double raan = y[2];
    const double xi = y[3];
    const double eta = y[4];
    const double meanMotion = std::pow(a, -1.5);

    const State6 kep = ns2kep(y);
    const double e = kep[1];
    const double eccentricAnomaly = keplerFixedPoint(e, kep[5]);
    const double sqrtOneMinusE2 = std::sqrt(1.0 - e * e);
    const double trueAnomaly =
        std::atan2(sqrtOneMinusE2 * std::sin(eccentricAnomaly), std::cos(eccentricAnomaly) - e);
    const double u = kep[4] + trueAnomaly;  // true argument of latitude
    const double rho = a * (1.0 - e * std::cos(eccentricAnomaly));
    const double p = a * (1.0 - e * e);
    const double h = std::sqrt(p);  // specific angular momentum, GM = 1

    const Vec3 acc = perturbation(tDays, kep2cart(kep));

    const double cu = std::cos(u), su = std::sin(u);
    const double cO = std::cos(raan), sO = std::sin(raan);
    const double ci = std::cos(inclination), si = std::sin(inclination);
    const Vec3 radial = {cO * cu - sO * su * ci, sO * cu + cO * su * ci, su * si};
    const Vec3 transverse = {-cO * su - sO * cu * ci, -sO * su + cO * cu * ci, cu * si};
    const Vec3 normal = {sO * si, -cO * si, ci};
    const double R = dot3(acc, radial);
    const double T = dot3(acc, transverse);
    const double N = dot3(acc, normal);

    // e sin(nu) and e cos(nu) in the non-singular elements.
    const double eSinNu = xi * su - eta * cu;
    const double eCosNu = xi * cu + eta * su;

    State6 rates{};
    rates[0] = 2.0 * (eSinNu * R + (p / rho) * T) / (meanMotion * sqrtOneMinusE2);
    rates[1] = rho * cu * N / h;
    // No normal force leaves the node where it is, also on an equatorial orbit
    // (where the node is undefined and the quotient 0/0).
    const double raanRate = N == 0.0 ? 0.0 : rho * su * N / (h * si);
    rates[2] = raanRate;
    rates[3] = (p * su * R + ((p + rho) * cu + rho * xi) * T) / h + eta * ci * raanRate;
    rates[4] = (-p * cu * R + ((p + rho) * su + rho * eta) * T) / h - xi * ci * raanRate;
    // lambda = omega + M: the 1/e terms of omega and M cancel to e/(1 + sqrt(1 - e^2)).
    const double onePlusS = 1.0 + sqrtOneMinusE2;
    rates[5] = meanMotion - ci * raanRate +
               ((-p * eCosNu / onePlusS - 2.0 * rho * sqrtOneMinusE2) * R + (p + rho) * eSinNu / onePlusS * T) / h;
    return rates;
}

void propagate(const std::array<std::int32_t, 8>& switches, std::int32_t gravityOrder, double Cd,
               double areaMassDrag, double F107, double Ap, double reflectivity, double areaMassSRP,
               std::int32_t mode, const TYPE_SATELLITE& satellite, const State6& y0, double t0, double dt,
               State6& y1) {
    bool low = false;
    if (mode == kPropKeplerian) low = perigeeHeightKm(y0[0], y0[1]) <= kLowOrbitHeightKm;
    if (mode == kPropNonSingular) low = perigeeHeightKm(y0[0], std::hypot(y0[3], y0[4])) <= kLowOrbitHeightKm;
    if (mode == kPropCartesian) low = norm3(position(y0)) * kDU <= kDU + kLowOrbitHeightKm;
    if (low) {
        y1 = State6{};
        writeList({"stop prediction as the orbit is lower than 100 km."});
        return;
    }
    if (dt == 0.0) {
        y1 = y0;
        return;
    }
    storeForceConfiguration(switches, gravityOrder, Cd, areaMassDrag, F107, Ap, reflectivity, areaMassSRP, mode,
                            satellite);
    switch (mode) {
        case kPropKeplerian: {
            State6 ns = kep2ns(y0);
            integrate(false, ns, t0, dt);
            reduceAngles(ns);
            y1 = ns2kep(ns);
            break;
        }
        case kPropCartesian: {
            State6 cart = y0;
            integrate(true, cart, t0, dt);
            y1 = cart;
            break;
        }
        case kPropNonSingular: {
            State6 ns = y0;
            integrate(false, ns, t0, dt);
            reduceAngles(ns);
            y1 = ns;
            break;
        }
        default: break;
    }
}

}  // namespace navlo
