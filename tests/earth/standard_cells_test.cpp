// Standard frame cells, their astronomical models and the epoch record,
// against ERFA (IAU 1976/1980 and IAU 2000 routines) and analytic properties.
#include "earth/standard_cells.hpp"

#include <gtest/gtest.h>

#include <array>
#include <algorithm>
#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "diagnostics/call_chain.hpp"
#include "earth/earth_rotation.hpp"
#include "earth/eop_tables.hpp"
#include "earth/frame_cells.hpp"
#include "earth/iau2000_models.hpp"
#include "numeric/vector_helpers.hpp"
#include "test_support.hpp"

#ifdef NAVLO_HAVE_ERFA
#include <erfa.h>
#endif

namespace navlo {
namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kArcsec = kPi / (180.0 * 3600.0);
constexpr double kMjdJd = 2400000.5;
constexpr double kSecondDays = 1.0 / 86400.0;

// Leap steps since 1999 (TAI-UTC in s from the date on).
const std::vector<std::array<int, 4>> kLeapSteps = {
    {1999, 1, 1, 32}, {2006, 1, 1, 33}, {2009, 1, 1, 34}, {2012, 7, 1, 35}, {2015, 7, 1, 36}, {2017, 1, 1, 37}};

// A synthetic EOP table over MJD 50000-62000, linear between its nodes (as
// the lookup interpolates): the pole and UT1-UTC drift slowly, and around MJD
// 53005 and 58850 UT1-UTC changes by 2 ms a day, as it does in reality.
void setSyntheticEop() {
    const std::vector<std::array<double, 4>> rows = {
        {50000.0, 0.05, 0.30, 0.35},   {53000.0, 0.12, 0.36, 0.30},  {53010.0, 0.121, 0.361, 0.28},
        {56000.0, 0.20, 0.42, -0.40},  {58845.0, 0.10, 0.35, -0.10}, {58855.0, 0.101, 0.352, -0.12},
        {62000.0, -0.10, 0.25, 0.10},
    };
    std::vector<double> columns(4 * rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        for (std::size_t c = 0; c < 4; ++c) columns[c * rows.size() + i] = rows[i][c];
    }
    setEopList(0);
    setEopList(static_cast<std::int32_t>(rows.size()), std::span<const double>(columns));
}

void setLeapSteps() {
    const std::size_t n = kLeapSteps.size();
    std::vector<double> columns(5 * n, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t c = 0; c < 4; ++c) columns[(c + 1) * n + i] = kLeapSteps[i][c];
    }
    setLeapList(0);
    setLeapList(static_cast<std::int32_t>(n), std::span<const double>(columns));
}

class StandardCellsTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::resetEarthState();
        resetFrameCells();
        setSyntheticEop();
        setLeapSteps();
    }
    void TearDown() override {
        test::resetEarthState();
        resetFrameCells();
    }
};

double maxAbsDifference(const Mat3& a, const Mat3& b) {
    double worst = 0.0;
    for (int i = 0; i < 9; ++i) worst = std::max(worst, std::fabs(a[i] - b[i]));
    return worst;
}

Mat3 identity() { return {1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0}; }

// UTC epochs spread over the EOP table, at various times of day.
const std::vector<double> kUtcEpochs = {51544.5, 53005.123456, 55197.0, 56658.75, 58849.3, 59945.9, 61500.01};

// ---------------------------------------------------------------------------
// Epoch record.

TEST_F(StandardCellsTest, UtcRecordAddsLeapSecondsAndUt1) {
    // 2017-01-01 0h UTC is the step to 37 s; just before it 36 s hold.
    struct Case {
        double mjdUtc;
        int taiMinusUtc;
    };
    for (const Case c : {Case{57754.0, 37}, Case{57754.0 - 1e-6, 36}, Case{57204.0, 36}, Case{51544.5, 32}}) {
        EpochRecord e;
        e.mjdUtc = c.mjdUtc;
        synchronizeEpoch("utc", e);
        ASSERT_FALSE(errorPending());
        EXPECT_NEAR((e.mjdTt - e.mjdUtc) * 86400.0, 32.184 + c.taiMinusUtc, 1e-5) << c.mjdUtc;  // MJD rounding
        syncEop(c.mjdUtc);
        EXPECT_NEAR((e.mjdUt1 - e.mjdUtc) * 86400.0, currentEop().dut1, 1e-5) << c.mjdUtc;
        EXPECT_NEAR((e.mjdTdb - e.mjdTt) * 86400.0, tdbMinusTt(e.mjdTt), 1e-5) << c.mjdUtc;
    }
}

