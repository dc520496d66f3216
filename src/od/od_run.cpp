#include "od/od_run.hpp"

#include "diagnostics/console.hpp"
#include "diagnostics/run_stop.hpp"

namespace navlo {

int runOrbitDetermination(const OdRunFiles& files) {
    TYPE_SATELLITESCENARIO& ss = satelliteScenario();
    ss.satelliteScenario_init(files.scenario.settings);
    ss.addSatFromFile(files.scenario.satellites);
    addStationFromFile(ss, files.scenario.stations);
    addAccessFromFile(ss, files.scenario.accesses);
    if (showPendingErrors()) return kExitRunError;

    TYPE_ODSCENARIO& od = odScenario();
    od.initializeFromFileOD(files.odSettings);
    od.loadObsData();
    if (showPendingErrors()) return kExitRunError;
    od.orbitDetermination();
    if (showPendingErrors()) return kExitRunError;
    writeList({"orbit determination iterations: ", od.iterations});
    writeText(" log of the estimation: " + std::string(kBatchLogFile));
    if (od.eph_nStep >= 1.0) od.saveFinalOrbits();
    return finishFileRun();
}

}  // namespace navlo
