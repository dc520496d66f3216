// Scenario input files and orbit prediction.
//
// Settings file (TYPE_SATELLITESCENARIO::satelliteScenario_init), one
// free-format read per line:
//   1  start epoch: MJD day and seconds of day (UTC)
//   2  step in seconds
//   3  number of steps n (the series holds the n + 1 epochs start ... start + n step)
//   4  eleType given to satellites read later (1 Keplerian or 3 non-singular)
//   5  free text kept as the scenario's note (may be absent)
//
// Satellites file (addSatFromFile): N, then N blocks of eight lines: number;
// name (quote a name with blanks); epoch form YMD, MJD or JD; the epoch
// (year month day hour minute second | day seconds | Julian Date, UTC);
// element form Kepler or Cartesian (either case of the first letter); six
// elements (a km, e, i, RAAN, omega, M degrees | x y z km, vx vy vz km/s,
// J2000); reflectivity, areaMassSRP, Cd, areaMassDrag, Ap, F107;
// gravityOrder and the eight switches tesseral ... postNewton. In place of the
// epoch form and the three lines after it a block may hold "ElementSet" and a
// line "FILE NUMBER" (an element set, predicted with SGP4), or
// "EphemerisFile" and a line "FILE [SATELLITE]" (an ephemeris file in any form
// the observation program reads, relative to the satellites file's folder;
// the satellite id for SP3), whose states are interpolated.
//
// Stations file (addStationFromFile): N, then per station: number; name;
// longitude and latitude (degrees), altitude (metres).
//
// Accesses file (addAccessFromFile): N, then one line per access: number,
// obsType, fromType, toType, fromIndex, toIndex.
//
// Blank lines are skipped. A line that lacks a value, holds a value of the
// wrong kind, or a file that ends before the announced number of objects,
// ends the run (exit status 1) with a message naming the file, the line and
// the object.
#pragma once

#include <string>
#include <string_view>

#include "access/scenario.hpp"

namespace navlo {

// Conventional file names of a scenario, relative to the working folder.
inline constexpr std::string_view kScenarioSettingsFile = "files/input/object_satelliteScenario.txt";
inline constexpr std::string_view kScenarioSatellitesFile = "files/input/object_satellites.txt";
inline constexpr std::string_view kScenarioStationsFile = "files/input/object_stations.txt";
inline constexpr std::string_view kScenarioAccessesFile = "files/input/object_accesses.txt";
// Folders of the scenario's outputs.
inline constexpr std::string_view kSatelliteEphemerisFolder = "./files/output/eph/";
inline constexpr std::string_view kSatelliteEphemerisPrefix = "./files/output/eph/sat_cartesian_";

// Fills stations 1 ... N of the scenario from a stations file and generates
// their inertial tables over the scenario's series. A missing file ends the run.
void addStationFromFile(TYPE_SATELLITESCENARIO& ss, std::string_view fileName);

// Fills accesses 1 ... N from an accesses file. A missing file writes two
// warning lines and leaves the scenario as it was; an access whose end refers
// to a satellite or station the scenario does not hold ends the run.
void addAccessFromFile(TYPE_SATELLITESCENARIO& ss, std::string_view fileName);

// The four input files of a scenario run.
struct ScenarioFiles {
    std::string settings = std::string(kScenarioSettingsFile);
    std::string satellites = std::string(kScenarioSatellitesFile);
    std::string stations = std::string(kScenarioStationsFile);
    std::string accesses = std::string(kScenarioAccessesFile);
};

// A whole scenario run on the process-wide scenario: settings, satellites,
// stations (with their tables) and accesses from the files; every satellite's
// orbit predicted over the series, saved as
// ./files/output/eph/sat_cartesian_<name>.txt and read back from that file (so
// that the observation program on the saved file gives the same lines); the
// access listing; the
// observations of every access, written to files/output/obsData/<access>.txt;
// "Processing complete!". Paths are relative to the working folder; the output
// folders are created. Returns the exit status (0; 1 when an error is pending).
int runScenarioFiles(const ScenarioFiles& files);

// The check after a step of a file-driven run: shows the pending errors, if
// any, and returns whether there were.
bool showPendingErrors();

// The last step of a file-driven run: the pending errors and kExitRunError,
// or "Processing complete!" and kExitNormal.
int finishFileRun();

// A scenario whose tables (epochs x objects) would take more than half the
// machine's memory is refused while its files are read; this lowers that
// limit (bytes; 0 restores it), for fuzzing.
void setScenarioTableLimitBytes(double bytes);

// The file a satellite's predicted cartesian ephemeris is saved into.
std::string satelliteEphemerisFileName(const TYPE_SATELLITE& satellite);

}  // namespace navlo
