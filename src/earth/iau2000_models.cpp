/*
 * Evaluates the IAU 2000 pieces of the equinox-based route between terrestrial and celestial
 * frames: bias-precession angles, 2000B nutation, Earth rotation angle, the complementary
 * equation-of-equinoxes terms, Greenwich sidereal time and the TIO locator. Every function takes a
 * Julian date split in two parts, turns it into centuries from J2000.0 and is otherwise pure, with
 * no shared state and no required call order. greenwichSiderealTime2000B is the one composite
 * function: it adds the polynomial to earthRotationAngle2000, then the nutation in longitude
 * projected by epsA from biasPrecession2000, then equationOfEquinoxesComplement2000. Both
 * coefficient tables are summed from their last row to their first.
 */
#include "earth/iau2000_models.hpp"

#include <array>
#include <cmath>

#include "numeric/canonical_units.hpp"

namespace navlo {

namespace {

// Milliarcseconds to radians; used only for the two fixed 2000B offsets in nutation2000B.
constexpr double kMasToRad = kRadiansPerArcsecond / 1.0e3;
// Units of the IAU 2000B table: 0.1 uas.
constexpr double kNut00UnitToRad = kRadiansPerArcsecond / 1.0e7;
// Arcseconds in a full circle.
constexpr double kTurnArcsec = 1296000.0;
constexpr double kJ2000Jd = 2451545.0;
constexpr double kDaysPerCentury = 36525.0;

// Subtracting J2000 from jd1 before adding jd2 keeps precision when jd1 holds the large part, e.g.
// (2400000.5, 58000) gives ((2400000.5 - 2451545) + 58000) / 36525 = 6455.5 / 36525 ≈ 0.17674.
double centuriesOf(double jd1, double jd2) { return ((jd1 - kJ2000Jd) + jd2) / kDaysPerCentury; }

// std::fmod keeps the sign of its argument, so negative remainders are shifted up one turn, e.g.
// -0.5 becomes 2π - 0.5 ≈ 5.7832.
double positiveAngle(double a) {
    const double w = std::fmod(a, kTwoPi);
    return w < 0.0 ? w + kTwoPi : w;
}

// Luni-solar terms of IAU 2000B (Mathews et al. 2002, McCarthy & Luzum 2003):
// multipliers of l, l', F, D, Om; longitude sine coefficient and its rate,
// longitude cosine coefficient; obliquity cosine coefficient and its rate,
// obliquity sine coefficient (0.1 uas, per century for the rates).
struct Nutation2000Term {
    std::array<int, 5> m;
    double ps, pst, pc, ec, ect, es;
};

// Rows run from the largest amplitude down; nutation2000B walks them in reverse so the small terms
// accumulate before the large ones.
constexpr std::array<Nutation2000Term, 77> kNutation2000B = {{
    {{0, 0, 0, 0, 1}, -172064161.0, -174666.0, 33386.0, 92052331.0, 9086.0, 15377.0},
    {{0, 0, 2, -2, 2}, -13170906.0, -1675.0, -13696.0, 5730336.0, -3015.0, -4587.0},
    {{0, 0, 2, 0, 2}, -2276413.0, -234.0, 2796.0, 978459.0, -485.0, 1374.0},
    {{0, 0, 0, 0, 2}, 2074554.0, 207.0, -698.0, -897492.0, 470.0, -291.0},
    {{0, 1, 0, 0, 0}, 1475877.0, -3633.0, 11817.0, 73871.0, -184.0, -1924.0},
    {{0, 1, 2, -2, 2}, -516821.0, 1226.0, -524.0, 224386.0, -677.0, -174.0},
    {{1, 0, 0, 0, 0}, 711159.0, 73.0, -872.0, -6750.0, 0.0, 358.0},
    {{0, 0, 2, 0, 1}, -387298.0, -367.0, 380.0, 200728.0, 18.0, 318.0},
    {{1, 0, 2, 0, 2}, -301461.0, -36.0, 816.0, 129025.0, -63.0, 367.0},
    {{0, -1, 2, -2, 2}, 215829.0, -494.0, 111.0, -95929.0, 299.0, 132.0},
    {{0, 0, 2, -2, 1}, 128227.0, 137.0, 181.0, -68982.0, -9.0, 39.0},
    {{-1, 0, 2, 0, 2}, 123457.0, 11.0, 19.0, -53311.0, 32.0, -4.0},
    {{-1, 0, 0, 2, 0}, 156994.0, 10.0, -168.0, -1235.0, 0.0, 82.0},
    {{1, 0, 0, 0, 1}, 63110.0, 63.0, 27.0, -33228.0, 0.0, -9.0},
    {{-1, 0, 0, 0, 1}, -57976.0, -63.0, -189.0, 31429.0, 0.0, -75.0},
    {{-1, 0, 2, 2, 2}, -59641.0, -11.0, 149.0, 25543.0, -11.0, 66.0},
    {{1, 0, 2, 0, 1}, -51613.0, -42.0, 129.0, 26366.0, 0.0, 78.0},
    {{-2, 0, 2, 0, 1}, 45893.0, 50.0, 31.0, -24236.0, -10.0, 20.0},
    {{0, 0, 0, 2, 0}, 63384.0, 11.0, -150.0, -1220.0, 0.0, 29.0},
    {{0, 0, 2, 2, 2}, -38571.0, -1.0, 158.0, 16452.0, -11.0, 68.0},
    {{0, -2, 2, -2, 2}, 32481.0, 0.0, 0.0, -13870.0, 0.0, 0.0},
    {{-2, 0, 0, 2, 0}, -47722.0, 0.0, -18.0, 477.0, 0.0, -25.0},
    {{2, 0, 2, 0, 2}, -31046.0, -1.0, 131.0, 13238.0, -11.0, 59.0},
    {{1, 0, 2, -2, 2}, 28593.0, 0.0, -1.0, -12338.0, 10.0, -3.0},
    {{-1, 0, 2, 0, 1}, 20441.0, 21.0, 10.0, -10758.0, 0.0, -3.0},
    {{2, 0, 0, 0, 0}, 29243.0, 0.0, -74.0, -609.0, 0.0, 13.0},
    {{0, 0, 2, 0, 0}, 25887.0, 0.0, -66.0, -550.0, 0.0, 11.0},
    {{0, 1, 0, 0, 1}, -14053.0, -25.0, 79.0, 8551.0, -2.0, -45.0},
    {{-1, 0, 0, 2, 1}, 15164.0, 10.0, 11.0, -8001.0, 0.0, -1.0},
    {{0, 2, 2, -2, 2}, -15794.0, 72.0, -16.0, 6850.0, -42.0, -5.0},
    {{0, 0, -2, 2, 0}, 21783.0, 0.0, 13.0, -167.0, 0.0, 13.0},
    {{1, 0, 0, -2, 1}, -12873.0, -10.0, -37.0, 6953.0, 0.0, -14.0},
    {{0, -1, 0, 0, 1}, -12654.0, 11.0, 63.0, 6415.0, 0.0, 26.0},
    {{-1, 0, 2, 2, 1}, -10204.0, 0.0, 25.0, 5222.0, 0.0, 15.0},
    {{0, 2, 0, 0, 0}, 16707.0, -85.0, -10.0, 168.0, -1.0, 10.0},
    {{1, 0, 2, 2, 2}, -7691.0, 0.0, 44.0, 3268.0, 0.0, 19.0},
    {{-2, 0, 2, 0, 0}, -11024.0, 0.0, -14.0, 104.0, 0.0, 2.0},
    {{0, 1, 2, 0, 2}, 7566.0, -21.0, -11.0, -3250.0, 0.0, -5.0},
    {{0, 0, 2, 2, 1}, -6637.0, -11.0, 25.0, 3353.0, 0.0, 14.0},
    {{0, -1, 2, 0, 2}, -7141.0, 21.0, 8.0, 3070.0, 0.0, 4.0},
    {{0, 0, 0, 2, 1}, -6302.0, -11.0, 2.0, 3272.0, 0.0, 4.0},
    {{1, 0, 2, -2, 1}, 5800.0, 10.0, 2.0, -3045.0, 0.0, -1.0},
    {{2, 0, 2, -2, 2}, 6443.0, 0.0, -7.0, -2768.0, 0.0, -4.0},
    {{-2, 0, 0, 2, 1}, -5774.0, -11.0, -15.0, 3041.0, 0.0, -5.0},
    {{2, 0, 2, 0, 1}, -5350.0, 0.0, 21.0, 2695.0, 0.0, 12.0},
    {{0, -1, 2, -2, 1}, -4752.0, -11.0, -3.0, 2719.0, 0.0, -3.0},
    {{0, 0, 0, -2, 1}, -4940.0, -11.0, -21.0, 2720.0, 0.0, -9.0},
    {{-1, -1, 0, 2, 0}, 7350.0, 0.0, -8.0, -51.0, 0.0, 4.0},
    {{2, 0, 0, -2, 1}, 4065.0, 0.0, 6.0, -2206.0, 0.0, 1.0},
    {{1, 0, 0, 2, 0}, 6579.0, 0.0, -24.0, -199.0, 0.0, 2.0},
    {{0, 1, 2, -2, 1}, 3579.0, 0.0, 5.0, -1900.0, 0.0, 1.0},
    {{1, -1, 0, 0, 0}, 4725.0, 0.0, -6.0, -41.0, 0.0, 3.0},
    {{-2, 0, 2, 0, 2}, -3075.0, 0.0, -2.0, 1313.0, 0.0, -1.0},
    {{3, 0, 2, 0, 2}, -2904.0, 0.0, 15.0, 1233.0, 0.0, 7.0},
    {{0, -1, 0, 2, 0}, 4348.0, 0.0, -10.0, -81.0, 0.0, 2.0},
    {{1, -1, 2, 0, 2}, -2878.0, 0.0, 8.0, 1232.0, 0.0, 4.0},
    {{0, 0, 0, 1, 0}, -4230.0, 0.0, 5.0, -20.0, 0.0, -2.0},
    {{-1, -1, 2, 2, 2}, -2819.0, 0.0, 7.0, 1207.0, 0.0, 3.0},
    {{-1, 0, 2, 0, 0}, -4056.0, 0.0, 5.0, 40.0, 0.0, -2.0},
    {{0, -1, 2, 2, 2}, -2647.0, 0.0, 11.0, 1129.0, 0.0, 5.0},
    {{-2, 0, 0, 0, 1}, -2294.0, 0.0, -10.0, 1266.0, 0.0, -4.0},
    {{1, 1, 2, 0, 2}, 2481.0, 0.0, -7.0, -1062.0, 0.0, -3.0},
    {{2, 0, 0, 0, 1}, 2179.0, 0.0, -2.0, -1129.0, 0.0, -2.0},
    {{-1, 1, 0, 1, 0}, 3276.0, 0.0, 1.0, -9.0, 0.0, 0.0},
    {{1, 1, 0, 0, 0}, -3389.0, 0.0, 5.0, 35.0, 0.0, -2.0},
    {{1, 0, 2, 0, 0}, 3339.0, 0.0, -13.0, -107.0, 0.0, 1.0},
    {{-1, 0, 2, -2, 1}, -1987.0, 0.0, -6.0, 1073.0, 0.0, -2.0},
    {{1, 0, 0, 0, 2}, -1981.0, 0.0, 0.0, 854.0, 0.0, 0.0},
    {{-1, 0, 0, 1, 0}, 4026.0, 0.0, -353.0, -553.0, 0.0, -139.0},
    {{0, 0, 2, 1, 2}, 1660.0, 0.0, -5.0, -710.0, 0.0, -2.0},
    {{-1, 0, 2, 4, 2}, -1521.0, 0.0, 9.0, 647.0, 0.0, 4.0},
    {{-1, 1, 0, 1, 1}, 1314.0, 0.0, 0.0, -700.0, 0.0, 0.0},
    {{0, -2, 2, -2, 1}, -1283.0, 0.0, 0.0, 672.0, 0.0, 0.0},
    {{1, 0, 2, 2, 1}, -1331.0, 0.0, 8.0, 663.0, 0.0, 4.0},
    {{-2, 0, 2, 2, 2}, 1383.0, 0.0, -2.0, -594.0, 0.0, -2.0},
    {{-1, 0, 0, 0, 2}, 1405.0, 0.0, 4.0, -610.0, 0.0, 2.0},
    {{1, 1, 2, -2, 2}, 1290.0, 0.0, 0.0, -556.0, 0.0, 0.0},
}};

// Complementary terms of the equation of the equinoxes (IERS Conventions
// 2003, table 5.2e): multipliers of l, l', F, D, Om, L_Ve, L_E, p_A; sine and
// cosine coefficients (arcseconds). One further term is proportional to T.
struct ComplementTerm {
    // Index j multiplies element j of fundamentalArguments2003, so the order l, l', F, D, Om,
    // L_Ve, L_E, p_A must match that function.
    std::array<int, 8> m;
    double s, c;
};

// These 33 terms do not depend on T; their sum becomes s0 in equationOfEquinoxesComplement2000.
constexpr std::array<ComplementTerm, 33> kComplementTerms = {{
    {{0, 0, 0, 0, 1, 0, 0, 0}, 0.00264096, -3.9e-07},
    {{0, 0, 0, 0, 2, 0, 0, 0}, 6.352e-05, -2e-08},
    {{0, 0, 2, -2, 3, 0, 0, 0}, 1.175e-05, 1e-08},
    {{0, 0, 2, -2, 1, 0, 0, 0}, 1.121e-05, 1e-08},
    {{0, 0, 2, -2, 2, 0, 0, 0}, -4.55e-06, 0.0},
    {{0, 0, 2, 0, 3, 0, 0, 0}, 2.02e-06, 0.0},
    {{0, 0, 2, 0, 1, 0, 0, 0}, 1.98e-06, 0.0},
    {{0, 0, 0, 0, 3, 0, 0, 0}, -1.72e-06, 0.0},
    {{0, 1, 0, 0, 1, 0, 0, 0}, -1.41e-06, -1e-08},
    {{0, 1, 0, 0, -1, 0, 0, 0}, -1.26e-06, -1e-08},
    {{1, 0, 0, 0, -1, 0, 0, 0}, -6.3e-07, 0.0},
    {{1, 0, 0, 0, 1, 0, 0, 0}, -6.3e-07, 0.0},
    {{0, 1, 2, -2, 3, 0, 0, 0}, 4.6e-07, 0.0},
    {{0, 1, 2, -2, 1, 0, 0, 0}, 4.5e-07, 0.0},
    {{0, 0, 4, -4, 4, 0, 0, 0}, 3.6e-07, 0.0},
    {{0, 0, 1, -1, 1, -8, 12, 0}, -2.4e-07, -1.2e-07},
    {{0, 0, 2, 0, 0, 0, 0, 0}, 3.2e-07, 0.0},
    {{0, 0, 2, 0, 2, 0, 0, 0}, 2.8e-07, 0.0},
    {{1, 0, 2, 0, 3, 0, 0, 0}, 2.7e-07, 0.0},
    {{1, 0, 2, 0, 1, 0, 0, 0}, 2.6e-07, 0.0},
    {{0, 0, 2, -2, 0, 0, 0, 0}, -2.1e-07, 0.0},
    {{0, 1, -2, 2, -3, 0, 0, 0}, 1.9e-07, 0.0},
    {{0, 1, -2, 2, -1, 0, 0, 0}, 1.8e-07, 0.0},
    {{0, 0, 0, 0, 0, 8, -13, -1}, -1e-07, 5e-08},
    {{0, 0, 0, 2, 0, 0, 0, 0}, 1.5e-07, 0.0},
    {{2, 0, -2, 0, -1, 0, 0, 0}, -1.4e-07, 0.0},
    {{1, 0, 0, -2, 1, 0, 0, 0}, 1.4e-07, 0.0},
    {{0, 1, 2, -2, 2, 0, 0, 0}, -1.4e-07, 0.0},
    {{1, 0, 0, -2, -1, 0, 0, 0}, 1.4e-07, 0.0},
    {{0, 0, 4, -2, 4, 0, 0, 0}, 1.3e-07, 0.0},
    {{0, 0, 2, -2, 4, 0, 0, 0}, -1.1e-07, 0.0},
    {{1, 0, -2, 0, -3, 0, 0, 0}, 1.1e-07, 0.0},
    {{1, 0, -2, 0, -1, 0, 0, 0}, 1.1e-07, 0.0},
}};
// Argument is Om alone; its sine coefficient is multiplied by T before it joins the sum.
constexpr ComplementTerm kComplementTermT = {{0, 0, 0, 0, 1, 0, 0, 0}, -0.87e-6, 0.0};

// Fundamental arguments of IERS Conventions 2003 (rad).
std::array<double, 8> fundamentalArguments2003(double T) {
    // The five Delaunay polynomials are in arcseconds and are reduced modulo a full circle before
    // conversion, while the two planetary longitudes are already in radians and reduced modulo 2π.
    // p_A is not reduced at all. Negative remainders are left as they are, since the values only
    // feed sin and cos.
    return {
        // l, mean anomaly of the Moon
        std::fmod(485868.249036 + T * (1717915923.2178 + T * (31.8792 + T * (0.051635 + T * (-0.00024470)))),
                  kTurnArcsec) * kRadiansPerArcsecond,
        // l', mean anomaly of the Sun
        std::fmod(1287104.793048 + T * (129596581.0481 + T * (-0.5532 + T * (0.000136 + T * (-0.00001149)))),
                  kTurnArcsec) * kRadiansPerArcsecond,
        // F, mean longitude of the Moon minus that of its node
        std::fmod(335779.526232 + T * (1739527262.8478 + T * (-12.7512 + T * (-0.001037 + T * (0.00000417)))),
                  kTurnArcsec) * kRadiansPerArcsecond,
        // D, mean elongation of the Moon from the Sun
        std::fmod(1072260.703692 + T * (1602961601.2090 + T * (-6.3706 + T * (0.006593 + T * (-0.00003169)))),
                  kTurnArcsec) * kRadiansPerArcsecond,
        // Om, mean longitude of the Moon's ascending node
        std::fmod(450160.398036 + T * (-6962890.5431 + T * (7.4722 + T * (0.007702 + T * (-0.00005939)))),
                  kTurnArcsec) * kRadiansPerArcsecond,
        // L_Ve, mean longitude of Venus
        std::fmod(3.176146697 + 1021.3285546211 * T, kTwoPi),
        // L_E, mean longitude of the Earth
        std::fmod(1.753470314 + 628.3075849991 * T, kTwoPi),
        // p_A, general accumulated precession in longitude
        (0.024381750 + 0.00000538691 * T) * T,
    };
}

}  // namespace

// All angles are polynomials in T from the TDB date. The IAU 2000 rate corrections are linear in T
// and are added only to psiA, omegaA and epsA.
BiasPrecession2000 biasPrecession2000(double jdTdb1, double jdTdb2) {
    const double T = centuriesOf(jdTdb1, jdTdb2);
    BiasPrecession2000 bp;
    // Fixed J2000.0 obliquity, independent of the date; omegaA starts from it.
    bp.eps0 = 84381.448 * kRadiansPerArcsecond;
    // Precession-rate corrections (IAU 2000).
    const double dpsiCorrection = -0.29965 * kRadiansPerArcsecond * T;
    const double depsCorrection = -0.02524 * kRadiansPerArcsecond * T;
    // Lieske 1977 angles with the corrections.
    bp.psiA = (5038.7784 + (-1.07259 + (-0.001147) * T) * T) * T * kRadiansPerArcsecond + dpsiCorrection;
    // omegaA has no linear polynomial term, so at T = 0 it equals eps0 and drifts only through the
    // T² and T³ terms and depsCorrection.
    bp.omegaA = bp.eps0 + ((0.05127 + (-0.007726) * T) * T) * T * kRadiansPerArcsecond + depsCorrection;
    bp.chiA = (10.5526 + (-2.38064 + (-0.001125) * T) * T) * T * kRadiansPerArcsecond;
    // Mean obliquity of date: IAU 1980 with the obliquity correction.
    bp.epsA = (84381.448 + (-46.8150 + (-0.00059 + 0.001813 * T) * T) * T) * kRadiansPerArcsecond + depsCorrection;
    // Frame bias (IERS Conventions 2003).
    bp.biasLongitude = -0.041775 * kRadiansPerArcsecond;
    // The bias values are constants; cellItrfToGcrf applies biasLongitude scaled by sin(eps0).
    bp.biasObliquity = -0.0068192 * kRadiansPerArcsecond;
    bp.biasRightAscension = -0.0146 * kRadiansPerArcsecond;
    return bp;
}

// Only the linear parts of the Delaunay arguments are used, unlike the full polynomials of
// fundamentalArguments2003.
Nutation nutation2000B(double jdTdb1, double jdTdb2) {
    const double T = centuriesOf(jdTdb1, jdTdb2);
    // Delaunay arguments, linear (Simon et al. 1994).
    const double l = std::fmod(485868.249036 + 1717915923.2178 * T, kTurnArcsec) * kRadiansPerArcsecond;
    const double lp = std::fmod(1287104.79305 + 129596581.0481 * T, kTurnArcsec) * kRadiansPerArcsecond;
    const double f = std::fmod(335779.526232 + 1739527262.8478 * T, kTurnArcsec) * kRadiansPerArcsecond;
    const double d = std::fmod(1072260.70369 + 1602961601.2090 * T, kTurnArcsec) * kRadiansPerArcsecond;
    const double om = std::fmod(450160.398036 - 6962890.5431 * T, kTurnArcsec) * kRadiansPerArcsecond;
    // dp and de accumulate in table units (0.1 µas) and are converted once at the return.
    double dp = 0.0, de = 0.0;
    // Smallest terms first.
    for (auto it = kNutation2000B.rbegin(); it != kNutation2000B.rend(); ++it) {
        // Integer combination of the five arguments, reduced modulo 2π before sin and cos.
        const double arg =
            std::fmod(it->m[0] * l + it->m[1] * lp + it->m[2] * f + it->m[3] * d + it->m[4] * om, kTwoPi);
        const double s = std::sin(arg), c = std::cos(arg);
        // Longitude takes the sine of the argument with a coefficient that changes linearly in T,
        // plus a fixed cosine term; obliquity mirrors this with cosine and sine swapped.
        dp += (it->ps + it->pst * T) * s + it->pc * c;
        de += (it->ec + it->ect * T) * c + it->es * s;
    }
    // Fixed offsets in place of the planetary terms.
    return {dp * kNut00UnitToRad - 0.135 * kMasToRad, de * kNut00UnitToRad + 0.388 * kMasToRad};
}

double earthRotationAngle2000(double jdUt1a, double jdUt1b) {
    // Days from J2000.0 and the fraction of the Julian day.
    const double du = (jdUt1a - kJ2000Jd) + jdUt1b;
    // The Earth turns 1.00273781191135448 times per day. The day fractions carry the whole-turn
    // part, so whole days, which are whole turns, drop out and precision is kept. At (2451545.0,
    // 0) both du and fraction are 0, giving 2π · 0.779057273264 ≈ 4.89496 rad.
    const double fraction = std::fmod(jdUt1a, 1.0) + std::fmod(jdUt1b, 1.0);
    return positiveAngle(kTwoPi * (fraction + 0.7790572732640 + 0.00273781191135448 * du));
}

double equationOfEquinoxesComplement2000(double jd1, double jd2) {
    // T comes from whatever date is passed; greenwichSiderealTime2000B passes the UT1 date.
    const double T = centuriesOf(jd1, jd2);
    const std::array<double, 8> a = fundamentalArguments2003(T);
    // Sums multiplier times argument over all eight fundamental arguments.
    auto argument = [&a](const ComplementTerm& term) {
        double arg = 0.0;
        for (std::size_t j = 0; j < a.size(); ++j) arg += term.m[j] * a[j];
        return arg;
    };
    double s0 = 0.0;
    for (auto it = kComplementTerms.rbegin(); it != kComplementTerms.rend(); ++it) {
        const double arg = argument(*it);
        s0 += it->s * std::sin(arg) + it->c * std::cos(arg);
    }
    const double arg = argument(kComplementTermT);
    const double s1 = kComplementTermT.s * std::sin(arg) + kComplementTermT.c * std::cos(arg);
    // The sum is in arcseconds; only kComplementTermT scales with T.
    return (s0 + s1 * T) * kRadiansPerArcsecond;
}

double greenwichSiderealTime2000B(double jdUt1a, double jdUt1b) {
    // T is taken from the UT1 date and feeds the polynomial added to the Earth rotation angle.
    const double T = centuriesOf(jdUt1a, jdUt1b);
    const double gmst = earthRotationAngle2000(jdUt1a, jdUt1b) +
                        (0.014506 + (4612.15739966 + (1.39667721 + (-0.00009344 + 0.00001882 * T) * T) * T) * T) *
                            kRadiansPerArcsecond;
    // Nutation and obliquity are also evaluated at the UT1 date pair, not a TDB one.
    const Nutation n = nutation2000B(jdUt1a, jdUt1b);
    // The whole bias-precession set is computed, but only epsA is used here.
    const double epsA = biasPrecession2000(jdUt1a, jdUt1b).epsA;
    // dpsi cos(epsA) projects the nutation in longitude onto the equator. The total is reduced to
    // [0, 2π) once, because the ERA and the additions can push it past a full turn.
    return positiveAngle(gmst + n.dpsi * std::cos(epsA) + equationOfEquinoxesComplement2000(jdUt1a, jdUt1b));
}

// Linear in TT centuries, e.g. T = 0.25 gives -11.75 µas, converted to radians.
double tioLocator2000(double jdTt1, double jdTt2) { return -47e-6 * centuriesOf(jdTt1, jdTt2) * kRadiansPerArcsecond; }

}  // namespace navlo
