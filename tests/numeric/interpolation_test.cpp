#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <random>

#include "numeric/interpolation.hpp"

namespace navlo {
namespace {

double cubic(double x) { return 2.5 - 1.25 * x + 0.5 * x * x - 0.125 * x * x * x; }

TEST(Lagrange, FourNodesReproduceACubicAtEveryQueryPoint) {
    // unordered, unevenly spaced nodes
    const double x[] = {3.0, -1.0, 0.5, 7.25};
    double y[4];
    for (int l = 0; l < 4; ++l) y[l] = cubic(x[l]);
    const double xq[] = {-2.0, 0.0, 1.7, 4.4, 9.0};
    double yq[5];
    lagrange(4, x, y, 5, xq, yq);
    for (int j = 0; j < 5; ++j) EXPECT_NEAR(yq[j], cubic(xq[j]), 1e-12 * (1 + std::abs(cubic(xq[j])))) << xq[j];
}

TEST(Lagrange, AQueryAtANodeReturnsTheNodeValue) {
    const double x[] = {60000.0, 60000.5, 60001.0, 60001.5};
    const double y[] = {0.7390851332151607, -1.0e-3, 12345.678, 3.0};
    double yq[4];
    lagrange(4, x, y, 4, x, yq);
    for (int l = 0; l < 4; ++l) EXPECT_DOUBLE_EQ(yq[l], y[l]) << l;
}

TEST(Lagrange, OtherNodeCountsGiveTheMatchingPolynomialDegree) {
    const double x2[] = {1.0, 3.0};
    const double y2[] = {10.0, 20.0};
    const double q = 2.5;
    double out = 0.0;
    lagrange(2, x2, y2, 1, &q, &out);
    EXPECT_DOUBLE_EQ(out, 17.5);

    // five nodes reproduce a quartic
    const double x5[] = {0.0, 1.0, 2.0, 3.0, 4.0};
    double y5[5];
    for (int l = 0; l < 5; ++l) y5[l] = std::pow(x5[l], 4) - x5[l];
    const double q5 = 2.5;
    lagrange(5, x5, y5, 1, &q5, &out);
    EXPECT_NEAR(out, std::pow(2.5, 4) - 2.5, 1e-12);

    // no query points: nothing is written
    double untouched = -7.0;
    lagrange(4, x5, y5, 0, &q5, &untouched);
    EXPECT_EQ(untouched, -7.0);
}

TEST(Lagrange, FourNodeBasisGivesTheSameBitsAsTheGeneralRoutine) {
    const std::array<double, 4> x{60808.0, 60808.000694444445, 60808.00138888889, 60808.00208333333};
    const std::array<double, 4> y{0.8123456789, 0.8234567891, 0.8301234567, 0.8355555555};
    for (double q : {60808.0003, 60808.0012345, 60808.002, 60807.9999}) {
        double expected = 0.0;
        lagrange(4, x.data(), y.data(), 1, &q, &expected);
        const double actual = lagrangeEval4(lagrangeBasis4(x, q), y);
        EXPECT_EQ(std::memcmp(&actual, &expected, sizeof(double)), 0) << q;
    }
}

// The six components of a state at once (in vector lanes where the processor
// has them) give the general routine's bits for each component, signed zeros
// included, over many random states and query points.
TEST(Lagrange, FourNodeStateGivesTheGeneralRoutinesBitsForEveryComponent) {
    std::mt19937_64 random(4);
    std::uniform_real_distribution<double> value(-42164.0, 42164.0), offset(-0.5, 3.5);
    const std::array<double, 4> x{60808.0, 60808.000694444445, 60808.00138888889, 60808.00208333333};
    std::array<std::array<double, 6>, 4> nodes{};
    for (int trial = 0; trial < 20000; ++trial) {
        for (auto& node : nodes) {
            for (double& v : node) v = value(random);
        }
        if (trial % 7 == 0) nodes = {};  // all zero: the sum's sign of zero
        if (trial % 11 == 0) nodes[0][3] = -0.0;
        const double q = x[0] + offset(random) * (x[1] - x[0]);
        const State6 state = fourNodeState(lagrangeBasis4(x, q), {nodes[0].data(), nodes[1].data(),
                                                                  nodes[2].data(), nodes[3].data()});
        for (int c = 0; c < 6; ++c) {
            const std::array<double, 4> y{nodes[0][c], nodes[1][c], nodes[2][c], nodes[3][c]};
            double expected = 0.0;
            lagrange(4, x.data(), y.data(), 1, &q, &expected);
            ASSERT_EQ(std::memcmp(&state[c], &expected, sizeof(double)), 0) << "trial " << trial << " component " << c;
        }
    }
}

TEST(Lagrange, FourNodeWindowTakesOneRecordEachSideAndTheEndFours) {
    struct Case {
        std::int32_t o, n, start;
    };
    // o: 0-based index of the record before the query; start: first of four records, 0-based
    const Case cases[] = {
        {0, 10, 0}, {1, 10, 0},  // between records 1-2 and 2-3 (1-based): records 1-4
        {2, 10, 1}, {5, 10, 4},  // one before and one after
        {7, 10, 6},              // between records 8 and 9: records 7-10
        {8, 10, 6}, {9, 10, 6},  // between the last two, and at the last record: the last four
        {0, 4, 0},  {1, 4, 0},  {2, 4, 0}, {3, 4, 0},
        {2, 5, 1},  {3, 5, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(fourNodeWindowStart(c.o, c.n), c.start) << c.o << " of " << c.n;
}

}  // namespace
}  // namespace navlo
