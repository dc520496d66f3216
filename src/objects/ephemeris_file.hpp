// The satellite ephemeris text file: one record per line, eight numbers
// separated by blanks, tabs or commas (free format, Fortran d exponents
// accepted; a slash ends a line's values):
//   MJD day (UTC), seconds of day, x y z (km, J2000), vx vy vz (km/s).
// Blank lines are passed over. The reader takes the file in one pass and
// refuses, naming the file and the line, every line that does not hold exactly
// eight numbers, values that are not finite, positions inside the Earth or
// beyond a million km, and epochs that do not strictly increase.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace navlo {

// Positions closer to the geocentre than the polar radius lie inside the Earth.
inline constexpr double kEphemerisMinRadiusKm = 6356.752;
inline constexpr double kEphemerisMaxRadiusKm = 1.0e6;
inline constexpr std::int32_t kEphemerisFileColumns = 8;

// Records of an ephemeris file, row-major, eight values per record, in the
// file's units (day, s, km, km/s).
struct EphemerisFileRecords {
    std::vector<double> values;
    std::int32_t count = 0;
};

// Parses the text of an ephemeris file; `fileName` names it in the messages.
// A fault writes "error @subroutine readEph.", the file name and the fault,
// and stops the run (RunStop, exit status 1).
EphemerisFileRecords parseEphemerisText(std::string_view text, const std::string& fileName);

// Reads and parses a file as above; a missing file, one that is not a regular
// file or one that cannot be read stops the run the same way.
EphemerisFileRecords readEphemerisFile(const std::string& fileName);

// Ends the run on a faulty ephemeris file, naming it and the fault.
[[noreturn]] void stopBadEphemerisFile(const std::string& fileName, const std::string& fault);

}  // namespace navlo
