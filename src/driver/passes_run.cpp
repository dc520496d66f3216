/*
 * Predicts the passes over one station, for either a single satellite from an ephemeris file or
 * every chosen object of an element-set catalogue, and writes the console table and any requested
 * CSV, JSON, sky-plot and timeline files. runPasses checks that the input exists, builds the
 * station, and sniffs the file's first 4096 bytes to choose the path. The catalogue path checks
 * memory before it reads the sets, then hands them to predictCataloguePasses with the request's
 * threads. The ephemeris path loads the file into a satellite, warns of record spacing, and calls
 * predictPasses. Both paths then share writePasses and writeOutputs.
 */
#include "driver/passes_run.hpp"

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "formats/ephemeris_input.hpp"
#include "access/passes_json.hpp"
#include "access/passes_timeline.hpp"
#include "access/sky_plot.hpp"
#include "diagnostics/console.hpp"
#include "diagnostics/run_stop.hpp"
#include "driver/passes_catalogue.hpp"
#include "formats/element_sets.hpp"
#include "io/output_file.hpp"
#include "objects/ephemeris_spacing.hpp"
#include "objects/satellite.hpp"
#include "objects/station.hpp"

namespace navlo {

namespace {

// Latitude and longitude are printed as magnitudes with a hemisphere letter, so -33.5 becomes
// "33.5000° S". The times replace the character at index 10 with a space and keep the first 16
// characters, which gives date, hours and minutes. snprintf cuts any longer title at 199
// characters.
std::string plotTitle(const PassesRequest& request, const PassPrediction& prediction) {
    char title[200];
    std::snprintf(title, sizeof title, "Passes over %.4f\u00b0 %s %.4f\u00b0 %s, %s to %s UTC",
                  std::abs(request.latitudeDeg), request.latitudeDeg >= 0 ? "N" : "S", std::abs(request.longitudeDeg),
                  request.longitudeDeg >= 0 ? "E" : "W",
                  isoTimeText(prediction.start, 0.0).replace(10, 1, " ").substr(0, 16).c_str(),
                  isoTimeText(prediction.start, prediction.spanSeconds).replace(10, 1, " ").substr(0, 16).c_str());
    return title;
}

// Each file is written only when the request names it, and it is then listed on the console. The
// sky plot and the timeline share one title built from the prediction's start and span.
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
    // A file shorter than 4096 bytes leaves `head` at the bytes actually read (gcount), and a file
    // that cannot be opened leaves it empty.
    std::ifstream in(fileName, std::ios::binary);
    std::string head(4096, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(in.gcount()));
    // OEM, SP3 and CPF files are ephemerides (an OEM reads as KVN or XML too).
    return detectEphemerisForm(head) == EphemerisFileForm::Native && isElementSetText(head);
}

// The spacing warning of the records that serve the span, when the
// ephemeris covers it (otherwise the prediction says that it does not).
void warnOfSpacingOverSpan(const TYPE_SATELLITE& sat, const PassesRequest& request) {
    // The warning is given only when the records cover the whole span from start to start plus
    // spanSeconds. A span that starts before the first record or ends after the last is reported
    // by the prediction instead.
    if (sat.ephemeris.empty()) return;
    const TYPE_T end = timeAdd(request.start, 0.0, request.spanSeconds);
    if (timeDiff(sat.ephemeris.front().t, request.start) > 0.0 || timeDiff(end, sat.ephemeris.back().t) > 0.0) return;
    warnOfEphemerisSpacing(sat, request.inputFile, request.start, end);
}

// The bytes a catalogue run holds for the records of one object over the
// span: the shared instants and rotations, the object's table and its store.
double catalogueRecordBytes(double spanSeconds) {
    // This count matches catalogueGrid's instants: for a span of 86400 s it is ceil(86400 / 30) +
    // 2 * 2 + 1 = 2885 records.
    const double records = std::ceil(spanSeconds / kCatalogueRecordSeconds) + 2.0 * kCatalogueRecordPadding + 1.0;
    const double perRecord = static_cast<double>(sizeof(std::int64_t) + sizeof(double) + sizeof(std::array<double, 36>) +
                                                 8 * sizeof(double) + sizeof(TYPE_EPHEMERIS));
    return records * perRecord;
}

// A catalogue span whose records would take more than half the machine's
// memory is refused before anything is propagated.
void checkCatalogueMemory(const PassesRequest& request) {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGE_SIZE);
    // Half of the physical memory is allowed, and 8e9 bytes when sysconf cannot report the page
    // count or size.
    const double available =
        pages > 0 && pageSize > 0 ? 0.5 * static_cast<double>(pages) * static_cast<double>(pageSize) : 8.0e9;
    const double bytes = catalogueRecordBytes(request.spanSeconds);
    if (bytes <= available) return;
    char text[320];
    std::snprintf(text, sizeof text,
                  "Error: The span of %.6g days needs about %.3g GB for the SGP4 records of each object, more than "
                  "the %.3g GB this run may use; use a shorter span",
                  request.spanSeconds / 86400.0, bytes / 1.0e9, available / 1.0e9);
    writeList({text});
    stopRun(kExitRunError, "catalogue span beyond memory");
}

}  // namespace

int runPasses(const PassesRequest& request) {
    std::error_code ignored;
    // The error_code overload does not throw, so a missing path, a directory or an unreadable path
    // all take this branch.
    if (!std::filesystem::is_regular_file(request.inputFile, ignored)) {
        writeList({"Error: Ephemeris file does not exist -", request.inputFile});
        return kExitRunError;
    }
    noteRunInput(request.inputFile);
    TYPE_STATION station;
    station.station_init({.number = 1, .name = "station1", .longitude = request.longitudeDeg,
                          .latitude = request.latitudeDeg, .altitude = request.altitudeM});
    if (inputIsElementSets(request.inputFile)) {
        // Memory is checked from the span alone, before the file is parsed, so an oversized span
        // is refused without reading the sets.
        checkCatalogueMemory(request);
        const std::vector<ElementSet> sets = readElementSets(request.inputFile);
        // With no sets read, the form shown is the TLE form name.
        writeText("Element sets: " + std::to_string(sets.size()) + " from " + request.inputFile + " (" +
                  std::string(elementSetFormName(sets.empty() ? ElementSetForm::tle : sets.front().form)) + ")");
        PassSearch search;
        // The per-pass track is kept only when a sky plot or a timeline will draw it.
        search.keepTrack = request.svgFile.has_value() || request.timelineFile.has_value();
        const PassPrediction prediction = predictCataloguePasses(sets, request.objects, station, request.start,
                                                                 request.spanSeconds, request.limits, search, request.threads);
        writePasses(prediction);
        writeOutputs(request, prediction, station);
        return kExitNormal;
    }
    // Object numbers select sets from a catalogue, so with a single-satellite ephemeris they are a
    // usage error.
    if (!request.objects.empty()) {
        writeList({"Error: --objects needs an element-set file; " + request.inputFile + " is an ephemeris file"});
        stopRun(kExitUsageError, "--objects with an ephemeris file");
    }
    TYPE_SATELLITE sat;
    sat.sat_init(request.start, State6{}, {.number = 1, .name = "sat1"});
    loadSatelliteEphemeris(sat, request.inputFile, {.sp3Satellite = request.sp3Satellite, .span = std::nullopt});
    warnOfSpacingOverSpan(sat, request);
    const PassPrediction prediction = predictPasses(sat, station, request.start, request.spanSeconds, request.limits);
    writePasses(prediction);
    writeOutputs(request, prediction, station);
    return kExitNormal;
}

}  // namespace navlo
