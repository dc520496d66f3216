#include "earth/earth_rotation.hpp"

#include <array>
#include <cmath>
#include <fstream>
#include <string>

#include "io/data_folder.hpp"
#include "diagnostics/call_chain.hpp"
#include "diagnostics/console.hpp"
#include "diagnostics/run_stop.hpp"
#include "diagnostics/text_fields.hpp"
#include "diagnostics/thread_state.hpp"
#include "earth/eop_tables.hpp"
#include "io/free_format.hpp"
#include "numeric/canonical_units.hpp"
#include "numeric/interpolation.hpp"
#include "numeric/known_pattern_matrix.hpp"
#include "numeric/vector_helpers.hpp"
#include "time/time_constants.hpp"

namespace navlo {

namespace {

// Julian centuries from J2000.0 (MJD 51544.5): T = (MJD - 51544.5) / 36525.
constexpr double kInvJulianCentury = 2.7378507871321012e-05;
// Differencing step of the frame rate: 0.1 s in days, and TU / 0.1 s.
constexpr double kRateStepDays = 1.1574074074074074e-06;
constexpr double kRateStepsPerTu = 8068.1099130673265;

// True when the EOP table holds values for the epoch (outside it the pole and
// UT1-UTC read as zero).
bool eopTableCovers(double mjdUtc) {
    const EopTables& tables = eopTables();
    return tables.eopCount > 0 && mjdUtc >= tables.eop[0].mjd && mjdUtc <= tables.eop[tables.eopCount - 1].mjd;
}

// A unit phasor (cos a, sin a): the product adds the angles, the conjugate
// negates them.
struct Phasor {
    double cos;
    double sin;
    Phasor operator*(const Phasor& o) const { return {cos * o.cos - sin * o.sin, sin * o.cos + cos * o.sin}; }
    Phasor conj() const { return {cos, -sin}; }
};

Phasor phasorOf(double angle) { return {std::cos(angle), std::sin(angle)}; }

// The phasor of `angle` from the phasor of a nearby `baseAngle`: a rotation by
// their small difference, whose cosine and sine come from their series to the
// fifth order (exact to rounding below 1e-3 rad). Farther angles take their
// own sine and cosine.
inline Phasor phasorNear(const Phasor& base, double baseAngle, double angle) {
    const double d = angle - baseAngle;
    if (d == 0.0) return base;
    if (std::fabs(d) > 1e-3) [[unlikely]] return phasorOf(angle);
    const double d2 = d * d;
    const Phasor rotation{1.0 - d2 * (0.5 - d2 * (1.0 / 24.0)), d * (1.0 - d2 * (1.0 / 6.0 - d2 * (1.0 / 120.0)))};
    return base * rotation;
}

// (cos phi_k, sin phi_k) of the twenty largest terms of the IAU 1980 series,
// in order of decreasing amplitude (the order of the coefficient file); phi_k
// is the combination of the arguments l, l', F, D, Omega noted beside it. Each is a product of
// at most three phasors built from one sine and cosine per argument: the same
// values as sin/cos of the summed angle to a few units in the last place
// (scaled by coefficients below 1e-4 rad), at a fraction of the cost; the
// series runs four times per state transform.
std::array<Phasor, kNutationTerms> termPhasors(const std::array<Phasor, 5>& args) {
    const Phasor& l = args[0];
    const Phasor l2 = l * l;
    const Phasor& lp = args[1];
    const Phasor f2 = args[2] * args[2];
    const Phasor d2 = args[3] * args[3];
    const Phasor& om = args[4];
    const Phasor om2 = om * om;
    const Phasor f2om2 = f2 * om2;              // 2F + 2Om
    const Phasor f2d2om2 = f2om2 * d2.conj();   // 2F - 2D + 2Om
    const Phasor f2om = f2 * om;                // 2F + Om
    const Phasor lf2om2 = l.conj() * f2om2;     // -l + 2F + 2Om
    return {
        om,                        // Om
        f2d2om2,                   // 2F - 2D + 2Om
        f2om2,                     // 2F + 2Om
        om2,                       // 2Om
        lp,                        // l'
        l,                         // l
        lp * f2d2om2,              // l' + 2F - 2D + 2Om
        f2om,                      // 2F + Om
        l * f2om2,                 // l + 2F + 2Om
        lp.conj() * f2d2om2,       // -l' + 2F - 2D + 2Om
        l * d2.conj(),             // l - 2D
        f2om * d2.conj(),          // 2F - 2D + Om
        lf2om2,                    // -l + 2F + 2Om
        l * om,                    // l + Om
        d2,                        // 2D
        lf2om2 * d2,               // -l + 2F + 2D + 2Om
        l.conj() * om,             // -l + Om
        l * f2om,                  // l + 2F + Om
        l2 * d2.conj(),            // 2l - 2D
        l2.conj() * f2om,          // -2l + 2F + Om
    };
}

// One IAU 1980 fundamental argument (rad): degree polynomial without its cubic
// term plus whole revolutions per century, reduced to (-2 pi, 2 pi).
double fundamentalArgument(double T, double c0, double c1, double c2, double revolutionsRad) {
    // Whole turns are removed by truncation rather than fmod: the remainder may
    // differ from fmod's by a rounding of the argument (1e-14 rad), which the
    // nutation coefficients (below 1e-4) scale down far below the series'
    // precision, and the reduction costs a tenth.
    const double angle = (c0 + (c1 + c2 * T) * T) * kRadiansPerDegree + revolutionsRad * T;
    return angle - kTwoPi * std::trunc(angle * (1.0 / kTwoPi));
}

// IAU 1982 GMST (rad) at UT1 days from J2000: (879000.0513367 h/cy * T +
// 2.5862222e-5 h/cy^2 * T^2) * pi/12 + 280.460619 deg (no cubic term),
// remainder modulo 2 pi keeping the sign. The 876600 h/cy of the linear term
// are whole turns per day and are taken as 2 pi times the day fraction, so
// that the angle keeps the resolution of the epoch.
double gmstOfDays(double daysUt1) {
    const double T = daysUt1 * kInvJulianCentury;
    const double dayTurns = (daysUt1 - std::trunc(daysUt1)) * kTwoPi;  // exact day fraction, sign kept
    const double hours = (2400.0513367 + 2.5862222222222222e-05 * T) * T;  // beyond whole days
    return fmodTwoPi(dayTurns + hours * 0.2617993877991494 + 4.894961223731366);
}

// R3(GAST), GAST = GMST + dpsi*cos(eps0) (the equation of the equinoxes).
Mat3 siderealMatrixOfDays(double daysUt1) {
    const double equationOfEquinoxes = nutation1980(daysUt1 * kInvJulianCentury)[0];
    return rotationZ(gmstOfDays(daysUt1) + equationOfEquinoxes);
}

// Mean obliquity of IAU 1980 used by the nutation: 84381.448" - 46.8150" T.
double meanObliquity1980(double T) { return 0.40909280422232897 - 0.00022696552481142927 * T; }

constexpr double kMaxNutationCoefficientArcsec = 20.0;

[[noreturn]] void nutationFileFault(const std::string& detail) {
    writeText(" Error reading the nutation series file " + std::string(kNutationFile) + ": " + detail);
    stopRun(kExitRunError, "nutation series file unreadable");
}

}  // namespace

std::uint64_t& nutationTableLoads() {
    static std::uint64_t loads = 0;
    return loads;
}

void resetNutationTable() { nutationTable() = NutationTable{}; }

void loadNutationTable() {
    NutationTable& table = nutationTable();
    if (table.loaded) return;
    std::ifstream in{dataFilePath(kNutationFile)};
    if (!in) nutationFileFault("the file cannot be opened.");

    // One free-format read of 80 numbers: separators are blanks, tabs, commas
    // and line ends, in any layout; empty items between commas are skipped and
    // a slash ends the values.
    std::array<double, 4 * kNutationTerms> values{};
    std::size_t count = 0;
    std::int32_t lineNumber = 0;
    bool slashSeen = false;
    std::string restOfLine;  // what follows the 80th number on its line
    for (std::string line; count < values.size() && !slashSeen && std::getline(in, line);) {
        ++lineNumber;
        FreeFormatScanner scanner(line);
        while (count < values.size()) {
            const auto item = scanner.next();
            if (!item) break;
            if (item->empty()) continue;
            const auto value = parseFreeFormatReal(*item);
            if (!value) {
                nutationFileFault("line " + std::to_string(lineNumber) + " holds \"" + std::string(*item) +
                                  "\", which is not a number.");
            }
            values[count++] = *value;
        }
        slashSeen = scanner.slashSeen();
        if (count == values.size()) restOfLine = line.substr(std::min(scanner.position(), line.size()));
    }
    if (count < values.size()) {
        nutationFileFault("it holds " + std::to_string(count) + " numbers; " + std::to_string(values.size()) +
                          " are needed.");
    }
    // Nothing but blanks may follow the 80th number (up to a slash).
    for (std::string line; !slashSeen;) {
        FreeFormatScanner scanner(restOfLine);
        if (const auto item = scanner.next(); item && !item->empty()) {
            nutationFileFault("line " + std::to_string(lineNumber) + " holds \"" + std::string(*item) +
                              "\" after the " + std::to_string(values.size()) + " coefficients.");
        }
        slashSeen = scanner.slashSeen();
        if (slashSeen || !std::getline(in, line)) break;
        ++lineNumber;
        restOfLine = line;
    }
    // A coefficient of the series is a few arcseconds at most (the largest, 17.2", is the 18.6-year term).
    for (std::size_t k = 0; k < values.size(); ++k) {
        if (!std::isfinite(values[k]) || std::abs(values[k]) > kMaxNutationCoefficientArcsec) {
            nutationFileFault("number " + std::to_string(k + 1) + " is not a finite number of at most " +
                              std::to_string(static_cast<int>(kMaxNutationCoefficientArcsec)) + " arcseconds.");
        }
    }
    for (int k = 0; k < kNutationTerms; ++k) {
        table.dpsiConst[k] = values[k] * kRadiansPerArcsecond;
        table.dpsiRate[k] = values[kNutationTerms + k] * kRadiansPerArcsecond;
        table.depsConst[k] = values[2 * kNutationTerms + k] * kRadiansPerArcsecond;
        table.depsRate[k] = values[3 * kNutationTerms + k] * kRadiansPerArcsecond;
    }
    table.loaded = true;
    ++nutationTableLoads();
}

Mat3 rotationX(double a) {
    const double c = std::cos(a), s = std::sin(a);
    return {1.0, 0.0, 0.0, 0.0, c, -s, 0.0, s, c};
}

Mat3 rotationY(double a) {
    const double c = std::cos(a), s = std::sin(a);
    return {c, 0.0, s, 0.0, 1.0, 0.0, -s, 0.0, c};
}

Mat3 rotationZ(double a) {
    const double c = std::cos(a), s = std::sin(a);
    return {c, -s, 0.0, s, c, 0.0, 0.0, 0.0, 1.0};
}

namespace {

std::array<double, 5> fundamentalArguments(double T) {
    std::array<double, 5> args{};
    for (std::size_t j = 0; j < args.size(); ++j) {
        const ArgumentPolynomial& p = kFundamentalArguments[j];
        args[j] = fundamentalArgument(T, p.c0, p.c1, p.c2, p.revolutionsRad);
    }
    return args;
}

// The truncated IAU 1980 nutation near one epoch T0. The sines and cosines of
// the fundamental arguments (and of the mean obliquity) are taken once at T0;
// the series at a nearby T rotates them by the small change of each argument.
class NutationSeries {
public:
    explicit NutationSeries(double T0)
        : args0_(fundamentalArguments(T0)), eps0_(meanObliquity1980(T0)), eps0Phasor_(phasorOf(eps0_)) {
        for (std::size_t j = 0; j < args0_.size(); ++j) argPhasors0_[j] = phasorOf(args0_[j]);
    }

