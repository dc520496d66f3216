// Rotation between the inertial frame J2000 (mean equator and equinox of
// J2000.0) and the Earth-fixed frame ITRF by the classical chain
//   r_ITRF = W * R3(GAST) * N * P * r_J2000,
// with IAU 1976 precession (P, without cubic terms), IAU 1980 nutation
// truncated to its 20 largest terms (N), Greenwich apparent sidereal time
// (IAU 1982 GMST without cubic term plus dpsi*cos(eps0)) and polar motion
// W = R2(-xp) * R1(-yp) from the EOP table. Accuracy against the full IAU
// 1976/1980 models: about 2e-7 rad, dominated by the 86 omitted nutation terms.
//
// Epochs are UTC Modified Julian Dates; TT = UTC + 69.184 s (fixed) and
// UT1 = UTC + dut1 from syncEop. Matrices are nine doubles in column order.
// Positions may be in any length unit; velocities are in that unit per TU
// (806.8109913067326 s). The frame rate is a forward difference over 0.1 s
// (backward where the forward step would cross an end of the EOP table).
//
// The 80 nutation coefficients are read once from "NAVLO/files//Nutation.dat"
// (arcseconds: 20 dpsi constants, 20 dpsi rates per century, 20 deps
// constants, 20 deps rates per century); a missing or short file ends the run.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <string_view>

#include "diagnostics/thread_state.hpp"
#include "numeric/vector_helpers.hpp"
#include "numeric/vector_types.hpp"

