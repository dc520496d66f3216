// Atmospheric refraction of a direction seen from the ground: the two-term
// model  z_true - z_observed = A tan z_observed + B tan^3 z_observed,  with A
// and B from the weather and the wavelength by the formulation of Green
// (Spherical Astronomy, 1987, sections 4.31-4.35) as refined by Hohenkerk and
// Sinclair (NAO Technical Note 63, 1985): the refractivity of moist air at
// the observer for optical wavelengths (Barrell and Sears dispersion) or for
// radio (Essen and Froome), and a tropospheric temperature lapse rate of
// 0.0065 K/m. Above 15 degrees elevation the model is good to about 1" for
// optical and a few arcseconds for radio; it is evaluated exactly down to
// kRefractionModelLowestElevation. Below that its tan^3 term grows without
// bound, so the refraction continues with Saemundsson's low-altitude shape
// (Sky & Telescope 72, 1986: R proportional to cot(h + 10.3/(h + 5.11)),
// h in degrees) scaled to meet the model at the join, and is held constant
// below -1 degree true elevation.
#pragma once

namespace navlo {

struct Weather {
    double pressureHpa = 1013.25;
    double temperatureC = 15.0;
    double relativeHumidity = 0.5;  // 0 to 1
};

// Wavelengths of the observation kinds, micrometres: optical (telescopes) and
// radio (any value above 100 selects the radio refractivity).
inline constexpr double kOpticalWavelengthUm = 0.55;
inline constexpr double kRadioWavelengthUm = 1.0e5;

struct RefractionCoefficients {
    double a = 0.0;  // rad
    double b = 0.0;  // rad
};

RefractionCoefficients refractionCoefficients(const Weather& weather, double wavelengthUm);

// Elevation at which the continuation takes over from the two-term model.
inline constexpr double kRefractionModelLowestElevationDeg = 10.0;

// Refraction (rad, the amount by which the observed elevation exceeds the
// true one) for a direction of true (unrefracted) elevation `trueElevation`
// (rad): the two-term model solved for the observed zenith distance by Newton
// steps, or the continuation below its range.
double refractionForTrueElevation(double trueElevation, const RefractionCoefficients& coefficients);

// Water-vapour pressure (hPa) of air at temperature T (deg C), pressure P
// (hPa) and relative humidity RH: saturation pressure over water
// 10^((0.7859 + 0.03477 T)/(1 + 0.00412 T)) (1 + P (4.5e-6 + 6e-10 T^2))
// (Crane, 1976), times RH, with the enhancement for the pressure of dry air.
double waterVapourPressureHpa(const Weather& weather);

}  // namespace navlo