    // (dpsi*cos(eps0), dpsi*sin(eps0), deps) in radians at T.
    Vec3 at(double T) const {
        loadNutationTable();
        const NutationTable& table = nutationTable();
        const std::array<double, 5> args = fundamentalArguments(T);
        std::array<Phasor, 5> argPhasors;
        for (std::size_t j = 0; j < args.size(); ++j) argPhasors[j] = phasorNear(argPhasors0_[j], args0_[j], args[j]);
        const std::array<Phasor, kNutationTerms> terms = termPhasors(argPhasors);
        double dpsi = 0.0, deps = 0.0;
        for (int k = 0; k < kNutationTerms; ++k) {
            dpsi += (table.dpsiConst[k] + table.dpsiRate[k] * T) * terms[k].sin;
            deps += (table.depsConst[k] + table.depsRate[k] * T) * terms[k].cos;
        }
        const Phasor eps0 = phasorNear(eps0Phasor_, eps0_, meanObliquity1980(T));
        return {dpsi * eps0.cos, dpsi * eps0.sin, deps};
    }

private:
    std::array<double, 5> args0_;
    std::array<Phasor, 5> argPhasors0_;
    double eps0_;
    Phasor eps0Phasor_;
};

// The grid node `index` of the nutation, from its slot or computed into it.
Vec3 nutationNode(NutationTable& table, std::int64_t index) {
    NutationNode& node = table.gridNodes[static_cast<std::size_t>(index) % kNutationNodeSlots];
    if (node.index != index) {
        node.value = nutation1980(static_cast<double>(index) * kNutationGridDays * kInvJulianCentury);
        node.index = index;
    }
    return node.value;
}

// The nine angles of the chain M = R2(-xp) R1(-yp) R3(GAST) R1(-deps)
// R2(dpsi sin eps0) R3(-dpsi cos eps0) R3(-z) R2(theta) R3(-zeta), as passed
// to the elementary rotations, in this order. The Earth rotation angle is
// exact at every epoch; the equation of the equinoxes and the nutation come
// from the grid.
using ChainAngles = std::array<double, 9>;
using ChainPhasors = std::array<Phasor, 9>;

ChainAngles chainAngles(double mjdUtc) {
    syncEop(mjdUtc);
    const CurrentEop& eop = currentEop();
    const double daysUt1 = (mjdUtc - kJ2000Mjd) + eop.dut1 / kSecondsPerDay;
    // Days from J2000 are formed first (exact for the epoch), so that the time
    // arguments keep the epoch to about 1e-7 s: the frame rate is a difference
    // over 0.1 s.
    const double daysTt = (mjdUtc - kJ2000Mjd) + kTtMinusUtcFixedDays;
    const double tTt = daysTt * kInvJulianCentury;
    const double gast = gmstOfDays(daysUt1) + gridNutation(daysUt1)[0];
    const Vec3 n = gridNutation(daysTt);
    const PrecessionAngles p = precessionAngles(tTt);
    return {-eop.xp, -eop.yp, gast, -n[2], n[1], -n[0], -p.z, p.theta, -p.zeta};
}

// The phasor of an angle of at most 1e-3 rad (the pole offsets and the
// nutation angles of the chain) from the sine and cosine series: the same
// doubles as std::sin and std::cos (no difference in 2e7 random angles of that
// size; the neglected terms are below 1e-30), at a fraction of the cost.
// Larger angles take std::sin and std::cos.
Phasor phasorOfSmall(double a) {
    if (!(std::fabs(a) <= 1e-3)) return phasorOf(a);
    const double a2 = a * a;
    return {1.0 + a2 * (-0.5 + a2 * (1.0 / 24.0 + a2 * (-1.0 / 720.0 + a2 * (1.0 / 40320.0)))),
            a + a * a2 * (-1.0 / 6.0 + a2 * (1.0 / 120.0 + a2 * (-1.0 / 5040.0 + a2 * (1.0 / 362880.0))))};
}

ChainPhasors phasorsOf(const ChainAngles& angles) {
    ChainPhasors phasors;
    for (const std::size_t i : {0u, 1u, 3u, 4u, 5u}) phasors[i] = phasorOfSmall(angles[i]);
    for (const std::size_t i : {2u, 6u, 7u, 8u}) phasors[i] = phasorOf(angles[i]);
    return phasors;
}

Mat3 rotationX(const Phasor& p) { return {1.0, 0.0, 0.0, 0.0, p.cos, -p.sin, 0.0, p.sin, p.cos}; }
Mat3 rotationY(const Phasor& p) { return {p.cos, 0.0, p.sin, 0.0, 1.0, 0.0, -p.sin, 0.0, p.cos}; }
Mat3 rotationZ(const Phasor& p) { return {p.cos, -p.sin, 0.0, p.sin, p.cos, 0.0, 0.0, 0.0, 1.0}; }

RotationXMatrix knownRotationX(const Phasor& p) { return {rotationX(p)}; }
RotationYMatrix knownRotationY(const Phasor& p) { return {rotationY(p)}; }
RotationZMatrix knownRotationZ(const Phasor& p) { return {rotationZ(p)}; }

// N P = R1(-deps) R2(dpsi sin eps0) R3(-dpsi cos eps0) R3(-z) R2(theta) R3(-zeta).
FullMatrix nutationPrecessionOf(const ChainPhasors& p) {
    const auto n = knownRotationX(p[3]) * (knownRotationY(p[4]) * knownRotationZ(p[5]));
    const auto precession = knownRotationZ(p[6]) * (knownRotationY(p[7]) * knownRotationZ(p[8]));
    return {(n * precession).m};
}

// W R3(GAST) (N P). The products leave out the exact zeros of the elementary
// rotations: the same doubles as the full products, at a third of the cost.
Mat3 chainMatrix(const Phasor& xp, const Phasor& yp, const Phasor& gast, const FullMatrix& nutationPrecession) {
    const auto w = knownRotationY(xp) * knownRotationX(yp);
    return (w * (knownRotationZ(gast) * nutationPrecession)).m;
}

Mat3 chainMatrix(const ChainPhasors& p) { return chainMatrix(p[0], p[1], p[2], nutationPrecessionOf(p)); }

// M at t and its rate per TU by a 0.1 s difference. The difference is taken
// forward, except when t + 0.1 s leaves (or enters) the EOP table while t does
// not: the jump of UT1-UTC and of the pole to zero would otherwise enter the
// rate (0.3 s of UT1-UTC over 0.1 s reverses the Earth's rotation), so the
// step is taken backward there. The second matrix reuses the sines and
// cosines of the first: its angles differ by less than 1e-5 rad.
void matrixAndRate(double mjdUtc, Mat3& m, Mat3& mDot) {
    const ChainAngles angles = chainAngles(mjdUtc);
    const ChainPhasors phasors = phasorsOf(angles);
    m = chainMatrix(phasors);

    double next = mjdUtc + kRateStepDays;
    double sign = 1.0;
    if (eopTableCovers(mjdUtc) != eopTableCovers(next)) {
        next = mjdUtc - kRateStepDays;
        sign = -1.0;
    }
    const ChainAngles nextAngles = chainAngles(next);
    ChainPhasors nextPhasors;
    for (std::size_t i = 0; i < angles.size(); ++i) {
        nextPhasors[i] = phasorNear(phasors[i], angles[i], nextAngles[i]);
    }
    const Mat3 mNext = chainMatrix(nextPhasors);
    for (int i = 0; i < 9; ++i) mDot[i] = sign * (mNext[i] - m[i]) * kRateStepsPerTu;
}

// N P on a grid of TT days from J2000.0 (kNutationPrecessionGridDays): the
// nodes are the chain's own product at the node epochs (where the nutation is
// the series itself), an epoch in between takes the cubic through the four
// nodes around it, as the increments from the second node (so that the
// elements near one keep their last bit). The precession is quadratic in time
// and the shortest nutation period is 9.1 days: the cubic departs from the
// product by less than 1e-18, below the rounding of the product itself.
class NutationPrecessionGrid {
public:
    Mat3 at(double daysTt) {
        if (loads_ != nutationTableLoads()) {
            *this = NutationPrecessionGrid{};
            loads_ = nutationTableLoads();
        }
        const double x = daysTt * (1.0 / kNutationPrecessionGridDays);  // exact: the spacing is a power of two
        const double cell = std::floor(x);
        const double u = x - cell;
        const auto k = static_cast<std::int64_t>(cell);
        if (k != cellIndex_) takeCell(k);
        const double up1 = u + 1.0, um1 = u - 1.0, um2 = u - 2.0;
        const double w0 = -u * um1 * um2 * (1.0 / 6.0);
        const double w2 = -up1 * u * um2 * 0.5;
        const double w3 = up1 * u * um1 * (1.0 / 6.0);
        Mat3 result;
        for (int e = 0; e < 9; ++e) {
            result[e] = second_[e] + (w0 * firstLessSecond_[e] + w2 * thirdLessSecond_[e] + w3 * fourthLessSecond_[e]);
        }
        return result;
    }

private:
    struct Node {
        std::int64_t index = std::numeric_limits<std::int64_t>::min();
        Mat3 value{};
    };
    static constexpr std::size_t kSlots = 8;

