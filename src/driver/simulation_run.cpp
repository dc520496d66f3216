#include "driver/simulation_run.hpp"

#include <string>
#include <utility>

#include "access/access.hpp"
#include "access/scenario.hpp"
#include "diagnostics/call_chain.hpp"
#include "diagnostics/console.hpp"
#include "diagnostics/run_stop.hpp"
#include "diagnostics/text_fields.hpp"

namespace navlo {

int runSimulation(RunSetup& setup) {
    const RunParameters& p = setup.parameters;
    TYPE_SATELLITESCENARIO& ss = satelliteScenario();

    // 1. The scenario takes over the run's epochs (no copy is kept).
    ss.series = std::move(setup.series);
    ss.eleType = kEleCartesian;

    // 2-3. Satellite 1 with its ephemeris from the file.
    ss.nSat = 1;
    ss.sat.assign(1, TYPE_SATELLITE{});
    TYPE_SATELLITE& sat = ss.sat[0];
    sat.sat_init(setup.start, State6{}, {.number = 1, .name = "sat1"});
    sat.readEph(trimTrailingBlanks(p.fnEph));

    // 4-5. Station 1 at the observer's position, with its inertial table.
    ss.nStation = 1;
    ss.station.assign(1, TYPE_STATION{});
    TYPE_STATION& station = ss.station[0];
    station.station_init({.number = 1, .name = "station1", .longitude = p.longitude, .latitude = p.latitude,
                          .altitude = p.altitude});
    station.generateEph(ss.series);

    // 6. Access 1: satellite 1 (target) seen from station 1 (observer).
    ss.nAccess = 1;
    ss.access.assign(1, TYPE_ACCESS{});
    TYPE_ACCESS& access = ss.access[0];
    access.init({.number = 1, .name = "ac1", .fromType = OBJECT_SATELLITE, .fromIndex = 1,
                 .toType = OBJECT_STATION, .toIndex = 1, .obsType = p.obsType, .minEle = p.minEle,
                 .solarDistance = p.solarDistance, .lunarDistance = p.lunarDistance});

    // 7. Observations.
    simulate(ss);

    // 8. Data file; without a name on the command line the default one.
    std::string fileName(trimTrailingBlanks(p.fnData));
    if (!p.hasOutputName) {
        fileName = std::string(kDefaultObsDataFile);
        writeList({"Output file (default):", fileName});
    }
    access.saveData(fileName);

    // 9.
    writeList({"Processing complete!"});
    return isKnownObsType(p.obsType) ? kExitNormal : kExitRunError;
}

}  // namespace navlo
