// Frame-conversion engine: rotation series, the cell registry, the path
// search and its cache, and the composition of rotations, rates and
// translations, on small synthetic cells with known answers.
#include "earth/frame_cells.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "diagnostics/call_chain.hpp"
#include "earth/earth_rotation.hpp"
#include "earth/standard_cells.hpp"
#include "numeric/vector_helpers.hpp"
#include "test_support.hpp"

namespace navlo {
namespace {

using test::ConsoleCapture;

double maxAbsDifference(const Mat3& a, const Mat3& b) {
    double worst = 0.0;
    for (int i = 0; i < 9; ++i) worst = std::max(worst, std::fabs(a[i] - b[i]));
    return worst;
}

// Frames of the synthetic cells (centre 9 keeps them apart from the standard ones).
FrameId frame(std::int32_t code) {
    std::string name = std::to_string(code);
    name.insert(name.begin(), 'F');
    return makeFrame(9, code, std::nullopt, name);
}

// A cell whose rotation turns at a fixed rate about `axis`: angle = angle0 +
// rate * (seconds since MJD 60000 UTC), with a fixed translation.
CellProcedure spinningCell(std::int32_t axis, double angle0, double rate, Vec3 dr = {}, Vec3 dv = {}) {
    return [=](const EpochRecord& e, CellConversion& out) {
        const double seconds = (e.mjdUtc - 60000.0) * 86400.0;
        addRotation(out.series, axis, angle0 + rate * seconds, rate);
        out.translationPosition = dr;
        out.translationVelocity = dv;
    };
}

class FrameCellsTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::resetDiagnostics();
        resetFrameCells();
        // Keep the standard cells out: the registry counts as initialised.
        frameCellRegistry().initialised = true;
    }
    void TearDown() override {
        test::resetDiagnostics();
        resetFrameCells();
    }
    static std::int32_t pendingCode() { return callChainState().errCode; }
    EpochRecord epoch_{60000.0, 60000.0, 60000.0, 60000.0};
};

// ---------------------------------------------------------------------------
// Rotation series.

TEST_F(FrameCellsTest, SeriesMatrixAppliesTheFirstNodeFirst) {
    RotationSeries s;
    addRotation(s, 3, 0.3);
    addRotation(s, 1, -1.1);
    addRotation(s, 2, 2.5);
    const Mat3 expected = multiply(rotationY(2.5), multiply(rotationX(-1.1), rotationZ(0.3)));
    EXPECT_LT(maxAbsDifference(seriesMatrix(s), expected), 1e-16);
    // R3(pi/2) takes the x axis of the old frame to -y of the new one.
    RotationSeries quarter;
    addRotation(quarter, 3, std::numbers::pi / 2);
    const Vec3 x = rotateBySeries(quarter, {1.0, 0.0, 0.0});
    EXPECT_NEAR(x[0], 0.0, 1e-16);
    EXPECT_NEAR(x[1], -1.0, 1e-16);
    // The inverse series gives the transpose; an empty series the identity.
    EXPECT_LT(maxAbsDifference(seriesMatrix(invertSeries(s)), transpose(expected)), 1e-16);
    EXPECT_EQ(seriesMatrix({}), (Mat3{1, 0, 0, 0, 1, 0, 0, 0, 1}));
}

TEST_F(FrameCellsTest, SeriesRateMatrixIsTheDerivativeOfTheMatrix) {
    // Angles a_j + rate_j t: central difference of the matrix over +-1e-5 s
    // (truncation h^2 |rate|^3 / 6 below 1e-11, rounding 1e-16 / h = 1e-11).
    const std::vector<RotationNode> nodes = {{3, 0.4, 0.7}, {1, -0.2, 0.0}, {2, 1.3, -0.3}, {3, -2.0, 0.11}};
    auto at = [&](double t) {
        RotationSeries s;
        for (const RotationNode& n : nodes) addRotation(s, n.axis, n.angle + n.rate * t, n.rate);
        return s;
    };
    constexpr double h = 1e-5;
    const Mat3 a = seriesMatrix(at(h)), b = seriesMatrix(at(-h));
    Mat3 difference;
    for (int i = 0; i < 9; ++i) difference[i] = (a[i] - b[i]) / (2 * h);
    EXPECT_LT(maxAbsDifference(seriesRateMatrix(at(0.0)), difference), 1e-9);
    // Inverting gives the transposed rate.
    EXPECT_LT(maxAbsDifference(seriesRateMatrix(invertSeries(at(0.0))), transpose(seriesRateMatrix(at(0.0)))),
              1e-15);
}

