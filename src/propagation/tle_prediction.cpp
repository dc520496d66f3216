/*
 * Propagates two-line element sets with the SGP4 model and fills each entry's store with rows of
 * (MJD UTC, position DU, velocity VU), rotated into J2000 or marked as TEME, and reads and writes
 * those stores as text files. TLE_orbitPrediction is the core: TLE_savePV0 repeats its one-time
 * step at each epoch, TLE_saveKepler0 first runs TLE_savePV0 and then rewrites its rows as
 * Keplerian elements, and TLE_fit calls it through predictAt on copies of an entry. A failed
 * propagation sets tleModuleState().tleStatus, and a frame error leaves errorPending() true;
 * callers check both after each call. Files go through openOutput, which stops the run on a write
 * failure.
 */
#include "propagation/tle_prediction.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "diagnostics/call_chain.hpp"
#include "diagnostics/console.hpp"
#include "diagnostics/run_stop.hpp"
#include "diagnostics/text_fields.hpp"
#include "earth/frame_cells.hpp"
#include "earth/standard_cells.hpp"
#include "io/output_file.hpp"
#include "io/free_format.hpp"
#include "io/text_tables.hpp"
#include "numeric/canonical_units.hpp"
#include "numeric/orbital_elements.hpp"
#include "numeric/vector_helpers.hpp"
#include "time/calendar.hpp"
#include "time/time_constants.hpp"

namespace navlo {

namespace {

constexpr double kMinutesPerDay = 1440.0;
constexpr double kMjdOffset = 2400000.5;       // JD - MJD
// Ballistic coefficient Cd A / m (m^2/kg) per unit of B* (1/Earth radii).
constexpr double kBallisticPerBStar = 12.741620760032538;
// Days-since-epoch times are told from MJDs by this magnitude.
constexpr double kMjdThreshold = 10000.0;

// Fixed output paths of TLE_savePV0 and TLE_saveKepler0; their folder is created by openOutput.
const char* const kPv0File = "files/output/TLEPV0.txt";
const char* const kKepler0File = "files/output/TLEkpl0.txt";

// Date and time of a UTC MJD rounded to the whole second, halves away from
// zero; the rounding carries into the minute, hour and day.
std::string dateTimeText(double mjd) {
    // The day is split off before rounding, so a time within half a second of midnight moves to
    // the next day: MJD 60000.99999999 gives 86399.9991 s, which rounds to 86400 and becomes day
    // 60001 at 00:00:00.
    double day = std::floor(mjd);
    long long seconds = std::llround((mjd - day) * kSecondsPerDay);
    if (seconds >= 86400) {
        day += 1.0;
        seconds -= 86400;
    }
    std::int32_t year = 0, month = 0, dayOfMonth = 0;
    double fraction = 0.0;
    // The day is whole, so kMjdOffset plus day is a JD at midnight and jd2cal gives its date with
    // a zero fraction, which is not needed; the time of day comes from seconds.
    if (jd2cal(kMjdOffset, day, year, month, dayOfMonth, fraction) != 0) return "****-**-** **:**:**";
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", static_cast<int>(year), static_cast<int>(month),
                  static_cast<int>(dayOfMonth), static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
                  static_cast<int>(seconds % 60));
    return text;
}

// "  " + MJD + "  " + date and time, the head of the ephemeris lines.
std::string epochFields(double mjd) { return "  " + fixedField(mjd, 18, 10) + "  " + dateTimeText(mjd); }

// Columns 1 to 3 are position and 4 to 6 are velocity, in canonical units; kDU and kVU scale them
// to km and km/s, printed 18 wide with 5 and 10 decimals.
std::string stateFields(const TleEphemerisRow& row) {
    std::string text;
    for (int c = 1; c <= 3; ++c) text += "  " + fixedField(row[c] * kDU, 18, 5);
    for (int c = 4; c <= 6; ++c) text += "  " + fixedField(row[c] * kVU, 18, 10);
    return text;
}

// An output file whose failures are reported under the routine's name; its
// folder is created. Written whole through a temporary file (io/output_file).
std::unique_ptr<OutputFile> openOutput(const std::string& fileName, std::string_view routine) {
    const std::filesystem::path path(fileName);
    std::error_code ignored;
    // A failure to create the folder is not reported here; only faults that reach the OutputFile
    // callback stop the run.
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ignored);
    auto file = std::make_unique<OutputFile>(
        fileName, "ephemeris file", [routine = std::string(routine)](const OutputFailure& failure) {
            // RunInput and NotAFile faults are passed over without a message; every other fault
            // names the routine and the file and ends the run with kExitRunError.
            if (failure.fault == OutputFault::RunInput || failure.fault == OutputFault::NotAFile) return;
            writeList({"error @subroutine " + routine + "."});
            writeList({(failure.fault == OutputFault::Create ? "cannot write the file \"" : "failed while writing the file \"") +
                       failure.fileName + "\"."});
            stopRun(kExitRunError);
        });
    file->open();
    return file;
}

