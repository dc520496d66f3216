// Checked element conversions, Kepler solvers, local frames, J2 rates and
// element Jacobians. References: published worked examples (Vallado,
// Fundamentals of Astrodynamics, examples 2-5 and 2-6), orbit invariants,
// the defining equations, and central finite differences for every partial.
#include "objects/state_conversions.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>

#include "diagnostics/call_chain.hpp"
#include "numeric/canonical_units.hpp"
#include "numeric/orbital_elements.hpp"
#include "numeric/vector_helpers.hpp"
#include "test_support.hpp"

namespace navlo {
namespace {

// Used for the pi-based angles and the 2 pi wrap checks below.
constexpr double kPi = std::numbers::pi;
constexpr double kDeg = kPi / 180.0;

class StateConversionsTest : public test::DiagnosticsFixture {
protected:
    // Calls resetStateConversions after the fixture's own set-up and again before its tear-down,
    // so each test both starts and leaves with a freshly reset module.
    void SetUp() override {
        test::DiagnosticsFixture::SetUp();
        resetStateConversions();
    }
    void TearDown() override {
        resetStateConversions();
        test::DiagnosticsFixture::TearDown();
    }
    // The pending error code, cleared afterwards so that the next check-in
    // does not end the test.
    static std::int32_t takeError() {
        // The code is read before resetDiagnostics clears it.
        const std::int32_t code = callChainState().errCode;
        test::resetDiagnostics();
        return code;
    }
};

// a = 1.3, e = 0.2, i = 0.9, RAAN = 0.4, omega = 1.1, M = 2.5, in canonical units with GM = 1 by
// default.
const State6 kElements{1.3, 0.2, 0.9, 0.4, 1.1, 2.5};

// Wraps the out-parameter call so that tests can nest conversions as expressions.
State6 pvOf(const State6& kep, double GM = 1.0) {
    State6 pv{};
    kepToPV(kep, pv, GM);
    return pv;
}

State6 kepOf(const State6& pv, double GM = 1.0) {
    State6 kep{};
    pvToKep(pv, kep, GM);
    return kep;
}

// Central finite difference of f at x along each of its six inputs: column j
// of the result holds d f / d x_j.
Matrix66 centralDifferences(const std::function<State6(const State6&)>& f, const State6& x, double h) {
    // Column j is built from one pair of evaluations at x_j ± h.
    Matrix66 J{};
    for (int j = 0; j < 6; ++j) {
        State6 plus = x, minus = x;
        plus[j] += h;
        minus[j] -= h;
        const State6 fp = f(plus), fm = f(minus);
        // The truncation error is O(h^2). With h = 1e-6, rounding contributes about eps/h, roughly
        // 2e-10, still below the 1e-8 tolerance used.
        for (int k = 0; k < 6; ++k) J[k][j] = (fp[k] - fm[k]) / (2.0 * h);
    }
    return J;
}

void expectMatricesNear(const Matrix66& actual, const Matrix66& expected, double tolerance, const char* what) {
    for (int k = 0; k < 6; ++k) {
        for (int j = 0; j < 6; ++j) {
            // The tolerance scales as tol (1 + |expected|), so it is absolute near zero and
            // relative for large entries. For example, expected 100 with tol 1e-8 allows 1.01e-6.
            EXPECT_NEAR(actual[k][j], expected[k][j], tolerance * (1.0 + std::abs(expected[k][j])))
                << what << " entry (" << k << ", " << j << ")";
        }
    }
}

// ---------------------------------------------------------------------------
// Conversions between the state types.

TEST_F(StateConversionsTest, KeplerianRoundTripReturnsTheElementsWithAnglesInZeroToTwoPi) {
    struct Case {
        State6 kep;
        State6 expected;
    };
    // M = -2.5 must come back wrapped into [0, 2 pi): -2.5 + 2 pi = 3.783185307179586.
    const Case cases[] = {
        {kElements, kElements},
        {{1.3, 0.2, 0.9, 5.5, 5.9, -2.5}, {1.3, 0.2, 0.9, 5.5, 5.9, 3.783185307179586}},
        {{4.0, 0.7, 2.5, 0.1, 3.0, 0.3}, {4.0, 0.7, 2.5, 0.1, 3.0, 0.3}},  // retrograde, eccentric
    };
    for (const auto& c : cases) {
        const State6 back = kepOf(pvOf(c.kep));
        for (int k = 0; k < 6; ++k) EXPECT_NEAR(back[k], c.expected[k], 1e-12) << "element " << k;
    }
}

// Vallado example 2-6: elements to position and velocity (km, km/s,
// GM = 398600.4418); the published state is given to 1 mm and 1 mm/s.
TEST_F(StateConversionsTest, KeplerianToStateMatchesPublishedExample) {
    const double GM = 398600.4418;
    const double p = 11067.790, e = 0.83285, nu = 92.335 * kDeg;
    // tan(E/2) = sqrt((1 - e)/(1 + e)) tan(nu/2). convertAnomaly then fills M from E, together
    // with nu, which must come back as the input.
    double E = 2.0 * std::atan(std::sqrt((1.0 - e) / (1.0 + e)) * std::tan(0.5 * nu));
    double M = 0.0, nuBack = 0.0;
    convertAnomaly("eccentric", e, &M, &E, &nuBack);
    EXPECT_NEAR(nuBack, nu, 1e-12);
    // a = p / (1 - e^2) turns the published semi-parameter into the semi-major axis.
    const State6 kep{p / (1.0 - e * e), e, 87.87 * kDeg, 227.89 * kDeg, 53.38 * kDeg, M};
    const State6 pv = pvOf(kep, GM);
    const State6 published{6525.368, 6861.532, 6449.119, 4.902279, 5.533140, -1.975710};
    // 2e-3 km is 2 m, twice the 1 m rounding of the published values.
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(pv[k], published[k], 2e-3) << k;      // km
    for (int k = 3; k < 6; ++k) EXPECT_NEAR(pv[k], published[k], 2e-6) << k;      // km/s
}

// Vallado example 2-5: state to elements; published values are rounded to the
// digits shown, the tolerances follow them.
TEST_F(StateConversionsTest, StateToKeplerianMatchesPublishedExample) {
    const double GM = 398600.4418;
    const State6 kep = kepOf({6524.834, 6862.875, 6448.296, 4.901327, 5.533756, -1.976341}, GM);
    EXPECT_NEAR(kep[0], 36127.343, 2e-2);
    EXPECT_NEAR(kep[1], 0.832853, 2e-6);
    EXPECT_NEAR(kep[2] / kDeg, 87.870, 2e-3);
    EXPECT_NEAR(kep[3] / kDeg, 227.898, 2e-3);
    EXPECT_NEAR(kep[4] / kDeg, 53.38, 1e-2);
    double nu = 0.0;
    double M = kep[5];
    // The pointer for E is null, so only nu is filled from M.
    convertAnomaly("mean", kep[1], &M, nullptr, &nu);
    EXPECT_NEAR(nu / kDeg, 92.335, 2e-3);
}

TEST_F(StateConversionsTest, StateToKeplerianSingularGeometries) {
    // Small inclination: the arcsine branch keeps full relative accuracy.
    const State6 tilted = kepOf(pvOf({1.2, 0.1, 1e-6, 0.3, 0.5, 1.0}));
    EXPECT_NEAR(tilted[2], 1e-6, 1e-15);
    // Circular: e = 0, M = 0 and omega carries the argument of latitude.
    const double u = 2.0;
    // A unit circle at argument of latitude u = 2 in a plane tilted 0.5 about x. The velocity is
    // the position turned 90 degrees forward, with speed 1 for GM = 1.
    const State6 circular{std::cos(u), std::sin(u) * std::cos(0.5), std::sin(u) * std::sin(0.5),
                          -std::sin(u), std::cos(u) * std::cos(0.5), std::cos(u) * std::sin(0.5)};
    const State6 kepC = kepOf(circular);
    EXPECT_NEAR(kepC[0], 1.0, 1e-14);
    EXPECT_EQ(kepC[1], 0.0);
    EXPECT_EQ(kepC[5], 0.0);
    EXPECT_NEAR(kepC[2], 0.5, 1e-14);
    // The node lies on the x axis, so RAAN is 0.
    EXPECT_NEAR(kepC[3], 0.0, 1e-14);
    EXPECT_NEAR(kepC[4], u, 1e-14);
    // Exactly equatorial, prograde and retrograde: the state comes back through
    // RAAN + omega (RAAN taken as 0).
    for (const double inc : {0.0, kPi}) {
        const State6 kepE{1.5, 0.3, inc, 0.0, 0.8, 1.7};
        const State6 back = pvOf(kepOf(pvOf(kepE)));
        const State6 pv = pvOf(kepE);
        for (int k = 0; k < 6; ++k) EXPECT_NEAR(back[k], pv[k], 1e-13) << "i = " << inc << " component " << k;
    }
}

TEST_F(StateConversionsTest, NonSingularAndEquinoctialFormsGiveTheSameState) {
    State6 ns{}, eq{}, kepBack{}, pvNs{};
    kepToNs(kElements, ns);
    // ns[3] = e cos(omega) = 0.2 cos 1.1, and ns[5] = omega + M = 1.1 + 2.5 = 3.6.
    EXPECT_NEAR(ns[3], 0.2 * std::cos(1.1), 1e-16);
    EXPECT_NEAR(ns[5], 3.6, 1e-15);
    nsToPV(ns, pvNs);
    const State6 pv = pvOf(kElements);
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(pvNs[k], pv[k], 1e-12) << k;
    ns2kepChecked(ns, kepBack);
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(kepBack[k], kElements[k], 1e-14) << k;
    kepToEq(kElements, eq);
    // eq[3] = sin(i/2) cos(RAAN), with i/2 = 0.45.
    EXPECT_NEAR(eq[3], std::sin(0.45) * std::cos(0.4), 1e-16);
    eq2kepChecked(eq, kepBack);
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(kepBack[k], kElements[k], 1e-14) << k;
    // Dispatcher: the same results through convertStateType, with GM.
    State6 out{};
    // From type 1, the Cartesian state here, to type 3, with the same GM = 3 that built the state.
    // The result must match the ns found with GM = 1.
    convertStateType(out, pvOf(kElements, 3.0), 1, 3, 3.0);
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(out[k], ns[k], 1e-12) << k;
}

TEST_F(StateConversionsTest, UndeterminedAnglesAreZeroWithAWarning) {
    struct Case {
        State6 eq;
        const char* warning;  // nullptr: no warning
        State6 expected;
    };
    // Each case has the eccentricity pair, the inclination pair, or both too small to fix the
    // angles. The undetermined angles are set to 0 and the remaining longitude goes to the others.
    // In the third case, omega = pi/2, so M = 2.0 - pi/2.
    const Case cases[] = {
        {{1.1, 0.0, 0.0, 0.0, 0.0, 2.0}, "eccentricity and inclination are both too small", {1.1, 0, 0, 0, 0, 2.0}},
        {{1.1, 1e-4, 0.0, 0.3, 0.0, 2.0}, "Orbital eccentricity is too small", {1.1, 1e-4, 2 * std::asin(0.3), 0, 0, 2.0}},
        {{1.1, 0.0, 0.1, 1e-3, 0.0, 2.0}, "inclination is too small. RAAN", {1.1, 0.1, 2 * std::asin(1e-3), 0, kPi / 2, 2.0 - kPi / 2}},
    };
    for (const auto& c : cases) {
        test::ConsoleCapture console;
        State6 kep{};
        eq2kepChecked(c.eq, kep);
        EXPECT_NE(console.text().find(c.warning), std::string::npos) << console.text();
        EXPECT_NE(console.text().find("WARNING[n22k]"), std::string::npos);
        for (int k = 0; k < 6; ++k) EXPECT_NEAR(kep[k], c.expected[k], 1e-15) << c.warning << " " << k;
    }
    test::ConsoleCapture console;
    State6 kep{};
    // xi = eta = 0, so e is 0 and omega is set to 0, leaving M all of lambda = 1.7. Only a warning
    // is printed; errCode stays 0.
    ns2kepChecked({1.2, 0.3, 0.4, 0.0, 0.0, 1.7}, kep);
    EXPECT_EQ(kep, (State6{1.2, 0.0, 0.3, 0.4, 0.0, 1.7}));
    EXPECT_NE(console.text().find("Arg. of Pericenter is not determined."), std::string::npos);
    EXPECT_EQ(callChainState().errCode, 0);
}

TEST_F(StateConversionsTest, InvalidInputRaisesItsError) {
    struct Case {
        const char* what;
        std::function<void()> call;
        std::int32_t code;
    };
    State6 out{};
    // In these cases, code 7 comes with a required pointer left null, 16 with both alternatives
    // given or mis-sized arguments, and 2 with an unsupported combination.
    const Case cases[] = {
        {"hyperbolic state", [&] { pvToKep({1, 0, 0, 0, 1.5, 0}, out); }, 2001},
        {"negative a", [&] { kepToPV({-1, 0.1, 0, 0, 0, 0}, out); }, 2001},
        {"e = 1", [&] { kepToPV({1, 1.0, 0, 0, 0, 0}, out); }, 2002},
        {"xi^2 + eta^2 > 1", [&] { nsToPV({1, 0, 0, 0.8, 0.7, 0}, out); }, 2006},
        {"type 4 to 1", [&] { convertStateType(out, kElements, 4, 1); }, 2},
        {"scale type 5", [&] { scaleState(out, kElements, 5, "norm", 1.0, 1.0); }, 2003},
        {"scale mode", [&] { scaleState(out, kElements, 1, "squash", 1.0, 1.0); }, 2004},
        {"anomaly kind", [&] { convertAnomaly("average", 0.1, nullptr, nullptr, nullptr); }, 2003},
        {"mean anomaly absent", [&] { convertAnomaly("mean", 0.1, nullptr, nullptr, nullptr); }, 7},
        {"longitude kind true", [&] { double l = 0; convertLongitude("true", 0.1, 0.1, &l, nullptr, nullptr); }, 2},
        {"longitude kind other", [&] { double l = 0; convertLongitude("odd", 0.1, 0.1, &l, nullptr, nullptr); }, 2003},
        {"Kepler e < 0", [&] { keplerEquation(-0.1, 1.0); }, 2002},
    };
    for (const auto& c : cases) {
        c.call();
        EXPECT_EQ(takeError(), c.code) << c.what;
    }
    out = {9, 9, 9, 9, 9, 9};
    convertStateType(out, kElements, 4, 1);
    EXPECT_EQ(out, State6{}) << "the output is zeroed before the pair is checked";
    takeError();
}

TEST_F(StateConversionsTest, ScaleStateNormalisesUnitsAndAngles) {
    const State6 km{7000.0, -1200.0, 300.0, 1.0, 7.2, -0.4};
    State6 norm{}, back{};
    test::ConsoleCapture console;
    // Blanks and mixed case in the mode are accepted. No reference length is given, so the default
    // units are used.
    scaleState(norm, km, kStateCartesian, " Normalise ");
    const State6 canonical = cartToCanonical(km);
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(norm[k], canonical[k], 1e-15 * std::abs(canonical[k])) << k;
    scaleState(back, norm, kStateCartesian, "restore");
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(back[k], km[k], 1e-12 * std::abs(km[k])) << k;
    // The default-unit warning appears once over both calls.
    std::size_t first = console.text().find("Default unit is used");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(console.text().find("Default unit is used", first + 1), std::string::npos) << "warned twice";

    // a is scaled by the 7000 passed as length unit to exactly 1. e is left unchanged, and angles
    // go from degrees to radians.
    scaleState(norm, {7000.0, 0.01, 98.0, 10.0, 20.0, 30.0}, kStateKeplerian, "norm", 7000.0);
    EXPECT_EQ(norm[0], 1.0);
    EXPECT_EQ(norm[1], 0.01);
    EXPECT_NEAR(norm[2], 98.0 * kDeg, 1e-15);
    // For the non-singular type, xi and eta are left unchanged and lambda is converted to radians.
    scaleState(norm, {7000.0, 10.0, 20.0, 0.1, 0.2, 30.0}, kStateNonSingular, "norm", 7000.0);
    EXPECT_EQ(norm[3], 0.1);
    EXPECT_NEAR(norm[5], 30.0 * kDeg, 1e-15);
}

// ---------------------------------------------------------------------------
// Kepler solvers and anomalies.

TEST_F(StateConversionsTest, KeplerSolversSatisfyTheirEquations) {
    struct Case {
        double e, M, approx;
    };
    // approx 0.0 means no approximate check is made. The e = 0 case has E = M = 1.0 exactly.
    const Case cases[] = {{0.2, 10.0, 9.9072}, {0.2, -2.5, -2.6026}, {0.95, 0.01, 0.0}, {0.0, 1.0, 1.0}};
    for (const auto& c : cases) {
        const double E = keplerEquation(c.e, c.M);
        // The residual of Kepler's equation itself is checked, independent of the starting guess.
        EXPECT_NEAR(E - c.e * std::sin(E), c.M, 1e-12) << c.e << " " << c.M;
        if (c.approx != 0.0) {
            EXPECT_NEAR(E, c.approx, 1e-4);
        }
    }
    EXPECT_EQ(callChainState().errCode, 0);
    // Fixed-point form, moderate eccentricity.
    for (const double M : {0.3, 2.5, 5.9}) {
        const double E = keplerFixedPoint(0.1, M);
        EXPECT_NEAR(E - 0.1 * std::sin(E), M, 1e-13);
    }
    // The generalized equation F - 0.15 sin F + 0.12 cos F = 2.5; the two solvers must agree.
    const double F = genKeplerEquation(0.15, 0.12, 2.5);
    EXPECT_NEAR(F - 0.15 * std::sin(F) + 0.12 * std::cos(F), 2.5, 1e-12);
    const double G = SolveGeneralizedKeplerEquation(0.15, 0.12, 2.5);
    EXPECT_NEAR(G, F, 1e-12);
}

TEST_F(StateConversionsTest, KeplerSolverLimitsAndSwitchOff) {
    // A single iteration does not converge at e = 0.9, giving error 1002 but still a finite E.
    keplerSettings().keqMaxIter = 1;
    const double E = keplerEquation(0.9, 0.5);
    EXPECT_EQ(takeError(), 1002);
    EXPECT_TRUE(std::isfinite(E));
    const double F = genKeplerEquation(0.6, 0.6, 1.0);
    // When the limit is hit, genKeplerEquation returns its lambda input, 1.0.
    EXPECT_EQ(F, 1.0);
    EXPECT_EQ(takeError(), 1002);
    keplerSettings() = KeplerSettings{};
    keplerSettings().keqTolerance = 1e10;
    // With a tolerance of 1e10, keplerEquation returns 0.0 and sets no error code.
    EXPECT_EQ(keplerEquation(0.3, 2.0), 0.0);
    EXPECT_EQ(callChainState().errCode, 0);
    // The untracked solver prints its two lines and returns lambda.
    test::ConsoleCapture console;
    EXPECT_EQ(SolveGeneralizedKeplerEquation(0.999, 0.0, 0.01), 0.01);  // contraction 0.999 per step
    EXPECT_NE(console.text().find("@subroutine SolveGeneralizedKeplerEquation"), std::string::npos);
    EXPECT_NE(console.text().find("EEROR: failed to calculate u_tilde."), std::string::npos);
}

TEST_F(StateConversionsTest, TrueLongitudeIsPerigeeArgumentPlusTrueAnomaly) {
    for (const double M : {0.2, 2.5, 4.0}) {
        const State6 kep{1.3, 0.3, 0.9, 0.4, 1.1, M};
        State6 ns{};
        kepToNs(kep, ns);
        // lambda starts as ns[5] = omega + M. convertLongitude fills the eccentric longitude F and
        // the true longitude L.
        double mean = M, E = 0.0, nu = 0.0, lambda = ns[5], F = 0.0, L = 0.0;
        convertAnomaly("mean", kep[1], &mean, &E, &nu);
        convertLongitude("mean", ns[3], ns[4], &lambda, &F, &L);
        EXPECT_NEAR(F, E + kep[4], 1e-12) << M;
        // std::remainder folds the difference into [-pi, pi], so a whole turn between L and nu +
        // omega still passes.
        EXPECT_NEAR(std::remainder(L - (nu + kep[4]), 2 * kPi), 0.0, 1e-12) << M;
    }
}

// ---------------------------------------------------------------------------
// Local frames.

Vec3 row(const Mat3& m, int k) { return {m[k], m[k + 3], m[k + 6]}; }

TEST_F(StateConversionsTest, RtnFromStateAndFromElementsAgree) {
    const State6 pv = pvOf(kElements);
    State6 ns{};
    kepToNs(kElements, ns);
    Mat3 fromState{}, fromElements{};
    // Built from the Cartesian state and from the non-singular elements; both must give the same
    // matrix.
    rtnMatrix(fromState, &pv);
    rtnMatrix(fromElements, nullptr, nullptr, &ns);
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(fromState[k], fromElements[k], 1e-13) << k;
    // Orthonormal and right-handed; r maps to (|r|, 0, 0), the angular
    // momentum to the normal axis.
    const Vec3 r{pv[0], pv[1], pv[2]}, v{pv[3], pv[4], pv[5]};
    const Vec3 local = multiply(fromState, r);
    EXPECT_NEAR(local[0], norm3(r), 1e-14);
    EXPECT_NEAR(local[1], 0.0, 1e-14);
    EXPECT_NEAR(local[2], 0.0, 1e-14);
    const Vec3 h = multiply(fromState, cross(r, v));
    EXPECT_NEAR(h[2], norm3(cross(r, v)), 1e-14);
    // row(m, k) reads m[k], m[k+3], m[k+6]. First row cross second row must equal the third, so
    // the frame is right-handed.
    const Vec3 c = cross(row(fromState, 0), row(fromState, 1));
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(c[k], row(fromState, 2)[k], 1e-14);

    struct Case {
        const State6* state;
        const bool* flag;
        const State6* ns;
        std::int32_t code;
    };
    const bool flag = true;
    // No input gives 7, both a state and elements give 16, and the flag alone gives 2.
    const Case errors[] = {{nullptr, nullptr, nullptr, 7}, {&pv, nullptr, &ns, 16}, {nullptr, &flag, nullptr, 2}};
    for (const auto& e : errors) {
        Mat3 m{};
        rtnMatrix(m, e.state, e.flag, e.ns);
        EXPECT_EQ(takeError(), e.code);
    }
}

TEST_F(StateConversionsTest, LvlhPointsDownAndAlongTrack) {
    const State6 pv = pvOf(kElements);
    Mat3 m{};
    Vec3 local{};
    // r maps to (0, 0, -|r|): z points toward the centre.
    lvlhMatrix(pv, &m, &local);
    const Vec3 r{pv[0], pv[1], pv[2]}, v{pv[3], pv[4], pv[5]};
    EXPECT_NEAR(local[0], 0.0, 1e-14);
    EXPECT_NEAR(local[1], 0.0, 1e-14);
    EXPECT_NEAR(local[2], -norm3(r), 1e-14);
    const Vec3 vLocal = multiply(m, v);
    EXPECT_GT(vLocal[0], 0.0) << "x points along the motion";
    EXPECT_NEAR(vLocal[1], 0.0, 1e-14) << "y is normal to the orbit plane";
    const Vec3 c = cross(row(m, 0), row(m, 1));
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(c[k], row(m, 2)[k], 1e-14);
}

// ---------------------------------------------------------------------------
// J2 secular rates.

// A 700 km circular sun-synchronous orbit has the published inclination
// 98.19 deg; its node then turns at 360/365.2422 deg per day.
TEST_F(StateConversionsTest, J2NodeRateOfSunSynchronousOrbit) {
    const std::vector<std::string_view> names{"raan", "longan"};
    std::vector<double> rates(2);
    j2Rates({(6378.1363 + 700.0) / kDU, 0.0, 98.19 * kDeg}, std::nullopt, names, rates);
    // Converts radians per TU into degrees per day; the tolerance is 0.003 deg/day.
    const double degPerDay = rates[0] / kTU * 86400.0 / kDeg;
    EXPECT_NEAR(degPerDay, 360.0 / 365.2422, 0.003);
    // At the critical inclination the perigee stands still: the latitude-rate
    // term reduces to the mean-anomaly part K sqrt(1 - e^2)(1 - 1.5 sin^2 i).
    const double a = 1.5, e = 0.3, inc = std::acos(std::sqrt(0.2));
    j2Rates({a, e, inc}, 1e-3, names, rates);
    // K = 1.5 J2 a^-3.5 / (1 - e^2)^2 with J2 = 1e-3 passed in. With sin^2 i = 0.8 and 1 - e^2 =
    // 0.91, the rate is K sqrt(0.91) (-0.2).
    const double K = 1.5e-3 * std::pow(a, -3.5) / std::pow(1 - e * e, 2);
    EXPECT_NEAR(rates[1], K * std::sqrt(1 - e * e) * (1.0 - 1.5 * 0.8), 1e-16);

    std::vector<double> one(1);
    // An unknown rate name gives 2005; two names with one output slot give 16.
    j2Rates({a, e, inc}, std::nullopt, {std::string_view("perigee")}, one);
    EXPECT_EQ(takeError(), 2005);
    j2Rates({a, e, inc}, std::nullopt, names, one);
    EXPECT_EQ(takeError(), 16);
}

TEST_F(StateConversionsTest, J2RatePartialsMatchFiniteDifferences) {
    const State6 ns{1.3, 0.9, 0.4, 0.15, 0.12, 2.5};
    Block36 m{};
    // Partials taken from the non-singular elements alone, with the default J2.
    j2RatePartials(&ns, nullptr, nullptr, std::nullopt, m);
    // Rows 0 and 1 + 2 are the "raan" and "longan" rates of j2Rates.
    auto rates = [](const State6& x) {
        const std::vector<std::string_view> names{"raan", "longan"};
        std::vector<double> r(2);
        // Maps ns (a, i, RAAN, xi, eta, lambda) to the (a, e, i) of j2Rates, with e = hypot(xi,
        // eta).
        j2Rates({x[0], std::hypot(x[3], x[4]), x[1]}, std::nullopt, names, r);
        return r;
    };
    const double h = 1e-6;
    for (int j = 0; j < 6; ++j) {
        State6 p = ns, q = ns;
        p[j] += h;
        q[j] -= h;
        const auto rp = rates(p), rq = rates(q);
        const double dRaan = (rp[0] - rq[0]) / (2 * h), dLongan = (rp[1] - rq[1]) / (2 * h);
        EXPECT_NEAR(m[0][j], dRaan, 1e-8) << j;
        EXPECT_NEAR(m[1][j] + m[2][j], dLongan, 1e-8) << j;
    }
    const State6 pv = pvOf(kElements);
    j2RatePartials(nullptr, &pv, nullptr, std::nullopt, m);
    EXPECT_EQ(takeError(), 2);
    j2RatePartials(&ns, &pv, nullptr, std::nullopt, m);
    EXPECT_EQ(takeError(), 16);
}

// ---------------------------------------------------------------------------
// Element Jacobians.

TEST_F(StateConversionsTest, CartesianJacobiansMatchCentralDifferences) {
    const double h = 1e-6;
    {
        const State6 pv = pvOf(kElements);
        // The eccentric anomaly that cartesianByKeplerian takes with the state, for e = 0.2 and M
        // = 2.5.
        const double E = keplerFixedPoint(kElements[1], kElements[5]);
        Matrix66 J{};
        cartesianByKeplerian(kElements, pv, E, J);
        expectMatricesNear(J, centralDifferences([](const State6& x) { return pvOf(x); }, kElements, h), 1e-8,
                           "Keplerian");
    }
    auto nsState = [](const State6& x) {
        State6 pv{};
        nsToPV(x, pv);
        return pv;
    };
    // The second set has xi = eta = 0, a circular orbit the non-singular Jacobian must still
    // handle.
    for (const State6 ns : {State6{1.3, 0.9, 0.4, 0.15, 0.12, 2.5}, State6{1.1, 0.5, 2.0, 0.0, 0.0, 4.0}}) {
        State6 pv = nsState(ns);
        // The generalized eccentric longitude that matches ns, passed along with the state.
        const double F = SolveGeneralizedKeplerEquation(ns[3], ns[4], ns[5]);
        Matrix66 J{};
        cartesianByNonSingular(ns, pv, F, J);
        expectMatricesNear(J, centralDifferences(nsState, ns, h), 1e-8, "non-singular");
    }
    State6 eq{};
    kepToEq(kElements, eq);
    Matrix66 J{};
    cartesianByEquinoctial(eq, J);
    // The reference goes from equinoctial elements through Keplerian elements to the state.
    auto eqState = [](const State6& x) {
        State6 kep{};
        eq2kepChecked(x, kep);
        return pvOf(kep);
    };
    expectMatricesNear(J, centralDifferences(eqState, eq, h), 1e-8, "equinoctial");
    EXPECT_EQ(callChainState().errCode, 0);
}

TEST_F(StateConversionsTest, ElementPartialsMatchCentralDifferences) {
    struct Case {
        std::int32_t type;
        State6 kep;
        double GM;
    };
    // The third case is in km with Earth's GM; the fourth is near-circular and low-inclination.
    const Case cases[] = {{kStateKeplerian, kElements, 1.0},
                          {kStateNonSingular, kElements, 1.0},
                          {kStateKeplerian, {7000.0, 0.01, 1.7, 3.0, 0.5, 5.0}, 398600.4415},
                          {kStateNonSingular, {1.05, 0.001, 0.2, 1.0, 0.5, 0.3}, 1.0}};
    for (const auto& c : cases) {
        const State6 pv = pvOf(c.kep, c.GM);
        Block63 dr{}, dv{};
        elementPartials(pv, c.type, &dr, &dv, c.GM);
        ASSERT_EQ(callChainState().errCode, 0);
        auto elements = [&](const State6& x) {
            State6 kep = kepOf(x, c.GM);
            if (c.type == kStateNonSingular) {
                State6 ns{};
                kepToNs(kep, ns);
                return ns;
            }
            return kep;
        };
        // Steps are scaled by |r| or |v|; for a 7000 km orbit the position step is 7e-3 km.
        const double scale = norm3({pv[0], pv[1], pv[2]});
        const double speed = norm3({pv[3], pv[4], pv[5]});
        for (int j = 0; j < 6; ++j) {
            const double h = 1e-6 * (j < 3 ? scale : speed);
            State6 p = pv, q = pv;
            p[j] += h;
            q[j] -= h;
            const State6 ep = elements(p), eq = elements(q);
            for (int k = 0; k < 6; ++k) {
                const double fd = (ep[k] - eq[k]) / (2 * h);
                const double analytic = j < 3 ? dr[k][j] : dv[k][j - 3];
                // Relative to the derivative and to the element's own scale per
                // unit of the component (the differences lose accuracy where
                // small e makes omega and M steep).
                const double tol =
                    1e-7 * (std::abs(fd) + (k == 0 ? c.kep[0] : 1.0) / (j < 3 ? scale : speed));
                EXPECT_NEAR(analytic, fd, tol) << "type " << c.type << " element " << k << " component " << j;
            }
        }
    }
    Block63 dr{};
    // The equinoctial type is not handled here and gives code 2, with the velocity block left
    // null.
    elementPartials(pvOf(kElements), kStateEquinoctial, &dr, nullptr);
    EXPECT_EQ(takeError(), 2);
}

}  // namespace
}  // namespace navlo