TEST_F(FrameCellsTest, SeriesErrors) {
    for (std::int32_t axis : {0, 4, -1}) {
        test::resetDiagnostics();
        RotationSeries s;
        addRotation(s, axis, 0.1);
        EXPECT_EQ(pendingCode(), 3010) << axis;
        EXPECT_TRUE(s.empty());
    }
    test::resetDiagnostics();
    const RotationSeries withoutAxis = {{3, 0.1, 0.0}, {0, 0.0, 0.0}};
    seriesMatrix(withoutAxis);
    EXPECT_EQ(pendingCode(), 3011);
    test::resetDiagnostics();
    seriesRateMatrix(withoutAxis);
    EXPECT_EQ(pendingCode(), 3011);
}

// ---------------------------------------------------------------------------
// Registry.

TEST_F(FrameCellsTest, AddingAnExistingPairWarnsAndKeepsTheFirstCell) {
    addCell(frame(1), frame(2), "first", spinningCell(3, 0.1, 0.0));
    ConsoleCapture console;
    addCell(makeFrame(9, 1, 7, "other name"), frame(2), "second", spinningCell(3, 0.2, 0.0));
    EXPECT_NE(console.text().find("WARNING[adcc]: The cell conversion to be added already exists and it will be "
                                  "ignored."),
              std::string::npos);
    ASSERT_EQ(frameCellRegistry().cells.size(), 1u);
    EXPECT_EQ(frameCellRegistry().cells[0].name, "first");
    // The reverse pair is a different cell.
    addCell(frame(2), frame(1), "reverse", spinningCell(3, 0.2, 0.0));
    EXPECT_EQ(frameCellRegistry().cells.size(), 2u);
}

TEST_F(FrameCellsTest, TwentyFirstCellRaises3017) {
    for (std::int32_t k = 1; k <= kMaxFrameCells; ++k) addCell(frame(k), frame(k + 1), "c", spinningCell(1, 0, 0));
    ASSERT_FALSE(errorPending());
    addCell(frame(100), frame(101), "c21", spinningCell(1, 0, 0));
    EXPECT_EQ(pendingCode(), 3017);
    EXPECT_EQ(frameCellRegistry().cells.size(), static_cast<std::size_t>(kMaxFrameCells));
}

TEST_F(FrameCellsTest, RemovingShiftsLaterCellsAndWarnsWhenAbsent) {
    addCell(frame(1), frame(2), "a", spinningCell(1, 0, 0));
    addCell(frame(2), frame(3), "b", spinningCell(1, 0, 0));
    addCell(frame(3), frame(4), "c", spinningCell(1, 0, 0));
    removeCell(frame(2), frame(3));
    ASSERT_EQ(frameCellRegistry().cells.size(), 2u);
    EXPECT_EQ(frameCellRegistry().cells[1].name, "c");
    EXPECT_EQ(findCell(1, 0, frame(3)), 2);
    EXPECT_EQ(findCell(-1, 0, frame(2)), 1);
    EXPECT_EQ(findCell(1, 1, frame(1)), 0);  // only cells after the start index
    ConsoleCapture console;
    removeCell(frame(3), frame(2));  // only the registered sense counts
    EXPECT_NE(console.text().find("WARNING[rmcc]: Removing an inexistent cell is attempted and will be ignored."),
              std::string::npos);
    EXPECT_EQ(frameCellRegistry().cells.size(), 2u);
}

// ---------------------------------------------------------------------------
// Search, cache and composition.

TEST_F(FrameCellsTest, ComposedConversionAppliesCellsInPathOrder) {
    // 1 -> 2 (R3 0.3), 3 -> 2 (R1 0.5): 1 -> 3 is cell 1 then cell 2 inverted.
    addCell(frame(1), frame(2), "a", spinningCell(3, 0.3, 0.0));
    addCell(frame(3), frame(2), "b", spinningCell(1, 0.5, 0.0));
    const FrameConversion c = convertFrame(epoch_, frame(1), frame(3));
    ASSERT_FALSE(errorPending());
    EXPECT_LT(maxAbsDifference(c.matrix, multiply(rotationX(-0.5), rotationZ(0.3))), 1e-16);
    ASSERT_EQ(frameCellRegistry().cache.size(), 1u);
    const CellSequence expected = {{1, 1}, {2, -1}};
    ASSERT_EQ(frameCellRegistry().cache[0].sequence.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(frameCellRegistry().cache[0].sequence[i].cell, expected[i].cell);
        EXPECT_EQ(frameCellRegistry().cache[0].sequence[i].direction, expected[i].direction);
    }
    // The reverse request reuses the entry and gives the transpose.
    const FrameConversion back = convertFrame(epoch_, frame(3), frame(1));
    EXPECT_EQ(frameCellRegistry().cache.size(), 1u);
    EXPECT_LT(maxAbsDifference(back.matrix, transpose(c.matrix)), 1e-16);
}