TEST_F(StandardCellsTest, TtJustAfterAStepInTtButBeforeItInUtcUsesThePreviousOffset) {
    // The 2017 step at UTC MJD 57754.0 is TT 57754.0 + 69.184 s. One second
    // after 57754.0 TT the UTC is still 2016-12-31 23:59:04.816 (36 s apply).
    EpochRecord e;
    e.mjdTt = 57754.0 + 1.0 * kSecondDays;
    synchronizeEpoch("tt", e);
    ASSERT_FALSE(errorPending());
    EXPECT_NEAR((e.mjdTt - e.mjdUtc) * 86400.0, 32.184 + 36.0, 1e-5);
    // Well after the step in UTC: 37 s.
    e.mjdTt = 57754.0 + 70.0 * kSecondDays;
    synchronizeEpoch("tt", e);
    EXPECT_NEAR((e.mjdTt - e.mjdUtc) * 86400.0, 32.184 + 37.0, 1e-5);
}

TEST_F(StandardCellsTest, ScalesRoundTripThroughTheRecord) {
    for (double mjdUtc : kUtcEpochs) {
        const EpochRecord ref = epochFromUtc(mjdUtc);
        ASSERT_FALSE(errorPending());
        for (const char* scale : {"tt", "tdb", "ut1", "utc   "}) {
            EpochRecord e;
            const std::string s(scale);
            if (s == "tt") e.mjdTt = ref.mjdTt;
            if (s == "tdb") e.mjdTdb = ref.mjdTdb;
            if (s == "ut1") e.mjdUt1 = ref.mjdUt1;
            if (s.rfind("utc", 0) == 0) e.mjdUtc = ref.mjdUtc;
            synchronizeEpoch(scale, e);
            ASSERT_FALSE(errorPending()) << scale;
            // 1e-9 day = 86 us: the TDB-TT series is inverted at the TDB date
            // (a 1e-12 s effect) and the UT1 step by one day's dut1 change.
            for (auto [got, want] : {std::pair{e.mjdUtc, ref.mjdUtc}, std::pair{e.mjdTt, ref.mjdTt},
                                     std::pair{e.mjdUt1, ref.mjdUt1}, std::pair{e.mjdTdb, ref.mjdTdb}}) {
                EXPECT_NEAR(got, want, 1e-9) << scale << " at " << mjdUtc;
            }
        }
    }
}

TEST_F(StandardCellsTest, RecordLoadsTheDefaultTablesWhenNotLoaded) {
    test::resetEarthState();
    const EpochRecord e = epochFromUtc(58849.3);  // 2020-01-01, inside the default EOP file
    ASSERT_FALSE(errorPending());
    EXPECT_TRUE(eopTables().eopLoaded);
    EXPECT_TRUE(eopTables().leapLoaded);
    EXPECT_NEAR((e.mjdTt - e.mjdUtc) * 86400.0, 69.184, 1e-5);
    // IERS 14 C04 (shared data eop/): UT1-UTC on 2020-01-01 0h was -0.1771 s,
    // changing by under 1 ms a day.
    EXPECT_NEAR((e.mjdUt1 - e.mjdUtc) * 86400.0, -0.177, 0.002);
}

TEST_F(StandardCellsTest, RecordErrors) {
    struct Case {
        const char* scale;
        double mjd;
        std::int32_t code;
    };
    // 1999-01-01 is the first step: TT 30 s after it is UTC before it.
    for (const Case c : {Case{"tai", 58000.0, 3001}, Case{"tt", 51179.0 + 30.0 * kSecondDays, 3004},
                         Case{"tt", 51000.0, 3004}, Case{"utc", 51000.0, 3004}}) {
        test::resetDiagnostics();
        EpochRecord e;
        e.mjdUtc = e.mjdTt = e.mjdTdb = e.mjdUt1 = c.mjd;
        synchronizeEpoch(c.scale, e);
        EXPECT_EQ(callChainState().errCode, c.code) << c.scale << " " << c.mjd;
    }
    test::resetDiagnostics();
}

