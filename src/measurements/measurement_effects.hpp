// The measurement effects switched on for an observation run, a scenario
// access or an orbit determination, and the one parser of their option words
// shared by all three (the command line of observation, the tail of an access
// line in the scenario's accesses file, the value of the OD settings key
// measurement_effects):
//
//   --light-time                 observations refer to the receive epoch
//   --aberration                 stellar aberration of optical directions
//   --refraction                 atmospheric refraction of elevations / directions
//   --troposphere                tropospheric delay of radio ranges
//   --laser WAVELENGTH_UM        ranges are laser ranges: Mendes-Pavlis + FCULa delay
//   --ionosphere FREQ_MHZ,a0,a1,a2,a3,b0,b1,b2,b3   Klobuchar group delay
//   --weather P_HPA,T_C,RH       surface weather (default 1013.25,15,0.5)
//   --noise KEY=VALUE,...        Gaussian sigmas: angles (arcsec), range (m), rate (mm/s)
//   --bias KEY=VALUE,...         constant offsets with the same keys and units
//   --seed N                     seed of the noise (default 1)
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "measurements/ionosphere.hpp"
#include "measurements/refraction.hpp"

namespace navlo {

// Values per observation kind; a kind not given is nullopt.
struct MeasurementSigmas {
    std::optional<double> anglesArcsec;
    std::optional<double> rangeM;
    std::optional<double> rateMmPerS;
    bool any() const { return anglesArcsec || rangeM || rateMmPerS; }
};

struct IonosphereSettings {
    double frequencyMhz = 0.0;
    KlobucharCoefficients coefficients;
};

inline constexpr std::uint64_t kDefaultNoiseSeed = 1;

struct MeasurementEffects {
    bool lightTime = false;
    bool aberration = false;
    bool refraction = false;
    bool troposphere = false;                    // also on with a laser wavelength
    std::optional<double> laserWavelengthUm;     // laser ranging
    std::optional<IonosphereSettings> ionosphere;
    std::optional<Weather> weather;              // as given
    MeasurementSigmas noise;
    MeasurementSigmas bias;
    std::optional<std::uint64_t> seed;

    // True when any option was given (the run then takes the exact
    // Earth-rotation rate for the station's velocity).
    bool any() const;
    // True when a model changes the geometric values (not noise or bias).
    bool anyModel() const { return lightTime || aberration || refraction || troposphere || ionosphere.has_value(); }
    Weather weatherOrDefault() const { return weather.value_or(Weather{}); }
    std::uint64_t seedOrDefault() const { return seed.value_or(kDefaultNoiseSeed); }
    // The transcript line naming the effects, weather, noise, bias and seed.
    std::string describe() const;
    // The same settings without noise (the predictions of a fit).
    MeasurementEffects withoutNoise() const;
};

// A malformed option; the message names the option.
class MeasurementOptionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Parses option words ("--light-time", "--weather", "1013.25,15,0.5", ...).
// Throws MeasurementOptionError on an unknown or repeated option, a missing
// value, a value that is not finite numbers of the expected count, a negative
// pressure, a humidity outside 0 to 1, an unknown noise or bias key, a
// negative sigma, a frequency or wavelength that is not positive, or the
// ionosphere together with a laser.
MeasurementEffects parseMeasurementEffects(const std::vector<std::string>& words);

// Splits a text at blanks and tabs (the option words of a file line).
std::vector<std::string> splitOptionWords(const std::string& text);

}  // namespace navlo
