/*
 * Turns the command line into a checked RunSetup for the simulation. setUpRun first removes
 * "--sp3-satellite" and its id, requires the eleven positional arguments, and hands them to
 * parseArguments. parseArguments reads each argument as exactly one number through soleItem and
 * the free-format parsers, then takes the optional output name and the measurement options. The
 * span, observer and limit checks, the echo and the file checks follow, in that order. Any failure
 * writes a message and ends the run through stopRun, so a RunSetup is returned only when every
 * check has passed.
 */
#include "driver/run_setup.hpp"

#include <array>
#include <cmath>
#include <filesystem>
#include <limits>

#include "access/access.hpp"
#include "diagnostics/console.hpp"
#include "diagnostics/run_stop.hpp"
#include "diagnostics/text_fields.hpp"
#include "driver/simulation_run.hpp"
#include "time/time_constants.hpp"

namespace navlo {

namespace {

// Positional arguments after the program name: args[1] to args[10] are numbers and args[11] is the
// ephemeris file name, so args must hold at least kArgumentCount + 1 words.
constexpr std::size_t kArgumentCount = 11;

// Never returns: the message goes to the console and also becomes the reason of the usage-error
// stop.
[[noreturn]] void argumentError(std::string_view message) {
    writeList({message});
    stopRun(kExitUsageError, std::string(message));
}

// An argument is one number and nothing else: blanks around it are allowed,
// further items (after a blank, comma or slash) are not, so that "60808,5" or
// a step of "1,2" is refused rather than read as 60808 or 1.
std::optional<std::string_view> soleItem(std::string_view argument) {
    // Example: " 60808 " gives first = 1 and last = 5, so item is "60808". An empty or all-blank
    // argument gives npos and is refused.
    const std::size_t first = argument.find_first_not_of(" \t");
    if (first == std::string_view::npos) return std::nullopt;
    const std::size_t last = argument.find_last_not_of(" \t");
    const std::string_view item = argument.substr(first, last - first + 1);
    if (item.find_first_of(" \t,/") != std::string_view::npos) return std::nullopt;
    return item;
}

// Refused when soleItem finds extra items or parseFreeFormatReal cannot read the item; both cases
// report the same caller-supplied message.
double parseDoubleArgument(const std::string& argument, std::string_view message) {
    const auto item = soleItem(argument);
    const auto value = item ? parseFreeFormatReal(*item) : std::nullopt;
    if (!value) argumentError(message);
    return *value;
}

std::int32_t parseIntegerArgument(const std::string& argument, std::string_view message) {
    const auto item = soleItem(argument);
    const auto value = item ? parseFreeFormatInteger(*item) : std::nullopt;
    if (!value) argumentError(message);
    return *value;
}

// Day numbers are held in a 32-bit day counter.
constexpr double kFirstDay = static_cast<double>(std::numeric_limits<std::int32_t>::min());
constexpr double kLastDay = static_cast<double>(std::numeric_limits<std::int32_t>::max());

// Observer heights: from 1000 km below the ellipsoid to a million km above it.
constexpr double kLowestAltitudeM = -1.0e6;
constexpr double kHighestAltitudeM = 1.0e9;

// Closed range [-limit, limit]. The isfinite test rejects NaN and the infinities before the bounds
// are compared.
bool withinDegrees(double value, double limit) { return std::isfinite(value) && value >= -limit && value <= limit; }

// Checks the observer, the observation type and the limits (the arguments in
// position order); a longitude outside -180 to 360 is wrapped into 0 to 360.
void checkObserverAndLimits(RunParameters& p) {
    if (!std::isfinite(p.longitude)) argumentError("Error: Longitude must be a finite number of degrees");
    // Values from -180 to 360 are kept as given, so -90 stays -90. Beyond them, -190 gives fmod =
    // -190 and then +360 = 170, and 725 gives 5.
    if (p.longitude < -180.0 || p.longitude > 360.0) {
        double wrapped = std::fmod(p.longitude, 360.0);
        if (wrapped < 0.0) wrapped += 360.0;
        writeList({"Warning: Longitude", p.longitude, "deg is outside -180 to 360 deg; taken as", wrapped, "deg"});
        p.longitude = wrapped;
    }
    if (!withinDegrees(p.latitude, 90.0)) argumentError("Error: Latitude must be a number of degrees from -90 to 90");
    if (!std::isfinite(p.altitude) || p.altitude < kLowestAltitudeM || p.altitude > kHighestAltitudeM) {
        argumentError("Error: Altitude must be a number of metres from -1000000 (1000 km below the ellipsoid) to "
                      "1000000000 (a million km above it)");
    }
    // Not routed through argumentError because the message includes the rejected value.
    if (!isKnownObsType(p.obsType)) {
        writeList({"Error: Unknown observation type", p.obsType, ": the types are 11 to 17"});
        stopRun(kExitUsageError, "unknown observation type");
    }
    if (!withinDegrees(p.minEle, 90.0)) {
        argumentError("Error: Minimum elevation must be a number of degrees from -90 to 90");
    }
    // Only a lower bound: any finite angle from zero upward is accepted.
    if (!std::isfinite(p.solarDistance) || p.solarDistance < 0.0) {
        argumentError("Error: Solar distance must be a finite number of degrees, not negative");
    }
    if (!std::isfinite(p.lunarDistance) || p.lunarDistance < 0.0) {
        argumentError("Error: Lunar distance must be a finite number of degrees, not negative");
    }
}

// Checks the span and step so that the run has at least one well-defined epoch.
void checkSpan(const RunParameters& p) {
    if (!std::isfinite(p.ts) || !std::isfinite(p.te)) {
        argumentError("Error: Initial and end times must be finite numbers");
    }
    // The floor keeps fractional days inside the day counter. For example, 2147483647.9 has floor
    // 2147483647 and passes.
    for (const double mjd : {p.ts, p.te}) {
        if (std::floor(mjd) < kFirstDay || std::floor(mjd) > kLastDay) {
            argumentError("Error: Initial and end times must be MJDs from -2147483648 to 2147483647");
        }
    }
    if (!std::isfinite(p.step) || p.step <= 0.0) {
        argumentError("Error: Time step must be a positive finite number of seconds");
    }
    // Example: ts 60808, te 60809 and step 30 give 86400 / 30 = 2880 epochs. A span of 20 s with a
    // step of 30 s gives 0.67, which truncates to 0 and is refused.
    const std::int64_t n = epochCount(p.ts, p.te, p.step);
    if (n <= 0) {
        argumentError("Error: Time range gives no epoch: the end time must lie at least one time step after the initial time");
    }
    // This upper bound is what makes the int32 cast in setUpRun hold the full count.
    if (n > std::numeric_limits<std::int32_t>::max()) {
        argumentError("Error: Time range gives more than 2147483647 epochs: use a shorter range or a larger time step");
    }
}

// Precondition: args.size() >= kArgumentCount + 1, which setUpRun checks. messages[i] belongs to
// args[i + 1].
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
    p.obsType = parseIntegerArgument(args[7], messages[6]);
    p.minEle = parseDoubleArgument(args[8], messages[7]);
    p.solarDistance = parseDoubleArgument(args[9], messages[8]);
    p.lunarDistance = parseDoubleArgument(args[10], messages[9]);
    // Taken without parsing. Trailing blanks are trimmed only where the name is used.
    p.fnEph = args[11];
    std::size_t firstOption = kArgumentCount + 1;
    // A twelfth word that starts with "--" is an option, not an output name. rfind(..., 0) tests
    // only the prefix.
    if (args.size() > firstOption && args[firstOption].rfind("--", 0) != 0) {
        p.fnData = args[firstOption];
        p.hasOutputName = true;
        ++firstOption;
    }
    // Words after fnData that are not options are passed over, as they
    // always were; the measurement options start at the first "--" word.
    while (firstOption < args.size() && args[firstOption].rfind("--", 0) != 0) ++firstOption;
    // An option error is converted into the same usage-error stop as a bad positional argument.
    try {
        p.effects = parseMeasurementEffects(std::vector<std::string>(args.begin() + static_cast<std::ptrdiff_t>(
                                                                         std::min(firstOption, args.size())),
                                                                     args.end()));
    } catch (const MeasurementOptionError& error) {
        argumentError("Error: " + std::string(error.what()));
    }
    return p;
}

// Called only after the checks have run, so the echoed longitude is already wrapped.
void echoParameters(const RunParameters& p) {
    writeList({"Time range: ", p.ts, "to", p.te, "MJD, Step:", p.step, "seconds"});
    writeList({"Observer location: Longitude=", p.longitude, "deg, Latitude=", p.latitude,
               "deg, Altitude=", p.altitude, "m"});
    writeList({"Observation conditions: Type=", p.obsType, ", Min. Elevation=", p.minEle, "deg"});
    writeList({"Ephemeris file:", trimTrailingBlanks(p.fnEph)});
    if (p.hasOutputName) writeList({"Output file:", trimTrailingBlanks(p.fnData)});
    if (p.effects.any()) writeText(p.effects.describe());
}

// The error_code overloads report filesystem failures through `ignored` instead of throwing.
// exists returns false on such a failure, so the missing-file message is shown.
void checkEphemerisFile(const std::string& fnEph) {
    const std::string name(trimTrailingBlanks(fnEph));
    std::error_code ignored;
    if (!std::filesystem::exists(name, ignored)) {
        writeList({"Error: Ephemeris file does not exist -", name});
        stopRun(kExitRunError, "ephemeris file does not exist");
    }
    if (!std::filesystem::is_regular_file(name, ignored)) {
        writeList({"Error: Ephemeris file is not a regular file -", name});
        stopRun(kExitRunError, "ephemeris file is not a regular file");
    }
}

// The data file must not replace the ephemeris it is computed from (the
// default name counts too).
void checkOutputIsNotTheInput(const RunParameters& p) {
    namespace fs = std::filesystem;
    // Without a name on the command line, the default output name is compared instead.
    const std::string input(trimTrailingBlanks(p.fnEph));
    const std::string output = p.hasOutputName ? std::string(trimTrailingBlanks(p.fnData))
                                               : std::string(kDefaultObsDataFile);
    std::error_code error;
    // equivalent sets `error` when either path does not exist. In that case the two
    // weakly_canonical paths are compared instead.
    bool same = fs::equivalent(input, output, error);
    if (error) {  // the output does not exist yet: compare the names as resolved
        const fs::path a = fs::weakly_canonical(input, error);
        // b is resolved only if a resolved; if either fails, `same` stays false and the run goes
        // on.
        const fs::path b = error ? fs::path() : fs::weakly_canonical(output, error);
        same = !error && a == b;
    }
    if (same) {
        writeList({"Error: Output file is the ephemeris file -", output});
        stopRun(kExitUsageError, "output file is the ephemeris file");
    }
}

}  // namespace

