// A known orbit for the exchange-format tests, and the tests' own writers of
// the formats (independent of the library's writers): two-body Keplerian
// motion, sampled into records, written as the project's ephemeris text, OEM
// (KVN and XML), SP3-c/d and CPF v1/v2.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/orbit_states.hpp"
#include "numeric/vector_types.hpp"

namespace navlo::test {

struct KeplerOrbit {
    double semiMajorAxisKm = 26560.0;
    double eccentricity = 0.01;
    double inclinationRad = 0.9599310885968813;  // 55 deg
    double raanRad = 0.5;
    double argumentOfPerigeeRad = 1.0;
    double meanAnomalyAtEpochRad = 0.3;
    std::int64_t epochDay = 59000;  // MJD UTC, 0h
    // J2000 state (km, km/s) `secondsFromEpoch` after the epoch (analytic).
    State6 stateAt(double secondsFromEpoch) const;
};

struct OrbitRecord {
    DaySeconds utc;
    Vec3 r{};
    Vec3 v{};
};

// Records of the orbit every `stepSeconds` from `startSeconds` (after the
// epoch day's 0h) for `count` records.
std::vector<OrbitRecord> sampleOrbit(const KeplerOrbit& orbit, double startSeconds, double stepSeconds, int count);

// The project's own ephemeris text, values with their full digits.
std::string nativeEphemerisText(const std::vector<OrbitRecord>& records);

// "YYYY-MM-DDThh:mm:ss.sssssssss" of a day and seconds in any time system.
std::string isoText(const DaySeconds& t);

// The instant in `system` (UTC + 37 s, + 69.184 s, + 18 s after 2017; TDB by
// the library's TDB - TT, checked against ERFA separately).
DaySeconds inTimeSystem(OrbitTimeSystem system, const DaySeconds& utc);

struct OemFixtureOptions {
    std::string frameName = "EME2000";
    std::string timeSystemName = "UTC";
    int interpolationDegree = 0;  // 0: no INTERPOLATION keywords
    int segments = 1;             // split the records into this many segments
};
std::string oemKvnText(const std::vector<OrbitRecord>& records, const OemFixtureOptions& options);
std::string oemXmlText(const std::vector<OrbitRecord>& records, const OemFixtureOptions& options);

// SP3 ('c' or 'd'), Earth-fixed (IGS20), GPS time, with or without
// velocity records; a second satellite G07 is written before the orbit's G12.
std::string sp3Text(const std::vector<OrbitRecord>& records, char version, bool withVelocities);

// CPF version 1 or 2, Earth-fixed, positions in metres to the millimetre,
// velocity records when asked.
std::string cpfText(const std::vector<OrbitRecord>& records, int version, bool withVelocities);

}  // namespace navlo::test