TEST_F(StandardCellsTest, PublishedTemeExampleConvertsToJ2000AndEarthFixed) {
    // Vallado, Crawford, Hujsak & Kelso (2006), "Revisiting Spacetrack Report
    // #3", TEME example: 2004-04-06 07:51:28.386009 UTC, xp = -0.140682",
    // yp = 0.333309", UT1-UTC = -0.4399619 s, TAI-UTC = 32 s, no nutation
    // corrections. Published J2000 values are given to 0.1 m and 0.1 mm/s;
    // the Earth-fixed ones rotate by GMST, which differs from this cell's
    // angle by the 0.00264" sin(Om) equinox terms (below 0.1 m here).
    const std::vector<double> eop{53100.0, 53102.0, -0.140682, -0.140682, 0.333309, 0.333309, -0.4399619, -0.4399619};
    setEopList(0);
    setEopList(2, std::span<const double>(eop));
    const double mjdUtc = 53101.0 + (7 * 3600 + 51 * 60 + 28.386009) / 86400.0;
    const EpochRecord e = epochFromUtc(mjdUtc);
    const Vec3 rTeme{5094.18016210, 6127.64465950, 6380.34453270};  // km
    const Vec3 vTeme{-4.746131487, 0.785818041, 5.531931288};       // km/s
    struct Case {
        FrameId to;
        Vec3 r, v;
    };
    const std::vector<Case> cases = {
        {standardFrame(kFrameJ2000), {5102.5096, 6123.01152, 6378.1363}, {-4.7432196, 0.7905366, 5.53375619}},
        {standardFrame(kFrameWGS84), {-1033.4793830, 7901.2952754, 6380.3565958},
         {-3.225636520, -2.872451450, 5.531924446}},
    };
    for (const Case& c : cases) {
        const PositionVelocity pv = convertState(e, standardFrame(kFrameTEMEofDate), c.to, rTeme, vTeme);
        ASSERT_FALSE(errorPending());
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(pv.r[i], c.r[i], 1e-4) << c.to.name;  // km
            EXPECT_NEAR(pv.v[i], c.v[i], 1e-7) << c.to.name;  // km/s
        }
    }
}

#ifdef NAVLO_HAVE_ERFA

TEST_F(StandardCellsTest, TdbMinusTtAgreesWithErfaSeries) {
    // The seven-term series against ERFA's full series at the geocentre: the
    // omitted terms stay below 20 us.
    for (double mjd = 45000.0; mjd < 65000.0; mjd += 123.4) {
        EXPECT_NEAR(tdbMinusTt(mjd), eraDtdb(kMjdJd, mjd, 0.0, 0.0, 0.0, 0.0), 2e-5) << mjd;
    }
}

TEST_F(StandardCellsTest, UtcRecordMatchesErfaLeapSeconds) {
    for (double mjdUtc : kUtcEpochs) {
        int iy, im, id;
        double fd, dat;
        eraJd2cal(kMjdJd, mjdUtc, &iy, &im, &id, &fd);
        ASSERT_GE(eraDat(iy, im, id, fd, &dat), 0);  // 1: a date past ERFA's release, still valid
        const EpochRecord e = epochFromUtc(mjdUtc);
        EXPECT_NEAR((e.mjdTt - mjdUtc) * 86400.0, 32.184 + dat, 1e-5) << mjdUtc;  // MJD rounding
    }
}

// ---------------------------------------------------------------------------
// IAU 1976/1980 models.

TEST_F(StandardCellsTest, Iau1980ModelsAgreeWithErfa) {
    for (double mjd = 40000.0; mjd <= 70000.0; mjd += 1234.567) {
        SCOPED_TRACE(mjd);
        double zeta, z, theta;
        eraPrec76(2451545.0, 0.0, kMjdJd, mjd, &zeta, &z, &theta);
        const PrecessionAngles1976 p = precession1976(2451545.0, 0.0, kMjdJd, mjd);
        EXPECT_NEAR(p.zeta, zeta, 1e-15);  // rad, rounding of sums of 1e-2 rad
        EXPECT_NEAR(p.z, z, 1e-15);
        EXPECT_NEAR(p.theta, theta, 1e-15);
        // From a starting epoch other than J2000 (the epoch-dependent terms).
        eraPrec76(kMjdJd, 47000.0, kMjdJd, mjd, &zeta, &z, &theta);
        const PrecessionAngles1976 q = precession1976(kMjdJd, 47000.0, kMjdJd, mjd);
        EXPECT_NEAR(q.zeta, zeta, 1e-15);
        EXPECT_NEAR(q.z, z, 1e-15);
        EXPECT_NEAR(q.theta, theta, 1e-15);

        double dpsi, deps;
        eraNut80(kMjdJd, mjd, &dpsi, &deps);
        const Nutation n = nutation1980Full(kMjdJd, mjd);
        EXPECT_NEAR(n.dpsi, dpsi, 1e-16);  // rad
        EXPECT_NEAR(n.deps, deps, 1e-16);
        EXPECT_NEAR(meanObliquity1980Full(kMjdJd, mjd), eraObl80(kMjdJd, mjd), 1e-16);
        // Sidereal angles: the day fraction carries 1e-11 day of MJD rounding.
        EXPECT_NEAR(gmst1982(kMjdJd, mjd), eraGmst82(kMjdJd, mjd), 1e-12);
        EXPECT_NEAR(equationOfEquinoxes1994(kMjdJd, mjd), eraEqeq94(kMjdJd, mjd), 1e-16);
    }
}

