// J2000 <-> ITRF rotation chain against ERFA's IAU 1976/1980 routines, the
// published IAU 1980 nutation series and analytic properties.
#include "earth/earth_rotation.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "diagnostics/call_chain.hpp"
#include "diagnostics/run_stop.hpp"
#include "earth/eop_tables.hpp"
#include "io/file_units.hpp"
#include "test_support.hpp"

#ifdef NAVLO_HAVE_ERFA
#include <erfa.h>
#endif

namespace navlo {
namespace {

using test::ConsoleCapture;
using test::TempDir;

constexpr double kPi = 3.141592653589793;
constexpr double kArcsec = kPi / (180.0 * 3600.0);
constexpr double kTu = 806.8109913067326;        // s
constexpr double kTtMinusUtc = 69.184 / 86400.0;  // day

// Constant EOP used by most tests: xp 0.1", yp 0.35", UT1-UTC -0.3 s over
// MJD 57000-60000.
constexpr double kXp = 0.1, kYp = 0.35, kDut1 = -0.3;

class EarthRotationTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::resetEarthState();
        setEopRows({{57000.0, kXp, kYp, kDut1}, {60000.0, kXp, kYp, kDut1}});
        const std::vector<double> leap{0.0, 2017.0, 1.0, 1.0, 37.0};
        setLeapList(1, std::span<const double>(leap));
    }
    void TearDown() override { test::resetEarthState(); }
    static void setEopRows(const std::vector<std::array<double, 4>>& rows) {
        const auto n = rows.size();
        std::vector<double> columns(4 * n);
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t c = 0; c < 4; ++c) columns[c * n + i] = rows[i][c];
        }
        setEopList(0);
        setEopList(static_cast<std::int32_t>(n), std::span<const double>(columns));
    }
};

// Angle (rad) of the rotation A * B^T, from its antisymmetric part (small angles).
double rotationAngle(const Mat3& a, const Mat3& b) {
    const Mat3 c = multiply(a, transpose(b));
    const double x = 0.5 * (c[2 + 3 * 1] - c[1 + 3 * 2]);
    const double y = 0.5 * (c[0 + 3 * 2] - c[2 + 3 * 0]);
    const double z = 0.5 * (c[1 + 3 * 0] - c[0 + 3 * 1]);
    return std::sqrt(x * x + y * y + z * z);
}

double maxOrthonormalityError(const Mat3& m) {
    const Mat3 p = multiply(m, transpose(m));
    double worst = 0.0;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) worst = std::max(worst, std::abs(p[i + 3 * j] - (i == j ? 1.0 : 0.0)));
    }
    return worst;
}

// Numbers of a text file, '#' lines skipped.
std::vector<double> readNumbers(const std::filesystem::path& file) {
    std::vector<double> values;
    std::istringstream in(test::readFile(file));
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        for (double x; fields >> x;) values.push_back(x);
    }
    return values;
}

// One row of the published IAU 1980 series (0.1 mas and 0.1 mas per century).
struct SeriesTerm {
    std::array<int, 5> multipliers;
    double dpsi, dpsiRate, deps, depsRate;
};

std::vector<SeriesTerm> readIau1980Series() {
    std::vector<SeriesTerm> terms;
    std::istringstream in(test::readFile(test::sharedDataDir() / "nutation/iau1980_106.txt"));
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream f(line);
        int n = 0;
        SeriesTerm t{};
        f >> n;
        for (int& m : t.multipliers) f >> m;
        f >> t.dpsi >> t.dpsiRate >> t.deps >> t.depsRate;
        if (f) terms.push_back(t);
    }
    return terms;
}

// The twenty largest terms of the series, by their multipliers of l l' F D Om.
const std::array<std::array<int, 5>, 20> kLargestTerms = {{
    {0, 0, 0, 0, 1},  {0, 0, 2, -2, 2}, {0, 0, 2, 0, 2},  {0, 0, 0, 0, 2}, {0, 1, 0, 0, 0},
    {1, 0, 0, 0, 0},  {0, 1, 2, -2, 2}, {0, 0, 2, 0, 1},  {1, 0, 2, 0, 2}, {0, -1, 2, -2, 2},
    {1, 0, 0, -2, 0}, {0, 0, 2, -2, 1}, {-1, 0, 2, 0, 2}, {1, 0, 0, 0, 1}, {0, 0, 0, 2, 0},
    {-1, 0, 2, 2, 2}, {-1, 0, 0, 0, 1}, {1, 0, 2, 0, 1},  {2, 0, 0, -2, 0}, {-2, 0, 2, 0, 1},
}};

bool isLargestTerm(const SeriesTerm& t) {
    for (const auto& m : kLargestTerms) {
        if (m == t.multipliers) return true;
    }
    return false;
}

