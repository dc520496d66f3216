// Numerical propagator: integrator order, step control, the three modes, the
// Gauss equations, J2 secular rates and the satellite's numerical ephemeris.
// References: the analytic two-body solution (Kepler's equation solved here to
// convergence), the published first-order J2 secular rates of the node and the
// perigee, and the element rates obtained by differentiating the cartesian ->
// non-singular conversion numerically along the perturbing acceleration.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <vector>

#include "diagnostics/run_stop.hpp"
#include "numeric/canonical_units.hpp"
#include "numeric/orbital_elements.hpp"
#include "numeric/vector_helpers.hpp"
#include "objects/satellite.hpp"
#include "propagation/force_models.hpp"
#include "propagation/propagator.hpp"
#include "test_support.hpp"

namespace navlo {
namespace {

using test::ConsoleCapture;
using test::utc;

constexpr double kPi = std::numbers::pi;
constexpr double kDeg = kPi / 180.0;
constexpr double kEpochMjd = 58849.0;  // 2020-01-01, inside the data folder's tables
// J2 of EGM96 (published C20 = -4.84165371736e-4, J2 = -sqrt(5) C20).
constexpr double kJ2 = 1.0826266835531513e-3;

constexpr std::array<std::int32_t, 8> kAllOff{};

// Cartesian state (DU, VU) of Keplerian elements (DU, rad), GM = 1, with
// Kepler's equation solved by Newton's method to machine precision.
State6 keplerState(const State6& kep) {
    const double a = kep[0], e = kep[1], i = kep[2], raan = kep[3], w = kep[4];
    const double M = std::remainder(kep[5], 2.0 * kPi);
    double E = e < 0.8 ? M : kPi;
    for (int k = 0; k < 50; ++k) {
        const double step = (E - e * std::sin(E) - M) / (1.0 - e * std::cos(E));
        E -= step;
        if (std::abs(step) < 1e-16) break;
    }
    const double b = a * std::sqrt(1.0 - e * e);
    const double xOrbit = a * (std::cos(E) - e), yOrbit = b * std::sin(E);
    const double rate = std::sqrt(1.0 / (a * a * a)) / (1.0 - e * std::cos(E));  // dE/dt
    const double vxOrbit = -a * std::sin(E) * rate, vyOrbit = b * std::cos(E) * rate;
    const double cO = std::cos(raan), sO = std::sin(raan), cw = std::cos(w), sw = std::sin(w);
    const double ci = std::cos(i), si = std::sin(i);
    const Vec3 P = {cO * cw - sO * sw * ci, sO * cw + cO * sw * ci, sw * si};
    const Vec3 Q = {-cO * sw - sO * cw * ci, -sO * sw + cO * cw * ci, cw * si};
    State6 s{};
    for (int c = 0; c < 3; ++c) {
        s[c] = xOrbit * P[c] + yOrbit * Q[c];
        s[c + 3] = vxOrbit * P[c] + vyOrbit * Q[c];
    }
    return s;
}

// Keplerian elements advanced by dtTU of two-body motion.
State6 advanced(State6 kep, double dtTU) {
    kep[5] += dtTU / std::pow(kep[0], 1.5);
    return kep;
}

double maxDifference(const State6& a, const State6& b, int first = 0, int last = 6) {
    double worst = 0.0;
    for (int c = first; c < last; ++c) worst = std::max(worst, std::abs(a[c] - b[c]));
    return worst;
}

// The angle a - b reduced to (-pi, pi].
double angleDifference(double a, double b) { return std::remainder(a - b, 2.0 * kPi); }

bool haveFieldFile() { return std::filesystem::exists("NAVLO/files/GGM03C.txt"); }

class PropagatorTest : public test::DiagnosticsFixture {
protected:
    void SetUp() override {
        test::DiagnosticsFixture::SetUp();
        resetForceModels();
        resetPropagatorStatistics();
    }
    void TearDown() override {
        resetForceModels();
        test::DiagnosticsFixture::TearDown();
    }

    // Propagates with the given switches and field degree (zonal only).
    State6 run(std::int32_t mode, const State6& y0, double dtDays, std::int32_t gravityOrder = 0,
               const std::array<std::int32_t, 8>& switches = kAllOff) {
        State6 y1{};
        propagate(switches, gravityOrder, 2.2, 0.02, 130.0, 15.0, 0.0, 0.02, mode, satellite_, y0, kEpochMjd,
                  dtDays, y1);
        return y1;
    }