// Rotates TEME rows into J2000 through the frame cells; returns false when an
// error is pending.
bool temeRowsToJ2000(std::vector<TleEphemerisRow>& rows) {
    // Both frames are built on each call, so converting a whole store costs one setup followed by
    // one conversion per row.
    const FrameId teme = makeFrame(kEarthCentre, kFrameTEMEofDate, std::nullopt, "teme_date");
    const FrameId inertial = makeFrame(kEarthCentre, kFrameJ2000, std::nullopt, "inertial");
    for (TleEphemerisRow& row : rows) {
        EpochRecord epoch;
        epoch.mjdUtc = row[0];
        // The UTC MJD of each row is synchronised into the other time scales before the rotation,
        // because the TEME to J2000 rotation depends on the epoch.
        synchronizeEpoch("utc", epoch);
        // The first pending error ends the loop; earlier rows are already rotated and the rest are
        // not, and the caller then discards the vector.
        if (errorPending()) return false;
        const PositionVelocity pv =
            convertState(epoch, teme, inertial, {row[1], row[2], row[3]}, {row[4], row[5], row[6]}, kDU, kTU);
        if (errorPending()) return false;
        // The MJD is kept and the six state values are overwritten in place; convertState works in
        // the DU and TU scales, so the results stay canonical.
        row = {row[0], pv.r[0], pv.r[1], pv.r[2], pv.v[0], pv.v[1], pv.v[2]};
    }
    return true;
}

// Places rows in the store by frame kind.
bool storeRows(TYPE_TLE& entry, std::vector<TleEphemerisRow>&& rows, std::int32_t frameKind) {
    // The inertial kind converts and then stores; only the TEME branch also sets ephFrame. Any
    // other kind drops the rows, leaves the store as it was and still returns true. False means
    // only that the conversion failed.
    if (frameKind == kTleToInertial) {
        if (!temeRowsToJ2000(rows)) return false;
        entry.eph = std::move(rows);
    } else if (frameKind == kTleToTeme) {
        entry.ephFrame = kTleFrameTeme;
        entry.eph = std::move(rows);
    }
    return true;
}

void reportModelError(std::int32_t code, const TYPE_TLE& entry, double minutes) {
    writeList({"SGP4 model error " + std::to_string(code) + ": " + std::string(sgp4ErrorText(code)) + ", " +
               std::to_string(minutes) + " min after the epoch " + dateTimeText(tleEpochMjd(entry)) + " UTC of object " +
               std::to_string(entry.satNum) + "."});
}

// Initialises the model of an entry; prints the model's error and returns
// false when the element set cannot be propagated.
bool startModel(const TYPE_TLE& entry, Sgp4Gravity gravity, Sgp4Model& model) {
    // Only code 0 counts as a successful start; any other code is printed as the "SGP4 Model
    // Error" header and then as text at 0 minutes after the epoch.
    const std::int32_t code = model.init(tleMeanElements(entry), gravity);
    if (code == 0) return true;
    writeList({"# *** SGP4 Model Error ***", code});
    reportModelError(code, entry, 0.0);
    return false;
}

// The state (km, km/s) is beyond any orbit about the Earth.
bool unreasonable(const Sgp4State& s) {
    // These are the limits from the header, 500000 km and 80 km/s; a state at or beyond either one
    // is rejected even when the model returned code 0.
    return norm3(s.r) >= kTleMaxRadiusKm || norm3(s.v) >= kTleMaxSpeedKmPerSec;
}