// The remembered series is the series at the date to the bit, whether the
// date is new, asked again, or shares its slot with another.
TEST_F(StandardCellsTest, RememberedNutationIsTheSeriesAtTheDate) {
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < 6000; ++i) {
            const double mjd = 59474.0 + 300.0 * i / 86400.0 + (i % 3) * 4096.0 / 86400.0;
            const Nutation remembered = nutation1980FullAt(mjd);
            const Nutation series = nutation1980Full(kMjdJd, mjd);
            ASSERT_EQ(remembered.dpsi, series.dpsi) << mjd;
            ASSERT_EQ(remembered.deps, series.deps) << mjd;
        }
    }
}

TEST_F(StandardCellsTest, FastSetAgreesWithFullModelsWithinItsTruncation) {
    // Twenty nutation terms: the 86 omitted terms sum to at most 0.03" in
    // longitude and 0.015" in obliquity; the precession leaves out its cubic
    // terms (0.018" T^3 in zeta and z, 0.041833" T^3 in theta).
    for (double mjd = 47000.0; mjd <= 62000.0; mjd += 97.3) {
        const double T = (mjd - 51544.5) / 36525.0;
        const FastNutationPrecession f = fastNutationPrecession(T);
        double zeta, z, theta, dpsi, deps;
        eraPrec76(2451545.0, 0.0, kMjdJd, mjd, &zeta, &z, &theta);
        eraNut80(kMjdJd, mjd, &dpsi, &deps);
        const double cubic = 0.042 * kArcsec * std::fabs(T * T * T) + 1e-15;
        EXPECT_NEAR(f.zeta, zeta, cubic) << mjd;
        EXPECT_NEAR(f.z, z, cubic) << mjd;
        EXPECT_NEAR(f.theta, theta, cubic) << mjd;
        EXPECT_NEAR(f.dpsi, dpsi, 0.03 * kArcsec) << mjd;
        EXPECT_NEAR(f.deps, deps, 0.015 * kArcsec) << mjd;
        // Linear obliquity: its constant is 2e-11 rad below 84381.448", and it
        // leaves out 0.00059" T^2 (3e-9 T^2 rad).
        EXPECT_NEAR(f.eps0, eraObl80(kMjdJd, mjd), 1e-10) << mjd;
    }
}

TEST_F(StandardCellsTest, FastSetRatesAreTheDerivativesOfItsAngles) {
    // Central differences over +-60 s: the error of the difference is below
    // 1e-16 rad/s for these slowly varying angles.
    constexpr double h = 60.0;
    for (double mjd : {51544.5, 55555.55, 60300.2}) {
        const double T = (mjd - 51544.5) / 36525.0;
        const double dT = h / (36525.0 * 86400.0);
        const FastNutationPrecession f = fastNutationPrecession(T);
        const FastNutationPrecession a = fastNutationPrecession(T + dT);
        const FastNutationPrecession b = fastNutationPrecession(T - dT);
        auto rate = [&](double FastNutationPrecession::*angle) { return (a.*angle - b.*angle) / (2.0 * h); };
        EXPECT_NEAR(f.zetaRate, rate(&FastNutationPrecession::zeta), 1e-17) << mjd;
        EXPECT_NEAR(f.zRate, rate(&FastNutationPrecession::z), 1e-17) << mjd;
        EXPECT_NEAR(f.thetaRate, rate(&FastNutationPrecession::theta), 1e-17) << mjd;
        EXPECT_NEAR(f.eps0Rate, rate(&FastNutationPrecession::eps0), 1e-17) << mjd;
        EXPECT_NEAR(f.dpsiRate, rate(&FastNutationPrecession::dpsi), 1e-16) << mjd;
        EXPECT_NEAR(f.depsRate, rate(&FastNutationPrecession::deps), 1e-16) << mjd;
        // The largest nutation rates are of order 1e-12 rad/s: not trivially zero.
        EXPECT_GT(std::fabs(f.dpsiRate) + std::fabs(f.depsRate), 1e-14);
    }
}

// ---------------------------------------------------------------------------
// IAU 2000 models.

