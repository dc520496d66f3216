#include "propagation/tle_ephemeris_run.hpp"

#include <cmath>
#include <vector>

#include "diagnostics/call_chain.hpp"
#include "diagnostics/console.hpp"
#include "diagnostics/run_stop.hpp"
#include "diagnostics/text_fields.hpp"
#include "propagation/tle_catalogue.hpp"
#include "propagation/tle_prediction.hpp"
#include "time/time_constants.hpp"
#include "io/output_file.hpp"

namespace navlo {

namespace {

[[noreturn]] void stopWith(const std::string& line) {
    writeList({line});
    stopRun(kExitRunError);
}

}  // namespace

int runTleEphemeris(const TleEphemerisRequest& request) {
    CallScope scope("tlee");
    const RunInputScope inputs;  // the output may not replace the catalogue
    std::vector<TYPE_TLE> catalogue;
    TLE_readFile(-1, catalogue, request.catalogueFile);
    TYPE_TLE entry;
    if (!TLE_find(catalogue, request.satNum, entry)) {
        stopWith("error: object " + std::to_string(request.satNum) + " is not in the catalogue \"" +
                 request.catalogueFile + "\".");
    }

    // The span in days since the object's epoch.
    const double epochMjd = tleEpochMjd(entry);
    const double startDays = isMjdTime(request.start) ? request.start - epochMjd : request.start;
    const double endDays = isMjdTime(request.end) ? request.end - epochMjd : request.end;
    const double steps = std::floor((endDays - startDays) * kSecondsPerDay / request.stepSeconds + 1e-9);
    if (!(steps >= 0.0)) {
        stopWith("error: the span from " + std::to_string(startDays) + " to " + std::to_string(endDays) +
                 " days after the epoch holds no record.");
    }
    if (steps + 1.0 > static_cast<double>(kTleEphemerisMaxRecords)) {
        stopWith("error: the span and step give " + std::to_string(steps + 1.0) + " records; at most " +
                 std::to_string(kTleEphemerisMaxRecords) + " are written.");
    }
    const auto count = static_cast<std::size_t>(steps) + 1;
    // Days since the epoch, unless they would read as MJDs.
    const bool asMjd = isMjdTime(startDays) || isMjdTime(endDays);
    std::vector<double> times(count);
    std::vector<double> secondsSinceEpoch(count);
    for (std::size_t k = 0; k < count; ++k) {
        secondsSinceEpoch[k] = startDays * kSecondsPerDay + static_cast<double>(k) * request.stepSeconds;
        const double days = secondsSinceEpoch[k] / kSecondsPerDay;
        times[k] = asMjd ? epochMjd + days : days;
    }

    std::vector<TYPE_TLE> one{entry};
    TLE_orbitPrediction(one, times, request.teme ? kTleToTeme : kTleToInertial, false, false, request.gravity);
    checkIn("tlee");  // a pending error of the frame conversion is reported here
    checkOut("tlee");
    if (tleModuleState().tleStatus != 0 || one[0].eph.size() != count) {
        stopWith("error: the propagation of object " + std::to_string(request.satNum) + " failed; no file written.");
    }
    TLE_writeStateRecords(one[0], request.outputFile, &secondsSinceEpoch);
    writeList({"Ephemeris of object " + std::to_string(entry.satNum) + " (" +
               std::string(trimTrailingBlanks(entry.name)) + "): " + std::to_string(count) + " records, " +
               (request.teme ? "TEME of date" : "J2000") + ", written to " + request.outputFile});
    writeList({"Processing complete!"});
    return kExitNormal;
}

}  // namespace navlo
