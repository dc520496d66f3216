// The tle_ephemeris program: propagates objects of an element-set catalogue
// (TLE or OMM) with SGP4 and writes ephemeris files for the observation program.
//
//   tle_ephemeris CATALOGUE NORAD START END STEP_S OUT [--frame j2000|teme]
//   (START and END: MJD, days from the epoch, or ISO 8601 UTC)
//                 [--constants wgs84|wgs72] [--format text|oem] [--threads N]
//
// Exit status: 0 done, 1 run-time error (missing or faulty catalogue, unknown
// object, model error, unwritable output), 2 usage error.
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "diagnostics/console.hpp"
#include "diagnostics/ordered_work.hpp"
#include "diagnostics/program_entry.hpp"
#include "diagnostics/run_stop.hpp"
#include "io/free_format.hpp"
#include "propagation/tle_ephemeris_run.hpp"
#include "time/iso_time.hpp"

namespace {

void writeUsage() {
    navlo::writeText(" Usage: tle_ephemeris CATALOGUE NORAD START END STEP_S OUT [--frame j2000|teme]");
    navlo::writeText("                      [--constants wgs84|wgs72] [--format text|oem] [--threads N]");
    navlo::writeText("   CATALOGUE  element sets: TLE (two or three lines) or OMM (KVN, XML, JSON, CSV)");
    navlo::writeText("   NORAD      catalogue number or Alpha-5 code of the object; a comma-separated list or");
    navlo::writeText("              all: OUT is then a folder receiving <catalogue number>.txt per object");
    navlo::writeText("   START END  span: MJD (UTC) when above 10000, otherwise days from the object's epoch,");
    navlo::writeText("              or ISO 8601 UTC (2021-09-17T14:24:00Z)");
    navlo::writeText("   STEP_S     step in seconds (> 0); records at START + k*STEP_S up to END");
    navlo::writeText("   OUT        ephemeris file: MJD day, seconds of day (UTC), position km, velocity km/s");
    navlo::writeText("   --frame    J2000 (default) or TEME of date; --constants WGS-84 (default) or WGS-72");
    navlo::writeText("   --format   text (default) or oem: a CCSDS OEM 2.0 in KVN form");
    navlo::writeText("   --threads  threads sharing the objects of a list or all (default: every core)");
    navlo::writeText(" The J2000 frame needs the data folder NAVLO/files/ in the working folder.");
}

// The message, when there is one, is printed before the usage text, and the usage exit status is
// returned.
int usageError(const std::string& message) {
    if (!message.empty()) navlo::writeList({message});
    writeUsage();
    return navlo::kExitUsageError;
}

// Rejects NaN and infinities as well as unparsable text, so every later numeric check sees a
// finite value.
std::optional<double> number(const std::string& text) {
    const auto value = navlo::parseFreeFormatReal(text);
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return value;
}

// START or END: a number, or an ISO 8601 UTC text taken as its MJD. A
// malformed ISO text gives the reason in `error`.
std::optional<double> timeValue(const std::string& text, std::string& error) {
    // Text that does not look like an ISO date goes through number() and leaves `error` empty.
    // Callers can then tell a bad ISO text from a bad number.
    if (!navlo::looksLikeIsoDate(text)) return number(text);
    const navlo::IsoUtcParse parsed = navlo::parseIsoUtc(text);
    if (!parsed.ok) {
        error = parsed.error;
        return std::nullopt;
    }
    return parsed.instant.mjd();
}

int run(const std::vector<std::string>& args) {
    // Needs the program name plus the six positional arguments.
    if (args.size() < 7) return usageError("");

    navlo::TleEphemerisRequest request;
    request.catalogueFile = args[1];
    const auto selection = navlo::parseCatalogueSelection(args[2]);
    if (!selection) return usageError("error: NORAD \"" + args[2] + "\" is not a catalogue number.");
    request.selection = *selection;
    // A single selection also fills satNum from its only number.
    if (!selection->several) request.satNum = static_cast<std::int32_t>(selection->numbers.front());
    std::string startError;
    std::string endError;
    // All three values are parsed before any check, so START's errors are reported before END's,
    // and END's before STEP_S's.
    const auto start = timeValue(args[3], startError);
    const auto end = timeValue(args[4], endError);
    const auto step = number(args[5]);
    // The ISO reason is checked before the empty optional, so a malformed ISO text is not reported
    // as "not a number".
    if (!startError.empty()) return usageError("error: START \"" + args[3] + "\" is not an ISO 8601 time: " + startError + ".");
    if (!start) return usageError("error: START \"" + args[3] + "\" is not a number.");
    if (!endError.empty()) return usageError("error: END \"" + args[4] + "\" is not an ISO 8601 time: " + endError + ".");
    if (!end) return usageError("error: END \"" + args[4] + "\" is not a number.");
    // The negated comparison rejects zero and negative steps.
    if (!step || !(*step > 0.0)) return usageError("error: STEP_S \"" + args[5] + "\" is not a positive number.");
    // The order is compared only when isMjdTime judges both values the same way. START and END
    // read in different forms are not compared here.
    if (navlo::isMjdTime(*start) == navlo::isMjdTime(*end) && *end < *start) {
        return usageError("error: END lies before START.");
    }
    request.start = *start;
    request.end = *end;
    request.stepSeconds = *step;
    request.outputFile = args[6];
    // The default thread count is set before the options, so a --threads option overrides it.
    request.threads = navlo::hardwareThreads();

    // Options come in option-value pairs. A repeated option takes its last value.
    for (std::size_t k = 7; k < args.size(); k += 2) {
        if (k + 1 >= args.size()) return usageError("error: option " + args[k] + " needs a value.");
        const std::string& option = args[k];
        const std::string& value = args[k + 1];
        // An option with a value outside its allowed set falls through to the final else and is
        // reported as unknown.
        if (option == "--frame" && (value == "j2000" || value == "teme")) {
            request.teme = value == "teme";
        } else if (option == "--format" && (value == "oem" || value == "text")) {
            request.oem = value == "oem";
        } else if (option == "--threads") {
            const auto threads = navlo::parseThreadCount(value);
            if (!threads) return usageError("error: --threads \"" + value + "\" is not a whole number of at least 1.");
            request.threads = *threads;
        } else if (option == "--constants" && (value == "wgs84" || value == "wgs72")) {
            // Any value other than wgs72 that passed the check above is wgs84.
            request.gravity = value == "wgs72" ? navlo::Sgp4Gravity::wgs72 : navlo::Sgp4Gravity::wgs84;
        } else {
            return usageError("error: unknown option or value: " + option + " " + value);
        }
    }

    // Its return value becomes the exit status through runProgramEntry.
    return navlo::runTleEphemeris(request);
}

}  // namespace

// runProgramEntry receives both run and writeUsage.
int main(int argc, char** argv) { return navlo::runProgramEntry(argc, argv, run, writeUsage); }
