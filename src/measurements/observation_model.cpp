/*
 * Computes the modelled observations of a satellite seen from a ground station, then perturbs them
 * with noise and bias. stationInstant builds the station's J2000 state, its rotation vector and
 * the J2000-to-NEU matrix for one epoch. modelledObservation takes that instant and a callback
 * giving the satellite state some seconds before reception. It applies light time, aberration,
 * refraction and path delays in turn and returns a row in canonical units. addNoiseAndBias runs
 * afterwards on that row, drawing from a shared GaussianNoise in column order, so the draw
 * sequence depends on which sigmas are set.
 */
#include "measurements/observation_model.hpp"

#include <algorithm>
#include <cmath>

#include "earth/earth_rotation.hpp"
#include "earth/eop_tables.hpp"
#include "ephemeris/planets.hpp"
#include "measurements/aberration.hpp"
#include "measurements/light_time.hpp"
#include "measurements/refraction.hpp"
#include "measurements/troposphere.hpp"
#include "numeric/canonical_units.hpp"
#include "numeric/vector_helpers.hpp"
#include "time/time_value.hpp"

namespace navlo {

namespace {

// The observation-type codes of the access tables.
constexpr std::int32_t kRaDec = 11, kRadar = 12, kRange = 13, kGnssPv = 14, kGnssPos = 15, kAzEl = 16,
                       kRangeRate = 17;
// Added to the UTC epoch in days (69.184 / 86400, about 8.0e-4 day) to get the epoch passed to
// planetsPV.
constexpr double kTtMinusUtcSeconds = 69.184;  // the fixed offset of the rotation chain
constexpr std::int32_t kEarth = 3, kSun = 11, kBarycentre = 12;

Vec3 positionOf(const State6& s) { return {s[0], s[1], s[2]}; }
Vec3 velocityOf(const State6& s) { return {s[3], s[4], s[5]}; }
Vec3 scaled(const Vec3& v, double f) { return {v[0] * f, v[1] * f, v[2] * f}; }
Vec3 added(const Vec3& a, const Vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Vec3 unit(const Vec3& v) { return scaled(v, 1.0 / norm3(v)); }

struct AzEl {
    double azimuth;
    double elevation;
};

// h is the horizontal length of the NEU vector, and the elevation atan2(up, h) lies in [-pi/2,
// pi/2].
AzEl azElOf(const Vec3& neu) {
    const double h = std::sqrt(neu[0] * neu[0] + neu[1] * neu[1]);
    return {angleFromCos(neu[1] / h, neu[0] / h), std::atan2(neu[2], h)};
}

// The station's state `secondsBefore` earlier, to second order in the
// Earth's rotation (within 1e-8 m for the 0.3 s of a geostationary echo).
State6 stationBefore(const StationInstant& s, double secondsBefore) {
    const Vec3 r = positionOf(s.stateKm), v = velocityOf(s.stateKm);
    // Since v = Omega x r, this cross product is the centripetal acceleration that the
    // second-order backward Taylor step below needs.
    const Vec3 a = cross(s.rotationJ2000, v);  // Omega x (Omega x r)
    const double d = secondsBefore;
    return {r[0] - v[0] * d + 0.5 * a[0] * d * d, r[1] - v[1] * d + 0.5 * a[1] * d * d,
            r[2] - v[2] * d + 0.5 * a[2] * d * d, v[0] - a[0] * d, v[1] - a[1] * d, v[2] - a[2] * d};
}

// Azimuth and elevation of a J2000 line of sight rho moving at rhoRate,
// `dt` seconds from the epoch (the local axes turn with the Earth).
AzEl lookAt(const StationInstant& s, const Vec3& rho, const Vec3& rhoRate, double dt) {
    const Vec3 moved = added(rho, scaled(rhoRate, dt));
    // The local axes are fixed at the epoch, so the line of sight is turned back by a first-order
    // rotation over dt, which is enough for the half-second steps used here.
    const Vec3 inRotatingAxes = subtract(moved, scaled(cross(s.rotationJ2000, moved), dt));
    return azElOf(multiply(s.j2000ToNeu, inRotatingAxes));
}

// Signal path delay (m) of the radio or laser range for a look direction.
double pathDelayM(const MeasurementEffects& e, const StationSite& site, double mjdUtc, const AzEl& look) {
    double delay = 0.0;
    // The laser wavelength, or 0.0 without a laser, is passed to the troposphere model together
    // with the weather, which falls back to its default.
    const TroposphereSite tropoSite{site.latitudeRad, site.heightM};
    if (e.troposphere) {
        delay += troposphereSlantDelayM(e.weatherOrDefault(), tropoSite, look.elevation, mjdUtc,
                                        e.laserWavelengthUm.value_or(0.0));
    }
    if (e.ionosphere) {
        // Klobuchar takes GPS seconds of the day: for example, 190000 s of the week gives 190000 -
        // 172800 = 17200 s.
        TYPE_T t = mjd2t(mjdUtc);
        double week = 0.0, secondsOfWeek = 0.0;
        t.toGPST(week, secondsOfWeek);
        const double secondsOfDay = std::fmod(secondsOfWeek, 86400.0);
        delay += klobucharDelayM(e.ionosphere->coefficients, e.ionosphere->frequencyMhz, site.latitudeRad,
                                 site.longitudeRad, look.azimuth, look.elevation, secondsOfDay);
    }
    return delay;
}

// Observer's barycentric velocity over c and distance from the Sun (AU).
void observerMotion(const StationInstant& s, double mjdUtc, Vec3& velocityOverC, double& sunDistanceAu) {
    // TT is taken as TDB here, and the planetary states are in km and km/s.
    const double mjdTdb = mjdUtc + kTtMinusUtcSeconds / 86400.0;
    State6 earthBarycentric{}, earthHeliocentric{};
    planetsPV(mjdTdb, kBarycentre, kEarth, earthBarycentric);
    planetsPV(mjdTdb, kSun, kEarth, earthHeliocentric);
    // The observer's velocity is the Earth's barycentric velocity plus the station's velocity
    // about the geocentre, and the Sun distance adds the station offset to the heliocentric Earth
    // position.
    velocityOverC = scaled(added(velocityOf(earthBarycentric), velocityOf(s.stateKm)), 1.0 / kLightSpeedKmPerSecond);
    sunDistanceAu = norm3(added(positionOf(earthHeliocentric), positionOf(s.stateKm))) / kAstronomicalUnitKm;
}

double wrapTwoPi(double angle) {
    // fmod keeps the sign of its argument, so -0.1 rad becomes 2*pi - 0.1.
    double a = std::fmod(angle, kTwoPi);
    if (a < 0.0) a += kTwoPi;
    return a;
}

}  // namespace

StationInstant stationInstant(const StationSite& site, double mjdUtc) {
    StationInstant s;
    const Mat3 m = j2000ToItrfMatrix(mjdUtc);
    // The EOP is read after the matrix call so that the pole direction uses the same values as the
    // matrix.
    const CurrentEop& eop = currentEop();  // as the matrix took it
    const Mat3 w = polarMotionMatrix(eop.xp, eop.yp);
    const Vec3 poleItrf{w[6], w[7], w[8]};  // W z: third column
    // The transpose takes the pole from ITRF back to J2000, and since both matrices are rotations,
    // |Omega| stays equal to the rotation rate.
    s.rotationJ2000 = scaled(multiplyTransposed(m, poleItrf), kEarthRotationRadPerSecond);
    const Vec3 rKm = scaled(multiplyTransposed(m, site.itrfDu), kDU);
    const Vec3 vKm = cross(s.rotationJ2000, rKm);
    s.stateKm = {rKm[0], rKm[1], rKm[2], vKm[0], vKm[1], vKm[2]};
    // The product maps J2000 to ITRF and then to local north, east and up.
    s.j2000ToNeu = multiply(neuMatrix(site.longitudeRad, site.latitudeRad), m);
    return s;
}

State6 stationStateCanonical(const StationInstant& s) {
    const State6& k = s.stateKm;
    return {k[0] * kInverseDU, k[1] * kInverseDU, k[2] * kInverseDU,
            k[3] * kInverseVU, k[4] * kInverseVU, k[5] * kInverseVU};
}

Row6 modelledObservation(std::int32_t obsType, const MeasurementEffects& e, const StationSite& site,
                         const StationInstant& station, double mjdUtc, const SatelliteStateBefore& satellite) {
    Row6 row{};
    // The satellite state at the receive epoch itself, used unchanged when light time is off.
    const State6 satNow = satellite(0.0);
    // The GNSS types report the satellite state directly with no effects applied, and the
    // position-only type zeroes the velocity columns.
    if (obsType == kGnssPv || obsType == kGnssPos) {
        for (int i = 0; i < 6; ++i) row[i] = satNow[i] * (i < 3 ? kInverseDU : kInverseVU);
        if (obsType == kGnssPos) row[3] = row[4] = row[5] = 0.0;
        return row;
    }
    const Vec3 rStation = positionOf(station.stateKm);
    const bool radio = obsType == kRadar || obsType == kRange || obsType == kRangeRate;

    // Line of sight at reception, and range and range rate.
    State6 satSeen = satNow;
    double rangeKm = 0.0, rangeRateKmS = 0.0;
    // Radio types with light time solve the two-way echo, moving the station back along its
    // rotation, and take the range and rate from that solution. Optical types only move the
    // satellite back to its emission.
    if (e.lightTime && radio) {
        const TwoWayLightTime echo =
            solveTwoWayLightTime(satellite, [&station](double before) { return stationBefore(station, before); });
        satSeen = echo.satelliteAtReflection;
        rangeKm = echo.rangeKm;
        rangeRateKmS = echo.rangeRateKmPerS;
    } else if (e.lightTime) {
        satSeen = solveOneWayLightTime(satellite, rStation).satelliteAtEmission;
    }
    const Vec3 rho = subtract(positionOf(satSeen), rStation);
    const Vec3 rhoRate = subtract(velocityOf(satSeen), velocityOf(station.stateKm));
    // Without a two-way solution, the range and rate are geometric: rate = rho . rhoRate / |rho|.
    if (!(e.lightTime && radio)) {
        rangeKm = norm3(rho);
        rangeRateKmS = dot3(rho, rhoRate) / rangeKm;
    }

    // Direction: aberration for the optical types, then local axes.
    Vec3 direction = unit(rho);
    // Aberration applies only to the optical types. The initial 1.0 AU is overwritten by
    // observerMotion.
    if (e.aberration && (obsType == kRaDec || obsType == kAzEl)) {
        Vec3 velocityOverC{};
        double sunDistanceAu = 1.0;
        observerMotion(station, mjdUtc, velocityOverC, sunDistanceAu);
        direction = aberrate(direction, velocityOverC, sunDistanceAu);
    }
    AzEl look = azElOf(multiply(station.j2000ToNeu, direction));
    // The path delays below use this unrefracted look direction.
    const AzEl geometricLook = look;
    // Radar is refracted with the radio wavelength and the optical types with the optical one.
    // Range and range-rate rows carry no angles and are not refracted.
    if (e.refraction && (obsType == kRaDec || obsType == kAzEl || obsType == kRadar)) {
        const double wavelength = obsType == kRadar ? kRadioWavelengthUm : kOpticalWavelengthUm;
        look.elevation += refractionForTrueElevation(look.elevation, refractionCoefficients(e.weatherOrDefault(),
                                                                                             wavelength));
    }

    // Delays of the ranges and their rates (central difference over 1 s of
    // the delay along the moving line of sight).
    if (radio && (e.troposphere || e.ionosphere)) {
        constexpr double kHalfStep = 0.5;
        // The rate is the central difference over 1 s: delays of 2.400 m before and 2.402 m after
        // give 0.002 m/s, which is 2e-6 km/s after the 1e-3 factor.
        const double delayM = pathDelayM(e, site, mjdUtc, geometricLook);
        const double before = pathDelayM(e, site, mjdUtc - kHalfStep / 86400.0,
                                         lookAt(station, rho, rhoRate, -kHalfStep));
        const double after = pathDelayM(e, site, mjdUtc + kHalfStep / 86400.0,
                                        lookAt(station, rho, rhoRate, kHalfStep));
        rangeKm += delayM * 1e-3;
        rangeRateKmS += (after - before) / (2.0 * kHalfStep) * 1e-3;
    }

    const double range = rangeKm * kInverseDU;
    const double rate = rangeRateKmS * kInverseVU;
    switch (obsType) {
        case kRaDec: {
            Vec3 d = direction;
            if (e.refraction) {
                // The refracted direction back in J2000: the same azimuth,
                // the raised elevation.
                const double ce = std::cos(look.elevation);
                // The NEU vector is rebuilt with azimuth measured from north toward east. The
                // transpose of the rotation then carries it back to J2000.
                const Vec3 neu{ce * std::cos(look.azimuth), ce * std::sin(look.azimuth), std::sin(look.elevation)};
                d = multiplyTransposed(station.j2000ToNeu, neu);
            }
            row[0] = wrapTwoPi(std::atan2(d[1], d[0]));
            // The clamp keeps asin within its domain when rounding pushes the ratio just past 1.
            row[1] = std::asin(std::clamp(d[2] / norm3(d), -1.0, 1.0));
            break;
        }
        case kRadar: row = {look.azimuth, look.elevation, range, rate, 0.0, 0.0}; break;
        case kRange: row[0] = range; break;
        case kAzEl: row = {look.azimuth, look.elevation, 0.0, 0.0, 0.0, 0.0}; break;
        case kRangeRate: row = {range, rate, 0.0, 0.0, 0.0, 0.0}; break;
        // Unlisted types return the zero row. The GNSS types returned earlier.
        default: break;
    }
    return row;
}

void addNoiseAndBias(std::int32_t obsType, const MeasurementEffects& e, GaussianNoise& noise, Row6& row) {
    enum class Kind { None, Angle, Range, Rate };
    // Each column's kind selects its sigma, bias and units. The GNSS types and unknown types
    // return with the row untouched.
    std::array<Kind, 4> kinds{Kind::None, Kind::None, Kind::None, Kind::None};
    switch (obsType) {
        case kRaDec:
        case kAzEl: kinds = {Kind::Angle, Kind::Angle, Kind::None, Kind::None}; break;
        case kRadar: kinds = {Kind::Angle, Kind::Angle, Kind::Range, Kind::Rate}; break;
        case kRange: kinds = {Kind::Range, Kind::None, Kind::None, Kind::None}; break;
        case kRangeRate: kinds = {Kind::Range, Kind::Rate, Kind::None, Kind::None}; break;
        default: return;
    }
    const auto inCanonical = [](Kind kind, double value) {
        switch (kind) {
            case Kind::Angle: return value * kRadiansPerArcsecond;
            // Range: m to km, then to DU. Rate: mm/s to km/s (1e-6), then to VU.
            case Kind::Range: return value * 1e-3 * kInverseDU;
            case Kind::Rate: return value * 1e-6 * kInverseVU;
            default: return 0.0;
        }
    };
    const auto pick = [](const MeasurementSigmas& s, Kind kind) -> std::optional<double> {
        switch (kind) {
            case Kind::Angle: return s.anglesArcsec;
            case Kind::Range: return s.rangeM;
            case Kind::Rate: return s.rateMmPerS;
            default: return std::nullopt;
        }
    };
    // Column 0 is processed before column 1, so this declination has no noise or bias yet. Near
    // the poles the factor grows without bound.
    const double raScale = obsType == kRaDec ? 1.0 / std::cos(row[1]) : 1.0;
    for (std::size_t c = 0; c < kinds.size(); ++c) {
        const Kind kind = kinds[c];
        if (kind == Kind::None) continue;
        double offset = 0.0;
        // A Gaussian is drawn only for kinds with a sigma. For example, radar with all three
        // sigmas set draws four deviates: angle, angle, range, rate.
        if (const auto sigma = pick(e.noise, kind)) offset += inCanonical(kind, *sigma) * noise.nextGaussian();
        if (const auto bias = pick(e.bias, kind)) offset += inCanonical(kind, *bias);
        // The RA scale applies to the bias as well as the noise.
        if (c == 0 && obsType == kRaDec) offset *= raScale;
        row[c] += offset;
        // Only the first column, right ascension or azimuth, is wrapped into [0, 2*pi). Elevation
        // and declination are left as they are.
        if (c == 0 && kind == Kind::Angle) row[c] = wrapTwoPi(row[c]);
    }
}

}  // namespace navlo