TEST_F(FrameCellsTest, SearchBacktracksFromDeadEnds) {
    // From 1: forward to 5 (dead end), forward to 6 (whose only way on leads
    // back to 1), then 1 -> 2 -> 3 -> 4 with 3 reached by an inverse cell.
    addCell(frame(1), frame(5), "dead", spinningCell(1, 0.1, 0));
    addCell(frame(1), frame(6), "loop", spinningCell(1, 0.2, 0));
    addCell(frame(6), frame(1), "loopBack", spinningCell(1, 0.3, 0));
    addCell(frame(1), frame(2), "a", spinningCell(3, 0.4, 0));
    addCell(frame(3), frame(2), "b", spinningCell(2, 0.5, 0));
    addCell(frame(3), frame(4), "c", spinningCell(3, 0.6, 0));
    const FrameConversion c = convertFrame(epoch_, frame(1), frame(4));
    ASSERT_FALSE(errorPending());
    const Mat3 expected = multiply(rotationZ(0.6), multiply(rotationY(-0.5), rotationZ(0.4)));
    EXPECT_LT(maxAbsDifference(c.matrix, expected), 1e-16);
    ConsoleCapture console;
    listConversionCache();
    EXPECT_EQ(console.text(), " RFCCache #01 (09/001 -> 09/004): #04 -> #05_inv -> #06\n");
}

TEST_F(FrameCellsTest, NoPathRaises3019) {
    addCell(frame(1), frame(2), "a", spinningCell(3, 0.4, 0));
    addCell(frame(3), frame(4), "b", spinningCell(3, 0.4, 0));
    struct Case {
        std::int32_t from, to;
    };
    // A frame into itself: the search never returns to its start.
    for (const Case c : {Case{1, 4}, Case{1, 1}, Case{2, 2}, Case{1, 7}}) {
        test::resetDiagnostics();
        convertFrame(epoch_, frame(c.from), frame(c.to));
        EXPECT_EQ(pendingCode(), 3019) << c.from << " -> " << c.to;
    }
    test::resetDiagnostics();
    EXPECT_TRUE(frameCellRegistry().cache.empty());
}

TEST_F(FrameCellsTest, CellErrorsEndTheConversion) {
    addCell(frame(1), frame(2), "bad", [](const EpochRecord&, CellConversion& out) { addRotation(out.series, 5, 0); });
    convertFrame(epoch_, frame(1), frame(2));
    EXPECT_EQ(pendingCode(), 3010);
}

TEST_F(FrameCellsTest, StalePathsAndCellsWithoutProcedureRaiseInsteadOfCrashing) {
    addCell(frame(1), frame(2), "a", spinningCell(3, 0.4, 0));
    addCell(frame(2), frame(3), "b", spinningCell(3, 0.4, 0));
    convertFrame(epoch_, frame(1), frame(3));
    ASSERT_FALSE(errorPending());
    // The cached path 1 -> 3 names cell 2, which no longer exists.
    removeCell(frame(2), frame(3));
    convertFrame(epoch_, frame(1), frame(3));
    EXPECT_EQ(pendingCode(), 3020);
    test::resetDiagnostics();
    clearConversionCache();
    convertFrame(epoch_, frame(1), frame(3));
    EXPECT_EQ(pendingCode(), 3019);

    test::resetDiagnostics();
    addCell(frame(4), frame(5), "empty", CellProcedure{});
    convertFrame(epoch_, frame(4), frame(5));
    EXPECT_EQ(pendingCode(), 3020);

    // A step with direction 0 in a cached path.
    test::resetDiagnostics();
    frameCellRegistry().cache.push_back({frame(7), frame(8), std::string(kCellNameLength, ' '), {{1, 0}}});
    convertFrame(epoch_, frame(7), frame(8));
    EXPECT_EQ(pendingCode(), 12);
}