    // The cell's second node and the other nodes' increments from it (the
    // same for all the epochs of the cell).
    void takeCell(std::int64_t k) {
        std::array<Mat3, 4> nodes;
        for (int j = 0; j < 4; ++j) nodes[j] = node(k - 1 + j);
        for (int e = 0; e < 9; ++e) {
            second_[e] = nodes[1][e];
            firstLessSecond_[e] = nodes[0][e] - nodes[1][e];
            thirdLessSecond_[e] = nodes[2][e] - nodes[1][e];
            fourthLessSecond_[e] = nodes[3][e] - nodes[1][e];
        }
        cellIndex_ = k;
    }

    const Mat3& node(std::int64_t index) {
        Node& slot = slots_[static_cast<std::size_t>(index) % kSlots];
        if (slot.index != index) {
            const double daysTt = static_cast<double>(index) * kNutationPrecessionGridDays;
            const Vec3 n = gridNutation(daysTt);
            const PrecessionAngles p = precessionAngles(daysTt * kInvJulianCentury);
            ChainPhasors phasors{};
            phasors[3] = phasorOfSmall(-n[2]);
            phasors[4] = phasorOfSmall(n[1]);
            phasors[5] = phasorOfSmall(-n[0]);
            phasors[6] = phasorOf(-p.z);
            phasors[7] = phasorOf(p.theta);
            phasors[8] = phasorOf(-p.zeta);
            slot.value = nutationPrecessionOf(phasors).m;
            slot.index = index;
        }
        return slot.value;
    }

