// The seven standard frame-conversion cells, the astronomical models they
// evaluate, and the synchronisation of an epoch into its UT1/UTC/TT/TDB record.
//
// Two published routes:
//  - IAU 1976/1980, equinox based, between J2000, MeanOfDate,
//    CelestTrueOfDate (true equator and equinox of date), TEMEofDate (true
//    equator, mean equinox), TerreTrueOfDate (pseudo Earth-fixed, before polar
//    motion) and WGS84 (Earth-fixed): IAU 1976 precession (Lieske 1977, with
//    its cubic terms), the full 106-term IAU 1980 nutation, GMST 1982 and the
//    1994 equation of the equinoxes, polar motion from the EOP table;
//  - IAU 2000, equinox based, between ITRF and GCRF: IAU 2000 precession with
//    the precession-rate corrections and the frame bias, IAU 2000B nutation,
//    Greenwich sidereal time IAU 2000 and the TIO locator s'.
// The cell J2000 -> WGS84 takes a faster set (precession without cubic terms,
// the twenty largest nutation terms) together with the rates of every angle.
//
// Cells, in registration order (index: procedure, from -> to):
//   1 fc01 J2000 -> WGS84            2 fc02 J2000 -> CelestTrueOfDate
//   3 fc07 MeanOfDate -> CelestTrueOfDate
//   4 fc06 TerreTrueOfDate -> WGS84  5 fc03 J2000 -> TEMEofDate
//   6 fc04 TEMEofDate -> WGS84       7 fc05 ITRF -> GCRF
// The two routes are not connected: GCRF and ITRF convert only into each other.
//
// Angles of the cells: precession and nutation at the TDB date, sidereal time
// at the UT1 date, polar motion and its rate from syncEop at the UTC date.
#pragma once

#include <cstdint>
#include <string_view>

#include "earth/frame_cells.hpp"

namespace navlo {

// Frame codes of the standard frames (centre 3, the Earth).
inline constexpr std::int32_t kEarthCentre = 3;
inline constexpr std::int32_t kFrameJ2000 = 1;
inline constexpr std::int32_t kFrameWGS84 = 2;
inline constexpr std::int32_t kFrameTEMEofDate = 303;
inline constexpr std::int32_t kFrameCelestTrueOfDate = 304;
inline constexpr std::int32_t kFrameMeanOfDate = 305;
inline constexpr std::int32_t kFrameTerreTrueOfDate = 306;
inline constexpr std::int32_t kFrameGCRF = 321;
inline constexpr std::int32_t kFrameITRF = 323;

// The standard frame of a code above, with its name ("J2000", "TEMEofDate", ...);
// an unknown code gives a frame named "" with that code.
FrameId standardFrame(std::int32_t code);

// Fills every entry of `epoch` from the one of scale "utc", "tt", "ut1" or
// "tdb" (trailing blanks ignored); loads the EOP and leap-second tables first
// unless both are loaded. Raises 3001 for another name, 3004 before the first
// leap step, and passes on the errors of syncEop/syncLeap (the record is then
// left partly filled).
void synchronizeEpoch(std::string_view scale, EpochRecord& epoch);  // "synt"
// The record of a UTC epoch (synchronizeEpoch("utc", ...)).
EpochRecord epochFromUtc(double mjdUtc);
// TDB - TT (s) at a TT MJD: the seven largest periodic terms.
double tdbMinusTt(double mjdTt);

// Registers the seven cells above with addCell (used by initCells).
void registerStandardCells();

// The cell procedures.
void cellJ2000ToWgs84(const EpochRecord& epoch, CellConversion& out);             // "fc01"
void cellJ2000ToCelestTrue(const EpochRecord& epoch, CellConversion& out);        // "fc02"
void cellJ2000ToTeme(const EpochRecord& epoch, CellConversion& out);              // "fc03"
void cellTemeToWgs84(const EpochRecord& epoch, CellConversion& out);              // "fc04"
void cellItrfToGcrf(const EpochRecord& epoch, CellConversion& out);               // "fc05"
void cellTerreTrueToWgs84(const EpochRecord& epoch, CellConversion& out);         // "fc06"
void cellMeanToCelestTrue(const EpochRecord& epoch, CellConversion& out);         // "fc07"

// ---------------------------------------------------------------------------
// IAU 1976/1980 models. Dates are Julian dates in two parts (any split); T is
// in Julian centuries from JD 2451545.0. Angles in radians.

// IAU 1976 precession angles zeta, z, theta from the epoch (a1 + a2) to the
// epoch (b1 + b2), both TDB, with the terms depending on the starting epoch and
// the cubic terms (Lieske et al. 1977).
struct PrecessionAngles1976 {
    double zeta = 0.0, z = 0.0, theta = 0.0;
};
PrecessionAngles1976 precession1976(double a1, double a2, double b1, double b2);

// IAU 1980 nutation, all 106 terms, fundamental arguments with their cubic terms.
struct Nutation {
    double dpsi = 0.0, deps = 0.0;
};
Nutation nutation1980Full(double jd1, double jd2);
// The same at a TDB date (MJD), remembered per thread for the last 4096
// dates asked (the same doubles as the series at that date): a catalogue run
// converts every object at the same epochs. The series is not interpolated:
// TEME -> J2000 states are printed to the last bit.
Nutation nutation1980FullAt(double mjdTdb);
// IAU 1980 mean obliquity: 84381.448" - 46.815" T - 0.00059" T^2 + 0.001813" T^3.
double meanObliquity1980Full(double jd1, double jd2);
// GMST 1982 at the UT1 date (in [0, 2 pi)).
double gmst1982(double jdUt1a, double jdUt1b);
// Equation of the equinoxes 1994: dpsi cos(eps0) + 0.00264" sin(Om) + 0.000063" sin(2 Om).
double equationOfEquinoxes1994(double jd1, double jd2);

// The fast IAU 1980 set of cell 1 at T (TDB centuries) with every angle's rate
// per second: precession without cubic terms, linear mean obliquity, the
// twenty largest nutation terms.
struct FastNutationPrecession {
    double zeta = 0.0, z = 0.0, theta = 0.0, eps0 = 0.0, dpsi = 0.0, deps = 0.0;
    double zetaRate = 0.0, zRate = 0.0, thetaRate = 0.0, eps0Rate = 0.0, dpsiRate = 0.0, depsRate = 0.0;
};
FastNutationPrecession fastNutationPrecession(double T);

}  // namespace navlo