// IAU 1980 fundamental arguments as published (arcseconds and revolutions per
// century), without the cubic terms, in radians.
std::array<double, 5> iau1980Arguments(double T) {
    const double rev = 1296000.0;  // arcseconds per revolution
    const double arcsec[5] = {
        485866.733 + (1325.0 * rev + 715922.633) * T + 31.310 * T * T,    // l
        1287099.804 + (99.0 * rev + 1292581.224) * T - 0.577 * T * T,     // l'
        335778.877 + (1342.0 * rev + 295263.137) * T - 13.257 * T * T,    // F
        1072261.307 + (1236.0 * rev + 1105601.328) * T - 6.891 * T * T,   // D
        450160.280 - (5.0 * rev + 482890.539) * T + 7.455 * T * T,        // Omega
    };
    std::array<double, 5> rad{};
    for (int i = 0; i < 5; ++i) rad[i] = std::fmod(arcsec[i], rev) * kArcsec;
    return rad;
}

const double kCenturies[] = {-1.0, -0.37, 0.0, 0.17, 0.2291, 0.5, 1.0};

// ---------------------------------------------------------------------------
// Nutation

TEST_F(EarthRotationTest, NutationFileHoldsThePublishedCoefficients) {
    NAVLO_REQUIRE_SHARED_DATA();
    const std::vector<double> built = readNumbers(kNutationFile);
    const std::vector<double> reference = readNumbers(test::sharedDataDir() / "nutation/Nutation.dat-reference.txt");
    ASSERT_EQ(built.size(), 80u);
    ASSERT_EQ(reference.size(), 80u);
    for (std::size_t i = 0; i < 80; ++i) EXPECT_NEAR(built[i], reference[i], 1e-12) << "value " << i + 1;
}

// The 20-term series rebuilt from the published table (rows picked by their
// multipliers) and the published arguments: equal to rounding.
TEST_F(EarthRotationTest, NutationIsTheTwentyTermSumOfThePublishedSeries) {
    NAVLO_REQUIRE_SHARED_DATA();
    const std::vector<SeriesTerm> series = readIau1980Series();
    ASSERT_EQ(series.size(), 106u);
    const double unit = 1e-4 * kArcsec;  // 0.1 mas
    for (double T : kCenturies) {
        const auto arg = iau1980Arguments(T);
        double dpsi = 0.0, deps = 0.0;
        int used = 0;
        for (const SeriesTerm& t : series) {
            if (!isLargestTerm(t)) continue;
            ++used;
            double phi = 0.0;
            for (int i = 0; i < 5; ++i) phi += t.multipliers[i] * arg[i];
            dpsi += (t.dpsi + t.dpsiRate * T) * unit * std::sin(phi);
            deps += (t.deps + t.depsRate * T) * unit * std::cos(phi);
        }
        ASSERT_EQ(used, 20);
        const double eps0 = (84381.448 - 46.8150 * T) * kArcsec;
        const Vec3 n = nutation1980(T);
        EXPECT_NEAR(n[0], dpsi * std::cos(eps0), 1e-13) << T;
        EXPECT_NEAR(n[1], dpsi * std::sin(eps0), 1e-13) << T;
        EXPECT_NEAR(n[2], deps, 1e-13) << T;
    }
}

// The twenty-term series in extended precision: IAU 1980 arguments without
// cubic terms (degrees and whole revolutions per century) and the multipliers
// of the twenty largest terms, with the coefficients of the loaded table.
Vec3 extendedPrecisionSeries(long double T) {
    static constexpr long double kArgs[5][4] = {
        {134.96298138888886L, 198.86739805555555L, 0.008697222222222223L, 1325},
        {357.5277233333333L, 359.05034L, -0.00016027777777777777L, 99},
        {93.27191027777778L, 82.01753805555555L, -0.0036825L, 1342},
        {297.8503630555556L, 307.11148L, -0.0019141666666666667L, 1236},
        {125.04452222222223L, -134.13626083333332L, 0.0020708333333333334L, -5},
    };
    static constexpr int kMultipliers[20][5] = {
        {0, 0, 0, 0, 1},  {0, 0, 2, -2, 2}, {0, 0, 2, 0, 2},  {0, 0, 0, 0, 2},  {0, 1, 0, 0, 0},
        {1, 0, 0, 0, 0},  {0, 1, 2, -2, 2}, {0, 0, 2, 0, 1},  {1, 0, 2, 0, 2},  {0, -1, 2, -2, 2},
        {1, 0, 0, -2, 0}, {0, 0, 2, -2, 1}, {-1, 0, 2, 0, 2}, {1, 0, 0, 0, 1},  {0, 0, 0, 2, 0},
        {-1, 0, 2, 2, 2}, {-1, 0, 0, 0, 1}, {1, 0, 2, 0, 1},  {2, 0, 0, -2, 0}, {-2, 0, 2, 0, 1},
    };
    const long double pi = 3.14159265358979323846264338327950288L;
    long double arg[5];
    for (int j = 0; j < 5; ++j) {
        const long double turns = kArgs[j][3] * T;
        const long double degrees = kArgs[j][0] + (kArgs[j][1] + kArgs[j][2] * T) * T;
        arg[j] = std::fmod(degrees / 360.0L + (turns - std::trunc(turns)), 1.0L) * 2.0L * pi;
    }
    const NutationTable& table = nutationTable();
    long double dpsi = 0.0L, deps = 0.0L;
    for (int k = 0; k < 20; ++k) {
        long double phi = 0.0L;
        for (int j = 0; j < 5; ++j) phi += kMultipliers[k][j] * arg[j];
        dpsi += (table.dpsiConst[k] + static_cast<long double>(table.dpsiRate[k]) * T) * std::sin(phi);
        deps += (table.depsConst[k] + static_cast<long double>(table.depsRate[k]) * T) * std::cos(phi);
    }
    const long double eps0 = 0.40909280422232897L - 0.00022696552481142927L * T;
    return {static_cast<double>(dpsi * std::cos(eps0)), static_cast<double>(dpsi * std::sin(eps0)),
            static_cast<double>(deps)};
}