TEST_F(StandardCellsTest, Iau2000ModelsAgreeWithErfa) {
    for (double mjd = 40000.0; mjd <= 70000.0; mjd += 1234.567) {
        SCOPED_TRACE(mjd);
        double dpsi, deps;
        eraNut00b(kMjdJd, mjd, &dpsi, &deps);
        const Nutation n = nutation2000B(kMjdJd, mjd);
        EXPECT_NEAR(n.dpsi, dpsi, 1e-16);  // rad
        EXPECT_NEAR(n.deps, deps, 1e-16);
        EXPECT_NEAR(earthRotationAngle2000(kMjdJd, mjd), eraEra00(kMjdJd, mjd), 1e-12);  // MJD rounding
        EXPECT_NEAR(equationOfEquinoxesComplement2000(kMjdJd, mjd), eraEect00(kMjdJd, mjd), 1e-18);
        EXPECT_NEAR(greenwichSiderealTime2000B(kMjdJd, mjd), eraGst00b(kMjdJd, mjd), 1e-12);
        EXPECT_NEAR(tioLocator2000(kMjdJd, mjd), eraSp00(kMjdJd, mjd), 1e-20);

        // Bias and precession: GCRS -> mean of date from the angles.
        double rb[3][3], rp[3][3], rbp[3][3];
        eraBp00(kMjdJd, mjd, rb, rp, rbp);
        const BiasPrecession2000 bp = biasPrecession2000(kMjdJd, mjd);
        const Mat3 bias = multiply(rotationX(-bp.biasObliquity),
                                   multiply(rotationY(bp.biasLongitude * std::sin(bp.eps0)),
                                            rotationZ(bp.biasRightAscension)));
        const Mat3 prec = multiply(rotationZ(bp.chiA), multiply(rotationX(-bp.omegaA),
                                                                multiply(rotationZ(-bp.psiA), rotationX(bp.eps0))));
        const Mat3 both = multiply(prec, bias);
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) EXPECT_NEAR(both[i + 3 * j], rbp[i][j], 1e-15);
        }
    }
}

// ---------------------------------------------------------------------------
// Cells against ERFA matrices.

Mat3 fromErfa(const double r[3][3]) {
    Mat3 m;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) m[i + 3 * j] = r[i][j];
    }
    return m;
}

// J2000 -> WGS84 of the IAU 1976/1980 chain: polar motion (without s') x
// R3(GAST 1982/1994 at UT1) x nutation-precession at TDB.
Mat3 erfaJ2000ToWgs84(const EpochRecord& e) {
    syncEop(e.mjdUtc);
    double rnp[3][3], rpom[3][3], rc2t[3][3];
    eraPnm80(kMjdJd, e.mjdTdb, rnp);
    eraPom00(currentEop().xp, currentEop().yp, 0.0, rpom);
    const double gast = eraAnp(eraGmst82(kMjdJd, e.mjdUt1) + eraEqeq94(kMjdJd, e.mjdUt1));
    eraC2teqx(rnp, gast, rpom, rc2t);
    return fromErfa(rc2t);
}

// GCRF -> ITRF of the IAU 2000 equinox-based chain with IAU 2000B nutation.
Mat3 erfaGcrfToItrf(const EpochRecord& e) {
    syncEop(e.mjdUtc);
    double rbpn[3][3], rpom[3][3], rc2t[3][3];
    eraPnm00b(kMjdJd, e.mjdTdb, rbpn);
    eraPom00(currentEop().xp, currentEop().yp, eraSp00(kMjdJd, e.mjdTt), rpom);
    eraC2teqx(rbpn, eraGst00b(kMjdJd, e.mjdUt1), rpom, rc2t);
    return fromErfa(rc2t);
}

// J2000 -> TEME: R3(dpsi cos(eps0 + deps)) x nutation-precession.
Mat3 erfaJ2000ToTeme(const EpochRecord& e) {
    double rnp[3][3];
    eraPnm80(kMjdJd, e.mjdTdb, rnp);
    double dpsi, deps;
    eraNut80(kMjdJd, e.mjdTdb, &dpsi, &deps);
    const double eps = eraObl80(kMjdJd, e.mjdTdb) + deps;
    eraRz(dpsi * std::cos(eps), rnp);
    return fromErfa(rnp);
}

const FrameId kJ2000 = standardFrame(kFrameJ2000);
const FrameId kWgs84 = standardFrame(kFrameWGS84);
const FrameId kTeme = standardFrame(kFrameTEMEofDate);
const FrameId kCelestTrue = standardFrame(kFrameCelestTrueOfDate);
const FrameId kMean = standardFrame(kFrameMeanOfDate);
const FrameId kTerreTrue = standardFrame(kFrameTerreTrueOfDate);
const FrameId kGcrf = standardFrame(kFrameGCRF);
const FrameId kItrf = standardFrame(kFrameITRF);