    TYPE_SATELLITE satellite_;
};

// LEO-like orbit with enough eccentricity for well-defined perigee angles.
const State6 kLeoKep = {7200.0 / kDU, 0.05, 50.0 * kDeg, 30.0 * kDeg, 60.0 * kDeg, 10.0 * kDeg};

TEST_F(PropagatorTest, SingleStepErrorShrinksAsTheNinthPowerOfTheStep) {
    // An eighth-order step has a local error ~ h^9 and its embedded estimate
    // (the difference to the seventh-order solution) ~ h^8: halving h divides
    // them by about 512 and 256. A wrong tableau coefficient breaks both.
    const State6 kep = {2.0, 0.3, 0.5, 0.2, 0.4, 0.1};
    const State6 y0 = keplerState(kep);
    forceConfiguration().gravityOrder = 0;
    std::vector<double> errors, estimates;
    for (double h : {0.8, 0.4, 0.2}) {
        State6 y1{};
        estimates.push_back(rkStep(true, kEpochMjd * kTUPerDay, h, y0, y1));
        errors.push_back(maxDifference(y1, keplerState(advanced(kep, h))));
    }
    for (int k = 0; k < 2; ++k) {
        const double errorRatio = errors[k] / errors[k + 1];
        const double estimateRatio = estimates[k] / estimates[k + 1];
        EXPECT_GT(errorRatio, 512.0 / 2.5) << k;
        EXPECT_LT(errorRatio, 512.0 * 2.5) << k;
        EXPECT_GT(estimateRatio, 256.0 / 2.5) << k;
        EXPECT_LT(estimateRatio, 256.0 * 2.5) << k;
    }
    EXPECT_EQ(propagatorStatistics().derivativeEvaluations, 3 * 13);
}

TEST_F(PropagatorTest, TwoBodyNonSingularElementsReturnAfterOnePeriod) {
    const State6 ns0 = kep2ns(kLeoKep);
    const double periodDays = 2.0 * kPi * std::pow(ns0[0], 1.5) * kDaysPerTU;
    const State6 ns1 = run(kPropNonSingular, ns0, periodDays);
    for (int c = 0; c < 5; ++c) EXPECT_NEAR(ns1[c], ns0[c], 1e-12) << c;
    EXPECT_NEAR(angleDifference(ns1[5], ns0[5]), 0.0, 1e-12);
    EXPECT_LT(std::abs(ns1[5]), 2.0 * kPi);  // u reduced modulo 2 pi
}

TEST_F(PropagatorTest, TwoBodyModesFollowTheAnalyticOrbit) {
    // Intervals that are no whole number of 60 s steps, forwards and
    // backwards: the last step is clipped so that the end lands exactly.
    struct Case {
        double dtDays;
    };
    for (const Case c : {Case{1.0 / 86400.0}, Case{0.0123456}, Case{0.37}, Case{-0.2111}, Case{1.5}}) {
        const double dtTU = c.dtDays * kTUPerDay;
        const State6 expectedKep = advanced(kLeoKep, dtTU);
        const State6 expectedCart = keplerState(expectedKep);

        const State6 cart = run(kPropCartesian, keplerState(kLeoKep), c.dtDays);
        EXPECT_LT(maxDifference(cart, expectedCart), 2e-10) << c.dtDays;  // 1.3 mm, 1.6 um/s

        // In elements only u moves: it must land on n * dt exactly.
        const State6 ns = run(kPropNonSingular, kep2ns(kLeoKep), c.dtDays);
        EXPECT_NEAR(angleDifference(ns[5], kLeoKep[4] + expectedKep[5]), 0.0, 1e-12) << c.dtDays;
        EXPECT_LT(maxDifference(ns2cart(ns), expectedCart), 1e-12) << c.dtDays;

        const State6 kep = run(kPropKeplerian, kLeoKep, c.dtDays);
        EXPECT_LT(maxDifference(kep2cart(kep), expectedCart), 1e-12) << c.dtDays;
    }
}

TEST_F(PropagatorTest, EquatorialOrbitsPropagateInElements) {
    // The node of an equatorial orbit is undefined; without a normal force its
    // rate is zero, not 0/0.
    for (const State6& kep : {State6{7000.0 / kDU, 0.0, 0.0, 0.0, 0.0, 0.5}, State6{2.0, 0.2, 0.0, 0.0, 1.0, 0.5}}) {
        const State6 ns = run(kPropNonSingular, kep2ns(kep), 0.3);
        EXPECT_LT(maxDifference(ns2cart(ns), keplerState(advanced(kep, 0.3 * kTUPerDay))), 1e-12) << kep[1];
    }
}

TEST_F(PropagatorTest, BackwardsIntegrationUndoesForwardIntegration) {
    const State6 y0 = keplerState(kLeoKep);
    State6 forward{};
    propagate(kAllOff, 0, 2.2, 0.02, 130.0, 15.0, 0.0, 0.02, kPropCartesian, satellite_, y0, kEpochMjd, 0.75,
              forward);
    State6 back{};
    propagate(kAllOff, 0, 2.2, 0.02, 130.0, 15.0, 0.0, 0.02, kPropCartesian, satellite_, forward, kEpochMjd + 0.75,
              -0.75, back);
    EXPECT_LT(maxDifference(back, y0), 5e-10);
}

TEST_F(PropagatorTest, StepsGrowFromSixtySecondsByDoubling) {
    // A circular two-body orbit is integrated with few steps: the first trial
    // step is 60 s and each accepted step may double the next.
    const State6 ns0 = kep2ns({7000.0 / kDU, 0.0, 0.3, 0.0, 0.0, 0.0});
    run(kPropCartesian, ns2cart(ns0), 0.25);
    const PropagatorStatistics& stats = propagatorStatistics();
    EXPECT_EQ(stats.derivativeEvaluations, 13 * (stats.acceptedSteps + stats.rejectedSteps));
    EXPECT_GT(stats.acceptedSteps, 5);
    EXPECT_LT(stats.acceptedSteps, 400);  // a quarter day at 60 s would be 360 steps
}

TEST_F(PropagatorTest, ZeroIntervalAndUnknownModeLeaveTheStateAlone) {
    const State6 y0 = kep2ns(kLeoKep);
    State6 y1{};
    propagate(kAllOff, 0, 2.2, 0.02, 130.0, 15.0, 0.0, 0.02, kPropNonSingular, satellite_, y0, kEpochMjd, 0.0, y1);
    EXPECT_EQ(y1, y0);
    State6 untouched = {1, 2, 3, 4, 5, 6};
    propagate(kAllOff, 0, 2.2, 0.02, 130.0, 15.0, 0.0, 0.02, 7, satellite_, y0, kEpochMjd, 0.1, untouched);
    EXPECT_EQ(untouched, (State6{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(propagatorStatistics().derivativeEvaluations, 0);
}

TEST_F(PropagatorTest, OrbitsWithinOneHundredKilometresAreNotPropagated) {
    struct Case {
        const char* what;
        std::int32_t mode;
        State6 y0;
        bool low;
    };
    const double perigee90 = (kDU + 90.0) / kDU, perigee110 = (kDU + 110.0) / kDU;
    const std::vector<Case> cases{
        {"Keplerian, perigee 90 km", kPropKeplerian, {perigee90 / 0.9, 0.1, 0.5, 0, 0, 0}, true},
        {"Keplerian, perigee 110 km", kPropKeplerian, {perigee110 / 0.9, 0.1, 0.5, 0, 0, 0}, false},
        {"cartesian, radius 6450 km", kPropCartesian, {6450.0 / kDU, 0, 0, 0, 1.0, 0}, true},
        {"cartesian, radius 6500 km", kPropCartesian, {6500.0 / kDU, 0, 0, 0, 1.0, 0}, false},
        {"non-singular, perigee 90 km", kPropNonSingular, {perigee90 / 0.9, 0.5, 0, 0.06, 0.08, 0}, true},
    };
    for (const Case& c : cases) {
        ConsoleCapture console;
        const State6 y1 = run(c.mode, c.y0, 0.001);
        const bool saidLow = console.text() == " stop prediction as the orbit is lower than 100 km.\n";
        EXPECT_EQ(saidLow, c.low) << c.what << ": " << console.text();
        EXPECT_EQ(y1 == State6{}, c.low) << c.what;
    }
}

TEST_F(PropagatorTest, AStepThatCannotMeetTheToleranceStopsTheRun) {
    State6 y = keplerState(kLeoKep);
    y[4] = std::nan("");
    forceConfiguration().gravityOrder = 0;
    const std::string text = test::consoleOfStop([&] { integrate(true, y, kEpochMjd, 0.01); });
    EXPECT_NE(text.find("error @subroutine integrate."), std::string::npos) << text;
    EXPECT_NE(text.find("the step fell below 1e-10 TU"), std::string::npos) << text;
}

TEST_F(PropagatorTest, GaussEquationsMatchTheDifferentiatedElementConversion) {
    // d(elements)/dt of a perturbing acceleration a_p is the derivative of
    // cart2ns along (0, a_p); central differences of cart2ns give it without
    // the Gauss equations. The Sun and the Moon (always available) and, when
    // the field file is there, the degree-8 field provide a_p.
    ForceConfiguration& config = forceConfiguration();
    config.switches[kSwitchMoonGravity] = 1;
    config.switches[kSwitchSunGravity] = 1;
    config.gravityOrder = haveFieldFile() ? 8 : 0;
    config.switches[kSwitchTesseral] = 1;
    const double t = kEpochMjd + 0.3;
    const std::vector<State6> orbits{
        kLeoKep,
        {7000.0 / kDU, 1e-4, 98.0 * kDeg, 200.0 * kDeg, 10.0 * kDeg, 300.0 * kDeg},   // near circular
        {26560.0 / kDU, 0.01, 55.0 * kDeg, 120.0 * kDeg, 250.0 * kDeg, 45.0 * kDeg},  // MEO
        {12000.0 / kDU, 0.3, 63.4 * kDeg, 80.0 * kDeg, 270.0 * kDeg, 170.0 * kDeg},   // eccentric
    };
    // (The rates solve Kepler's equation by 20 fixed-point steps, which converge
    // to 1e-11 for e = 0.3 but only to 1e-3 for e = 0.7.)
    for (const State6& kep : orbits) {
        const State6 cart = keplerState(kep);
        const State6 ns = cart2ns(cart);
        const Vec3 ap = perturbation(t, cart);
        const double apSize = std::hypot(ap[0], ap[1], ap[2]);
        const double eps = 1e-5 / apSize;  // velocity change of 1e-5 VU
        State6 plus = cart, minus = cart;
        for (int c = 0; c < 3; ++c) {
            plus[3 + c] += eps * ap[c];
            minus[3 + c] -= eps * ap[c];
        }
        const State6 nsPlus = cart2ns(plus), nsMinus = cart2ns(minus);
        const State6 rates = nsRates(t, ns);
        const double n = std::pow(ns[0], -1.5);
        for (int c = 0; c < 6; ++c) {
            double expected = (c == 5 ? angleDifference(nsPlus[c], nsMinus[c]) : nsPlus[c] - nsMinus[c]) / (2 * eps);
            if (c == 5) expected += n;
            // Scale: the rate a perturbation of this size can give.
            const double scale = apSize * std::pow(kep[0], 1.5) * (c == 0 ? kep[0] : 1.0);
            EXPECT_NEAR(rates[c], expected, 1e-6 * scale) << "a = " << kep[0] << " e = " << kep[1] << " c = " << c;
        }
    }
}

TEST_F(PropagatorTest, J2MovesTheNodeAndPerigeeAtThePublishedSecularRates) {
    if (!haveFieldFile()) GTEST_SKIP() << "NAVLO/files/GGM03C.txt is absent; test skipped";
    // First-order secular rates (Kaula; Vallado, Fundamentals of Astrodynamics,
    // eqs. 9-41, 9-42): RAAN' = -3/2 n J2 (R/p)^2 cos i,
    // omega' = 3/4 n J2 (R/p)^2 (5 cos^2 i - 1), R = 1 DU.
    // The elements are sampled every 10 minutes over two days and a straight
    // line fitted, which averages out the short-period terms.
    const State6 kep0 = kLeoKep;
    const double n = std::pow(kep0[0], -1.5);
    const double p = kep0[0] * (1.0 - kep0[1] * kep0[1]);
    const double factor = n * kJ2 / (p * p);
    const double ci = std::cos(kep0[2]);
    const double raanRate = -1.5 * factor * ci * kTUPerDay;                    // rad/day
    const double perigeeRate = 0.75 * factor * (5.0 * ci * ci - 1.0) * kTUPerDay;  // rad/day

    State6 ns = kep2ns(kep0);
    const double stepDays = 600.0 / 86400.0;
    std::vector<double> times, raans, perigees;
    double raanUnwrapped = ns[2], perigeeUnwrapped = std::atan2(ns[4], ns[3]);
    for (int k = 0; k <= 288; ++k) {
        if (k > 0) {
            State6 next{};
            propagate(kAllOff, 2, 2.2, 0.02, 130.0, 15.0, 0.0, 0.02, kPropNonSingular, satellite_, ns,
                      kEpochMjd + (k - 1) * stepDays, stepDays, next);
            raanUnwrapped += angleDifference(next[2], ns[2]);
            perigeeUnwrapped += angleDifference(std::atan2(next[4], next[3]), std::atan2(ns[4], ns[3]));
            ns = next;
        }
        times.push_back(k * stepDays);
        raans.push_back(raanUnwrapped);
        perigees.push_back(perigeeUnwrapped);
    }
    auto slope = [&](const std::vector<double>& y) {
        double st = 0, sy = 0, stt = 0, sty = 0;
        const double m = static_cast<double>(y.size());
        for (std::size_t k = 0; k < y.size(); ++k) {
            st += times[k];
            sy += y[k];
            stt += times[k] * times[k];
            sty += times[k] * y[k];
        }
        return (m * sty - st * sy) / (m * stt - st * st);
    };
    // 0.5 % (the short-period terms leave about 0.13 % in the fitted slopes)
    EXPECT_NEAR(slope(raans), raanRate, 0.005 * std::abs(raanRate)) << raanRate;
    EXPECT_NEAR(slope(perigees), perigeeRate, 0.005 * std::abs(perigeeRate)) << perigeeRate;
}

TEST_F(PropagatorTest, ModesAgreeUnderTheEarthField) {
    if (!haveFieldFile()) GTEST_SKIP() << "NAVLO/files/GGM03C.txt is absent; test skipped";
    // Elements through the Gauss equations and the cartesian state through
    // Newton's law are two different integrations of one motion.
    const std::array<std::int32_t, 8> tesseral = {1, 0, 0, 0, 0, 0, 0, 0};
    const double dt = 0.5;
    const State6 cart = run(kPropCartesian, kep2cart(kLeoKep), dt, 8, tesseral);
    const State6 fromNs = ns2cart(run(kPropNonSingular, kep2ns(kLeoKep), dt, 8, tesseral));
    const State6 fromKep = kep2cart(run(kPropKeplerian, kLeoKep, dt, 8, tesseral));
    EXPECT_LT(maxDifference(cart, fromNs, 0, 3), 5e-10);  // 3 mm (0.03 mm seen)
    EXPECT_LT(maxDifference(cart, fromNs, 3, 6), 5e-10);  // 4 mm/s
    EXPECT_LT(maxDifference(fromKep, fromNs), 1e-11);
    // ... and the field does act: the orbit is metres to kilometres away from two-body motion.
    EXPECT_GT(maxDifference(cart, keplerState(advanced(kLeoKep, dt * kTUPerDay)), 0, 3), 1e-3);
}

TEST_F(PropagatorTest, ForceConfigurationIsStoredForTheIntegration) {
    satellite_.number = 42;
    const std::array<std::int32_t, 8> switches = {1, 0, 1, 0, 1, 0, 1, 0};
    State6 y1{};
    propagate(switches, 0, 1.5, 0.03, 150.0, 10.0, 0.3, 0.04, kPropKeplerian, satellite_, kLeoKep, kEpochMjd, 0.0,
              y1);
    EXPECT_EQ(forceConfiguration().satellite, 0);  // dt = 0 returns before storing
    propagate(kAllOff, 0, 1.5, 0.03, 150.0, 10.0, 0.3, 0.04, kPropKeplerian, satellite_, kLeoKep, kEpochMjd, 1e-4,
              y1);
    const ForceConfiguration& config = forceConfiguration();
    EXPECT_EQ(config.satellite, 42);
    EXPECT_EQ(config.propMode, kPropKeplerian);
    EXPECT_EQ(config.Cd, 1.5);
    EXPECT_EQ(config.areaMassDrag, 0.03);
    EXPECT_EQ(config.F107, 150.0);
    EXPECT_EQ(config.Ap, 10.0);
    EXPECT_EQ(config.reflectivity, 0.3);
    EXPECT_EQ(config.areaMassSRP, 0.04);
}

// --- the PI step control ---------------------------------------------------

class PiStepControlTest : public PropagatorTest {
protected:
    void SetUp() override {
        PropagatorTest::SetUp();
        propagatorOptions() = *propagatorOptionsNamed("pi");
    }
    void TearDown() override {
        propagatorOptions() = PropagatorOptions{};
        PropagatorTest::TearDown();
    }
};

TEST_F(PiStepControlTest, TwoBodyModesFollowTheAnalyticOrbitWithoutRejectedSteps) {
    struct Case {
        double dtDays;
        State6 kep;
        double cartesianBound;  // DU and VU
    };
    const State6 eccentric = {12000.0 / kDU, 0.3, 63.4 * kDeg, 80.0 * kDeg, 270.0 * kDeg, 170.0 * kDeg};
    const Case cases[] = {
        {0.0123456, kLeoKep, 2e-10},  // 1.3 mm, 1.6 um/s
        {1.5, kLeoKep, 2e-10},
        {-0.2111, kLeoKep, 2e-10},
        {1.0, eccentric, 4e-10},  // 2.6 mm, 3.2 um/s (2.6e-10 seen)
    };
    for (const Case& c : cases) {
        const State6 expectedCart = keplerState(advanced(c.kep, c.dtDays * kTUPerDay));
        resetPropagatorStatistics();
        const State6 cart = run(kPropCartesian, keplerState(c.kep), c.dtDays);
        EXPECT_LT(maxDifference(cart, expectedCart), c.cartesianBound) << c.dtDays;
        EXPECT_EQ(propagatorStatistics().rejectedSteps, 0) << c.dtDays;
        const State6 ns = run(kPropNonSingular, kep2ns(c.kep), c.dtDays);
        EXPECT_LT(maxDifference(ns2cart(ns), expectedCart), 1e-11) << c.dtDays;
        EXPECT_EQ(propagatorStatistics().rejectedSteps, 0) << c.dtDays;
    }
}

TEST_F(PiStepControlTest, FullForceOrbitMeetsATightReferenceWithFewerStepsAndRejectionsThanHalving) {
    if (!haveFieldFile()) GTEST_SKIP() << "NAVLO/files/GGM03C.txt is absent; test skipped";
    // Half a day of a 500 km orbit under a 20x20 field, the Sun, the Moon,
    // drag and radiation pressure (through the Earth's shadow about 16 times),
    // in elements and cartesian: the final position against the halving
    // control at a 1000 times tighter tolerance.
    const std::array<std::int32_t, 8> switches = {1, 1, 0, 1, 0, 1, 1, 0};
    const State6 kep = kepToCanonical({6878.1363, 0.001, 97.4, 30.0, 90.0, 0.0});
    for (const std::int32_t mode : {kPropNonSingular, kPropCartesian}) {
        const State6 y0 = mode == kPropCartesian ? kep2cart(kep) : kep2ns(kep);
        const auto finalPositionKm = [&](const PropagatorOptions& options, PropagatorStatistics& stats) {
            propagatorOptions() = options;
            resetPropagatorStatistics();
            State6 y1{};
            propagate(switches, 20, 2.2, 0.02, 130.0, 15.0, 0.3, 0.02, mode, satellite_, y0, kEpochMjd, 0.5, y1);
            stats = propagatorStatistics();
            const State6 cart = mode == kPropCartesian ? y1 : ns2cart(y1);
            return Vec3{cart[0] * kDU, cart[1] * kDU, cart[2] * kDU};
        };
        PropagatorOptions reference;
        reference.errorTolerance = kStepErrorTolerance * 1e-3;
        PropagatorStatistics referenceStats, halvingStats, piStats;
        const Vec3 exact = finalPositionKm(reference, referenceStats);
        const Vec3 halving = finalPositionKm(PropagatorOptions{}, halvingStats);
        const Vec3 pi = finalPositionKm(*propagatorOptionsNamed("pi"), piStats);
        const double halvingErrorM = 1000.0 * norm3(subtract(halving, exact));
        const double piErrorM = 1000.0 * norm3(subtract(pi, exact));
        EXPECT_LT(piErrorM, 0.01) << mode;
        EXPECT_LE(piErrorM, std::max(halvingErrorM, 1e-3)) << mode << ": halving " << halvingErrorM;
        EXPECT_LT(piStats.derivativeEvaluations, halvingStats.derivativeEvaluations) << mode;
        // Counts, not times: every step retaken counts as rejected, the retakes
        // up to the shadow's edges included.
        const auto rejectedShare = [](const PropagatorStatistics& s) {
            return static_cast<double>(s.rejectedSteps) / static_cast<double>(s.rejectedSteps + s.acceptedSteps);
        };
        // (Measured in elements: 65 of 539 steps against 455 of 1214.)
        EXPECT_LT(rejectedShare(piStats), 0.15) << mode << ": " << piStats.rejectedSteps << " of "
                                                 << piStats.acceptedSteps;
        EXPECT_GT(rejectedShare(halvingStats), 2.0 * rejectedShare(piStats)) << mode;
    }
}

// --- the satellite's numerical ephemeris -----------------------------------

class NumericalEphemerisTest : public PropagatorTest {};

TEST_F(NumericalEphemerisTest, TwoBodyRecordsFollowTheAnalyticOrbitInEveryRepresentation) {
    std::vector<TYPE_T> times;
    for (int k = 0; k < 30; ++k) times.push_back(utc(kEpochMjd, 1000.0 + 97.5 * k));
    const State6 elementsExternal = {7200.0, 0.05, 50.0, 30.0, 60.0, 10.0};
    for (std::int32_t eleType : {kEleKeplerian, kEleCartesian, kEleNonSingular, kEleEquinoctial}) {
        TYPE_SATELLITE sat;
        SatInitOptions options;
        options.eleType = eleType == kEleEquinoctial ? kEleNonSingular : eleType;
        options.gravityOrder = 0;
        sat.sat_init(utc(kEpochMjd, 0.0), elementsExternal, options);
        if (eleType == kEleEquinoctial) {
            sat.state = ns2eq(sat.state);
            sat.eleType = kEleEquinoctial;
        }
        sat.generateEphemeris(times);
        ASSERT_EQ(sat.nEph_, 30) << eleType;
        for (std::size_t k = 0; k < times.size(); ++k) {
            const double dtTU = (1000.0 + 97.5 * static_cast<double>(k)) / kTU;
            const State6 expected = keplerState(advanced(kLeoKep, dtTU));
            EXPECT_EQ(sat.ephemeris[k].t.sec, times[k].sec);
            EXPECT_LT(maxDifference(sat.getCartesianPV(times[k]), expected), 1e-11) << eleType << " " << k;
        }
    }
}

TEST_F(NumericalEphemerisTest, AnUnknownRepresentationStopsTheRun) {
    TYPE_SATELLITE sat;
    sat.eleType = 7;
    const std::string text = test::consoleOfStop([&] { sat.generateEphemeris({utc(kEpochMjd, 0.0)}); });
    EXPECT_EQ(text, " Error: unfinished part! @subroutine generateEphemeris.\n");
}

TEST_F(NumericalEphemerisTest, AnOrbitBelowTheLimitGivesZeroRecordsAndOneLine) {
    TYPE_SATELLITE sat;
    SatInitOptions options;
    options.gravityOrder = 0;
    sat.sat_init(utc(kEpochMjd, 0.0), {6400.0, 0.001, 50.0, 0.0, 0.0, 0.0}, options);
    ConsoleCapture console;
    sat.generateEphemeris({utc(kEpochMjd, 60.0), utc(kEpochMjd, 120.0), utc(kEpochMjd, 180.0)});
    EXPECT_EQ(console.text(), " stop prediction as the orbit is lower than 100 km.\n");
    ASSERT_EQ(sat.nEph_, 3);
    for (const TYPE_EPHEMERIS& record : sat.ephemeris) EXPECT_EQ(record.state, State6{});
}

TEST_F(NumericalEphemerisTest, ProgressIsToldEveryRecord) {
    TYPE_SATELLITE sat;
    SatInitOptions options;
    options.gravityOrder = 0;
    sat.sat_init(utc(kEpochMjd, 0.0), {7200.0, 0.001, 50.0, 0.0, 0.0, 0.0}, options);
    std::vector<std::int32_t> told;
    sat.generateEphemeris({utc(kEpochMjd, 0.0), utc(kEpochMjd, 60.0), utc(kEpochMjd, 120.0)},
                          [&](std::int32_t done, std::int32_t total) {
                              EXPECT_EQ(total, 3);
                              told.push_back(done);
                          });
    EXPECT_EQ(told, (std::vector<std::int32_t>{1, 2, 3}));
}

}  // namespace
}  // namespace navlo
