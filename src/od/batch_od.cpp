/*
 * Sets up and runs a batch least-squares orbit determination on the shared satellite scenario.
 * initializeFromFileOD reads and checks a keyword settings file and lays out the estimate x: for
 * each satellite, six elements plus drag and/or SRP parameters, then per-station biases, with a
 * diagonal P. loadObsData fills the fitted accesses from data or TDM files.
 * orbit_determination_batch then repeats a cycle: predict orbits, form residuals (accessResiduals)
 * and partials (cal_B_Y), solve, apply dx and copy x into the satellites (ODS2SS). It stops when
 * the rms settles, or ends the run on divergence.
 */
#include "od/batch_od.hpp"

#include <algorithm>
#include <map>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <unordered_map>

#include <unistd.h>

#include "formats/tdm_reader.hpp"
#include "access/obs_data_file.hpp"
#include "access/scenario.hpp"
#include "access/scenario_files.hpp"
#include "diagnostics/call_chain.hpp"
#include "diagnostics/console.hpp"
#include "diagnostics/run_stop.hpp"
#include "diagnostics/text_fields.hpp"
#include "io/free_format.hpp"
#include "io/keyword_input.hpp"
#include "io/output_file.hpp"
#include "numeric/canonical_units.hpp"
#include "od/measurement_partials.hpp"
#include "propagation/atmosphere.hpp"
#include "propagation/propagator.hpp"
#include "time/time_series.hpp"

namespace navlo {

namespace {

// The three pieces of shared state reached through odScenario, residualRecord and batchEstimator.
// resetOrbitDetermination replaces all of them together with default-constructed values.
struct OdModule {
    TYPE_ODSCENARIO od;
    TYPE_RESIDUAL residual;
    TYPE_SLE estimator;
};

// Function-local static, created on the first call and shared by every later caller.
OdModule& odModule() {
    static OdModule module;
    return module;
}

// Writes the lines (a routine tag, then the detail lines unwrapped, so that a
// file name stays whole) and stops the run.
[[noreturn]] void stopWith(std::initializer_list<std::string> lines) {
    // The first line goes through writeList; each later line goes through writeText with one
    // leading blank, unwrapped. The run then stops, so this never returns.
    bool first = true;
    for (const auto& line : lines) {
        if (first) {
            writeList({line});
        } else {
            writeText(" " + line);
        }
        first = false;
    }
    stopRun(kExitRunError, "orbit determination stopped");
}

// Labels come from labelOf: 1 means no extra parameter, 2 drag, 3 SRP, 4 both.
bool hasDrag(std::int32_t label) { return label == 2 || label == 4; }
bool hasSrp(std::int32_t label) { return label == 3 || label == 4; }

// Any pair other than the first three gives 4. The settings checks let only 0 and 1 through, so 4
// means keyDrag = 1 and keySRP = 1.
std::int32_t labelOf(std::int32_t keyDrag, std::int32_t keySRP) {
    if (keyDrag == 0 && keySRP == 0) return 1;
    if (keyDrag == 1 && keySRP == 0) return 2;
    if (keyDrag == 0 && keySRP == 1) return 3;
    return 4;
}

bool hasRangeColumn(std::int32_t obsType) {
    return obsType == OBS_RADAR || obsType == OBS_RANGE || obsType == OBS_RANGE_RATE;
}
bool hasAzElColumns(std::int32_t obsType) { return obsType == OBS_RADAR || obsType == OBS_AH; }

// Column of a bias kind in an observation row of a type, or -1.
int biasColumn(OdBiasKind kind, std::int32_t obsType) {
    // A radar row holds azimuth and elevation in columns 0 and 1 and range in column 2. Range and
    // range-rate rows hold range in column 0. Types without the measured quantity get -1, which
    // callers skip.
    switch (kind) {
        case OdBiasKind::Range: return obsType == OBS_RADAR ? 2 : (hasRangeColumn(obsType) ? 0 : -1);
        case OdBiasKind::Azimuth: return hasAzElColumns(obsType) ? 0 : -1;
        case OdBiasKind::Elevation: return hasAzElColumns(obsType) ? 1 : -1;
    }
    return -1;
}

// Only accesses from a satellite to a station count as observed by that station. An access that
// ends at a satellite never takes station biases.
bool observedFromStation(const TYPE_ACCESS& access, std::int32_t station) {
    return access.fromType == OBJECT_SATELLITE && access.toType == OBJECT_STATION && access.toIndex == station;
}

std::string_view biasName(OdBiasKind kind) {
    switch (kind) {
        case OdBiasKind::Range: return "range bias";
        case OdBiasKind::Azimuth: return "azimuth bias";
        case OdBiasKind::Elevation: return "elevation bias";
    }
    return "";
}

// Standard deviation (canonical units) of column c of an observation type
// from the noise of the access's measurement effects; nullopt when its key
// was not given.
std::optional<double> columnSigma(const TYPE_ACCESS& access, std::int32_t c) {
    // A column past the unit list of the type gives nullopt, as does a unit whose noise key was
    // not set.
    const auto units = columnUnits(access.obsType);
    if (static_cast<std::size_t>(c) >= units.size()) return std::nullopt;
    const MeasurementSigmas& noise = access.effects.noise;
    switch (units[static_cast<std::size_t>(c)]) {
        case ColumnUnit::Angle:
            // Arcseconds become radians. Metres go through 1e-3 to km and then to DU; mm/s go
            // through 1e-6 to km/s and then to VU. For example, rangeM = 10 gives 0.01 km times
            // kInverseDU.
            if (noise.anglesArcsec) return *noise.anglesArcsec * kRadiansPerArcsecond;
            break;
        case ColumnUnit::Distance:
            if (noise.rangeM) return *noise.rangeM * 1e-3 * kInverseDU;
            break;
        case ColumnUnit::Velocity:
            if (noise.rateMmPerS) return *noise.rateMmPerS * 1e-6 * kInverseVU;
            break;
    }
    return std::nullopt;
}

// Example: label 3 (SRP only) gives 7 parameters, label 4 gives 8, label 1 gives 6.
std::int32_t parameterCount(std::int32_t label) { return label == 1 ? 6 : (label == 4 ? 8 : 7); }

// ---------------------------------------------------------------------------
// Settings.

// The keys of an OD settings file.
bool isKnownOdSettingKey(std::string_view key) {
    // Fixed keys. Keys with a numeric tail, measurement_effects_<n> and obsDataFN_<n>_<k>, are
    // checked below.
    static constexpr std::string_view kKeys[] = {
        "sat_num", "sat_NO",  "station_num", "station_NO",    "access_num",     "access_NO",     "keyDrag",
        "keySRP",  "method",  "eph_ts",      "eph_step",      "eph_nStep",      "errStd_kpl",    "errStd_nsg1",
        "errStd_amrDrag", "errStd_amrSRP", "measurement_effects", "estimate_range_bias", "estimate_angle_bias",
        "step_control"};
    for (const std::string_view known : kKeys) {
        if (key == known) return true;
    }
    // A tail counts only if it is non-empty and holds nothing but 0 to 9.
    const auto digits = [](std::string_view text) {
        return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
    };
    // measurement_effects_<access>
    constexpr std::string_view kEffectsPrefix = "measurement_effects_";
    if (key.substr(0, kEffectsPrefix.size()) == kEffectsPrefix) return digits(key.substr(kEffectsPrefix.size()));
    // obsDataFN_<access>_<k>
    constexpr std::string_view kObsPrefix = "obsDataFN_";
    if (key.substr(0, kObsPrefix.size()) != kObsPrefix) return false;
    const std::string_view rest = key.substr(kObsPrefix.size());
    // The split is at the first underscore of the tail. "obsDataFN_3_1" is accepted;
    // "obsDataFN_3_" (empty second part) and "obsDataFN_12_3_4" (second part "3_4") are not.
    const std::size_t bar = rest.find('_');
    return bar != std::string_view::npos && digits(rest.substr(0, bar)) && digits(rest.substr(bar + 1));
}

// Reads the settings with the messages of the keyword reader; a compulsory
// key that is missing or unreadable stops the run naming the file and line.
class SettingsReader {
public:
    // The trimmed name is kept for every later message. A file that holds no items stops the run
    // here, before any key is read.
    explicit SettingsReader(std::string_view fileName) : fileName_(trimTrailingBlanks(fileName)) {
        input_.loadInput(fileName_);
        if (input_.count == 0) {
            stopWith({"error @initializeFromFileOD",
                      "OD settings file " + fileName_ + " cannot be read or holds no settings"});
        }
    }