TEST_F(FrameCellsTest, StatesComposeRotationRateAndTranslations) {
    // Cell 1 -> 2 spins about z at w rad/s and shifts by (dr, dv); the state in
    // frame 2 is analytic: r2 = R3(wt) r1 + dr, v2 = R3'(wt) w r1 + R3(wt) v1 + dv.
    const double w = 7.292115e-5, a0 = 0.7;
    const Vec3 dr{10.0, -20.0, 5.0}, dv{0.01, 0.02, -0.03};  // km, km/s
    addCell(frame(1), frame(2), "spin", spinningCell(3, a0, w, dr, dv));
    const Vec3 r{7000.0, 300.0, -1200.0}, v{0.5, 7.4, 1.1};  // km, km/s
    const double c = std::cos(a0), s = std::sin(a0);
    const Vec3 rExpected{c * r[0] + s * r[1] + dr[0], -s * r[0] + c * r[1] + dr[1], r[2] + dr[2]};
    const Vec3 vExpected{w * (-s * r[0] + c * r[1]) + c * v[0] + s * v[1] + dv[0],
                         w * (-c * r[0] - s * r[1]) - s * v[0] + c * v[1] + dv[1], v[2] + dv[2]};
    const PositionVelocity pv = convertState(epoch_, frame(1), frame(2), r, v);
    ASSERT_FALSE(errorPending());
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(pv.r[i], rExpected[i], 1e-11);  // km
        EXPECT_NEAR(pv.v[i], vExpected[i], 1e-14);  // km/s
    }
    EXPECT_EQ(convertPosition(epoch_, frame(1), frame(2), r), pv.r);
    EXPECT_EQ(convertVelocity(epoch_, frame(1), frame(2), r, v), pv.v);

    // Canonical units: lengths in DU = 6378.1363 km, time unit TU = 806.81 s.
    // The translation scales by 1/DU, and the frame rate and the velocity
    // translation by TU (the velocity unit being DU/TU).
    constexpr double du = 6378.1363, tu = 806.8109913067326;
    const Vec3 rDu{r[0] / du, r[1] / du, r[2] / du}, vVu{v[0] * tu / du, v[1] * tu / du, v[2] * tu / du};
    const PositionVelocity canonical = convertState(epoch_, frame(1), frame(2), rDu, vVu, du, tu);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(canonical.r[i] * du, rExpected[i], 1e-11);
        EXPECT_NEAR(canonical.v[i] * du / tu, vExpected[i], 1e-14);
    }
    // With a time scale alone, the velocity changes by (c - 1) Mdot r.
    const Vec3 scaled = convertVelocity(epoch_, frame(1), frame(2), r, v, std::nullopt, 2.0);
    const Vec3 frameRate = multiply(convertFrame(epoch_, frame(1), frame(2)).rateMatrix, r);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(scaled[i] - pv.v[i], frameRate[i] + dv[i], 1e-14);

    // The inverse conversion returns the starting state: the translation is
    // undone before the rotation, M^T (r - t).
    const PositionVelocity back = convertState(epoch_, frame(2), frame(1), pv.r, pv.v);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(back.r[i], r[i], 1e-11);
        EXPECT_NEAR(back.v[i], v[i], 1e-14);
    }
}