    std::uint64_t loads_ = 0;
    std::array<Node, kSlots> slots_{};
    std::int64_t cellIndex_ = std::numeric_limits<std::int64_t>::min();
    Mat3 second_{};
    Mat3 firstLessSecond_{};
    Mat3 thirdLessSecond_{};
    Mat3 fourthLessSecond_{};
};

// The nodes of grid cell k, filled now into the older of the table's two
// cells (out of line: the cells of a run's epochs are mostly there).
[[gnu::noinline]] const NutationTable::Cell& freshNutationCell(NutationTable& table, std::int64_t k) {
    NutationTable::Cell& fresh = table.cells[table.nextCell];
    table.nextCell = (table.nextCell + 1) % table.cells.size();
    for (int j = 0; j < 4; ++j) fresh.nodes[j] = nutationNode(table, k - 1 + j);
    fresh.index = k;
    return fresh;
}

// gridNutation from the loaded table (inline: a caller that needs one
// component computes only that one).
[[gnu::always_inline]] inline Vec3 nutationOnGrid(NutationTable& table, double days) {
    // Position in the grid: exact, the spacing being a power of two.
    const double x = days * (1.0 / kNutationGridDays);
    const double cell = std::floor(x);
    const double u = x - cell;
    const auto k = static_cast<std::int64_t>(cell);
    const NutationTable::Cell* around = nullptr;
    for (const NutationTable::Cell& c : table.cells) {
        if (c.index == k) around = &c;
    }
    if (!around) around = &freshNutationCell(table, k);
    const Vec3& y0 = around->nodes[0];
    const Vec3& y1 = around->nodes[1];
    const Vec3& y2 = around->nodes[2];
    const Vec3& y3 = around->nodes[3];
    return cubicOnUnitGrid(y0, y1, y2, y3, u);
}

// The phasor of the sidereal angle, from the phasor of the multiple of
// 2^-10 rad next to it (towards zero) turned by the rest d: the rotation's
// cosine less one and its sine come from their series (exact to rounding for
// |d| < 2^-10), and are added to the base as small corrections, so that the
// result lies within a unit in the last place of std::cos and std::sin. A
// function of the angle alone; the epochs of a run a second apart share the
// multiple (the Earth turns 2^-10 rad in 13 s), whose phasor is kept per
// thread.
Phasor siderealPhasor(double angle) {
    if (!(std::fabs(angle) < 1e6)) return phasorOf(angle);
    struct Base {
        std::int64_t index = std::numeric_limits<std::int64_t>::min();
        Phasor phasor{};
    };
    thread_local Base base;
    const auto index = static_cast<std::int64_t>(angle * 1024.0);
    const double baseAngle = static_cast<double>(index) * (1.0 / 1024.0);
    if (index != base.index) base = {index, phasorOf(baseAngle)};
    const double d = angle - baseAngle;  // exact
    const double d2 = d * d;
    const double cosMinusOne = -d2 * (0.5 - d2 * (1.0 / 24.0));
    const double sin = d * (1.0 - d2 * (1.0 / 6.0 - d2 * (1.0 / 120.0)));
    const Phasor& b = base.phasor;
    return {b.cos + (b.cos * cosMinusOne - b.sin * sin), b.sin + (b.sin * cosMinusOne + b.cos * sin)};
}

}  // namespace

Vec3 nutation1980(double T) { return NutationSeries(T).at(T); }

Mat3 j2000ToItrfMatrixOnGrid(double mjdUtc) {
    thread_local NutationPrecessionGrid grid;
    syncEop(mjdUtc);
    const CurrentEop& eop = currentEop();
    // The same time arguments as the chain's own (chainAngles).
    const double daysUt1 = (mjdUtc - kJ2000Mjd) + eop.dut1 / kSecondsPerDay;
    const double daysTt = (mjdUtc - kJ2000Mjd) + kTtMinusUtcFixedDays;
    NutationTable& nutation = nutationTable();
    if (!nutation.loaded) loadNutationTable();
    const double gast = gmstOfDays(daysUt1) + nutationOnGrid(nutation, daysUt1)[0];
    const FullMatrix nutationPrecession{grid.at(daysTt)};
    return chainMatrix(phasorOfSmall(-eop.xp), phasorOfSmall(-eop.yp), siderealPhasor(gast), nutationPrecession);
}

void j2000ToItrfMatrixAndRate(double mjdUtc, Mat3& m, Mat3& mDot) { matrixAndRate(mjdUtc, m, mDot); }

Vec3 gridNutation(double days) {
    NutationTable& table = nutationTable();
    if (!table.loaded) loadNutationTable();
    return nutationOnGrid(table, days);
}

Mat3 nutationMatrix(double T) {
    const Vec3 n = nutation1980(T);
    return multiply(rotationX(-n[2]), multiply(rotationY(n[1]), rotationZ(-n[0])));
}

PrecessionAngles precessionAngles(double T) {
    return {(2306.2181 + 0.30188 * T) * T * kRadiansPerArcsecond, (2306.2181 + 1.09468 * T) * T * kRadiansPerArcsecond,
            (2004.3109 - 0.42665 * T) * T * kRadiansPerArcsecond};
}

Mat3 precessionMatrix(double T) {
    const PrecessionAngles p = precessionAngles(T);
    return multiply(rotationZ(-p.z), multiply(rotationY(p.theta), rotationZ(-p.zeta)));
}

Mat3 polarMotionMatrix(double xp, double yp) { return multiply(rotationY(-xp), rotationX(-yp)); }

double greenwichMeanSiderealTime(double T) { return gmstOfDays(T * 36525.0); }

Mat3 siderealMatrix(double T) { return siderealMatrixOfDays(T * 36525.0); }

Mat3 j2000ToItrfMatrix(double mjdUtc) { return chainMatrix(phasorsOf(chainAngles(mjdUtc))); }

void j2000ToItrfState(double mjdUtc, const Vec3& r, const Vec3& v, Vec3& rItrf, Vec3& vItrf) {
    Mat3 m, mDot;
    matrixAndRate(mjdUtc, m, mDot);
    const Vec3 rotated = multiply(m, r);
    const Vec3 frameRate = multiply(mDot, r);
    const Vec3 velocity = multiply(m, v);
    rItrf = rotated;
    for (int i = 0; i < 3; ++i) vItrf[i] = frameRate[i] + velocity[i];
}

void itrfToJ2000State(double mjdUtc, const Vec3& r, const Vec3& v, Vec3& rJ2000, Vec3& vJ2000) {
    Mat3 m, mDot;
    matrixAndRate(mjdUtc, m, mDot);
    const Mat3 mt = transpose(m);
    const Mat3 mDotT = transpose(mDot);
    const Vec3 rotated = multiply(mt, r);
    const Vec3 frameRate = multiply(mDotT, r);
    const Vec3 velocity = multiply(mt, v);
    rJ2000 = rotated;
    for (int i = 0; i < 3; ++i) vJ2000[i] = frameRate[i] + velocity[i];
}

Vec3 j2000ToItrfPosition(double mjdUtc, const Vec3& r) { return multiply(j2000ToItrfMatrix(mjdUtc), r); }

Vec3 itrfToJ2000Position(double mjdUtc, const Vec3& r) {
    return multiply(transpose(j2000ToItrfMatrix(mjdUtc)), r);
}

SiteInertialSketch::SiteInertialSketch(const Vec3& siteItrf, double referenceMjdUtc)
    : m0_(j2000ToItrfMatrix(referenceMjdUtc)), referenceMjd_(referenceMjdUtc) {
    const CurrentEop& eop = currentEop();  // as the matrix took it
    pole_ = polarMotionMatrix(eop.xp, eop.yp);
    site_ = multiplyTransposed(pole_, siteItrf);
}

Vec3 SiteInertialSketch::at(double mjdUtc) const {
    // Earth rotation rate, turns per (UT1) day: 1.00273781191135448.
    constexpr double kRadiansPerDay = 6.300388098984891;
    const double angle = (mjdUtc - referenceMjd_) * kRadiansPerDay;
    const double c = std::cos(angle), s = std::sin(angle);
    // M(t) = W R3(GAST) N P ~ W R3(angle) W^T M0, so r_J2000 = M0^T W R3(-angle) W^T r_ITRF.
    const Vec3 turned{c * site_[0] - s * site_[1], s * site_[0] + c * site_[1], site_[2]};
    return multiplyTransposed(m0_, multiply(pole_, turned));
}

Mat3 neuMatrix(double lon, double lat) {
    const double sLon = std::sin(lon), cLon = std::cos(lon);
    const double sLat = std::sin(lat), cLat = std::cos(lat);
    // Rows: north, east, up (element (i, j) at i + 3j).
    return {-sLat * cLon, -sLon, cLat * cLon,  //
            -sLat * sLon, cLon,  cLat * sLon,  //
            cLat,         0.0,   sLat};
}

Vec3 toNeu(double lon, double lat, const Vec3& v) { return multiply(neuMatrix(lon, lat), v); }

Vec3 fromNeu(double lon, double lat, const Vec3& v) { return multiply(transpose(neuMatrix(lon, lat)), v); }

double meanObliquity(double mjdUtc, std::string_view model) {
    CallScope scope("mobl");
    model = trimTrailingBlanks(model);
    double rate = 0.00022708789178454132;  // 46.84024"/cy (IAU 2000)
    if (model == "1977" || model == "1980") {
        rate = 0.00022696552481142927;  // 46.8150"/cy (IAU 1976/1980)
    } else if (model != "2000") {
        warn("Invalid precession model is specified, IAU2000 is assumed.", "mobl");
    }
    const double T = (mjdUtc - kJ2000Mjd) / 36525.0;
    return 0.40909280422232897 - rate * T;
}

}  // namespace navlo
