#include "propagation/tle_ephemeris_run.hpp"

#include <cmath>
#include <filesystem>
#include <map>
#include <vector>

#include "diagnostics/call_chain.hpp"
#include "diagnostics/console.hpp"
#include "diagnostics/run_stop.hpp"
#include "diagnostics/text_fields.hpp"
#include "formats/element_sets.hpp"
#include "formats/oem.hpp"
#include "numeric/canonical_units.hpp"
#include "io/free_format.hpp"
#include "io/output_file.hpp"
#include "propagation/tle_catalogue.hpp"
#include "propagation/tle_prediction.hpp"
#include "time/time_constants.hpp"

namespace navlo {

namespace {

[[noreturn]] void stopWith(const std::string& line) {
    writeList({line});
    stopRun(kExitRunError);
}

// One catalogue number of NORAD: digits or Alpha-5.
std::optional<std::int64_t> catalogueNumberOf(std::string_view text) {
    text = trimBlanks(text);
    if (const auto number = parseFreeFormatInteger(text)) {
        if (*number > 0) return *number;
        return std::nullopt;
    }
    if (text.size() == 5) {
        const auto number = decodeAlpha5(text);
        if (number && *number > 0) return number;
    }
    return std::nullopt;
}

// The record times of an object: its span in days since its epoch (or
// nothing, with the reason, when the span holds no records or too many).
struct ObjectSpan {
    std::vector<double> times;              // MJDs or days since the epoch, as the prediction takes them
    std::vector<double> secondsSinceEpoch;  // of each record
};

std::optional<ObjectSpan> spanOf(const TYPE_TLE& entry, const TleEphemerisRequest& request, std::string& reason) {
    const double epochMjd = tleEpochMjd(entry);
    const double startDays = isMjdTime(request.start) ? request.start - epochMjd : request.start;
    const double endDays = isMjdTime(request.end) ? request.end - epochMjd : request.end;
    const double steps = std::floor((endDays - startDays) * kSecondsPerDay / request.stepSeconds + 1e-9);
    if (!(steps >= 0.0)) {
        reason = "the span from " + std::to_string(startDays) + " to " + std::to_string(endDays) +
                 " days after the epoch holds no record.";
        return std::nullopt;
    }
    if (steps + 1.0 > static_cast<double>(kTleEphemerisMaxRecords)) {
        reason = "the span and step give " + std::to_string(steps + 1.0) + " records; at most " +
                 std::to_string(kTleEphemerisMaxRecords) + " are written.";
        return std::nullopt;
    }
    const auto count = static_cast<std::size_t>(steps) + 1;
    // Days since the epoch, unless they would read as MJDs.
    const bool asMjd = isMjdTime(startDays) || isMjdTime(endDays);
    ObjectSpan span;
    span.times.resize(count);
    span.secondsSinceEpoch.resize(count);
    for (std::size_t k = 0; k < count; ++k) {
        span.secondsSinceEpoch[k] = startDays * kSecondsPerDay + static_cast<double>(k) * request.stepSeconds;
        const double days = span.secondsSinceEpoch[k] / kSecondsPerDay;
        span.times[k] = asMjd ? epochMjd + days : days;
    }
    return span;
}

// Propagates the entry over the span into its store; false when the model
// failed (its messages are on the console).
bool predict(TYPE_TLE& entry, const ObjectSpan& span, const TleEphemerisRequest& request, bool showProgress) {
    std::vector<TYPE_TLE> one{entry};
    tleModuleState().tleStatus = 0;
    TLE_orbitPrediction(one, span.times, request.teme ? kTleToTeme : kTleToInertial, false, false, request.gravity,
                        showProgress);
    checkIn("tlee");  // a pending error of the frame conversion is reported here
    checkOut("tlee");
    if (tleModuleState().tleStatus != 0 || one[0].eph.size() != span.times.size()) return false;
    entry = std::move(one[0]);
    return true;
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

// The object's states as the project's ephemeris text or as an OEM.
void writeObjectFile(const TYPE_TLE& entry, const std::string& file, const std::vector<double>& secondsSinceEpoch,
                     const TleEphemerisRequest& request) {
    if (request.oem) {
        writeOemFile(file, oemHeader(entry), oemSegment(entry, secondsSinceEpoch, request.teme));
    } else {
        TLE_writeStateRecords(entry, file, &secondsSinceEpoch);
    }
}

std::string writtenLine(const TYPE_TLE& entry, std::size_t count, const TleEphemerisRequest& request,
                        const std::string& file) {
    return "Ephemeris of object " + std::to_string(entry.satNum) + " (" + std::string(trimTrailingBlanks(entry.name)) +
           "): " + std::to_string(count) + " records, " + (request.teme ? "TEME of date" : "J2000") +
           (request.oem ? " (OEM)" : "") + ", written to " + file;
}

std::vector<TYPE_TLE> readCatalogue(const std::string& fileName) {
    std::vector<TYPE_TLE> catalogue;
    for (const ElementSet& set : readElementSets(fileName)) catalogue.push_back(tleEntry(set));
    return catalogue;
}

int runOneObject(const TleEphemerisRequest& request) {
    const std::vector<TYPE_TLE> catalogue = readCatalogue(request.catalogueFile);
    TYPE_TLE entry;
    if (!TLE_find(catalogue, request.satNum, entry)) {
        stopWith("error: object " + std::to_string(request.satNum) + " is not in the catalogue \"" +
                 request.catalogueFile + "\".");
    }
    std::string reason;
    const auto span = spanOf(entry, request, reason);
    if (!span) stopWith("error: " + reason);
    if (!predict(entry, *span, request, true)) {
        stopWith("error: the propagation of object " + std::to_string(request.satNum) + " failed; no file written.");
    }
    writeObjectFile(entry, request.outputFile, span->secondsSinceEpoch, request);
    writeList({writtenLine(entry, span->times.size(), request, request.outputFile)});
    writeList({"Processing complete!"});
    return kExitNormal;
}

int runSeveralObjects(const TleEphemerisRequest& request) {
    const std::vector<TYPE_TLE> catalogue = readCatalogue(request.catalogueFile);
    std::map<std::int64_t, std::size_t> indexOf;  // the first entry of each number
    for (std::size_t k = 0; k < catalogue.size(); ++k) indexOf.emplace(catalogue[k].satNum, k);
    std::vector<std::int64_t> numbers = request.selection.numbers;
    if (request.selection.all) {
        numbers.clear();
        for (std::size_t k = 0; k < catalogue.size(); ++k) {
            if (indexOf.at(catalogue[k].satNum) == k) numbers.push_back(catalogue[k].satNum);
        }
    }
    const std::filesystem::path folder(request.outputFile);
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (!std::filesystem::is_directory(folder, error)) {
        stopWith("error: cannot make the output folder \"" + request.outputFile + "\".");
    }

    std::vector<std::int64_t> failed;
    std::size_t written = 0;
    ProgressMeter progress("objects", static_cast<std::int64_t>(numbers.size()));
    for (std::size_t k = 0; k < numbers.size(); ++k) {
        progress.update(static_cast<std::int64_t>(k));
        const std::int64_t number = numbers[k];
        const auto found = indexOf.find(number);
        if (found == indexOf.end()) {
            writeList({"Object " + std::to_string(number) + ": not in the catalogue; no file written."});
            failed.push_back(number);
            continue;
        }
        TYPE_TLE entry = catalogue[found->second];
        std::string reason;
        const auto span = spanOf(entry, request, reason);
        if (!span) stopWith("error: " + reason);
        if (!predict(entry, *span, request, false)) {
            writeList({"Object " + std::to_string(number) + " (" + std::string(trimTrailingBlanks(entry.name)) +
                       "): the propagation failed; no file written."});
            failed.push_back(number);
            continue;
        }
        const std::string file = (folder / (std::to_string(number) + (request.oem ? ".oem" : ".txt"))).string();
        writeObjectFile(entry, file, span->secondsSinceEpoch, request);
        writeList({writtenLine(entry, span->times.size(), request, file)});
        ++written;
    }
    progress.update(static_cast<std::int64_t>(numbers.size()));
    std::string summary = std::to_string(written) + " of " + std::to_string(numbers.size()) +
                          " objects written to " + request.outputFile;
    if (failed.empty()) {
        writeList({summary + "."});
        writeList({"Processing complete!"});
        return kExitNormal;
    }
    summary += "; failed:";
    for (const std::int64_t number : failed) {
        summary += ' ';
        summary += std::to_string(number);
    }
    writeList({summary + "."});
    return kExitRunError;
}

}  // namespace

std::optional<CatalogueSelection> parseCatalogueSelection(std::string_view text) {
    CatalogueSelection selection;
    text = trimBlanks(text);
    if (text == "all") {
        selection.all = true;
        selection.several = true;
        return selection;
    }
    selection.several = text.find(',') != std::string_view::npos;
    while (true) {
        const auto comma = text.find(',');
        const auto number = catalogueNumberOf(text.substr(0, comma));
        if (!number || *number > kMaxCatalogueNumber) return std::nullopt;
        selection.numbers.push_back(*number);
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return selection;
}

int runTleEphemeris(const TleEphemerisRequest& request) {
    CallScope scope("tlee");
    const RunInputScope inputs;  // no output may replace the element-set file
    return request.selection.several ? runSeveralObjects(request) : runOneObject(request);
}

}  // namespace navlo
