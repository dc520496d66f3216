// Fitted sinusoid series of the geocentric Sun and Moon ("fitspec" model).
//
// 21 consecutive intervals of 360 days, interval i (0-based) covering MJD
// [55197 + 360 i, 55197 + 360 (i + 1)), the last one closed at MJD 62757.
// Per interval and axis x, y, z (km, J2000 axes of the JPL file):
//   c0 + c1 d + sum_k (A_k cos 2 pi f_k d + B_k sin 2 pi f_k d)
//      + P sin(omega d) + Q cos(omega d),       d = MJD - t0 (days),
// with the fixed frequencies f_k (cycles per day) and omega (rad per day) of
// the axis below. The coefficients (celestial_bodies_series.cpp) are written by
// tools/body_series_fit, a least-squares fit to the library's default JPL file
// sampled every 0.05 day. Residuals of the fit: Sun largest 2.05e6 km (0.79
// deg), RMS 1.09e6 km (the form has no semi-annual term for the eccentricity
// of the Earth's orbit); Moon largest 19891 km (3.0 deg), RMS 11304 km.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace navlo {

inline constexpr double kFittedSeriesFirstMjd = 55197.0;  // 2010-01-01
inline constexpr double kFittedSeriesLastMjd = 62757.0;   // 2030-09-13
inline constexpr double kFittedSeriesIntervalDays = 360.0;
inline constexpr std::size_t kFittedSeriesIntervals = 21;
inline constexpr std::size_t kFittedSeriesMaxFrequencies = 7;

// Fixed frequencies of one axis.
struct FittedAxisFrequencies {
    std::size_t count;                                               // number of f_k
    std::array<double, kFittedSeriesMaxFrequencies> cyclesPerDay;    // f_k
    double omegaRadiansPerDay;                                       // 0: no P, Q pair
};

// Coefficients of one axis over one interval (km, km/day).
struct FittedAxisCoefficients {
    double referenceMjd;  // t0
    double c0, c1;
    std::array<double, kFittedSeriesMaxFrequencies> cosine;  // A_k
    std::array<double, kFittedSeriesMaxFrequencies> sine;    // B_k
    double p, q;                                             // P sin(omega d) + Q cos(omega d)
};

using FittedInterval = std::array<FittedAxisCoefficients, 3>;
using FittedSeriesTable = std::array<FittedInterval, kFittedSeriesIntervals>;

inline constexpr std::array<FittedAxisFrequencies, 3> kFittedSunFrequencies = {{
    {2, {0.002737045288079934, 0.036592483520103004}, 0.13068797260451684},
    {2, {0.002737045288079934, 0.03662109374552965}, 0.12721254737808807},
    {2, {0.002737045288079934, 0.03662109374552965}, 0.1273923107526877},
}};

inline constexpr std::array<FittedAxisFrequencies, 3> kFittedMoonFrequencies = {{
    {6,
     {0.14062719729995782, 0.10432968179447051, 0.06802721088435375, 0.04145936981757877, 0.036603221083455345,
      0.028392958546280524},
     0.03247124189756892},
    {7,
     {0.14062719729995782, 0.10431879824744418, 0.06802721088435375, 0.04145936981757877, 0.036603221083455345,
      0.03097893432465923, 0.007905138339920948},
     0.0},
    {6,
     {0.10918222513374821, 0.07304601899196494, 0.06802721088435375, 0.036603221083455345, 0.03097893432465923,
      0.005310674455655868},
     0.0},
}};

extern const FittedSeriesTable kFittedSunSeries;
extern const FittedSeriesTable kFittedMoonSeries;

// Value (km) of one axis's series at MJD `mjd`.
double evaluateFittedAxis(const FittedAxisFrequencies& frequencies, const FittedAxisCoefficients& coefficients,
                          double mjd);

// Index (0-based) of the interval holding `mjd`, the last one for exactly
// kFittedSeriesLastMjd; -1 outside [kFittedSeriesFirstMjd, kFittedSeriesLastMjd].
int fittedSeriesInterval(double mjd);

}  // namespace navlo