// Turns km and km/s into canonical DU and VU by the inverse scale factors, keeping the MJD in
// column 0.
TleEphemerisRow canonicalRow(double mjd, const Sgp4State& s) {
    return {mjd, s.r[0] * kInverseDU, s.r[1] * kInverseDU, s.r[2] * kInverseDU,
            s.v[0] * kInverseVU, s.v[1] * kInverseVU, s.v[2] * kInverseVU};
}

// Solves the symmetric positive definite system n x = r (p unknowns, n row
// major) by Cholesky decomposition; false when n is not positive definite.
bool solveNormalEquations(std::vector<double> n, std::vector<double>& x, std::size_t p) {
    // n is taken by value, so the caller's matrix is not changed; the lower triangle is
    // overwritten with L and only the lower triangle is read. x holds r on entry and the solution
    // on return. For p 1, n [4] and r [8]: L is 2, y is 4 and x is 2.
    for (std::size_t j = 0; j < p; ++j) {
        double d = n[j * p + j];
        for (std::size_t k = 0; k < j; ++k) d -= n[j * p + k] * n[j * p + k];
        // The negated test also rejects a NaN pivot, not only zero or negative ones.
        if (!(d > 0.0)) return false;
        d = std::sqrt(d);
        n[j * p + j] = d;
        for (std::size_t i = j + 1; i < p; ++i) {
            double s = n[i * p + j];
            for (std::size_t k = 0; k < j; ++k) s -= n[i * p + k] * n[j * p + k];
            n[i * p + j] = s / d;
        }
    }
    for (std::size_t i = 0; i < p; ++i) {  // L y = r
        double s = x[i];
        for (std::size_t k = 0; k < i; ++k) s -= n[i * p + k] * x[k];
        x[i] = s / n[i * p + i];
    }
    // The unsigned index counts down from p - 1 to 0; i-- > 0 stops after 0 without wrapping
    // around.
    for (std::size_t i = p; i-- > 0;) {  // L^T x = y
        double s = x[i];
        for (std::size_t k = i + 1; k < p; ++k) s -= n[k * p + i] * x[k];
        x[i] = s / n[i * p + i];
    }
    return true;
}

// The fitted parameters of an entry, in the stored units.
constexpr std::size_t kFitParameters = 7;
using FitVector = std::array<double, kFitParameters>;
// Forward-difference steps in the stored units of each parameter, in the order of fitParameters:
// mean motion, eccentricity, inclination, node, perigee, anomaly, B*.
constexpr FitVector kFitSteps{1e-4, 1e-5, 1e-4, 1e-4, 1e-4, 1e-4, 1e-3};

FitVector fitParameters(const TYPE_TLE& e) {
    return {e.meanMotion, e.eccentricity, e.inclination, e.raan, e.argPerigee, e.meanAnomaly, e.bStar};
}

// The order of x must match fitParameters and kFitSteps; TLE_writeLines runs on the entry after
// the fields change.
void setFitParameters(TYPE_TLE& e, const FitVector& x) {
    e.meanMotion = x[0];
    e.eccentricity = x[1];
    e.inclination = x[2];
    e.raan = x[3];
    e.argPerigee = x[4];
    e.meanAnomaly = x[5];
    e.bStar = x[6];
    TLE_writeLines(e);
}