    // itemLine gives 0 for a key that is absent; fail relies on that value to tell a missing key
    // from a bad one.
    bool has(std::string_view key) const { return input_.itemLine(key) > 0; }

    // A key given twice stops the run (which value was meant is unknown); a
    // key the run does not use gives a warning line.
    void checkKeys() const {
        // Each item is compared with every earlier one, so the first repeat found stops the run
        // and names both lines. An unknown key only warns and is left unused.
        for (std::int32_t k = 0; k < input_.count; ++k) {
            const std::string_view name = trimTrailingBlanks(input_.items[k].name);
            for (std::int32_t j = 0; j < k; ++j) {
                if (trimTrailingBlanks(input_.items[j].name) != name) continue;
                stopWith({"error @initializeFromFileOD",
                          "OD settings file " + fileName_ + ", line " + std::to_string(input_.items[k].line) + ": " +
                              std::string(name) + " is given again (first on line " +
                              std::to_string(input_.items[j].line) + ")"});
            }
            if (!isKnownOdSettingKey(name)) {
                writeText(" Warning: OD settings file " + fileName_ + ", line " + std::to_string(input_.items[k].line) +
                          ": unknown key \"" + std::string(name) + "\" is ignored");
            }
        }
    }

    // With a fallback, an absent key returns the fallback, but a present key that cannot be read
    // still fails. Without one, an absent key fails and is reported as missing.
    std::int32_t integer(std::string_view key, std::optional<std::int32_t> fallback = std::nullopt) const {
        std::int32_t value = fallback.value_or(0);
        if (!has(key) && fallback) return value;
        if (!getInteger(input_, key, value)) fail(key, "an integer");
        return value;
    }

    double real(std::string_view key, std::optional<double> fallback = std::nullopt) const {
        double value = fallback.value_or(0.0);
        if (!has(key) && fallback) return value;
        if (!getDouble(input_, key, value)) fail(key, "a number");
        return value;
    }

    // A count of zero skips the read, so a list key may be left out when nothing is listed. reals
    // has no such skip.
    void integers(std::string_view key, std::int32_t count, std::int32_t* values) const {
        if (count > 0 && !getIntegerArray(input_, key, count, values)) {
            fail(key, std::to_string(count) + " integers");
        }
    }

    void reals(std::string_view key, std::int32_t count, double* values) const {
        if (!getDoubleArray(input_, key, count, values)) fail(key, std::to_string(count) + " numbers");
    }

    // This read never fails; every caller here checks has first, or knows the key is present.
    std::string text(std::string_view key) const {
        std::string value;
        getString(input_, key, value, kInputValueLength);
        return std::string(trimTrailingBlanks(value));
    }

