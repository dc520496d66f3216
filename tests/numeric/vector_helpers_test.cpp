#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "numeric/canonical_units.hpp"
#include "numeric/vector_helpers.hpp"

namespace navlo {
namespace {

TEST(CanonicalUnits, ImplyTheEarthGravitationalParameterAndConsistentReciprocals) {
    // GM = DU^3 / TU^2 = 398600.4415 km^3/s^2 (GGM03S/EGM value) and VU = DU/TU.
    EXPECT_NEAR(kDU * kDU * kDU / (kTU * kTU), 398600.4415, 1e-8);
    EXPECT_NEAR(kDU / kTU, kVU, 1e-15);
    EXPECT_NEAR(kDU * kInverseDU, 1.0, 1e-16);
    EXPECT_NEAR(kVU * kInverseVU, 1.0, 1e-16);
    EXPECT_NEAR(kTU * kInverseTU, 1.0, 1e-16);
    EXPECT_NEAR(kRadiansPerDegree, std::numbers::pi / 180.0, 1e-18);
    EXPECT_NEAR(kDegreesPerRadian * kRadiansPerDegree, 1.0, 1e-16);
}

TEST(CanonicalUnits, EdgeConversionsScaleEachComponentAndRoundTrip) {
    const State6 kepKm{7000.0, 0.01, 98.0, 30.0, 45.0, 270.0};
    const State6 kep = kepToCanonical(kepKm);
    EXPECT_DOUBLE_EQ(kep[0], 7000.0 / 6378.1363);
    EXPECT_EQ(kep[1], 0.01);
    EXPECT_DOUBLE_EQ(kep[2], 98.0 * std::numbers::pi / 180.0);
    EXPECT_DOUBLE_EQ(kep[5], 1.5 * std::numbers::pi);
    const State6 back = kepToExternal(kep);
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(back[k], kepKm[k], 1e-12 * std::abs(kepKm[k])) << k;

    const State6 cartKm{-4000.0, 5000.0, 1000.0, -5.0, -4.0, 3.5};
    const State6 cart = cartToCanonical(cartKm);
    EXPECT_DOUBLE_EQ(cart[1], 5000.0 / 6378.1363);
    EXPECT_DOUBLE_EQ(cart[4], -4.0 / 7.905366149846076);
    const State6 cartBack = cartToExternal(cart);
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(cartBack[k], cartKm[k], 1e-12 * std::abs(cartKm[k])) << k;
}

TEST(VectorHelpers, CrossFollowsTheRightHandRuleAndIsOrthogonal) {
    EXPECT_EQ(cross({1, 0, 0}, {0, 1, 0}), (Vec3{0, 0, 1}));
    EXPECT_EQ(cross({0, 1, 0}, {0, 0, 1}), (Vec3{1, 0, 0}));
    EXPECT_EQ(cross({0, 0, 1}, {1, 0, 0}), (Vec3{0, 1, 0}));
    const Vec3 a{1.5, -2.0, 0.25};
    const Vec3 b{-0.5, 3.0, 4.0};
    const Vec3 c = cross(a, b);
    EXPECT_EQ(c, (Vec3{-8.75, -6.125, 3.5}));  // by hand
    EXPECT_NEAR(dot(3, c.data(), a.data()), 0.0, 1e-14);
    EXPECT_NEAR(dot(3, c.data(), b.data()), 0.0, 1e-14);
}

TEST(VectorHelpers, DifferenceDotAndNormOfThreeVectors) {
    const Vec3 a{3.0, -4.0, 12.0};
    const Vec3 b{1.0, 2.0, -2.0};
    const Vec3 d = subtract(a, b);
    EXPECT_EQ(d[0], 2.0);
    EXPECT_EQ(d[1], -6.0);
    EXPECT_EQ(d[2], 14.0);
    EXPECT_EQ(dot3(a, b), 3.0 - 8.0 - 24.0);
    EXPECT_EQ(norm3(a), 13.0);  // 3-4-12-13 Pythagorean quadruple
    EXPECT_EQ(norm3(Vec3{}), 0.0);
}

TEST(VectorHelpers, MatrixProductsUseColumnOrder) {
    // m = [[1 2 3], [4 5 6], [7 8 10]] stored column by column.
    const Mat3 m{1.0, 4.0, 7.0, 2.0, 5.0, 8.0, 3.0, 6.0, 10.0};
    const Vec3 v{1.0, -1.0, 2.0};
    const Vec3 mv = multiply(m, v);
    EXPECT_EQ(mv[0], 1.0 - 2.0 + 6.0);
    EXPECT_EQ(mv[1], 4.0 - 5.0 + 12.0);
    EXPECT_EQ(mv[2], 7.0 - 8.0 + 20.0);
    const Vec3 mtv = multiplyTransposed(m, v);
    EXPECT_EQ(mtv[0], 1.0 - 4.0 + 14.0);
    EXPECT_EQ(mtv[1], 2.0 - 5.0 + 16.0);
    EXPECT_EQ(mtv[2], 3.0 - 6.0 + 20.0);
    EXPECT_EQ(multiply(transpose(m), v), mtv);
    // (m m^T)(0, 1) is row 0 . row 1 = 4 + 10 + 18; element (i, j) at i + 3j.
    const Mat3 p = multiply(m, transpose(m));
    EXPECT_EQ(p[0 + 3 * 1], 32.0);
    EXPECT_EQ(p[1 + 3 * 0], 32.0);
    EXPECT_EQ(p[2 + 3 * 2], 49.0 + 64.0 + 100.0);
}

TEST(VectorHelpers, DotIsZeroForNoElements) {
    const double a[] = {1.0, 2.0, 3.0};
    const double b[] = {4.0, -5.0, 6.0};
    EXPECT_EQ(dot(3, a, b), 12.0);
    EXPECT_EQ(dot(2, a, b), -6.0);
    EXPECT_EQ(dot(0, a, b), 0.0);
    EXPECT_EQ(dot(-1, a, b), 0.0);
}

TEST(VectorHelpers, AngleFromCosCoversTheFullCircle) {
    for (double angle : {0.0, 0.3, 1.5, 3.0, 3.5, 5.0, 6.2}) {
        EXPECT_NEAR(angleFromCos(std::sin(angle), std::cos(angle)), angle, 1e-12) << angle;
    }
    // a cosine pushed past 1 by rounding gives 0, not NaN
    EXPECT_EQ(angleFromCos(0.0, 1.0 + 2e-16), 0.0);
    EXPECT_NEAR(angleFromCos(0.0, -1.0 - 2e-16), std::numbers::pi, 1e-15);
}

// The remainder by 2 pi is std::fmod's to the bit: at random, next to every
// multiple of 2 pi (where the quotient from the product is one off), for
// zeros and tiny values of both signs, and beyond the fast range.
TEST(VectorHelpers, FmodTwoPiIsTheLibraryRemainderToTheBit) {
    std::vector<double> values = {0.0, -0.0, 5e-324, -5e-324, 1e-300, kTwoPi, -kTwoPi, 3.14159, 1e15, -1e15,
                                  9.99e14, 1e300, std::numeric_limits<double>::infinity(),
                                  std::numeric_limits<double>::quiet_NaN()};
    for (int k = 1; k < 5000; ++k) {
        const double multiple = k * kTwoPi;
        for (const double x : {multiple, std::nextafter(multiple, 0.0), std::nextafter(multiple, 1e300)}) {
            values.push_back(x);
            values.push_back(-x);
        }
    }
    std::mt19937_64 generator(20261214);
    std::uniform_real_distribution<double> uniform(-400.0, 400.0);
    for (int k = 0; k < 100000; ++k) values.push_back(uniform(generator));
    for (const double x : values) {
        const double expected = std::fmod(x, kTwoPi);
        const double got = fmodTwoPi(x);
        if (std::isnan(expected)) {
            EXPECT_TRUE(std::isnan(got)) << x;
        } else {
            ASSERT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(expected)) << x;
        }
    }
}

TEST(VectorHelpers, IntPartTruncatesTowardZero) {
    struct Case {
        double x, expected;
    };
    for (const Case& c : {Case{-2.0, -2.0}, Case{-2.5, -2.0}, Case{2.5, 2.0}, Case{0.0, 0.0},
                          Case{-0.75, 0.0}, Case{60808.9999, 60808.0}}) {
        EXPECT_EQ(intPart(c.x), c.expected) << c.x;
    }
}

TEST(EarthShadow, CylindricalShadowBehindTheEarth) {
    struct Case {
        Vec3 r;
        Vec3 d;
        bool shadowed;
    };
    const Case cases[] = {
        {{-2.0, 0.0, 0.0}, {1.0, 0.0, 0.0}, true},      // straight behind the Earth
        {{-2.0, 1.5, 0.0}, {1.0, 0.0, 0.0}, false},     // 1.5 DU off the axis
        {{2.0, 0.0, 0.0}, {1.0, 0.0, 0.0}, false},      // between the Earth and the Sun
        {{-2.0, 0.99, 0.0}, {1.0, 0.0, 0.0}, true},     // just inside the cylinder
        {{-2.0, 1.01, 0.0}, {1.0, 0.0, 0.0}, false},    // just outside
        {{-50.0, 0.5, 0.3}, {1.5e4, 0.0, 0.0}, true},   // far behind, only the direction of d counts
        {{0.0, -1.2, 0.0}, {0.0, 23455.0, 0.0}, true},  // along another axis
    };
    for (const Case& c : cases) {
        EXPECT_EQ(inEarthShadow(c.r, c.d), c.shadowed) << c.r[0] << " " << c.r[1] << " " << c.r[2];
    }
}

// Most bodies are answered before the unit vectors are formed: the answer
// must be the unit-vector test's everywhere, on the terminator plane (r.d at
// and a few ulps either side of zero), on the shadow cylinder's surface (at
// and just off 1 DU from the axis) and at random.
TEST(EarthShadow, SunwardShortcutKeepsTheUnitVectorAnswer) {
    const auto unitVectorTest = [](const Vec3& r, const Vec3& d) {
        const double rNorm = norm3(r), dNorm = norm3(d);
        const double c = (r[0] / rNorm) * (d[0] / dNorm) + (r[1] / rNorm) * (d[1] / dNorm) + (r[2] / rNorm) * (d[2] / dNorm);
        return 1.0 / rNorm > std::sqrt(1.0 - c * c) && c < 0.0;
    };
    std::mt19937_64 generator(20261214);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    for (int k = 0; k < 200000; ++k) {
        const Vec3 d{uniform(generator) * 2e4, uniform(generator) * 2e4, uniform(generator) * 2e4};
        Vec3 r{uniform(generator) * 8.0, uniform(generator) * 8.0, uniform(generator) * 8.0};
        if (k % 2 == 0) {
            // Onto the terminator plane, then off it by a relative angle
            // around the shortcut's threshold, and by an ulp.
            constexpr double kOffsets[] = {0.0, 1e-16, -1e-16, 1e-13, 1e-12, 2e-12, -2e-12, 1e-11};
            const double along = dot3(r, d) / dot3(d, d);
            const double offset = kOffsets[(k / 2) % 8] * norm3(r) / norm3(d);
            for (int c = 0; c < 3; ++c) r[c] += (offset - along) * d[c];
            r[k % 3] = std::nextafter(r[k % 3], (k % 4 == 0) ? 1e9 : -1e9);
        } else if (k % 4 == 1) {
            // Behind the Earth, off the axis by 1 DU give or take a relative
            // amount around the shortcut's margin.
            constexpr double kOffsets[] = {0.0, 1e-16, -1e-16, 1e-12, -1e-12, 1e-9, -1e-9, 3e-9, -3e-9, 1e-6};
            const double dNorm = norm3(d);
            const double along = dot3(r, d) / (dNorm * dNorm);
            Vec3 across{r[0] - along * d[0], r[1] - along * d[1], r[2] - along * d[2]};
            const double acrossNorm = norm3(across);
            const double distance = (1.0 + kOffsets[(k / 4) % 10]) / acrossNorm;
            const double behind = -(1.0 + 5.0 * std::fabs(uniform(generator))) / dNorm;
            for (int c = 0; c < 3; ++c) r[c] = behind * d[c] + distance * across[c];
        }
        ASSERT_EQ(inEarthShadow(r, d), unitVectorTest(r, d)) << r[0] << " " << r[1] << " " << r[2];
    }
}

TEST(Refraction, VanishesAtTheZenithAndMatchesTheRefractivityAtTenDegrees) {
    EXPECT_NEAR(refractElevation(std::numbers::pi / 2, 293.15, 0.7), std::numbers::pi / 2, 1e-15);
    const double e10 = 10.0 * std::numbers::pi / 180.0;
    const double corrected = refractElevation(e10, 293.15, 0.7);
    // Refractivity N ~ 342.31 at 20 C and 70 % humidity: correction N 1e-6 / tan(10 deg).
    EXPECT_NEAR(corrected - e10, 342.31e-6 / std::tan(e10), 0.01e-6 / std::tan(e10));
    EXPECT_NEAR(corrected - e10, 0.00194, 0.000005);
    // Dry air adds only the first term, 79503.36 / T.
    EXPECT_NEAR(refractElevation(e10, 293.15, 0.0) - e10, 79503.36 / 293.15 * 1e-6 / std::tan(e10), 1e-15);
}

}  // namespace
}  // namespace navlo
