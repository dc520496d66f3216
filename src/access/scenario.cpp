/*
 * Holds the process-wide scenario, appends numbered objects, lists accesses on the console, and
 * drives the computation and saving of observations. Each access names its two ends by type code
 * and 1-based index. simulateAccess maps the type pair to calObsData1, 2 or 3, checking the
 * indices first and ending the run on a bad one. simulate and simulateInBlocks visit the accesses
 * in order and return as soon as an error is pending. simulateInBlocks rebuilds the epochs block
 * by block and hands each block's rows to a callback, while saveObsData writes one file per access
 * once its folder exists.
 */
#include "access/scenario.hpp"

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "access/observations.hpp"
#include "diagnostics/call_chain.hpp"
#include "diagnostics/console.hpp"
#include "diagnostics/run_stop.hpp"
#include "diagnostics/text_fields.hpp"

namespace navlo {

namespace {

// Checks the count of an adder; out of range ends the run.
void checkAddCount(std::int32_t n, std::string_view routineLine) {
    // The accepted range is 0 to kMaxScenarioObjects inclusive; 0 appends nothing.
    if (n >= 0 && n <= kMaxScenarioObjects) return;
    // With an empty routine line, as the station adder passes, only the count line is written
    // before the run stops.
    if (!routineLine.empty()) writeList({routineLine});
    writeList({"Invalid input, n = ", n});
    stopRun(kExitRunError, "invalid object count");
}

// Fortran Aw output: a text shorter than w is right-aligned, a longer one cut.
std::string fortranA(std::string_view text, std::size_t width) {
    // For example, fortranA("NO", 2) returns "NO" unchanged, while fortranA("to name", 20) gets 13
    // leading blanks.
    if (text.size() >= width) return std::string(text.substr(0, width));
    return std::string(width - text.size(), ' ') + std::string(text);
}

// A text in a 20-character listing field, left-aligned and blank padded.
std::string field20(std::string_view text) { return padText(text, 20); }

std::string typeWord(std::int32_t type) {
    switch (type) {
        case OBJECT_SATELLITE: return "satellite";
        case OBJECT_STATION: return "station";
        default: return "unknown";
    }
}

// Ends the run when an access refers to an object the scenario does not hold.
[[noreturn]] void badReference(const TYPE_ACCESS& access, std::string_view kind, std::int32_t index,
                               std::int32_t count) {
    writeList({"Error: access", access.trimmedName(), "refers to", std::string(kind), index,
               "but the scenario holds", count});
    stopRun(kExitRunError, "access refers to a missing object");
}

// Appends n fresh objects numbered on from the last one and named prefix + number
// (blank padded); returns the new object count.
template <typename Object>
std::int32_t appendNumbered(std::vector<Object>& objects, std::int32_t n, std::string_view prefix) {
    objects.reserve(objects.size() + static_cast<std::size_t>(n));
    for (std::int32_t i = 0; i < n; ++i) {
        Object object;
        // Numbering continues from the current size: with 3 satellites already present, n=2 adds
        // sat4 and sat5, each name blank-padded to kObjectNameLength.
        const auto k = static_cast<std::int32_t>(objects.size()) + 1;
        object.number = k;
        object.name = padText(std::string(prefix) + std::to_string(k), kObjectNameLength);
        objects.push_back(std::move(object));
    }
    // The count returned is the vector's size, which keeps nSat and nStation equal to their
    // vectors' sizes.
    return static_cast<std::int32_t>(objects.size());
}

}  // namespace

TYPE_SATELLITESCENARIO& satelliteScenario() {
    // A function-local static, built on the first call and shared by every caller for the life of
    // the process.
    static TYPE_SATELLITESCENARIO scenario;
    return scenario;
}

// Assigning a default scenario also resets series, eleType, note and the options, not only the
// three collections that satelliteScenario_clear empties.
void resetSatelliteScenario() { satelliteScenario() = TYPE_SATELLITESCENARIO{}; }

void TYPE_SATELLITESCENARIO::satelliteScenario_addSatellite(std::int32_t n) {
    checkAddCount(n, "Error @ subroutine satelliteScenario_addSatellite");
    nSat = appendNumbered(sat, n, "sat");
}

void TYPE_SATELLITESCENARIO::satelliteScenario_addStation(std::int32_t n) {
    checkAddCount(n, "");
    nStation = appendNumbered(station, n, "station");
}

void TYPE_SATELLITESCENARIO::satelliteScenario_addAccess(std::int32_t n) {
    // A zero or negative n is ignored without a message, unlike the object adders, which end the
    // run.
    if (n <= 0) return;
    // The new accesses are default-constructed and, unlike satellites and stations, get no number
    // or name here.
    access.resize(access.size() + static_cast<std::size_t>(n));
    nAccess = static_cast<std::int32_t>(access.size());
}

void TYPE_SATELLITESCENARIO::satelliteScenario_clear() {
    sat = {};
    station = {};
    access = {};
    nSat = nStation = nAccess = 0;
}

void TYPE_SATELLITESCENARIO::satelliteScenario_stationEph() {
    // Each station's table is rebuilt over the series as it stands at this call.
    for (TYPE_STATION& site : station) site.generateEph(series);
}

// Index k maps to sat[k-1]; at() throws std::out_of_range for 0, for negative k and for k above
// the size.
TYPE_SATELLITE& TYPE_SATELLITESCENARIO::satellite(std::int32_t index) { return sat.at(static_cast<std::size_t>(index - 1)); }

TYPE_STATION& TYPE_SATELLITESCENARIO::groundStation(std::int32_t index) {
    return station.at(static_cast<std::size_t>(index - 1));
}

void TYPE_SATELLITESCENARIO::satelliteScenario_showAccesses(std::optional<bool> all) const {
    writeText("");
    if (nAccess == 0) {
        writeText("There are none access.");
        return;
    }
    // Without all, at most 20 rows are listed; for example, 35 accesses show 20 rows followed by
    // "...".
    const std::int32_t rows = (nAccess <= 20 || all.value_or(false)) ? nAccess : 20;
    writeText("There are " + integerField(nAccess, 3) + " accesses:");
    // The headings are right-aligned in their columns (Fortran A format), while the data rows
    // below are left-aligned by field20.
    writeText("  " + fortranA("NO", 2) + "  " + fortranA("from name", 20) + "  " + fortranA("to name", 20) + "  " +
              fortranA("from type", 20) + "  " + fortranA("to type", 20) + "  " + fortranA("bias/m", 20));
    const std::string dashes(20, '-');
    writeText("  --  " + dashes + "  " + dashes + "  " + dashes + "  " + dashes + "  " + dashes);
    // An index out of range shows a blank field instead of ending the run, and an unknown end type
    // shows "unKnown". Names are cut to 20 characters.
    auto endName = [this](std::int32_t type, std::int32_t index) -> std::string {
        const auto at = static_cast<std::size_t>(index - 1);
        if (type == OBJECT_SATELLITE) return at < sat.size() ? sat[at].name.substr(0, 20) : field20("");
        if (type == OBJECT_STATION) return at < station.size() ? station[at].name.substr(0, 20) : field20("");
        return field20("unKnown");
    };
    for (std::int32_t k = 1; k <= rows; ++k) {
        const TYPE_ACCESS& a = access[static_cast<std::size_t>(k - 1)];
        const std::string biasField = fixedField(a.bias[0] * kEllipsoidRadiusMetres, 20, 3);  // DU -> m
        writeText(integerField(k, 4) + "  " + field20(endName(a.fromType, a.fromIndex)) + "  " +
                  field20(endName(a.toType, a.toIndex)) + "  " + field20(typeWord(a.fromType)) + "  " +
                  field20(typeWord(a.toType)) + "  " + biasField);
    }
    if (rows < nAccess) writeList({"..."});
    writeText("");
}

void simulate(TYPE_SATELLITESCENARIO& ss) {
    CallScope scope("simu");
    writeList({"simulate observation."});
    for (TYPE_ACCESS& access : ss.access) {
        writeList({"access: ", access.trimmedName()});
        simulateAccess(access, ss, false);
        // Processing stops at the first access that leaves an error pending, so later accesses are
        // not computed.
        if (errorPending()) return;
    }
}

void simulateInBlocks(TYPE_SATELLITESCENARIO& ss, const TYPE_T& start, double stepSeconds, std::int32_t count,
                      const std::function<void(const TYPE_ACCESS&)>& takeRows) {
    CallScope scope("simu");
    writeList({"simulate observation."});
    // The product is taken in 64 bits so that count times the number of accesses cannot overflow.
    // A negative count counts as 0, and the block loop then does not run.
    const std::int64_t total = static_cast<std::int64_t>(std::max(count, 0)) * static_cast<std::int64_t>(ss.access.size());
    ProgressMeter progress("epochs", total);
    std::int64_t done = 0;
    for (TYPE_ACCESS& access : ss.access) {
        writeList({"access: ", access.trimmedName()});
        // Only satellite-to-station accesses with a valid station index take the direct path. A
        // bad station index goes to the other branch, where simulateAccess ends the run through
        // badReference.
        const bool fromStation = access.fromType == OBJECT_SATELLITE && access.toType == OBJECT_STATION &&
                                 access.toIndex >= 1 && access.toIndex <= static_cast<std::int32_t>(ss.station.size());
        // For example, a count of 40000 gives blocks of 16384, 16384 and 7232 epochs, starting at
        // 0, 16384 and 32768.
        for (std::int32_t first = 0; first < count; first += kSimulationBlockEpochs) {
            const std::int32_t n = std::min(kSimulationBlockEpochs, count - first);
            if (fromStation) {
                // The satellite index is checked here because the direct call below indexes ss.sat
                // without a check.
                if (access.fromIndex < 1 || access.fromIndex > static_cast<std::int32_t>(ss.sat.size()))
                    badReference(access, "satellite", access.fromIndex, static_cast<std::int32_t>(ss.sat.size()));
                // The block's epochs made as they are needed: no list of them.
                calObsData1Direct(SeriesEpochRun{start, stepSeconds, first, n},
                                  ss.sat[static_cast<std::size_t>(access.fromIndex - 1)],
                                  ss.station[static_cast<std::size_t>(access.toIndex - 1)], access, false);
            } else {
                // Other accesses first replace the scenario's series with just this block's
                // epochs, then go through the shared path.
                ss.series.createSeriesBlock(start, stepSeconds, first, n);
                simulateAccess(access, ss, false);
            }
            // Rows are handed on only for a block that finished without a pending error. On an
            // error the function returns before describeSeries runs.
            if (errorPending()) return;
            takeRows(access);
            done += n;
            progress.update(done);
        }
    }
    // After the loop, the series describes the whole span from start, step and count instead of
    // holding the last block.
    ss.series.describeSeries(start, stepSeconds, count);
}

void simulateAccess(TYPE_ACCESS& access, TYPE_SATELLITESCENARIO& ss, bool noLimits) {
    // Only accesses whose first end is a satellite are computed; any other access returns without
    // a message.
    if (access.fromType != OBJECT_SATELLITE) return;
    // badReference does not return, so the subscript below only runs with a valid index.
    auto satelliteAt = [&](std::int32_t index) -> const TYPE_SATELLITE& {
        if (index < 1 || index > static_cast<std::int32_t>(ss.sat.size()))
            badReference(access, "satellite", index, static_cast<std::int32_t>(ss.sat.size()));
        return ss.sat[static_cast<std::size_t>(index - 1)];
    };
    switch (access.toType) {
        case OBJECT_STATION: {
            if (access.toIndex < 1 || access.toIndex > static_cast<std::int32_t>(ss.station.size()))
                badReference(access, "station", access.toIndex, static_cast<std::int32_t>(ss.station.size()));
            calObsData1(ss.series, satelliteAt(access.fromIndex),
                        ss.station[static_cast<std::size_t>(access.toIndex - 1)], access, noLimits);
            break;
        }
        case OBJECT_SATELLITE:
            calObsData2(ss.series, satelliteAt(access.fromIndex), satelliteAt(access.toIndex), access, noLimits);
            break;
        // With no observer, the satellite's own observations are computed.
        case OBJECT_NONE: calObsData3(ss.series, satelliteAt(access.fromIndex), access, noLimits); break;
        default: break;
    }
}

void saveObsData(const TYPE_SATELLITESCENARIO& ss) {
    std::error_code folderError;
    // create_directories also succeeds when the folder already exists. The error_code overload
    // reports a failure without throwing.
    std::filesystem::create_directories("files/output/obsData", folderError);
    if (folderError) {
        writeList({"Error: cannot create the folder files/output/obsData/"});
        writeList({folderError.message()});
        stopRun(kExitRunError, "cannot create output folder");
    }
    for (const TYPE_ACCESS& access : ss.access) {
        const std::string fileName = "files/output/obsData/" + access.trimmedName() + ".txt";
        access.saveData(fileName);
        // Saving stops at the first failed file, before its confirmation line is written.
        if (errorPending()) return;
        writeList({"observation data is saved into ", fileName});
    }
}

}  // namespace navlo
