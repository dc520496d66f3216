/*
 * Holds a satellite's ephemeris store, a vector of records each with a UTC epoch and six canonical
 * state components, and serves it at any epoch. The store is filled from an ephemeris file (whole
 * or as a window), from a caller's table, or by generating it over requested times with a
 * two-body, numerical, SGP4 or file-backed model. Each filler sets nEph_ and, where it completes,
 * reclassifies spacing_ with classifySpacing. getPV relies on that class to pick the bracketing
 * records by direct index or by binary search. interpolationPoints then chooses a four-point
 * window or a centred window with abscissae in seconds; sat_init empties the store and resets that
 * count to four.
 */
#include "objects/satellite.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "diagnostics/console.hpp"
#include "diagnostics/memory_pages.hpp"
#include "diagnostics/run_stop.hpp"
#include "diagnostics/text_fields.hpp"
#include "io/output_file.hpp"
#include "objects/ephemeris_file.hpp"
#include "numeric/canonical_units.hpp"
#include "numeric/interpolation.hpp"
#include "numeric/orbital_elements.hpp"
#include "numeric/vector_helpers.hpp"
#include "diagnostics/call_chain.hpp"
#include "propagation/propagator.hpp"
#include "propagation/tle_prediction.hpp"
#include "time/time_constants.hpp"