// Predicted states of a copy of `e` at the reference times, or false when the
// prediction failed.
bool predictAt(const TYPE_TLE& e, const std::vector<double>& times, std::vector<TleEphemerisRow>& rows) {
    // The copy starts with an empty store, so its rows come only from this prediction; it runs in
    // J2000 without saving or freeing, and with the default progress bar, so each call prints a
    // progress line.
    std::vector<TYPE_TLE> one{e};
    one[0].eph.clear();
    TLE_orbitPrediction(one, times, kTleToInertial, false, false);
    if (tleModuleState().tleStatus >= 1 || errorPending()) return false;
    // A series cut short by a model error or an unreasonable state leaves fewer rows than times;
    // that also counts as a failure here.
    if (one[0].eph.size() != times.size()) return false;
    rows = std::move(one[0].eph);
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------

CLS_CMD_PROGRESS::CLS_CMD_PROGRESS(std::int32_t total, std::int32_t width, std::string_view title)
    : total_(total), width_(width), title_(padText(title, 64)) {}

// Example: total 4, current 2, width 40 gives fraction 0.5, 20 fill and 20 empty characters and "
// 50.00%". A total of zero or less shows 100%. The clamp keeps the fill between 0 and width for a
// negative current.
std::string CLS_CMD_PROGRESS::barText() const {
    const double fraction = total_ > 0 ? static_cast<double>(current_) / total_ : 1.0;
    const auto filled = static_cast<std::int32_t>(std::clamp<long long>(std::llround(fraction * width_), 0, width_));
    // The constructor pads the title to 64 characters; trimming here drops that padding, so the
    // bar follows the title directly.
    std::string text(trimTrailingBlanks(title_));
    text += '[';
    text.append(static_cast<std::size_t>(filled), fill_);
    text.append(static_cast<std::size_t>(width_ - filled), empty_);
    text += "] ";
    text += fixedField(100.0 * fraction, 6, 2);
    text += '%';
    return text;
}

void CLS_CMD_PROGRESS::update(std::int32_t current) {
    // Only values above total are clamped; once current reaches total the line ends with a
    // newline, and until then a carriage return lets the next update overwrite it.
    current_ = std::min(current, total_);
    std::ostream& out = consoleStream();
    out << barText() << (current_ < total_ ? '\r' : '\n');
    out.flush();
}

// Example: 60000.5 is read as an MJD and 1.5 as days since epoch; the magnitude is tested, so
// -20000 also counts as an MJD.
bool isMjdTime(double value) { return std::abs(value) > kMjdThreshold; }

void TLE_orbitPrediction(std::vector<TYPE_TLE>& catalogue, const std::vector<double>& times, std::int32_t frameKind,
                         bool save, bool freeAfter, Sgp4Gravity gravity, bool showProgress) {
    CallScope scope("tlop");
    TleModuleState& state = tleModuleState();
    // The whole list is classified by its first value only, so MJDs and day offsets must not be
    // mixed.
    const bool mjdInput = !times.empty() && isMjdTime(times.front());
    const auto n = static_cast<std::int32_t>(catalogue.size());
    CLS_CMD_PROGRESS progress(n);
    for (std::int32_t i = 0; i < n; ++i) {
        TYPE_TLE& entry = catalogue[static_cast<std::size_t>(i)];
        // Passing i + 1 makes the last object fill the bar to 100% and end the line.
        if (showProgress) progress.update(i + 1);
        Sgp4Model model;
        // An element set that cannot start ends the whole call: earlier entries keep their new
        // stores and later ones are left untouched.
        if (!startModel(entry, gravity, model)) {
            state.tleStatus = kTlePropagationFailed;
            return;
        }
        const double epochMjd = tleEpochMjd(entry);
        std::vector<TleEphemerisRow> rows;
        rows.reserve(times.size());
        for (const double time : times) {
            // Day offsets become minutes by 1440 a day, so 0.5 days after the epoch is 720
            // minutes.
            const double minutes = mjdInput ? tleMinutesSinceEpoch(entry, time) : time * kMinutesPerDay;
            Sgp4State s;
            const std::int32_t code = model.propagate(minutes, s);
            // break ends only this object's series. The rows before the failure are still stored
            // and saved, and the loop goes on to the next object.
            if (code != 0 || unreasonable(s)) {
                writeList({code != 0 ? "WARNING: failed to calculate ephemeris. @TLE_orbitPrediction"
                                     : "WARNING: got an unreasonable ephemeris. @TLE_orbitPrediction"});
                writeList({"satNum = ", entry.satNum, "t = ", time});
                if (code != 0) reportModelError(code, entry, minutes);
                state.tleStatus = kTlePropagationFailed;
                break;
            }
            // The row time is always an MJD: the given one, or the epoch MJD plus the day offset.
            rows.push_back(canonicalRow(mjdInput ? time : epochMjd + time, s));
        }
        // A frame error during the J2000 conversion returns at once and skips the saving and
        // freeing of this entry.
        if (!storeRows(entry, std::move(rows), frameKind)) return;
        if (save) {
            std::string number = std::to_string(entry.satNum);
            // Numbers shorter than five digits are zero-padded on the left (123 becomes 00123);
            // longer numbers are kept as they are.
            if (number.size() < 5) number = std::string(5 - number.size(), '0') + number;
            TLE_saveEph(entry, "files/output/ephTLE/Eph_" + number + ".txt");
        }
        // The store is cleared after saving, so save with freeAfter leaves only the file.
        if (freeAfter) entry.eph.clear();
    }
}

void TLE_saveEph(const TYPE_TLE& entry, std::string_view fileNameText) {
    if (entry.eph.empty()) {
        writeList({"WARNING: no data in TLE%eph. @subroutine TLE_saveEph"});
        return;
    }
    const std::string fileName(trimTrailingBlanks(fileNameText));
    const std::unique_ptr<OutputFile> file = openOutput(fileName, "TLE_saveEph");
    std::ostream& out = file->stream();
    // Each line holds the epoch fields, which are the MJD followed by its date and time, and then
    // the state in km and km/s; TLE_readEph reads this layout back.
    for (const TleEphemerisRow& row : entry.eph) out << epochFields(row[0]) << stateFields(row) << '\n';
    file->commit();
}

void TLE_readEph(TYPE_TLE& entry, std::string_view fileNameText) {
    const std::string fileName(trimTrailingBlanks(fileNameText));
    // The store is cleared first, so an empty or unreadable file leaves it empty.
    entry.eph.clear();
    std::int32_t count = 0;
    get_lines_num(fileName, count);
    if (count <= 0) {
        writeList({"Warning: failed to read eph for TLE as file is empty."});
        writeList({"file name is " + fileName});
        return;
    }
    std::ifstream in(fileName);
    std::string line;
    std::int32_t lineNumber = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        // Blank lines are skipped but still counted, so the reported line number matches the file.
        if (trimBlanks(line).empty()) continue;
        // MJD, date, time, then six state values.
        std::istringstream fields(line);
        // The nine tokens split on whitespace are MJD, date, time and six state values. Tokens 1
        // and 2 are only required to be present and are not parsed; anything after the ninth token
        // is ignored.
        std::string token[9];
        double value[9] = {};
        bool good = true;
        for (int k = 0; k < 9; ++k) {
            if (!(fields >> token[k])) {
                good = false;
                break;
            }
            if (k == 1 || k == 2) continue;
            const auto number = parseFreeFormatReal(token[k]);
            if (!number) good = false;
            else value[k] = *number;
        }
        // A missing or malformed token on any line stops the run; the rows read so far are
        // discarded first.
        if (!good) {
            writeList({"error @subroutine TLE_readEph."});
            writeList({"file \"" + fileName + "\", line " + std::to_string(lineNumber) +
                       ": expected MJD, date, time and six state values."});
            entry.eph.clear();
            stopRun(kExitRunError);
        }
        // The file's km and km/s are turned back into canonical units; the MJD of column 0 is
        // taken as written.
        entry.eph.push_back({value[0], value[3] * kInverseDU, value[4] * kInverseDU, value[5] * kInverseDU,
                             value[6] * kInverseVU, value[7] * kInverseVU, value[8] * kInverseVU});
    }
}

