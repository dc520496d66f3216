#include "driver/passes_run.hpp"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "formats/ephemeris_input.hpp"
#include "access/passes_json.hpp"
#include "access/passes_timeline.hpp"
#include "access/sky_plot.hpp"
#include "diagnostics/console.hpp"
#include "diagnostics/run_stop.hpp"
#include "driver/passes_catalogue.hpp"
#include "formats/element_sets.hpp"
#include "io/output_file.hpp"
#include "objects/satellite.hpp"
#include "objects/station.hpp"

namespace navlo {

namespace {

std::string plotTitle(const PassesRequest& request, const PassPrediction& prediction) {
    char title[200];
    std::snprintf(title, sizeof title, "Passes over %.4f\u00b0 %s %.4f\u00b0 %s, %s to %s UTC",
                  std::abs(request.latitudeDeg), request.latitudeDeg >= 0 ? "N" : "S", std::abs(request.longitudeDeg),
                  request.longitudeDeg >= 0 ? "E" : "W",
                  isoTimeText(prediction.start, 0.0).replace(10, 1, " ").substr(0, 16).c_str(),
                  isoTimeText(prediction.start, prediction.spanSeconds).replace(10, 1, " ").substr(0, 16).c_str());
    return title;
}

void writeOutputs(const PassesRequest& request, const PassPrediction& prediction, const TYPE_STATION& station) {
    if (request.csvFile) {
        writeWholeFile(*request.csvFile, passesCsv(prediction), "pass table");
        writeList({"Pass table: " + *request.csvFile});
    }
    if (request.jsonFile) {
        writeWholeFile(*request.jsonFile,
                       passesJson(prediction, {request.longitudeDeg, request.latitudeDeg, request.altitudeM}),
                       "pass table");
        writeList({"Pass table (JSON): " + *request.jsonFile});
    }
    if (request.svgFile) {
        writeSkyPlot(*request.svgFile, prediction, plotTitle(request, prediction));
        writeList({"Sky plot: " + *request.svgFile});
    }
    if (request.timelineFile) {
        writeWholeFile(*request.timelineFile, passesTimelineSvg(prediction, station, plotTitle(request, prediction)),
                       "timeline");
        writeList({"Timeline: " + *request.timelineFile});
    }
}

// The first few kilobytes of the file tell an element-set file from an ephemeris.
bool inputIsElementSets(const std::string& fileName) {
    std::ifstream in(fileName, std::ios::binary);
    std::string head(4096, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(in.gcount()));
    // OEM, SP3 and CPF files are ephemerides (an OEM reads as KVN or XML too).
    return detectEphemerisForm(head) == EphemerisFileForm::Native && isElementSetText(head);
}

}  // namespace

int runPasses(const PassesRequest& request) {
    std::error_code ignored;
    if (!std::filesystem::is_regular_file(request.inputFile, ignored)) {
        writeList({"Error: Ephemeris file does not exist -", request.inputFile});
        return kExitRunError;
    }
    noteRunInput(request.inputFile);
    TYPE_STATION station;
    station.station_init({.number = 1, .name = "station1", .longitude = request.longitudeDeg,
                          .latitude = request.latitudeDeg, .altitude = request.altitudeM});
    if (inputIsElementSets(request.inputFile)) {
        const std::vector<ElementSet> sets = readElementSets(request.inputFile);
        writeText("Element sets: " + std::to_string(sets.size()) + " from " + request.inputFile + " (" +
                  std::string(elementSetFormName(sets.empty() ? ElementSetForm::tle : sets.front().form)) + ")");
        PassSearch search;
        search.keepTrack = request.svgFile.has_value() || request.timelineFile.has_value();
        const PassPrediction prediction = predictCataloguePasses(sets, request.objects, station, request.start,
                                                                 request.spanSeconds, request.limits, search, request.threads);
        writePasses(prediction);
        writeOutputs(request, prediction, station);
        return kExitNormal;
    }
    if (!request.objects.empty()) {
        writeList({"Error: --objects needs an element-set file; " + request.inputFile + " is an ephemeris file"});
        stopRun(kExitUsageError, "--objects with an ephemeris file");
    }
    TYPE_SATELLITE sat;
    sat.sat_init(request.start, State6{}, {.number = 1, .name = "sat1"});
    loadSatelliteEphemeris(sat, request.inputFile, {.sp3Satellite = request.sp3Satellite});
    const PassPrediction prediction = predictPasses(sat, station, request.start, request.spanSeconds, request.limits);
    writePasses(prediction);
    writeOutputs(request, prediction, station);
    return kExitNormal;
}

}  // namespace navlo