// The rotation chain takes the nutation from a grid (cubic between nodes
// 84.375 s apart, whose truncation error is below 1e-20 rad). Against the
// series in extended precision the grid must stay far below the printed
// digits (1e-5 deg = 1.7e-7 rad) and within the rounding of the
// double-precision series itself (its arguments reach 2000 rad, whose
// rounding, 2e-13 rad, scaled by coefficients up to 9e-5 leaves a few 1e-17
// rad), so that the printed results are those of the series taken at every
// epoch.
TEST_F(EarthRotationTest, GridNutationAgreesWithTheSeriesBelowItsOwnRounding) {
    loadNutationTable();
    double gridWorst = 0.0, seriesWorst = 0.0;
    // Epochs 1990-2050, in and between grid cells.
    for (int i = 0; i < 4000; ++i) {
        const double days = -3650.0 + 21915.0 * (i + 0.5) / 4000.0 + 1e-3 * std::sin(1.7 * i);
        const Vec3 reference = extendedPrecisionSeries(static_cast<long double>(days) / 36525.0L);
        const Vec3 grid = gridNutation(days);
        const Vec3 series = nutation1980(days / 36525.0);
        for (int c = 0; c < 3; ++c) {
            gridWorst = std::max(gridWorst, std::abs(grid[c] - reference[c]));
            seriesWorst = std::max(seriesWorst, std::abs(series[c] - reference[c]));
        }
    }
    EXPECT_LT(gridWorst, 5e-17);    // rad
    EXPECT_LT(seriesWorst, 5e-17);  // rad: the series' own rounding, for scale
    // A node is the series there.
    for (const double node : {0.0, 9000.0, -1234.5, 8000.0 + 3.0 / 1024.0}) {
        const Vec3 grid = gridNutation(node);
        const Vec3 series = nutation1980(node / 36525.0);
        for (int c = 0; c < 3; ++c) EXPECT_EQ(grid[c], series[c]) << node;
    }
}

// The quick sketch of a site's inertial position that screens epochs below the
// horizon: against the full chain within 3 hours of its reference epoch, far
// inside the 1 deg screening margin (and within 1e-7 rad: precession, held at
// its reference value, turns the equator by 7e-7 rad a day).
TEST_F(EarthRotationTest, SiteSketchFollowsTheFullChainOverHours) {
    const Vec3 site{0.2, -0.75, 0.63};  // DU
    const double reference = 59000.3;
    const SiteInertialSketch sketch(site, reference);
    double worst = 0.0;
    for (double hours = -3.0; hours <= 3.0; hours += 0.37) {
        const double t = reference + hours / 24.0;
        const Vec3 full = itrfToJ2000Position(t, site);
        const Vec3 quick = sketch.at(t);
        worst = std::max(worst, norm3(subtract(quick, full)) / norm3(site));
    }
    EXPECT_LT(worst, 1e-7);  // rad
}

