// Measurement partials against central finite differences of the project's
// own observation computations and element conversions, and the element
// transition against the secular J2 / exponential-drag model it linearises
// (rates in their textbook form, I0 from the standard library).
#include "od/measurement_partials.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "access/observations.hpp"
#include "numeric/orbital_elements.hpp"
#include "objects/satellite.hpp"
#include "propagation/atmosphere.hpp"
#include "test_support.hpp"
#include "time/time_series.hpp"

namespace navlo {
namespace {

constexpr double kJ2 = 0.001082629989;

class MeasurementPartialsTest : public test::DiagnosticsFixture {
protected:
    void SetUp() override {
        test::DiagnosticsFixture::SetUp();
        resetAtmosphere();
        auto& atmosphere = atmosphereState();
        atmosphere.prepared = true;
        atmosphere.R0 = 1.06;
        atmosphere.H = 0.01;
    }
    void TearDown() override {
        resetAtmosphere();
        test::DiagnosticsFixture::TearDown();
    }
};

// A satellite whose store holds the same cartesian state at four epochs, so
// that every query inside returns that state.
TYPE_SATELLITE fixedSatellite(const State6& state) {
    TYPE_SATELLITE sat;
    std::vector<double> table;
    for (int k = 0; k < 4; ++k) {
        table.insert(table.end(), {60000.0, 60.0 * k});
        table.insert(table.end(), state.begin(), state.end());
    }
    sat.setEph(kEleCartesian, 4, table);
    return sat;
}

// The observation row that the satellite-to-satellite (or satellite-alone)
// computation gives for the states, at one epoch.
std::vector<double> observed(std::int32_t obsType, const State6& target, const State6& observer, bool alone) {
    TYPE_TIMESERIES series;
    series.createSeries(test::utc(60000.0, 90.0), 60.0, 1);
    TYPE_ACCESS access;
    access.init({.obsType = obsType});
    const TYPE_SATELLITE t = fixedSatellite(target);
    if (alone) {
        calObsData3(series, t, access, true);
    } else {
        calObsData2(series, t, fixedSatellite(observer), access, true);
    }
    EXPECT_EQ(access.nData, 1) << "no line of sight in the fixture";
    return access.data;
}

const State6 kTarget{1.3, 0.4, 0.6, -0.2, 0.7, 0.3};
const State6 kObserver{0.5, 3.0, 1.0, -0.6, -0.3, 0.2};  // line of sight 1.48 DU from the centre

TEST_F(MeasurementPartialsTest, ObservationPartialsMatchDifferencesOfTheObservationCode) {
    struct Case {
        std::int32_t obsType;
        bool alone;
        std::vector<int> rows;  // rows with a closed form (type 12: range and range rate)
    };
    const Case cases[] = {{11, false, {0, 1}},          {12, false, {2, 3}},       {13, false, {0}},
                          {14, false, {0, 1, 2, 3, 4, 5}}, {14, true, {0, 1, 2, 3, 4, 5}},
                          {15, true, {0, 1, 2}},         {17, false, {0, 1}}};
    for (const auto& c : cases) {
        test::ConsoleCapture console;
        ObsPartials D{};
        const std::int32_t nPe = static_cast<std::int32_t>(observed(c.obsType, kTarget, kObserver, c.alone).size());
        calDYDR(c.obsType, kTarget, kObserver, nPe, D);
        const std::vector<double> y0 = observed(c.obsType, kTarget, kObserver, c.alone);
        const double h = 1e-6;
        for (int j = 0; j < 6; ++j) {
            State6 plus = kTarget, minus = kTarget;
            plus[j] += h;
            minus[j] -= h;
            const auto yp = observed(c.obsType, plus, kObserver, c.alone);
            const auto ym = observed(c.obsType, minus, kObserver, c.alone);
            for (const int k : c.rows) {
                double fd = (yp[k] - ym[k]) / (2 * h);
                if (c.obsType == 11 && k == 0) fd *= std::cos(y0[1]);  // the RA row carries cos(dec)
                EXPECT_NEAR(D[k][j], fd, 1e-6 * std::max(1.0, std::abs(fd)))
                    << "type " << c.obsType << " row " << k << " column " << j;
            }
        }
        if (c.obsType == 12) {
            for (int j = 0; j < 6; ++j) EXPECT_EQ(D[0][j] + D[1][j], 0.0);
            EXPECT_NE(console.text().find("unfinished part! @subroutine calculateDYDR_Ah"), std::string::npos);
        }
    }
}

TEST_F(MeasurementPartialsTest, ObservationPartialsOfSimpleGeometries) {
    ObsPartials D{};
    calDYDR(13, {2, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0}, 1, D);
    EXPECT_EQ(D[0], (std::array<double, 6>{1, 0, 0, 0, 0, 0}));
    // Line of sight along +y at range 2: RA row (-1, 0, 0)/rho, Dec row (0, 0, 1)/rho.
    calDYDR(11, {1, 2, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0}, 2, D);
    for (int j = 0; j < 6; ++j) {
        EXPECT_NEAR(D[0][j], j == 0 ? -0.5 : 0.0, 1e-16);
        EXPECT_NEAR(D[1][j], j == 2 ? 0.5 : 0.0, 1e-16);
    }
    // Relative velocity perpendicular to the line of sight: range-rate row (nu/rho, u).
    calDYDR(17, {3, 0, 0, 0, 0.4, 0}, {1, 0, 0, 0, 0, 0}, 2, D);
    EXPECT_EQ(D[1], (std::array<double, 6>{0, 0.2, 0, 1, 0, 0}));
    // Type 15: identity in the position columns only.
    calDYDR(15, kTarget, kObserver, 3, D);
    for (int k = 0; k < 3; ++k) {
        for (int j = 0; j < 6; ++j) EXPECT_EQ(D[k][j], (j == k) ? 1.0 : 0.0);
    }
    for (const std::int32_t type : {16, 18}) {
        test::ConsoleCapture console;
        ObsPartials Z{};
        calDYDR(type, kTarget, kObserver, 2, Z);
        EXPECT_EQ(console.lines().at(0), " error@calDYDR");
        EXPECT_NE(console.lines().at(1).find("unknown observational type:"), std::string::npos);
        EXPECT_NE(console.lines().at(1).find(std::to_string(type)), std::string::npos);
        EXPECT_EQ(Z[0], (std::array<double, 6>{}));
    }
}

TEST_F(MeasurementPartialsTest, ElementJacobiansMatchDifferencesOfTheElementConversions) {
    struct Case {
        std::int32_t eleType;
        State6 elements;
        std::function<State6(const State6&)> toCartesian;
    };
    State6 eq{};
    kepToEq({1.3, 0.2, 0.9, 0.4, 1.1, 2.5}, eq);
    const Case cases[] = {
        {kEleKeplerian, {1.3, 0.2, 0.9, 0.4, 1.1, 2.5}, kep2cart},
        {kEleKeplerian, {1.05, 0.001, 1.7, 5.0, 0.3, 6.1}, kep2cart},
        {kEleNonSingular, {1.3, 0.9, 0.4, 0.15, 0.12, 2.5}, ns2cart},
        {kEleNonSingular, {1.1, 0.5, 2.0, 0.0, 0.0, 4.0}, ns2cart},  // circular: finite J
        {kEleEquinoctial, eq, eq2cart},
        {kEleCartesian, kTarget, [](const State6& x) { return x; }},
    };
    for (const auto& c : cases) {
        Matrix66 J{};
        calDRDE(c.eleType, c.elements, J);
        const double h = 1e-6;
        for (int j = 0; j < 6; ++j) {
            State6 plus = c.elements, minus = c.elements;
            plus[j] += h;
            minus[j] -= h;
            const State6 fp = c.toCartesian(plus), fm = c.toCartesian(minus);
            for (int k = 0; k < 6; ++k) {
                const double fd = (fp[k] - fm[k]) / (2 * h);
                ASSERT_TRUE(std::isfinite(J[k][j]));
                EXPECT_NEAR(J[k][j], fd, 1e-6 * std::max(1.0, std::abs(fd)))
                    << "type " << c.eleType << " e " << c.elements[1] << " entry " << k << "," << j;
            }
        }
    }
}

// The secular model the transition linearises, in textbook form:
// Omega dot = -3/2 n J2 cos i / p^2, omega dot = 3/4 n J2 (5 cos^2 i - 1) / p^2,
// M2 dot = 3/4 n J2 sqrt(1 - e^2)(3 cos^2 i - 1) / p^2; a decays at
// -sqrt(a) exp((R0 - a)/H) I0(a e / H) per unit drag parameter B, and M gains
// the integral of the mean motion change, -3/4 (n/a) adot dt^2.
struct Rates {
    double n, node, perigee, mean, aDot, meanDrag;
};

Rates textbookRates(double a, double e, double inc, double B, double dt) {
    const double n = std::pow(a, -1.5), p = a * (1 - e * e), c = std::cos(inc);
    const auto& atm = atmosphereState();
    const double aDot = -std::sqrt(a) * std::exp((atm.R0 - a) / atm.H) * std::cyl_bessel_i(0.0, a * e / atm.H) * B;
    return {n, -1.5 * n * kJ2 * c / (p * p), 0.75 * n * kJ2 * (5 * c * c - 1) / (p * p),
            0.75 * n * kJ2 * std::sqrt(1 - e * e) * (3 * c * c - 1) / (p * p), aDot, -0.75 * (n / a) * aDot * dt * dt};
}

using Values7 = std::array<double, 7>;

Values7 secularModel(std::int32_t eleType, const Values7& x, double dt) {
    Values7 y = x;
    if (eleType == kEleKeplerian) {
        const Rates r = textbookRates(x[0], x[1], x[2], x[6], dt);
        y[0] += dt * r.aDot;
        y[3] += dt * r.node;
        y[4] += dt * r.perigee;
        y[5] += dt * (r.n + r.mean) + r.meanDrag;
    } else if (eleType == kEleNonSingular) {
        const Rates r = textbookRates(x[0], std::hypot(x[3], x[4]), x[1], x[6], dt);
        y[0] += dt * r.aDot;
        y[2] += dt * r.node;
        y[3] -= dt * x[4] * r.perigee;
        y[4] += dt * x[3] * r.perigee;
        y[5] += dt * (r.n + r.perigee + r.mean) + r.meanDrag;
    } else {
        const double inc = 2 * std::asin(std::hypot(x[3], x[4]));
        const Rates r = textbookRates(x[0], std::hypot(x[1], x[2]), inc, x[6], dt);
        const double varpi = r.node + r.perigee;
        y[0] += dt * r.aDot;
        y[1] -= dt * x[2] * varpi;
        y[2] += dt * x[1] * varpi;
        y[3] -= dt * x[4] * r.node;
        y[4] += dt * x[3] * r.node;
        y[5] += dt * (r.n + varpi + r.mean) + r.meanDrag;
    }
    return y;
}

TEST_F(MeasurementPartialsTest, ElementTransitionMatchesDifferencesOfTheSecularModel) {
    State6 eq{};
    kepToEq({1.1, 0.1, 0.9, 0.4, 1.1, 2.5}, eq);
    struct Case {
        std::int32_t eleType;
        State6 elements;
    };
    const Case cases[] = {{kEleKeplerian, {1.1, 0.1, 0.9, 0.4, 1.1, 2.5}},
                          {kEleNonSingular, {1.1, 0.9, 0.4, 0.08, -0.06, 2.5}},
                          {kEleEquinoctial, eq}};
    const double dt = 500.0;  // TU, about 4.7 days
    for (const auto& c : cases) {
        Matrix88 Phi{};
        calElementSTM(c.eleType, c.elements, dt, true, false, Phi);
        Values7 x{};
        std::copy(c.elements.begin(), c.elements.end(), x.begin());
        x[6] = 0.0;  // drag parameter: the transition is the derivative at the estimate
        for (int j = 0; j < 7; ++j) {
            const double h = 1e-6;
            Values7 plus = x, minus = x;
            plus[j] += h;
            minus[j] -= h;
            const Values7 yp = secularModel(c.eleType, plus, dt), ym = secularModel(c.eleType, minus, dt);
            for (int k = 0; k < 7; ++k) {
                const double fd = (yp[k] - ym[k]) / (2 * h);
                // 1e-6 relative, plus the rounding of the difference quotient
                // (the sixth value grows to n dt, about 400 rad).
                const double rounding = 4e-16 * std::abs(yp[k]) / h;
                EXPECT_NEAR(Phi[k][j], fd, 1e-6 * std::max(1e-3, std::abs(fd)) + rounding)
                    << "type " << c.eleType << " entry " << k << "," << j;
            }
        }
        for (int k = 0; k < 8; ++k) EXPECT_EQ(Phi[7][k], 0.0) << "SRP row without the SRP flag";
    }
}

TEST_F(MeasurementPartialsTest, ElementTransitionSpecialCases) {
    const State6 kep{1.1, 0.0, 0.9, 0.4, 1.1, 2.5};
    Matrix88 Phi{};
    // At t0 the 7x7 block is the identity whatever the flags.
    calElementSTM(kEleKeplerian, kep, 0.0, true, false, Phi);
    for (int k = 0; k < 8; ++k) {
        for (int j = 0; j < 8; ++j) EXPECT_EQ(Phi[k][j], (k == j && k < 7) ? 1.0 : 0.0) << k << "," << j;
    }
    // Circular orbit: I0 = 1, so Phi(1, 7) = -dt sqrt(a) exp((R0 - a)/H).
    calElementSTM(kEleKeplerian, kep, 100.0, true, false, Phi);
    EXPECT_NEAR(Phi[0][6], -100.0 * std::sqrt(1.1) * std::exp((1.06 - 1.1) / 0.01), 1e-15);
    // Drag off: column 7 is that of the identity, whatever the atmosphere.
    calElementSTM(kEleNonSingular, {1.1, 0.9, 0.4, 0.01, 0.0, 2.5}, 100.0, false, false, Phi);
    for (int k = 0; k < 8; ++k) EXPECT_EQ(Phi[k][6], k == 6 ? 1.0 : 0.0);
    // SRP flag: Phi(8, 8) = 1 and a note; cartesian elements leave the rest zero.
    test::ConsoleCapture console;
    calElementSTM(kEleCartesian, kTarget, 100.0, true, true, Phi);
    EXPECT_EQ(console.text(), " unfinished part!\n");
    for (int k = 0; k < 8; ++k) {
        for (int j = 0; j < 8; ++j) EXPECT_EQ(Phi[k][j], (k == 7 && j == 7) ? 1.0 : 0.0);
    }
}

TEST_F(MeasurementPartialsTest, BesselSeriesMatchesTheStandardLibrary) {
    for (const double x : {0.0, 0.1, 1.0, 5.5, 20.0}) {
        EXPECT_NEAR(besselI0Series(x), std::cyl_bessel_i(0.0, 2 * x), 1e-13 * std::cyl_bessel_i(0.0, 2 * x)) << x;
    }
}

}  // namespace
}  // namespace navlo
