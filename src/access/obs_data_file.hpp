// Observation data files: the fixed-layout text file that TYPE_ACCESS::saveData
// writes and TYPE_ACCESS::readData reads (both members are implemented in
// obs_data_file.cpp). Layout: five header lines (origin, title, description,
// column labels, dash rule), then one line per observation:
//   2X,I5 (day)  2X,F10.3 (seconds of day, UTC)  and per value column
//   2X,F10.5 (angle, degrees) | 2X,F18.3 (distance, km) | 2X,F18.6 (velocity, km/s).
// A value that does not fit its width fills the field with '*'.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "access/access.hpp"

namespace navlo {

inline constexpr std::string_view kObsFileOrigin = "Simulated observation data by QUAV.";

// The header lines 2 to 5 of a known observation type (empty otherwise).
std::string obsFileTitle(std::int32_t obsType);
std::string obsFileDescription(std::int32_t obsType);
std::string obsFileLabelLine(std::int32_t obsType);
std::string obsFileDashRule(std::int32_t obsType);

// The data line of observation k (0-based) of an access with a known type.
std::string obsFileDataLine(const TYPE_ACCESS& access, std::size_t k);

}  // namespace navlo