namespace navlo {

inline constexpr std::string_view kNutationFile = "NAVLO/files//Nutation.dat";
inline constexpr int kNutationTerms = 20;

// Spacing (days from J2000.0) of the grid on which the rotation chain takes
// the nutation: the series at the grid nodes, a cubic through the four nodes
// around an epoch in between. The shortest period of the twenty terms is 9.1
// days; at this spacing (84.375 s, a power of two so that the position in the
// grid is exact) the cubic departs from the series by less than 1e-20 rad,
// below the rounding of the series itself.
inline constexpr double kNutationGridDays = 1.0 / 1024.0;

// One node of the nutation grid: the series (dpsi*cos(eps0), dpsi*sin(eps0),
// deps) at node `index` (days from J2000.0 = index * kNutationGridDays).
struct NutationNode {
    std::int64_t index = std::numeric_limits<std::int64_t>::min();
    Vec3 value{};
};
inline constexpr std::size_t kNutationNodeSlots = 16;

// Process-wide nutation coefficients, radians (and radians per century), and
// the nodes of the grid computed from them (slot = index mod 16).
struct NutationTable {
    std::array<double, kNutationTerms> dpsiConst{};
    std::array<double, kNutationTerms> dpsiRate{};
    std::array<double, kNutationTerms> depsConst{};
    std::array<double, kNutationTerms> depsRate{};
    bool loaded = false;
    std::array<NutationNode, kNutationNodeSlots> gridNodes{};
    // The four nodes around the last two cells asked for (the UT1 and the TT
    // epoch of a matrix lie in the same or neighbouring cells).
    struct Cell {
        std::int64_t index = std::numeric_limits<std::int64_t>::min();
        std::array<Vec3, 4> nodes{};
    };
    std::array<Cell, 2> cells{};
    std::size_t nextCell = 0;
};

// The process's table (a worker thread's copy, see thread_state.hpp); inline,
// as every epoch's frame goes through it.
inline NutationTable& nutationTable() {
    static NutationTable table;
    return perThreadState(table);
}
void resetNutationTable();  // tests only
// Loads the table from kNutationFile unless it is loaded already.
void loadNutationTable();

// Elementary frame rotations R1, R2, R3 by angle a (rad); the matrix products
// are those of numeric/vector_helpers.hpp.
Mat3 rotationX(double a);
Mat3 rotationY(double a);
Mat3 rotationZ(double a);

// M with r_ITRF = M * r_J2000 at a UTC epoch.
Mat3 j2000ToItrfMatrix(double mjdUtc);
// M and its rate per TU, as j2000ToItrfState takes them (M is
// j2000ToItrfMatrix's, to the bit).
void j2000ToItrfMatrixAndRate(double mjdUtc, Mat3& m, Mat3& mDot);

// Spacing (TT days from J2000.0, a power of two) of the grid on which
// j2000ToItrfMatrixOnGrid takes the product N P of nutation and precession.
inline constexpr double kNutationPrecessionGridDays = 1.0 / 256.0;
// M with N P from its grid (a cubic through the four nodes around the epoch;
// within 1e-18 of the product at the epoch) and the sidereal rotation's sine
// and cosine from those of a nearby angle (within a unit in the last place):
// within three units in the last place of j2000ToItrfMatrix, for the many
// epochs of an observation run that need positions only. The grid's nodes are
// kept per thread.
Mat3 j2000ToItrfMatrixOnGrid(double mjdUtc);
void j2000ToItrfState(double mjdUtc, const Vec3& r, const Vec3& v, Vec3& rItrf, Vec3& vItrf);
void itrfToJ2000State(double mjdUtc, const Vec3& r, const Vec3& v, Vec3& rJ2000, Vec3& vJ2000);
Vec3 j2000ToItrfPosition(double mjdUtc, const Vec3& r);
Vec3 itrfToJ2000Position(double mjdUtc, const Vec3& r);

// T in Julian centuries from J2000.0 (MJD 51544.5). Returns
// (dpsi*cos(eps0), dpsi*sin(eps0), deps) in radians.
Vec3 nutation1980(double T);
// The same from the grid of kNutationGridDays (the form the rotation chain
// uses), at `days` from J2000.0.
Vec3 gridNutation(double days);
// N = R1(-deps) * R2(dpsi*sin(eps0)) * R3(-dpsi*cos(eps0)), small-angle form (T in TT).
Mat3 nutationMatrix(double T);
// P = R3(-z) * R2(theta) * R3(-zeta), mean of date from J2000 (T in TT).
Mat3 precessionMatrix(double T);

// IAU 1976 precession angles from J2000 (rad) at T (TT centuries), without
// their cubic terms: zeta = 2306.2181" T + 0.30188" T^2,
// z = 2306.2181" T + 1.09468" T^2, theta = 2004.3109" T - 0.42665" T^2.
struct PrecessionAngles {
    double zeta, z, theta;
};
PrecessionAngles precessionAngles(double T);

// IAU 1980 fundamental arguments l, l', F, D, Omega without cubic terms:
// degrees (constant, per century, per century squared) and whole revolutions
// per century in radians.
struct ArgumentPolynomial {
    double c0, c1, c2, revolutionsRad;
};
inline constexpr std::array<ArgumentPolynomial, 5> kFundamentalArguments = {{
    {134.96298138888886, 198.86739805555555, 0.008697222222222223, 8325.220532012952},     // l (1325 rev/cy)
    {357.5277233333333, 359.05034, -0.00016027777777777777, 622.0353454107791},           // l' (99 rev/cy)
    {93.27191027777778, 82.01753805555555, -0.0036825, 8432.034682235004},                // F (1342 rev/cy)
    {297.8503630555556, 307.11148, -0.0019141666666666667, 7766.017039673969},            // D (1236 rev/cy)
    {125.04452222222223, -134.13626083333332, 0.0020708333333333334, -31.41592653589793},  // Omega (-5 rev/cy)
}};
// W = R2(-xp) * R1(-yp), pole coordinates in radians.
Mat3 polarMotionMatrix(double xp, double yp);
// R3(GAST) at T (UT1 centuries).
Mat3 siderealMatrix(double T);
// Greenwich mean sidereal time (rad, in (-2pi, 2pi)) at T (UT1 centuries).
double greenwichMeanSiderealTime(double T);

// Inertial position of a fixed Earth site over a few hours, for quick
// screening only: the matrix at a reference epoch turned about the pole by the
// Earth's mean rotation since then (precession, nutation, polar motion and
// UT1-UTC held at their reference values). Departs from itrfToJ2000Position by
// less than 1e-7 rad within three hours of the reference (precession alone
// turns the equator by 7e-7 rad a day).
class SiteInertialSketch {
public:
    SiteInertialSketch() = default;
    SiteInertialSketch(const Vec3& siteItrf, double referenceMjdUtc);
    Vec3 at(double mjdUtc) const;
    double referenceMjd() const { return referenceMjd_; }

private:
    Vec3 site_{};  // W^T r_ITRF
    Mat3 m0_{};    // j2000ToItrfMatrix at the reference epoch
    Mat3 pole_{};  // W at the reference epoch
    double referenceMjd_ = 0.0;
};

// Local north-east-up: rows north, east, up in Earth-fixed axes (lon, lat in rad).
Mat3 neuMatrix(double lon, double lat);
Vec3 toNeu(double lon, double lat, const Vec3& v);
Vec3 fromNeu(double lon, double lat, const Vec3& v);

// Mean obliquity (rad) at a UTC epoch: model "2000" (rate 46.84024"/cy,
// default) or "1977"/"1980" (46.8150"/cy). Other models warn and use "2000".
double meanObliquity(double mjdUtc, std::string_view model = "2000");

}  // namespace navlo
