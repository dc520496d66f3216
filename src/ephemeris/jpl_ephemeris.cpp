/*
 * Reads a little-endian JPL binary ephemeris file one fixed-size record at a time and evaluates
 * its Chebyshev coefficients into positions, velocities, nutations and librations. All functions
 * share the single JplEphemerisState from jplEphemeris(): the open stream, the parsed header, the
 * data record in memory and the Chebyshev term cache. setJplEphemerisFile clears that state, and
 * the header is then read on first use by jplConstantValue, jplEphemerisSpanJd, STATE or
 * bodyRelativeStateTwoPart. STATE splits the date, chooses and checks a data record, interpolates
 * the requested items and scales them; bodyRelativeStateTwoPart turns it into barycentric states
 * and subtracts centre from target. Each failure writes a message line and ends the run through
 * stopRun.
 */
#include "ephemeris/jpl_ephemeris.hpp"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "io/data_folder.hpp"
#include "diagnostics/console.hpp"
#include "diagnostics/run_stop.hpp"
#include "diagnostics/text_fields.hpp"
#include "time/time_constants.hpp"

namespace navlo {

// The file's values are read by copying their bytes: the host must share the
// file's little-endian byte order.
static_assert(std::endian::native == std::endian::little,
              "the JPL ephemeris reader expects a little-endian host (the file is little-endian)");
// readValue copies 8-byte doubles and 4-byte integers from fixed header offsets, so any other
// sizes would misread every field after the first.
static_assert(sizeof(double) == 8 && sizeof(std::int32_t) == 4);

namespace {

// Byte offsets of the header fields in record 1.
constexpr std::size_t kTitleOffset = 0;
// The three title lines sit back to back from offset 0, 84 bytes each.
constexpr std::size_t kTitleLineLength = 84;
constexpr std::size_t kNamesOffset = 252;
constexpr std::size_t kNameLength = 6;
// Three doubles start here: first Julian date, last Julian date and days per record, read at +0,
// +8 and +16.
constexpr std::size_t kSpanOffset = 2652;
constexpr std::size_t kConstantCountOffset = 2676;
constexpr std::size_t kAuOffset = 2680;
constexpr std::size_t kEmratOffset = 2688;
// Twelve pointer triples of three int32 values each, 12 bytes apart; the libration triple at
// kLibrationOffset becomes the thirteenth entry.
constexpr std::size_t kPointersOffset = 2696;
constexpr std::size_t kDeNumberOffset = 2840;
constexpr std::size_t kLibrationOffset = 2844;
constexpr std::size_t kExtraNamesOffset = 2856;
// Constant names 1..400 are read from kNamesOffset and later names from kExtraNamesOffset.
constexpr std::int32_t kNamesInFirstBlock = 400;


using RecordBytes = std::array<char, kJplRecordBytes>;

// memcpy reads a value at any byte offset without alignment or aliasing problems; byte order is
// covered by the static_assert above.
template <typename T>
T readValue(const RecordBytes& bytes, std::size_t offset) {
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

// Writes the line naming the file and ends the run.
[[noreturn]] void stopNamingFile(const JplEphemerisState& s, const std::string& reason) {
    writeText(" ***  JPL ephemeris file: " + s.fileName);
    stopRun(kExitRunError, "JPL ephemeris: " + reason + " (" + s.fileName + ")");
}

[[noreturn]] void stopMalformed(const JplEphemerisState& s, const std::string& what) {
    writeText(" *****  MALFORMED JPL EPHEMERIS FILE: " + what + "  *****");
    stopNamingFile(s, what);
}

// Records are numbered from 1, so record n starts at byte (n - 1) * kJplRecordBytes. clear() comes
// first so that an end-of-file state left by an earlier read does not make the seek fail; a short
// read returns false.
bool readRecord(JplEphemerisState& s, std::int32_t recordNumber, char* destination) {
    s.file.clear();
    s.file.seekg(static_cast<std::streamoff>(recordNumber - 1) * kJplRecordBytes, std::ios::beg);
    if (!s.file) return false;
    s.file.read(destination, kJplRecordBytes);
    return static_cast<bool>(s.file) && s.file.gcount() == kJplRecordBytes;
}

// Components of an item: 2 for nutations (item 12), 3 otherwise.
std::int32_t componentCountOfItem(std::size_t itemIndex) { return itemIndex == 11 ? 2 : 3; }

// Plausible header spans: Julian dates within a few hundred thousand years
// of the present, records of at most 1000 days and at most ten million of
// them, so that every record number fits its 32-bit counter.
constexpr double kJplEarliestJd = -1.0e8;
constexpr double kJplLatestJd = 1.0e8;
constexpr double kJplLongestRecordDays = 1000.0;
constexpr double kJplMostRecords = 1.0e7;

// Conditions are written as negated comparisons so that NaN header values fail them as well.
void checkHeader(const JplEphemerisState& s) {
    if (!std::isfinite(s.firstJd) || !std::isfinite(s.lastJd) || !(s.firstJd < s.lastJd) ||
        s.firstJd < kJplEarliestJd || s.lastJd > kJplLatestJd)
        stopMalformed(s, "bad span of Julian dates");
    if (!std::isfinite(s.daysPerRecord) || !(s.daysPerRecord > 0.0) || s.daysPerRecord > kJplLongestRecordDays)
        stopMalformed(s, "bad number of days per record");
    if (!((s.lastJd - s.firstJd) / s.daysPerRecord <= kJplMostRecords))
        stopMalformed(s, "span of more than 10000000 records");
    if (s.constantCount < 0 || s.constantCount > kJplRecordValues)
        stopMalformed(s, "bad number of constants " + std::to_string(s.constantCount));
    if (!(s.auKm > 0.0) || !std::isfinite(s.auKm)) stopMalformed(s, "bad astronomical unit");
    if (!(s.earthMoonMassRatio > 0.0) || !std::isfinite(s.earthMoonMassRatio))
        stopMalformed(s, "bad Earth/Moon mass ratio");
    for (std::size_t i = 0; i < s.pointers.size(); ++i) {
        const JplItemPointer& p = s.pointers[i];
        if (p.coefficientCount == 0) continue;
        // The last used value index is computed in long long so that a large coefficient or
        // sub-interval count cannot overflow; e.g. first 3, 14 coefficients, 3 components, 4
        // sub-intervals gives 170, which must not exceed kJplRecordValues.
        const long long last = static_cast<long long>(p.firstIndex) - 1 +
                               static_cast<long long>(p.coefficientCount) * componentCountOfItem(i) *
                                   static_cast<long long>(p.subIntervalCount);
        if (p.coefficientCount < 0 || p.coefficientCount > kJplMaxCoefficients || p.subIntervalCount < 1 ||
            p.firstIndex < 1 || last > kJplRecordValues)
            stopMalformed(s, "bad pointer table entry of item " + std::to_string(i + 1));
    }
}

// Reopens the file and parses records 1 and 2; headerRead then stays true until
// setJplEphemerisFile resets it.
void readHeader(JplEphemerisState& s) {
    s.file.close();
    s.file.clear();
    s.file.open(dataFilePath(s.fileName), std::ios::binary | std::ios::in);
    if (!s.file.is_open()) {
        writeText(" *****  CANNOT OPEN THE JPL EPHEMERIS FILE  *****");
        stopNamingFile(s, "cannot open the file");
    }
    RecordBytes header{};
    if (!readRecord(s, 1, header.data())) stopMalformed(s, "header record 1 is missing or short");

    for (std::size_t line = 0; line < 3; ++line)
        s.title[line] = std::string(header.data() + kTitleOffset + line * kTitleLineLength, kTitleLineLength);
    s.firstJd = readValue<double>(header, kSpanOffset);
    s.lastJd = readValue<double>(header, kSpanOffset + 8);
    s.daysPerRecord = readValue<double>(header, kSpanOffset + 16);
    s.constantCount = readValue<std::int32_t>(header, kConstantCountOffset);
    s.auKm = readValue<double>(header, kAuOffset);
    s.earthMoonMassRatio = readValue<double>(header, kEmratOffset);
    for (std::size_t i = 0; i < 12; ++i) {
        const std::size_t at = kPointersOffset + i * 12;
        s.pointers[i] = {readValue<std::int32_t>(header, at), readValue<std::int32_t>(header, at + 4),
                         readValue<std::int32_t>(header, at + 8)};
    }
    s.deNumber = readValue<std::int32_t>(header, kDeNumberOffset);
    s.pointers[12] = {readValue<std::int32_t>(header, kLibrationOffset),
                      readValue<std::int32_t>(header, kLibrationOffset + 4),
                      readValue<std::int32_t>(header, kLibrationOffset + 8)};
    // Validation comes before the name and value loops because constantCount sets their lengths.
    checkHeader(s);

    s.constantNames.clear();
    for (std::int32_t k = 1; k <= s.constantCount; ++k) {
        // Name k up to 400 lies at 252 + 6 (k - 1); name 401 is the first one at
        // kExtraNamesOffset.
        const std::size_t at = k <= kNamesInFirstBlock
                                   ? kNamesOffset + (k - 1) * kNameLength
                                   : kExtraNamesOffset + (k - kNamesInFirstBlock - 1) * kNameLength;
        s.constantNames.emplace_back(header.data() + at, kNameLength);
    }

    std::array<double, kJplRecordValues> constants{};
    if (!readRecord(s, 2, reinterpret_cast<char*>(constants.data())))
        stopMalformed(s, "constants record 2 is missing or short");
    // At least 400 values are kept even when the file has fewer constants, so constantValues can
    // be longer than constantNames.
    const std::int32_t valueCount = s.constantCount > kNamesInFirstBlock ? s.constantCount : kNamesInFirstBlock;
    s.constantValues.assign(constants.begin(), constants.begin() + valueCount);

    // Data records start at 3, so 0 makes the next STATE load one.
    s.recordInMemory = 0;
    s.headerRead = true;
}

// Reads data record n into memory; its own first two values must be the
// interval the header assigns to it.
void loadDataRecord(JplEphemerisState& s, std::int32_t n, double jd1, double jd2) {
    std::array<double, kJplRecordValues> values{};
    if (!readRecord(s, n, reinterpret_cast<char*>(values.data()))) {
        writeText(fixedField(jd1, 12, 2) + fixedField(jd2, 12, 2) + "ERROR RETURN IN STATE");
        writeText(" ***  data record " + std::to_string(n) + " is missing or short (truncated file?)");
        stopNamingFile(s, "data record " + std::to_string(n) + " unreadable");
    }
    // Records 1 and 2 hold the header and constants, so record 3 begins at firstJd; with 32 days
    // per record, record 5 begins at firstJd + 64.
    const double start = (n - 3) * s.daysPerRecord + s.firstJd;
    constexpr double kJdTolerance = 1e-6;  // days
    // A tolerance of 1e-6 day is about 0.09 s; the negated test also rejects NaN dates.
    if (!(std::fabs(values[0] - start) <= kJdTolerance) ||
        !(std::fabs(values[1] - (start + s.daysPerRecord)) <= kJdTolerance)) {
        writeText(fixedField(jd1, 12, 2) + fixedField(jd2, 12, 2) + "ERROR RETURN IN STATE");
        stopMalformed(s, "data record " + std::to_string(n) + " covers JED" + fixedField(values[0], 12, 2) +
                             " to" + fixedField(values[1], 12, 2) + " instead of" + fixedField(start, 12, 2) +
                             " to" + fixedField(start + s.daysPerRecord, 12, 2));
    }
    // Every coefficient of the items on the file must be a finite number.
    for (std::size_t i = 0; i < s.pointers.size(); ++i) {
        // Coefficients are checked once per load, so interpolation never works on non-finite
        // values.
        const JplItemPointer& p = s.pointers[i];
        if (p.coefficientCount == 0) continue;
        const std::size_t size = static_cast<std::size_t>(p.coefficientCount) * componentCountOfItem(i) *
                                 static_cast<std::size_t>(p.subIntervalCount);
        for (std::size_t k = 0; k < size; ++k) {
            if (!std::isfinite(values[static_cast<std::size_t>(p.firstIndex) - 1 + k])) {
                writeText(fixedField(jd1, 12, 2) + fixedField(jd2, 12, 2) + "ERROR RETURN IN STATE");
                stopMalformed(s, "data record " + std::to_string(n) + " holds a coefficient of item " +
                                     std::to_string(i + 1) + " that is not a finite number");
            }
        }
    }
    // The record and its number are stored only after every check has passed.
    s.record = values;
    s.recordInMemory = n;
}

// Interpolates item `itemIndex` (0-based) of the record in memory.
void interpolateItem(JplEphemerisState& s, std::size_t itemIndex, double t1, double t2, std::int32_t flag,
                     std::span<double> out) {
    const JplItemPointer& p = s.pointers[itemIndex];
    const std::int32_t components = componentCountOfItem(itemIndex);
    // An item absent from the file yields zeros: 3 or 2 positions, doubled when rates are
    // requested (flag 2 or more).
    if (p.coefficientCount == 0) {
        std::fill(out.begin(), out.begin() + components * (flag >= 2 ? 2 : 1), 0.0);
        return;
    }
    // firstIndex counts from 1, hence the -1 in the subspan.
    const std::size_t size = static_cast<std::size_t>(p.coefficientCount) * components * p.subIntervalCount;
    chebyshevInterpolate(std::span<const double>(s.record).subspan(p.firstIndex - 1, size), t1, t2,
                         p.coefficientCount, components, p.subIntervalCount, flag, out);
}

}  // namespace

// A function-local static gives one state per process, built on the first call.
JplEphemerisState& jplEphemeris() {
    static JplEphemerisState state;
    return state;
}

// Points back at the default file; its header is read again on first use.
void resetJplEphemeris() { setJplEphemerisFile(kDefaultJplEphemerisFile); }

// Every cached field is cleared, including kmUnits, so output returns to AU and AU/day until
// setKmUnits is called again.
void setJplEphemerisFile(const std::string& path) {
    JplEphemerisState& s = jplEphemeris();
    s.file.close();
    s.file.clear();
    s.fileName = path;
    s.headerRead = false;
    s.title = {};
    s.constantNames.clear();
    s.firstJd = s.lastJd = s.daysPerRecord = 0.0;
    s.constantCount = 0;
    s.auKm = s.earthMoonMassRatio = 0.0;
    s.pointers = {};
    s.deNumber = 0;
    s.constantValues.clear();
    s.recordInMemory = 0;
    s.record = {};
    s.lastNormalisedTime = 0.0;
    s.kmUnits = false;
    s.barycentric = false;
    s.cache = ChebyshevCache{};
}

// Reads the header if needed and returns the value of the first name that matches once trailing
// blanks are removed; returns nullopt when no name matches.
std::optional<double> jplConstantValue(std::string_view name) {
    JplEphemerisState& s = jplEphemeris();
    if (!s.headerRead) readHeader(s);
    for (std::size_t k = 0; k < s.constantNames.size(); ++k)
        if (trimTrailingBlanks(s.constantNames[k]) == name) return s.constantValues[k];
    return std::nullopt;
}

// Splits x so that the fraction lies in [0, 1): x = -2.25 gives trunc -2 and fraction -0.25,
// adjusted to whole -3 and fraction 0.75.
void splitJd(double x, double& whole, double& fraction) {
    whole = std::trunc(x);
    fraction = x - whole;
    if (x < 0.0 && fraction != 0.0) {
        whole -= 1.0;
        fraction += 1.0;
    }
}

// t1 is the normalised time in [0, 1] across the record and intervalLength is the record length in
// output time units. out receives componentCount values, followed by componentCount rates when
// derivativeFlag is 2 or more.
void chebyshevInterpolate(std::span<const double> coefficients, double t1, double intervalLength,
                          std::int32_t coefficientCount, std::int32_t componentCount,
                          std::int32_t subIntervalCount, std::int32_t derivativeFlag, std::span<double> out) {
    const std::int32_t n = coefficientCount;
    if (n > kJplMaxCoefficients) {
        writeList({"chebyshevInterpolate: coefficient count", n, "exceeds", kJplMaxCoefficients});
        stopRun(kExitRunError, "chebyshevInterpolate: too many coefficients");
    }
    // The cache holds T_{k-1}(tc) at index k, with its derivatives, so several items at the same
    // tc reuse the terms already computed.
    ChebyshevCache& c = jplEphemeris().cache;
    const double s = static_cast<double>(subIntervalCount);

    // Sub-interval L (1-based) and Chebyshev time tc in [-1, 1] within it.
    const double whole = std::trunc(t1);
    // With 4 sub-intervals and t1 = 0.6, l = 3 and tc = 2 * 0.4 - 1 = -0.2. At t1 = 1, whole is 1,
    // giving l = 4 and tc = 1, the end of the last sub-interval rather than a fifth one.
    const std::int32_t l = static_cast<std::int32_t>(s * t1 - whole) + 1;
    const double tc = 2.0 * (std::fmod(s * t1, 1.0) + whole) - 1.0;

    // A new tc restarts the cache from T0 = 1, T1 = tc and the derivatives T1' = 1, T2' = 4 tc.
    if (tc != c.tc) {
        c.tc = tc;
        c.validValues = 2;
        c.validRates = 3;
        c.values[1] = 1.0;
        c.values[2] = tc;
        c.rates[2] = 1.0;
        c.rates[3] = 4.0 * tc;
    }
    // The recurrence T_k = 2 tc T_{k-1} - T_{k-2} runs only past the terms already cached.
    for (std::int32_t k = c.validValues + 1; k <= n; ++k)
        c.values[k] = 2.0 * tc * c.values[k - 1] - c.values[k - 2];
    if (n > c.validValues) c.validValues = n;

    // Each sub-interval holds n coefficients for each component, one component after another.
    const std::size_t block = static_cast<std::size_t>(n) * componentCount * (l - 1);
    for (std::int32_t comp = 0; comp < componentCount; ++comp) {
        const double* coef = coefficients.data() + block + static_cast<std::size_t>(n) * comp;
        double sum = 0.0;
        // Terms are summed from the highest degree down to the lowest.
        for (std::int32_t k = n; k >= 1; --k) sum += c.values[k] * coef[k - 1];
        out[comp] = sum;
    }
    if (derivativeFlag < 2) return;

    // The derivative recurrence is T'_k = 2 tc T'_{k-1} + 2 T_{k-1} - T'_{k-2}.
    for (std::int32_t k = c.validRates + 1; k <= n; ++k)
        c.rates[k] = 2.0 * tc * c.rates[k - 1] + 2.0 * c.values[k - 1] - c.rates[k - 2];
    if (n > c.validRates) c.validRates = n;

    // d(tc)/dt = 2 S / intervalLength.
    const double rateFactor = 2.0 * s / intervalLength;
    // Rates come out per day or per second depending on intervalLength; for a 32-day record with 4
    // sub-intervals the factor is 0.25 per day.
    for (std::int32_t comp = 0; comp < componentCount; ++comp) {
        const double* coef = coefficients.data() + block + static_cast<std::size_t>(n) * comp;
        double sum = 0.0;
        // The sum stops at k = 2 because T0 is constant and has zero derivative.
        for (std::int32_t k = n; k >= 2; --k) sum += c.rates[k] * coef[k - 1];
        out[componentCount + comp] = sum * rateFactor;
    }
}

// A temporary stream first tests whether the file opens, so a missing file gives nullopt instead
// of ending the run; a malformed header still ends it.
std::optional<std::pair<double, double>> jplEphemerisSpanJd() {
    JplEphemerisState& s = jplEphemeris();
    if (!s.headerRead) {
        if (!std::ifstream(dataFilePath(s.fileName), std::ios::binary)) return std::nullopt;
        readHeader(s);
    }
    return std::pair{s.firstJd, s.lastJd};
}

// request[0..9] set flags for items 1..10 (0 none, 1 positions, 2 or more with rates); request[10]
// selects nutations and request[11] selects librations, which go to items[10]. jd1 = 0 only makes
// sure the header has been read.
void STATE(double jd1, double jd2, const std::array<std::int32_t, 12>& request, JplStateOutput& out) {
    JplEphemerisState& s = jplEphemeris();
    if (!s.headerRead) readHeader(s);
    if (jd1 == 0.0) return;

    // Whole and fractional days kept apart for precision: date = j + f.
    double a, b, c, d, e, f;
    // Example: jd1 2451545.0 and jd2 0.25 give a = 2451544, b = 0.5, j = 2451544.5, f = 0.75 and
    // date 2451545.25.
    splitJd(jd1 - 0.5, a, b);
    splitJd(jd2, c, d);
    double j = a + c + 0.5;
    splitJd(b + d, e, f);
    j += e;
    const double date = j + f;

    if (date < s.firstJd || date > s.lastJd) {
        writeText(" ***  Requested JED," + fixedField(date, 12, 2) + " not within ephemeris limits," +
                  fixedField(s.firstJd, 12, 2) + fixedField(s.lastJd, 12, 2) + "  ***");
        stopNamingFile(s, "date outside the span of the file");
    }

    const double perRecord = 1.0 / s.daysPerRecord;
    // The +3 skips the header and constants records. A date exactly at lastJd would index one
    // record past the end, so it is moved back one.
    std::int32_t n = static_cast<std::int32_t>((j - s.firstJd) * perRecord) + 3;
    if (j == s.lastJd) n -= 1;
    // The whole days are referred to the record start before the fraction is
    // added, so that the fraction keeps its full precision.
    auto normalisedTime = [&](std::int32_t record) {
        return ((j - ((record - 3) * s.daysPerRecord + s.firstJd)) + f) * perRecord;
    };
    double t1 = normalisedTime(n);
    if (t1 > 1.0) {
        // Only with record boundaries off the half-day grid: the date lies in the next record.
        n += 1;
        t1 = normalisedTime(n);
    }
    // In km mode the record length is given in seconds, so the rates come out in km/s.
    const double t2 = s.kmUnits ? s.daysPerRecord * kSecondsPerDay : s.daysPerRecord;
    s.lastNormalisedTime = t1;

    if (n != s.recordInMemory) loadDataRecord(s, n, jd1, jd2);

    // Coefficients are in km; dividing by the AU gives AU when kmUnits is off.
    const double scale = s.kmUnits ? 1.0 : 1.0 / s.auKm;

    // The Sun (item 11) is always interpolated with rates, because planets are referred to it
    // unless barycentric is set.
    interpolateItem(s, 10, t1, t2, 2, out.sun);
    for (double& v : out.sun) v *= scale;

    for (std::size_t i = 0; i < 10; ++i) {
        const std::int32_t flag = request[i];
        if (flag == 0) continue;
        State6& pv = out.items[i];
        // Zeroing first leaves unrequested rates at zero; only the computed components are scaled.
        pv.fill(0.0);
        interpolateItem(s, i, t1, t2, flag, pv);
        const std::size_t computed = flag >= 2 ? 6 : 3;
        for (std::size_t k = 0; k < computed; ++k) {
            pv[k] *= scale;
            // Items 1..9 become Sun-relative here, while item 10 is never shifted.
            if (i < 9 && !s.barycentric) pv[k] -= out.sun[k];
        }
    }

    // Nutations and librations are filled only when both requested and present; otherwise their
    // outputs are left as they were.
    if (request[10] > 0 && s.pointers[11].coefficientCount > 0)
        interpolateItem(s, 11, t1, t2, request[10], out.nutations);
    if (request[11] > 0 && s.pointers[12].coefficientCount > 0)
        interpolateItem(s, 12, t1, t2, request[11], out.items[10]);
}

namespace {

// Restores the barycentric switch when a relative-state request ends.
class BarycentricScope {
public:
    // Sets barycentric output for the duration of the request and restores the previous flag on
    // every return.
    explicit BarycentricScope(JplEphemerisState& s) : s_(s), previous_(s.barycentric) { s_.barycentric = true; }
    ~BarycentricScope() { s_.barycentric = previous_; }
    BarycentricScope(const BarycentricScope&) = delete;
    BarycentricScope& operator=(const BarycentricScope&) = delete;

private:
    JplEphemerisState& s_;
    bool previous_;
};

[[noreturn]] void stopMissingItem(const JplEphemerisState& s, std::int32_t item) {
    writeText(" *****  ITEM " + std::to_string(item) + " IS NOT ON THE EPHEMERIS FILE  *****");
    stopNamingFile(s, "item " + std::to_string(item) + " not on the file");
}

}  // namespace

// The whole Julian date goes in the first part and the second part is zero.
void bodyRelativeState(double jd, std::int32_t target, std::int32_t centre, State6& out) {
    bodyRelativeStateTwoPart(jd, 0.0, target, centre, out);
}

void bodyRelativeStateTwoPart(double jd1, double jd2, std::int32_t target, std::int32_t centre, State6& out) {
    JplEphemerisState& s = jplEphemeris();
    JplStateOutput result;
    // Called with zeros, STATE only reads the header.
    if (!s.headerRead) STATE(0.0, 0.0, {}, result);
    // When target equals centre, out is left unchanged.
    if (target == centre) return;

    std::array<std::int32_t, 12> request{};

    // Code 14 gives the two nutation angles and their rates, with the last two values zero; centre
    // is ignored.
    if (target == 14) {
        if (s.pointers[11].coefficientCount > 0) {
            request[10] = 2;
            STATE(jd1, jd2, request, result);
            out = {result.nutations[0], result.nutations[1], result.nutations[2], result.nutations[3], 0.0, 0.0};
            return;
        }
        for (int k = 0; k < 4; ++k) out[k] = 0.0;
        writeText(" *****  NO NUTATIONS ON THE EPHEMERIS FILE  *****");
        stopNamingFile(s, "no nutations on the file");
    }

    out.fill(0.0);
    // Code 15 returns the libration state; centre is ignored.
    if (target == 15) {
        if (s.pointers[12].coefficientCount > 0) {
            request[11] = 2;
            STATE(jd1, jd2, request, result);
            out = result.items[10];
            return;
        }
        writeText(" *****  NO LIBRATIONS ON THE EPHEMERIS FILE  *****");
        stopNamingFile(s, "no librations on the file");
    }

    if (target < 1 || target > 13 || centre < 1 || centre > 13) {
        writeText(" *****  INVALID BODY NUMBERS: TARGET " + std::to_string(target) + ", CENTRE " +
                  std::to_string(centre) + "  *****");
        stopRun(kExitRunError, "JPL ephemeris: invalid body numbers");
    }

    BarycentricScope barycentric(s);
    // The Earth (3) is derived from the Earth-Moon barycentre (item 3) and the Moon (item 10), so
    // code 3 or 10 requests both; code 13 requests item 3. The Sun comes from out.sun, and code 12
    // stays at zero as the barycentre itself.
    for (const std::int32_t k : {target, centre}) {
        if (k <= 10) request[k - 1] = 2;
        if (k == 10) request[2] = 2;
        if (k == 3) request[9] = 2;
        if (k == 13) request[2] = 2;
    }
    // A body without coefficients would silently read as zero: refuse it.
    for (std::size_t i = 0; i < 10; ++i)
        if (request[i] != 0 && s.pointers[i].coefficientCount == 0) stopMissingItem(s, static_cast<std::int32_t>(i) + 1);
    // The Sun is interpolated whatever the request, so only its presence on the file needs
    // checking.
    if ((target == 11 || centre == 11) && s.pointers[10].coefficientCount == 0) stopMissingItem(s, 11);

    STATE(jd1, jd2, request, result);

    // Barycentric states of bodies 1..13 at index 0..12.
    std::array<State6, 13> pv{};
    for (std::size_t i = 0; i < 10; ++i) pv[i] = result.items[i];
    pv[10] = result.sun;
    pv[11] = State6{};
    pv[12] = result.items[2];  // Earth-Moon barycentre as read

    // Only the pair 3 and 10 has product 30 and sum 13. For that pair the Earth is put at the
    // origin, and the Moon's item is used exactly as read.
    const bool earthMoonPair = target * centre == 30 && target + centre == 13;
    if (earthMoonPair) {
        pv[2] = State6{};  // Earth at the origin, Moon geocentric as read
    } else {
        // Earth = barycentre - Moon / (1 + EMRAT). The Moon is then shifted by this new Earth, so
        // the order of the two steps matters.
        if (request[2] == 2)
            for (std::size_t k = 0; k < 6; ++k) pv[2][k] -= pv[9][k] / (1.0 + s.earthMoonMassRatio);
        if (request[9] == 2)
            for (std::size_t k = 0; k < 6; ++k) pv[9][k] += pv[2][k];
    }
    // Body codes index pv at code - 1.
    for (std::size_t k = 0; k < 6; ++k) out[k] = pv[target - 1][k] - pv[centre - 1][k];
}

}  // namespace navlo
