// Reader of JPL planetary and lunar development ephemerides (DE440 and files of
// the same binary layout).
//
// The file is a direct-access binary file of fixed records of 2036 four-byte
// words (8144 bytes = 1018 float64), little-endian:
//   record 1  header: title, constant names, span (firstJd, lastJd,
//             daysPerRecord), constant count, AU in km, Earth/Moon mass ratio,
//             the pointer table of the Chebyshev items and the DE number;
//   record 2  constant values;
//   record k  (k >= 3) Chebyshev coefficients over
//             [firstJd + (k-3) daysPerRecord, firstJd + (k-2) daysPerRecord];
//             its first two values are that interval's own start and end JD.
// Positions in the file are in km, nutations and librations in radians.
//
// Body numbers (target and centre): 1 Mercury, 2 Venus, 3 Earth, 4 Mars,
// 5 Jupiter, 6 Saturn, 7 Uranus, 8 Neptune, 9 Pluto, 10 Moon, 11 Sun,
// 12 solar-system barycentre, 13 Earth-Moon barycentre, 14 nutations (target
// only), 15 lunar librations (target only).
//
// Output units: AU and AU/day (default) or km and km/s (kmUnits); nutations
// and librations in radians and radians/day. Dates are Julian dates in TDB.
//
// Failures (missing, truncated or malformed file, date outside the file's span,
// body not on the file) write their console lines, always naming the file, and
// end the run with stopRun(kExitRunError).
#pragma once

#include <array>
#include <cstdint>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "numeric/vector_types.hpp"

namespace navlo {

inline constexpr std::int32_t kJplRecordWords = 2036;                 // KSIZE, four-byte words
inline constexpr std::int32_t kJplRecordBytes = kJplRecordWords * 4;  // 8144
inline constexpr std::int32_t kJplRecordValues = kJplRecordWords / 2; // 1018 float64
// Largest coefficient count per component accepted by the reader (DE files use <= 15).
inline constexpr std::int32_t kJplMaxCoefficients = 32;
inline constexpr const char* kDefaultJplEphemerisFile = "NAVLO/files//JPLEPH_DE440";

// Pointer-table entry of one Chebyshev item.
struct JplItemPointer {
    std::int32_t firstIndex = 0;        // 1-based position of its first coefficient in a data record
    std::int32_t coefficientCount = 0;  // per component
    std::int32_t subIntervalCount = 0;  // per data record
};

// Polynomial caches of chebyshevInterpolate, kept between calls.
struct ChebyshevCache {
    double tc = 2.0;  // Chebyshev time of the cached values (2 = none yet)
    std::int32_t validValues = 2;  // P(1..validValues) valid
    std::int32_t validRates = 3;   // V(2..validRates) valid
    std::array<double, kJplMaxCoefficients + 1> values{};  // P(k) at index k (1-based)
    std::array<double, kJplMaxCoefficients + 1> rates{};   // V(k) at index k (1-based)
};

// Process-wide reader state: header, constants, the data record in memory and
// the switches. Loaded on first use and kept to the end of the run.
struct JplEphemerisState {
    std::string fileName = kDefaultJplEphemerisFile;
    bool headerRead = false;  // first-use flag
    std::ifstream file;

    // Header (record 1) and constants (record 2).
    std::array<std::string, 3> title;  // three lines of 84 characters
    std::vector<std::string> constantNames;
    double firstJd = 0.0;
    double lastJd = 0.0;
    double daysPerRecord = 0.0;
    std::int32_t constantCount = 0;
    double auKm = 0.0;                // km per AU
    double earthMoonMassRatio = 0.0;  // EMRAT
    std::array<JplItemPointer, 13> pointers{};  // items 1..13 at index 0..12 (13 = librations)
    std::int32_t deNumber = 0;
    std::vector<double> constantValues;

    // Data record in memory (0 = none) and its values.
    std::int32_t recordInMemory = 0;
    std::array<double, kJplRecordValues> record{};
    double lastNormalisedTime = 0.0;  // t1 of the latest STATE evaluation, in [0, 1]

    bool kmUnits = false;      // true: km and km/s instead of AU and AU/day
    bool barycentric = false;  // true: STATE leaves planets 1..9 barycentric
    ChebyshevCache cache;
};

JplEphemerisState& jplEphemeris();

// Forgets the header, the record and the caches and restores the default file
// name and switches (tests only).
void resetJplEphemeris();

// Resets the reader and makes it read `path` on next use.
void setJplEphemerisFile(const std::string& path);

// Value of the constant `name` of the file (e.g. "AU", "EMRAT", "DENUM"),
// reading the header when needed; empty when the file has no such constant.
std::optional<double> jplConstantValue(std::string_view name);

// The span of the file (first and last Julian date, TDB), reading its header
// when needed; none when the file cannot be opened (its first use for a
// position says so). A malformed header stops the run as in STATE.
std::optional<std::pair<double, double>> jplEphemerisSpanJd();

// Whole and fractional parts of x with 0 <= fraction < 1.
void splitJd(double x, double& whole, double& fraction);

// Outputs of STATE. Index i-1 holds item i (1..10); index 10 holds the
// librations when they were requested.
struct JplStateOutput {
    std::array<State6, 11> items{};
    State6 sun{};                       // barycentric Sun
    std::array<double, 4> nutations{};  // dpsi, deps (rad) and their rates (rad/day or rad/s)
};

// Evaluates the requested items at the Julian date jd1 + jd2 (TDB).
// request[i-1] for i = 1..10 is 0 (not wanted), 1 (position) or 2 (position
// and velocity) of item i; request[10] > 0 asks for nutations, request[11] > 0
// for librations. jd1 = 0 only reads the header. Planets 1..9 are heliocentric
// unless `barycentric` is set; the Moon is geocentric.
void STATE(double jd1, double jd2, const std::array<std::int32_t, 12>& request, JplStateOutput& out);

// Evaluates componentCount Chebyshev series of one item at normalised time t1
// (0..1 over the data record) and writes the values to out[0..componentCount-1]
// and, when derivativeFlag >= 2, their rates per unit of intervalLength
// (the record length in days or seconds) to out[componentCount..2*componentCount-1].
// `coefficients` is laid out (coefficient, component, sub-interval), coefficient
// fastest. Requires coefficientCount <= kJplMaxCoefficients.
void chebyshevInterpolate(std::span<const double> coefficients, double t1, double intervalLength,
                          std::int32_t coefficientCount, std::int32_t componentCount,
                          std::int32_t subIntervalCount, std::int32_t derivativeFlag, std::span<double> out);

// State of `target` relative to `centre` at Julian date jd (TDB). Target 14
// gives (dpsi, deps, dpsi rate, deps rate, 0, 0); target 15 the three libration
// angles and rates. Target equal to centre leaves `out` as it was.
void bodyRelativeState(double jd, std::int32_t target, std::int32_t centre, State6& out);

// As bodyRelativeState with the date given in two parts whose sum is the date.
void bodyRelativeStateTwoPart(double jd1, double jd2, std::int32_t target, std::int32_t centre, State6& out);

}  // namespace navlo
