// Fixed constants of the time scales and epochs, shared by the time modules
// and by the models that take time arguments.
#pragma once

namespace navlo {

inline constexpr double kSecondsPerDay = 86400.0;
inline constexpr double kSecondsPerWeek = 604800.0;
inline constexpr double kOneSeventh = 0.14285714285714285;  // days to weeks

// Julian date of MJD 0 (JD = MJD + 2400000.5).
inline constexpr double kMjdToJd = 2400000.5;
// MJD of the epoch J2000.0, 2000-01-01 12h.
inline constexpr double kJ2000Mjd = 51544.5;

// TT - TAI in seconds (IAU 1991).
inline constexpr double kTtMinusTai = 32.184;
// TT - UTC for the fixed offset of 37 s TAI - UTC (from 2017-01-01): 69.184 s
// as a fraction of a day, 69.184 / 86400.
inline constexpr double kTtMinusUtcFixedDays = 0.0008007407407407408;

// Week-0 epochs of the satellite navigation time scales (MJD).
inline constexpr double kGpsEpochMjd = 44244.0;  // GPST, 1980-01-06
inline constexpr double kBdtEpochMjd = 53736.0;  // BDT, 2006-01-01
inline constexpr double kBdtEpochWeeks = 7676.571428571428;  // 53736 / 7
// TT - BDT in seconds: BDT = TAI - 33 s.
inline constexpr double kTtMinusBdt = 65.184;

}  // namespace navlo