TEST_F(FrameCellsTest, TranslationsAreCarriedThroughLaterRotations) {
    // 1 -> 2: R3(0.7) and shift dr1; 3 -> 2: R1(0.4) and shift dr3, so that
    // 1 -> 3 = inverse of (3 -> 2) after (1 -> 2): r3 = R1(-0.4) (R3(0.7) r + dr1 - dr3).
    const Vec3 dr1{10.0, -20.0, 5.0}, dr3{-3.0, 1.0, 8.0};
    addCell(frame(1), frame(2), "a", spinningCell(3, 0.7, 0.0, dr1));
    addCell(frame(3), frame(2), "b", spinningCell(1, 0.4, 1e-3, dr3));  // spinning: its rate enters inverted
    const Vec3 r{7000.0, 300.0, -1200.0}, v{0.5, 7.4, 1.1};
    const Vec3 inner = multiply(rotationZ(0.7), r);
    const Vec3 expected = multiply(rotationX(-0.4), Vec3{inner[0] + dr1[0] - dr3[0], inner[1] + dr1[1] - dr3[1],
                                                         inner[2] + dr1[2] - dr3[2]});
    const PositionVelocity pv = convertState(epoch_, frame(1), frame(3), r, v);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(pv.r[i], expected[i], 1e-11);  // km
    // Velocity: central difference of the positions of r + v t over +-1 s
    // (error h^2 w^3 |r| / 6 ~ 1e-6 km/s; the translation's share of the
    // frame rate, w |dr3| ~ 1e-2 km/s, is well above it).
    auto positionAt = [&](double seconds) {
        EpochRecord e = epoch_;
        e.mjdUtc += seconds / 86400.0;
        const Vec3 moved{r[0] + v[0] * seconds, r[1] + v[1] * seconds, r[2] + v[2] * seconds};
        return convertPosition(e, frame(1), frame(3), moved);
    };
    const Vec3 ahead = positionAt(1.0), behind = positionAt(-1.0);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(pv.v[i], (ahead[i] - behind[i]) / 2.0, 1e-5);  // km/s
    const PositionVelocity back = convertState(epoch_, frame(3), frame(1), pv.r, pv.v);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(back.r[i], r[i], 1e-11);
        EXPECT_NEAR(back.v[i], v[i], 1e-14);
    }
}

// ---------------------------------------------------------------------------
// The standard registry.

class StandardRegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::resetEarthState();
        resetFrameCells();
    }
    void TearDown() override {
        test::resetEarthState();
        resetFrameCells();
    }
    // A record with explicit entries: cells that read the EOP table see zero
    // pole values outside it (the default option).
    EpochRecord epoch_{58849.3, 58849.3, 58849.3008, 58849.3008};
};

TEST_F(StandardRegistryTest, ListsTheSevenCellsInRegistrationOrder) {
    initCells();
    ConsoleCapture console;
    listCells();
    const std::vector<std::string> expected = {
        " CellRF #01: J2000                (03/001) -> WGS84                (03/002)",
        " CellRF #02: J2000                (03/001) -> CelestTrueOfDate     (03/304)",
        " CellRF #03: MeanOfDate           (03/305) -> CelestTrueOfDate     (03/304)",
        " CellRF #04: TerreTrueOfDate      (03/306) -> WGS84                (03/002)",
        " CellRF #05: J2000                (03/001) -> TEMEofDate           (03/303)",
        " CellRF #06: TEMEofDate           (03/303) -> WGS84                (03/002)",
        " CellRF #07: ITRF                 (03/323) -> GCRF                 (03/321)",
    };
    EXPECT_EQ(console.lines(), expected);
    EXPECT_EQ(frameCellRegistry().cells[2].name, "conv_MeanOfDatetoCelestTrueOfDate");
}

TEST_F(StandardRegistryTest, PathsAndCacheEntries) {
    const FrameId j2000 = standardFrame(kFrameJ2000), wgs84 = standardFrame(kFrameWGS84);
    convertFrame(epoch_, j2000, wgs84);
    convertFrame(epoch_, wgs84, j2000);
    convertFrame(epoch_, standardFrame(kFrameMeanOfDate), wgs84);
    convertFrame(epoch_, standardFrame(kFrameTEMEofDate), j2000);
    ASSERT_FALSE(errorPending());
    ConsoleCapture console;
    listConversionCache();
    const std::vector<std::string> expected = {
        " RFCCache #01 (03/001 -> 03/002): #01",
        " RFCCache #02 (03/305 -> 03/002): #03 -> #02_inv -> #01",
        " RFCCache #03 (03/001 -> 03/303): #05",
    };
    EXPECT_EQ(console.lines(), expected);
    clearConversionCache();
    EXPECT_TRUE(frameCellRegistry().cache.empty());
}

TEST_F(StandardRegistryTest, TheTwoRoutesAreNotConnected) {
    for (std::int32_t to : {kFrameJ2000, kFrameWGS84, kFrameTEMEofDate}) {
        test::resetDiagnostics();
        convertFrame(epoch_, standardFrame(kFrameGCRF), standardFrame(to));
        EXPECT_EQ(callChainState().errCode, 3019) << to;
    }
    test::resetDiagnostics();
    convertFrame(epoch_, standardFrame(kFrameJ2000), standardFrame(kFrameJ2000));
    EXPECT_EQ(callChainState().errCode, 3019);
    test::resetDiagnostics();
}

}  // namespace
}  // namespace navlo
