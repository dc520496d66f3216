// Products of matrices with known exact zeros and ones: the same doubles as
// the full product of numeric/vector_helpers.hpp, in every chain the
// Earth-rotation code forms, over angles of every size.
#include "numeric/known_pattern_matrix.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <type_traits>

#include "numeric/vector_helpers.hpp"

namespace navlo {
namespace {

Mat3 fullX(double a) { return {1.0, 0.0, 0.0, 0.0, std::cos(a), -std::sin(a), 0.0, std::sin(a), std::cos(a)}; }
Mat3 fullY(double a) { return {std::cos(a), 0.0, std::sin(a), 0.0, 1.0, 0.0, -std::sin(a), 0.0, std::cos(a)}; }
Mat3 fullZ(double a) { return {std::cos(a), -std::sin(a), 0.0, std::sin(a), std::cos(a), 0.0, 0.0, 0.0, 1.0}; }

void expectSameDoubles(const Mat3& expected, const Mat3& actual, const char* chain, double angle) {
    for (int k = 0; k < 9; ++k) EXPECT_EQ(expected[k], actual[k]) << chain << " element " << k << " angle " << angle;
}

TEST(KnownPatternMatrix, ProductsAreTheFullProductsToTheBit) {
    // Small angles (pole, nutation), precession-sized and whole-turn angles,
    // negative ones, and the exact quarter turn whose cosine is not zero.
    const double angles[] = {1.3e-6, -4.2e-5, 3.7e-3, -0.0127, 0.41, 1.5707963267948966, 2.9, -5.1, 6.2};
    for (const double a : angles) {
        const double b = 0.77 * a + 0.3, c = -1.9 * a + 1e-4;
        const RotationXMatrix x{fullX(a)};
        const RotationYMatrix y{fullY(b)};
        const RotationZMatrix z{fullZ(c)};
        // The pole: R2 R1; nutation: R1 (R2 R3); precession: R3 (R2 R3).
        expectSameDoubles(multiply(x.m, y.m), (x * y).m, "X Y", a);
        expectSameDoubles(multiply(y.m, x.m), (y * x).m, "Y X", a);
        const Mat3 yz = multiply(y.m, z.m);
        expectSameDoubles(yz, (y * z).m, "Y Z", a);
        expectSameDoubles(multiply(x.m, yz), (x * (y * z)).m, "X (Y Z)", a);
        const RotationZMatrix z2{fullZ(-a)};
        expectSameDoubles(multiply(z2.m, yz), (z2 * (y * z)).m, "Z (Y Z)", a);
        // Full chain W (R (N P)).
        const Mat3 n = multiply(x.m, yz);
        const Mat3 p = multiply(z2.m, yz);
        const Mat3 np = multiply(n, p);
        const FullMatrix npKnown{(x * (y * z) * (z2 * (y * z))).m};
        expectSameDoubles(np, npKnown.m, "N P", a);
        const Mat3 w = multiply(y.m, x.m);
        const RotationZMatrix r{fullZ(4.0 * a)};
        expectSameDoubles(multiply(w, multiply(r.m, np)), ((y * x) * (r * npKnown)).m, "W (R (N P))", a);
    }
}

TEST(KnownPatternMatrix, PatternsFollowTheFactors) {
    // R1 R1 keeps the first axis, R3 R3 the third; R1 R2 has one structural
    // zero, at (0, 1), and R2 R1 (the pole matrix) at (1, 0).
    using XX = decltype(RotationXMatrix{} * RotationXMatrix{});
    using ZZ = decltype(RotationZMatrix{} * RotationZMatrix{});
    using XY = decltype(RotationXMatrix{} * RotationYMatrix{});
    using YX = decltype(RotationYMatrix{} * RotationXMatrix{});
    EXPECT_TRUE((std::is_same_v<XX, RotationXMatrix>));
    EXPECT_TRUE((std::is_same_v<ZZ, RotationZMatrix>));
    EXPECT_TRUE((std::is_same_v<XY, KnownPatternMatrix<0b000001000u, 0u>>));
    EXPECT_TRUE((std::is_same_v<YX, KnownPatternMatrix<0b000000010u, 0u>>));
    EXPECT_EQ(multiply(fullX(0.3), fullY(0.2))[3], 0.0);
    EXPECT_EQ(multiply(fullY(0.2), fullX(0.3))[1], 0.0);
}

}  // namespace
}  // namespace navlo
