// passes: every pass of the satellite of an ephemeris file over a ground
// station, with its rise, culmination, set and observable parts.
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "access/pass_prediction.hpp"
#include "access/sky_plot.hpp"
#include "diagnostics/console.hpp"
#include "diagnostics/program_entry.hpp"
#include "diagnostics/run_stop.hpp"
#include "io/free_format.hpp"
#include "objects/satellite.hpp"
#include "objects/station.hpp"
#include "io/output_file.hpp"

namespace {

using namespace navlo;

constexpr std::string_view kUsage[] = {
    "Usage: ./passes ts te longitude latitude altitude minEle solarDistance lunarDistance fnEph [--svg FILE] [--csv FILE]",
    "  ts, te - Start and end of the span (MJD, UTC)",
    "  longitude, latitude - Observer geodetic position (degrees)",
    "  altitude - Observer altitude (meters)",
    "  minEle - Minimum elevation angle (degrees)",
    "  solarDistance, lunarDistance - Minimum angular distance from Sun and Moon (degrees, 0 = no test)",
    "  fnEph - Satellite ephemeris filename",
    "  --svg FILE - Sky plot of the passes (SVG)",
    "  --csv FILE - Table of the passes (CSV)",
    "Example: ./passes 60808 60809 108 30 20 10 0 0 ./satEph.txt --svg passes.svg",
};

[[noreturn]] void usageError(std::string_view message) {
    if (!message.empty()) writeList({message});
    for (const std::string_view line : kUsage) writeText(line);
    stopRun(kExitUsageError, "usage");
}

double number(const std::string& text, std::string_view name) {
    const auto value = parseFreeFormatReal(text);
    if (!value || !std::isfinite(*value)) usageError("Error: Unable to parse " + std::string(name) + " parameter");
    return *value;
}

struct Arguments {
    double ts = 0, te = 0, longitude = 0, latitude = 0, altitude = 0, minEle = 0, solar = 0, lunar = 0;
    std::string fnEph;
    std::optional<std::string> svg;
    std::optional<std::string> csv;
};

Arguments parse(const std::vector<std::string>& args) {
    std::vector<std::string> positional;
    Arguments a;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--svg" || args[i] == "--csv") {
            if (i + 1 >= args.size() || args[i + 1].empty()) usageError("Error: " + args[i] + " needs a file name");
            (args[i] == "--svg" ? a.svg : a.csv) = args[i + 1];
            ++i;
        } else if (args[i].size() > 2 && args[i].rfind("--", 0) == 0) {
            usageError("Error: Unknown option " + args[i]);
        } else {
            positional.push_back(args[i]);
        }
    }
    if (positional.size() != 9) usageError(args.size() <= 1 ? "" : "Error: Nine parameters are needed");
    a.ts = number(positional[0], "initial time");
    a.te = number(positional[1], "end time");
    a.longitude = number(positional[2], "longitude");
    a.latitude = number(positional[3], "latitude");
    a.altitude = number(positional[4], "altitude");
    a.minEle = number(positional[5], "minimum elevation");
    a.solar = number(positional[6], "solar distance");
    a.lunar = number(positional[7], "lunar distance");
    a.fnEph = positional[8];
    if (!(a.te > a.ts)) usageError("Error: The end time must lie after the initial time");
    if (std::abs(a.latitude) > 90.0) usageError("Error: Latitude must be a number of degrees from -90 to 90");
    if (std::abs(a.longitude) > 360.0) usageError("Error: Longitude must be a number of degrees from -360 to 360");
    if (a.altitude < -1.0e6 || a.altitude > 1.0e9) usageError("Error: Altitude must be a number of metres from -1000000 to 1000000000");
    if (std::abs(a.minEle) > 90.0) usageError("Error: Minimum elevation must be a number of degrees from -90 to 90");
    if (a.solar < 0.0 || a.lunar < 0.0) usageError("Error: Solar and lunar distances must not be negative");
    return a;
}

int run(const std::vector<std::string>& args) {
    const Arguments a = parse(args);
    const RunInputScope inputs;  // no output may replace the ephemeris
    std::error_code ignored;
    if (!std::filesystem::is_regular_file(a.fnEph, ignored)) {
        writeList({"Error: Ephemeris file does not exist -", a.fnEph});
        return kExitRunError;
    }
    // Neither output may replace the ephemeris, nor the two outputs each other.
    const auto same = [](const std::string& x, const std::string& y) {
        namespace fs = std::filesystem;
        std::error_code error;
        const fs::path cx = fs::weakly_canonical(fs::absolute(x, error), error);
        const fs::path cy = error ? fs::path() : fs::weakly_canonical(fs::absolute(y, error), error);
        return !error && cx == cy;
    };
    for (const auto& output : {a.svg, a.csv}) {
        if (output && same(*output, a.fnEph)) usageError("Error: An output file is the ephemeris file - " + *output);
    }
    if (a.svg && a.csv && same(*a.svg, *a.csv)) usageError("Error: The sky plot and the table are the same file");
    TYPE_T start;
    start.createMJD(a.ts);
    TYPE_SATELLITE sat;
    sat.sat_init(start, State6{}, {.number = 1, .name = "sat1"});
    sat.readEph(a.fnEph);
    TYPE_STATION station;
    station.station_init({.number = 1, .name = "station1", .longitude = a.longitude, .latitude = a.latitude,
                          .altitude = a.altitude});
    const PassLimits limits{.minEle = a.minEle, .solarDistance = a.solar, .lunarDistance = a.lunar};
    const PassPrediction prediction = predictPasses(sat, station, start, (a.te - a.ts) * 86400.0, limits);
    writePasses(prediction);
    if (a.csv) {
        writeWholeFile(*a.csv, passesCsv(prediction), "pass table");
        writeList({"Pass table: " + *a.csv});
    }
    if (a.svg) {
        char title[200];
        std::snprintf(title, sizeof title, "Passes over %.4f\u00b0 %s %.4f\u00b0 %s, %s to %s UTC",
                      std::abs(a.latitude), a.latitude >= 0 ? "N" : "S", std::abs(a.longitude),
                      a.longitude >= 0 ? "E" : "W", isoTimeText(start, 0.0).replace(10, 1, " ").substr(0, 16).c_str(),
                      isoTimeText(start, prediction.spanSeconds).replace(10, 1, " ").substr(0, 16).c_str());
        writeSkyPlot(*a.svg, prediction, title);
        writeList({"Sky plot: " + *a.svg});
    }
    return kExitNormal;
}

}  // namespace

int main(int argc, char** argv) { return runProgramEntry(argc, argv, run); }
