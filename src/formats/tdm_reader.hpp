// CCSDS Tracking Data Messages (TDM 2.0, KVN) as tracking input: metadata
// blocks (participants, path, angle type, range units, time system) with
// their data lines "KEYWORD = epoch value".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/orbit_states.hpp"

namespace navlo {

struct TdmValue {
    DaySeconds utc;           // the epoch, turned into UTC
    std::string keyword;      // ANGLE_1, ANGLE_2, RANGE, DOPPLER_INSTANTANEOUS, ...
    double value = 0.0;       // as written
    std::int64_t line = 0;
};

struct TdmBlock {
    std::vector<std::string> participants;  // PARTICIPANT_1 ... in order
    std::string path;                       // "2,1", "1,2,1" ...
    std::string angleType;                  // AZEL, RADEC, "" when absent
    std::string rangeUnits = "km";          // km or s
    std::string referenceFrame;
    std::int64_t metaLine = 0;
    std::vector<TdmValue> values;
};

// Reads a TDM in KVN form: a missing CCSDS_TDM_VERS, a block without
// participants or TIME_SYSTEM, an unknown time system, a malformed data line
// stop the run naming the file, the line and the keyword.
std::vector<TdmBlock> readTdmFile(const std::string& fileName);

// True when the file's first keyword is CCSDS_TDM_VERS.
bool isTdmFile(const std::string& fileName);

// The number of legs of a PATH ("2,1": 1, "1,2,1": 2).
std::int32_t tdmPathLegs(const std::string& path);

}  // namespace navlo
