// Access TYPE_ACCESS: one observer-target link of a scenario. It names the
// target ("from" object) and the observer ("to" object) by object-type code
// and 1-based index, the observation type and the visibility limits, and holds
// the observation table once it has been computed.
//
// The table is always held in canonical units (DU = 6378.1363 km,
// VU = 7.905366149846076 km/s, radians); the data file holds degrees, km and
// km/s (obs_data_file.cpp); the factors are those of numeric/canonical_units.hpp.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "measurements/measurement_effects.hpp"
#include "measurements/measurement_noise.hpp"
#include "time/time_value.hpp"

namespace navlo {

// Object-type codes.
inline constexpr std::int32_t OBJECT_NONE = 0;
inline constexpr std::int32_t OBJECT_STATION = 101;
inline constexpr std::int32_t OBJECT_SATELLITE = 102;

// Observation-type codes (components per observation in brackets).
inline constexpr std::int32_t OBS_RADEC = 11;       // right ascension, declination [2]
inline constexpr std::int32_t OBS_RADAR = 12;       // azimuth, elevation, range, range rate [4]
inline constexpr std::int32_t OBS_RANGE = 13;       // range [1]
inline constexpr std::int32_t OBS_GNSS_PV = 14;     // target position and velocity, inertial [6]
inline constexpr std::int32_t OBS_GNSS_POS = 15;    // target position, inertial [3]
inline constexpr std::int32_t OBS_AH = 16;          // azimuth, elevation [2]
inline constexpr std::int32_t OBS_RANGE_RATE = 17;  // range, range rate [2]

inline constexpr std::size_t kAccessNameLength = 100;

// Components per observation of a known type, nullopt for any other code.
std::optional<std::int32_t> componentCount(std::int32_t obsType);

// Unit kind of each value column of an observation type: angles (radians in
// the table, degrees in files), distances (DU / km), velocities (VU / km/s).
enum class ColumnUnit { Angle, Distance, Velocity };
// The columns of a known type in order; empty for any other code.
std::span<const ColumnUnit> columnUnits(std::int32_t obsType);

// True for the codes 11..17.
inline bool isKnownObsType(std::int32_t obsType) { return obsType >= OBS_RADEC && obsType <= OBS_RANGE_RATE; }

// Optional arguments of TYPE_ACCESS::init; only the ones given are stored.
struct AccessInit {
    std::optional<std::int32_t> number = std::nullopt;
    std::optional<std::string> name = std::nullopt;
    std::optional<std::int32_t> fromType = std::nullopt;
    std::optional<std::int32_t> fromIndex = std::nullopt;
    std::optional<std::int32_t> toType = std::nullopt;
    std::optional<std::int32_t> toIndex = std::nullopt;
    std::optional<std::int32_t> obsType = std::nullopt;
    std::optional<double> minEle = std::nullopt;         // degrees
    std::optional<double> solarDistance = std::nullopt;  // degrees
    std::optional<double> lunarDistance = std::nullopt;  // degrees
};

struct TYPE_ACCESS {
    std::int32_t number = 0;
    std::string name = std::string(kAccessNameLength, ' ');  // blank padded
    std::int32_t fromType = OBJECT_NONE;  // target
    std::int32_t fromIndex = 0;
    std::int32_t toType = OBJECT_NONE;    // observer
    std::int32_t toIndex = 0;
    std::int32_t obsType = 0;
    std::int32_t nData = 0;
    std::int32_t nPe = 2;
    std::vector<TYPE_T> time;   // epoch of each stored observation (nData)
    std::vector<double> data;   // row-major nData x nPe, canonical units
    std::array<double, 10> bias{};         // DU; not applied by the computations
    std::array<double, 10> biasReserve{};  // second block, unused by every operation
    double minEle = 10.0;         // degrees
    double solarDistance = 0.0;   // degrees; <= 0 switches the Sun test off
    double lunarDistance = 0.0;   // degrees; <= 0 switches the Moon test off
    bool sunlitRequired = true;   // target must lie outside the Earth's shadow
    // Measurement effects of the computed observations (none: geometric), and
    // the access's noise stream once its first noisy row has been computed
    // (seeded with the effects' seed and the access number).
    MeasurementEffects effects;
    std::optional<GaussianNoise> noiseStream;

    // Stores the arguments given (a given obsType also sets nPe), then
    // empties the table.
    void init(const AccessInit& args);
    // Reads a data file into the table (obs_data_file.cpp).
    void readData(std::string_view fileName, bool replace, std::int32_t nHeader);
    // Writes the table as a data file (obs_data_file.cpp).
    void saveData(std::string_view fileName) const;
    // nPe from obsType; unknown codes print two warning lines.
    void getNpe();
    // Table from degrees, km and km/s to canonical units, and back.
    void data_SI2normal();
    void data_normal2SI();
    // Console listing of the link.
    void show() const;

    // Component c (0-based) of observation k (0-based).
    double& value(std::size_t k, std::size_t c) { return data[k * static_cast<std::size_t>(nPe) + c]; }
    double value(std::size_t k, std::size_t c) const { return data[k * static_cast<std::size_t>(nPe) + c]; }
    // The name without trailing blanks.
    std::string trimmedName() const;
    // Releases time and data and sets nData to 0.
    void clearTable();
};

}  // namespace navlo
