/*
 * Reads an element-set catalogue, picks the requested objects, propagates each with SGP4 through
 * TLE_orbitPrediction and writes one ephemeris file per object, as the project's text or as an
 * OEM. runTleEphemeris dispatches on selection.several: runOneObject stops the run at the first
 * failure, while runSeveralObjects makes an output folder and hands each object to runInOrder.
 * Each object there reports its own failure and sets its slot in objectWritten, and a summary is
 * written at the end. In both paths checksum warnings are given first, then the entry nearest the
 * span is chosen, the span is built, the object is predicted and its records are checked for
 * finite values before any file is written.
 */
#include "propagation/tle_ephemeris_run.hpp"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <vector>

#include "diagnostics/call_chain.hpp"
#include "diagnostics/console.hpp"
#include "diagnostics/ordered_work.hpp"
#include "diagnostics/run_stop.hpp"
#include "diagnostics/text_fields.hpp"
#include "formats/element_sets.hpp"
#include "formats/oem.hpp"
#include "numeric/canonical_units.hpp"
#include "io/free_format.hpp"
#include "io/output_file.hpp"
#include "propagation/tle_catalogue.hpp"
#include "propagation/tle_prediction.hpp"
#include "time/time_constants.hpp"

namespace navlo {

namespace {

// Writes the line to the console and then ends the run with kExitRunError, so callers can use it
// inside a branch without a return after it.
[[noreturn]] void stopWith(const std::string& line) {
    writeList({line});
    stopRun(kExitRunError);
}

// One catalogue number of NORAD: digits or Alpha-5.
std::optional<std::int64_t> catalogueNumberOf(std::string_view text) {
    // A text that reads as an integer is taken as one, so a zero or negative value gives nothing
    // without Alpha-5 being tried; Alpha-5 is tried only for other texts of exactly five
    // characters, for example "A0000" gives 100 000.
    text = trimBlanks(text);
    if (const auto number = parseFreeFormatInteger(text)) {
        if (*number > 0) return *number;
        return std::nullopt;
    }
    if (text.size() == 5) {
        const auto number = decodeAlpha5(text);
        if (number && *number > 0) return number;
    }
    return std::nullopt;
}

// The record times of an object: its span in days since its epoch (or
// nothing, with the reason, when the span holds no records or too many).
struct ObjectSpan {
    std::vector<double> times;              // MJDs or days since the epoch, as the prediction takes them
    std::vector<double> secondsSinceEpoch;  // of each record
};

// The record count is floor(span in seconds / step + 1e-9) + 1, where the 1e-9 keeps a span that
// is a whole number of steps from losing its last record to rounding. For example, start 0, end 1
// day and a 60 s step give 1440 steps and 1441 records. An end before the start, or a NaN, fails
// the steps >= 0 test.
std::optional<ObjectSpan> spanOf(const TYPE_TLE& entry, const TleEphemerisRequest& request, std::string& reason) {
    const double epochMjd = tleEpochMjd(entry);
    // Values that read as MJDs are turned into days since the epoch, so both ends are compared in
    // the same unit.
    const double startDays = isMjdTime(request.start) ? request.start - epochMjd : request.start;
    const double endDays = isMjdTime(request.end) ? request.end - epochMjd : request.end;
    const double steps = std::floor((endDays - startDays) * kSecondsPerDay / request.stepSeconds + 1e-9);
    if (!(steps >= 0.0)) {
        reason = "the span from " + std::to_string(startDays) + " to " + std::to_string(endDays) +
                 " days after the epoch holds no record.";
        return std::nullopt;
    }
    if (steps + 1.0 > static_cast<double>(kTleEphemerisMaxRecords)) {
        reason = "the span and step give " + std::to_string(steps + 1.0) + " records; at most " +
                 std::to_string(kTleEphemerisMaxRecords) + " are written.";
        return std::nullopt;
    }
    const auto count = static_cast<std::size_t>(steps) + 1;
    // Days since the epoch, unless they would read as MJDs.
    const bool asMjd = isMjdTime(startDays) || isMjdTime(endDays);
    ObjectSpan span;
    span.times.resize(count);
    span.secondsSinceEpoch.resize(count);
    for (std::size_t k = 0; k < count; ++k) {
        // Each time is start plus k steps rather than a running sum, so no rounding drift builds
        // up; for example, start 0.5 day, k = 3 and a 60 s step give 43 380 s.
        span.secondsSinceEpoch[k] = startDays * kSecondsPerDay + static_cast<double>(k) * request.stepSeconds;
        const double days = span.secondsSinceEpoch[k] / kSecondsPerDay;
        span.times[k] = asMjd ? epochMjd + days : days;
    }
    return span;
}

// Propagates the entry over the span into its store; false when the model
// failed (its messages are on the console).
bool predict(TYPE_TLE& entry, const ObjectSpan& span, const TleEphemerisRequest& request, bool showProgress) {
    // The prediction works on a catalogue, so a one-entry copy is passed; the status is cleared
    // first so a failure left from an earlier call is not read as this one's.
    std::vector<TYPE_TLE> one{entry};
    tleModuleState().tleStatus = 0;
    TLE_orbitPrediction(one, span.times, request.teme ? kTleToTeme : kTleToInertial, false, false, request.gravity,
                        showProgress);
    checkIn("tlee");  // a pending error of the frame conversion is reported here
    checkOut("tlee");
    // A failure shows as a set status or as a store whose length differs from the number of times;
    // only on success is the entry replaced, so on failure it stays as it was.
    if (tleModuleState().tleStatus != 0 || one[0].eph.size() != span.times.size()) return false;
    entry = std::move(one[0]);
    return true;
}

// OBJECT_ID of a designator "98067A  " in the CCSDS form "1998-067A".
std::string cosparId(const TYPE_TLE& entry) {
    // Designators shorter than five characters after trimming fall back to the catalogue number.
    // Two-digit years below 57 are read as 20xx and the rest as 19xx: "98067A" gives "1998-067A"
    // and "05001B" gives "2005-001B".
    const std::string designator(trimBlanks(entry.designator));
    if (designator.size() < 5) return std::to_string(entry.satNum);
    const int year = std::stoi(designator.substr(0, 2));
    return std::to_string(year < 57 ? 2000 + year : 1900 + year) + "-" + designator.substr(2);
}

OemWriteHeader oemHeader(const TYPE_TLE& entry) {
    OemWriteHeader header;
    header.objectName = std::string(trimBlanks(entry.name));
    // A blank name is replaced by the catalogue number so OBJECT_NAME is never empty.
    if (header.objectName.empty()) header.objectName = std::to_string(entry.satNum);
    header.objectId = cosparId(entry);
    header.comment = "SGP4 states of catalogue object " + std::to_string(entry.satNum);
    return header;
}

// The states as TLE_writeStateRecords writes them: epochs from the object's
// epoch and the seconds since it, km and km/s.
OrbitSegment oemSegment(const TYPE_TLE& entry, const std::vector<double>& secondsSinceEpoch, bool teme) {
    // epochJD is the Julian date of 0 h, so epochDay is the MJD of the epoch's midnight. Each
    // record's seconds from that midnight are split into whole days and seconds of day. For
    // example, a fraction of 0.75 (64 800 s) plus 43 200 s gives 108 000 s, which is 1 day and 21
    // 600 s. Column 0 of a row (the MJD) is not used. Positions and velocities are scaled from DU
    // and VU to km and km/s.
    OrbitSegment segment;
    segment.frame = teme ? OrbitFrame::TEME : OrbitFrame::EME2000;
    segment.timeSystem = OrbitTimeSystem::UTC;
    const double epochDay = entry.epochJD - (kMjdToJd);
    const double epochSeconds = entry.epochJDFraction * kSecondsPerDay;
    // The loop indexes secondsSinceEpoch by store row; predict only succeeds when the store has
    // one row per time, so the two lengths agree.
    for (std::size_t k = 0; k < entry.eph.size(); ++k) {
        const TleEphemerisRow& row = entry.eph[k];
        const double total = epochSeconds + secondsSinceEpoch[k];
        const double wholeDays = std::floor(total / kSecondsPerDay);
        OrbitSample sample;
        sample.epoch = {static_cast<std::int64_t>(epochDay + wholeDays), total - wholeDays * kSecondsPerDay};
        for (int c = 0; c < 3; ++c) {
            sample.positionKm[c] = row[c + 1] * kDU;
            sample.velocityKmPerS[c] = row[c + 4] * kVU;
        }
        segment.samples.push_back(sample);
    }
    return segment;
}

// The object's states as the project's ephemeris text or as an OEM.
void writeObjectFile(const TYPE_TLE& entry, const std::string& file, const std::vector<double>& secondsSinceEpoch,
                     const TleEphemerisRequest& request) {
    if (request.oem) {
        writeOemFile(file, oemHeader(entry), oemSegment(entry, secondsSinceEpoch, request.teme));
    } else {
        TLE_writeStateRecords(entry, file, &secondsSinceEpoch);
    }
}

std::string writtenLine(const TYPE_TLE& entry, std::size_t count, const TleEphemerisRequest& request,
                        const std::string& file) {
    return "Ephemeris of object " + std::to_string(entry.satNum) + " (" + std::string(trimTrailingBlanks(entry.name)) +
           "): " + std::to_string(count) + " records, " + (request.teme ? "TEME of date" : "J2000") +
           (request.oem ? " (OEM)" : "") + ", written to " + file;
}

// Every set is kept in file order, duplicates included; chosenEntry decides between the repeats of
// an object.
std::vector<TYPE_TLE> readCatalogue(const std::string& fileName) {
    std::vector<TYPE_TLE> catalogue;
    for (const ElementSet& set : readElementSets(fileName)) catalogue.push_back(tleEntry(set));
    return catalogue;
}

// Six decimals of a day resolve to about 0.09 s, which is enough to tell the epochs of repeated
// sets apart in warnings.
std::string mjdText(double mjd) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", mjd);
    return text;
}

// Warns (file and line) of every element line of the selected objects whose
// checksum in column 69 differs from the one its columns 1-68 give; the line
// is used as it stands. Lines without a digit in column 69 are passed over,
// and so are files of another form.
void warnOfChecksums(const std::string& fileName, const CatalogueSelection& selection) {
    // The whole file is read so its form can be detected first; OMM and other forms carry no
    // checksums, so they are skipped.
    std::ifstream in(fileName, std::ios::binary);
    if (!in) return;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    const std::string text = buffer.str();
    if (detectElementSetForm(text) != ElementSetForm::tle) return;
    const std::set<std::int64_t> selected(selection.numbers.begin(), selection.numbers.end());
    std::istringstream lines(text);
    std::string line;
    for (std::size_t lineNumber = 1; std::getline(lines, line); ++lineNumber) {
        // A trailing carriage return is removed so files with CRLF line ends keep column 69 in
        // place.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Name lines and short lines are skipped: only lines starting "1 " or "2 " with at least
        // 69 characters are checked.
        if (line.size() < kTleLineLength || (line[0] != '1' && line[0] != '2') || line[1] != ' ') continue;
        const char written = line[kTleLineLength - 1];
        if (written < '0' || written > '9') continue;
        const auto number = decodeAlpha5(std::string_view(line).substr(2, 5));
        // Columns 3-7 name the object; lines of objects outside the selection give no warning
        // unless the selection is all.
        if (!number || (!selection.all && selected.count(*number) == 0)) continue;
        const std::int32_t computed = tleChecksum(std::string_view(line).substr(0, kTleLineLength - 1));
        if (computed == written - '0') continue;
        writeList({"Warning: \"" + fileName + "\", line " + std::to_string(lineNumber) + ": the checksum of element line " +
                   line[0] + " of object " + std::to_string(*number) + " is " + std::to_string(computed) +
                   ", column 69 gives " + written + "; the line is used as it stands."});
    }
}

// Days from an MJD to the span of the request as it applies to an entry
// (0 inside it).
double daysFromSpan(const TYPE_TLE& entry, const TleEphemerisRequest& request) {
    // For example, with a span of MJD 60000 to 60001, an epoch of 59998.5 is 1.5 days away and an
    // epoch of 60002 is 1 day away.
    const double epochMjd = tleEpochMjd(entry);
    const double startMjd = isMjdTime(request.start) ? request.start : epochMjd + request.start;
    const double endMjd = isMjdTime(request.end) ? request.end : epochMjd + request.end;
    if (epochMjd < startMjd) return startMjd - epochMjd;
    if (epochMjd > endMjd) return epochMjd - endMjd;
    return 0.0;
}

// Index of the entry of an object: the only one, or of several the one whose
// epoch lies nearest the span (the latest of equally near ones), with a
// warning that says which.
std::optional<std::size_t> chosenEntry(const std::vector<TYPE_TLE>& catalogue, const std::vector<std::size_t>& listed,
                                       std::int64_t number, const TleEphemerisRequest& request) {
    if (listed.empty()) return std::nullopt;
    if (listed.size() == 1) return listed.front();
    // The first listed entry starts as best; an entry that is strictly nearer replaces it and
    // clears the tie flag. On equal distance the later epoch wins, and with >= a later listed
    // entry wins over an equal epoch. For example, epochs 60000.2 and 60000.7 both inside the span
    // are both 0 days away, so 60000.7 is used.
    std::size_t best = listed.front();
    bool tie = false;
    std::string epochs;
    for (const std::size_t k : listed) {
        epochs += (epochs.empty() ? "" : ", ") + mjdText(tleEpochMjd(catalogue[k]));
        if (k == best) continue;
        const double distance = daysFromSpan(catalogue[k], request);
        const double bestDistance = daysFromSpan(catalogue[best], request);
        if (distance < bestDistance) {
            best = k;
            tie = false;
        } else if (distance == bestDistance) {
            tie = true;
            if (tleEpochMjd(catalogue[k]) >= tleEpochMjd(catalogue[best])) best = k;
        }
    }
    // A warning is given whenever an object is listed more than once, even when one entry is
    // clearly nearest.
    writeList({"Warning: object " + std::to_string(number) + " is listed " + std::to_string(listed.size()) +
               " times in \"" + request.catalogueFile + "\" (epochs MJD " + epochs + "); the set of epoch MJD " +
               mjdText(tleEpochMjd(catalogue[best])) + ", " +
               (tie ? "the latest of those nearest the span" : "the one nearest the span") + ", is used."});
    return best;
}

// The first record of the store that is not finite, if any.
std::optional<std::size_t> firstNonFiniteRecord(const TYPE_TLE& entry) {
    // All seven values are checked, the MJD included; the index is zero-based and callers add one
    // for their messages.
    for (std::size_t k = 0; k < entry.eph.size(); ++k) {
        for (const double value : entry.eph[k]) {
            if (!std::isfinite(value)) return k;
        }
    }
    return std::nullopt;
}

std::string objectText(const TYPE_TLE& entry) {
    return "object " + std::to_string(entry.satNum) + " (" + std::string(trimTrailingBlanks(entry.name)) + ")";
}

// The checksum warnings cover only the requested number. Every failure stops the run before a file
// is opened, so no partial file is left.
int runOneObject(const TleEphemerisRequest& request) {
    const std::vector<TYPE_TLE> catalogue = readCatalogue(request.catalogueFile);
    CatalogueSelection selection;
    selection.numbers = {request.satNum};
    warnOfChecksums(request.catalogueFile, selection);
    std::vector<std::size_t> listed;
    for (std::size_t k = 0; k < catalogue.size(); ++k) {
        if (catalogue[k].satNum == request.satNum) listed.push_back(k);
    }
    TYPE_TLE entry;
    const auto chosen = chosenEntry(catalogue, listed, request.satNum, request);
    if (!chosen) {
        // TLE_find is called only for its warning, which depends on the module's warning switches;
        // stopWith then ends the run.
        TLE_find(catalogue, request.satNum, entry);  // its warning
        stopWith("error: object " + std::to_string(request.satNum) + " is not in the catalogue \"" +
                 request.catalogueFile + "\".");
    }
    entry = catalogue[*chosen];
    std::string reason;
    const auto span = spanOf(entry, request, reason);
    if (!span) stopWith("error: " + reason);
    if (!predict(entry, *span, request, true)) {
        stopWith("error: the propagation of " + objectText(entry) + " failed; no file written.");
    }
    if (const auto bad = firstNonFiniteRecord(entry)) {
        stopWith("error: the model gives " + objectText(entry) + " a state that is not finite at record " +
                 std::to_string(*bad + 1) + "; no file written.");
    }
    writeObjectFile(entry, request.outputFile, span->secondsSinceEpoch, request);
    writeList({writtenLine(entry, span->times.size(), request, request.outputFile)});
    writeList({"Processing complete!"});
    return kExitNormal;
}

int runSeveralObjects(const TleEphemerisRequest& request) {
    const std::vector<TYPE_TLE> catalogue = readCatalogue(request.catalogueFile);
    warnOfChecksums(request.catalogueFile, request.selection);
    // emplace keeps the first index of a repeated number, so with "all" each number is listed
    // once, in the order it first appears.
    std::map<std::int64_t, std::size_t> indexOf;  // the first entry of each number
    std::map<std::int64_t, std::vector<std::size_t>> entriesOf;
    for (std::size_t k = 0; k < catalogue.size(); ++k) {
        indexOf.emplace(catalogue[k].satNum, k);
        entriesOf[catalogue[k].satNum].push_back(k);
    }
    std::vector<std::int64_t> numbers = request.selection.numbers;
    if (request.selection.all) {
        numbers.clear();
        for (std::size_t k = 0; k < catalogue.size(); ++k) {
            if (indexOf.at(catalogue[k].satNum) == k) numbers.push_back(catalogue[k].satNum);
        }
    }
    const std::filesystem::path folder(request.outputFile);
    std::error_code error;
    // An existing folder is accepted: the creation error is ignored and only is_directory decides.
    std::filesystem::create_directories(folder, error);
    if (!std::filesystem::is_directory(folder, error)) {
        stopWith("error: cannot make the output folder \"" + request.outputFile + "\".");
    }

    // One object per work item, on request.threads threads; `objectWritten`
    // is read in the objects' order.
    std::vector<char> objectWritten(numbers.size(), 0);
    // Each work item writes only its own slot of objectWritten and its own file. An unknown
    // object, a model failure or a non-finite state only skips that object, but a span without
    // records stops the whole run.
    const auto writeObject = [&](std::size_t k) {
        const std::int64_t number = numbers[k];
        const auto found = indexOf.find(number);
        if (found == indexOf.end()) {
            writeList({"Object " + std::to_string(number) + ": not in the catalogue; no file written."});
            return;
        }
        // entriesOf holds at least the entry indexOf found, so chosenEntry gives an index here.
        TYPE_TLE entry = catalogue[chosenEntry(catalogue, entriesOf.at(number), number, request).value_or(found->second)];
        std::string reason;
        const auto span = spanOf(entry, request, reason);
        if (!span) stopWith("error: " + reason);
        if (!predict(entry, *span, request, false)) {
            writeList({"Object " + std::to_string(number) + " (" + std::string(trimTrailingBlanks(entry.name)) +
                       "): the propagation failed; no file written."});
            return;
        }
        if (const auto bad = firstNonFiniteRecord(entry)) {
            writeList({"Object " + std::to_string(number) + " (" + std::string(trimTrailingBlanks(entry.name)) +
                       "): the model gives a state that is not finite at record " + std::to_string(*bad + 1) +
                       "; no file written."});
            return;
        }
        // The file is named after the catalogue number, so repeated sets of an object give one
        // file.
        const std::string file = (folder / (std::to_string(number) + (request.oem ? ".oem" : ".txt"))).string();
        writeObjectFile(entry, file, span->secondsSinceEpoch, request);
        writeList({writtenLine(entry, span->times.size(), request, file)});
        objectWritten[k] = 1;
    };
    std::vector<std::int64_t> failed;
    std::size_t written = 0;
    ProgressMeter progress("objects", static_cast<std::int64_t>(numbers.size()));
    // Counting in the ordered callback keeps the failed list in request order whatever the thread
    // count.
    runInOrder(numbers.size(), request.threads, writeObject, [&](std::size_t k) {
        if (objectWritten[k] != 0) {
            ++written;
        } else {
            failed.push_back(numbers[k]);
        }
        progress.update(static_cast<std::int64_t>(k) + 1);
    });
    progress.update(static_cast<std::int64_t>(numbers.size()));
    std::string summary = std::to_string(written) + " of " + std::to_string(numbers.size()) +
                          " objects written to " + request.outputFile;
    // "Processing complete!" and exit status 0 come only when every object was written; otherwise
    // the failed numbers are listed and the status is 1.
    if (failed.empty()) {
        writeList({summary + "."});
        writeList({"Processing complete!"});
        return kExitNormal;
    }
    summary += "; failed:";
    for (const std::int64_t number : failed) {
        summary += ' ';
        summary += std::to_string(number);
    }
    writeList({summary + "."});
    return kExitRunError;
}

}  // namespace

// Only the exact trimmed text "all" selects everything, and numbers is then left empty. Any comma
// makes the selection several, even with one number: "25544" is a single object, while
// "25544,A0000" gives a folder. An empty part, as in "25544,", or a number above
// kMaxCatalogueNumber rejects the whole text. Duplicates are kept.
std::optional<CatalogueSelection> parseCatalogueSelection(std::string_view text) {
    CatalogueSelection selection;
    text = trimBlanks(text);
    if (text == "all") {
        selection.all = true;
        selection.several = true;
        return selection;
    }
    selection.several = text.find(',') != std::string_view::npos;
    while (true) {
        const auto comma = text.find(',');
        const auto number = catalogueNumberOf(text.substr(0, comma));
        if (!number || *number > kMaxCatalogueNumber) return std::nullopt;
        selection.numbers.push_back(*number);
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return selection;
}

// Both scopes last for the whole run, so they cover the chosen path and all of its threads.
int runTleEphemeris(const TleEphemerisRequest& request) {
    CallScope scope("tlee");
    const RunInputScope inputs;  // no output may replace the element-set file
    return request.selection.several ? runSeveralObjects(request) : runOneObject(request);
}

}  // namespace navlo
