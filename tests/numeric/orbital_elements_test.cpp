#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "numeric/orbital_elements.hpp"

namespace navlo {
namespace {

constexpr double kPi = std::numbers::pi;

struct Kepler {
    double a, e, i, raan, omega, M;
    State6 state() const { return {a, e, i, raan, omega, M}; }
};

// Independent reference: Kepler's equation solved to convergence, the state
// built from the true anomaly in the perifocal frame and rotated by
// R3(-raan) R1(-i) R3(-omega) (gravitational parameter 1).
State6 referenceCartesian(const Kepler& k) {
    double E = k.M;
    for (int it = 0; it < 100; ++it) E -= (E - k.e * std::sin(E) - k.M) / (1.0 - k.e * std::cos(E));
    const double nu = 2.0 * std::atan2(std::sqrt(1.0 + k.e) * std::sin(E / 2), std::sqrt(1.0 - k.e) * std::cos(E / 2));
    const double p = k.a * (1.0 - k.e * k.e);
    const double r = p / (1.0 + k.e * std::cos(nu));
    const double pf[6] = {r * std::cos(nu), r * std::sin(nu), 0.0, -std::sin(nu) / std::sqrt(p),
                          (k.e + std::cos(nu)) / std::sqrt(p), 0.0};
    auto rotate = [&](const double* v, double* out) {
        // R3(-omega)
        const double x1 = std::cos(k.omega) * v[0] - std::sin(k.omega) * v[1];
        const double y1 = std::sin(k.omega) * v[0] + std::cos(k.omega) * v[1];
        // R1(-i)
        const double y2 = std::cos(k.i) * y1;
        const double z2 = std::sin(k.i) * y1;
        // R3(-raan)
        out[0] = std::cos(k.raan) * x1 - std::sin(k.raan) * y2;
        out[1] = std::sin(k.raan) * x1 + std::cos(k.raan) * y2;
        out[2] = z2;
    };
    State6 cart{};
    rotate(pf, cart.data());
    rotate(pf + 3, cart.data() + 3);
    return cart;
}

void expectStateNear(const State6& actual, const State6& expected, double tol) {
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(actual[k], expected[k], tol) << "component " << k;
}

// Orbits where five Newton steps from E0 = M converge to rounding.
const Kepler kOrbits[] = {
    {1.3, 0.2, 0.9, 0.4, 1.1, 2.5},
    {1.3, 0.2, 0.9, 0.4, 1.1, -2.5},
    {1.1, 0.001, 1.7, 5.5, -2.0, 0.1},   // retrograde, RAAN beyond pi
    {6.6, 0.0003, 0.001, 3.0, 0.5, 6.0},  // nearly equatorial geostationary-like
    {1.05, 0.05, kPi / 2, 1.0, 3.0, 4.0},  // polar
};

TEST(Kep2Cart, MatchesTheTrueAnomalyConstruction) {
    for (const Kepler& k : kOrbits) {
        SCOPED_TRACE(k.a);
        expectStateNear(kep2cart(k.state()), referenceCartesian(k), 2e-14 * k.a);
    }
}

TEST(Kep2Cart, ConservesEnergyAndAngularMomentum) {
    for (const Kepler& k : kOrbits) {
        const State6 c = kep2cart(k.state());
        const double r = std::hypot(c[0], c[1], c[2]);
        const double v2 = c[3] * c[3] + c[4] * c[4] + c[5] * c[5];
        EXPECT_NEAR(v2 / 2 - 1 / r, -1 / (2 * k.a), 1e-14);  // vis-viva
        const double hz = c[0] * c[4] - c[1] * c[3];
        EXPECT_NEAR(hz, std::sqrt(k.a * (1 - k.e * k.e)) * std::cos(k.i), 1e-14);
    }
}

TEST(Cart2Kep, RecoversTheElementsOfKep2Cart) {
    // a = 1.3, e = 0.2, i = 0.9, RAAN = 0.4, omega = 1.1, M = +-2.5: the angles come back as given
    for (double M : {2.5, -2.5}) {
        const State6 kep{1.3, 0.2, 0.9, 0.4, 1.1, M};
        expectStateNear(cart2kep(kep2cart(kep)), kep, 1e-13);
    }
}

TEST(Cart2Kep, ReturnsAnglesAsAtan2GivesThem) {
    // RAAN 5.5 rad comes back as 5.5 - 2 pi; omega -2.0 stays negative
    const State6 kep{1.1, 0.001, 1.7, 5.5, -2.0, 0.1};
    const State6 back = cart2kep(kep2cart(kep));
    EXPECT_NEAR(back[3], 5.5 - 2 * kPi, 1e-13);
    EXPECT_NEAR(back[4], -2.0, 1e-10);  // e = 0.001 dilutes omega's precision
    EXPECT_NEAR(back[4] + back[5], -2.0 + 0.1, 1e-13);
    EXPECT_NEAR(back[2], 1.7, 1e-14);
    // M beyond 2 pi is reduced by kep2cart, then returned in (-pi, pi]
    const State6 wrapped = cart2kep(kep2cart({1.3, 0.2, 0.9, 0.4, 1.1, 2.5 + 4 * kPi}));
    EXPECT_NEAR(wrapped[5], 2.5, 1e-12);
}

TEST(NonSingular, RoundTripsAndKeepsTheSignOfTheMeanAnomaly) {
    const State6 kep{1.3, 0.2, 0.9, 0.4, 1.1, 2.5};
    const State6 ns = kep2ns(kep);
    EXPECT_NEAR(ns[3], 0.2 * std::cos(1.1), 1e-16);
    EXPECT_NEAR(ns[4], 0.2 * std::sin(1.1), 1e-16);
    EXPECT_DOUBLE_EQ(ns[5], 3.6);
    expectStateNear(ns2kep(ns), kep, 1e-14);

    // u < omega: M = fmod(u - omega, 2 pi) stays negative
    const State6 behind = ns2kep({1.3, 0.9, 0.4, 0.2 * std::cos(1.1), 0.2 * std::sin(1.1), 0.5});
    EXPECT_NEAR(behind[4], 1.1, 1e-14);
    EXPECT_NEAR(behind[5], -0.6, 1e-14);
    // omega from the lower half plane comes back in [pi, 2 pi)
    const State6 low = ns2kep({1.3, 0.9, 0.4, 0.2 * std::cos(-1.0), 0.2 * std::sin(-1.0), 9.0});
    EXPECT_NEAR(low[4], 2 * kPi - 1.0, 1e-14);
    EXPECT_NEAR(low[5], std::fmod(9.0 - (2 * kPi - 1.0), 2 * kPi), 1e-14);
    // circular: omega 0, M = fmod(u, 2 pi)
    const State6 circular = ns2kep({1.3, 0.9, 0.4, 0.0, 0.0, 7.0});
    EXPECT_EQ(circular[1], 0.0);
    EXPECT_EQ(circular[4], 0.0);
    EXPECT_NEAR(circular[5], 7.0 - 2 * kPi, 1e-15);

    // through cartesian
    const State6 viaCart = cart2ns(ns2cart(ns));
    for (int k = 0; k < 5; ++k) EXPECT_NEAR(viaCart[k], ns[k], 1e-13) << k;
    EXPECT_NEAR(std::remainder(viaCart[5] - ns[5], 2 * kPi), 0.0, 1e-13);
}

// Equinoctial elements written out from their definition.
State6 equinoctialOf(const Kepler& k) {
    const double lp = k.raan + k.omega;
    return {k.a, k.e * std::cos(lp), k.e * std::sin(lp), std::sin(k.i / 2) * std::cos(k.raan),
            std::sin(k.i / 2) * std::sin(k.raan), lp + k.M};
}

TEST(Equinoctial, Eq2KepRecoversTheNodeInEveryQuadrant) {
    struct Case {
        Kepler k;
        double raanExpected;
    };
    const Case cases[] = {
        {{1.3, 0.2, 0.9, 2.0, 1.1, 2.5}, 2.0},             // p < 0: atan + pi
        {{1.3, 0.2, 0.9, 0.4, 1.1, 2.5}, 0.4},             // first quadrant
        {{1.3, 0.2, 0.9, 3.5, 1.1, 0.5}, 3.5},             // third quadrant, p < 0
        {{1.3, 0.2, 0.9, 5.5, 0.3, 0.2}, 5.5 - 2 * kPi},   // fourth quadrant: atan is negative
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.k.raan);
        const State6 kep = eq2kep(equinoctialOf(c.k));
        EXPECT_NEAR(kep[0], c.k.a, 0.0);
        EXPECT_NEAR(kep[1], c.k.e, 1e-15);
        EXPECT_NEAR(kep[2], c.k.i, 1e-14);
        EXPECT_NEAR(kep[3], c.raanExpected, 1e-14);
        // omega and M may differ by whole turns; the state is the same
        EXPECT_NEAR(std::remainder(kep[4] - c.k.omega, 2 * kPi), 0.0, 1e-14);
        EXPECT_NEAR(std::remainder(kep[4] + kep[5] - c.k.omega - c.k.M, 2 * kPi), 0.0, 1e-13);
        expectStateNear(eq2cart(equinoctialOf(c.k)), referenceCartesian(c.k), 1e-13);
    }
}

TEST(Equinoctial, NonSingularRoundTrip) {
    const State6 ns = kep2ns({1.3, 0.2, 0.9, 2.0, 1.1, 2.5});
    const State6 eq = ns2eq(ns);
    const State6 expectedEq = equinoctialOf({1.3, 0.2, 0.9, 2.0, 1.1, 2.5});
    expectStateNear(eq, expectedEq, 1e-14);
    expectStateNear(eq2ns(eq), ns, 1e-14);
}

TEST(Equinoctial, CircularEquatorialOrbitGivesAFiniteState) {
    // e = 0 and i = 0: no node and no perigee; the position follows the mean longitude.
    const double lambda = 1.2;
    const State6 cart = eq2cart({1.5, 0.0, 0.0, 0.0, 0.0, lambda});
    const State6 expected{1.5 * std::cos(lambda), 1.5 * std::sin(lambda), 0.0,
                          -std::sin(lambda) / std::sqrt(1.5), std::cos(lambda) / std::sqrt(1.5), 0.0};
    expectStateNear(cart, expected, 1e-14);
    const State6 ns = eq2ns({1.5, 0.0, 0.0, 0.0, 0.0, lambda});
    expectStateNear(ns, {1.5, 0.0, 0.0, 0.0, 0.0, lambda}, 0.0);
}

}  // namespace
}  // namespace navlo