TEST_F(StandardCellsTest, TemeToJ2000AgreesWithErfa) {
    for (double mjdUtc : kUtcEpochs) {
        const EpochRecord e = epochFromUtc(mjdUtc);
        const Mat3 erfa = erfaJ2000ToTeme(e);
        const FrameConversion c = convertFrame(e, kTeme, kJ2000);
        ASSERT_FALSE(errorPending());
        EXPECT_LT(maxAbsDifference(c.matrix, transpose(erfa)), 1e-14) << mjdUtc;  // rounding of the series
        // Neither precession nor nutation carries a rate: velocities rotate.
        EXPECT_EQ(maxAbsDifference(c.rateMatrix, Mat3{}), 0.0);

        // The same state through the cell against ERFA, km and km/s.
        const Vec3 r{-2574.1, 6021.7, 1432.2}, v{-5.43, -2.61, 4.71};
        const PositionVelocity pv = convertState(e, kTeme, kJ2000, r, v);
        const Vec3 rRef = multiplyTransposed(erfa, r), vRef = multiplyTransposed(erfa, v);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(pv.r[i], rRef[i], 1e-10);  // km
            EXPECT_NEAR(pv.v[i], vRef[i], 1e-13);  // km/s
        }
    }
}

TEST_F(StandardCellsTest, TemeDiffersFromTheGmstFrameByTheEquinoxTerms) {
    // TEME is the frame turned by GMST 1982 into the pseudo Earth-fixed frame:
    // R3(GMST) TEME = R3(GAST) true of date, up to the difference between
    // dpsi cos(eps0 + deps) and the 1994 equation of the equinoxes
    // (0.00264" sin Om + ..., below 0.003" = 1.5e-8 rad).
    for (double mjdUtc : kUtcEpochs) {
        const EpochRecord e = epochFromUtc(mjdUtc);
        double rnp[3][3];
        eraPnm80(kMjdJd, e.mjdTdb, rnp);
        eraRz(eraGmst82(kMjdJd, e.mjdUt1) + eraEqeq94(kMjdJd, e.mjdUt1), rnp);
        const Mat3 pseudoFixed = fromErfa(rnp);
        const Mat3 viaTeme = multiply(rotationZ(eraGmst82(kMjdJd, e.mjdUt1)), convertFrame(e, kJ2000, kTeme).matrix);
        EXPECT_LT(maxAbsDifference(viaTeme, pseudoFixed), 0.003 * kArcsec) << mjdUtc;
    }
}

TEST_F(StandardCellsTest, J2000ToWgs84ThroughTemeAgreesWithErfa) {
    // Without the fast cell J2000 -> WGS84 the search goes through TEME with
    // the full models: the same matrix as ERFA's to rounding.
    initCells();
    removeCell(kJ2000, kWgs84);
    for (double mjdUtc : kUtcEpochs) {
        const EpochRecord e = epochFromUtc(mjdUtc);
        const FrameConversion c = convertFrame(e, kJ2000, kWgs84);
        ASSERT_FALSE(errorPending());
        EXPECT_LT(maxAbsDifference(c.matrix, erfaJ2000ToWgs84(e)), 1e-14) << mjdUtc;  // rounding
    }
    ASSERT_EQ(frameCellRegistry().cache.size(), 1u);
    EXPECT_EQ(frameCellRegistry().cache[0].sequence.size(), 2u);  // TEME cells 4 and 5 after the removal
}

TEST_F(StandardCellsTest, FastJ2000ToWgs84CellAgreesWithErfaWithinItsTruncation) {
    // The fast cell: twenty nutation terms (0.03" in longitude, 0.015" in
    // obliquity), no 0.00264" sin Om term in the equation of the equinoxes,
    // precession without cubic terms: within 0.02" = 1e-7 rad (0.01" seen
    // between 2000 and 2028).
    for (double mjdUtc : kUtcEpochs) {
        const EpochRecord e = epochFromUtc(mjdUtc);
        const FrameConversion c = convertFrame(e, kJ2000, kWgs84);
        ASSERT_FALSE(errorPending());
        EXPECT_LT(maxAbsDifference(c.matrix, erfaJ2000ToWgs84(e)), 0.02 * kArcsec) << mjdUtc;
        // And it agrees with the library's own J2000 -> ITRF chain (the same
        // twenty terms, the other polar-motion order, a fixed TT - UTC and
        // GMST without its cubic term) within 0.05".
        EXPECT_LT(maxAbsDifference(c.matrix, j2000ToItrfMatrix(mjdUtc)), 0.05 * kArcsec) << mjdUtc;
    }
}