// Against the full 106-term series: the difference is bounded by the sum of
// the omitted amplitudes (2.4e-7 rad in longitude if all were in phase; they
// reach about 1.3e-7 rad over 1900-2100) plus the effect of the omitted cubic
// argument terms (below 1e-10 rad).
TEST_F(EarthRotationTest, NutationAgreesWithEraNut80WithinTheOmittedTerms) {
#ifndef NAVLO_HAVE_ERFA
    GTEST_SKIP() << "ERFA is not available";
#else
    NAVLO_REQUIRE_SHARED_DATA();
    const std::vector<SeriesTerm> series = readIau1980Series();
    const double unit = 1e-4 * kArcsec;
    for (double T : kCenturies) {
        double boundPsi = 1e-10, boundEps = 1e-10;
        for (const SeriesTerm& t : series) {
            if (isLargestTerm(t)) continue;
            boundPsi += (std::abs(t.dpsi) + std::abs(t.dpsiRate * T)) * unit;
            boundEps += (std::abs(t.deps) + std::abs(t.depsRate * T)) * unit;
        }
        boundPsi = std::min(boundPsi, 1.4e-7);
        double dpsi = 0.0, deps = 0.0;
        eraNut80(2451545.0, T * 36525.0, &dpsi, &deps);
        const Vec3 n = nutation1980(T);
        EXPECT_NEAR(std::copysign(std::hypot(n[0], n[1]), n[0]), dpsi, boundPsi) << T;
        EXPECT_NEAR(n[2], deps, boundEps) << T;
        // The matrix is the small-angle form of ERFA's; same bound per axis.
        Mat3 ours = nutationMatrix(T), erfa{};
        double r[3][3];
        eraNutm80(2451545.0, T * 36525.0, r);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) erfa[i + 3 * j] = r[i][j];
        EXPECT_LT(rotationAngle(ours, erfa), boundPsi + boundEps) << T;
    }
#endif
}

// ---------------------------------------------------------------------------
// Precession, sidereal time, polar motion

// IAU 1976 precession without its cubic terms (0.017998", 0.018203" and
// -0.041833" per century cubed in zeta, z and theta).
TEST_F(EarthRotationTest, PrecessionAgreesWithEraPmat76BelowTheCubicTerms) {
#ifndef NAVLO_HAVE_ERFA
    GTEST_SKIP() << "ERFA is not available";
#else
    for (double T : kCenturies) {
        double r[3][3];
        eraPmat76(2451545.0, T * 36525.0, r);
        Mat3 erfa{};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) erfa[i + 3 * j] = r[i][j];
        const Mat3 ours = precessionMatrix(T);
        const double bound = (0.017998 + 0.018203 + 0.041833) * std::pow(std::abs(T), 3) * kArcsec + 1e-14;
        EXPECT_LE(rotationAngle(ours, erfa), bound) << T;
        EXPECT_LT(maxOrthonormalityError(ours), 1e-15);
    }
#endif
}

// GMST: the constant 280.460619 deg differs from IAU 1982's 280.46061837 deg by
// 1.1e-8 rad, the rate 879000.0513367 h/cy from 879000.0513369 h/cy by
// 5.4e-8 rad per century; the omitted cubic term is below 5e-10 rad.
TEST_F(EarthRotationTest, GreenwichMeanSiderealTimeAgreesWithEraGmst82) {
#ifndef NAVLO_HAVE_ERFA
    GTEST_SKIP() << "ERFA is not available";
#else
    EXPECT_EQ(greenwichMeanSiderealTime(0.0), 4.894961223731366);
    for (double T : kCenturies) {
        const double ours = std::remainder(greenwichMeanSiderealTime(T), 2 * kPi);
        const double erfa = std::remainder(eraGmst82(2451545.0, T * 36525.0), 2 * kPi);
        EXPECT_NEAR(std::remainder(ours - erfa, 2 * kPi), 0.0, 1.2e-8 + 5.5e-8 * std::abs(T) + 5e-10) << T;
    }
#endif
}

// Apparent sidereal time: GMST as above plus the equation of the equinoxes,
// which lacks the 86 omitted nutation terms and the 0.00264" sin(Om) +
// 0.000063" sin(2 Om) terms of eraEqeq94.
TEST_F(EarthRotationTest, SiderealMatrixAgreesWithEraApparentSiderealTime) {
#ifndef NAVLO_HAVE_ERFA
    GTEST_SKIP() << "ERFA is not available";
#else
    for (double T : kCenturies) {
        const double gast = eraGmst82(2451545.0, T * 36525.0) + eraEqeq94(2451545.0, T * 36525.0);
        EXPECT_LT(rotationAngle(siderealMatrix(T), rotationZ(gast)), 1.2e-8 + 5.5e-8 * std::abs(T) + 1.4e-7 + 1.4e-8)
            << T;
    }
#endif
}

