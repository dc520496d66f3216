#include "access/scenario_files.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "formats/oem.hpp"
#include "diagnostics/call_chain.hpp"
#include "diagnostics/console.hpp"
#include "diagnostics/run_stop.hpp"
#include "diagnostics/text_fields.hpp"
#include "ephemeris/jpl_ephemeris.hpp"
#include "ephemeris/planets.hpp"
#include "formats/element_sets.hpp"
#include "formats/ephemeris_input.hpp"
#include "io/free_format.hpp"
#include "propagation/tle_ephemeris_run.hpp"  // parseCatalogueSelection
#include "numeric/canonical_units.hpp"
#include "numeric/orbital_elements.hpp"
#include "propagation/atmosphere.hpp"
#include "propagation/gravity_field.hpp"
#include "propagation/propagator.hpp"
#include "time/time_constants.hpp"
#include "time/calendar.hpp"
#include "time/iso_time.hpp"
#include "io/output_file.hpp"

namespace navlo {

namespace {

// Reads an input file one non-blank line at a time and ends the run with a
// message naming the file, the line and the object on anything it cannot use.
class InputLines {
public:
    explicit InputLines(std::string fileName) : fileName_(std::move(fileName)), in_(fileName_) {
        noteRunInput(fileName_);
    }

    bool isOpen() const { return static_cast<bool>(in_); }
    const std::string& fileName() const { return fileName_; }

    // The object the next lines belong to, for the messages ("satellite 2").
    void setObject(std::string object) { object_ = std::move(object); }

    // The next non-blank line; the end of the file ends the run, `what` naming
    // the value that was expected.
    std::string_view next(std::string_view what) {
        while (std::getline(in_, line_)) {
            ++lineNumber_;
            if (!line_.empty() && line_.back() == '\r') line_.pop_back();
            if (line_.find_first_not_of(" \t") != std::string::npos) return line_;
        }
        fail("the file ends where " + std::string(what) + " was expected");
    }

    // The next non-blank line if there is one (no message at the end).
    std::optional<std::string_view> nextIfAny() {
        while (std::getline(in_, line_)) {
            ++lineNumber_;
            if (!line_.empty() && line_.back() == '\r') line_.pop_back();
            if (line_.find_first_not_of(" \t") != std::string::npos) return std::string_view(line_);
        }
        return std::nullopt;
    }

    std::vector<double> reals(std::size_t count, std::string_view what) {
        std::vector<double> values;
        FreeFormatScanner scanner(next(what));
        for (std::size_t k = 0; k < count; ++k) {
            const std::optional<std::string_view> token = scanner.next();
            if (!token) fail("expected " + std::string(what) + " (" + std::to_string(count) + " numbers)");
            const std::optional<double> value = parseFreeFormatReal(*token);
            if (!value || !std::isfinite(*value)) {
                fail("\"" + std::string(*token) + "\" is not a number (" + std::string(what) + ")");
            }
            values.push_back(*value);
        }
        return values;
    }

    std::vector<std::int32_t> integers(std::size_t count, std::string_view what) {
        std::vector<std::int32_t> values;
        FreeFormatScanner scanner(next(what));
        for (std::size_t k = 0; k < count; ++k) {
            const std::optional<std::string_view> token = scanner.next();
            if (!token) fail("expected " + std::string(what) + " (" + std::to_string(count) + " integers)");
            const std::optional<std::int32_t> value = parseFreeFormatInteger(*token);
            if (!value) fail("\"" + std::string(*token) + "\" is not an integer (" + std::string(what) + ")");
            values.push_back(*value);
        }
        return values;
    }

    std::int32_t integer(std::string_view what) { return integers(1, what)[0]; }

    // The first item of the next line as a text: a quoted text ('...' or
    // "...", a doubled quote standing for one) or the characters up to a
    // blank, comma or slash.
    std::string word(std::string_view what) {
        const std::string_view line = next(what);
        std::size_t pos = line.find_first_not_of(" \t");
        const char quote = line[pos];
        if (quote == '\'' || quote == '"') {
            std::string text;
            for (++pos; pos < line.size(); ++pos) {
                if (line[pos] == quote) {
                    if (pos + 1 < line.size() && line[pos + 1] == quote) {
                        text += quote;
                        ++pos;
                        continue;
                    }
                    return text;
                }
                text += line[pos];
            }
            fail("the quoted " + std::string(what) + " is not closed");
        }
        const std::size_t end = line.find_first_of(" \t,/", pos);
        return std::string(line.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos));
    }

    // The line read last, as it stands.
    const std::string& currentLine() const { return line_; }

    // The whole next line as it stands (a note); empty at the end of the file.
    std::string rest() {
        const std::optional<std::string_view> line = nextIfAny();
        return line ? std::string(*line) : std::string();
    }

