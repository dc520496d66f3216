// One object of a two-line element catalogue propagated with SGP4 into an
// ephemeris file that the satellite reader (and so the observation program)
// reads: the work of the tle_ephemeris program.
#pragma once

#include <cstdint>
#include <string>

#include "propagation/sgp4.hpp"
#include "propagation/tle_prediction.hpp"  // isMjdTime

namespace navlo {

struct TleEphemerisRequest {
    std::string catalogueFile;  // three-line catalogue
    std::int32_t satNum = 0;    // catalogue number of the object
    // Span: a value above 10000 in magnitude is an MJD (UTC), otherwise days
    // since the object's epoch; records at start + k * stepSeconds up to end.
    double start = 0.0;
    double end = 0.0;
    double stepSeconds = 60.0;
    std::string outputFile;
    bool teme = false;  // TEME of date instead of J2000
    bool oem = false;   // a CCSDS OEM 2.0 (KVN) instead of the project's ephemeris text
    Sgp4Gravity gravity = Sgp4Gravity::wgs84;
};

// At most this many records are written by one run.
inline constexpr std::int64_t kTleEphemerisMaxRecords = 20000000;

// Reads the catalogue, finds the object, propagates it and writes the file.
// Failures (missing or faulty catalogue, unknown object, a span without
// records, a model error, an unwritable file) end the run with status 1 after
// messages on the console; returns 0 otherwise.
int runTleEphemeris(const TleEphemerisRequest& request);

}  // namespace navlo