void TLE_writeStateRecords(const TYPE_TLE& entry, std::string_view fileNameText,
                           const std::vector<double>* secondsSinceEpoch) {
    const std::string fileName(trimTrailingBlanks(fileNameText));
    const std::unique_ptr<OutputFile> file = openOutput(fileName, "TLE_writeStateRecords");
    std::ostream& out = file->stream();
    char buffer[64];
    // std::to_chars with no precision gives the shortest text that reads back to the same double.
    const auto put = [&](double x) {
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, x);
        out << ' ' << std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer));
    };
    // The entry's epoch as a whole MJD day and a second of day, the base for secondsSinceEpoch.
    const double epochDay = entry.epochJD - kMjdOffset;
    const double epochSeconds = entry.epochJDFraction * kSecondsPerDay;
    for (std::size_t k = 0; k < entry.eph.size(); ++k) {
        const TleEphemerisRow& row = entry.eph[k];
        double day = std::floor(row[0]);
        double seconds = (row[0] - day) * kSecondsPerDay;
        // Example: epochSeconds 80000 and an offset of 10000 s give a total of 90000, one whole
        // day, so the day is epochDay + 1 and the second is 3600. Rows beyond the vector's length
        // fall back to their MJD.
        if (secondsSinceEpoch != nullptr && k < secondsSinceEpoch->size()) {
            const double total = epochSeconds + (*secondsSinceEpoch)[k];
            const double wholeDays = std::floor(total / kSecondsPerDay);
            day = epochDay + wholeDays;
            seconds = total - wholeDays * kSecondsPerDay;
        }
        // The day is whole at this point (floor or epochDay plus whole days), so it is printed as
        // an integer.
        out << static_cast<long long>(day);
        put(seconds);
        for (int c = 1; c <= 3; ++c) put(row[c] * kDU);
        for (int c = 4; c <= 6; ++c) put(row[c] * kVU);
        out << '\n';
    }
    file->commit();
}