    [[noreturn]] void fail(const std::string& fault) const {
        writeList({"Error: file " + fileName_ + ", line " + std::to_string(lineNumber_) +
                   (object_.empty() ? std::string() : ", " + object_) + ":"});
        writeList({fault + "."});
        stopRun(kExitRunError, "malformed input file " + fileName_);
    }

private:
    std::string fileName_;
    std::ifstream in_;
    std::string line_;
    std::int32_t lineNumber_ = 0;
    std::string object_;
};

bool fileExists(const std::string& fileName) {
    std::error_code ignored;
    return std::filesystem::is_regular_file(fileName, ignored);
}

// The count line of an object file: 0 ... 100000 objects.
std::int32_t objectCount(InputLines& in, std::string_view what) {
    const std::int32_t n = in.integer(what);
    if (n < 0 || n > kMaxScenarioObjects) {
        in.fail("the number of " + std::string(what) + " must lie between 0 and 100000, not " + std::to_string(n));
    }
    return n;
}

// Limits of what a scenario can compute, checked as each value is read so
// that a bad input ends the run before any propagation.
constexpr double kFirstCounterDay = static_cast<double>(std::numeric_limits<std::int32_t>::min());
constexpr double kLastCounterDay = static_cast<double>(std::numeric_limits<std::int32_t>::max());
constexpr double kFirstLeapTableMjd = 41317.0;  // 1972-01-01, where the leap-second table starts
constexpr double kMaxSemiMajorAxisKm = 1.0e6;
// Station heights: from 1000 km below the ellipsoid to a million km above it.
constexpr double kLowestStationAltitudeM = -1.0e6;
constexpr double kHighestStationAltitudeM = 1.0e9;

// A number in a message, as short as it reads exactly enough.
std::string valueText(double x) {
    char text[32];
    std::snprintf(text, sizeof text, "%.10g", x);
    return text;
}

bool isWhole(double x) { return std::isfinite(x) && x == std::floor(x); }

bool isLeapYear(std::int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

std::int32_t daysInMonth(std::int64_t year, std::int32_t month) {
    static constexpr std::int32_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

// An epoch's day and seconds of day: inside the 32-bit day counter and the
// leap-second table, seconds from 0 to 86400.
void checkEpochFields(InputLines& in, double day, double seconds, std::string_view what) {
    if (!(day >= kFirstCounterDay && day <= kLastCounterDay)) {
        in.fail("the " + std::string(what) + " lies outside the day counter (MJD " + valueText(kFirstCounterDay) +
                " to " + valueText(kLastCounterDay) + ")");
    }
    if (!(seconds >= 0.0 && seconds <= kSecondsPerDay)) {
        in.fail("the seconds of day of the " + std::string(what) + " must lie from 0 to 86400");
    }
    if (day + seconds / kSecondsPerDay < kFirstLeapTableMjd) {
        in.fail("the " + std::string(what) + " lies before 1972-01-01 (MJD 41317), where the leap-second table starts");
    }
}

// A UTC epoch inside the span of the JPL ephemeris file that gives the Sun
// and Moon (when that file is the source and can be opened; otherwise its
// first use says what is wrong).
void checkInsideJplSpan(InputLines& in, const TYPE_T& utc, std::string_view what) {
    if (planetsEphemerisType() != kPlanetsJpl) return;
    const auto span = jplEphemerisSpanJd();
    if (!span) return;
    // TDB within 2 ms of TT = UTC + (TAI - UTC) + 32.184 s (the built-in steps, without the table's messages).
    const double mjdUtc = utc.day + utc.sec / kSecondsPerDay;
    const double jd = mjdUtc + 2400000.5 + (taiMinusUtcOfDate(mjdUtc) + 32.184) / kSecondsPerDay;
    if (jd >= span->first && jd <= span->second) return;
    const auto dateOf = [](double julianDate) {
        const double mjd = julianDate - 2400000.5;
        const double day = std::floor(mjd);
        return formatIsoUtc({static_cast<std::int64_t>(day), (mjd - day) * kSecondsPerDay}, 0, false).substr(0, 10);
    };
    const double whole = std::floor(utc.day);
    in.fail("the " + std::string(what) + " " +
            formatIsoUtc({static_cast<std::int64_t>(whole), utc.sec + (utc.day - whole) * kSecondsPerDay}, 3) +
            " lies outside the span of the JPL ephemeris file " + jplEphemeris().fileName + " (" + dateOf(span->first) +
            " to " + dateOf(span->second) + ", TDB), which gives the Sun and the Moon");
}

double& scenarioTableLimitBytes() {
    static double limit = 0.0;  // 0: half the machine's memory
    return limit;
}

// The bytes that `epochs` epochs of `objects` objects take in their tables;
// a run that would need more than half the machine's memory is refused.
void checkTableMemory(InputLines& in, double epochs, double objects) {
    const double bytes = epochs * std::max(objects, 1.0) * static_cast<double>(sizeof(TYPE_EPHEMERIS));
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGE_SIZE);
    double available = pages > 0 && pageSize > 0 ? 0.5 * static_cast<double>(pages) * static_cast<double>(pageSize)
                                                 : 8.0e9;
    if (scenarioTableLimitBytes() > 0.0) available = std::min(available, scenarioTableLimitBytes());
    if (bytes > available) {
        in.fail(valueText(epochs) + " epochs of " + valueText(std::max(objects, 1.0)) +
                " objects need about " + valueText(bytes / 1.0e9) + " GB of tables, more than the " +
                valueText(available / 1.0e9) + " GB this run may use; use fewer epochs or objects");
    }
}

// Epoch of a satellite block in one of the forms YMD, MJD, JD (UTC), named
// by `form`.
TYPE_T readEpoch(InputLines& in, const std::string& form) {
    TYPE_T epoch;
    epoch.tType = kTimeUTC;
    if (form == "YMD") {
        const std::vector<double> v = in.reals(6, "year, month, day, hour, minute, second");
        if (!isWhole(v[0]) || std::abs(v[0]) > 5.0e6) in.fail("the year must be a whole number");
        if (!isWhole(v[1]) || v[1] < 1.0 || v[1] > 12.0) in.fail("the month must be a whole number from 1 to 12");
        const std::int32_t days = daysInMonth(static_cast<std::int64_t>(v[0]), static_cast<std::int32_t>(v[1]));
        if (!isWhole(v[2]) || v[2] < 1.0 || v[2] > days) {
            in.fail("the day must be a whole number from 1 to " + std::to_string(days) + " in that month");
        }
        if (v[3] < 0.0 || v[4] < 0.0 || v[5] < 0.0) in.fail("the hour, minute and second must not be negative");
        const double seconds = v[3] * 3600.0 + v[4] * 60.0 + v[5];
        if (seconds > kSecondsPerDay) in.fail("the hour, minute and second give more than 86400 seconds of day");
        createDate(epoch, v[0], v[1], v[2], seconds);
        checkEpochFields(in, epoch.day, epoch.sec, "epoch");
    } else if (form == "MJD") {
        const std::vector<double> v = in.reals(2, "MJD day and seconds of day");
        checkEpochFields(in, v[0], v[1], "epoch");
        epoch.createMJD(v[0], v[1]);
    } else if (form == "JD") {
        const std::vector<double> v = in.reals(1, "the Julian Date");
        checkEpochFields(in, std::floor(v[0] - 2400000.5), 0.0, "epoch");
        if (v[0] - 2400000.5 < kFirstLeapTableMjd) {
            in.fail("the epoch lies before 1972-01-01 (JD 2441317.5), where the leap-second table starts");
        }
        epoch.createMJD(v[0] - 2400000.5);
    } else {
        in.fail("unknown epoch form \"" + form + "\" (YMD, MJD or JD)");
    }
    checkInsideJplSpan(in, epoch, "epoch");
    return epoch;
}

// A name not given to an earlier object of the same kind (blanks at the end
// do not count).
template <typename Object>
void checkNewName(InputLines& in, const std::vector<Object>& objects, std::int32_t count, const std::string& name,
                  std::string_view kind) {
    for (std::int32_t k = 0; k < count; ++k) {
        if (trimTrailingBlanks(objects[static_cast<std::size_t>(k)].name) == trimTrailingBlanks(name)) {
            in.fail("the name \"" + name + "\" is already that of " + std::string(kind) + " " + std::to_string(k + 1) +
                    "; names must differ, as they name the output files");
        }
    }
}

// An orbit the propagator can follow: Keplerian elements (a km, e) or a
// cartesian state (km, km/s) of a bound orbit whose perigee lies above the
// low-orbit limit and whose semi-major axis is at most 1e6 km.
void checkOrbit(InputLines& in, const State6& elements, bool kepler) {
    double a = 0.0;
    double e = 0.0;
    if (kepler) {
        a = elements[0];
        e = elements[1];
        if (!(a > 0.0)) in.fail("the semi-major axis must be positive, not " + valueText(a) + " km");
        if (!(e >= 0.0 && e < 1.0)) in.fail("the eccentricity must lie from 0 to below 1, not " + valueText(e));
    } else {
        const double r = std::sqrt(elements[0] * elements[0] + elements[1] * elements[1] + elements[2] * elements[2]);
        const double v2 = elements[3] * elements[3] + elements[4] * elements[4] + elements[5] * elements[5];
        if (!(r > 0.0)) in.fail("the cartesian position is zero");
        const double muKm3 = kDU * kDU * kDU / (kTU * kTU);  // GM of the Earth, km^3/s^2 (1 DU^3/TU^2)
        const double energy = 0.5 * v2 - muKm3 / r;
        if (!(energy < 0.0)) in.fail("the cartesian state is not a bound orbit (hyperbolic or parabolic)");
        a = -muKm3 / (2.0 * energy);
        const State6 kep = cart2kep(cartToCanonical(elements));
        e = kep[1];
    }
    if (a > kMaxSemiMajorAxisKm) in.fail("the semi-major axis " + valueText(a) + " km is beyond 1e6 km");
    const double perigeeKm = a * (1.0 - e) - kDU;
    if (perigeeKm < kLowOrbitHeightKm) {
        in.fail("the perigee height " + valueText(perigeeKm) + " km is below the low-orbit limit of " +
                valueText(kLowOrbitHeightKm) + " km");
    }
}

// Force parameters (none negative); the gravity degree (0 to the field
// file's 360) and the eight switches (0 or 1).
void checkForceParameters(InputLines& in, const std::vector<double>& forces) {
    static constexpr const char* kForceNames[] = {"reflectivity", "areaMassSRP", "Cd", "areaMassDrag", "Ap", "F107"};
    for (std::size_t k = 0; k < forces.size(); ++k) {
        if (forces[k] < 0.0) in.fail(std::string(kForceNames[k]) + " must not be negative, not " + valueText(forces[k]));
    }
}

void checkForceModel(InputLines& in, const std::vector<std::int32_t>& model) {
    if (model[0] < 0 || model[0] > kMaxGravityDegree) {
        in.fail("gravityOrder must lie from 0 to " + std::to_string(kMaxGravityDegree) +
                " (the degree of the field file), not " + std::to_string(model[0]));
    }
    static constexpr const char* kSwitchNames[] = {"tesseral", "moonGravity", "moonTides", "sunGravity",
                                                   "sunTides", "SRP",         "drag",      "postNewton"};
    for (std::size_t k = 1; k < model.size(); ++k) {
        if (model[k] != 0 && model[k] != 1) {
            in.fail(std::string("the switch ") + kSwitchNames[k - 1] + " must be 0 or 1, not " + std::to_string(model[k]));
        }
    }
}

// Accesses a scenario computes: a satellite seen from a station (every
// type), from another satellite (every type but 16) or alone (types 14, 15).
void checkAccessKind(InputLines& in, std::int32_t obsType, std::int32_t fromType, std::int32_t toType) {
    if (!isKnownObsType(obsType)) in.fail("unknown observation type " + std::to_string(obsType) + " (11 to 17)");
    const auto typeName = [](std::int32_t type) {
        return type == OBJECT_SATELLITE ? std::string("satellite (102)")
               : type == OBJECT_STATION ? std::string("station (101)")
               : type == OBJECT_NONE    ? std::string("none (0)")
                                        : "unknown end type " + std::to_string(type);
    };
    if (fromType != OBJECT_SATELLITE || (toType != OBJECT_STATION && toType != OBJECT_SATELLITE && toType != OBJECT_NONE)) {
        in.fail("an access from " + typeName(fromType) + " to " + typeName(toType) +
                " cannot be computed: the first end (fromType) is the observed satellite (102), the second "
                "(toType) a station (101), a satellite (102) or none (0)");
    }
    if (toType == OBJECT_SATELLITE && obsType == OBS_AH) {
        in.fail("observation type 16 (azimuth and elevation) needs a station as observer, not a satellite");
    }
    if (toType == OBJECT_NONE && obsType != OBS_GNSS_PV && obsType != OBS_GNSS_POS) {
        in.fail("an access without observer computes types 14 and 15 only, not " + std::to_string(obsType));
    }
}

// Perigee height (km) of a satellite's state in eleType 1 or 3.
double perigeeHeightKm(const TYPE_SATELLITE& s) {
    const double e = s.eleType == kEleNonSingular ? std::hypot(s.state[3], s.state[4]) : s.state[1];
    return s.state[0] * kDU * (1.0 - e) - kDU;
}

// Sets the force-model fields of a satellite from the two last lines of its block.
void setForceModel(TYPE_SATELLITE& s, const std::vector<double>& forces, const std::vector<std::int32_t>& model) {
    s.reflectivity = forces[0];
    s.areaMassSRP = forces[1];
    s.Cd = forces[2];
    s.areaMassDrag = forces[3];
    s.Ap = forces[4];
    s.F107 = forces[5];
    s.gravityOrder = model[0];
    s.setSwitchBlock({model[1], model[2], model[3], model[4], model[5], model[6], model[7], model[8]});
}

// A line that starts with a quoted file name: the name (without its quotes)
// and the rest of the line after it; false for a line without a leading quote.
bool splitQuotedFileName(InputLines& in, std::string_view line, const std::string& kind, std::string& file,
                         std::string_view& rest) {
    if (line.empty() || (line[0] != '"' && line[0] != '\'')) return false;
    const auto close = line.find(line[0], 1);
    if (close == std::string_view::npos) in.fail("the quoted " + kind + " file name is not closed");
    file = std::string(line.substr(1, close - 1));
    rest = trimBlanks(line.substr(close + 1));
    return true;
}

// A satellite whose state at the start was just generated into its store:
// that state becomes its epoch and initial state (the store is emptied), its
// force model is set, and the console shows it.
void finishSatelliteAtStart(TYPE_SATELLITE& s, const TYPE_T& start, const std::vector<double>& forces,
                            const std::vector<std::int32_t>& model) {
    s.epoch = start;
    s.state = s.ephemeris.front().state;
    s.ephemeris.clear();
    s.nEph_ = 0;
    setForceModel(s, forces, model);
    if (s.drag == 1) prepareAtmosphere(perigeeHeightKm(s), s.F107, s.Ap);
    writeList({""});
    writeList({" o_o added a satellite."});
    s.show();
}

// The rest of a satellite block that names an element set in place of its
// epoch and elements: a line "FILE NUMBER" (the file as readElementSets reads
// it, relative to the working folder, quoted when it holds blanks; the
// catalogue number in digits or Alpha-5), then the force and model lines of
// every block. The satellite is predicted with SGP4 (J2000); its epoch is the
// scenario's start, its state there the element set's (the initial state an
// orbit determination starts from, numerically with the force model given).
void readElementSetSatellite(TYPE_SATELLITESCENARIO& ss, InputLines& in, TYPE_SATELLITE& s, std::int32_t number,
                             const std::string& name) {
    const std::string_view line = trimBlanks(in.next("the element-set file and catalogue number"));
    std::string file;
    std::string_view rest;
    if (!splitQuotedFileName(in, line, "element-set", file, rest)) {
        const auto blank = line.find_last_of(" \t");
        if (blank == std::string_view::npos) in.fail("expected the element-set file and a catalogue number");
        file = std::string(trimBlanks(line.substr(0, blank)));
        rest = line.substr(blank + 1);
    }
    const auto selection = parseCatalogueSelection(rest);
    if (!selection || selection->several) in.fail("\"" + std::string(rest) + "\" is not a catalogue number");
    const std::int64_t* catalogueNumber = &selection->numbers.front();
    if (!fileExists(file)) in.fail("the element-set file \"" + file + "\" does not exist");
    const std::vector<ElementSet> sets = readElementSets(file);
    const auto found = std::find_if(sets.begin(), sets.end(),
                                    [&](const ElementSet& set) { return set.catalogueNumber == *catalogueNumber; });
    if (found == sets.end()) {
        in.fail("object " + std::to_string(*catalogueNumber) + " is not in the element-set file \"" + file + "\"");
    }
    const std::vector<double> forces = in.reals(6, "reflectivity, areaMassSRP, Cd, areaMassDrag, Ap, F107");
    checkForceParameters(in, forces);
    const std::vector<std::int32_t> model = in.integers(9, "gravityOrder and the eight force switches");
    checkForceModel(in, model);
    if (ss.eleType != kEleKeplerian && ss.eleType != kEleNonSingular) {
        writeList({"unfinished part! @addSatFromFile"});
        writeList({"ss%eleType = ", ss.eleType});
    }

    s.number = number;
    s.name = padText(name, kObjectNameLength);
    s.eleType = ss.eleType;
    s.elementSet = tleEntry(*found);
    s.propagator = padText("SGP4", kPropagatorNameLength);
    // The state at the scenario's start (the element set's epoch without a series).
    TYPE_T start;
    start.tType = kTimeUTC;
    if (!ss.series.epochs.empty()) start = ss.series.epochs.front();
    else start.createMJD(static_cast<double>(found->epochMjdDay), found->epochSecondsOfDay);
    if (!s.generateEphemerisSgp4({start}) || s.ephemeris.front().state == State6{}) {
        in.fail("the element set of object " + std::to_string(*catalogueNumber) +
                " gives no state at the scenario's start");
    }
    finishSatelliteAtStart(s, start, forces, model);
}

// "yyyy-mm-dd hh:mm:ss.sss UTC (MJD m)" of a store's epoch, for the span messages.
std::string epochText(const TYPE_T& t) {
    return std::string(trimTrailingBlanks(t.show())) + " UTC (MJD " + valueText(t.mjd) + ")";
}

// The rest of a satellite block that names an ephemeris file in place of its
// epoch and elements: a line "FILE [SATELLITE]" (the file in any form the
// observation program reads: the project's ephemeris text, OEM KVN or XML,
// SP3-c/d, CPF; relative to the folder of the satellites file, quoted when it
// holds blanks; for SP3 the satellite id, else the first satellite listed),
// then the force and model lines of every block (used when an orbit
// determination estimates the satellite). The file is read and its span
// checked against the scenario's here, before any orbit is predicted; the
// satellite's states are the file's, interpolated as the observation program
// interpolates that form. Its epoch is the scenario's start, its state there
// the file's.
void readEphemerisFileSatellite(TYPE_SATELLITESCENARIO& ss, InputLines& in, TYPE_SATELLITE& s, std::int32_t number,
                                const std::string& name) {
    const std::string_view line = trimBlanks(in.next("the ephemeris file (and for SP3 the satellite id)"));
    std::string file;
    std::string_view rest;
    if (!splitQuotedFileName(in, line, "ephemeris", file, rest)) {
        const auto blank = line.find_first_of(" \t");
        file = std::string(line.substr(0, blank));
        rest = blank == std::string_view::npos ? std::string_view() : trimBlanks(line.substr(blank));
    }
    if (file.empty()) in.fail("expected the ephemeris file");
    if (rest.find_first_of(" \t") != std::string_view::npos) {
        in.fail("expected the ephemeris file and at most a satellite id, not \"" + std::string(line) + "\"");
    }
    const std::string satelliteId(rest);
    std::filesystem::path path(file);
    if (path.is_relative()) path = std::filesystem::path(in.fileName()).parent_path() / path;
    const std::string fileName = path.lexically_normal().string();
    if (!fileExists(fileName)) in.fail("the ephemeris file \"" + fileName + "\" does not exist");

    auto loaded = std::make_shared<TYPE_SATELLITE>();
    try {
        loadSatelliteEphemeris(*loaded, fileName, {.sp3Satellite = satelliteId, .span = std::nullopt});
    } catch (const RunStop&) {
        // The reader has named the ephemeris file, its line and field; this
        // names the satellite that refers to it.
        if (lastLoadedEphemerisForm() == EphemerisFileForm::Native) {
            in.fail("the ephemeris file \"" + fileName + "\" is in none of the forms the programs read (the "
                    "project's ephemeris text, CCSDS OEM in KVN or XML, SP3-c or SP3-d, CPF), or a faulty "
                    "ephemeris text");
        }
        in.fail("the " + ephemerisFormName(lastLoadedEphemerisForm()) + " \"" + fileName + "\" cannot be used");
    }
    const EphemerisFileForm form = lastLoadedEphemerisForm();
    if (!satelliteId.empty() && form != EphemerisFileForm::Sp3) {
        in.fail("a satellite id (\"" + satelliteId + "\") is given, but \"" + fileName +
                "\" is not an SP3 file (form found: " + ephemerisFormName(form) + ")");
    }
    if (showPendingErrors()) in.fail("the states of the ephemeris file \"" + fileName + "\" could not be used");
    if (loaded->ephemeris.empty()) in.fail("the ephemeris file \"" + fileName + "\" holds no state");
    const TYPE_T& firstRecord = loaded->ephemeris.front().t;
    const TYPE_T& lastRecord = loaded->ephemeris.back().t;
    if (!ss.series.epochs.empty()) {
        const TYPE_T& start = ss.series.epochs.front();
        const TYPE_T& end = ss.series.epochs.back();
        // The same test as the store's query (both ends belong to the store).
        if (timeDiff(start, firstRecord) < 0.0 || timeDiff(end, lastRecord) > 0.0) {
            in.fail("the " + ephemerisFormName(form) + " \"" + fileName + "\" covers " + epochText(firstRecord) +
                    " to " + epochText(lastRecord) + ", not the scenario's span " + epochText(start) + " to " +
                    epochText(end));
        }
    }

    const std::vector<double> forces = in.reals(6, "reflectivity, areaMassSRP, Cd, areaMassDrag, Ap, F107");
    checkForceParameters(in, forces);
    const std::vector<std::int32_t> model = in.integers(9, "gravityOrder and the eight force switches");
    checkForceModel(in, model);

    s.number = number;
    s.name = padText(name, kObjectNameLength);
    s.eleType = ss.eleType;
    s.fileEphemeris = loaded;
    s.fileEphemerisName = fileName;
    s.propagator = padText("ephemeris", kPropagatorNameLength);
    TYPE_T start = ss.series.epochs.empty() ? firstRecord : ss.series.epochs.front();
    s.generateEphemerisFromFile({start});
    finishSatelliteAtStart(s, start, forces, model);
}

void readSatelliteBlock(TYPE_SATELLITESCENARIO& ss, InputLines& in, std::int32_t m) {
    TYPE_SATELLITE& s = ss.sat[static_cast<std::size_t>(m - 1)];
    in.setObject("satellite " + std::to_string(m));
    const std::int32_t number = in.integer("the satellite number");
    const std::string name = in.word("the satellite name");
    in.setObject("satellite " + std::to_string(m) + " (" + name + ")");
    checkNewName(in, ss.sat, m - 1, name, "satellite");
    const std::string epochForm = in.word("the epoch form (YMD, MJD or JD)");
    if (epochForm == "ElementSet" || epochForm == "elementset" || epochForm == "ELEMENTSET") {
        readElementSetSatellite(ss, in, s, number, name);
        return;
    }
    if (epochForm == "EphemerisFile" || epochForm == "ephemerisfile" || epochForm == "EPHEMERISFILE") {
        readEphemerisFileSatellite(ss, in, s, number, name);
        return;
    }
    const TYPE_T epoch = readEpoch(in, epochForm);

    const std::string form = in.word("the element form (Kepler or Cartesian)");
    const bool kepler = form == "Kepler" || form == "kepler";
    const bool cartesian = form == "Cartesian" || form == "cartesian";
    if (!kepler && !cartesian) {
        writeList({"Error: wrong data in 'sat_infor.txt'"});
        writeList({"t0_type: ", padText(form, kObjectNameLength)});
        in.fail("unknown element form \"" + form + "\" (Kepler or Cartesian)");
    }
    const std::vector<double> elementValues = in.reals(6, "six elements");
    State6 elements{};
    std::copy(elementValues.begin(), elementValues.end(), elements.begin());
    checkOrbit(in, elements, kepler);
    const std::vector<double> forces =
        in.reals(6, "reflectivity, areaMassSRP, Cd, areaMassDrag, Ap, F107");
    checkForceParameters(in, forces);
    const std::vector<std::int32_t> model = in.integers(9, "gravityOrder and the eight force switches");
    checkForceModel(in, model);

    const State6 kep = kepler ? kepToCanonical(elements) : cart2kep(cartToCanonical(elements));
    if (ss.eleType == kEleKeplerian) {
        s.eleType = kEleKeplerian;
        s.state = kep;
    } else if (ss.eleType == kEleNonSingular) {
        s.eleType = kEleNonSingular;
        s.state = kep2ns(kep);
    } else {
        writeList({"unfinished part! @addSatFromFile"});
        writeList({"ss%eleType = ", ss.eleType});
    }
    s.number = number;
    s.name = padText(name, kObjectNameLength);
    s.epoch = epoch;
    setForceModel(s, forces, model);

    if (s.drag == 1 && (s.eleType == kEleKeplerian || s.eleType == kEleNonSingular)) {
        prepareAtmosphere(perigeeHeightKm(s), s.F107, s.Ap);
    }
    writeList({""});
    writeList({" o_o added a satellite."});
    s.show();
}

// Name of an access end: the object's name for a satellite or a station,
// "none" for no object; other types keep the name found before.
void endName(const TYPE_SATELLITESCENARIO& ss, InputLines& in, std::int32_t type, std::int32_t index,
             std::string& name) {
    auto check = [&](std::string_view kind, std::size_t count) {
        if (index < 1 || static_cast<std::size_t>(index) > count) {
            in.fail("refers to " + std::string(kind) + " " + std::to_string(index) + " but the scenario holds " +
                    std::to_string(count));
        }
    };
    if (type == OBJECT_SATELLITE) {
        check("satellite", ss.sat.size());
        name = std::string(trimTrailingBlanks(ss.sat[static_cast<std::size_t>(index - 1)].name));
    } else if (type == OBJECT_STATION) {
        check("station", ss.station.size());
        name = std::string(trimTrailingBlanks(ss.station[static_cast<std::size_t>(index - 1)].name));
    } else if (type == OBJECT_NONE) {
        name = "none";
    }
}

// Writes how far a long orbit prediction has got: at most one line every few
// seconds, and none for a prediction that finishes quickly.
class PredictionProgress {
public:
    void operator()(std::int32_t done, std::int32_t total) {
        const auto now = std::chrono::steady_clock::now();
        if (now - lastLine_ < std::chrono::seconds(3) || done == total) return;
        lastLine_ = now;
        writeList({"   predicted", done, "of", total, "epochs"});
    }

private:
    std::chrono::steady_clock::time_point lastLine_ = std::chrono::steady_clock::now();
};

// The value of the last line "keyword = value" after the five settings lines,
// with its line number; the keyword must stand as a whole word.
struct SettingsKeywordLine {
    std::string value;
    std::int32_t lineNumber = 0;
};

std::optional<SettingsKeywordLine> lastSettingsKeywordLine(const std::string& fileName, std::string_view keyword) {
    std::ifstream in(fileName);
    std::int32_t lineNumber = 0;
    std::optional<SettingsKeywordLine> found;
    for (std::string line; std::getline(in, line);) {
        if (++lineNumber <= 5) continue;
        const std::string_view text = trimBlanks(line);
        if (!text.starts_with(keyword)) continue;
        const std::string_view rest = text.substr(keyword.size());
        if (!rest.empty() && rest.front() != '=' && rest.front() != ' ' && rest.front() != '\t') continue;
        const std::size_t equals = rest.find('=');
        const std::string_view value = equals == std::string_view::npos ? std::string_view() : trimBlanks(rest.substr(equals + 1));
        found = SettingsKeywordLine{std::string(value), lineNumber};
    }
    return found;
}

// True when the settings ask for "ephemeris_format = oem"; a value other
// than oem or text stops the run naming the line.
bool settingsAskForOem(const std::string& fileName) {
    const std::optional<SettingsKeywordLine> line = lastSettingsKeywordLine(fileName, "ephemeris_format");
    if (!line) return false;
    if (line->value != "oem" && line->value != "text") {
        writeList({"Error: file " + fileName + ", line " + std::to_string(line->lineNumber) +
                   ", field ephemeris_format: the value must be oem or text."});
        stopRun(kExitRunError, "bad ephemeris_format");
    }
    return line->value == "oem";
}

// The propagator options of "step_control = halving | pi" in the settings;
// the default without one. Another value stops the run naming the line.
PropagatorOptions settingsStepControl(const std::string& fileName) {
    const std::optional<SettingsKeywordLine> line = lastSettingsKeywordLine(fileName, "step_control");
    if (!line) return PropagatorOptions{};
    const std::optional<PropagatorOptions> named = propagatorOptionsNamed(line->value);
    if (!named) {
        writeText(" Error: file " + fileName + ", line " + std::to_string(line->lineNumber) +
                  ", field step_control: the value must be halving or pi, not \"" + line->value + "\".");
        stopRun(kExitRunError, "bad step_control");
    }
    return *named;
}

// The satellite's store as an OEM file beside its text ephemeris.
void saveStoreAsOem(const TYPE_SATELLITE& s, const std::string& fileName) {
    OrbitSegment segment;
    for (std::int32_t k = 0; k < s.nEph_; ++k) {
        const TYPE_EPHEMERIS& record = s.ephemeris[static_cast<std::size_t>(k)];
        const State6 cart = s.eleType == kEleCartesian ? record.state : (s.eleType == kEleKeplerian ? kep2cart(record.state) : ns2cart(record.state));
        OrbitSample sample;
        sample.epoch = normalisedDaySeconds(static_cast<std::int64_t>(std::floor(record.t.day)),
                                            record.t.sec + (record.t.day - std::floor(record.t.day)) * 86400.0);
        for (int c = 0; c < 3; ++c) {
            sample.positionKm[c] = cart[c] * kDU;
            sample.velocityKmPerS[c] = cart[c + 3] * kVU;
        }
        segment.samples.push_back(sample);
    }
    OemWriteHeader header;
    header.objectName = std::string(trimBlanks(s.name));
    header.objectId = std::to_string(s.number);
    header.comment = "predicted by the scenario program";
    writeOemFile(fileName, header, segment);
}

}  // namespace

void TYPE_SATELLITESCENARIO::satelliteScenario_init(std::string_view settingsFile) {
    const std::string fileName(trimTrailingBlanks(settingsFile));
    if (!fileExists(fileName)) {
        writeList({"Error: File " + fileName + " does not exist."});
        stopRun(kExitRunError, "missing settings file " + fileName);
    }
    InputLines in(fileName);
    in.setObject("scenario settings");
    const std::vector<double> start = in.reals(2, "the start epoch (MJD day and seconds of day)");
    checkEpochFields(in, start[0], start[1], "start epoch");
    TYPE_T spanStart;
    spanStart.tType = kTimeUTC;
    spanStart.createMJD(start[0], start[1]);
    checkInsideJplSpan(in, spanStart, "start epoch");
    const double step = in.reals(1, "the step in seconds")[0];
    if (!(step > 0.0)) in.fail("the step must be positive");
    const std::int32_t n = in.integer("the number of steps");
    if (n < 0 || n == std::numeric_limits<std::int32_t>::max()) in.fail("the number of steps must not be negative");
    checkEpochFields(in, std::floor(start[0] + (start[1] + step * n) / kSecondsPerDay), 0.0, "end of the span");
    checkTableMemory(in, static_cast<double>(n) + 1.0, 1.0);
    checkInsideJplSpan(in, timeAdd(spanStart, 0.0, step * n), "end of the span");
    const std::int32_t elements = in.integer("the element type of the satellites (1 or 3)");
    note = padText(std::string_view(in.rest()).substr(0, 200), kScenarioNoteLength);  // read as A200
    saveOem = settingsAskForOem(fileName);
    propagation = settingsStepControl(fileName);

    TYPE_T first;
    first.tType = kTimeUTC;
    if (start[0] == std::floor(start[0])) {
        first.createMJD(start[0], start[1]);
    } else {
        // A day with a fraction ("59474.5 0.0"): whole day and seconds of
        // day, as every epoch of the series is written.
        first.createMJD(start[0]);
        first = timeAdd(first, 0.0, start[1]);
    }
    series.createSeries(first, step, n + 1);
    eleType = elements;

    writeList({""});
    writeList({" o_o created a satellite scenario"});
    writeList({"start time(utc): ", first.show()});
    writeList({"interval: ", step});
    writeList({"epoch number: ", n});
    writeList({""});
}

void TYPE_SATELLITESCENARIO::addSatFromFile(std::string_view fileNameText) {
    const std::string fileName(trimTrailingBlanks(fileNameText));
    if (!fileExists(fileName)) {
        writeList({"WARNING: file does not exist."});
        writeList({"file name: ", fileName});
        return;
    }
    writeList({" o_o Read satellites' information"});
    InputLines in(fileName);
    const std::int32_t n = objectCount(in, "satellites");
    const auto first = static_cast<std::int32_t>(sat.size());
    if (first != 0) {
        in.fail("satellites can be read from a file only into a scenario that holds none yet");
    }
    checkTableMemory(in, static_cast<double>(series.epochs.size()), n);
    satelliteScenario_addSatellite(n);
    for (std::int32_t m = 1; m <= n; ++m) readSatelliteBlock(*this, in, m);
}

void addStationFromFile(TYPE_SATELLITESCENARIO& ss, std::string_view fileNameText) {
    const std::string fileName(trimTrailingBlanks(fileNameText));
    if (!fileExists(fileName)) {
        writeList({"Error: File " + fileName + " does not exist."});
        stopRun(kExitRunError, "missing stations file " + fileName);
    }
    InputLines in(fileName);
    const std::int32_t n = objectCount(in, "stations");
    if (n == 0) return;
    if (!ss.station.empty()) in.fail("stations can be read from a file only into a scenario that holds none yet");
    checkTableMemory(in, static_cast<double>(ss.series.epochs.size()), static_cast<double>(ss.sat.size()) + n);
    ss.satelliteScenario_addStation(n);
    for (std::int32_t m = 1; m <= n; ++m) {
        TYPE_STATION& site = ss.station[static_cast<std::size_t>(m - 1)];
        in.setObject("station " + std::to_string(m));
        const std::int32_t number = in.integer("the station number");
        const std::string name = in.word("the station name");
        in.setObject("station " + std::to_string(m) + " (" + name + ")");
        checkNewName(in, ss.station, m - 1, name, "station");
        const std::vector<double> place = in.reals(3, "longitude, latitude (degrees) and altitude (metres)");
        if (std::abs(place[1]) > 90.0) in.fail("the latitude must lie from -90 to 90 degrees, not " + valueText(place[1]));
        if (place[2] < kLowestStationAltitudeM || place[2] > kHighestStationAltitudeM) {
            in.fail("the altitude must lie from -1000000 m (1000 km below the ellipsoid) to 1000000000 m (a million "
                    "km above it), not " + valueText(place[2]) + " m");
        }
        StationInitOptions options;
        options.number = number;
        options.name = name;
        options.longitude = place[0];
        options.latitude = place[1];
        options.altitude = place[2];
        site.station_init(options);
        site.geodeticToEcef();
        site.generateEph(ss.series);
        writeList({""});
        writeList({"added a station."});
        site.show();
    }
}

void addAccessFromFile(TYPE_SATELLITESCENARIO& ss, std::string_view fileNameText) {
    const std::string fileName(trimTrailingBlanks(fileNameText));
    if (!fileExists(fileName)) {
        writeList({"Warning: no access file."});
        writeList({"filename: ", fileName});
        return;
    }
    InputLines in(fileName);
    const std::int32_t n = objectCount(in, "accesses");
    if (n == 0) {
        writeList({"Warning: no access in file."});
        return;
    }
    if (!ss.access.empty()) in.fail("accesses can be read from a file only into a scenario that holds none yet");
    ss.satelliteScenario_addAccess(n);
    std::string fromName;
    std::string toName;
    for (std::int32_t m = 1; m <= n; ++m) {
        in.setObject("access " + std::to_string(m));
        const std::vector<std::int32_t> v =
            in.integers(6, "number, obsType, fromType, toType, fromIndex, toIndex");
        TYPE_ACCESS& access = ss.access[static_cast<std::size_t>(m - 1)];
        checkAccessKind(in, v[1], v[2], v[3]);
        endName(ss, in, v[2], v[4], fromName);
        endName(ss, in, v[3], v[5], toName);
        std::string name = "access_" + fromName + "_" + toName;
        // A pair met again keeps its own name and file: the access number is added.
        for (std::int32_t k = 1; k < m; ++k) {
            if (trimTrailingBlanks(ss.access[static_cast<std::size_t>(k - 1)].name) != name) continue;
            const std::string first = name;
            name += "_" + std::to_string(m);
            writeText(" Note: access " + std::to_string(m) + " joins the same pair as access " + std::to_string(k) +
                      " (" + first + "); it is named " + name + ".");
            break;
        }
        access.name = padText(name, kAccessNameLength);
        access.number = v[0];
        access.obsType = v[1];
        access.fromType = v[2];
        access.fromIndex = v[4];
        access.toType = v[3];
        access.toIndex = v[5];
        access.getNpe();
        // Measurement options may follow the six integers, as on the
        // observation command line ("--light-time --noise range=5").
        if (const std::size_t options = in.currentLine().find("--"); options != std::string::npos) {
            try {
                access.effects = parseMeasurementEffects(splitOptionWords(in.currentLine().substr(options)));
            } catch (const MeasurementOptionError& error) {
                in.fail(error.what());
            }
        }
        writeList({""});
        writeList({"added an access."});
        access.show();
        if (access.effects.any()) writeText(" " + access.effects.describe());
    }
}

void setScenarioTableLimitBytes(double bytes) { scenarioTableLimitBytes() = bytes; }

std::string satelliteEphemerisFileName(const TYPE_SATELLITE& satellite) {
    return std::string(kSatelliteEphemerisPrefix) + std::string(trimTrailingBlanks(satellite.name)) + ".txt";
}

void TYPE_SATELLITESCENARIO::satelliteScenario_predictOrbits(std::int32_t n, const std::vector<std::int32_t>& indices,
                                                             std::optional<bool> save) {
    const bool saving = save.value_or(false);
    if (saving) {
        std::error_code error;
        std::filesystem::create_directories(std::string(kSatelliteEphemerisFolder), error);
        if (error) {
            writeList({"Error: cannot create the folder " + std::string(kSatelliteEphemerisFolder)});
            writeList({error.message()});
            stopRun(kExitRunError, "cannot create output folder");
        }
    }
    const PropagatorOptionsScope stepControl(propagation);
    const std::int32_t count = std::min<std::int32_t>(n, static_cast<std::int32_t>(indices.size()));
    for (std::int32_t k = 0; k < count; ++k) {
        const std::int32_t index = indices[static_cast<std::size_t>(k)];
        if (index < 1 || index > nSat) {
            writeList({"Error @ subroutine satelliteScenario_predictOrbits"});
            writeList({"no satellite", index, "in a scenario of", nSat});
            stopRun(kExitRunError, "no such satellite");
        }
        TYPE_SATELLITE& s = satellite(index);
        writeText(" orbit prediction for : " + padText(s.name, kObjectNameLength));
        s.generateEphemeris(series.epochs, PredictionProgress{});
        if (!saving) continue;
        const std::string fileName = satelliteEphemerisFileName(s);
        s.saveEph(kEleCartesian, fileName, false);
        writeText(" satellite ephemeris is saved into file : " + padText(fileName, kObjectNameLength));
        if (saveOem) {
            const std::string oemName = fileName.substr(0, fileName.size() - 4) + ".oem";
            saveStoreAsOem(s, oemName);
            writeText(" satellite ephemeris is saved into file : " + padText(oemName, kObjectNameLength));
        }
    }
}

int runScenarioFiles(const ScenarioFiles& files) {
    const RunInputScope inputs;  // no output may replace a file the run reads
    // A run needs all four files (the library readers pass over a missing
    // satellites or accesses file with a warning).
    for (const std::string& fileName : {files.settings, files.satellites, files.stations, files.accesses}) {
        if (fileExists(fileName)) continue;
        writeList({"Error: File " + fileName + " does not exist."});
        stopRun(kExitRunError, "missing input file " + fileName);
    }
    TYPE_SATELLITESCENARIO& ss = satelliteScenario();
    ss.satelliteScenario_init(files.settings);
    if (ss.eleType != kEleKeplerian && ss.eleType != kEleNonSingular) {
        writeList({"Error: file " + files.settings + ", line 4:"});
        writeList({"the element type of the satellites must be 1 (Keplerian) or 3 (non-singular), not", ss.eleType});
        stopRun(kExitRunError, "unsupported element type");
    }
    ss.addSatFromFile(files.satellites);
    addStationFromFile(ss, files.stations);
    addAccessFromFile(ss, files.accesses);

    std::vector<std::int32_t> all(static_cast<std::size_t>(ss.nSat));
    for (std::int32_t k = 0; k < ss.nSat; ++k) all[static_cast<std::size_t>(k)] = k + 1;
    ss.satelliteScenario_predictOrbits(ss.nSat, all, true);
    // The observations are computed from the saved ephemerides, as read back,
    // so that the observation program run on those files gives the same lines.
    for (std::int32_t k = 1; k <= ss.nSat; ++k) {
        TYPE_SATELLITE& s = ss.satellite(k);
        s.readEph(satelliteEphemerisFileName(s));
    }

    ss.satelliteScenario_showAccesses();
    simulate(ss);
    if (showPendingErrors()) return kExitRunError;
    saveObsData(ss);
    return finishFileRun();
}

bool showPendingErrors() {
    if (!errorPending()) return false;
    showErrors();
    return true;
}

int finishFileRun() {
    if (showPendingErrors()) return kExitRunError;
    writeList({"Processing complete!"});
    return kExitNormal;
}

}  // namespace navlo