    // Stops: the key's value is wrong (or the key is missing).
    [[noreturn]] void fail(std::string_view key, const std::string& wanted) const {
        // Both branches stop the run: a line of 0 means the key is absent, any other line is named
        // in the message.
        const std::int32_t line = input_.itemLine(key);
        if (line == 0) {
            stopWith({"error @initializeFromFileOD",
                      "setting " + std::string(key) + " is missing in OD settings file " + fileName_});
        }
        stopWith({"error @initializeFromFileOD", "OD settings file " + fileName_ + ", line " + std::to_string(line) +
                                                     ": " + std::string(key) + " must be " + wanted});
    }

private:
    std::string fileName_;
    TYPE_INPUT input_;
};

// Accepts counts from the given minimum up to kMaxOdObjects inclusive.
void checkCount(const SettingsReader& settings, std::string_view key, std::int32_t value, std::int32_t minimum) {
    if (value < minimum || value > kMaxOdObjects) {
        settings.fail(key, "between " + std::to_string(minimum) + " and " + std::to_string(kMaxOdObjects));
    }
}

// Each listed number must lie in 1..available and differ from every earlier entry. For example,
// sat_NO = 2 2 fails with "2 is listed twice".
void checkIndices(const SettingsReader& settings, std::string_view key, std::int32_t count,
                  const std::array<std::int32_t, kMaxOdObjects>& indices, std::int32_t available,
                  const std::string& what) {
    for (std::int32_t k = 0; k < count; ++k) {
        if (indices[k] < 1 || indices[k] > available) {
            settings.fail(key, "a list of " + what + " numbers of the scenario (1 to " + std::to_string(available) +
                                   "); " + std::to_string(indices[k]) + " is not one");
        }
        for (std::int32_t j = 0; j < k; ++j) {
            if (indices[j] == indices[k]) {
                settings.fail(key, "a list of different " + what + " numbers; " + std::to_string(indices[k]) +
                                       " is listed twice");
            }
        }
    }
}

// A-priori standard deviations of the six elements in canonical units; the
// angle positions depend on the element type.
State6 elementDeviations(const SettingsReader& settings, std::string_view key, std::int32_t eleType) {
    // An absent key, "None" or "none" leaves all six at zero, so those elements get zero a-priori
    // variance on P's diagonal.
    State6 deviations{};
    if (!settings.has(key)) return deviations;
    const std::string value = settings.text(key);
    if (value == "None" || value == "none") return deviations;
    settings.reals(key, 6, deviations.data());
    // The first element, a length, is scaled by kInverseDU; the other angles turn from degrees to
    // radians. For Keplerian elements e (index 1) stays as given; for non-singular ones (a, i,
    // RAAN, xi, eta, lambda) xi and eta (indices 3 and 4) stay as given.
    deviations[0] *= kInverseDU;
    for (int k = 1; k < 6; ++k) {
        const bool dimensionless = (eleType == kEleKeplerian) ? (k == 1) : (k == 3 || k == 4);
        if (!dimensionless) deviations[k] *= kRadiansPerDegree;
    }
    return deviations;
}

// ---------------------------------------------------------------------------
// Observation files.

// Checks an observation file line by line for an access of the given type
// and returns its number of header lines (0, or 5 for a written data file).
std::int32_t checkObsFile(const std::string& name, const TYPE_ACCESS& access, std::int32_t accessNumber) {
    std::ifstream in(name);
    // Only a file that opens is recorded as a run input; one that does not stops the run on the
    // next check.
    if (in) noteRunInput(name);
    if (!in) {
        stopWith({"error @loadObsData", "cannot open observation file " + name + " of access " +
                                            std::to_string(accessNumber)});
    }
    // Each data line holds the day, the seconds and nPe values. For example, nPe = 2 needs 4
    // numbers.
    const std::int32_t columns = access.nPe + 2;
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        // Drops the carriage return of CRLF line ends, so that the header compare and the number
        // scan see the same text either way.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    std::int32_t nHeader = 0;
    if (!lines.empty() && !readFreeFormatDouble(lines[0])) {
        nHeader = 5;
        const std::string expected = obsFileDescription(access.obsType);
        if (lines.size() < 3 || trimBlanks(lines[2]) != trimBlanks(expected)) {
            stopWith({"error @loadObsData",
                      "observation file " + name + ", line 3: the header does not describe observation type " +
                          std::to_string(access.obsType) + " of access " + std::to_string(accessNumber)});
        }
    }
    // Every remaining line must hold exactly the column count of numbers. A blank line gives found
    // = 0 and stops the run. Reported line numbers count from 1 and include the header lines.
    for (std::size_t k = static_cast<std::size_t>(nHeader); k < lines.size(); ++k) {
        FreeFormatScanner scanner(lines[k]);
        std::int32_t found = 0;
        bool numeric = true;
        while (const auto item = scanner.next()) {
            if (!parseFreeFormatReal(*item)) numeric = false;
            ++found;
        }
        if (!numeric || found != columns) {
            const std::string what = numeric ? std::to_string(found) + " numbers" : "text that is not a number";
            stopWith({"error @loadObsData",
                      "observation file " + name + ", line " + std::to_string(k + 1) + ": " + what + "; access " +
                          std::to_string(accessNumber) + " of observation type " + std::to_string(access.obsType) +
                          " needs " + std::to_string(columns) + " (day, seconds and " + std::to_string(access.nPe) +
                          " values)"});
        }
    }
    return nHeader;
}

// The name of an access end (a satellite or a station of the scenario).
std::string accessEndName(std::int32_t type, std::int32_t index) {
    // An index outside the scenario's satellites or stations gives an empty name.
    TYPE_SATELLITESCENARIO& ss = satelliteScenario();
    if (type == OBJECT_SATELLITE && index >= 1 && index <= ss.nSat) {
        return std::string(trimBlanks(ss.satellite(index).name));
    }
    if (type == OBJECT_STATION && index >= 1 && index <= static_cast<std::int32_t>(ss.station.size())) {
        return std::string(trimBlanks(ss.groundStation(index).name));
    }
    return {};
}

// The TDM keywords of an observation type's components, in the data file's
// column order, and the angle type they need ("" for none).
struct TdmLayout {
    std::vector<std::string> keywords;
    std::string angleType;
};
// Keywords are listed in the data file's column order, which fixes the row layout of the loaded
// table. Types 11 and 16 share keywords but differ in angle type. Any other type gives an empty
// layout, which loadTdmObservations rejects.
TdmLayout tdmLayout(std::int32_t obsType) {
    switch (obsType) {
        case 11: return {{"ANGLE_1", "ANGLE_2"}, "RADEC"};
        case 12: return {{"ANGLE_1", "ANGLE_2", "RANGE", "DOPPLER_INSTANTANEOUS"}, "AZEL"};
        case 13: return {{"RANGE"}, ""};
        case 16: return {{"ANGLE_1", "ANGLE_2"}, "AZEL"};
        case 17: return {{"RANGE", "DOPPLER_INSTANTANEOUS"}, ""};
        default: return {};
    }
}

// Loads the observations of a TDM file that belong to an access: the
// metadata blocks whose participants name both of its ends, their values of
// the keywords of the access's observation type (ranges in seconds turned
// into km by the speed of light and the path's legs), one row per epoch that
// holds every component. Appends to the access's table as readData does.
void loadTdmObservations(const std::string& name, TYPE_ACCESS& access, std::int32_t accessNumber) {
    const TdmLayout layout = tdmLayout(access.obsType);
    if (layout.keywords.empty()) {
        stopWith({"error @loadObsData", "TDM file " + name + ": access " + std::to_string(accessNumber) +
                                            " has observation type " + std::to_string(access.obsType) +
                                            ", which a TDM does not carry"});
    }
    const std::string target = accessEndName(access.fromType, access.fromIndex);
    const std::string observer = accessEndName(access.toType, access.toIndex);
    const std::vector<TdmBlock> blocks = readTdmFile(name);
    constexpr double kLightKmPerSecond = 299792.458;
    std::map<std::int64_t, std::pair<TYPE_T, std::vector<std::optional<double>>>> rows;
    bool matched = false;
    for (const TdmBlock& block : blocks) {
        const auto names = [&](const std::string& end) {
            return std::find(block.participants.begin(), block.participants.end(), end) != block.participants.end();
        };
        // A block belongs to the access when its participants include both end names, in any order
        // and compared exactly.
        if (!names(target) || !names(observer)) continue;
        matched = true;
        const bool needsAngles = !layout.angleType.empty();
        // The angle-type check applies only to types that carry angles (11, 12 and 16).
        if (needsAngles && block.angleType != layout.angleType) {
            stopWith({"error @loadObsData", "TDM file " + name + ", line " + std::to_string(block.metaLine) +
                                                ", field ANGLE_TYPE: access " + std::to_string(accessNumber) +
                                                " of observation type " + std::to_string(access.obsType) + " needs " +
                                                layout.angleType + ", the block gives "" + block.angleType + """});
        }
        // A range given in seconds is light time. It is multiplied by c and divided by the path's
        // legs (at least 1). For example, 0.02 s over 2 legs gives 0.02 * 299792.458 / 2 =
        // 2997.92458 km. Any other unit is kept as it is.
        const double rangeScale =
            block.rangeUnits == "s" ? kLightKmPerSecond / std::max(1, tdmPathLegs(block.path)) : 1.0;
        for (const TdmValue& v : block.values) {
            const auto at = std::find(layout.keywords.begin(), layout.keywords.end(), v.keyword);
            if (at == layout.keywords.end()) continue;
            const auto c = static_cast<std::size_t>(at - layout.keywords.begin());
            TYPE_T epoch;
            epoch.createMJD(static_cast<double>(v.utc.day), v.utc.seconds);
            // Rows are keyed by epoch in microseconds. Components with the same epoch from
            // different blocks therefore merge into one row, and a later value replaces an earlier
            // one. The ordered map yields the rows in time order.
            auto& row = rows[std::llround((static_cast<double>(v.utc.day) * 86400.0 + v.utc.seconds) * 1e6)];
            row.first = epoch;
            // The resize keeps the size equal to the keyword count, so components already stored
            // for this epoch survive.
            row.second.resize(layout.keywords.size());
            row.second[c] = v.keyword == "RANGE" ? v.value * rangeScale : v.value;
        }
    }
    if (!matched) {
        stopWith({"error @loadObsData", "TDM file " + name + ": no metadata block has the participants " + target +
                                            " and " + observer + " of access " + std::to_string(accessNumber)});
    }
    access.getNpe();
    // Rows already in the table go through data_normal2SI first, so that the single data_SI2normal
    // call at the end treats old and new rows alike.
    const bool append = !access.time.empty();
    if (append) access.data_normal2SI();
    for (const auto& [key, row] : rows) {
        // An epoch missing any component is dropped. For example, a type 12 epoch with angles but
        // no RANGE gives no row.
        if (std::any_of(row.second.begin(), row.second.end(), [](const auto& x) { return !x; })) continue;
        access.time.push_back(row.first);
        for (const auto& x : row.second) access.data.push_back(*x);
    }
    access.nData = static_cast<std::int32_t>(access.time.size());
    access.data_SI2normal();
}

// ---------------------------------------------------------------------------
// Residuals.

std::int64_t epochKey(const TYPE_T& t) { return std::llround((t.day * 86400.0 + t.sec) * 1000.0); }

// Swaps the scenario's series for the duration of a prediction.
class SeriesSwap {
public:
    // The caller's series and the scenario's are exchanged on construction and exchanged back on
    // destruction. The scenario therefore sees the caller's series only inside the scope, and the
    // caller's variable holds the scenario's series meanwhile.
    SeriesSwap(TYPE_SATELLITESCENARIO& ss, TYPE_TIMESERIES& series) : ss_(ss), series_(series) {
        std::swap(ss_.series, series_);
    }
    ~SeriesSwap() { std::swap(ss_.series, series_); }
    SeriesSwap(const SeriesSwap&) = delete;
    SeriesSwap& operator=(const SeriesSwap&) = delete;

private:
    TYPE_SATELLITESCENARIO& ss_;
    TYPE_TIMESERIES& series_;
};

// ---------------------------------------------------------------------------
// Log.

std::string iterationField(std::int32_t k) { return integerField(k, 2); }

std::string valuesLine(std::string_view head, const std::vector<double>& values) {
    std::string line(head);
    for (const double v : values) line += formatDoubleField(v);
    return line;
}

void writeIteration(std::ostream& log, std::int32_t k) {
    writeText(" o_o iteration " + iterationField(k));
    log << "> iteration" << iterationField(k) << '\n';
}

std::string decimals4(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.4f", value);
    return text;
}

double norm(const std::vector<double>& v) {
    double s = 0.0;
    for (const double x : v) s += x * x;
    return std::sqrt(s);
}

}  // namespace

TYPE_ODSCENARIO& odScenario() { return odModule().od; }
TYPE_RESIDUAL& residualRecord() { return odModule().residual; }
TYPE_SLE& batchEstimator() { return odModule().estimator; }
void resetOrbitDetermination() { odModule() = OdModule{}; }

// parameter = A/m * kDragParameterFactor * Cd * rho0; dragAreaMass divides this back out. The
// round trip holds only while rho0 * Cd is not zero, which ODS2SS checks before calling it.
double dragParameter(double areaMassDrag, double Cd) {
    return areaMassDrag * kDragParameterFactor * Cd * atmosphereState().rho0;
}

double dragAreaMass(double parameter, double Cd) {
    return parameter * kInverseDragParameterFactor / (atmosphereState().rho0 * Cd);
}

// Needs the satellite scenario loaded first, because counts and indices are checked against its
// satellites, stations and accesses. Duplicate keys stop the run before any value is read.
void TYPE_ODSCENARIO::initializeFromFileOD(std::string_view fileName) {
    TYPE_SATELLITESCENARIO& ss = satelliteScenario();
    const SettingsReader settings(fileName);
    settings.checkKeys();

    // sat_num and access_num have no fallback and must be present; station_num defaults to 0. Only
    // sat_num must be at least 1.
    sat_num = settings.integer("sat_num");
    checkCount(settings, "sat_num", sat_num, 1);
    settings.integers("sat_NO", sat_num, sat_NO.data());
    checkIndices(settings, "sat_NO", sat_num, sat_NO, ss.nSat, "satellite");
    station_num = settings.integer("station_num", 0);
    checkCount(settings, "station_num", station_num, 0);
    settings.integers("station_NO", station_num, station_NO.data());
    checkIndices(settings, "station_NO", station_num, station_NO, ss.nStation, "station");
    access_num = settings.integer("access_num");
    checkCount(settings, "access_num", access_num, 0);
    settings.integers("access_NO", access_num, access_NO.data());
    checkIndices(settings, "access_NO", access_num, access_NO, ss.nAccess, "access");
    const std::int32_t keyDrag = settings.integer("keyDrag", 0);
    if (keyDrag != 0 && keyDrag != 1) settings.fail("keyDrag", "0 or 1");
    const std::int32_t keySRP = settings.integer("keySRP", 0);
    if (keySRP != 0 && keySRP != 1) settings.fail("keySRP", "0 or 1");
    if (settings.has("method")) {
        method = settings.text("method");
        // Only "batch" is accepted; without the key, method keeps its earlier value.
        if (method != "batch") settings.fail("method", "batch (the one method implemented), not \"" + method + "\"");
    }
    if (settings.has("step_control")) {
        const std::string control = settings.text("step_control");
        const std::optional<PropagatorOptions> options = propagatorOptionsNamed(control);
        if (!options) settings.fail("step_control", "halving or pi, not \"" + control + "\"");
        ss.propagation = *options;
    }
    // t0 is the scenario's first epoch, or a default TYPE_T when the series is empty. Every
    // satellite's epoch is aligned to it in SS2ODs.
    t0 = ss.series.epochs.empty() ? TYPE_T{} : ss.series.epochs.front();
    if (settings.has("eph_ts")) {
        double epoch[2]{};
        settings.reals("eph_ts", 2, epoch);
        // The negated comparison also rejects NaN, which fails every comparison.
        if (!(std::abs(epoch[0]) <= static_cast<double>(std::numeric_limits<std::int32_t>::max()))) {
            settings.fail("eph_ts", "a finite MJD day within the day counter");
        }
        if (!(epoch[1] >= 0.0 && epoch[1] <= 86400.0)) settings.fail("eph_ts", "a day and seconds from 0 to 86400");
        eph_ts = TYPE_T{};
        eph_ts.createMJD(epoch[0], epoch[1]);
    } else {
        eph_ts = t0;
    }
    // Step and step count default to the scenario series. A fractional step count is accepted and
    // truncated later, in the memory check and in saveFinalOrbits.
    eph_step = settings.real("eph_step", ss.series.step);
    if (!(eph_step > 0.0) || !std::isfinite(eph_step)) settings.fail("eph_step", "a positive number of seconds");
    eph_nStep = settings.real("eph_nStep", static_cast<double>(ss.series.n));
    if (!(eph_nStep >= 0.0) || eph_nStep >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
        settings.fail("eph_nStep", "a number of steps from 0 to 2147483646");
    }
    {
        // The final orbits' tables, (eph_nStep + 1) records per satellite.
        const double bytes = (std::trunc(eph_nStep) + 1.0) * sat_num * static_cast<double>(sizeof(TYPE_EPHEMERIS));
        // Half the physical memory is the limit, or 8e9 bytes when sysconf cannot tell. For
        // example, eph_nStep = 999 with 3 satellites asks for 3000 ephemeris records.
        const long pages = ::sysconf(_SC_PHYS_PAGES);
        const long pageSize = ::sysconf(_SC_PAGE_SIZE);
        const double available =
            pages > 0 && pageSize > 0 ? 0.5 * static_cast<double>(pages) * static_cast<double>(pageSize) : 8.0e9;
        if (bytes > available) {
            settings.fail("eph_nStep", "a number of steps whose tables fit in memory (" +
                                           std::to_string(static_cast<long long>(bytes / 1.0e9)) + " GB asked, " +
                                           std::to_string(static_cast<long long>(available / 1.0e9)) + " GB usable)");
        }
    }

    // Observation file names, stored and read by access number.
    for (auto& names : obsFileName) names.clear();
    obsFileCount.fill(0);
    // Names are stored by access number. The break at the first number above kMaxOdAccessNumber
    // ends the whole loop, so accesses listed after it get no file names.
    for (std::int32_t i = 0; i < access_num; ++i) {
        const std::int32_t a = access_NO[i];
        if (a > kMaxOdAccessNumber) {
            writeList({"warning @initializeFromFileOD"});
            writeList({"accIdx cannot exceed 99, accIdx = ", a});
            break;
        }
        // Numbering runs from 1 until a key is missing or says None. With _1, _2 and _4 given,
        // only the first two files are read.
        for (std::int32_t k = 1;; ++k) {
            const std::string key = "obsDataFN_" + std::to_string(a) + "_" + std::to_string(k);
            if (!settings.has(key)) break;
            const std::string name = settings.text(key);
            if (name == "None" || name == "none") break;
            obsFileName[a].push_back(name);
        }
        obsFileCount[a] = static_cast<std::int32_t>(obsFileName[a].size());
    }

    // Measurement effects of the predictions: measurement_effects for every
    // access, measurement_effects_<access number> for one (replacing it).
    const auto effectsOf = [&settings](const std::string& key) {
        try {
            return parseMeasurementEffects(splitOptionWords(settings.text(key)));
        } catch (const MeasurementOptionError& error) {
            settings.fail(key, std::string("valid measurement options (") + error.what() + ")");
        }
    };
    // A per-access key replaces the common one. An access with neither key keeps the effects it
    // already holds.
    const bool commonEffects = settings.has("measurement_effects");
    const MeasurementEffects common = commonEffects ? effectsOf("measurement_effects") : MeasurementEffects{};
    weighted = false;
    for (std::int32_t i = 0; i < access_num; ++i) {
        const std::int32_t a = access_NO[i];
        TYPE_ACCESS& access = ss.access[static_cast<std::size_t>(a - 1)];
        const std::string key = "measurement_effects_" + std::to_string(a);
        if (settings.has(key)) {
            access.effects = effectsOf(key);
        } else if (commonEffects) {
            access.effects = common;
        }
        if (access.effects.any()) writeText(" access " + std::to_string(a) + ": " + access.effects.describe());
        // A single access with any noise sigma makes the whole fit weighted.
        weighted = weighted || access.effects.noise.any();
    }
    if (weighted) {
        // Every value of every fitted access needs its standard deviation.
        for (std::int32_t i = 0; i < access_num; ++i) {
            const TYPE_ACCESS& access = ss.access[static_cast<std::size_t>(access_NO[i] - 1)];
            const auto count = componentCount(access.obsType).value_or(0);
            for (std::int32_t c = 0; c < count; ++c) {
                if (!columnSigma(access, c)) {
                    settings.fail(settings.has("measurement_effects_" + std::to_string(access_NO[i]))
                                      ? "measurement_effects_" + std::to_string(access_NO[i])
                                      : std::string("measurement_effects"),
                                  "--noise with a standard deviation for every value of access " +
                                      std::to_string(access_NO[i]) + " (observation type " +
                                      std::to_string(access.obsType) + ") when any access has noise");
                }
            }
        }
    }

    // Groups and the estimate.
    nGroup = sat_num;
    // One group per listed satellite, in sat_NO order, with 1-based indices into x that follow on
    // from group to group. For example, two satellites with label 2 take 1..7 and 8..14, giving nX
    // = 14.
    groups.assign(static_cast<std::size_t>(nGroup), TYPE_VARGROUP{});
    nX = 0;
    for (std::int32_t g = 0; g < nGroup; ++g) {
        TYPE_VARGROUP& group = groups[g];
        group.sat = sat_NO[g];
        group.label = labelOf(keyDrag, keySRP);
        group.nPar = parameterCount(group.label);
        group.index.resize(static_cast<std::size_t>(group.nPar));
        for (std::int32_t c = 0; c < group.nPar; ++c) group.index[c] = nX + c + 1;
        nX += group.nPar;
    }
    // Biases: per station observing in the fitted accesses, a range bias
    // when it measures ranges, azimuth and elevation biases when it measures
    // azimuth and elevation.
    biasParameters.clear();
    // The switches are read even when no station qualifies, so a bad value always fails.
    const std::int32_t rangeBiasSwitch = settings.integer("estimate_range_bias", 0);
    if (rangeBiasSwitch != 0 && rangeBiasSwitch != 1) settings.fail("estimate_range_bias", "0 or 1");
    const std::int32_t angleBiasSwitch = settings.integer("estimate_angle_bias", 0);
    if (angleBiasSwitch != 0 && angleBiasSwitch != 1) settings.fail("estimate_angle_bias", "0 or 1");
    const bool rangeBias = rangeBiasSwitch == 1;
    const bool angleBias = angleBiasSwitch == 1;
    // Every station of the scenario is scanned, not just those in station_NO. Bias xIndex values
    // are 0-based: with nX = 14, a first range bias gets 14 and nX becomes 15.
    for (std::int32_t station = 1; station <= ss.nStation; ++station) {
        bool ranges = false, angles = false;
        for (std::int32_t i = 0; i < access_num; ++i) {
            const TYPE_ACCESS& access = ss.access[static_cast<std::size_t>(access_NO[i] - 1)];
            if (!observedFromStation(access, station)) continue;
            ranges = ranges || hasRangeColumn(access.obsType);
            angles = angles || hasAzElColumns(access.obsType);
        }
        if (rangeBias && ranges) biasParameters.push_back({OdBiasKind::Range, station, nX++});
        if (angleBias && angles) {
            biasParameters.push_back({OdBiasKind::Azimuth, station, nX++});
            biasParameters.push_back({OdBiasKind::Elevation, station, nX++});
        }
    }
    // SS2ODs then fills the group entries of x from the satellites; bias entries start at zero.
    x.assign(static_cast<std::size_t>(nX), 0.0);
    P.assign(static_cast<std::size_t>(nX) * nX, 0.0);
    SS2ODs();

    State6 deviations{};
    // Keplerian and non-singular elements read their own key. A cartesian type keeps zero
    // deviations after a message, and any other type stops the run.
    switch (ss.eleType) {
        case kEleKeplerian: deviations = elementDeviations(settings, "errStd_kpl", ss.eleType); break;
        case kEleNonSingular: deviations = elementDeviations(settings, "errStd_nsg1", ss.eleType); break;
        case kEleCartesian: writeList({"unifnished part! @initializeFromFileOD"}); break;
        default: stopWith({"unfinished part!"});
    }
    const double dragDeviation = settings.real("errStd_amrDrag", 0.0);
    const double srpDeviation = settings.real("errStd_amrSRP", 0.0);
    // Columns 0 to 5 take the element deviations. Column 6 takes the drag deviation when the label
    // has drag; every other column takes the SRP deviation, which covers column 6 of label 3 and
    // column 7 of label 4. Bias entries keep zero on the diagonal.
    for (const TYPE_VARGROUP& group : groups) {
        for (std::int32_t c = 0; c < group.nPar; ++c) {
            double deviation = 0.0;
            if (c < 6) {
                deviation = deviations[c];
            } else if (c == 6 && hasDrag(group.label)) {
                deviation = dragDeviation;
            } else {
                deviation = srpDeviation;
            }
            const std::int32_t i = group.index[c] - 1;
            P[static_cast<std::size_t>(i) * nX + i] = deviation * deviation;
        }
    }
}

// Copies each estimated satellite into its x entries. A differing eleType is only reported. An
// epoch that differs from t0 by more than 1e-15 is overwritten with t0, so that every state in x
// refers to the same epoch.
void TYPE_ODSCENARIO::SS2ODs() {
    TYPE_SATELLITESCENARIO& ss = satelliteScenario();
    for (const TYPE_VARGROUP& group : groups) {
        TYPE_SATELLITE& sat = ss.satellite(group.sat);
        if (sat.eleType != ss.eleType) {
            writeList({"error @SS2ODs"});
            writeList({"eleTypes are different!"});
            writeList({"sat%eleType = ", sat.eleType});
            writeList({"ss%eleType = ", ss.eleType});
        }
        if (std::abs(timeDiff(t0, sat.epoch)) > 1e-15) {
            writeList({"warning @SS2ODs"});
            writeList({"epochs are different!"});
            writeList({"satellite's initial epoch is changed to:", t0.day, t0.sec});
            sat.epoch = t0;
        }
        if (group.label < 1 || group.label > 4) {
            writeList({"error @SS2ODS"});
            writeList({"invalid label, label = ", group.label});
            stopRun(kExitRunError, "invalid parameter label");
        }
        for (int c = 0; c < 6; ++c) x[group.index[c] - 1] = sat.state[c];
        if (hasDrag(group.label)) x[group.index[6] - 1] = dragParameter(sat.areaMassDrag, sat.Cd);
        // The last index of a group holds SRP for both label 3 (column 6) and label 4 (column 7).
        if (hasSrp(group.label)) x[group.index[group.nPar - 1] - 1] = sat.areaMassSRP;
    }
}

// The inverse of SS2ODs: it writes x back into the satellites, so that the next prediction starts
// from the corrected estimate.
void TYPE_ODSCENARIO::ODS2SS() {
    TYPE_SATELLITESCENARIO& ss = satelliteScenario();
    for (const TYPE_VARGROUP& group : groups) {
        TYPE_SATELLITE& sat = ss.satellite(group.sat);
        if (sat.eleType != ss.eleType) {
            writeList({"error @ODS2SS"});
            writeList({"eleTypes are different!"});
            writeList({"sat%eleType = ", sat.eleType});
            writeList({"ss%eleType = ", ss.eleType});
        }
        if (group.label < 1 || group.label > 4) {
            writeList({"error @ODS2SS"});
            writeList({"invalid label, label = ", group.label});
            stopRun(kExitRunError, "invalid parameter label");
        }
        for (int c = 0; c < 6; ++c) sat.state[c] = x[group.index[c] - 1];
        // Without a prepared atmosphere (or Cd = 0) the parameter stands for no
        // area-to-mass ratio; the satellite keeps its own.
        if (hasDrag(group.label) && atmosphereState().rho0 * sat.Cd > 0.0) {
            sat.areaMassDrag = dragAreaMass(x[group.index[6] - 1], sat.Cd);
        }
        if (hasSrp(group.label)) sat.areaMassSRP = x[group.index[group.nPar - 1] - 1];
    }
}

void TYPE_ODSCENARIO::orbitDetermination() {
    // The method name is compared after trimming trailing blanks.
    const std::string name(trimTrailingBlanks(method));
    if (name == "batch") {
        orbit_determination_batch();
    } else if (name == "squential" || name == "KF") {
        return;
    } else {
        writeList({"error @subroutine orbitDetermination"});
        writeList({"invalid OD method: ", name});
        writeList({"valid method should be one of them: batch, squential, KF"});
        stopRun(kExitRunError, "invalid OD method");
    }
}

// Access numbers outside 1..99 or beyond the scenario are skipped, and an access without file
// names keeps its table. Otherwise the table is cleared and each file is appended in listed order.
// TDM files bypass the column check; the first pending error ends the loading.
void TYPE_ODSCENARIO::loadObsData() {
    TYPE_SATELLITESCENARIO& ss = satelliteScenario();
    for (std::int32_t i = 0; i < access_num; ++i) {
        const std::int32_t a = access_NO[i];
        if (a < 1 || a > kMaxOdAccessNumber || a > ss.nAccess) continue;
        TYPE_ACCESS& access = ss.access[static_cast<std::size_t>(a - 1)];
        if (obsFileName[a].empty()) continue;  // keeps what the access holds
        access.getNpe();
        access.clearTable();
        for (const std::string& name : obsFileName[a]) {
            if (isTdmFile(name)) {
                loadTdmObservations(name, access, a);
                continue;
            }
            const std::int32_t nHeader = checkObsFile(name, access, a);
            access.readData(name, false, nHeader);
            if (errorPending()) return;
        }
    }
}

// The series runs from eph_ts with eph_step for the truncated eph_nStep. A non-empty label goes
// before the last four characters of the file name, so a label L turns name.txt into nameL.txt;
// the first pending error ends the saving.
void TYPE_ODSCENARIO::saveFinalOrbits(std::string_view label) {
    TYPE_SATELLITESCENARIO& ss = satelliteScenario();
    TYPE_TIMESERIES series;
    series.createSeries(eph_ts, eph_step, static_cast<std::int32_t>(std::trunc(eph_nStep)));
    const PropagatorOptionsScope stepControl(ss.propagation);
    std::error_code folderError;
    std::filesystem::create_directories(kSatelliteEphemerisFolder, folderError);
    for (std::int32_t i = 0; i < sat_num; ++i) {
        TYPE_SATELLITE& sat = ss.satellite(sat_NO[i]);
        sat.generateEphemeris(series.epochs);
        if (errorPending()) return;
        std::string fileName = satelliteEphemerisFileName(sat);
        fileName.insert(fileName.size() - 4, label);  // before ".txt"
        sat.saveEph(kEleCartesian, fileName, false);
        if (errorPending()) return;
        writeText(std::string(" satellite ephemeris") + (label.empty() ? "" : " (not converged)") +
                  " is saved into file : " + fileName);
    }
}

// Copies the access identity and zeroes nData * nPe residuals. Rows that get no prediction keep
// zero residuals and are never accepted.
void accessResiduals(const TYPE_ACCESS& measured, double threshold, TYPE_ACC& entry) {
    TYPE_SATELLITESCENARIO& ss = satelliteScenario();
    entry.number = measured.number;
    entry.obsType = measured.obsType;
    entry.fromType = measured.fromType;
    entry.fromIndex = measured.fromIndex;
    entry.toType = measured.toType;
    entry.toIndex = measured.toIndex;
    entry.time = measured.time;
    entry.nData = measured.nData;
    entry.nPe = measured.nPe;
    entry.residual.assign(static_cast<std::size_t>(measured.nData) * measured.nPe, 0.0);
    entry.accepted.clear();
    entry.nAccepted = 0;
    if (measured.nData <= 0 || ss.series.epochs.empty()) return;

    // Predict at the measured epochs that lie within the span of the orbits.
    constexpr double kSpanMargin = 1e-9;  // days
    TYPE_TIMESERIES atEpochs;
    atEpochs.step = ss.series.step;
    // Only epochs inside the scenario series, widened by the margin, are predicted; the margin is
    // in days, the unit of timeDiff here.
    for (const TYPE_T& t : measured.time) {
        if (timeDiff(t, ss.series.epochs.front()) >= -kSpanMargin &&
            timeDiff(ss.series.epochs.back(), t) >= -kSpanMargin) {
            atEpochs.epochs.push_back(t);
        }
    }
    atEpochs.n = static_cast<std::int32_t>(atEpochs.epochs.size());
    if (atEpochs.n == 0) return;
    atEpochs.first = atEpochs.epochs.front();
    atEpochs.last = atEpochs.epochs.back();
    TYPE_ACCESS predicted;
    predicted.init({.number = measured.number, .fromType = measured.fromType, .fromIndex = measured.fromIndex,
                    .toType = measured.toType, .toIndex = measured.toIndex, .obsType = measured.obsType});
    // The prediction uses the measured effects without their noise, so that residuals are not
    // perturbed by simulated errors.
    predicted.effects = measured.effects.withoutNoise();
    {
        // simulateAccess sees just the measured epochs while the swap lasts; the scenario's series
        // is back once the block ends.
        const SeriesSwap swap(ss, atEpochs);
        simulateAccess(predicted, ss, true);
    }
    if (errorPending()) return;
    // The estimated biases of the observing station.
    const TYPE_ODSCENARIO& od = odScenario();
    // The estimated biases of the observing station are added to the prediction, so each residual
    // is measured - (model + bias).
    for (const OdBiasParameter& bias : od.biasParameters) {
        const int c = biasColumn(bias.kind, measured.obsType);
        if (c < 0 || !observedFromStation(measured, bias.station)) continue;
        for (std::size_t p = 0; p < predicted.time.size(); ++p) predicted.value(p, static_cast<std::size_t>(c)) += od.x[bias.xIndex];
    }
    std::unordered_map<std::int64_t, std::size_t> rowOfEpoch;
    // emplace keeps the first row when two predictions round to the same millisecond.
    for (std::size_t p = 0; p < predicted.time.size(); ++p) rowOfEpoch.emplace(epochKey(predicted.time[p]), p);

    const auto units = columnUnits(measured.obsType);
    for (std::int32_t r = 0; r < measured.nData; ++r) {
        const auto found = rowOfEpoch.find(epochKey(measured.time[r]));
        if (found == rowOfEpoch.end()) continue;  // no prediction: not used
        const std::size_t p = found->second;
        double squared = 0.0;
        for (std::int32_t c = 0; c < measured.nPe; ++c) {
            double res = measured.value(r, c) - predicted.value(p, c);
            if (static_cast<std::size_t>(c) < units.size() && units[c] == ColumnUnit::Angle) {
                // remainder wraps an angle residual into [-pi, pi]. A measurement at 359.9 deg
                // against a prediction at 0.1 deg gives -0.2 deg, not 359.8 deg.
                res = std::remainder(res, kTwoPi);
            }
            // The right-ascension residual is scaled by the cosine of the predicted declination
            // (column 1), which turns it into an arc on the sky.
            if (measured.obsType == OBS_RADEC && c == 0) res *= std::cos(predicted.value(p, 1));
            entry.residual[static_cast<std::size_t>(r) * measured.nPe + c] = res;
            squared += res * res;
        }
        // A row is accepted when the norm of its residual vector is below the threshold; its
        // values are then used in the fit.
        if (std::sqrt(squared) < threshold) entry.accepted.push_back(r);
    }
    entry.nAccepted = static_cast<std::int32_t>(entry.accepted.size());
}

// Builds the nPe x nX row-major design block of one observation row. For the group of the observed
// satellite (fromIndex) it takes D * J * Phi by the chain rule: D is the partial of the
// observation by the cartesian target state, J the partial of that state by the elements at t, Phi
// the map from the parameters at t0 to the elements at t.
void cal_B_Y(const TYPE_ODSCENARIO& od, const TYPE_ACCESS& access, std::int32_t r, std::vector<double>& B) {
    TYPE_SATELLITESCENARIO& ss = satelliteScenario();
    const std::int32_t nPe = access.nPe;
    const std::int32_t nX = od.nX;
    B.assign(static_cast<std::size_t>(nPe) * nX, 0.0);
    const TYPE_T& t = access.time[static_cast<std::size_t>(r)];
    for (const TYPE_VARGROUP& group : od.groups) {
        if (group.sat != access.fromIndex) {
            // An estimated satellite that observes.
            if (access.toType == OBJECT_SATELLITE && group.sat == access.toIndex) {
                writeList({"unfinished part!"});
                stopRun(kExitRunError, "estimated observer");
            }
            continue;
        }
        if (group.label < 1 || group.label > 4) {
            writeList({"error @cal_B_Y"});
            writeList({"invalid label. label = ", group.label});
            continue;
        }
        // The time from t0 to the observation, converted to canonical time units for the
        // transition matrix.
        const double dt = timeDiff(t, od.t0) * kTuPerDay;
        State6 estimate{};
        for (int c = 0; c < 6; ++c) estimate[c] = od.x[group.index[c] - 1];
        Matrix88 Phi{};
        calElementSTM(ss.eleType, estimate, dt, hasDrag(group.label), hasSrp(group.label), Phi);
        const TYPE_SATELLITE& sat = ss.satellite(group.sat);
        Matrix66 J{};
        calDRDE(ss.eleType, sat.getPV(t), J);
        const State6 target = sat.getCartesianPV(t);
        State6 observer{};
        if (access.toType == OBJECT_STATION) {
            observer = ss.groundStation(access.toIndex).station_getPV(t);
        } else if (access.toType == OBJECT_SATELLITE) {
            observer = ss.satellite(access.toIndex).getCartesianPV(t);
        }
        ObsPartials D{};
        calDYDR(access.obsType, target, observer, nPe, D);
        // Phi's parameter columns: six elements, then drag and/or SRP.
        std::array<int, 8> column{0, 1, 2, 3, 4, 5, 6, 7};
        // Label 3 has no drag parameter, so its SRP parameter (group column 6) reads Phi's SRP
        // column 7.
        if (group.label == 3) column[6] = 7;
        for (std::int32_t c = 0; c < group.nPar; ++c) {
            std::array<double, 6> T{};
            for (int k = 0; k < 6; ++k) {
                for (int m = 0; m < 6; ++m) T[k] += J[k][m] * Phi[m][column[c]];
            }
            const std::int32_t xColumn = group.index[c] - 1;
            for (std::int32_t row = 0; row < nPe; ++row) {
                double s = 0.0;
                for (int k = 0; k < 6; ++k) s += D[row][k] * T[k];
                B[static_cast<std::size_t>(row) * nX + xColumn] = s;
            }
        }
    }
    for (const OdBiasParameter& bias : od.biasParameters) {
        const int c = biasColumn(bias.kind, access.obsType);
        if (c >= 0 && c < nPe && observedFromStation(access, bias.station)) {
            // The prediction adds the bias directly to this column, so its partial is exactly 1.
            B[static_cast<std::size_t>(c) * nX + bias.xIndex] = 1.0;
        }
    }
}

namespace {

// Iterations in a row with growing residuals that mark a diverging fit.
constexpr std::int32_t kDivergingIterations = 3;

std::string formatDoubleTrimmed(double x) { return std::string(trimBlanks(formatDoubleField(x))); }

// The first estimated satellite whose orbit now has its perigee below the
// low-orbit limit, described; empty when there is none.
std::string orbitBelowLowOrbitLimit(const TYPE_ODSCENARIO& od) {
    TYPE_SATELLITESCENARIO& ss = satelliteScenario();
    for (std::int32_t i = 0; i < od.sat_num; ++i) {
        const TYPE_SATELLITE& sat = ss.satellite(od.sat_NO[i]);
        double a = 0.0, e = 0.0;
        if (sat.eleType == kEleKeplerian) {
            a = sat.state[0];
            e = sat.state[1];
        } else if (sat.eleType == kEleNonSingular) {
            a = sat.state[0];
            e = std::hypot(sat.state[3], sat.state[4]);
        } else {
            continue;
        }
        const double perigeeKm = a * kDU * (1.0 - e) - kDU;
        if (!std::isfinite(perigeeKm) || !(e < 1.0) || perigeeKm < kLowOrbitHeightKm) {
            return "the orbit of satellite " + std::to_string(od.sat_NO[i]) + " (" +
                   std::string(trimTrailingBlanks(sat.name)) + ") has its perigee at " + formatDoubleTrimmed(perigeeKm) +
                   " km, below the low-orbit limit of 100 km";
        }
    }
    return {};
}

}  // namespace

void TYPE_ODSCENARIO::orbit_determination_batch() {
    TYPE_SATELLITESCENARIO& ss = satelliteScenario();
    if (sat_num < 1) {
        writeList({"error @orbit_determination_batch"});
        writeList({"ODs1%nSat = ", sat_num});
        stopRun(kExitRunError, "no satellite to estimate");
    }
    TYPE_SLE& estimator = batchEstimator();
    // Estimator and residual record start fresh on each call, with one residual entry per fitted
    // access.
    estimator.init(nX);
    TYPE_RESIDUAL& record = residualRecord();
    record = TYPE_RESIDUAL{};
    record.nAcc = access_num;
    record.acc.assign(static_cast<std::size_t>(access_num), TYPE_ACC{});

    std::error_code folderError;
    std::filesystem::create_directories(std::filesystem::path(kBatchLogFile).parent_path(), folderError);
    // The log is written whole: it replaces the previous one when the fit ends
    // (also when it ends for a matrix that cannot be inverted).
    OutputFile logFile(kBatchLogFile, "log file", [](const OutputFailure& failure) {
        if (failure.fault != OutputFault::Create) return;  // the common message
        stopWith({"error @orbit_determination_batch", "cannot create the log file " + failure.fileName});
    });
    std::ostream& log = logFile.stream();
    writeIteration(log, 0);
    log << valuesLine("x = ", x) << '\n';

    // Observers that are satellites but not estimated keep one prediction.
    const std::vector<std::int32_t> estimated(sat_NO.begin(), sat_NO.begin() + sat_num);
    std::vector<std::int32_t> fixed;
    for (std::int32_t i = 0; i < access_num; ++i) {
        const TYPE_ACCESS& access = ss.access[static_cast<std::size_t>(access_NO[i] - 1)];
        for (const auto& [type, index] : {std::pair{access.fromType, access.fromIndex},
                                          std::pair{access.toType, access.toIndex}}) {
            if (type == OBJECT_SATELLITE && std::find(estimated.begin(), estimated.end(), index) == estimated.end() &&
                std::find(fixed.begin(), fixed.end(), index) == fixed.end()) {
                fixed.push_back(index);
            }
        }
    }
    if (!fixed.empty()) ss.satelliteScenario_predictOrbits(static_cast<std::int32_t>(fixed.size()), fixed);

    // The first convergence test compares with the rms held by the freshly reset record.
    double rmsBefore = record.rms;
    double unitWeightVariance = 1.0;
    std::vector<double> B, y;
    iterations = 0;
    converged = false;
    lastCorrection = 0.0;
    std::int32_t growingIterations = 0;  // iterations in a row whose rms grew
    for (std::int32_t k = 1; k <= maxIterations; ++k) {
        ss.satelliteScenario_predictOrbits(sat_num, estimated);
        if (errorPending()) return;
        double totalSquared = 0.0, weightedSquared = 0.0;
        std::int64_t totalRows = 0, totalValues = 0;
        for (std::int32_t i = 0; i < access_num; ++i) {
            const TYPE_ACCESS& access = ss.access[static_cast<std::size_t>(access_NO[i] - 1)];
            TYPE_ACC& entry = record.acc[static_cast<std::size_t>(i)];
            accessResiduals(access, record.threshold, entry);
            if (errorPending()) return;
            double squared = 0.0;
            for (const std::int32_t r : entry.accepted) {
                for (std::int32_t c = 0; c < entry.nPe; ++c) {
                    const double v = entry.residual[static_cast<std::size_t>(r) * entry.nPe + c];
                    squared += v * v;
                }
            }
            // The per-access rms divides by accepted rows, not by values. For example, 10 rows of
            // 2 values with squares summing to 0.2 give sqrt(0.02).
            record.rms = entry.nAccepted > 0 ? std::sqrt(squared / entry.nAccepted) : 0.0;
            writeList({"RMS = ", record.rms});
            log << formatList({"RMS = ", record.rms});
            totalSquared += squared;
            totalRows += entry.nAccepted;
            totalValues += static_cast<std::int64_t>(entry.nAccepted) * entry.nPe;
            for (const std::int32_t r : entry.accepted) {
                // Each accepted row yields an nPe x nX block and its nPe residuals, which go to
                // addData together.
                cal_B_Y(*this, access, r, B);
                y.assign(entry.residual.begin() + static_cast<std::ptrdiff_t>(r) * entry.nPe,
                         entry.residual.begin() + static_cast<std::ptrdiff_t>(r + 1) * entry.nPe);
                if (weighted) {
                    // Rows scaled by 1/sigma: normal equations weighted by 1/sigma^2.
                    for (std::int32_t c = 0; c < entry.nPe; ++c) {
                        // The weighted-settings check guarantees a sigma for every column. A sigma
                        // of 1e-5 gives weight 1e5 on both the residual and its row of B.
                        const double w = 1.0 / *columnSigma(access, c);
                        y[static_cast<std::size_t>(c)] *= w;
                        for (std::int32_t j = 0; j < nX; ++j) B[static_cast<std::size_t>(c) * nX + j] *= w;
                        weightedSquared += y[static_cast<std::size_t>(c)] * y[static_cast<std::size_t>(c)];
                    }
                }
                estimator.addData(B, entry.nPe, nX, y);
            }
        }
        totalRms = totalRows > 0 ? std::sqrt(totalSquared / static_cast<double>(totalRows)) : 0.0;
        writeIteration(log, k);
        // A failed solve writes the reason into the log and commits it before the run stops, so
        // the log of the failed fit is kept.
        if (!estimator.solve()) {
            const std::string reason = totalRows == 0 ? "no observation row was accepted"
                                                      : "the observations do not determine every estimated value";
            log << "the normal matrix cannot be inverted: " << reason << '\n';
            logFile.commit();
            stopWith({"error @orbit_determination_batch", "the normal matrix cannot be inverted: " + reason});
        }
        for (std::int32_t i = 0; i < nX; ++i) x[i] += estimator.dx[i];
        // The inverse normal matrix is the covariance of unit-variance
        // observations; scaled by the variance of unit weight of the fit.
        // With weights from the noise sigmas it is the covariance itself.
        const double varianceFactor =
            totalValues > nX ? totalSquared / static_cast<double>(totalValues - nX) : 1.0;
        P = estimator.C;
        // Weighted fits keep C unscaled and report the variance of unit weight instead.
        if (weighted) {
            unitWeightVariance = totalValues > nX ? weightedSquared / static_cast<double>(totalValues - nX) : 1.0;
        } else {
            for (double& p : P) p *= varianceFactor;
        }
        ODS2SS();
        log << valuesLine("x = ", x) << '\n';
        const double correction = norm(estimator.dx);
        writeList({"rms (all accesses) =", totalRms, "|dx| =", correction});
        log << formatList({"rms (all accesses) =", totalRms, "|dx| =", correction});
        iterations = k;
        lastCorrection = correction;
        // The fit has converged when the total rms is below the tolerance or has moved by less
        // than the tolerance since the previous iteration.
        converged = totalRms < kBatchRmsTolerance || std::abs(totalRms - rmsBefore) < kBatchRmsTolerance;
        // The count resets whenever the rms does not grow; the first iteration never counts.
        growingIterations = k > 1 && totalRms > rmsBefore ? growingIterations + 1 : 0;
        rmsBefore = totalRms;
        if (converged) break;
        // A fit that leaves the orbits the propagator can follow, or whose
        // residuals keep growing, diverges: it stops with its log.
        std::string divergence = orbitBelowLowOrbitLimit(*this);
        if (divergence.empty() && growingIterations >= kDivergingIterations) {
            divergence = "the residuals grew in " + std::to_string(growingIterations) +
                         " iterations in a row (rms " + formatDoubleTrimmed(totalRms) + ")";
        }
        if (!divergence.empty()) {
            const std::string line = "the fit diverges at iteration " + std::to_string(k) + ": " + divergence;
            log << line << '\n';
            logFile.commit();
            stopWith({"error @orbit_determination_batch", line});
        }
    }
    // Standard deviations of the estimate from the covariance.
    std::vector<double> sigma(static_cast<std::size_t>(nX));
    // Negative diagonal entries are clamped to zero before the square root.
    for (std::int32_t i = 0; i < nX; ++i) sigma[i] = std::sqrt(std::max(0.0, P[static_cast<std::size_t>(i) * nX + i]));
    log << valuesLine("sigma = ", sigma) << '\n';
    if (weighted) {
        writeList({"variance of unit weight (weights from the noise sigmas) =", unitWeightVariance});
        log << formatList({"variance of unit weight (weights from the noise sigmas) =", unitWeightVariance});
    }
    for (const OdBiasParameter& bias : biasParameters) {
        const bool range = bias.kind == OdBiasKind::Range;
        // Range biases go from DU through km to metres; angle biases go from radians to
        // arcseconds.
        const double factor = range ? kDU * 1e3 : 1.0 / kRadiansPerArcsecond;
        const std::string line = std::string(biasName(bias.kind)) + " of station " + std::to_string(bias.station) +
                                 " (" + std::string(trimTrailingBlanks(ss.groundStation(bias.station).name)) +
                                 "): " + decimals4(x[bias.xIndex] * factor) + " +- " +
                                 decimals4(sigma[bias.xIndex] * factor) + (range ? " m" : " arcsec");
        writeText(" " + line);
        log << line << '\n';
    }
    // Committing writes the whole log, replacing the previous one.
    logFile.commit();
}

}  // namespace navlo
