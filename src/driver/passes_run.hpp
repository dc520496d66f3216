// The work of the passes program: the passes of the satellite of an ephemeris
// file (or of every object of an element-set catalogue) over a station, with
// the console table and the CSV, JSON, sky-plot and timeline files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "access/pass_prediction.hpp"

namespace navlo {

struct PassesRequest {
    TYPE_T start;  // UTC
    double spanSeconds = 0.0;
    double longitudeDeg = 0.0;
    double latitudeDeg = 0.0;
    double altitudeM = 0.0;
    PassLimits limits;
    // An ephemeris file, or an element-set file (told from its content).
    std::string inputFile;
    // Catalogue numbers of the objects to predict (all when empty).
    std::vector<std::int64_t> objects;
    std::optional<std::string> svgFile;
    std::optional<std::string> csvFile;
    std::optional<std::string> jsonFile;
    std::optional<std::string> timelineFile;
    std::string sp3Satellite;  // --sp3-satellite ID: the satellite of an SP3 file
    int threads = 1;           // threads sharing the objects of an element-set file
};

// Predicts, writes the console lines and the files. Run-time failures (a
// missing or unreadable input, a span the ephemeris does not cover, a file
// that cannot be written) stop the run with status 1 after their messages;
// `--objects` with an ephemeris file stops it with status 2.
int runPasses(const PassesRequest& request);

}  // namespace navlo
