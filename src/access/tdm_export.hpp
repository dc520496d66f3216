// Observation data files as CCSDS Tracking Data Messages (KVN form, version
// 2.0): one segment per file, its metadata (participants, UTC, the signal
// path, the angle type and units) and one data line per measured quantity
// and epoch.
//
// Keywords by observation type:
//   11 right ascension and declination  ANGLE_1, ANGLE_2 (deg); ANGLE_TYPE = RADEC, REFERENCE_FRAME = EME2000
//   12 radar                            ANGLE_1, ANGLE_2 (azimuth, elevation, deg), RANGE (km),
//                                       DOPPLER_INSTANTANEOUS (km/s, positive when the range grows); ANGLE_TYPE = AZEL
//   13 range                            RANGE (km)
//   16 azimuth and elevation            ANGLE_1, ANGLE_2 (deg); ANGLE_TYPE = AZEL
//   17 range and range rate             RANGE (km), DOPPLER_INSTANTANEOUS (km/s)
// Types 14 and 15 hold the satellite's own states, not tracking data: refused.
// PARTICIPANT_1 is the station, PARTICIPANT_2 the satellite; the path is
// 2,1 (light received at the station) for the optical types and 1,2,1 (out
// and back) for the radar types.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace navlo {

// One data line of an observation data file, its numbers as written there.
struct ObsFileRow {
    std::int64_t lineNumber = 0;
    std::int64_t day = 0;
    double seconds = 0.0;
    std::vector<std::string> values;  // the value columns' texts
};

struct ObsFileContents {
    std::string fileName;
    std::int32_t obsType = 0;
    std::string title;
    std::vector<ObsFileRow> rows;
};

// Reads an observation data file: the type from its column labels, then the
// data lines. A missing file, unknown labels, a type that is not tracking data
// (14, 15), a data line that does not hold the type's numbers or no data line
// at all: a message naming the file (and the line) and a stop (status 1).
ObsFileContents readObservationFile(const std::string& fileName);

struct TdmOptions {
    std::string station;     // PARTICIPANT_1
    std::string satellite;   // PARTICIPANT_2
    std::string originator = "NAVLO";
    std::string creationDate;  // empty: now (UTC)
};

// "YYYY-MM-DDThh:mm:ss.sss" of a day number and seconds of day, rounded to the
// millisecond.
std::string tdmEpoch(std::int64_t day, double seconds);

// The whole message.
std::string tdmText(const ObsFileContents& contents, const TdmOptions& options);

// Reads `input` and writes the message to `output` (whole or not at all).
// Returns the number of data lines written.
std::size_t exportTdm(const std::string& input, const std::string& output, const TdmOptions& options);

}  // namespace navlo
