// Tropospheric path delay of a signal between a ground station and a
// satellite: zenith delays from the weather and mapping functions to the
// elevation.
//
// Radio: Saastamoinen zenith delays (Saastamoinen 1972, in the form of Davis
// et al. 1985 for the hydrostatic part) with the Niell (1996) hydrostatic and
// wet mapping functions. Laser: the Mendes-Pavlis zenith delay (Mendes and
// Pavlis 2004) with the FCULa mapping function (Mendes et al. 2002), the
// models of the IERS Conventions (2010), chapter 9.
#pragma once

#include "measurements/refraction.hpp"

namespace navlo {

// Where the delay is computed.
struct TroposphereSite {
    double latitudeRad = 0.0;
    double heightM = 0.0;  // above the ellipsoid
};

// Saastamoinen zenith hydrostatic delay (m): 0.0022768 P / f(phi, H), with
// f = 1 - 0.00266 cos 2 phi - 0.00028 H_km. About 2.3 m at sea level.
double saastamoinenZenithHydrostaticM(double pressureHpa, const TroposphereSite& site);
// Saastamoinen zenith wet delay (m): 0.002277 (1255/T + 0.05) e, e the water
// vapour pressure (hPa), T in K.
double saastamoinenZenithWetM(double waterVapourHpa, double temperatureK);

struct NiellMapping {
    double hydrostatic = 0.0;
    double wet = 0.0;
};
// Niell mapping functions at elevation (rad) on a date (MJD; its day of the
// year sets the seasonal term, shifted by half a year in the south); the
// hydrostatic one includes the height correction.
NiellMapping niellMapping(double elevationRad, double mjd, const TroposphereSite& site);

// Mendes-Pavlis zenith delays (m) for a laser of wavelength (um) at pressure
// and water-vapour pressure (hPa).
struct ZenithDelays {
    double hydrostatic = 0.0;
    double wet = 0.0;
};
ZenithDelays mendesPavlisZenith(double pressureHpa, double waterVapourHpa, double wavelengthUm,
                                const TroposphereSite& site);
// FCULa mapping function at elevation (rad) for the surface temperature (K).
double fculaMapping(double elevationRad, double temperatureK, const TroposphereSite& site);

// Slant delay (m) of the weather's troposphere at an elevation: Saastamoinen
// with Niell for radio (wavelengthUm <= 0, the default), Mendes-Pavlis with
// FCULa for a laser of the given wavelength.
double troposphereSlantDelayM(const Weather& weather, const TroposphereSite& site, double elevationRad, double mjd,
                              double laserWavelengthUm = 0.0);

}  // namespace navlo
