#include "driver/run_setup.hpp"

#include <array>
#include <cmath>
#include <filesystem>
#include <limits>

#include "diagnostics/console.hpp"
#include "diagnostics/run_stop.hpp"
#include "diagnostics/text_fields.hpp"
#include "time/time_constants.hpp"

namespace navlo {

namespace {

constexpr std::size_t kArgumentCount = 11;

[[noreturn]] void argumentError(std::string_view message) {
    writeList({message});
    stopRun(kExitUsageError, std::string(message));
}

double parseDoubleArgument(const std::string& argument, std::string_view message) {
    const auto value = readFreeFormatDouble(argument);
    if (!value) argumentError(message);
    return *value;
}

// Checks the span and step so that the run has at least one well-defined epoch.
void checkSpan(const RunParameters& p) {
    if (!std::isfinite(p.ts) || !std::isfinite(p.te)) {
        argumentError("Error: Initial and end times must be finite numbers");
    }
    if (!std::isfinite(p.step) || p.step <= 0.0) {
        argumentError("Error: Time step must be a positive finite number of seconds");
    }
    const std::int64_t n = epochCount(p.ts, p.te, p.step);
    if (n <= 0) {
        argumentError("Error: Time range gives no epoch: the end time must lie at least one time step after the initial time");
    }
    if (n > std::numeric_limits<std::int32_t>::max()) {
        argumentError("Error: Time range gives more than 2147483647 epochs: use a shorter range or a larger time step");
    }
}

RunParameters parseArguments(const std::vector<std::string>& args) {
    static constexpr std::array<std::string_view, 10> messages = {
        "Error: Unable to parse initial time parameter",
        "Error: Unable to parse time step parameter",
        "Error: Unable to parse end time parameter",
        "Error: Unable to parse longitude parameter",
        "Error: Unable to parse latitude parameter",
        "Error: Unable to parse altitude parameter",
        "Error: Unable to parse observation type parameter",
        "Error: Unable to parse minimum elevation parameter",
        "Error: Unable to parse solar distance parameter",
        "Error: Unable to parse lunar distance parameter",
    };
    RunParameters p;
    p.ts = parseDoubleArgument(args[1], messages[0]);
    p.step = parseDoubleArgument(args[2], messages[1]);
    p.te = parseDoubleArgument(args[3], messages[2]);
    p.longitude = parseDoubleArgument(args[4], messages[3]);
    p.latitude = parseDoubleArgument(args[5], messages[4]);
    p.altitude = parseDoubleArgument(args[6], messages[5]);
    const auto obsType = readFreeFormatInteger(args[7]);
    if (!obsType) argumentError(messages[6]);
    p.obsType = *obsType;
    p.minEle = parseDoubleArgument(args[8], messages[7]);
    p.solarDistance = parseDoubleArgument(args[9], messages[8]);
    p.lunarDistance = parseDoubleArgument(args[10], messages[9]);
    p.fnEph = args[11];
    if (args.size() != kArgumentCount + 1) {
        p.fnData = args[12];
        p.hasOutputName = true;
    }
    return p;
}

void echoParameters(const RunParameters& p) {
    writeList({"Time range: ", p.ts, "to", p.te, "MJD, Step:", p.step, "seconds"});
    writeList({"Observer location: Longitude=", p.longitude, "deg, Latitude=", p.latitude,
               "deg, Altitude=", p.altitude, "m"});
    writeList({"Observation conditions: Type=", p.obsType, ", Min. Elevation=", p.minEle, "deg"});
    writeList({"Ephemeris file:", trimTrailingBlanks(p.fnEph)});
    if (p.hasOutputName) writeList({"Output file:", trimTrailingBlanks(p.fnData)});
}

void checkEphemerisFile(const std::string& fnEph) {
    const std::string name(trimTrailingBlanks(fnEph));
    std::error_code ignored;
    if (!std::filesystem::exists(name, ignored)) {
        writeList({"Error: Ephemeris file does not exist -", name});
        stopRun(kExitRunError, "ephemeris file does not exist");
    }
}

}  // namespace

std::int64_t epochCount(double ts, double te, double step) {
    const double quotient = (te - ts) * kSecondsPerDay / step;
    if (!(quotient < 9.2e18)) return std::numeric_limits<std::int64_t>::max();
    if (!(quotient > -9.2e18)) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(quotient);  // truncation toward zero
}

void writeUsage() {
    static constexpr std::array<std::string_view, 15> usage = {
        "Usage: ./program ts step te longitude latitude altitude obsType minEle solarDistance lunarDistance fnEph [fnData]",
        "Parameters:",
        "  ts - Initial time (MJD)",
        "  step - Time step (seconds)",
        "  te - End time (MJD)",
        "  longitude - Observer longitude (degrees)",
        "  latitude - Observer latitude (degrees)",
        "  altitude - Observer altitude (meters)",
        "  obsType - Observation type (integer)",
        "  minEle - Minimum elevation angle (degrees)",
        "  solarDistance - Minimum angular distance from Sun (degrees)",
        "  lunarDistance - Minimum angular distance from Moon (degrees)",
        "  fnEph - Satellite ephemeris filename",
        "  fnData - Observation data output filename (optional)",
        "Example: ./observation 60808 30 60809 108 30 20 16 10 0 0 ./satEph.txt ./obsData.txt",
    };
    for (std::string_view line : usage) writeList({line});
}

RunSetup setUpRun(const std::vector<std::string>& args) {
    if (args.size() < kArgumentCount + 1) {
        writeUsage();
        stopRun(kExitUsageError, "usage");
    }
    RunSetup setup;
    setup.parameters = parseArguments(args);
    const RunParameters& p = setup.parameters;
    checkSpan(p);
    echoParameters(p);
    checkEphemerisFile(p.fnEph);
    writeList({"Processing started..."});
    setup.start.createMJD(p.ts);
    const auto n = static_cast<std::int32_t>(epochCount(p.ts, p.te, p.step));
    setup.series.createSeries(setup.start, p.step, n);
    return setup;
}

}  // namespace navlo
