// Ground station TYPE_STATION: an observer fixed on the Earth.
//
// Geodetic coordinates on the reference ellipsoid (equatorial radius
// a = 6378136.3 m = 1 DU, e^2 = 0.006694398107902882, flattening
// 1/298.256415), the Earth-fixed (ITRF) position derived from them in DU, and
// a table of the station's inertial (J2000) position (DU) and velocity (VU)
// over a time series, from which station_getPV interpolates with the
// four-point Lagrange scheme of the satellite store. The table is compact:
// n rows x 6 doubles, row-major.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "numeric/vector_types.hpp"
#include "time/time_series.hpp"
#include "time/time_value.hpp"

namespace navlo {

// Reference ellipsoid of the station coordinates.
inline constexpr double kEllipsoidRadiusMetres = 6378136.3;
inline constexpr double kEllipsoidE2 = 0.006694398107902882;
inline constexpr double kEllipsoidOneMinusE2 = 0.9933056018920972;
inline constexpr double kDUPerMetre = 1.5678561149594748e-7;  // 1 / 6378136.3

// Geodetic coordinates from an Earth-fixed position in metres, by the fixed
// point iteration on the height-of-ellipsoid offset Delta (converged when two
// passes differ by less than a * machine epsilon = 1.416230754891501e-9 m).
// The origin writes "Invalid input in Geodetic constructor" and gives
// longitude 0, latitude 0, altitude -6378136.3 m.
struct Geodetic {
    double longitude = 0.0;  // rad
    double latitude = 0.0;   // rad
    double altitude = 0.0;   // m
    Geodetic(double xMetres, double yMetres, double zMetres);
};

// Optional arguments of station_init: each one present overwrites its field.
struct StationInitOptions {
    std::optional<std::int32_t> number = std::nullopt;
    std::optional<std::string> name = std::nullopt;
    std::optional<double> longitude = std::nullopt;  // degrees, east positive
    std::optional<double> latitude = std::nullopt;   // degrees
    std::optional<double> altitude = std::nullopt;   // metres
};

struct TYPE_STATION {
    std::int32_t number = 0;
    std::string name = std::string(100, ' ');  // blank padded
    double longitude = 0.0;                    // geodetic longitude, degrees, east positive
    double latitude = 0.0;                     // geodetic latitude, degrees
    double altitude = 0.0;                     // height above the ellipsoid, metres
    Vec3 posECEF{};                            // Earth-fixed position, DU
    TYPE_TIMESERIES series;                    // epochs of the rows of eph
    std::vector<double> eph;                   // n x 6 row-major: J2000 r (DU), v (VU); empty = none

    // Sets the fields given; the Earth-fixed position is computed when
    // longitude, latitude and altitude are all given.
    void station_init(const StationInitOptions& options = {});
    // Inertial table over `series`, one Earth-rotation evaluation per epoch.
    // A station without an Earth-fixed position writes two lines and keeps
    // its old table.
    void generateEph(const TYPE_TIMESERIES& newSeries);
    void geodeticToEcef();
    void ecefToGeodetic();
    // Inertial position (DU) and velocity (VU) at t, interpolated from eph.
    // A query without a table or outside the series ends the run.
    State6 station_getPV(const TYPE_T& t) const;
    void show() const;
};

}  // namespace navlo
