// Orbit states as exchange files give them: epochs in one of several time
// systems, positions and velocities in one of several reference frames, and
// their conversion into the satellite store's own form (UTC epochs, J2000,
// canonical units).
//
// Time systems: UTC; TAI (UTC + leap seconds); TT (TAI + 32.184 s); GPS (TAI
// - 19 s); TDB (TT + the periodic TDB - TT terms of the frame chain).
// Frames: EME2000 (the mean equator and equinox of J2000, the library's
// J2000); GCRF and ICRF (the celestial reference frame, J2000 = frame bias x
// GCRF); ITRF (any realisation: the Earth-fixed frame of the rotation chain,
// with the EOP table); TEME and TOD of date (the chain's TEMEofDate and
// CelestTrueOfDate); MOD (MeanOfDate).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "numeric/vector_types.hpp"
#include "objects/satellite.hpp"

namespace navlo {

enum class OrbitTimeSystem { UTC, TAI, TT, GPS, TDB };
enum class OrbitFrame { EME2000, GCRF, ICRF, ITRF, TEME, TOD, MOD };

// The system of a CCSDS name ("UTC", "TAI", "TT", "GPS", "TDB"); nullopt for another.
std::optional<OrbitTimeSystem> orbitTimeSystemNamed(std::string_view name);
// The frame of a CCSDS name: EME2000, GCRF, ICRF, ITRF, ITRF2000, ITRF2005,
// ITRF2008, ITRF2014, ITRF2020, ITRF-93, ITRF-97 (all ITRF), TEME, TOD, MOD.
std::optional<OrbitFrame> orbitFrameNamed(std::string_view name);
std::string orbitTimeSystemName(OrbitTimeSystem system);
std::string orbitFrameName(OrbitFrame frame);

// An instant as whole day and seconds of day (seconds may leave [0, 86400)
// until normalised).
struct DaySeconds {
    std::int64_t day = 0;
    double seconds = 0.0;
};
DaySeconds normalisedDaySeconds(std::int64_t day, double seconds);

// The same instant in UTC, and from UTC into `system`.
DaySeconds utcFromTimeSystem(OrbitTimeSystem system, const DaySeconds& instant);
DaySeconds timeSystemFromUtc(OrbitTimeSystem system, const DaySeconds& utc);

// One state of a file, in the file's frame and time system.
struct OrbitSample {
    DaySeconds epoch;
    Vec3 positionKm{};
    Vec3 velocityKmPerS{};
    bool hasVelocity = true;
    std::int64_t line = 0;  // where the state was read (for messages)
};

// A run of states in one frame and time system.
struct OrbitSegment {
    OrbitFrame frame = OrbitFrame::EME2000;
    OrbitTimeSystem timeSystem = OrbitTimeSystem::UTC;
    std::vector<OrbitSample> samples;
};

// Position and velocity (km, km/s) turned from `frame` into J2000 at the UTC
// epoch (the ITRF and of-date frames through the rotation chain).
void frameToJ2000(OrbitFrame frame, const DaySeconds& utc, Vec3& positionKm, Vec3& velocityKmPerS);
void j2000ToFrame(OrbitFrame frame, const DaySeconds& utc, Vec3& positionKm, Vec3& velocityKmPerS);

// The frame bias from GCRF to J2000 (IERS Conventions 2003: dalpha0 = -14.6
// mas, xi0 = -16.617 mas, eta0 = -6.819 mas), r_J2000 = B r_GCRF.
Mat3 gcrfToJ2000Bias();

// Velocities of states that have none: the derivative of the Lagrange
// polynomial through `points` records around each one (positions alone).
void deriveMissingVelocities(std::vector<OrbitSample>& samples, std::int32_t points);

// Loads segments into the satellite's store as a cartesian J2000 ephemeris in
// UTC (canonical units) with `interpolationPoints` records per window. The
// epochs must increase across segments (a segment may start at the epoch the
// previous one ends: the later state is kept).
void loadSegmentsIntoSatellite(const std::vector<OrbitSegment>& segments, std::int32_t interpolationPoints,
                               TYPE_SATELLITE& sat);

}  // namespace navlo