TEST_F(EarthRotationTest, PolarMotionAgreesWithEraPom00AndRotatesXFirst) {
#ifndef NAVLO_HAVE_ERFA
    GTEST_SKIP() << "ERFA is not available";
#else
    // Real pole offsets: ERFA's R1(-yp) R2(-xp) differs only in order xp*yp.
    const double xp = 0.3 * kArcsec, yp = 0.5 * kArcsec;
    double r[3][3];
    eraPom00(xp, yp, 0.0, r);
    Mat3 erfa{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) erfa[i + 3 * j] = r[i][j];
    EXPECT_LE(rotationAngle(polarMotionMatrix(xp, yp), erfa), xp * yp + 1e-18);
    // Large angles show the order: R2(-x) R1(-y) has (1,2) = sin x sin y, (2,1) = 0.
    const double a = 0.2, b = 0.3;
    const Mat3 w = polarMotionMatrix(a, b);
    EXPECT_NEAR(w[0 + 3 * 1], std::sin(a) * std::sin(b), 1e-15);
    EXPECT_NEAR(w[1 + 3 * 0], 0.0, 1e-15);
    EXPECT_NEAR(w[0 + 3 * 0], std::cos(a), 1e-15);
    EXPECT_NEAR(w[1 + 3 * 2], -std::sin(b), 1e-15);
#endif
}

// ---------------------------------------------------------------------------
// The whole chain

#ifdef NAVLO_HAVE_ERFA
// r_ITRF = W R3(GAST) N P r_J2000 with ERFA's IAU 1976/1980 routines.
Mat3 erfaJ2000ToItrf(double mjdUtc, double xpRad, double ypRad, double dut1) {
    const double tt = mjdUtc + kTtMinusUtc;
    const double ut1 = mjdUtc + dut1 / 86400.0;
    double pn[3][3], pom[3][3], m[3][3];
    eraPnm80(2400000.5, tt, pn);
    eraRz(eraGmst82(2400000.5, ut1) + eraEqeq94(2400000.5, tt), pn);
    eraPom00(xpRad, ypRad, 0.0, pom);
    eraRxr(pom, pn, m);
    Mat3 out{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) out[i + 3 * j] = m[i][j];
    return out;
}
#endif

const double kEpochs[] = {57754.0, 57754.3, 58849.0, 59215.61, 59580.75, 59912.999};

// Whole matrix within 2e-7 rad over 2017-2022: the omitted nutation terms
// (1.3e-7) enter through both N and the equation of the equinoxes; GMST adds
// 2e-8, the precession's cubic terms less than 1e-11.
TEST_F(EarthRotationTest, MatrixAgreesWithErfaChain) {
#ifndef NAVLO_HAVE_ERFA
    GTEST_SKIP() << "ERFA is not available";
#else
    for (double t : kEpochs) {
        const Mat3 m = j2000ToItrfMatrix(t);
        ASSERT_EQ(callChainState().errCode, 0);
        EXPECT_LT(rotationAngle(m, erfaJ2000ToItrf(t, kXp * kArcsec, kYp * kArcsec, kDut1)), 2e-7) << t;
        EXPECT_LT(maxOrthonormalityError(m), 1e-15) << t;
        // The position helpers apply M and M^T.
        const Vec3 r{0.3, -1.1, 0.7};
        const Vec3 rItrf = j2000ToItrfPosition(t, r);
        const Vec3 back = itrfToJ2000Position(t, rItrf);
        const Vec3 expected = multiply(m, r);
        for (int i = 0; i < 3; ++i) {
            EXPECT_DOUBLE_EQ(rItrf[i], expected[i]);
            EXPECT_NEAR(back[i], r[i], 1e-15);
        }
    }
    // Outside the EOP table the pole and UT1-UTC are zero.
    EXPECT_LT(rotationAngle(j2000ToItrfMatrix(51544.5), erfaJ2000ToItrf(51544.5, 0.0, 0.0, 0.0)), 2e-7);
#endif
}

// The matrix with its nutation-precession product from the grid and its
// sidereal rotation from a nearby angle's: within three units in the last
// place of the chain's own matrix at every epoch, in and between grid cells,
// across the EOP table's end and over decades (the printed angles keep 1e-5
// deg = 1.7e-7 rad, so that the two print alike), the same whatever epochs
// were asked for before, and
// as close to ERFA's chain as the chain itself. The matrix handed out with the
// rate is the chain's own, to the bit.
TEST_F(EarthRotationTest, GridMatrixIsTheChainsMatrixToItsLastBits) {
    double worst = 0.0;
    for (int i = 0; i < 20000; ++i) {
        const double t = 51000.0 + 10000.0 * (i + 0.5) / 20000.0 + 0.37 * std::sin(2.3 * i);
        const Mat3 chain = j2000ToItrfMatrix(t);
        const Mat3 grid = j2000ToItrfMatrixOnGrid(t);
        for (int k = 0; k < 9; ++k) worst = std::max(worst, std::abs(grid[k] - chain[k]));
        Mat3 m{}, mDot{};
        j2000ToItrfMatrixAndRate(t, m, mDot);
        for (int k = 0; k < 9; ++k) ASSERT_EQ(m[k], chain[k]) << t;
    }
    EXPECT_LT(worst, 6.7e-16);  // three units in the last place of an element near one
    // Epochs one step of a run apart (1 s), through several grid cells; then
    // the same epochs backwards, each alone after a far one: to the bit.
    std::vector<std::pair<double, Mat3>> forward;
    for (double t = 59000.3; t < 59000.31; t += 1.0 / 86400.0) {
        const Mat3 chain = j2000ToItrfMatrix(t);
        const Mat3 grid = j2000ToItrfMatrixOnGrid(t);
        for (int k = 0; k < 9; ++k) EXPECT_NEAR(grid[k], chain[k], 6.7e-16) << t;
        forward.emplace_back(t, grid);
    }
    for (auto it = forward.rbegin(); it != forward.rend(); ++it) {
        j2000ToItrfMatrixOnGrid(it->first + 123.456);
        EXPECT_EQ(j2000ToItrfMatrixOnGrid(it->first), it->second) << it->first;
    }
#ifdef NAVLO_HAVE_ERFA
    for (double t : kEpochs) {
        EXPECT_LT(rotationAngle(j2000ToItrfMatrixOnGrid(t), erfaJ2000ToItrf(t, kXp * kArcsec, kYp * kArcsec, kDut1)),
                  2e-7)
            << t;
    }
#endif
}

