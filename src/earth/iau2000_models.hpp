// IAU 2000 models of the equinox-based route between ITRF and GCRF (IERS
// Conventions 2003). Dates are Julian dates in two parts (any split); T is in
// Julian centuries from JD 2451545.0; angles in radians.
#pragma once

#include "earth/standard_cells.hpp"

namespace navlo {

// Frame bias and IAU 2000 precession: the Lieske 1977 angles psi_A, omega_A,
// chi_A with the precession-rate corrections (-0.29965"/cy in longitude,
// -0.02524"/cy in obliquity), the J2000.0 obliquity eps0 = 84381.448", the
// mean obliquity of date epsA (IAU 1980 plus the obliquity correction) and the
// frame-bias offsets (-0.041775", -0.0068192", -0.0146"). With them
//   GCRS -> mean of date = R3(chiA) R1(-omegaA) R3(-psiA) R1(eps0)
//                          R1(-biasObliquity) R2(biasLongitude sin eps0) R3(biasRightAscension).
struct BiasPrecession2000 {
    double psiA = 0.0, omegaA = 0.0, chiA = 0.0, eps0 = 0.0, epsA = 0.0;
    double biasLongitude = 0.0, biasObliquity = 0.0, biasRightAscension = 0.0;
};
BiasPrecession2000 biasPrecession2000(double jdTdb1, double jdTdb2);

// IAU 2000B nutation: the 77 largest luni-solar terms and the fixed offsets
// -0.135 mas (longitude) and +0.388 mas (obliquity) in place of the planetary
// terms. About 1 mas from IAU 2000A between 1995 and 2050.
Nutation nutation2000B(double jdTdb1, double jdTdb2);

// Earth rotation angle (IAU 2000) at the UT1 date, in [0, 2 pi).
double earthRotationAngle2000(double jdUt1a, double jdUt1b);

// Complementary terms of the equation of the equinoxes (IAU 2000), T in TT
// centuries (the sidereal time passes UT1).
double equationOfEquinoxesComplement2000(double jd1, double jd2);

// Greenwich sidereal time IAU 2000 with the 2000B nutation, everything at the
// UT1 date: ERA + 0.014506" + 4612.15739966" T + 1.39667721" T^2
// - 0.00009344" T^3 + 0.00001882" T^4 + dpsi cos(epsA) + complementary terms.
double greenwichSiderealTime2000B(double jdUt1a, double jdUt1b);

// TIO locator s' = -47 uas per century of TT.
double tioLocator2000(double jdTt1, double jdTt2);

}  // namespace navlo