void TLE_savePV0(std::vector<TYPE_TLE>& catalogue, std::int32_t frameKind) {
    const std::unique_ptr<OutputFile> file = openOutput(kPv0File, "TLE_savePV0");
    std::ostream& out = file->stream();
    for (TYPE_TLE& entry : catalogue) {
        Sgp4Model model;
        // Unlike the prediction, this always uses the WGS-84 constants; a start failure ends the
        // loop, but the lines written so far are still committed.
        if (!startModel(entry, Sgp4Gravity::wgs84, model)) break;
        Sgp4State s;
        const std::int32_t code = model.propagate(0.0, s);
        const double epochMjd = tleEpochMjd(entry);
        // A failed or unreasonable epoch state is replaced by zeros, and that zero state is both
        // stored and written.
        if (code != 0 || unreasonable(s)) {
            writeList({code != 0 ? "WARNING: failed to calculate ephemeris. @TLE_orbitPrediction"
                                 : "WARNING: got an unreasonable ephemeris. @TLE_orbitPrediction"});
            writeList({"satNum = ", entry.satNum, "t = ", entry.epochJD + entry.epochJDFraction});
            s = Sgp4State{};
        }
        std::vector<TleEphemerisRow> rows{canonicalRow(epochMjd, s)};
        // For the inertial and TEME kinds the store becomes this one row; a frame error returns
        // without committing the file.
        if (!storeRows(entry, std::move(rows), frameKind)) return;
        // For any other frame kind the store is left as it was, so its first row is written if it
        // has one, and the TEME state if it has none.
        const TleEphemerisRow row = entry.eph.empty() ? canonicalRow(epochMjd, s) : entry.eph.front();
        std::string number = std::to_string(entry.satNum);
        if (number.size() < 5) number = std::string(5 - number.size(), '0') + number;
        // B* times kBallisticPerBStar is written as the ballistic coefficient in m^2/kg.
        out << "  " << number << epochFields(epochMjd) << stateFields(row) << "  "
            << fixedField(entry.bStar * kBallisticPerBStar, 18, 14) << '\n';
    }
    file->commit();
    writeList({"PV0s of TLEs are saved into ", "'files/output/TLEPV0.txt'. "});
}

void TLE_saveKepler0(std::vector<TYPE_TLE>& catalogue, bool save) {
    // The epoch states are always formed in J2000 and the PV0 file is always written, even when
    // save is false.
    TLE_savePV0(catalogue, kTleToInertial);
    if (errorPending()) return;
    for (TYPE_TLE& entry : catalogue) {
        for (TleEphemerisRow& row : entry.eph) {
            // Each row keeps its MJD; columns 1 to 6 become the elements from cart2kep: semi-major
            // axis in DU, eccentricity, then four angles in radians.
            const State6 kep = cart2kep({row[1], row[2], row[3], row[4], row[5], row[6]});
            std::copy(kep.begin(), kep.end(), row.begin() + 1);
        }
    }
    if (!save) return;
    const std::unique_ptr<OutputFile> file = openOutput(kKepler0File, "TLE_saveKepler0");
    std::ostream& out = file->stream();
    for (const TYPE_TLE& entry : catalogue) {
        if (entry.eph.empty()) continue;
        const TleEphemerisRow& row = entry.eph.front();
        std::string number = std::to_string(entry.satNum);
        if (number.size() < 5) number = std::string(5 - number.size(), '0') + number;
        // Semi-major axis is scaled to km and eccentricity is printed unscaled; inclination and
        // the remaining three angles are printed in degrees.
        out << "  " << number << epochFields(row[0]) << "  " << fixedField(row[1] * kDU, 18, 5) << "  "
            << fixedField(row[2], 18, 10) << "  " << fixedField(row[3] * kDegreesPerRadian, 18, 5);
        for (int c = 4; c <= 6; ++c) out << "  " << fixedField(row[c] * kDegreesPerRadian, 18, 10);
        out << '\n';
    }
    file->commit();
}