TEST_F(EarthRotationTest, StateRoundTripUndoesTheTransform) {
    const Vec3 r{1.05, -0.4, 0.3};      // DU
    const Vec3 v{0.2, 0.75, -0.1};      // DU/TU
    for (double t : kEpochs) {
        Vec3 rItrf{}, vItrf{}, rBack{}, vBack{};
        j2000ToItrfState(t, r, v, rItrf, vItrf);
        itrfToJ2000State(t, rItrf, vItrf, rBack, vBack);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(rBack[i], r[i], 1e-15) << t;
            // Two forward differences over 0.1 s: omega^2 * dt * |r| = 4.6e-7 DU/TU.
            EXPECT_NEAR(vBack[i], v[i], 6e-7) << t;
        }
    }
}

// A point fixed on the Earth moves in J2000 with the Earth's rotation rate
// 7.2921158553e-5 rad/s (IERS Conventions 2010), eastward; the 0.1 s forward
// difference leaves a relative error omega*dt/2 = 3.6e-6.
TEST_F(EarthRotationTest, FrameRateOfAFixedSiteIsTheEarthRotation) {
    const double omega = 7.2921158553e-5 * kTu;  // rad/TU
    const double lon = 0.6, lat = 0.7;
    const Vec3 site{std::cos(lat) * std::cos(lon), std::cos(lat) * std::sin(lon), std::sin(lat)};
    for (double t : kEpochs) {
        Vec3 r{}, v{};
        itrfToJ2000State(t, site, {0.0, 0.0, 0.0}, r, v);
        EXPECT_NEAR(norm3(v) / (omega * std::cos(lat)), 1.0, 1e-5) << t;
        // Eastward: along z x r in J2000 (the pole is within 1e-3 rad of z).
        const Vec3 east{-r[1], r[0], 0.0};
        EXPECT_NEAR((v[0] * east[0] + v[1] * east[1]) / (norm3(v) * norm3(east)), 1.0, 1e-5) << t;
        // And a point at rest in J2000 moves westward in ITRF at the same rate.
        Vec3 rItrf{}, vItrf{};
        j2000ToItrfState(t, r, {0.0, 0.0, 0.0}, rItrf, vItrf);
        EXPECT_NEAR(norm3(vItrf), norm3(v), 1e-8) << t;
    }
}

// The velocity is the ERFA matrix differenced over the same 0.1 s step; the
// two differ by the change of the truncation errors over 0.1 s and by
// rounding (the epoch keeps about 1e-7 s), below 2e-9 DU/TU.
TEST_F(EarthRotationTest, VelocityIsThe0p1SecondDifferenceOfTheMatrix) {
#ifndef NAVLO_HAVE_ERFA
    GTEST_SKIP() << "ERFA is not available";
#else
    const Vec3 r{1.05, -0.4, 0.3};
    const double step = 0.1 / 86400.0;
    for (double t : kEpochs) {
        const Mat3 m0 = erfaJ2000ToItrf(t, kXp * kArcsec, kYp * kArcsec, kDut1);
        const Mat3 m1 = erfaJ2000ToItrf(t + step, kXp * kArcsec, kYp * kArcsec, kDut1);
        Vec3 expected{};
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) expected[i] += (m1[i + 3 * j] - m0[i + 3 * j]) * (kTu / 0.1) * r[j];
        }
        Vec3 rItrf{}, vItrf{};
        j2000ToItrfState(t, r, {0.0, 0.0, 0.0}, rItrf, vItrf);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(vItrf[i], expected[i], 2e-9) << t;
    }
#endif
}

