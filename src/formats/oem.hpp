// CCSDS Orbit Ephemeris Messages (OEM 2.0): reading the KVN and XML forms,
// writing KVN.
//
// A message holds a header (CCSDS_OEM_VERS, CREATION_DATE, ORIGINATOR) and one
// or more segments, each a metadata block (OBJECT_NAME, OBJECT_ID,
// CENTER_NAME, REF_FRAME, TIME_SYSTEM, START_TIME, STOP_TIME, optionally
// USEABLE_START_TIME, USEABLE_STOP_TIME, INTERPOLATION,
// INTERPOLATION_DEGREE) and its states: epoch, x y z (km), vx vy vz (km/s),
// optionally accelerations (km/s^2, not used). Covariance blocks and comments
// are passed over. Only Earth-centred messages are taken.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "formats/orbit_states.hpp"

namespace navlo {

struct OemSegment {
    std::string objectName;
    std::string objectId;
    OrbitSegment states;
    std::string interpolation;              // "" when the metadata give none
    std::int32_t interpolationDegree = -1;  // -1 when the metadata give none
};

struct OemMessage {
    std::string version;
    std::string originator;
    std::vector<OemSegment> segments;
};

// Reads either form (XML when the text starts with '<' after blanks). A
// missing mandatory keyword, an unknown frame, centre or time system, a
// malformed epoch or data line, or epochs that do not increase stop the run
// naming the file, the line and the keyword or field.
OemMessage parseOem(std::string_view text, const std::string& fileName);
OemMessage readOemFile(const std::string& fileName);

// Records per interpolation window that honour the first segment's
// INTERPOLATION and INTERPOLATION_DEGREE (LAGRANGE and HERMITE: degree + 1,
// LINEAR: 2), or 4 when it gives none. Other methods stop the run.
std::int32_t oemInterpolationPoints(const OemMessage& message, const std::string& fileName);

// What the KVN writer puts in the header and metadata.
struct OemWriteHeader {
    std::string originator = "NAVLO";
    std::string creationDate;  // ISO text; empty: now
    std::string objectName;
    std::string objectId;
    std::string comment;       // one COMMENT line when not empty
    std::int32_t interpolationDegree = 3;  // LAGRANGE of this degree
};

// Writes one segment in KVN (epochs with nine decimals of the second, values
// with the digits that give back their doubles).
void writeOemKvn(std::ostream& out, const OemWriteHeader& header, const OrbitSegment& segment);
// The same into a file through the output-file writer: whole or not at all,
// a failure stops the run naming the file.
void writeOemFile(const std::string& fileName, const OemWriteHeader& header, const OrbitSegment& segment);

}  // namespace navlo