double TLE_fit(TYPE_TLE& entry, const std::vector<TleEphemerisRow>& reference) {
    std::vector<double> times;
    times.reserve(reference.size());
    for (const TleEphemerisRow& row : reference) times.push_back(row[0]);
    const std::size_t m = reference.size();
    // B* is fitted only when it is at least 1e-7; a smaller or negative B* keeps p at 6 and leaves
    // it fixed.
    const std::size_t p = entry.bStar < 1e-7 ? 6 : 7;
    double rms = 0.0;
    // An empty reference returns 0 and leaves the entry unchanged.
    if (m == 0) return rms;

    for (int iteration = 1; iteration <= 11; ++iteration) {
        std::vector<TleEphemerisRow> predicted;
        // Each of the up to 11 passes is one Gauss-Newton step: residuals, a finite-difference
        // Jacobian, then the normal equations. A failed prediction stops the loop and keeps the
        // previous rms.
        if (!predictAt(entry, times, predicted)) break;
        std::vector<double> b(6 * m);
        double sum = 0.0;
        for (std::size_t r = 0; r < m; ++r) {
            for (std::size_t c = 0; c < 6; ++c) {
                b[6 * r + c] = reference[r][c + 1] - predicted[r][c + 1];
                sum += b[6 * r + c] * b[6 * r + c];
            }
        }
        // rms is over all 6m components. Example: m = 2 with a squared sum of 0.12 gives sqrt(0.12
        // / 12) = 0.1.
        rms = std::sqrt(sum / static_cast<double>(6 * m));

        // Design matrix by forward differences, column by column.
        const FitVector x = fitParameters(entry);
        // A is 6m by p, row-major, with one row per residual component and one column per
        // parameter.
        std::vector<double> a(6 * m * p);
        for (std::size_t k = 0; k < p; ++k) {
            TYPE_TLE shifted = entry;
            FitVector xk = x;
            xk[k] += kFitSteps[k];
            setFitParameters(shifted, xk);
            std::vector<TleEphemerisRow> rowsK;
            // A failed perturbed prediction returns at once with this pass's rms; the entry keeps
            // the values set by the previous correction.
            if (!predictAt(shifted, times, rowsK)) {
                entry.eph.clear();
                return rms;
            }
            for (std::size_t r = 0; r < m; ++r) {
                for (std::size_t c = 0; c < 6; ++c) {
                    // Example: a change of 2e-6 DU for a mean-motion step of 1e-4 gives a
                    // derivative of 0.02.
                    a[(6 * r + c) * p + k] = (rowsK[r][c + 1] - predicted[r][c + 1]) / kFitSteps[k];
                }
            }
        }
        // Normal equations A^T A dx = A^T b.
        std::vector<double> normal(p * p, 0.0);
        // dx first collects A^T b as the right-hand side; solveNormalEquations replaces it with
        // the correction.
        std::vector<double> dx(p, 0.0);
        for (std::size_t row = 0; row < 6 * m; ++row) {
            const double* ar = &a[row * p];
            for (std::size_t i = 0; i < p; ++i) {
                dx[i] += ar[i] * b[row];
                for (std::size_t j = 0; j < p; ++j) normal[i * p + j] += ar[i] * ar[j];
            }
        }
        if (!solveNormalEquations(normal, dx, p)) {
            writeList({"WARNING: singular normal equations. @TLE_fit"});
            break;
        }
        // With p = 6 the last element of next keeps the current B*, because dx has only six
        // entries.
        FitVector next = x;
        double step = 0.0;
        for (std::size_t k = 0; k < p; ++k) {
            next[k] += dx[k];
            step += dx[k] * dx[k];
        }
        // An eccentricity pushed below zero is reset to 1e-10 so the model can still start.
        if (next[1] < 0.0) next[1] = 1e-10;
        setFitParameters(entry, next);
        // The rms tested is from before this correction, so the loop stops once the correction
        // norm is at most 1e-6 or the residuals are already at most 1e-5.
        if (std::sqrt(step) <= 1e-6 || rms <= 1e-5) break;
    }
    // The returned rms belongs to the elements as they were before the last correction was
    // applied.
    entry.eph.clear();
    return rms;
}

}  // namespace navlo