TEST_F(StandardCellsTest, GcrfToItrfAgreesWithErfa) {
    for (double mjdUtc : kUtcEpochs) {
        const EpochRecord e = epochFromUtc(mjdUtc);
        const FrameConversion c = convertFrame(e, kGcrf, kItrf);
        ASSERT_FALSE(errorPending());
        // The IAU 2000B equinox-based chain: ERFA's to rounding.
        EXPECT_LT(maxAbsDifference(c.matrix, erfaGcrfToItrf(e)), 1e-14) << mjdUtc;
        // IAU 2006/2000A, CIO based: within the 2000B truncation (1 mas near
        // 2000, growing to about 2 mas within 50 years) plus the 2000 vs 2006
        // precession: 3 mas.
        double rc2t[3][3];
        syncEop(e.mjdUtc);
        eraC2t06a(kMjdJd, e.mjdTt, kMjdJd, e.mjdUt1, currentEop().xp, currentEop().yp, rc2t);
        EXPECT_LT(maxAbsDifference(c.matrix, fromErfa(rc2t)), 3e-3 * kArcsec) << mjdUtc;
    }
}

TEST_F(StandardCellsTest, MeanOfDateToJ2000IsTheIau1976Precession) {
    // fc02 then the inverse of fc07 leaves the precession, up to the two
    // mean-obliquity formulas (linear vs cubic: below 1e-10 rad near 2000).
    for (double mjdUtc : kUtcEpochs) {
        const EpochRecord e = epochFromUtc(mjdUtc);
        double rp[3][3];
        eraPmat76(kMjdJd, e.mjdTdb, rp);
        EXPECT_LT(maxAbsDifference(convertFrame(e, kJ2000, kMean).matrix, fromErfa(rp)), 1e-10) << mjdUtc;
    }
}

