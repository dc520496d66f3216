// Satellite scenario TYPE_SATELLITESCENARIO: the time series of output epochs,
// the satellites, the ground stations and the accesses (observer-target links)
// of one simulation. The system keeps exactly one scenario, reached through
// satelliteScenario(). Accesses refer to satellites and stations by
// object-type code and 1-based index into `sat` or `station`.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "access/access.hpp"
#include "objects/satellite.hpp"
#include "objects/station.hpp"
#include "propagation/propagator.hpp"
#include "time/time_series.hpp"

namespace navlo {

inline constexpr std::int32_t kMaxScenarioObjects = 100000;
inline constexpr std::size_t kScenarioNoteLength = 1000;

struct TYPE_SATELLITESCENARIO {
    TYPE_TIMESERIES series;               // the scenario's epochs
    std::int32_t eleType = 3;             // representation given to satellites read from file
    std::int32_t nSat = 0;
    std::vector<TYPE_SATELLITE> sat;      // sat[k - 1] is satellite k
    std::int32_t nStation = 0;
    std::vector<TYPE_STATION> station;    // station[k - 1] is station k
    std::int32_t nAccess = 0;
    std::vector<TYPE_ACCESS> access;      // access[k - 1] is access k
    std::string note = std::string(kScenarioNoteLength, ' ');
    // "ephemeris_format = oem" in the settings file (after the note): the
    // predicted orbits are saved as CCSDS OEM 2.0 (KVN) as well.
    bool saveOem = false;
    // "step_control = pi" in the settings file (after the note): the numerical
    // propagator's PI step control with the Sun and the Moon once per step
    // (propagation/propagator.hpp); "halving" or no such line keeps the default.
    // orbit_determination's own "step_control" setting replaces it.
    PropagatorOptions propagation;

    // Reads the settings file and builds `series` (scenario_files.cpp).
    void satelliteScenario_init(std::string_view settingsFile);
    // Generates the ephemeris of the satellites with the given 1-based indices
    // over `series`; with save true each is also written as a cartesian
    // ephemeris file under ./files/output/eph/ (the folder is created) and kept.
    void satelliteScenario_predictOrbits(std::int32_t n, const std::vector<std::int32_t>& indices,
                                         std::optional<bool> save = std::nullopt);
    // Fills satellites 1 ... N from a satellites file; a missing file writes
    // two warning lines and leaves the scenario as it was.
    void addSatFromFile(std::string_view fileName);

    // Appends n default satellites numbered and named by their index ("sat12");
    // n outside 0..100000 ends the run after two lines.
    void satelliteScenario_addSatellite(std::int32_t n);
    // The same for stations ("station3").
    void satelliteScenario_addStation(std::int32_t n);
    // Appends n default accesses (not numbered or named).
    void satelliteScenario_addAccess(std::int32_t n);
    // Releases the three collections and sets the counts to 0.
    void satelliteScenario_clear();
    // Inertial table of every station over `series`.
    void satelliteScenario_stationEph();
    // Console listing of the accesses (at most 20 rows unless `all`).
    void satelliteScenario_showAccesses(std::optional<bool> all = std::nullopt) const;

    // 1-based element access (index checked).
    TYPE_SATELLITE& satellite(std::int32_t index);
    TYPE_STATION& groundStation(std::int32_t index);
};

// The process-wide scenario and its reset (tests only).
TYPE_SATELLITESCENARIO& satelliteScenario();
void resetSatelliteScenario();

// Computes the observations of every access of the scenario.
void simulate(TYPE_SATELLITESCENARIO& ss);

// Epochs per block of simulateInBlocks.
inline constexpr std::int32_t kSimulationBlockEpochs = 16384;

// The same for a long series, `count` epochs from `start` at `stepSeconds`,
// in blocks of kSimulationBlockEpochs, so that memory does not grow with the
// span: for each access in turn and each block, the access's observations
// over the block are computed and handed to `takeRows` (the access then holds
// that block's rows only). A station's access takes calObsData1Direct over
// the block's epochs made as they are needed (the station's state computed
// at each epoch that needs it, no table, no list of epochs); any other
// access, the scenario's series made the block. Writes the same console
// lines as simulate, and a progress line on a terminal when the whole takes
// more than a few seconds.
// At the end the scenario's series describes the whole span (no epoch list).
void simulateInBlocks(TYPE_SATELLITESCENARIO& ss, const TYPE_T& start, double stepSeconds, std::int32_t count,
                      const std::function<void(const TYPE_ACCESS&)>& takeRows);
// Computes the observations of one access with the computation that fits its
// pair of object types: (102, 101) station-satellite, (102, 102)
// satellite-satellite, (102, 0) satellite alone; any other pair computes nothing.
void simulateAccess(TYPE_ACCESS& access, TYPE_SATELLITESCENARIO& ss, bool noLimits);
// Writes one data file per access, "files/output/obsData/<access name>.txt".
void saveObsData(const TYPE_SATELLITESCENARIO& ss);

}  // namespace navlo
