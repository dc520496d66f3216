#include "od/od_run.hpp"

#include "diagnostics/console.hpp"
#include "diagnostics/run_stop.hpp"
#include "diagnostics/text_fields.hpp"
#include "io/output_file.hpp"

namespace navlo {

int runOrbitDetermination(const OdRunFiles& files) {
    const RunInputScope inputs;  // no output may replace a file the run reads
    TYPE_SATELLITESCENARIO& ss = satelliteScenario();
    ss.satelliteScenario_init(files.scenario.settings);
    ss.addSatFromFile(files.scenario.satellites);
    addStationFromFile(ss, files.scenario.stations);
    addAccessFromFile(ss, files.scenario.accesses);
    if (showPendingErrors()) return kExitRunError;

    TYPE_ODSCENARIO& od = odScenario();
    od.initializeFromFileOD(files.odSettings);
    // An estimated satellite named by an element set or an ephemeris file
    // starts from that state at the scenario's start; its estimated orbit is
    // numerical. The others keep their SGP4 orbit or the file's states.
    for (std::int32_t i = 0; i < od.sat_num; ++i) {
        const std::int32_t number = od.sat_NO[static_cast<std::size_t>(i)];
        if (number < 1 || number > ss.nSat) continue;
        TYPE_SATELLITE& s = ss.satellite(number);
        if (s.elementSet || s.fileEphemeris) s.propagator = padText("numerical", kPropagatorNameLength);
    }
    od.loadObsData();
    if (showPendingErrors()) return kExitRunError;
    od.orbitDetermination();
    if (showPendingErrors()) return kExitRunError;
    writeList({"orbit determination iterations: ", od.iterations});
    writeText(" log of the estimation: " + std::string(kBatchLogFile));
    if (!od.converged) {
        // The orbit reached is kept under a name that says it did not converge.
        writeText(" Error: the fit has not converged after " + std::to_string(od.iterations) +
                  " iterations (the limit); the last correction |dx| = " + std::string(trimBlanks(formatDoubleField(od.lastCorrection))) +
                  ", rms = " + std::string(trimBlanks(formatDoubleField(od.totalRms))) + ".");
        if (od.eph_nStep >= 1.0) od.saveFinalOrbits(kNotConvergedSuffix);
        return kExitRunError;
    }
    if (od.eph_nStep >= 1.0) od.saveFinalOrbits();
    return finishFileRun();
}

}  // namespace navlo
