// The observation program run as a process on small generated ephemerides.
// Expected observations are computed independently here: ERFA's IAU 1976/1980
// chain for the Earth rotation (eraPnm80, eraGmst82, eraEqeq94), eraGd2gce for
// the station, eraEpv00 for the Sun and eraMoon98 for the Moon, and plain
// geometry for the observables.
//
// Tolerances. The program truncates the nutation series to 20 terms (the 86
// omitted terms reach about 1.3e-7 rad) and leaves out the small terms of the
// equation of the equinoxes (1.3e-8 rad); 2e-7 rad covers both. That angle
// moves an Earth-fixed satellite position by 2e-7 |r_sat| and the inertial
// station by 2e-7 |r_station|, which gives the per-value tolerances below,
// plus half a unit of the printed last decimal. The fitted solar-system file
// agrees with eraEpv00/eraMoon98 within 1 km (Sun) and 0.1 km (Moon); epochs
// closer than the stated margins to a visibility limit are not judged.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.hpp"

#ifdef NAVLO_HAVE_ERFA
#include <erfa.h>
#endif

namespace navlo {
namespace {

namespace fs = std::filesystem;

// Serves as the radius of the shadow cylinder and as the station distance in the inertial-angle
// and range tolerances.
constexpr double kEarthRadiusKm = 6378.1363;
constexpr double kAuKm = 149597870.7;
constexpr double kPi = 3.141592653589793;
constexpr double kDeg = kPi / 180.0;
constexpr double kModelAngle = 2e-7;  // rad, see the header comment

// The helper tools built beside the programs live in the parent of the run folder.
fs::path buildDir() { return fs::path(NAVLO_RUN_DIR).parent_path(); }

// A working folder for one run: NAVLO/ links to the prepared data folder.
class RunFolder {
public:
    // The link lets the program find NAVLO/files in its working folder, without copying the
    // prepared data.
    RunFolder() { fs::create_directory_symlink(fs::path(NAVLO_RUN_DIR) / "NAVLO", dir_.path() / "NAVLO"); }
    const fs::path& path() const { return dir_.path(); }
    fs::path operator/(const std::string& name) const { return dir_ / name; }

private:
    test::TempDir dir_;
};

struct Orbit {
    double startMjd;
    double endMjd;
    double altitudeKm;
    double inclinationDeg;
    double raanDeg;
};

// Writes an ephemeris file with the project's example tool (60 s records).
void writeEphemeris(const fs::path& file, const Orbit& orbit) {
    char command[1024];
    std::snprintf(command, sizeof command,
                  "'%s' --start %.10g --end %.10g --step 60 --altitude %.10g --inclination %.10g --raan %.10g '%s'",
                  (buildDir() / "example_ephemeris").c_str(), orbit.startMjd, orbit.endMjd, orbit.altitudeKm,
                  orbit.inclinationDeg, orbit.raanDeg, file.c_str());
    // The paths are wrapped in single quotes for the shell. A nonzero status from the tool fails
    // the test.
    ASSERT_EQ(std::system(command), 0) << command;
}

// Key of an epoch: MJD day and milliseconds of day.
using EpochKey = std::pair<long long, long long>;
// Rounds to whole milliseconds, so 77760.0004 s and 77759.9996 s both give key 77760000. This
// keeps the ephemeris and output epochs comparable despite printed decimals.
EpochKey keyOf(double day, double sec) { return {std::llround(day), std::llround(sec * 1000.0)}; }

// The ephemeris file as read: epoch key -> state (km, km/s).
std::map<EpochKey, std::array<double, 6>> readEphemeris(const fs::path& file) {
    std::map<EpochKey, std::array<double, 6>> records;
    std::ifstream in(file);
    double day = 0, sec = 0;
    std::array<double, 6> pv{};
    while (in >> day >> sec >> pv[0] >> pv[1] >> pv[2] >> pv[3] >> pv[4] >> pv[5]) records[keyOf(day, sec)] = pv;
    return records;
}

struct Site {
    double longitudeDeg;
    double latitudeDeg;
    double altitudeM;
};

struct Limits {
    double minEle;
    double solarDistance;
    double lunarDistance;
};

// Everything the reference knows about one epoch.
struct Reference {
    double mjdUtc;
    std::array<double, 6> sat;  // km, km/s, J2000
    double azimuthDeg, elevationDeg, raDeg, decDeg, rangeKm, rangeRateKmS;
    double sunAngleDeg, moonAngleDeg;
    bool inShadow;
    double shadowMarginKm;  // distance of the satellite from the shadow cylinder's surface
};

#ifdef NAVLO_HAVE_ERFA
using Matrix = double[3][3];

// J2000 -> ITRF at a UTC MJD with zero Earth-orientation parameters (the
// program's table ends before the test dates): R3(GAST) N P, TT = UTC + 69.184 s.
void itrfFromJ2000(double mjdUtc, Matrix m) {
    // TT is UTC plus a fixed 69.184 s. Precession and nutation use TT, while GMST takes UTC as
    // UT1, matching zero UT1-UTC.
    const double mjdTt = mjdUtc + 69.184 / 86400.0;
    eraPnm80(2400000.5, mjdTt, m);
    const double gast = eraAnp(eraGmst82(2400000.5, mjdUtc) + eraEqeq94(2400000.5, mjdTt));
    // eraRz premultiplies, giving m = Rz(GAST)·N·P. So m maps J2000 vectors to Earth-fixed ones,
    // and its transpose maps back.
    eraRz(gast, m);
}

// With transposed true, the function applies m^T, which is the inverse of a rotation matrix. It is
// used to carry the station from Earth-fixed into J2000.
std::array<double, 3> apply(const Matrix m, const std::array<double, 3>& v, bool transposed) {
    std::array<double, 3> out{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) out[i] += (transposed ? m[j][i] : m[i][j]) * v[j];
    return out;
}

double norm(const std::array<double, 3>& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }
double dot(const std::array<double, 3>& a, const std::array<double, 3>& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
std::array<double, 3> minus(const std::array<double, 3>& a, const std::array<double, 3>& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
double angleDeg(const std::array<double, 3>& a, const std::array<double, 3>& b) {
    // Clamping keeps acos defined when rounding pushes the cosine slightly past ±1, as for
    // parallel vectors.
    return std::acos(std::clamp(dot(a, b) / (norm(a) * norm(b)), -1.0, 1.0)) / kDeg;
}

Reference referenceAt(double mjdUtc, const std::array<double, 6>& sat, const Site& site) {
    Reference ref{};
    ref.mjdUtc = mjdUtc;
    ref.sat = sat;
    // Station, Earth-fixed (km): ellipsoid a = 6378136.3 m, 1 - e^2 = 0.9933056018920972.
    const double flattening = 1.0 - std::sqrt(0.9933056018920972);
    double xyz[3];
    eraGd2gce(6378136.3, flattening, site.longitudeDeg * kDeg, site.latitudeDeg * kDeg, site.altitudeM, xyz);
    // eraGd2gce works in metres. Dividing by 1000 gives km, the unit of the ephemeris.
    const std::array<double, 3> pE{xyz[0] / 1000, xyz[1] / 1000, xyz[2] / 1000};
    Matrix m, mBefore, mAfter;
    itrfFromJ2000(mjdUtc, m);
    itrfFromJ2000(mjdUtc - 1.0 / 86400, mBefore);
    itrfFromJ2000(mjdUtc + 1.0 / 86400, mAfter);
    const std::array<double, 3> ro = apply(m, pE, true);
    const auto roBefore = apply(mBefore, pE, true);
    const auto roAfter = apply(mAfter, pE, true);
    // This is a central difference over ±1 s. The two positions are 2 s apart, so half their
    // difference is the station's inertial velocity in km/s.
    const std::array<double, 3> vo{(roAfter[0] - roBefore[0]) / 2, (roAfter[1] - roBefore[1]) / 2,
                                   (roAfter[2] - roBefore[2]) / 2};
    const std::array<double, 3> rs{sat[0], sat[1], sat[2]};
    const std::array<double, 3> vs{sat[3], sat[4], sat[5]};

    // d is the station-to-satellite vector in J2000. The range rate projects the relative velocity
    // onto it.
    const auto d = minus(rs, ro);
    ref.rangeKm = norm(d);
    ref.rangeRateKmS = dot(minus(vs, vo), d) / ref.rangeKm;
    // eraAnp wraps the atan2 result into [0, 2pi), so right ascension lies in [0, 360) deg.
    ref.raDeg = eraAnp(std::atan2(d[1], d[0])) / kDeg;
    ref.decDeg = std::asin(d[2] / ref.rangeKm) / kDeg;

    // Local north, east, up of the geodetic site.
    const double lon = site.longitudeDeg * kDeg, lat = site.latitudeDeg * kDeg;
    const std::array<double, 3> north{-std::sin(lat) * std::cos(lon), -std::sin(lat) * std::sin(lon), std::cos(lat)};
    const std::array<double, 3> east{-std::sin(lon), std::cos(lon), 0.0};
    const std::array<double, 3> up{std::cos(lat) * std::cos(lon), std::cos(lat) * std::sin(lon), std::sin(lat)};
    // Elevation and azimuth are taken in the Earth-fixed frame, from the rotated satellite minus
    // the Earth-fixed station, with no polar motion.
    const auto dE = minus(apply(m, rs, false), pE);
    ref.elevationDeg = std::asin(dot(dE, up) / norm(dE)) / kDeg;
    // Azimuth runs from north toward east. A target due east gives atan2(1, 0) = 90 deg.
    ref.azimuthDeg = eraAnp(std::atan2(dot(dE, east), dot(dE, north))) / kDeg;

    // Sun and Moon, geocentric (km), TT taken as TDB.
    const double mjdTt = mjdUtc + 69.184 / 86400.0;
    double pvh[2][3], pvb[2][3], moon[2][3];
    eraEpv00(2400000.5, mjdTt, pvh, pvb);
    eraMoon98(2400000.5, mjdTt, moon);
    // eraEpv00 returns the Earth's heliocentric position in au. Negating it gives the geocentric
    // Sun, which is then scaled to km.
    const std::array<double, 3> sun{-pvh[0][0] * kAuKm, -pvh[0][1] * kAuKm, -pvh[0][2] * kAuKm};
    const std::array<double, 3> moonPos{moon[0][0] * kAuKm, moon[0][1] * kAuKm, moon[0][2] * kAuKm};
    // Both angles are seen from the station, between the line of sight and the direction to each
    // body.
    ref.sunAngleDeg = angleDeg(d, minus(sun, ro));
    ref.moonAngleDeg = angleDeg(d, minus(moonPos, ro));
    // c is the cosine of the angle between the satellite and the Sun. c < 0 puts the satellite on
    // the night side.
    const double c = dot(rs, sun) / (norm(rs) * norm(sun));
    // |r| sin(angle) is the distance from the Earth-Sun axis. On the night side, a distance below
    // one Earth radius means the satellite is inside the cylindrical shadow.
    const double axisDistance = norm(rs) * std::sqrt(1.0 - c * c);
    ref.inShadow = c < 0.0 && axisDistance < kEarthRadiusKm;
    // On the day side the margin is set very large, so the shadow test never makes such an epoch
    // unsure.
    ref.shadowMarginKm = c < 0.0 ? std::fabs(axisDistance - kEarthRadiusKm) : 1e9;
    return ref;
}
#endif

// For an Unsure epoch the reference lies within a limit's margin, and the test checks neither
// presence nor absence of its row.
enum class Verdict { Accept, Reject, Unsure };

// Which visibility tests decided an epoch (for checking that a case exercises them).
struct Tally {
    // A rejected epoch is counted only under the first test that rejected it.
    int accepted = 0, byElevation = 0, bySun = 0, byMoon = 0, byShadow = 0, unsure = 0;
};

// Types 14 and 15 are accepted before any limit is looked at. Otherwise the tests run in the order
// elevation, Sun, Moon, shadow, and the first clear failure rejects the epoch.
Verdict judge(const Reference& ref, std::int32_t obsType, const Limits& limits, Tally& tally) {
    if (obsType == 14 || obsType == 15) {
        ++tally.accepted;
        return Verdict::Accept;
    }
    constexpr double elevationMargin = 5e-5;  // deg, the angle model plus rounding
    constexpr double sunMargin = 1e-4;        // deg
    constexpr double moonMargin = 1e-3;       // deg
    constexpr double shadowMargin = 1.0;      // km
    bool unsure = false;
    if (ref.elevationDeg < limits.minEle - elevationMargin) return ++tally.byElevation, Verdict::Reject;
    // Example with a 10 deg limit: an elevation of 9.99997 deg is not rejected, being above
    // 9.99995, and the 3e-5 gap within 5e-5 marks it unsure.
    unsure |= std::fabs(ref.elevationDeg - limits.minEle) <= elevationMargin;
    // A limit of zero or below switches the Sun test off, and the Moon test below works the same
    // way.
    if (limits.solarDistance > 0) {
        if (ref.sunAngleDeg < limits.solarDistance - sunMargin) return ++tally.bySun, Verdict::Reject;
        unsure |= std::fabs(ref.sunAngleDeg - limits.solarDistance) <= sunMargin;
    }
    if (limits.lunarDistance > 0) {
        if (ref.moonAngleDeg < limits.lunarDistance - moonMargin) return ++tally.byMoon, Verdict::Reject;
        unsure |= std::fabs(ref.moonAngleDeg - limits.lunarDistance) <= moonMargin;
    }
    // The shadow test rejects only when the satellite is more than 1 km inside the cylinder
    // surface.
    if (ref.inShadow && ref.shadowMarginKm > shadowMargin) return ++tally.byShadow, Verdict::Reject;
    unsure |= ref.shadowMarginKm <= shadowMargin;
    // Unsure outranks acceptance, but only when no test has rejected the epoch.
    if (unsure) return ++tally.unsure, Verdict::Unsure;
    ++tally.accepted;
    return Verdict::Accept;
}

// Compares angles across the 0/360 wrap. For 359.9 and 0.1, d = 359.8 and the result is 0.2.
double angleDifferenceDeg(double a, double b) {
    const double d = std::fmod(std::fabs(a - b), 360.0);
    return std::min(d, 360.0 - d);
}

// Compares one data line's values with the reference.
void expectValues(std::int32_t obsType, const std::vector<double>& values, const Reference& ref,
                  const std::string& where) {
    // Worked topoTol for radius 26378.1363 km and range 22000 km: 2e-7·26378.1363/22000 = 2.40e-7
    // rad = 1.37e-5 deg, plus 5e-6 and 1e-6, gives about 1.97e-5 deg.
    const double satRadius = std::hypot(ref.sat[0], ref.sat[1], ref.sat[2]);
    // Angle errors seen from the station (deg): Earth-fixed satellite error for
    // azimuth/elevation, inertial station error for right ascension/declination.
    const double topoTol = 0.5e-5 + 1e-6 + kModelAngle * satRadius / ref.rangeKm / kDeg;
    // This uses the station's distance from the geocentre instead of the satellite's, because the
    // angle model moves the inertial station.
    const double inertialTol = 0.5e-5 + 1e-6 + kModelAngle * kEarthRadiusKm / ref.rangeKm / kDeg;
    // 0.5e-3 + 2e-7·6378.1363 ≈ 1.78e-3 km.
    const double rangeTol = 0.5e-3 + kModelAngle * kEarthRadiusKm;                    // km
    // 0.5e-6 + 1.6e-6 + 1e-7 = 2.2e-6 km/s.
    const double rateTol = 0.5e-6 + kModelAngle * 8.0 + 1e-7;                          // km/s
    // An azimuth error becomes an arc shrunk by cos(elevation), so the tolerance is divided by it.
    // The 0.02 floor caps the growth at 50 times near the zenith. raTol does the same with
    // declination near the poles.
    const double azTol = topoTol / std::max(std::cos(ref.elevationDeg * kDeg), 0.02);
    const double raTol = inertialTol / std::max(std::cos(ref.decDeg * kDeg), 0.02);
    auto near = [&](double got, double want, double tol, const char* what) {
        EXPECT_NEAR(got, want, tol) << what << " at " << where;
    };
    auto nearAngle = [&](double got, double want, double tol, const char* what) {
        EXPECT_LE(angleDifferenceDeg(got, want), tol) << what << " at " << where << ": " << got << " vs " << want;
    };
    // The value order for each type: 11 RA, Dec; 12 azimuth, elevation, range, range rate; 13
    // range; 14 position and velocity; 15 position; 16 azimuth, elevation; 17 range, range rate.
    switch (obsType) {
        case 11:
            ASSERT_EQ(values.size(), 2u);
            nearAngle(values[0], ref.raDeg, raTol, "right ascension");
            near(values[1], ref.decDeg, inertialTol, "declination");
            break;
        case 12:
            ASSERT_EQ(values.size(), 4u);
            nearAngle(values[0], ref.azimuthDeg, azTol, "azimuth");
            near(values[1], ref.elevationDeg, topoTol, "elevation");
            near(values[2], ref.rangeKm, rangeTol, "range");
            near(values[3], ref.rangeRateKmS, rateTol, "range rate");
            break;
        case 13:
            ASSERT_EQ(values.size(), 1u);
            near(values[0], ref.rangeKm, rangeTol, "range");
            break;
        case 14:
        case 15:
            ASSERT_EQ(values.size(), obsType == 14 ? 6u : 3u);
            for (std::size_t i = 0; i < values.size(); ++i) {
                // Positions allow half a unit of the third decimal in km plus a relative term;
                // velocities allow half a unit of the sixth decimal.
                near(values[i], ref.sat[i], i < 3 ? 0.5e-3 + 1e-12 * satRadius : 0.5e-6 + 1e-14, "own state");
            }
            break;
        case 16:
            ASSERT_EQ(values.size(), 2u);
            nearAngle(values[0], ref.azimuthDeg, azTol, "azimuth");
            near(values[1], ref.elevationDeg, topoTol, "elevation");
            break;
        case 17:
            ASSERT_EQ(values.size(), 2u);
            near(values[0], ref.rangeKm, rangeTol, "range");
            near(values[1], ref.rangeRateKmS, rateTol, "range rate");
            break;
        default: FAIL() << "unexpected type";
    }
}

struct DataFile {
    std::vector<std::string> header;
    // Rows are keyed by epoch for lookup, while dataLines keeps the raw text for the width checks.
    std::map<EpochKey, std::vector<double>> rows;
    std::vector<std::string> dataLines;
};

DataFile readDataFile(const fs::path& file) {
    DataFile result;
    std::ifstream in(file);
    std::string line;
    // The first five lines are taken as the header whatever they contain.
    for (int i = 0; i < 5 && std::getline(in, line); ++i) result.header.push_back(line);
    while (std::getline(in, line)) {
        result.dataLines.push_back(line);
        std::istringstream fields(line);
        double day = 0, sec = 0, value = 0;
        // Each data line begins with day and seconds, and every remaining number becomes a value.
        fields >> day >> sec;
        std::vector<double> values;
        while (fields >> value) values.push_back(value);
        result.rows[keyOf(day, sec)] = values;
    }
    return result;
}

// These tables are indexed by obsType - 11, so type 11 uses entry 0 and type 17 uses entry 6.
// kLineLengths holds each type's fixed data-line width, such as 43 for type 16.
const char* kTitles[] = {"Optical telescope observation data in J2000.", "Radar observation data.",
                         "Radar observation data.", "GNSS observation data.", "GNSS observation data.",
                         "Optical telescope observation data in J2000.", "Range/Range rate observation data."};
const std::size_t kLineLengths[] = {43, 83, 39, 139, 79, 43, 59};

// Formats with a fixed number of decimals. For example, fixed(60808.25, 6) gives "60808.250000".
std::string fixed(double x, int decimals) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, x);
    return buffer;
}

// The presence of the JPL file is taken as the sign of a prepared run folder.
bool jplFilePresent() { return fs::exists(fs::path(NAVLO_RUN_DIR) / "NAVLO" / "files" / "JPLEPH_DE440"); }

// GTEST_SKIP returns from the enclosing function, so the macro must be used in the test body
// itself. The do-while(0) wrapper makes it a single statement.
#define REQUIRE_RUN_DATA()                                                                                 \
    do {                                                                                                   \
        if (!jplFilePresent())                                                                             \
            GTEST_SKIP() << "NAVLO/files/JPLEPH_DE440 is not in the run folder (target navlo_data builds it " \
                            "when ERFA is available); test skipped";                                     \
    } while (0)

struct RunCase {
    const char* name;
    std::int32_t obsType;
    Orbit orbit;
    Site site;
    Limits limits;
    // ts and te are the MJD bounds passed to the program, and step is in seconds.
    double ts, te, step;
    int minBySun, minByMoon, minByShadow;  // epochs that each test must reject
};

// Makes gtest print a parameter by its name instead of its bytes.
void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

class EndToEndTest : public ::testing::TestWithParam<RunCase> {};

TEST_P(EndToEndTest, DataFileMatchesIndependentReference) {
#ifndef NAVLO_HAVE_ERFA
    GTEST_SKIP() << "ERFA is not available; reference values cannot be computed";
#else
    REQUIRE_RUN_DATA();
    const RunCase& c = GetParam();
    RunFolder folder;
    const fs::path eph = folder / "eph.txt";
    const fs::path out = folder / "obs.txt";
    // The reference reads the same file the program is given, so both work from identical states.
    writeEphemeris(eph, c.orbit);
    const auto records = readEphemeris(eph);
    const auto result = test::runObservationProgram(
        {fixed(c.ts, 6), fixed(c.step, 3), fixed(c.te, 6), fixed(c.site.longitudeDeg, 6),
         fixed(c.site.latitudeDeg, 6), fixed(c.site.altitudeM, 3), std::to_string(c.obsType), fixed(c.limits.minEle, 6),
         fixed(c.limits.solarDistance, 6), fixed(c.limits.lunarDistance, 6), eph.string(), out.string()},
        folder.path());
    ASSERT_EQ(result.exitStatus, 0) << result.output;
    EXPECT_NE(result.output.find(" Processing complete!\n"), std::string::npos) << result.output;

    const DataFile file = readDataFile(out);
    ASSERT_EQ(file.header.size(), 5u);
    EXPECT_EQ(file.header[0], "Simulated observation data by QUAV.");
    EXPECT_EQ(file.header[1], kTitles[c.obsType - 11]);
    // The column heading line must have the same width as the data lines.
    EXPECT_EQ(file.header[3].size(), kLineLengths[c.obsType - 11]);
    for (const std::string& line : file.dataLines) ASSERT_EQ(line.size(), kLineLengths[c.obsType - 11]) << line;

    // The count is truncated. One day at 60 s gives 1440 epochs, i = 0..1439, so te itself is
    // never checked.
    const auto n = static_cast<long long>((c.te - c.ts) * 86400.0 / c.step);
    Tally tally;
    std::size_t expectedPresent = 0;
    for (long long i = 0; i < n; ++i) {
        // Seconds are counted from the start of ts's day. For ts = 60808.25, step 120 and i = 1:
        // 21600 + 120 = 21720 s on day 60808.
        const double totalSec = (c.ts - std::floor(c.ts)) * 86400.0 + static_cast<double>(i) * c.step;
        const double day = std::floor(c.ts) + std::floor(totalSec / 86400.0);
        const double sec = totalSec - std::floor(totalSec / 86400.0) * 86400.0;
        const EpochKey key = keyOf(day, sec);
        const auto record = records.find(key);
        // Keys must match to the millisecond. With 60 s records, every case's epochs must fall on
        // whole minutes, which the 60 s and 120 s steps from whole-minute starts do.
        ASSERT_NE(record, records.end()) << "the test orbit has no record at " << day << " " << sec;
        const Reference ref = referenceAt(day + sec / 86400.0, record->second, c.site);
        const Verdict verdict = judge(ref, c.obsType, c.limits, tally);
        const auto row = file.rows.find(key);
        const std::string where = std::to_string(key.first) + " " + fixed(sec, 3);
        if (verdict == Verdict::Accept) {
            ++expectedPresent;
            ASSERT_NE(row, file.rows.end()) << "visible epoch missing: " << where << " el " << ref.elevationDeg;
            expectValues(c.obsType, row->second, ref, where);
        } else if (verdict == Verdict::Reject) {
            EXPECT_EQ(row, file.rows.end()) << "invisible epoch written: " << where << " el " << ref.elevationDeg
                                            << " sun " << ref.sunAngleDeg << " moon " << ref.moonAngleDeg;
        }
    }
    EXPECT_GE(file.rows.size(), expectedPresent);
    // Rows may exceed the accepted count by at most the number of unsure epochs. Rows at epochs
    // that were never judged would break this bound.
    EXPECT_LE(file.rows.size(), expectedPresent + static_cast<std::size_t>(tally.unsure));
    EXPECT_GT(tally.accepted, 0);
    // Each case must reject at least its minimum count per test, so a case meant for a limit
    // really reaches it.
    EXPECT_GE(tally.bySun, c.minBySun) << "the case should exercise the Sun limit";
    EXPECT_GE(tally.byMoon, c.minByMoon) << "the case should exercise the Moon limit";
    EXPECT_GE(tally.byShadow, c.minByShadow) << "the case should exercise the shadow test";
    // Setting NAVLO_TEST_VERBOSE prints how each epoch was decided.
    if (std::getenv("NAVLO_TEST_VERBOSE")) {
        std::printf("%s: accepted %d, rejected by elevation %d, Sun %d, Moon %d, shadow %d, not judged %d\n", c.name,
                    tally.accepted, tally.byElevation, tally.bySun, tally.byMoon, tally.byShadow, tally.unsure);
    }
#endif
}

// MEO like the usage example: circular, 20 000 km high, 55 deg.
constexpr Orbit kMeo{60807.95, 60809.05, 20000.0, 55.0, 0.0};
// LEO with frequent eclipses: 1000 km, 60 deg.
constexpr Orbit kLeo{60807.95, 60809.05, 1000.0, 60.0, 40.0};
// Longitude 108 deg, latitude 30 deg, altitude 20 m.
constexpr Site kExampleSite{108.0, 30.0, 20.0};

// Only RadarLeoShadow, RangeMeoSun and AzElMeoMoon require rejections, by shadow, Sun and Moon
// respectively. The GNSS cases are accepted at every epoch despite their limits.
INSTANTIATE_TEST_SUITE_P(
    EveryObservationType, EndToEndTest,
    ::testing::Values(
        RunCase{"RaDecMeo", 11, kMeo, kExampleSite, {10, 0, 0}, 60808, 60809, 60, 0, 0, 0},
        RunCase{"RadarLeoShadow", 12, kLeo, kExampleSite, {5, 0, 0}, 60808, 60809, 60, 0, 0, 1},
        RunCase{"RangeMeoSun", 13, kMeo, {-70.0, -30.0, 2400.0}, {10, 60, 0}, 60808, 60809, 60, 1, 0, 0},
        RunCase{"GnssPvEveryEpoch", 14, kLeo, kExampleSite, {10, 30, 10}, 60808, 60808.5, 60, 0, 0, 0},
        RunCase{"GnssPosEveryEpoch", 15, kMeo, kExampleSite, {10, 30, 10}, 60808.25, 60808.75, 120, 0, 0, 0},
        RunCase{"AzElMeoMoon", 16, kMeo, {10.0, 50.0, 100.0}, {20, 0, 80}, 60808, 60809, 60, 0, 1, 0},
        RunCase{"RangeRateAllLimits", 17, kMeo, kExampleSite, {10, 30, 10}, 60808, 60809, 60, 0, 0, 0}),
    [](const ::testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Console transcript and failure paths of the whole program.

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // Splits on newline characters, so a final line without one is still kept.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class ProgramRunTest : public ::testing::Test {
protected:
    // A skip in SetUp also skips the test body. The ephemeris copy lets "./satEph.txt" resolve in
    // the run's own folder.
    void SetUp() override {
        if (!jplFilePresent()) GTEST_SKIP() << "NAVLO/files/JPLEPH_DE440 is not in the run folder; test skipped";
        ASSERT_TRUE(fs::exists(fs::path(NAVLO_RUN_DIR) / "satEph.txt")) << "build navlo_data first";
        fs::copy_file(fs::path(NAVLO_RUN_DIR) / "satEph.txt", folder / "satEph.txt");
    }
    // This is built before SetUp, giving each test its own temporary folder with the NAVLO link.
    RunFolder folder;
};

TEST_F(ProgramRunTest, ExampleRunPrintsTheTranscriptLines) {
    const auto result = test::runObservationProgram(
        {"60808", "30", "60809", "108", "30", "20", "16", "10", "0", "0", "./satEph.txt", "./obsData.txt"},
        folder.path());
    EXPECT_EQ(result.exitStatus, 0);
    const std::vector<std::string> expected = {
        " Time range:    60808.0000000000      to   60809.0000000000      MJD, Step:",
        "   30.0000000000000      seconds",
        " Observer location: Longitude=   108.000000000000      deg, Latitude=",
        "   30.0000000000000      deg, Altitude=   20.0000000000000      m",
        " Observation conditions: Type=          16 , Min. Elevation=",
        "   10.0000000000000      deg",
        " Ephemeris file:./satEph.txt",
        " Output file:./obsData.txt",
        " Processing started...",
        " simulate observation.",
        " access: ac1",
        // 2025 lies beyond the EOP table: one warning line (zero pole and UT1-UTC there).
        " Warning: epoch MJD 60808.000000 lies outside the Earth orientation table (2017-01-01 to 2022-11-29); "
        "zero polar motion and UT1-UTC are used outside it.",
        " Processing complete!",
    };
    // The whole transcript is compared line by line, so any added, missing or reordered line
    // fails.
    EXPECT_EQ(linesOf(result.output), expected);
    // These are the widths of the first six expected lines, so a lost trailing space in those
    // literals shows up.
    const std::size_t lengths[] = {75, 32, 69, 65, 60, 28};
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(expected[i].size(), lengths[i]) << i;

    const DataFile file = readDataFile(folder / "obsData.txt");
    const std::vector<std::string> header = {
        "Simulated observation data by QUAV.",
        "Optical telescope observation data in J2000.",
        "Each line of data consists of time(UTC in MJD, day and sec), Azimuth and Elevation.",
        "    Day         Sec     Azi/deg     Ele/deg",
        "  -----  ----------  ----------  ----------",
    };
    EXPECT_EQ(file.header, header);
    ASSERT_FALSE(file.dataLines.empty());
    // Every data line has the fixed 43-column layout, with the decimal points in set columns.
    for (const std::string& line : file.dataLines) {
        ASSERT_EQ(line.size(), 43u) << line;
        EXPECT_EQ(line.substr(0, 2), "  ");
        EXPECT_EQ(line.substr(7, 2), "  ");
        EXPECT_EQ(line[15], '.');  // seconds: 3 decimals ending in column 19
        EXPECT_EQ(line[25], '.');  // azimuth: 5 decimals ending in column 31
        EXPECT_EQ(line[37], '.');  // elevation: 5 decimals ending in column 43
    }
    for (const auto& [key, values] : file.rows) {
        // key.second is milliseconds of the day, so a multiple of 30000 lies on the 30 s grid.
        EXPECT_EQ(key.second % 30000, 0) << "epochs fall on the 30 s step";
        // For type 16, values[1] is elevation. The 1e-5 slack covers rounding to five decimals.
        EXPECT_GE(values[1], 10.0 - 1e-5);
    }
}

TEST_F(ProgramRunTest, WithoutOutputNameTheDataGoToTheDefaultFile) {
    const auto result = test::runObservationProgram(
        {"60808", "30", "60809", "108", "30", "20", "16", "10", "0", "0", "./satEph.txt"}, folder.path());
    EXPECT_EQ(result.exitStatus, 0);
    const auto lines = linesOf(result.output);
    // Without an output name, the "Output file" line comes after the warning rather than among the
    // six parameter lines: six lines, then ephemeris, started, simulate, access, warning, default
    // name and complete, making 13.
    ASSERT_EQ(lines.size(), 13u) << result.output;  // with the warning of epochs beyond the EOP table
    EXPECT_EQ(lines[7], " Processing started...");
    // rfind(prefix, 0) == 0 checks that the line starts with the prefix.
    EXPECT_EQ(lines[10].rfind(" Warning: epoch MJD 60808.000000 lies outside the Earth orientation table", 0), 0u);
    EXPECT_EQ(lines[11], " Output file (default):obsData.txt");
    EXPECT_EQ(lines[12], " Processing complete!");
    // The same observations as with the name given.
    const auto named = test::runObservationProgram(
        {"60808", "30", "60809", "108", "30", "20", "16", "10", "0", "0", "./satEph.txt", "named.txt"},
        folder.path());
    EXPECT_EQ(named.exitStatus, 0);
    // The default and named files must be byte-for-byte equal.
    EXPECT_EQ(test::readFile(folder / "obsData.txt"), test::readFile(folder / "named.txt"));
}

TEST_F(ProgramRunTest, NoVisibleEpochWritesNoFile) {
    // An equatorial orbit never rises above the horizon of a site near the South Pole.
    writeEphemeris(folder / "equatorial.txt", {60807.95, 60808.6, 500.0, 0.0, 0.0});
    const auto result = test::runObservationProgram(
        {"60808", "60", "60808.5", "0", "-89", "0", "16", "0", "0", "0", "equatorial.txt", "none.txt"},
        folder.path());
    EXPECT_EQ(result.exitStatus, 0);
    const auto lines = linesOf(result.output);
    ASSERT_GE(lines.size(), 2u);
    // The warning must be the second-to-last line, just before the completion line.
    EXPECT_EQ(lines[lines.size() - 2], " warning @saveData. None data observed.");
    EXPECT_EQ(lines.back(), " Processing complete!");
    EXPECT_FALSE(fs::exists(folder / "none.txt"));
}

TEST_F(ProgramRunTest, SpanLeavingTheEphemerisStopsWithTheQueryMessages) {
    // The ephemeris ends at 60808.5, but the run asks for states up to 60809 with type 14.
    writeEphemeris(folder / "short.txt", {60807.95, 60808.5, 20000.0, 55.0, 0.0});
    const auto result = test::runObservationProgram(
        {"60808", "60", "60809", "108", "30", "20", "14", "10", "0", "0", "short.txt", "out.txt"}, folder.path());
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_NE(result.output.find(" error @function getPV.\n"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find(" ephemeris is not been prepared at t = "), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("Processing complete!"), std::string::npos);
    // The failed run leaves no partial output file.
    EXPECT_FALSE(fs::exists(folder / "out.txt"));
}

TEST_F(ProgramRunTest, UnknownObservationTypeIsRefusedBeforeTheComputation) {
    // The one-hour step does not matter, since the type is refused first. The status 2 differs
    // from the status 1 of the runtime failures.
    const auto result = test::runObservationProgram(
        {"60808", "3600", "60809", "108", "30", "20", "18", "10", "0", "0", "./satEph.txt", "odd.txt"},
        folder.path());
    EXPECT_EQ(result.exitStatus, 2);
    // The whole output is matched exactly, including the padding of the printed integer.
    EXPECT_EQ(result.output, " Error: Unknown observation type          18 : the types are 11 to 17\n");
    EXPECT_FALSE(fs::exists(folder / "odd.txt"));
}

TEST_F(ProgramRunTest, UnwritableOutputStopsWithStatusOneAndLeavesNoFile) {
    // The parent folder of the target does not exist.
    const std::string target = (folder / "missing-folder" / "obs.txt").string();
    const auto result = test::runObservationProgram(
        {"60808", "30", "60809", "108", "30", "20", "16", "10", "0", "0", "./satEph.txt", target}, folder.path());
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_NE(result.output.find("Error: cannot create observation data file"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("obs.txt"), std::string::npos);
    EXPECT_EQ(result.output.find("Processing complete!"), std::string::npos);
    // The program must not create the missing folder while trying to write.
    EXPECT_FALSE(fs::exists(folder / "missing-folder"));
}

}  // namespace
}  // namespace navlo