// The state transform's position uses the very matrix of the epoch, and its
// rate, built from the first matrix's sines and cosines, matches the difference
// of two separately evaluated matrices to rounding (1e-16 of the matrix times
// TU / 0.1 s is about 1e-12 DU/TU).
TEST_F(EarthRotationTest, StateTransformMatchesSeparatelyEvaluatedMatrices) {
    const Vec3 r{1.05, -0.4, 0.3};
    const double step = 0.1 / 86400.0;
    for (double t : kEpochs) {
        const Mat3 m0 = j2000ToItrfMatrix(t);
        const Mat3 m1 = j2000ToItrfMatrix(t + step);
        Vec3 rItrf{}, vItrf{};
        j2000ToItrfState(t, r, {0.0, 0.0, 0.0}, rItrf, vItrf);
        const Vec3 expectedPosition = multiply(m0, r);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(rItrf[i], expectedPosition[i]) << t;
            double expectedVelocity = 0.0;
            for (int j = 0; j < 3; ++j) expectedVelocity += (m1[i + 3 * j] - m0[i + 3 * j]) * (kTu / 0.1) * r[j];
            EXPECT_NEAR(vItrf[i], expectedVelocity, 1e-11) << t;
        }
    }
}

// Near an end of the EOP table the 0.1 s step would cross from the table's
// UT1-UTC (here 0.3 s) to zero, which alone would turn the rotation rate by
// 0.3 s / 0.1 s: the rate stays the Earth's.
TEST_F(EarthRotationTest, FrameRateNearTheEndsOfTheEopTable) {
    setEopRows({{59000.0, 0.2, 0.4, 0.3}, {59001.0, 0.2, 0.4, 0.3}});
    const double omega = 7.2921158553e-5 * kTu;
    const Vec3 site{1.0, 0.0, 0.0};
    for (double t : {59001.0 - 0.05 / 86400.0, 59000.0 - 0.05 / 86400.0, 59000.5}) {
        Vec3 r{}, v{};
        itrfToJ2000State(t, site, {0.0, 0.0, 0.0}, r, v);
        EXPECT_NEAR(norm3(v) / omega, 1.0, 1e-5) << t;
        Vec3 rItrf{}, vItrf{};
        j2000ToItrfState(t, r, {0.0, 0.0, 0.0}, rItrf, vItrf);
        EXPECT_NEAR(norm3(vItrf) / omega, 1.0, 1e-5) << t;
    }
}

// ---------------------------------------------------------------------------
// Local north-east-up axes

TEST_F(EarthRotationTest, NeuAxesAtASite) {
    struct Case {
        double lonDeg, latDeg;
    };
    const double deg = kPi / 180.0;
    for (const Case c : {Case{0, 0}, Case{116.3, 39.9}, Case{-70.7, -29.3}, Case{200.0, 90.0}, Case{15, -90}}) {
        SCOPED_TRACE(std::to_string(c.lonDeg) + " " + std::to_string(c.latDeg));
        const double lon = c.lonDeg * deg, lat = c.latDeg * deg;
        const Vec3 up{std::cos(lat) * std::cos(lon), std::cos(lat) * std::sin(lon), std::sin(lat)};
        const Vec3 pole{0.0, 0.0, 1.0};
        const Vec3 upNeu = toNeu(lon, lat, up);
        EXPECT_NEAR(upNeu[0], 0.0, 1e-15);
        EXPECT_NEAR(upNeu[1], 0.0, 1e-15);
        EXPECT_NEAR(upNeu[2], 1.0, 1e-15);
        // The pole lies north (and up), never east.
        const Vec3 poleNeu = toNeu(lon, lat, pole);
        EXPECT_NEAR(poleNeu[0], std::cos(lat), 1e-15);
        EXPECT_NEAR(poleNeu[1], 0.0, 1e-15);
        EXPECT_NEAR(poleNeu[2], std::sin(lat), 1e-15);
        // East is the direction of increasing longitude.
        const Vec3 eastNeu = toNeu(lon, lat, {-std::sin(lon), std::cos(lon), 0.0});
        EXPECT_NEAR(eastNeu[1], 1.0, 1e-15);
        EXPECT_LT(maxOrthonormalityError(neuMatrix(lon, lat)), 1e-15);
        const Vec3 v{0.3, -0.2, 0.9};
        const Vec3 back = fromNeu(lon, lat, toNeu(lon, lat, v));
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(back[i], v[i], 1e-15);
    }
    // At the north pole, north points along -(cos lon, sin lon, 0).
    const double lon = 0.4;
    const Vec3 north = fromNeu(lon, kPi / 2, {1.0, 0.0, 0.0});
    EXPECT_NEAR(north[0], -std::cos(lon), 1e-15);
    EXPECT_NEAR(north[1], -std::sin(lon), 1e-15);
    EXPECT_NEAR(north[2], 0.0, 1e-15);
}

// ---------------------------------------------------------------------------
// Mean obliquity