// The bounds are tested before the cast so that out-of-range quotients saturate instead of
// converting. A NaN quotient fails the first test and gives the maximum. Example: 2880.9 gives
// 2880, and -0.5 gives 0.
std::int64_t epochCount(double ts, double te, double step) {
    const double quotient = (te - ts) * kSecondsPerDay / step;
    if (!(quotient < 9.2e18)) return std::numeric_limits<std::int64_t>::max();
    if (!(quotient > -9.2e18)) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(quotient);  // truncation toward zero
}

// Each line is written with its own writeList call.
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

// The checks run before the echo and the file tests, so a bad number never reaches them. The start
// epoch and series are built last.
RunSetup setUpRun(const std::vector<std::string>& givenArgs) {
    // "--sp3-satellite ID" may stand anywhere after the program name.
    std::vector<std::string> args;
    std::string sp3Satellite;
    for (std::size_t k = 0; k < givenArgs.size(); ++k) {
        // k > 0 keeps the program name out of the option test. If the option is given twice, the
        // last id wins.
        if (k > 0 && givenArgs[k] == "--sp3-satellite") {
            // The option needs a following word; otherwise the run stops with the usage text.
            if (k + 1 >= givenArgs.size()) {
                writeList({"Error: --sp3-satellite needs a satellite id (for example G05)"});
                writeUsage();
                stopRun(kExitUsageError, "usage");
            }
            // The id is consumed together with the option, so neither one shifts the positional
            // arguments.
            sp3Satellite = givenArgs[++k];
            continue;
        }
        args.push_back(givenArgs[k]);
    }
    // Counted after the option is removed, so "--sp3-satellite ID" never counts as a positional
    // argument.
    if (args.size() < kArgumentCount + 1) {
        writeUsage();
        stopRun(kExitUsageError, "usage");
    }
    RunSetup setup;
    setup.parameters = parseArguments(args);
    RunParameters& p = setup.parameters;
    p.sp3Satellite = sp3Satellite;
    checkSpan(p);
    checkObserverAndLimits(p);
    echoParameters(p);
    checkEphemerisFile(p.fnEph);
    checkOutputIsNotTheInput(p);
    writeList({"Processing started..."});
    setup.start.createMJD(p.ts);
    // checkSpan has already bounded the count to 1 through 2147483647, so the cast keeps its
    // value.
    const auto n = static_cast<std::int32_t>(epochCount(p.ts, p.te, p.step));
    setup.series.describeSeries(setup.start, p.step, n);  // epochs built block by block by the run
    return setup;
}

}  // namespace navlo
