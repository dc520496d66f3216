// passes: every pass of the satellite of an ephemeris file (or of the objects
// of an element-set catalogue) over a ground station, with its rise,
// culmination, set and observable parts.
#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/console.hpp"
#include "diagnostics/ordered_work.hpp"
#include "diagnostics/program_entry.hpp"
#include "diagnostics/run_stop.hpp"
#include "driver/passes_run.hpp"
#include "io/free_format.hpp"
#include "io/output_file.hpp"
#include "time/iso_time.hpp"

namespace {

using namespace navlo;

// Lines written one by one by writeUsage; the nine positional arguments listed here are the ones
// parse counts and reads, in this order.
constexpr std::string_view kUsage[] = {
    "Usage: ./passes ts te longitude latitude altitude minEle solarDistance lunarDistance fnEph [--svg FILE] [--csv FILE]",
    "                [--json FILE] [--timeline FILE] [--dark SUN_ELEVATION_DEG] [--magnitude STD_MAG [--max-magnitude M]]",
    "                [--objects N,N,...] [--threads N]",
    "  ts, te - Start and end of the span (MJD, UTC, or ISO 8601 UTC such as 2025-05-12T18:00:00Z)",
    "  longitude, latitude - Observer geodetic position (degrees)",
    "  altitude - Observer altitude (meters)",
    "  minEle - Minimum elevation angle (degrees)",
    "  solarDistance, lunarDistance - Minimum angular distance from Sun and Moon (degrees, 0 = no test)",
    "  fnEph - Satellite ephemeris filename, or an element-set file (TLE, OMM) for every object in it",
    "  --svg FILE - Sky plot of the passes (SVG)",
    "  --csv FILE - Table of the passes (CSV)",
    "  --json FILE - Table of the passes (JSON)",
    "  --timeline FILE - Elevation against time of every pass (SVG)",
    "  --dark DEG - Observable only while the Sun is at or below DEG at the station (-6 civil, -12 nautical, -18 astronomical)",
    "  --magnitude STD_MAG - Standard magnitude (1000 km, 90 deg phase): brightest magnitude of each pass",
    "  --max-magnitude M - Observable only while the magnitude is at or below M",
    "  --objects N,N,... - Catalogue numbers of the objects of an element-set file (default: all)",
    "  --threads N - Threads sharing the objects of an element-set file (default: every core)",
    "Example: ./passes 60808 60809 108 30 20 10 0 0 ./satEph.txt --svg passes.svg",
};

void writeUsage() {
    for (const std::string_view line : kUsage) writeText(line);
}

// Writes the message unless it is empty, then the whole usage text, then stops the run with the
// usage exit status; it never returns, so callers may use a parsed value right after the call.
[[noreturn]] void usageError(std::string_view message) {
    if (!message.empty()) writeList({message});
    writeUsage();
    stopRun(kExitUsageError, "usage");
}

// Parses a free-format real. A text that fails to parse, or gives an infinite or NaN value, is a
// usage error naming the parameter, so every number returned is finite.
double number(const std::string& text, std::string_view name) {
    const auto value = parseFreeFormatReal(text);
    if (!value || !std::isfinite(*value)) usageError("Error: Unable to parse " + std::string(name) + " parameter");
    return *value;
}

// A time argument: an MJD number or an ISO 8601 UTC text.
struct TimeArgument {
    // The MJD as a number; for an ISO text this is the instant's MJD, which is used only for the
    // range and order checks and for spans in mixed forms.
    double mjd = 0.0;                  // the MJD as given, or day + seconds / 86400
    std::optional<UtcInstant> instant;  // when given as ISO 8601
};

// A text that does not look like an ISO date is read as an MJD number. An ISO text that fails to
// parse reports the parser's own error with the parameter's name and symbol. The instant is kept
// so that the start and the span can be built from its whole day and seconds.
TimeArgument timeArgument(const std::string& text, std::string_view name, std::string_view symbol) {
    if (!looksLikeIsoDate(text)) return {number(text, name), std::nullopt};
    const IsoUtcParse parsed = parseIsoUtc(text);
    if (!parsed.ok) {
        usageError("Error: Unable to parse " + std::string(name) + " " + std::string(symbol) + " \"" + text +
                   "\": " + parsed.error);
    }
    return {parsed.instant.mjd(), parsed.instant};
}

// Splits on commas; find returns npos after the last comma, and min turns that into the text's
// end. Example "25544,20580": the first item is "25544" and begin becomes 6; the next item is
// "20580" and begin becomes 12 > 11, which ends the loop. Because the loop runs while begin <=
// size, an empty text or a trailing comma gives an empty item, and that is rejected. Duplicates
// are kept as given.
std::vector<std::int64_t> objectList(const std::string& text) {
    std::vector<std::int64_t> objects;
    std::size_t begin = 0;
    while (begin <= text.size()) {
        const std::size_t comma = std::min(text.find(',', begin), text.size());
        const std::string item = text.substr(begin, comma - begin);
        const auto value = parseFreeFormatInteger(item);
        if (item.empty() || !value || *value <= 0) {
            usageError("Error: --objects needs catalogue numbers separated by commas, not \"" + item + "\"");
        }
        objects.push_back(*value);
        begin = comma + 1;
    }
    return objects;
}

PassesRequest parse(const std::vector<std::string>& args) {
    std::vector<std::string> positional;
    PassesRequest request;
    // Set before the option loop, so a --threads value overrides it.
    request.threads = hardwareThreads();
    // Held outside the request until every option is read, so --max-magnitude may come before
    // --magnitude; the pairing is checked after the loop.
    std::optional<double> maxMagnitude;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& option = args[i];
        const bool known = option == "--svg" || option == "--csv" || option == "--json" || option == "--timeline" ||
                           option == "--dark" || option == "--magnitude" || option == "--max-magnitude" ||
                           option == "--objects" || option == "--threads";
        if (known) {
            // A missing or empty value is refused, but the next argument is taken whatever it is,
            // so "--svg --csv" names a file "--csv".
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                const bool file = option == "--svg" || option == "--csv" || option == "--json" || option == "--timeline";
                usageError("Error: " + option + (file ? " needs a file name" : " needs a value"));
            }
            // The pre-increment consumes the value, so the loop goes on at the argument after it.
            const std::string& value = args[++i];
            if (option == "--svg") request.svgFile = value;
            if (option == "--csv") request.csvFile = value;
            if (option == "--json") request.jsonFile = value;
            if (option == "--timeline") request.timelineFile = value;
            if (option == "--dark") {
                const double limit = number(value, "--dark");
                if (std::abs(limit) > 90.0) usageError("Error: --dark must be a Sun elevation from -90 to 90 degrees");
                request.limits.darkSunElevationDeg = limit;
            }
            if (option == "--magnitude") request.limits.standardMagnitude = number(value, "--magnitude");
            if (option == "--max-magnitude") maxMagnitude = number(value, "--max-magnitude");
            if (option == "--objects") request.objects = objectList(value);
            if (option == "--threads") {
                const auto threads = parseThreadCount(value);
                if (!threads) usageError("Error: --threads needs a whole number of at least 1, not \"" + value + "\"");
                request.threads = *threads;
            }
        } else if (option == "--sp3-satellite") {
            // Accepted and stored although it is not in the usage text or in the known list; it
            // takes a non-empty id.
            if (i + 1 >= args.size() || args[i + 1].empty()) usageError("Error: --sp3-satellite needs a satellite id");
            request.sp3Satellite = args[++i];
        } else if (option.size() > 2 && option.rfind("--", 0) == 0) {
            // Any other text longer than two characters that starts with "--" is refused. "--"
            // itself, and single-dash texts such as "-30", fall through as positionals, so
            // negative coordinates and elevations can be given.
            usageError("Error: Unknown option " + option);
        } else {
            // Positionals may be mixed freely with options; only their own order matters.
            positional.push_back(option);
        }
    }
    // With no arguments at all the message is empty, so only the usage is shown.
    if (positional.size() != 9) usageError(args.size() <= 1 ? "" : "Error: Nine parameters are needed");
    if (maxMagnitude && !request.limits.standardMagnitude) usageError("Error: --max-magnitude needs --magnitude");
    request.limits.maxMagnitude = maxMagnitude;
    // Read only after the count check, so indexes 0 to 8 exist.
    const TimeArgument ts = timeArgument(positional[0], "initial time", "ts");
    const TimeArgument te = timeArgument(positional[1], "end time", "te");
    request.longitudeDeg = number(positional[2], "longitude");
    request.latitudeDeg = number(positional[3], "latitude");
    request.altitudeM = number(positional[4], "altitude");
    request.limits.minEle = number(positional[5], "minimum elevation");
    request.limits.solarDistance = number(positional[6], "solar distance");
    request.limits.lunarDistance = number(positional[7], "lunar distance");
    request.inputFile = positional[8];
    // Day numbers are held in a 32-bit day counter: times beyond it are refused before any conversion.
    for (const double mjd : {ts.mjd, te.mjd}) {
        // The negated form also refuses a NaN. The floor is what is compared, so a fraction of the
        // last day passes: 2147483647.5 floors to the maximum and is accepted.
        if (!(std::floor(mjd) >= static_cast<double>(std::numeric_limits<std::int32_t>::min()) &&
              std::floor(mjd) <= static_cast<double>(std::numeric_limits<std::int32_t>::max()))) {
            usageError("Error: Initial and end times must be MJDs from -2147483648 to 2147483647");
        }
    }
    // Negated so that equal times, or an unordered comparison, are refused too.
    if (!(te.mjd > ts.mjd)) usageError("Error: The end time must lie after the initial time");
    if (std::abs(request.latitudeDeg) > 90.0) usageError("Error: Latitude must be a number of degrees from -90 to 90");
    // Both the -180..180 and the 0..360 conventions fit in this range.
    if (std::abs(request.longitudeDeg) > 360.0) {
        usageError("Error: Longitude must be a number of degrees from -360 to 360");
    }
    if (request.altitudeM < -1.0e6 || request.altitudeM > 1.0e9) {
        usageError("Error: Altitude must be a number of metres from -1000000 to 1000000000");
    }
    if (std::abs(request.limits.minEle) > 90.0) {
        usageError("Error: Minimum elevation must be a number of degrees from -90 to 90");
    }
    // Zero turns the Sun or Moon test off, as the usage says; only negatives are refused.
    if (request.limits.solarDistance < 0.0 || request.limits.lunarDistance < 0.0) {
        usageError("Error: Solar and lunar distances must not be negative");
    }
    // The start to the last digit of the form given: an ISO text as its day and
    // seconds, an MJD as the number.
    if (ts.instant) {
        request.start.createMJD(static_cast<double>(ts.instant->mjdDay), ts.instant->secondsOfDay);
    } else {
        request.start.createMJD(ts.mjd);
    }
    // Both ISO: the span comes from the difference in whole days plus the difference in seconds.
    // Example: 18:00 on one day to 06:00 on the next gives 1 x 86400 + (21600 - 64800) = 43200 s.
    // In mixed forms it falls back to the MJD difference.
    if (ts.instant && te.instant) {
        request.spanSeconds = static_cast<double>(te.instant->mjdDay - ts.instant->mjdDay) * 86400.0 +
                              (te.instant->secondsOfDay - ts.instant->secondsOfDay);
    } else {
        request.spanSeconds = (te.mjd - ts.mjd) * 86400.0;
    }
    return request;
}

