#include "driver/simulation_run.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "access/access.hpp"
#include "access/obs_data_file.hpp"
#include "access/scenario.hpp"
#include "diagnostics/call_chain.hpp"
#include "diagnostics/console.hpp"
#include "diagnostics/run_stop.hpp"
#include "diagnostics/text_fields.hpp"
#include "io/output_file.hpp"
#include "formats/ephemeris_input.hpp"
#include "objects/ephemeris_spacing.hpp"

namespace navlo {

namespace {

// Says, before any epoch is computed, when the run's span leaves the
// satellite's ephemeris: the lines of the satellite query for the first epoch
// outside it, then the file and the span it covers; ends the run (exit 1, no
// output file).
void checkSpanInsideEphemeris(const TYPE_SATELLITE& sat, const TYPE_T& start, double step, std::int32_t count,
                              const std::string& fileName) {
    if (sat.ephemeris.empty() || count < 1) return;
    const TYPE_T& firstRecord = sat.ephemeris.front().t;
    const TYPE_T& lastRecord = sat.ephemeris.back().t;
    // The same test as the query's (both ends belong to the store).
    const auto outside = [&](std::int64_t i) {
        const TYPE_T t = seriesEpoch(start, step, i);
        return timeDiff(t, firstRecord) < 0.0 || timeDiff(t, lastRecord) > 0.0;
    };
    std::int64_t firstOutside = -1;
    if (outside(0)) {
        firstOutside = 0;
    } else if (outside(count - 1)) {
        // The epochs increase: the first one past the end, by bisection.
        std::int64_t inside = 0, beyond = count - 1;
        while (beyond - inside > 1) {
            const std::int64_t middle = inside + (beyond - inside) / 2;
            (outside(middle) ? beyond : inside) = middle;
        }
        firstOutside = beyond;
    }
    if (firstOutside < 0) return;
    writeList({"error @function getPV."});
    writeList({"ephemeris is not been prepared at t = ", seriesEpoch(start, step, firstOutside).mjd});
    const EphemerisFileForm form = lastLoadedEphemerisForm();
    const std::string kind = form == EphemerisFileForm::Native ? std::string("Ephemeris file") : ephemerisFormName(form);
    writeList({kind + " " + fileName + " covers the epochs"});
    writeList({"from MJD", firstRecord.mjd, "to", lastRecord.mjd});
    stopRun(kExitRunError, "run span outside the satellite ephemeris");
}

}  // namespace

int runSimulation(RunSetup& setup) {
    const RunInputScope inputs;  // the data file may not replace a file the run reads
    const RunParameters& p = setup.parameters;
    TYPE_SATELLITESCENARIO& ss = satelliteScenario();
    const std::int32_t count = setup.series.n;

    // 1. The scenario's series describes the run; its epochs are built block
    // by block while the observations are computed.
    ss.series.describeSeries(setup.start, p.step, count);
    setup.series = TYPE_TIMESERIES{};
    ss.eleType = kEleCartesian;

    // 2-3. Satellite 1 with its ephemeris from the file.
    ss.nSat = 1;
    ss.sat.assign(1, TYPE_SATELLITE{});
    TYPE_SATELLITE& sat = ss.sat[0];
    sat.sat_init(setup.start, State6{}, {.number = 1, .name = "sat1"});
    const std::string ephemerisFile(trimTrailingBlanks(p.fnEph));
    // Only the records around the run's epochs are read from a long file.
    const std::pair<TYPE_T, TYPE_T> span{seriesEpoch(setup.start, p.step, 0),
                                         seriesEpoch(setup.start, p.step, std::max(count, 1) - 1)};
    loadSatelliteEphemeris(sat, ephemerisFile, {.sp3Satellite = p.sp3Satellite, .span = span});
    checkSpanInsideEphemeris(sat, setup.start, p.step, count, ephemerisFile);
    warnOfEphemerisSpacing(sat, ephemerisFile, setup.start, seriesEpoch(setup.start, p.step, std::max(count, 1) - 1));

    // 4-5. Station 1 at the observer's position; its inertial table is built
    // over each block of epochs.
    ss.nStation = 1;
    ss.station.assign(1, TYPE_STATION{});
    TYPE_STATION& station = ss.station[0];
    station.station_init({.number = 1, .name = "station1", .longitude = p.longitude, .latitude = p.latitude,
                          .altitude = p.altitude});

    // 6. Access 1: satellite 1 (target) seen from station 1 (observer).
    ss.nAccess = 1;
    ss.access.assign(1, TYPE_ACCESS{});
    TYPE_ACCESS& access = ss.access[0];
    access.init({.number = 1, .name = "ac1", .fromType = OBJECT_SATELLITE, .fromIndex = 1,
                 .toType = OBJECT_STATION, .toIndex = 1, .obsType = p.obsType, .minEle = p.minEle,
                 .solarDistance = p.solarDistance, .lunarDistance = p.lunarDistance});
    access.effects = p.effects;

    // 7-8. Observations, written to the data file block by block; without a
    // name on the command line the default one.
    std::string fileName(trimTrailingBlanks(p.fnData));
    if (!p.hasOutputName) fileName = std::string(kDefaultObsDataFile);
    ObsDataWriter writer(fileName);
    simulateInBlocks(ss, setup.start, p.step, count, [&writer](const TYPE_ACCESS& block) { writer.append(block); });
    if (!p.hasOutputName) writeList({"Output file (default):", fileName});
    writer.finish();

    // 9.
    writeList({"Processing complete!"});
    return isKnownObsType(p.obsType) ? kExitNormal : kExitRunError;
}

}  // namespace navlo
