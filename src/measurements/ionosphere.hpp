// Ionospheric group delay by the GPS broadcast (Klobuchar) model,
// IS-GPS-200, section 20.3.3.5.2.5: a single-layer ionosphere at 350 km whose
// vertical delay follows a half cosine in local time, amplitude and period
// given by the eight broadcast coefficients as cubics in geomagnetic
// latitude, mapped to the elevation by the obliquity factor. The model
// removes about half of the real delay on average (rms); the delay scales
// with the inverse square of the frequency.
#pragma once

#include <array>

namespace navlo {

inline constexpr double kGpsL1FrequencyMhz = 1575.42;

struct KlobucharCoefficients {
    std::array<double, 4> alpha{};  // s, s/semicircle, s/semicircle^2, s/semicircle^3
    std::array<double, 4> beta{};   // s, s/semicircle, ...
};

// Delay (s) on L1 for a station at geodetic latitude/longitude (rad), a
// satellite at azimuth/elevation (rad), at GPS time of day (s).
double klobucharDelayL1Seconds(const KlobucharCoefficients& coefficients, double latitudeRad, double longitudeRad,
                               double azimuthRad, double elevationRad, double gpsSecondsOfDay);

// The same as a path delay (m) at another frequency (MHz).
double klobucharDelayM(const KlobucharCoefficients& coefficients, double frequencyMhz, double latitudeRad,
                       double longitudeRad, double azimuthRad, double elevationRad, double gpsSecondsOfDay);

}  // namespace navlo