TEST_F(EarthRotationTest, MeanObliquityModels) {
    const double t = 59000.0, T = (t - 51544.5) / 36525.0;
    // "1977" is the obliquity of the nutation series: tan(eps0) = (dpsi sin eps0) / (dpsi cos eps0).
    const Vec3 n = nutation1980(T);
    EXPECT_NEAR(meanObliquity(t, "1977"), std::atan(n[1] / n[0]), 1e-15);
    EXPECT_EQ(meanObliquity(t, "1980"), meanObliquity(t, "1977"));
    EXPECT_NEAR(meanObliquity(t), (84381.448 - 46.84024 * T) * kArcsec, 1e-15);
#ifdef NAVLO_HAVE_ERFA
    // IAU 1980 obliquity without its 0.00059" T^2 and 0.001813" T^3 terms.
    EXPECT_NEAR(meanObliquity(t, "1980"), eraObl80(2400000.5, t), 0.0006 * T * T * kArcsec + 1e-15);
#endif
    ConsoleCapture console;
    EXPECT_EQ(meanObliquity(t, "1900"), meanObliquity(t, "2000"));
    EXPECT_EQ(console.lines(),
              std::vector<std::string>{"WARNING[mobl]: Invalid precession model is specified, IAU2000 is assumed."});
    EXPECT_EQ(callChainState().depth, 0);
}

// ---------------------------------------------------------------------------
// Nutation file faults end the run with a message naming the file.

class WorkingDirectory {
public:
    explicit WorkingDirectory(const std::filesystem::path& dir) : saved_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    ~WorkingDirectory() { std::filesystem::current_path(saved_); }

private:
    std::filesystem::path saved_;
};

TEST_F(EarthRotationTest, MissingShortOrMalformedNutationFileStopsTheRun) {
    TempDir dir;
    std::filesystem::create_directories(dir / "NAVLO/files");
    WorkingDirectory cwd(dir.path());
    std::string full;
    for (int i = 0; i < 80; ++i) full += (i % 7 == 0 ? "0.5,\n" : "0.25 ");
    struct Case {
        const char* name;
        std::optional<std::string> content;
        const char* detail;
    };
    const Case cases[] = {
        {"missing", std::nullopt, "the file cannot be opened."},
        {"short", std::string("1 2 3\n4 5\n"), "it holds 5 numbers; 80 are needed."},
        {"malformed", std::string("1 2\n3 x4 5\n"), "line 2 holds \"x4\", which is not a number."},
        {"slash", "1 2 3 / 4\n" + full, "it holds 3 numbers; 80 are needed."},
        {"extra number", full + "1\n", "line 13 holds \"1\" after the 80 coefficients."},
        {"extra line", full + "\n\n 0.25\n", "line 15 holds \"0.25\" after the 80 coefficients."},
        {"not finite", "NaN " + full.substr(full.find(' ') + 1) + " 0.25",
         "number 1 is not a finite number of at most 20 arcseconds."},
        {"implausible", "171996 " + full.substr(full.find(' ') + 1) + " 0.25",
         "number 1 is not a finite number of at most 20 arcseconds."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetNutationTable();
        std::filesystem::remove("NAVLO/files/Nutation.dat");
        if (c.content) test::writeFile("NAVLO/files/Nutation.dat", *c.content);
        EXPECT_EQ(test::consoleOfStop([] { nutation1980(0.0); }),
                  std::string(" Error reading the nutation series file NAVLO/files//Nutation.dat: ") + c.detail +
                      "\n");
        EXPECT_FALSE(nutationTable().loaded);
    }
    // Any layout of 80 numbers, commas included, is read.
    resetNutationTable();
    test::writeFile("NAVLO/files/Nutation.dat", full);
    nutation1980(0.0);
    EXPECT_TRUE(nutationTable().loaded);
    EXPECT_NEAR(nutationTable().dpsiConst[0], 0.5 * kArcsec, 1e-18);
    EXPECT_NEAR(nutationTable().dpsiConst[1], 0.25 * kArcsec, 1e-18);
    // D exponents, tabs and empty items between commas.
    resetNutationTable();
    std::string first78;
    for (int i = 0; i < 78; ++i) first78 += (i % 7 == 0 ? "0.5,\n" : "0.25 ");
    test::writeFile("NAVLO/files/Nutation.dat", "2.5D-1,,\t-1d0\r\n" + first78 + " / values after a slash are not read");
    nutation1980(0.0);
    EXPECT_NEAR(nutationTable().dpsiConst[0], 0.25 * kArcsec, 1e-18);
    EXPECT_NEAR(nutationTable().dpsiConst[1], -1.0 * kArcsec, 1e-18);
    EXPECT_NEAR(nutationTable().dpsiConst[2], 0.5 * kArcsec, 1e-18);
}

}  // namespace
}  // namespace navlo
