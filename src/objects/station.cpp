/*
 * Converts a ground station between geodetic coordinates and an Earth-fixed position, builds a
 * table of its inertial state over a time series, and interpolates that table. station_init calls
 * geodeticToEcef only when longitude, latitude and altitude are all given. ecefToGeodetic goes the
 * other way through the Geodetic iteration, turning DU into metres first. generateEph must fill
 * eph before station_getPV is called. That call returns a stored row when t falls on an epoch, and
 * otherwise a Lagrange polynomial through up to four rows around t.
 */
#include "objects/station.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "diagnostics/console.hpp"
#include "diagnostics/run_stop.hpp"
#include "diagnostics/text_fields.hpp"
#include "earth/earth_rotation.hpp"
#include "numeric/canonical_units.hpp"
#include "numeric/interpolation.hpp"
#include "objects/satellite.hpp"

namespace navlo {

namespace {

// A query counts as falling on a node when its fractional step index lies within this distance of
// a whole number; the stored row is then returned as it is, with no interpolation.
constexpr double kExactNodeTolerance = 1e-12;
// a * double-precision epsilon, in metres.
constexpr double kGeodeticTolerance = 1.416230754891501e-9;
// The iteration converges in a handful of passes for any position; the cap
// only guards against a non-finite input looping for ever.
constexpr int kGeodeticMaxPasses = 100;

}  // namespace

// delta starts at e^2 z. Each pass sets zeta = z + delta and rho = |(x, y, zeta)|, takes sin(phi)
// = zeta / rho and the prime-vertical radius N, and derives the next delta = e^2 N sin(phi). The
// loop ends when delta changes by less than the tolerance, or after the pass cap.
Geodetic::Geodetic(double x, double y, double z) {
    // At the origin rho would be zero and zeta / rho undefined. The guard returns before the loop,
    // leaving longitude and latitude at zero.
    if (x == 0.0 && y == 0.0 && z == 0.0) {
        writeList({"Invalid input in Geodetic constructor"});
        altitude = -kEllipsoidRadiusMetres;
        return;
    }
    const double rho2 = x * x + y * y;
    double delta = kEllipsoidE2 * z;
    double zeta = 0.0;
    double rho = 0.0;
    double N = 0.0;
    for (int pass = 0; pass < kGeodeticMaxPasses; ++pass) {
        zeta = z + delta;
        rho = std::sqrt(rho2 + zeta * zeta);
        const double sinPhi = zeta / rho;
        N = kEllipsoidRadiusMetres / std::sqrt(1.0 - kEllipsoidE2 * sinPhi * sinPhi);
        const double next = kEllipsoidE2 * N * sinPhi;
        // Convergence is judged before delta is overwritten, so the value kept is always the
        // newest iterate.
        const bool converged = std::abs(delta - next) < kGeodeticTolerance;
        delta = next;
        if (converged) break;
    }
    longitude = std::atan2(y, x);
    // Latitude is the angle of (rho_xy, zeta): the normal through the point meets the z-axis a
    // distance delta below the equatorial plane.
    latitude = std::atan2(zeta, std::sqrt(rho2));
    // rho is the length of the normal from the point to the z-axis, which is N + h, so the height
    // is rho - N.
    altitude = rho - N;
}

void TYPE_STATION::station_init(const StationInitOptions& options) {
    if (options.number) number = *options.number;
    if (options.name) name = padText(*options.name, kObjectNameLength);
    if (options.longitude) longitude = *options.longitude;
    if (options.latitude) latitude = *options.latitude;
    if (options.altitude) altitude = *options.altitude;
    // With any of the three missing, posECEF keeps whatever value it had before.
    if (options.altitude && options.longitude && options.latitude) geodeticToEcef();
}

void TYPE_STATION::geodeticToEcef() {
    const double lambda = longitude * kRadiansPerDegree;
    const double phi = latitude * kRadiansPerDegree;
    const double h = altitude * kDUPerMetre;
    const double cosPhi = std::cos(phi);
    const double sinPhi = std::sin(phi);
    // N = a / sqrt(1 - e^2 sin^2 phi) with a = 1 DU, written as 1 / sqrt(cos^2 + (1 - e^2) sin^2),
    // since 1 - e^2 sin^2 = cos^2 + sin^2 - e^2 sin^2.
    const double N = 1.0 / std::sqrt(cosPhi * cosPhi + kEllipsoidOneMinusE2 * sinPhi * sinPhi);  // DU
    posECEF = {(N + h) * cosPhi * std::cos(lambda), (N + h) * cosPhi * std::sin(lambda),
               (kEllipsoidOneMinusE2 * N + h) * sinPhi};
}

void TYPE_STATION::ecefToGeodetic() {
    // posECEF is in DU and 1 DU is the equatorial radius, so multiplying by that radius gives
    // metres for Geodetic.
    const Geodetic geodetic(posECEF[0] * kEllipsoidRadiusMetres, posECEF[1] * kEllipsoidRadiusMetres,
                            posECEF[2] * kEllipsoidRadiusMetres);
    longitude = geodetic.longitude * kDegreesPerRadian;
    latitude = geodetic.latitude * kDegreesPerRadian;
    altitude = geodetic.altitude;
}

void TYPE_STATION::generateEph(const TYPE_TIMESERIES& newSeries) {
    // A zero vector is taken to mean that no position has been set. Both the series and the old
    // table stay unchanged.
    if (dot3(posECEF, posECEF) == 0.0) {
        writeList({"Error @subroutine generateEph"});
        writeList({"station's position is unknown."});
        return;
    }
    series = newSeries;
    // A negative epoch count is clamped to zero, which leaves an empty table.
    const std::size_t n = static_cast<std::size_t>(std::max<std::int32_t>(series.n, 0));
    eph.assign(6 * n, 0.0);
    // The station is at rest in the Earth-fixed frame, so only its position goes in with zero
    // velocity; the v written to the table is whatever the frame conversion returns.
    const Vec3 zeroVelocity{0.0, 0.0, 0.0};
    for (std::size_t j = 0; j < n; ++j) {
        Vec3 r{};
        Vec3 v{};
        itrfToJ2000State(series.epochs[j].mjd, posECEF, zeroVelocity, r, v);
        double* row = eph.data() + 6 * j;
        std::copy(r.begin(), r.end(), row);
        std::copy(v.begin(), v.end(), row + 3);
    }
}

State6 TYPE_STATION::station_getPV(const TYPE_T& t) const {
    // The row count is the smaller of the series count and the table's row count, so a series
    // longer than its table never reads past eph.
    const std::int32_t n = std::min<std::int32_t>(series.n, static_cast<std::int32_t>(eph.size() / 6));
    if (eph.empty() || n <= 0) {
        writeList({"error @function station_getPV."});
        writeList({"ephemeris is not been prepared, please execute orbit prediction first."});
        stopRun(kExitRunError);
    }
    const auto row = [&](std::int32_t j) {
        State6 s{};
        std::copy_n(eph.data() + 6 * static_cast<std::size_t>(j), 6, s.begin());
        return s;
    };
    const double d1 = timeDiff(t, series.epochs[0]);
    const double dn = timeDiff(t, series.epochs[n - 1]);
    const double h = n >= 2 ? timeDiff(series.epochs[1], series.epochs[0]) : 0.0;
    // A series may run backwards (negative step).
    if (h < 0.0 ? (d1 > 0.0 || dn < 0.0) : (d1 < 0.0 || dn > 0.0)) {
        writeList({"error @function station_getPV."});
        writeList({"ephemeris is not been prepared at t = ", t.mjd});
        stopRun(kExitRunError);
    }
    // One epoch, or a zero step: t is that epoch.
    if (h == 0.0) return row(0);

    // m is the fractional row index. With epochs 60 apart and t 150 after the first, m = 2.5 and
    // rows around 2 are interpolated; at 120 after the first, m = 2.0 and row 2 is returned
    // directly.
    const double m = d1 / h;
    const double nearest = std::round(m);
    if (std::abs(m - nearest) <= kExactNodeTolerance) {
        return row(std::clamp<std::int32_t>(static_cast<std::int32_t>(nearest), 0, n - 1));
    }
    // floor(m) is clamped to a valid row. A backward series also gives m >= 0, because d1 and h
    // are then both negative.
    const std::int32_t o = std::clamp<std::int32_t>(static_cast<std::int32_t>(std::floor(m)), 0, n - 1);
    const auto epochMjd = [&](std::int32_t j) { return series.epochs[j].mjd; };
    const auto rowValues = [&](std::int32_t j) { return eph.data() + 6 * static_cast<std::size_t>(j); };
    // Two or three epochs: the polynomial through all of them.
    if (n < 4) return interpolateState(0, n, t.mjd, epochMjd, rowValues);
    return interpolateState(fourNodeWindowStart(o, n), 4, t.mjd, epochMjd, rowValues);
}

void TYPE_STATION::show() const {
    const std::string rule(62, '-');
    writeList({rule});
    writeList({"Station Number: ", number});
    writeList({"Station Name: ", std::string(trimTrailingBlanks(name))});
    writeList({"Longitude (deg): ", longitude});
    writeList({"Latitude (deg): ", latitude});
    writeList({"Altitude (m): ", altitude});
    writeList({"Position in Earth-Fixed Frame (m): ", posECEF[0] * kEllipsoidRadiusMetres,
               posECEF[1] * kEllipsoidRadiusMetres, posECEF[2] * kEllipsoidRadiusMetres});
    writeList({rule});
}

}  // namespace navlo
