#include "propagation/tle_ephemeris_run.hpp"

#include <cmath>
#include <vector>

#include "diagnostics/call_chain.hpp"
#include "diagnostics/console.hpp"
#include "diagnostics/run_stop.hpp"
#include "diagnostics/text_fields.hpp"
#include "formats/oem.hpp"
#include "numeric/canonical_units.hpp"
#include "propagation/tle_catalogue.hpp"
#include "propagation/tle_prediction.hpp"
#include "time/time_constants.hpp"

namespace navlo {

namespace {

[[noreturn]] void stopWith(const std::string& line) {
    writeList({line});
    stopRun(kExitRunError);
}

// OBJECT_ID of a designator "98067A  " in the CCSDS form "1998-067A".
std::string cosparId(const TYPE_TLE& entry) {
    const std::string designator(trimBlanks(entry.designator));
    if (designator.size() < 5) return std::to_string(entry.satNum);
    const int year = std::stoi(designator.substr(0, 2));
    return std::to_string(year < 57 ? 2000 + year : 1900 + year) + "-" + designator.substr(2);
}

OemWriteHeader oemHeader(const TYPE_TLE& entry) {
    OemWriteHeader header;
    header.objectName = std::string(trimBlanks(entry.name));
    if (header.objectName.empty()) header.objectName = std::to_string(entry.satNum);
    header.objectId = cosparId(entry);
    header.comment = "SGP4 states of catalogue object " + std::to_string(entry.satNum);
    return header;
}

// The states as TLE_writeStateRecords writes them: epochs from the object's
// epoch and the seconds since it, km and km/s.
OrbitSegment oemSegment(const TYPE_TLE& entry, const std::vector<double>& secondsSinceEpoch, bool teme) {
    OrbitSegment segment;
    segment.frame = teme ? OrbitFrame::TEME : OrbitFrame::EME2000;
    segment.timeSystem = OrbitTimeSystem::UTC;
    const double epochDay = entry.epochJD - (kMjdToJd);
    const double epochSeconds = entry.epochJDFraction * kSecondsPerDay;
    for (std::size_t k = 0; k < entry.eph.size(); ++k) {
        const TleEphemerisRow& row = entry.eph[k];
        const double total = epochSeconds + secondsSinceEpoch[k];
        const double wholeDays = std::floor(total / kSecondsPerDay);
        OrbitSample sample;
        sample.epoch = {static_cast<std::int64_t>(epochDay + wholeDays), total - wholeDays * kSecondsPerDay};
        for (int c = 0; c < 3; ++c) {
            sample.positionKm[c] = row[c + 1] * kDU;
            sample.velocityKmPerS[c] = row[c + 4] * kVU;
        }
        segment.samples.push_back(sample);
    }
    return segment;
}

}  // namespace

int runTleEphemeris(const TleEphemerisRequest& request) {
    CallScope scope("tlee");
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
    if (request.oem) {
        writeOemFile(request.outputFile, oemHeader(entry), oemSegment(one[0], secondsSinceEpoch, request.teme));
    } else {
        TLE_writeStateRecords(one[0], request.outputFile, &secondsSinceEpoch);
    }
    writeList({"Ephemeris of object " + std::to_string(entry.satNum) + " (" +
               std::string(trimTrailingBlanks(entry.name)) + "): " + std::to_string(count) + " records, " +
               (request.teme ? "TEME of date" : "J2000") + (request.oem ? " (OEM)" : "") + ", written to " +
               request.outputFile});
    writeList({"Processing complete!"});
    return kExitNormal;
}

}  // namespace navlo
