// Helpers shared by the checks of the ERFA-fitted default ephemeris file.
#pragma once

#include <cmath>
#include <fstream>
#include <string>

#include "ephemeris/jpl_ephemeris.hpp"

namespace navlo::fitted {

inline constexpr double kAuKm = 149597870.7;
inline constexpr double kRadiansToArcsec = 206264.80624709636;

// The first 84 characters (the title line) of the default ephemeris file.
inline std::string defaultFileTitle() {
    std::ifstream in(kDefaultJplEphemerisFile, std::ios::binary);
    std::string title(84, ' ');
    in.read(title.data(), 84);
    return title;
}

// Distance between two 3-vectors.
inline double distance(const double* a, const double* b) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// Angle (arcsec) between two position vectors.
inline double angleArcsec(const double* a, const double* b) {
    const double cross[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    const double dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    return std::atan2(std::sqrt(cross[0] * cross[0] + cross[1] * cross[1] + cross[2] * cross[2]), dot) *
           kRadiansToArcsec;
}

}  // namespace navlo::fitted