namespace navlo {

namespace {

// Positions closer than this to a record (in units of the record spacing)
// return the record itself.
constexpr double kExactNodeTolerance = 1e-12;
// Records count as equally spaced when each lies within this fraction of the
// spacing of the grid set by the first two records.
constexpr double kEqualSpacingTolerance = 1e-9;

// Each row of a file table holds UTC day, seconds of day, three position and three velocity
// components, in that order.
constexpr std::int32_t kRecordColumns = 8;

// A record's epoch from its first two columns, UTC day and seconds of day.
TYPE_T recordEpochOfRow(const double* row) {
    TYPE_T t;
    t.tType = kTimeUTC;
    t.day = row[0];
    t.sec = row[1];
    // Day 100 with 43200 s gives an mjd of 100.5; day and seconds are also kept apart so later
    // differences keep their resolution.
    t.mjd = row[0] + row[1] / kSecondsPerDay;
    return t;
}

// Columns 3 to 8 of an ephemeris file's record (km, km/s) in canonical units,
// in place.
void fileStateToCanonical(double* row) {
    // Must run exactly once per row: setEphFromFile and the readEphWindow sink convert before the
    // state is stored, and setEph copies without converting.
    for (int c = 2; c < 5; ++c) row[c] *= kInverseDU;
    for (int c = 5; c < 8; ++c) row[c] *= kInverseVU;
}

// The record nearest to and the record before a position m in units of the
// record spacing: round(m) and floor(m) as integers. Positions inside a store
// (0 <= m < 2^31) take the integer part directly (the fraction m - trunc(m) is
// exact, so the halfway case rounds up as std::round does); others, NaN
// among them, the library functions.
struct RecordPosition {
    std::int32_t nearest;
    std::int32_t before;
};

RecordPosition recordPositionOf(double m) {
    if (m >= 0.0 && m < 2147483647.0) {
        const auto whole = static_cast<std::int32_t>(m);
        // For example m = 2.5 gives whole 2 and fraction 0.5, so nearest is 3 and before is 2; m =
        // 2.4999 gives nearest 2.
        return {m - whole >= 0.5 ? whole + 1 : whole, whole};
    }
    return {static_cast<std::int32_t>(std::round(m)), static_cast<std::int32_t>(std::floor(m))};
}

// Writes two message lines and ends the run, so callers need no value after the call.
[[noreturn]] void stopWithLines(std::string_view first, std::string_view second) {
    writeList({first});
    writeList({second});
    stopRun(kExitRunError);
}

// Reports the routine and the requested epoch's mjd, then ends the run.
[[noreturn]] void stopOutsideStore(std::string_view routine, const TYPE_T& t) {
    writeList({std::string("error @function ") + std::string(routine) + "."});
    writeList({"ephemeris is not been prepared at t = ", t.mjd});
    stopRun(kExitRunError);
}

// A store of zero or one record counts as Equal. Equal needs a nonzero first spacing and every
// record within the tolerance of k times it, so an equally spaced descending store is Equal rather
// than Disordered. The negated comparisons make any NaN difference fail both tests. Epochs 0, 60,
// 120 s are Equal; 0, 60, 150 s are off the grid by 30 s and so Increasing; a repeated epoch makes
// the store Disordered.
TYPE_SATELLITE::Spacing classifySpacing(const std::vector<TYPE_EPHEMERIS>& records) {
    const std::size_t n = records.size();
    if (n < 2) return TYPE_SATELLITE::Spacing::Equal;
    const double h = timeDiff(records[1].t, records[0].t);
    bool equal = h != 0.0;
    bool increasing = true;
    for (std::size_t k = 1; k < n; ++k) {
        if (!(timeDiff(records[k].t, records[k - 1].t) > 0.0)) increasing = false;
        const double offGrid = timeDiff(records[k].t, records[0].t) - static_cast<double>(k) * h;
        if (!(std::abs(offGrid) <= kEqualSpacingTolerance * std::abs(h))) equal = false;
    }
    if (equal) return TYPE_SATELLITE::Spacing::Equal;
    return increasing ? TYPE_SATELLITE::Spacing::Increasing : TYPE_SATELLITE::Spacing::Disordered;
}

// Interpolates the six components of records [start, start + count) at t.
State6 interpolateRecords(const std::vector<TYPE_EPHEMERIS>& records, std::int32_t start, std::int32_t count,
                          const TYPE_T& t) {
    // Abscissae are the records' mjd values.
    return interpolateState(
        start, count, t.mjd, [&](std::int32_t j) { return records[j].t.mjd; },
        [&](std::int32_t j) { return records[j].state.data(); });
}

// Interpolates the six components of records [start, start + count) at t with
// abscissae in seconds from the window's first record (taken from the whole
// days and seconds, so that epochs keep sub-microsecond resolution).
State6 interpolateRecordsInSeconds(const std::vector<TYPE_EPHEMERIS>& records, std::int32_t start,
                                   std::int32_t count, const TYPE_T& t) {
    // Sized for the largest window, so count must not exceed kMaxInterpolationPoints; getPV only
    // reaches this with counts in range.
    std::array<double, kMaxInterpolationPoints> x{};
    std::array<double, kMaxInterpolationPoints> y{};
    const TYPE_T& origin = records[start].t;
    for (std::int32_t l = 0; l < count; ++l) x[l] = timeDiff(records[start + l].t, origin) * kSecondsPerDay;
    const double q = timeDiff(t, origin) * kSecondsPerDay;
    State6 result{};
    for (int c = 0; c < 6; ++c) {
        for (std::int32_t l = 0; l < count; ++l) y[l] = records[start + l].state[c];
        // One evaluation point, q, per state component.
        lagrange(count, x.data(), y.data(), 1, &q, &result[c]);
    }
    return result;
}

// First of `points` consecutive records of an n-record table around the
// bracketing pair (o, o + 1): centred on the pair, shifted inside the table.
std::int32_t centredWindowStart(std::int32_t o, std::int32_t points, std::int32_t n) {
    // With points = 10 and o = 20 in 100 records the start is 16, so the pair sits at window
    // positions 4 and 5; o = 1 clamps to 0 and o = 98 clamps to 90. points must not exceed n, or
    // the clamp bounds invert.
    const std::int32_t start = o - (points / 2 - 1);
    return std::clamp<std::int32_t>(start, 0, n - points);
}

}  // namespace

// The order here must match the order setSwitchBlock unpacks.
std::array<std::int32_t, 8> TYPE_SATELLITE::switchBlock() const {
    return {tesseral, moonGravity, moonTides, sunGravity, sunTides, SRP, drag, postNewton};
}

void TYPE_SATELLITE::setSwitchBlock(const std::array<std::int32_t, 8>& s) {
    tesseral = s[0];
    moonGravity = s[1];
    moonTides = s[2];
    sunGravity = s[3];
    sunTides = s[4];
    SRP = s[5];
    drag = s[6];
    postNewton = s[7];
}

void TYPE_SATELLITE::sat_init(const TYPE_T& initialEpoch, const State6& elements, const SatInitOptions& options) {
    // Only options that are present overwrite a field; the others keep the values they held.
    if (options.number) number = *options.number;
    if (options.name) name = padText(*options.name, kObjectNameLength);
    if (options.eleType) eleType = *options.eleType;
    if (options.propagator) propagator = padText(*options.propagator, kPropagatorNameLength);
    if (options.Cd) Cd = *options.Cd;
    if (options.areaMassDrag) areaMassDrag = *options.areaMassDrag;
    if (options.F107) F107 = *options.F107;
    if (options.Ap) Ap = *options.Ap;
    if (options.reflectivity) reflectivity = *options.reflectivity;
    if (options.areaMassSRP) areaMassSRP = *options.areaMassSRP;
    if (options.gravityOrder) gravityOrder = *options.gravityOrder;
    if (options.switches) setSwitchBlock(*options.switches);

    epoch = initialEpoch;
    // The elements are taken to canonical Keplerian first, then converted into the element type in
    // force after the options above.
    const State6 kep = kepToCanonical(elements);
    switch (eleType) {
        case kEleKeplerian: state = kep; break;
        case kEleCartesian: state = kep2cart(kep); break;
        case kEleNonSingular: state = kep2ns(kep); break;
        // An unknown element type leaves state as it was and only warns.
        default:
            writeList({" >_< warning@sat_init"});
            writeList({"unaccepted eleType, eleType = ", eleType});
            break;
    }
    // The store is emptied and released, so an earlier ephemeris never outlives a new initial
    // state.
    nEph_ = 0;
    ephemeris.clear();
    ephemeris.shrink_to_fit();
    spacing_ = Spacing::Equal;
    interpolationPoints = 4;
}

void TYPE_SATELLITE::setEph(std::int32_t newEleType, std::int32_t n, const std::vector<double>& data) {
    // A negative count is treated as zero, giving an empty store.
    const std::int32_t count = std::max<std::int32_t>(n, 0);
    reserveStore(static_cast<std::size_t>(count));
    ephemeris.assign(static_cast<std::size_t>(count), TYPE_EPHEMERIS{});
    for (std::int32_t k = 0; k < count; ++k) {
        // data must hold at least count rows of eight values, already in canonical units.
        const double* row = data.data() + static_cast<std::size_t>(k) * kRecordColumns;
        TYPE_EPHEMERIS& record = ephemeris[k];
        record.t = recordEpochOfRow(row);
        std::copy(row + 2, row + 8, record.state.begin());
    }
    // The caller's element type labels the copied states; setEph does not convert them.
    eleType = newEleType;
    nEph_ = count;
    spacing_ = classifySpacing(ephemeris);
}

void TYPE_SATELLITE::reserveStore(std::size_t count) {
    // Only when too small is the store replaced by a fresh vector, discarding any records it held;
    // otherwise nothing changes and callers clear or assign it themselves.
    if (ephemeris.capacity() < count) {
        // A fresh store of a whole file or window: its pages in one call.
        ephemeris = std::vector<TYPE_EPHEMERIS>();
        ephemeris.reserve(count);
        // Pages are populated over the whole reserved capacity, not just the expected count.
        populatePagesForWriting(ephemeris.data(), ephemeris.capacity() * sizeof(TYPE_EPHEMERIS));
    }
}

bool TYPE_SATELLITE::readEphWindow(const std::string& fileName, const EpochOfRecord& spanFirst,
                                   const EpochOfRecord& spanLast, std::int32_t margin) {
    // Emptied first so the sink's emplace_back appends from an empty store.
    ephemeris.clear();
    nEph_ = 0;
    // Each record straight into the store, through the conversions
    // setEphFromFile and setEph make (the same values to the bit).
    const EphemerisRecordSink sink{[this](std::size_t expectedCount) { reserveStore(expectedCount); },
                                   [this](const double* row) {
                                       std::array<double, kRecordColumns> canonical;
                                       std::copy(row, row + kRecordColumns, canonical.begin());
                                       fileStateToCanonical(canonical.data());
                                       TYPE_EPHEMERIS& record = ephemeris.emplace_back();
                                       record.t = recordEpochOfRow(canonical.data());
                                       std::copy(canonical.begin() + 2, canonical.end(), record.state.begin());
                                   }};
    // The sink's first callback reserves from the expected count; the second converts and appends
    // one row.
    const auto count = readEphemerisFileWindow(fileName, spanFirst, spanLast, margin, sink);
    // A failed read leaves an empty store, nEph_ of 0 and the previous spacing class, and reports
    // false.
    if (!count) {
        ephemeris.clear();
        return false;
    }
    eleType = kEleCartesian;
    nEph_ = *count;
    spacing_ = classifySpacing(ephemeris);
    interpolationPoints = 4;
    return true;
}

void TYPE_SATELLITE::readEph(std::string_view fileNameText) {
    // Trailing blanks are trimmed before the name reaches the file reader and the error messages.
    const std::string fileName(trimTrailingBlanks(fileNameText));
    setEphFromFile(readEphemerisFile(fileName), fileName);
}

void TYPE_SATELLITE::setEphFromFile(EphemerisFileRecords records, const std::string& fileName) {
    const std::int32_t n = records.count;
    // The record count is checked before any row is converted.
    if (n < 4) {
        stopBadEphemerisFile(fileName, "holds " + std::to_string(n) + " records; at least four are needed.");
    }
    // The table belongs to this call's records, so converting it in place touches no caller data.
    std::vector<double>& table = records.values;
    for (std::int32_t k = 0; k < n; ++k) {
        fileStateToCanonical(table.data() + static_cast<std::size_t>(k) * kRecordColumns);
    }
    setEph(kEleCartesian, n, table);
    // Set after setEph, since a file store always starts with four-point interpolation.
    interpolationPoints = 4;
}

State6 TYPE_SATELLITE::getPV(const TYPE_T& t) const {
    // An empty store and a Disordered one stop the run rather than return a state.
    if (ephemeris.empty() || nEph_ <= 0) {
        stopWithLines("error @function getPV.",
                      "ephemeris is not been prepared, please execute orbit prediction first.");
    }
    if (spacing_ == Spacing::Disordered) {
        stopWithLines("error @function getPV.", "ephemeris epochs are not in increasing order.");
    }
    const std::int32_t n = nEph_;
    const double d1 = timeDiff(t, ephemeris[0].t);
    const double dn = timeDiff(t, ephemeris[n - 1].t);
    // A descending equal store flips the range test: t must then lie between the last and first
    // epochs.
    const bool backwards = n >= 2 && timeDiff(ephemeris[1].t, ephemeris[0].t) < 0.0;
    // Any t outside the store stops the run; the two ends themselves are allowed.
    if (backwards ? (d1 > 0.0 || dn < 0.0) : (d1 < 0.0 || dn > 0.0)) stopOutsideStore("getPV", t);
    // A single record is returned for its own epoch without interpolation.
    if (n == 1) return ephemeris[0].state;

    std::int32_t o = 0;  // record before t, 0-based
    if (spacing_ == Spacing::Equal) {
        // For a descending store d1 and the spacing are both negative, so m stays positive. With a
        // 60 s spacing and t 150 s after the first record, m = 2.5 and o becomes 2.
        const double m = d1 / timeDiff(ephemeris[1].t, ephemeris[0].t);
        const RecordPosition position = recordPositionOf(m);
        // Clamped because m can land a rounding step past the last record.
        const std::int32_t nearest = std::clamp<std::int32_t>(position.nearest, 0, n - 1);
        // A record within 1e-12 of a spacing, or one whose epoch t is exactly (a record may sit
        // a hair off the grid of the first two), is returned as it is.
        if (std::abs(m - nearest) <= kExactNodeTolerance || timeDiff(t, ephemeris[nearest].t) == 0.0) {
            return ephemeris[nearest].state;
        }
        // t = 120 s in that grid instead gives m = 2 and returns record 2 above.
        o = std::clamp<std::int32_t>(position.before, 0, n - 1);
    } else {
        // Unequal spacing: the bracketing pair by binary search.
        std::int32_t lo = 0;
        std::int32_t hi = n - 1;
        // Keeps the epoch at lo no later than t and the one at hi later than t, except at the last
        // record, until hi = lo + 1.
        while (hi - lo > 1) {
            const std::int32_t mid = lo + (hi - lo) / 2;
            if (timeDiff(t, ephemeris[mid].t) >= 0.0) lo = mid;
            else hi = mid;
        }
        // The tolerance is relative to this pair's spacing, as in the equal case.
        const double m = timeDiff(t, ephemeris[lo].t) / timeDiff(ephemeris[hi].t, ephemeris[lo].t);
        if (m <= kExactNodeTolerance) return ephemeris[lo].state;
        if (m >= 1.0 - kExactNodeTolerance) return ephemeris[hi].state;
        o = lo;
    }
    // Any other count from 2 to kMaxInterpolationPoints uses the centred seconds window; four and
    // any count out of range fall through to the four-point path.
    if (interpolationPoints != 4 && interpolationPoints >= 2 && interpolationPoints <= kMaxInterpolationPoints) {
        // Capped at n so the window fits the store and centredWindowStart's clamp stays ordered.
        const std::int32_t points = std::min(interpolationPoints, n);
        return interpolateRecordsInSeconds(ephemeris, centredWindowStart(o, points, n), points, t);
    }
    // With fewer than four records every record joins one polynomial.
    if (n < 4) return interpolateRecords(ephemeris, 0, n, t);
    // The window start comes from fourNodeWindowStart, given the bracketing record and the store
    // size.
    return interpolateRecords(ephemeris, fourNodeWindowStart(o, n), 4, t);
}

// Converts a state held in the satellite's element type to cartesian.
State6 TYPE_SATELLITE::cartesianOf(const State6& pv) const {
    switch (eleType) {
        case kEleKeplerian: return kep2cart(pv);
        case kEleNonSingular: return ns2cart(pv);
        case kEleEquinoctial: return eq2cart(pv);
        default: return pv;  // cartesian already (no conversion is defined for other codes)
    }
}

void TYPE_SATELLITE::generateEphemeris(const std::vector<TYPE_T>& times, const EphemerisProgress& progress) {
    // The model is chosen by the trimmed propagator name; an unknown name leaves the store as it
    // was.
    const std::string_view method = trimTrailingBlanks(propagator);
    if (method == "numerical") {
        generateEphemerisNumerical(times, progress);
        return;
    }
    if (method == "two-body") {
        const std::int32_t n = static_cast<std::int32_t>(times.size());
        ephemeris.assign(times.size(), TYPE_EPHEMERIS{});
        nEph_ = n;
        // For a cartesian element type the state is first turned into Keplerian elements, and each
        // result is turned back.
        const State6 start = eleType == kEleCartesian ? cart2kep(state) : state;
        // Mean motion follows from the semi-major axis in element 0; a = 1 in canonical units
        // gives kMeanMotionPerDay itself.
        const double meanMotion = kMeanMotionPerDay / std::pow(start[0], 1.5);  // rad/day
        for (std::int32_t k = 0; k < n; ++k) {
            State6 advanced = start;
            // Only element 5 advances, linearly in days from the epoch, kept below two pi; the
            // other elements stay fixed.
            advanced[5] = std::fmod(start[5] + meanMotion * timeDiff(times[k], epoch), kTwoPi);
            ephemeris[k].t = times[k];
            ephemeris[k].state = eleType == kEleCartesian ? kep2cart(advanced) : advanced;
        }
        spacing_ = classifySpacing(ephemeris);
        return;
    }
    if (method == "SGP4") {
        // Without an element set only a message is written; with one, the result of
        // generateEphemerisSgp4 is not checked.
        if (!elementSet) writeList({"unfinished part! @generateEphemerisSGP4"});
        else generateEphemerisSgp4(times);
    }
    if (method == "ephemeris") generateEphemerisFromFile(times);
}

namespace {

// A J2000 cartesian state in the satellite's element type.
State6 inElementType(const State6& cartesian, std::int32_t eleType) {
    switch (eleType) {
        case kEleKeplerian: return cart2kep(cartesian);
        case kEleNonSingular: return cart2ns(cartesian);
        case kEleEquinoctial: return ns2eq(cart2ns(cartesian));
        default: return cartesian;
    }
}

}  // namespace

bool TYPE_SATELLITE::generateEphemerisFromFile(const std::vector<TYPE_T>& times) {
    // Without a file ephemeris the store is untouched and false is returned.
    if (!fileEphemeris) return false;
    ephemeris.assign(times.size(), TYPE_EPHEMERIS{});
    nEph_ = static_cast<std::int32_t>(times.size());
    for (std::size_t k = 0; k < times.size(); ++k) {
        const State6 cart = fileEphemeris->getCartesianPV(times[k]);
        ephemeris[k].t = times[k];
        // The file's cartesian state is converted into the satellite's element type.
        ephemeris[k].state = inElementType(cart, eleType);
    }
    spacing_ = classifySpacing(ephemeris);
    return true;
}

bool TYPE_SATELLITE::generateEphemerisSgp4(const std::vector<TYPE_T>& times) {
    if (!elementSet) return false;
    std::vector<double> mjds(times.size());
    for (std::size_t k = 0; k < times.size(); ++k) mjds[k] = times[k].mjd;
    // The element set is copied into a one-entry list with its rows cleared, so the prediction
    // fills only fresh rows for these times.
    std::vector<TYPE_TLE> one{*elementSet};
    one[0].eph.clear();
    TLE_orbitPrediction(one, mjds, kTleToInertial, false, false, Sgp4Gravity::wgs84, false);
    // The TLE module status is cleared after each prediction.
    tleModuleState().tleStatus = 0;
    // A pending error returns false before the store is touched.
    if (errorPending()) return false;
    const auto n = static_cast<std::int32_t>(times.size());
    ephemeris.assign(times.size(), TYPE_EPHEMERIS{});
    nEph_ = n;
    const std::vector<TleEphemerisRow>& rows = one[0].eph;
    for (std::size_t k = 0; k < times.size(); ++k) {
        ephemeris[k].t = times[k];
        // Missing rows leave zero states but keep the requested epochs.
        if (k >= rows.size()) continue;  // after a model failure: zero states
        // Columns 1 to 6 of a row give the cartesian state.
        const State6 cart{rows[k][1], rows[k][2], rows[k][3], rows[k][4], rows[k][5], rows[k][6]};
        ephemeris[k].state = inElementType(cart, eleType);
    }
    spacing_ = classifySpacing(ephemeris);
    return true;
}

void TYPE_SATELLITE::generateEphemerisNumerical(const std::vector<TYPE_T>& times,
                                                const EphemerisProgress& progress) {
    State6 current{};  // non-singular elements
    switch (eleType) {
        // Propagation always runs in non-singular elements, whatever element type the satellite
        // holds.
        case kEleKeplerian: current = kep2ns(state); break;
        case kEleCartesian: current = cart2ns(state); break;
        case kEleNonSingular: current = state; break;
        case kEleEquinoctial: current = eq2ns(state); break;
        default:
            writeList({"Error: unfinished part! @subroutine generateEphemeris."});
            // An element type without a conversion ends the run.
            stopRun(kExitRunError);
    }
    const auto n = static_cast<std::int32_t>(times.size());
    ephemeris.assign(times.size(), TYPE_EPHEMERIS{});
    nEph_ = n;
    TYPE_T previous = epoch;
    bool fallen = false;  // the low-orbit limit was reached: zero states from here on
    for (std::int32_t k = 0; k < n; ++k) {
        TYPE_EPHEMERIS& record = ephemeris[k];
        record.t = times[k];
        if (!fallen) {
            State6 next{};
            // Each step runs from the previous requested time, or from the epoch at first, to this
            // one, so the times are reached in the given order.
            propagate(switchBlock(), gravityOrder, Cd, areaMassDrag, F107, Ap, reflectivity, areaMassSRP,
                      kPropNonSingular, *this, current, previous.mjd, timeDiff(times[k], previous), next);
            // An all-zero result marks the low-orbit limit; no further steps are taken.
            fallen = next == State6{};
            current = next;
            previous = times[k];
        }
        if (fallen) {
            record.state = State6{};
        } else {
            switch (eleType) {
                case kEleKeplerian: record.state = ns2kep(current); break;
                case kEleCartesian: record.state = ns2cart(current); break;
                case kEleEquinoctial: record.state = ns2eq(current); break;
                default: record.state = current; break;
            }
        }
        // Progress is reported after every record, as records done and records in all.
        if (progress) progress(k + 1, n);
    }
    spacing_ = classifySpacing(ephemeris);
}

void TYPE_SATELLITE::saveEph(std::int32_t kind, std::string_view fileNameText, std::optional<bool> freeAfter) {
    // An empty store only warns, and no file is opened.
    if (nEph_ == 0) {
        writeList({"WARNIG:: failed to save ephemeris as this%nEph_ = 0. "});
        return;
    }
    if (ephemeris.empty()) {
        writeList({"WARNING:: failed to save ephemeris as this%ephemeris", " has not been allocated. "});
        return;
    }
    const std::string fileName(trimTrailingBlanks(fileNameText));
    OutputFile out(fileName, "ephemeris file", [](const OutputFailure& failure) {
        // Only a failure to create the file stops here with this message; other faults are left to
        // OutputFile.
        if (failure.fault != OutputFault::Create) return;  // the common message
        writeList({"error @subroutine saveEph."});
        writeList({"cannot open file \"" + failure.fileName + "\""});
        writeList({"for writing."});
        stopRun(kExitRunError);
    });
    out.open();

    enum class Layout { Keplerian, Cartesian, NonSingular, Unfinished, Unfinishedd };
    Layout layout = Layout::Unfinished;
    // Only Keplerian (kinds 1 and 2) and non-singular (kinds 1 to 3) element types have a layout;
    // another element type gives Unfinished and another kind Unfinishedd.
    if (eleType == kEleKeplerian) {
        layout = kind == 1 ? Layout::Keplerian : kind == 2 ? Layout::Cartesian : Layout::Unfinishedd;
    } else if (eleType == kEleNonSingular) {
        layout = kind == 1 ? Layout::Keplerian
                 : kind == 2 ? Layout::Cartesian
                 : kind == 3 ? Layout::NonSingular
                             : Layout::Unfinishedd;
    }
    if (layout == Layout::Unfinished) writeList({"unfinished part!"});
    if (layout == Layout::Unfinishedd) writeList({"unfinishedd part!"});

    // With either unfinished layout no record lines are written, yet the file is still committed.
    if (layout != Layout::Unfinished && layout != Layout::Unfinishedd) {
        const std::string gap(3, ' ');
        for (std::int32_t k = 0; k < nEph_; ++k) {
            const TYPE_EPHEMERIS& record = ephemeris[k];
            // A fractional day count is carried into the seconds so that no time is lost.
            const double wholeDay = intPart(record.t.day);
            // Day 100.25 with 0 s is written as day 100 and 21600 s.
            const double seconds = record.t.sec + (record.t.day - wholeDay) * kSecondsPerDay;
            std::string line = fixedField(wholeDay, 8, 1) + gap + fixedField(seconds, 18, 10);
            // Non-singular records are turned into Keplerian elements first, which the first two
            // layouts need.
            const State6 kep = eleType == kEleNonSingular ? ns2kep(record.state) : record.state;
            if (layout == Layout::Keplerian) {
                const State6 e = kepToExternal(kep);
                line += gap + fixedField(e[0], 18, 3) + gap + fixedField(e[1], 13, 10);
                for (int c = 2; c < 6; ++c) line += gap + fixedField(e[c], 18, 12);
            } else if (layout == Layout::Cartesian) {
                const State6 e = cartToExternal(kep2cart(kep));
                for (int c = 0; c < 3; ++c) line += gap + fixedField(e[c], 20, 6);
                for (int c = 3; c < 6; ++c) line += gap + fixedField(e[c], 18, 7);
            } else {
                const State6& ns = record.state;
                // Element 0 is scaled back to km and elements 1, 2 and 5 to degrees; elements 3
                // and 4 are written as stored.
                line += gap + fixedField(ns[0] * kDU, 20, 7);
                line += gap + fixedField(ns[1] * kDegreesPerRadian, 20, 10);
                line += gap + fixedField(ns[2] * kDegreesPerRadian, 20, 10);
                line += gap + fixedField(ns[3], 20, 10);
                line += gap + fixedField(ns[4], 20, 10);
                line += gap + fixedField(ns[5] * kDegreesPerRadian, 20, 10);
            }
            out.writeLine(line);
        }
    }
    out.commit();
    // The store is released after saving unless freeAfter is given as false.
    if (!freeAfter.value_or(true)) return;
    ephemeris.clear();
    ephemeris.shrink_to_fit();
    nEph_ = 0;
}

void TYPE_SATELLITE::show() const {
    const std::string rule(62, '-');
    writeList({rule});
    writeList({"satellite number: ", number});
    writeList({"name: ", std::string(trimTrailingBlanks(name))});
    writeList({"initial epoch: ", epoch.show()});
    // The initial cartesian state is printed only for a non-singular element type.
    if (eleType == kEleNonSingular) {
        const State6 cart = cartToExternal(kep2cart(ns2kep(state)));
        // km to the millimetre and km/s to the micrometre per second, on one line each.
        writeText("  initial position(km, J2000): " + fixedField(cart[0], 16, 6) + fixedField(cart[1], 16, 6) +
                  fixedField(cart[2], 16, 6));
        writeText("  initial velocity(km/s, J2000): " + fixedField(cart[3], 15, 9) + fixedField(cart[4], 15, 9) +
                  fixedField(cart[5], 15, 9));
    }
    writeList({"propagator: ", std::string(trimTrailingBlanks(propagator))});
    if (fileEphemeris) writeList({"ephemeris file: ", fileEphemerisName});
    writeList({"------dynamic model------"});
    writeList({"gravity order = ", gravityOrder});
    // Each force is listed only when its switch equals 1; tesseral harmonics are always reported,
    // included or excluded.
    writeList({tesseral == 1 ? "include tesseral harmonics" : "exclude tesseral harmonics"});
    if (moonGravity == 1) writeList({"gravity of the moon"});
    if (sunGravity == 1) writeList({"gravity of the sun"});
    if (moonTides == 1) writeList({"solid Earth tides induced by the Moon"});
    if (sunTides == 1) writeList({"solid Earth tides induced by the Sun"});
    if (drag == 1) writeList({"atmospherical drag"});
    if (SRP == 1) writeList({"solar radiative pressure(SRP)"});
    if (postNewton == 1) writeList({"post-Newton effect"});
    writeList({"-------------------------"});
    writeList({rule});
}

}  // namespace navlo