// Arguments are parsed first, so usage errors come before any filesystem access.
int run(const std::vector<std::string>& args) {
    const PassesRequest request = parse(args);
    const RunInputScope inputs;  // no output may replace the input
    // A failing status query is treated like a missing file.
    std::error_code ignored;
    if (!std::filesystem::is_regular_file(request.inputFile, ignored)) {
        writeList({"Error: Ephemeris file does not exist -", request.inputFile});
        return kExitRunError;
    }
    // No output may replace the input, nor two outputs each other.
    const auto same = [](const std::string& x, const std::string& y) {
        namespace fs = std::filesystem;
        std::error_code error;
        // Made absolute and then weakly canonical, so relative or dotted spellings of one location
        // compare equal even when the output does not exist yet. Any filesystem error makes the
        // pair count as different.
        const fs::path cx = fs::weakly_canonical(fs::absolute(x, error), error);
        // y is not resolved once x has failed; the error is already set.
        const fs::path cy = error ? fs::path() : fs::weakly_canonical(fs::absolute(y, error), error);
        return !error && cx == cy;
    };
    // Copies of the four optional output names, so the same checks can loop over all of them.
    const std::optional<std::string> outputs[] = {request.svgFile, request.csvFile, request.jsonFile,
                                                  request.timelineFile};
    for (const auto& output : outputs) {
        if (output && same(*output, request.inputFile)) {
            usageError("Error: An output file is the ephemeris file - " + *output);
        }
    }
    // This pair gets its own message before the general pair loop.
    if (request.svgFile && request.csvFile && same(*request.svgFile, *request.csvFile)) {
        usageError("Error: The sky plot and the table are the same file");
    }
    // Each unordered pair is visited once (j > i), and the message names the later of the two.
    for (std::size_t i = 0; i < std::size(outputs); ++i) {
        for (std::size_t j = i + 1; j < std::size(outputs); ++j) {
            if (outputs[i] && outputs[j] && same(*outputs[i], *outputs[j])) {
                usageError("Error: Two outputs are the same file - " + *outputs[j]);
            }
        }
    }
    // The exit status of the pass search is the program's status.
    return runPasses(request);
}

}  // namespace

// runProgramEntry is given run and writeUsage; run's usage errors stop through stopRun rather than
// by returning.
int main(int argc, char** argv) { return runProgramEntry(argc, argv, run, writeUsage); }
