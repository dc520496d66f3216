// Two-line element catalogues (MODULE_TLE): the entry type, reading and
// writing element lines and catalogue files, and selecting objects by
// catalogue number, by name and by orbit class.
//
// Element lines use the standard two-line layout (columns 1-based):
//   line 1: 1 line number, 3-7 catalogue number (digits, or Alpha-5 above
//           99 999), 8 classification (skipped),
//           9-18 international designator with its blanks, 19-20 epoch year,
//           21-32 epoch day of year, 34-43 first derivative of the mean motion
//           (rev/day^2), 45-52 second derivative (read, checked and discarded),
//           54-61 B* (mantissa with implied leading point, power of ten),
//           63 ephemeris type, 65-68 element set number, 69 checksum;
//   line 2: 1 line number, 3-7 catalogue number, 9-16 inclination, 18-25 node,
//           27-33 eccentricity (implied leading point), 35-42 argument of
//           perigee, 44-51 mean anomaly (degrees), 53-63 mean motion (rev/day),
//           64-68 revolution number, 69 checksum.
// Stored units: radians, rad/min, rad/min^2; B* in inverse Earth radii.
//
// Catalogue files hold three lines per object: the name line (its first 100
// characters), line 1 and line 2.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "propagation/sgp4.hpp"

namespace navlo {

inline constexpr std::size_t kTleNameLength = 100;
inline constexpr std::size_t kTleLineLength = 69;
inline constexpr std::size_t kTleDesignatorLength = 12;
// At most this many entries are returned by the name and class searches.
inline constexpr std::int32_t kTleMaxFound = 10000;

// Frames of an entry's ephemeris store.
inline constexpr std::int32_t kTleFrameInertial = 1;  // J2000
inline constexpr std::int32_t kTleFrameTeme = 2;      // TEME of date

// Status of the module after a failed propagation.
inline constexpr std::int32_t kTlePropagationFailed = 1101;

// One ephemeris row: MJD (UTC), position (DU), velocity (VU).
using TleEphemerisRow = std::array<double, 7>;

struct TYPE_TLE {
    std::string name = std::string(kTleNameLength, ' ');
    std::string line1 = std::string(kTleLineLength, ' ');
    std::string line2 = std::string(kTleLineLength, ' ');
    std::int32_t satNum = 0;
    std::string designator = std::string(kTleDesignatorLength, ' ');
    std::int32_t epochYear = 0;  // two digits, as written
    double epochDay = 0.0;       // day of year with fraction
    double nDot = 0.0;           // rad/min^2
    double nDDot = 0.0;          // always 0 after parsing
    double bStar = 0.0;          // 1/Earth radii
    std::int32_t ephType = 0;
    std::int32_t elementNumber = 0;
    double inclination = 0.0;  // rad
    double raan = 0.0;         // rad
    double eccentricity = 0.0;
    double argPerigee = 0.0;   // rad
    double meanAnomaly = 0.0;  // rad
    double meanMotion = 0.0;   // rad/min
    std::int32_t revNumber = 0;
    double apogeeHeight = 0.0;   // Earth radii above the surface
    double perigeeHeight = 0.0;  // Earth radii above the surface
    double semiMajorAxis = 0.0;  // Earth radii
    double epochJD = 0.0;          // Julian date of 0 h of the epoch day
    double epochJDFraction = 0.0;  // fraction of the epoch day
    std::int32_t ephFrame = kTleFrameInertial;
    std::vector<TleEphemerisRow> eph;  // the ephemeris store; empty when released
};

// Catalogue numbers in the five columns of the element lines: 0 ... 99 999 as
// digits (leading blanks or zeros allowed), 100 000 ... 339 999 in Alpha-5, a
// capital letter standing for the leading two digits (A = 10 ... H = 17,
// J = 18 ... N = 22, P = 23 ... Z = 33; I and O are not used) and four digits:
// A0000 = 100 000, Z9999 = 339 999.
inline constexpr std::int64_t kMaxAlpha5Number = 339999;
// The number of a five-column field, or nothing when it is neither.
std::optional<std::int64_t> decodeAlpha5(std::string_view field);
// The five columns of a number, or nothing beyond 0 ... 339 999.
std::optional<std::string> encodeAlpha5(std::int64_t number);

// Process-wide state of the module: the warning switches (read by other
// library code too) and the propagation status.
struct TleModuleState {
    bool showWarnings = true;
    bool stopOnWarning = false;
    std::int32_t tleStatus = 0;  // becomes kTlePropagationFailed when a propagation fails
};
TleModuleState& tleModuleState();
void resetTleModuleState();  // tests only

// A fault found in an element line: which line (1 or 2) and what is wrong.
struct TleLineFault {
    std::int32_t elementLine = 0;
    std::string text;
};

// Fills the numeric fields of `entry` from line1 and line2. Returns the first
// fault found (a line too short, a wrong line number, a field that is not a
// number or is blank where a value is needed, catalogue numbers that differ
// between the lines); the fields are then partly filled. Blank fields of the
// second derivative, the ephemeris type, the element set number, the
// revolution number, the first derivative and B* read as 0.
std::optional<TleLineFault> TLE_parse(TYPE_TLE& entry);

// Semi-major axis, apogee and perigee heights from the mean motion and the
// eccentricity (as TLE_parse derives them).
void tleDeriveShape(TYPE_TLE& entry);

// Regenerates line1 and line2 from the numeric fields, with the standard
// modulo-10 checksum in column 69. The classification and the second
// derivative are written as blank and " 00000-0". A catalogue number beyond
// 339 999 has no element lines: the run ends (exit status 1) with a message.
void TLE_writeLines(TYPE_TLE& entry);

// The modulo-10 checksum of columns 1-68 of an element line: the sum of its
// digits plus one for every minus sign.
std::int32_t tleChecksum(std::string_view line);

// Reads up to n objects (n < 0: every object of the file) into `catalogue`,
// which then holds the objects read; returns their number. A file with fewer
// than n objects, or one that ends inside an object, gives a warning naming
// the file and the line. A missing file or a faulty element line ends the run
// (exit status 1) after a message naming the file and the line.
std::int32_t TLE_readFile(std::int32_t n, std::vector<TYPE_TLE>& catalogue, std::string_view fileName);

// Writes the first n objects of a catalogue (name padded to 100 characters,
// lines of 69); TLE_appendFile adds one object at the end of an existing file.
// A file that cannot be written ends the run (exit status 1).
void TLE_writeFile(std::int32_t n, const std::vector<TYPE_TLE>& catalogue, std::string_view fileName);
void TLE_appendFile(const TYPE_TLE& entry, std::string_view fileName);

// Copy of the first entry with the catalogue number (with its store) and true;
// otherwise a default entry, a warning when showWarnings is set, a stop when
// stopOnWarning is set, and false.
bool TLE_find(const std::vector<TYPE_TLE>& catalogue, std::int32_t satNum, TYPE_TLE& entry);

// Entries whose name contains `text` (case-insensitive, trailing blanks
// removed from both), in catalogue order; returns the count (10001 when the
// search stopped at a 10001st match, with 10000 entries in `found`).
std::int32_t TLE_findString(const std::vector<TYPE_TLE>& catalogue, std::string_view text,
                            std::vector<TYPE_TLE>& found, bool* anyFound = nullptr);

// Entries of an orbit class: "geo", "sso", "gto", "gyo" (rules in the source);
// "leo", "cmeo", "emeo", "gso" and "heo" are recognised but select nothing.
// Case-insensitive. Returns the count; anyFound tells whether it is positive.
std::int32_t TLE_findType(const std::vector<TYPE_TLE>& catalogue, std::string_view className,
                          std::vector<TYPE_TLE>& found, bool& anyFound);

// The model's mean elements of an entry, read from its element lines (the
// numeric fields are used when the lines do not parse, as for an entry of an
// OMM record, whose lines are blank). The epoch of element lines is taken as
// (epochJD + epochJDFraction) - 2433281.5, as the published model does; that
// of the fields as (epochJD - 2433281.5) + epochJDFraction, which keeps
// microseconds.
Sgp4Elements tleMeanElements(const TYPE_TLE& entry);

// Minutes since the entry's epoch of an MJD (UTC).
double tleMinutesSinceEpoch(const TYPE_TLE& entry, double mjdUtc);
// MJD (UTC) of the entry's epoch.
double tleEpochMjd(const TYPE_TLE& entry);

}  // namespace navlo