TEST_F(StandardCellsTest, TerreTrueToWgs84IsPolarMotionAndIdentityWithoutIt) {
    const EpochRecord e = epochFromUtc(58849.3);
    syncEop(e.mjdUtc);
    double rpom[3][3];
    eraPom00(currentEop().xp, currentEop().yp, 0.0, rpom);
    EXPECT_LT(maxAbsDifference(convertFrame(e, kTerreTrue, kWgs84).matrix, fromErfa(rpom)), 1e-17);

    const std::vector<double> zero{50000.0, 62000.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    setEopList(0);
    setEopList(2, std::span<const double>(zero));
    const FrameConversion c = convertFrame(e, kTerreTrue, kWgs84);
    EXPECT_EQ(c.matrix, identity());
    EXPECT_EQ(c.rateMatrix, Mat3{});
}

#endif  // NAVLO_HAVE_ERFA

// ---------------------------------------------------------------------------
// Rates and round trips.

// (M(t + h) - M(t - h)) / 2h with every scale of the record shifted by h seconds.
Mat3 centralDifference(const EpochRecord& e, const FrameId& from, const FrameId& to, double h) {
    auto shifted = [&e](double s) {
        EpochRecord x = e;
        x.mjdUt1 += s * kSecondDays;
        x.mjdUtc += s * kSecondDays;
        x.mjdTt += s * kSecondDays;
        x.mjdTdb += s * kSecondDays;
        return x;
    };
    const Mat3 a = convertFrame(shifted(h), from, to, false).matrix;
    const Mat3 b = convertFrame(shifted(-h), from, to, false).matrix;
    Mat3 d;
    for (int i = 0; i < 9; ++i) d[i] = (a[i] - b[i]) / (2.0 * h);
    return d;
}

TEST_F(StandardCellsTest, RateMatricesMatchDifferencesOfThePositionConversion) {
    // The fast cell carries the rates of all its angles: its rate matrix
    // matches a central difference over +-10 s (difference error about
    // 1e-11 rad/s from MJD rounding and the neglected third derivative). The
    // other Earth-fixed routes rotate at a fixed sidereal rate only and leave
    // out the precession-nutation and pole rates (below 2e-11 rad/s).
    struct Case {
        FrameId from, to;
        double tolerance;  // rad/s on each element
    };
    const std::vector<Case> cases = {
        {kJ2000, kWgs84, 1e-11},  {kWgs84, kJ2000, 1e-11}, {kTeme, kWgs84, 3e-11},
        {kGcrf, kItrf, 3e-11},    {kItrf, kGcrf, 3e-11},   {kMean, kTerreTrue, 3e-11},
    };
    for (double mjdUtc : kUtcEpochs) {
        const EpochRecord e = epochFromUtc(mjdUtc);
        for (const Case& c : cases) {
            const Mat3 rate = convertFrame(e, c.from, c.to).rateMatrix;
            ASSERT_FALSE(errorPending());
            EXPECT_LT(maxAbsDifference(rate, centralDifference(e, c.from, c.to, 10.0)), c.tolerance)
                << c.from.name << " -> " << c.to.name << " at " << mjdUtc;
            // The Earth's rotation is there: an element of R3'(GAST) w is at least w / sqrt(2).
            EXPECT_GT(maxAbsDifference(rate, Mat3{}), 5e-5);
        }
    }
}

// The angle change from b to a, unwrapped to (-pi, pi].
double angleStep(double a, double b) { return std::remainder(a - b, 2.0 * kPi); }

TEST_F(StandardCellsTest, NodeRatesAreTheDerivativesOfTheirAngles) {
    // Central differences over +-600 s of each node's angle, with the records
    // synchronised at the shifted UTC (so UT1-UTC and the pole move as the
    // table says). Rounding of the day fraction in the sidereal angle (4e-11
    // rad) limits that node to 1e-13 rad/s; the others to 1e-15 rad/s.
    // Rates checked this way include the equation of the equinoxes' rate
    // (about 1e-12 rad/s) and the pole rates (1e-15 rad/s, per second).
    constexpr double h = 600.0;
    struct Case {
        void (*cell)(const EpochRecord&, CellConversion&);
        const char* name;
        std::vector<double> tolerance;  // rad/s per node
    };
    const std::vector<Case> cases = {
        {cellJ2000ToWgs84, "fc01", {1e-18, 1e-18, 1e-18, 1e-18, 1e-16, 1e-16, 1e-13, 1e-19, 1e-19}},
        {cellTerreTrueToWgs84, "fc06", {1e-19, 1e-19}},
        // Fixed sidereal rates: the equation of the equinoxes' rate and the
        // UT1-UTC rate are left out (5e-12 rad/s).
        {cellTemeToWgs84, "fc04", {5e-12, 5e-12, 1e-9, 1e-9}},
        {cellItrfToGcrf, "fc05", {1e-9, 1e-9, 1e-9, 5e-12, 1e-9, 1e-9, 1e-9, 1e-9, 1e-9, 1e-9, 1e-9, 1e-9, 1e-9, 1e-9}},
    };
    for (double mjdUtc : {53005.123456, 58849.3}) {
        const EpochRecord e = epochFromUtc(mjdUtc);
        const EpochRecord ahead = epochFromUtc(mjdUtc + h * kSecondDays);
        const EpochRecord behind = epochFromUtc(mjdUtc - h * kSecondDays);
        for (const Case& c : cases) {
            CellConversion now, a, b;
            c.cell(e, now);
            c.cell(ahead, a);
            c.cell(behind, b);
            ASSERT_FALSE(errorPending());
            ASSERT_EQ(now.series.size(), c.tolerance.size()) << c.name;
            for (std::size_t k = 0; k < now.series.size(); ++k) {
                const double derivative = angleStep(a.series[k].angle, b.series[k].angle) / (2.0 * h);
                EXPECT_NEAR(now.series[k].rate, derivative, c.tolerance[k])
                    << c.name << " node " << k + 1 << " at " << mjdUtc;
            }
        }
    }
}

TEST_F(StandardCellsTest, EveryChainRoundTripsToTheStartingState) {
    const std::vector<FrameId> frames = {kJ2000, kWgs84, kTeme, kCelestTrue, kMean, kTerreTrue};
    const Vec3 r{4.1e3, -5.2e3, 2.9e3}, v{3.3, 4.4, -5.5};  // km, km/s
    for (double mjdUtc : {53005.123456, 59945.9}) {
        const EpochRecord e = epochFromUtc(mjdUtc);
        auto check = [&](const FrameId& a, const FrameId& b) {
            const PositionVelocity there = convertState(e, a, b, r, v);
            const PositionVelocity back = convertState(e, b, a, there.r, there.v);
            ASSERT_FALSE(errorPending()) << a.name << " <-> " << b.name;
            EXPECT_LT(norm3(subtract(back.r, r)), 1e-12 * norm3(r)) << a.name << " <-> " << b.name;
            EXPECT_LT(norm3(subtract(back.v, v)), 1e-12 * norm3(v)) << a.name << " <-> " << b.name;
        };
        for (const FrameId& a : frames) {
            for (const FrameId& b : frames) {
                if (!sameFrame(a, b)) check(a, b);
            }
        }
        check(kGcrf, kItrf);
        check(kItrf, kGcrf);
    }
}

}  // namespace
}  // namespace navlo
