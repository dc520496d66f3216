#include "earth/standard_cells.hpp"

#include <array>
#include <cmath>
#include <cstdint>

#include "diagnostics/call_chain.hpp"
#include "diagnostics/text_fields.hpp"
#include "earth/earth_rotation.hpp"
#include "earth/eop_tables.hpp"
#include "earth/iau2000_models.hpp"
#include "numeric/canonical_units.hpp"
#include "time/time_constants.hpp"

namespace navlo {

namespace {

constexpr double kPi = 3.141592653589793;
// Units of the IAU 1980 nutation table: 0.1 mas.
constexpr double kNut80UnitToRad = kRadiansPerArcsecond / 1.0e4;
// Julian date of J2000.0 and days per Julian century.
constexpr double kJ2000Jd = 2451545.0;
constexpr double kDaysPerCentury = 36525.0;
// Julian centuries per second (d T / dt).
constexpr double kCenturiesPerSecond = 1.0 / (kDaysPerCentury * kSecondsPerDay);
// 32.184 s and 1 s in days.
constexpr double kTtMinusTaiDays = 0.00037249999999999995;
constexpr double kOneSecondDays = 1.1574074074074073e-05;
// Seconds of time to radians of sidereal angle (2 pi / 86400).
constexpr double kSecondsToRad = 7.27220521664304e-5;
// Rate of GMST 1982 at its linear term (rad per second of UT1).
constexpr double kGmst1982Rate = 7.292115855304869e-5;
// Constant sidereal rate of the TEME -> WGS84 cell (rad/s).
constexpr double kTemeSiderealRate = 7.292115855306529e-5;
// GAST change (rad/s) per s/day of UT1-UTC rate.
constexpr double kDut1RateToSidereal = 8.416904185929442e-10;

double centuriesOf(double jd1, double jd2) { return ((jd1 - kJ2000Jd) + jd2) / kDaysPerCentury; }

// Angle reduced to (-pi, pi].
double normalisedAngle(double a) {
    double w = std::fmod(a, kTwoPi);
    if (std::fabs(w) >= kPi) w -= std::copysign(kTwoPi, a);
    return w;
}

// Angle reduced to [0, 2 pi).
double positiveAngle(double a) {
    const double w = std::fmod(a, kTwoPi);
    return w < 0.0 ? w + kTwoPi : w;
}

// One term of the IAU 1980 nutation series (Seidelmann 1982): multipliers of
// l, l', F, D, Om; longitude and obliquity coefficients (0.1 mas) with their
// rates (0.1 mas per century).
struct Nutation1980Term {
    std::array<int, 5> m;
    double dpsi, dpsiRate, deps, depsRate;
};

constexpr std::array<Nutation1980Term, 106> kNutation1980 = {{
    {{0, 0, 0, 0, 1}, -171996.0, -174.2, 92025.0, 8.9},
    {{0, 0, 0, 0, 2}, 2062.0, 0.2, -895.0, 0.5},
    {{-2, 0, 2, 0, 1}, 46.0, 0.0, -24.0, 0.0},
    {{2, 0, -2, 0, 0}, 11.0, 0.0, 0.0, 0.0},
    {{-2, 0, 2, 0, 2}, -3.0, 0.0, 1.0, 0.0},
    {{1, -1, 0, -1, 0}, -3.0, 0.0, 0.0, 0.0},
    {{0, -2, 2, -2, 1}, -2.0, 0.0, 1.0, 0.0},
    {{2, 0, -2, 0, 1}, 1.0, 0.0, 0.0, 0.0},
    {{0, 0, 2, -2, 2}, -13187.0, -1.6, 5736.0, -3.1},
    {{0, 1, 0, 0, 0}, 1426.0, -3.4, 54.0, -0.1},
    {{0, 1, 2, -2, 2}, -517.0, 1.2, 224.0, -0.6},
    {{0, -1, 2, -2, 2}, 217.0, -0.5, -95.0, 0.3},
    {{0, 0, 2, -2, 1}, 129.0, 0.1, -70.0, 0.0},
    {{2, 0, 0, -2, 0}, 48.0, 0.0, 1.0, 0.0},
    {{0, 0, 2, -2, 0}, -22.0, 0.0, 0.0, 0.0},
    {{0, 2, 0, 0, 0}, 17.0, -0.1, 0.0, 0.0},
    {{0, 1, 0, 0, 1}, -15.0, 0.0, 9.0, 0.0},
    {{0, 2, 2, -2, 2}, -16.0, 0.1, 7.0, 0.0},
    {{0, -1, 0, 0, 1}, -12.0, 0.0, 6.0, 0.0},
    {{-2, 0, 0, 2, 1}, -6.0, 0.0, 3.0, 0.0},
    {{0, -1, 2, -2, 1}, -5.0, 0.0, 3.0, 0.0},
    {{2, 0, 0, -2, 1}, 4.0, 0.0, -2.0, 0.0},
    {{0, 1, 2, -2, 1}, 4.0, 0.0, -2.0, 0.0},
    {{1, 0, 0, -1, 0}, -4.0, 0.0, 0.0, 0.0},
    {{2, 1, 0, -2, 0}, 1.0, 0.0, 0.0, 0.0},
    {{0, 0, -2, 2, 1}, 1.0, 0.0, 0.0, 0.0},
    {{0, 1, -2, 2, 0}, -1.0, 0.0, 0.0, 0.0},
    {{0, 1, 0, 0, 2}, 1.0, 0.0, 0.0, 0.0},
    {{-1, 0, 0, 1, 1}, 1.0, 0.0, 0.0, 0.0},
    {{0, 1, 2, -2, 0}, -1.0, 0.0, 0.0, 0.0},
    {{0, 0, 2, 0, 2}, -2274.0, -0.2, 977.0, -0.5},
    {{1, 0, 0, 0, 0}, 712.0, 0.1, -7.0, 0.0},
    {{0, 0, 2, 0, 1}, -386.0, -0.4, 200.0, 0.0},
    {{1, 0, 2, 0, 2}, -301.0, 0.0, 129.0, -0.1},
    {{1, 0, 0, -2, 0}, -158.0, 0.0, -1.0, 0.0},
    {{-1, 0, 2, 0, 2}, 123.0, 0.0, -53.0, 0.0},
    {{0, 0, 0, 2, 0}, 63.0, 0.0, -2.0, 0.0},
    {{1, 0, 0, 0, 1}, 63.0, 0.1, -33.0, 0.0},
    {{-1, 0, 0, 0, 1}, -58.0, -0.1, 32.0, 0.0},
    {{-1, 0, 2, 2, 2}, -59.0, 0.0, 26.0, 0.0},
    {{1, 0, 2, 0, 1}, -51.0, 0.0, 27.0, 0.0},
    {{0, 0, 2, 2, 2}, -38.0, 0.0, 16.0, 0.0},
    {{2, 0, 0, 0, 0}, 29.0, 0.0, -1.0, 0.0},
    {{1, 0, 2, -2, 2}, 29.0, 0.0, -12.0, 0.0},
    {{2, 0, 2, 0, 2}, -31.0, 0.0, 13.0, 0.0},
    {{0, 0, 2, 0, 0}, 26.0, 0.0, -1.0, 0.0},
    {{-1, 0, 2, 0, 1}, 21.0, 0.0, -10.0, 0.0},
    {{-1, 0, 0, 2, 1}, 16.0, 0.0, -8.0, 0.0},
    {{1, 0, 0, -2, 1}, -13.0, 0.0, 7.0, 0.0},
    {{-1, 0, 2, 2, 1}, -10.0, 0.0, 5.0, 0.0},
    {{1, 1, 0, -2, 0}, -7.0, 0.0, 0.0, 0.0},
    {{0, 1, 2, 0, 2}, 7.0, 0.0, -3.0, 0.0},
    {{0, -1, 2, 0, 2}, -7.0, 0.0, 3.0, 0.0},
    {{1, 0, 2, 2, 2}, -8.0, 0.0, 3.0, 0.0},
    {{1, 0, 0, 2, 0}, 6.0, 0.0, 0.0, 0.0},
    {{2, 0, 2, -2, 2}, 6.0, 0.0, -3.0, 0.0},
    {{0, 0, 0, 2, 1}, -6.0, 0.0, 3.0, 0.0},
    {{0, 0, 2, 2, 1}, -7.0, 0.0, 3.0, 0.0},
    {{1, 0, 2, -2, 1}, 6.0, 0.0, -3.0, 0.0},
    {{0, 0, 0, -2, 1}, -5.0, 0.0, 3.0, 0.0},
    {{1, -1, 0, 0, 0}, 5.0, 0.0, 0.0, 0.0},
    {{2, 0, 2, 0, 1}, -5.0, 0.0, 3.0, 0.0},
    {{0, 1, 0, -2, 0}, -4.0, 0.0, 0.0, 0.0},
    {{1, 0, -2, 0, 0}, 4.0, 0.0, 0.0, 0.0},
    {{0, 0, 0, 1, 0}, -4.0, 0.0, 0.0, 0.0},
    {{1, 1, 0, 0, 0}, -3.0, 0.0, 0.0, 0.0},
    {{1, 0, 2, 0, 0}, 3.0, 0.0, 0.0, 0.0},
    {{1, -1, 2, 0, 2}, -3.0, 0.0, 1.0, 0.0},
    {{-1, -1, 2, 2, 2}, -3.0, 0.0, 1.0, 0.0},
    {{-2, 0, 0, 0, 1}, -2.0, 0.0, 1.0, 0.0},
    {{3, 0, 2, 0, 2}, -3.0, 0.0, 1.0, 0.0},
    {{0, -1, 2, 2, 2}, -3.0, 0.0, 1.0, 0.0},
    {{1, 1, 2, 0, 2}, 2.0, 0.0, -1.0, 0.0},
    {{-1, 0, 2, -2, 1}, -2.0, 0.0, 1.0, 0.0},
    {{2, 0, 0, 0, 1}, 2.0, 0.0, -1.0, 0.0},
    {{1, 0, 0, 0, 2}, -2.0, 0.0, 1.0, 0.0},
    {{3, 0, 0, 0, 0}, 2.0, 0.0, 0.0, 0.0},
    {{0, 0, 2, 1, 2}, 2.0, 0.0, -1.0, 0.0},
    {{-1, 0, 0, 0, 2}, 1.0, 0.0, -1.0, 0.0},
    {{1, 0, 0, -4, 0}, -1.0, 0.0, 0.0, 0.0},
    {{-2, 0, 2, 2, 2}, 1.0, 0.0, -1.0, 0.0},
    {{-1, 0, 2, 4, 2}, -2.0, 0.0, 1.0, 0.0},
    {{2, 0, 0, -4, 0}, -1.0, 0.0, 0.0, 0.0},
    {{1, 1, 2, -2, 2}, 1.0, 0.0, -1.0, 0.0},
    {{1, 0, 2, 2, 1}, -1.0, 0.0, 1.0, 0.0},
    {{-2, 0, 2, 4, 2}, -1.0, 0.0, 1.0, 0.0},
    {{-1, 0, 4, 0, 2}, 1.0, 0.0, 0.0, 0.0},
    {{1, -1, 0, -2, 0}, 1.0, 0.0, 0.0, 0.0},
    {{2, 0, 2, -2, 1}, 1.0, 0.0, -1.0, 0.0},
    {{2, 0, 2, 2, 2}, -1.0, 0.0, 0.0, 0.0},
    {{1, 0, 0, 2, 1}, -1.0, 0.0, 0.0, 0.0},
    {{0, 0, 4, -2, 2}, 1.0, 0.0, 0.0, 0.0},
    {{3, 0, 2, -2, 2}, 1.0, 0.0, 0.0, 0.0},
    {{1, 0, 2, -2, 0}, -1.0, 0.0, 0.0, 0.0},
    {{0, 1, 2, 0, 1}, 1.0, 0.0, 0.0, 0.0},
    {{-1, -1, 0, 2, 1}, 1.0, 0.0, 0.0, 0.0},
    {{0, 0, -2, 0, 1}, -1.0, 0.0, 0.0, 0.0},
    {{0, 0, 2, -1, 2}, -1.0, 0.0, 0.0, 0.0},
    {{0, 1, 0, 2, 0}, -1.0, 0.0, 0.0, 0.0},
    {{1, 0, -2, -2, 0}, -1.0, 0.0, 0.0, 0.0},
    {{0, -1, 2, 0, 1}, -1.0, 0.0, 0.0, 0.0},
    {{1, 1, 0, -2, 1}, -1.0, 0.0, 0.0, 0.0},
    {{1, 0, -2, 2, 0}, -1.0, 0.0, 0.0, 0.0},
    {{2, 0, 0, 2, 0}, 1.0, 0.0, 0.0, 0.0},
    {{0, 0, 2, 4, 2}, -1.0, 0.0, 0.0, 0.0},
    {{0, 1, 0, 1, 0}, 1.0, 0.0, 0.0, 0.0},
}};

// IAU 1980 fundamental arguments with their cubic terms (arcseconds, plus
// whole revolutions per century), reduced to (-pi, pi].
std::array<double, 5> fundamentalArguments1980(double T) {
    return {
        // l, mean anomaly of the Moon
        normalisedAngle((485866.733 + (715922.633 + (31.310 + 0.064 * T) * T) * T) * kRadiansPerArcsecond +
                        std::fmod(1325.0 * T, 1.0) * kTwoPi),
        // l', mean anomaly of the Sun
        normalisedAngle((1287099.804 + (1292581.224 + (-0.577 - 0.012 * T) * T) * T) * kRadiansPerArcsecond +
                        std::fmod(99.0 * T, 1.0) * kTwoPi),
        // F, mean argument of latitude of the Moon
        normalisedAngle((335778.877 + (295263.137 + (-13.257 + 0.011 * T) * T) * T) * kRadiansPerArcsecond +
                        std::fmod(1342.0 * T, 1.0) * kTwoPi),
        // D, mean elongation of the Moon from the Sun
        normalisedAngle((1072261.307 + (1105601.328 + (-6.891 + 0.019 * T) * T) * T) * kRadiansPerArcsecond +
                        std::fmod(1236.0 * T, 1.0) * kTwoPi),
        // Om, longitude of the mean ascending node of the lunar orbit
        normalisedAngle((450160.280 + (-482890.539 + (7.455 + 0.008 * T) * T) * T) * kRadiansPerArcsecond +
                        std::fmod(-5.0 * T, 1.0) * kTwoPi),
    };
}

// The twenty largest IAU 1980 terms in the order of the Earth-rotation chain's
// coefficient file, with their multipliers of l, l', F, D, Om.
constexpr std::array<std::array<int, 5>, 20> kFastTerms = {{
    {0, 0, 0, 0, 1},  {0, 0, 2, -2, 2}, {0, 0, 2, 0, 2},  {0, 0, 0, 0, 2},  {0, 1, 0, 0, 0},
    {1, 0, 0, 0, 0},  {0, 1, 2, -2, 2}, {0, 0, 2, 0, 1},  {1, 0, 2, 0, 2},  {0, -1, 2, -2, 2},
    {1, 0, 0, -2, 0}, {0, 0, 2, -2, 1}, {-1, 0, 2, 0, 2}, {1, 0, 0, 0, 1},  {0, 0, 0, 2, 0},
    {-1, 0, 2, 2, 2}, {-1, 0, 0, 0, 1}, {1, 0, 2, 0, 1},  {2, 0, 0, -2, 0}, {-2, 0, 2, 0, 1},
}};

// Built-in table of the fast set: the coefficients of those twenty terms in
// radians (and radians per century), taken from the full series.
struct FastNutationTable {
    std::array<Nutation1980Term, 20> terms{};
    FastNutationTable() {
        for (std::size_t k = 0; k < kFastTerms.size(); ++k) {
            for (const Nutation1980Term& t : kNutation1980) {
                if (t.m != kFastTerms[k]) continue;
                terms[k] = {t.m, t.dpsi * kNut80UnitToRad, t.dpsiRate * kNut80UnitToRad, t.deps * kNut80UnitToRad,
                            t.depsRate * kNut80UnitToRad};
                break;
            }
        }
    }
};

const FastNutationTable& fastNutationTable() {
    static const FastNutationTable table;
    return table;
}

// Julian-date parts of an MJD.
constexpr double kMjdZeroJd = kMjdToJd;

// Polar-motion nodes (2, -xp), (1, -yp), with or without their rates.
void addPolarMotion(RotationSeries& series, bool withRates) {
    const CurrentEop& eop = currentEop();
    addRotation(series, 2, -eop.xp, withRates ? -eop.xpRate / kSecondsPerDay : 0.0);
    addRotation(series, 1, -eop.yp, withRates ? -eop.ypRate / kSecondsPerDay : 0.0);
}

// Precession J2000 -> mean of date (IAU 1976) and nutation mean -> true of date
// (IAU 1980) with mean obliquity eps0.
void addPrecession1976(RotationSeries& series, double mjdTdb) {
    const PrecessionAngles1976 p = precession1976(kJ2000Jd, 0.0, kMjdZeroJd, mjdTdb);
    addRotation(series, 3, -p.zeta);
    addRotation(series, 2, p.theta);
    addRotation(series, 3, -p.z);
}

void addNutation(RotationSeries& series, double eps0, const Nutation& n) {
    addRotation(series, 1, eps0);
    addRotation(series, 3, -n.dpsi);
    addRotation(series, 1, -(eps0 + n.deps));
}

// GAST 1982/1994 at the UT1 epoch of the record.
double apparentSiderealTime(const EpochRecord& epoch) {
    return positiveAngle(gmst1982(kMjdZeroJd, epoch.mjdUt1) + equationOfEquinoxes1994(kMjdZeroJd, epoch.mjdUt1));
}

}  // namespace

// ---------------------------------------------------------------------------
// Models.

PrecessionAngles1976 precession1976(double a1, double a2, double b1, double b2) {
    // Interval from the starting epoch (t0 centuries from J2000) to the end.
    const double t0 = centuriesOf(a1, a2);
    const double t = ((b1 - a1) + (b2 - a2)) / kDaysPerCentury;
    const double tRad = t * kRadiansPerArcsecond;
    const double w = 2306.2181 + (1.39656 - 0.000139 * t0) * t0;
    PrecessionAngles1976 p;
    p.zeta = (w + ((0.30188 - 0.000344 * t0) + 0.017998 * t) * t) * tRad;
    p.z = (w + ((1.09468 + 0.000066 * t0) + 0.018203 * t) * t) * tRad;
    p.theta = ((2004.3109 + (-0.85330 - 0.000217 * t0) * t0) + ((-0.42665 - 0.000217 * t0) - 0.041833 * t) * t) * tRad;
    return p;
}

Nutation nutation1980Full(double jd1, double jd2) {
    const double T = centuriesOf(jd1, jd2);
    const std::array<double, 5> a = fundamentalArguments1980(T);
    double dpsi = 0.0, deps = 0.0;
    // Smallest terms first.
    for (auto it = kNutation1980.rbegin(); it != kNutation1980.rend(); ++it) {
        const double arg = it->m[0] * a[0] + it->m[1] * a[1] + it->m[2] * a[2] + it->m[3] * a[3] + it->m[4] * a[4];
        const double s = it->dpsi + it->dpsiRate * T;
        const double c = it->deps + it->depsRate * T;
        if (s != 0.0) dpsi += s * std::sin(arg);
        if (c != 0.0) deps += c * std::cos(arg);
    }
    return {dpsi * kNut80UnitToRad, deps * kNut80UnitToRad};
}

Nutation nutation1980FullAt(double mjdTdb) {
    // All zero at first (a flag, not a NaN date, marks an empty slot): the table then
    // lies in the zero-filled thread storage, and a thread's start copies nothing.
    struct Remembered {
        double mjdTdb;
        Nutation value;
        bool filled;
    };
    constexpr std::size_t kSlots = 4096;
    thread_local std::array<Remembered, kSlots> remembered{};
    // Dates of a run are a step apart: their whole and fractional parts spread them over the slots.
    const double scaled = mjdTdb * 86400.0;
    const auto slot = static_cast<std::size_t>(static_cast<std::int64_t>(std::floor(scaled)) & (kSlots - 1));
    Remembered& entry = remembered[slot];
    if (!entry.filled || !(entry.mjdTdb == mjdTdb)) {
        entry.value = nutation1980Full(kMjdZeroJd, mjdTdb);
        entry.mjdTdb = mjdTdb;
        entry.filled = true;
    }
    return entry.value;
}

double meanObliquity1980Full(double jd1, double jd2) {
    const double T = centuriesOf(jd1, jd2);
    return (84381.448 + (-46.8150 + (-0.00059 + 0.001813 * T) * T) * T) * kRadiansPerArcsecond;
}

double gmst1982(double jdUt1a, double jdUt1b) {
    // 24110.54841 s - 43200 s: the day fractions count from 0h, the JD from 12h.
    constexpr double a = 24110.54841 - kSecondsPerDay / 2.0;
    constexpr double b = 8640184.812866, c = 0.093104, d = -6.2e-6;
    const double T = centuriesOf(jdUt1a, jdUt1b);
    const double fraction = std::fmod(jdUt1a, 1.0) + std::fmod(jdUt1b, 1.0);
    return positiveAngle(kSecondsToRad * ((a + (b + (c + d * T) * T) * T) + fraction * kSecondsPerDay));
}

double equationOfEquinoxes1994(double jd1, double jd2) {
    const double T = centuriesOf(jd1, jd2);
    const double om = fundamentalArguments1980(T)[4];
    const Nutation n = nutation1980Full(jd1, jd2);
    const double eps0 = meanObliquity1980Full(jd1, jd2);
    return n.dpsi * std::cos(eps0) + (0.00264 * std::sin(om) + 0.000063 * std::sin(om + om)) * kRadiansPerArcsecond;
}

FastNutationPrecession fastNutationPrecession(double T) {
    FastNutationPrecession f;
    // Precession without cubic terms, as in the Earth-rotation chain.
    const PrecessionAngles p = precessionAngles(T);
    f.zeta = p.zeta;
    f.z = p.z;
    f.theta = p.theta;
    f.zetaRate = (2306.2181 + 2.0 * 0.30188 * T) * kRadiansPerArcsecond * kCenturiesPerSecond;
    f.zRate = (2306.2181 + 2.0 * 1.09468 * T) * kRadiansPerArcsecond * kCenturiesPerSecond;
    f.thetaRate = (2004.3109 - 2.0 * 0.42665 * T) * kRadiansPerArcsecond * kCenturiesPerSecond;
    // Linear mean obliquity.
    f.eps0 = 0.4090928042029363 - 0.00022696558298907098 * T;
    f.eps0Rate = -0.00022696558298907098 * kCenturiesPerSecond;
    // Twenty-term nutation and its derivative.
    std::array<double, 5> args{}, argRates{};
    for (std::size_t j = 0; j < args.size(); ++j) {
        const ArgumentPolynomial& a = kFundamentalArguments[j];
        args[j] = std::fmod((a.c0 + (a.c1 + a.c2 * T) * T) * kRadiansPerDegree + a.revolutionsRad * T, kTwoPi);
        argRates[j] = (a.c1 + 2.0 * a.c2 * T) * kRadiansPerDegree + a.revolutionsRad;  // per century
    }
    double dpsi = 0.0, deps = 0.0, dpsiDot = 0.0, depsDot = 0.0;
    for (const Nutation1980Term& t : fastNutationTable().terms) {
        double arg = 0.0, argRate = 0.0;
        for (std::size_t j = 0; j < args.size(); ++j) {
            arg += t.m[j] * args[j];
            argRate += t.m[j] * argRates[j];
        }
        const double s = std::sin(arg), c = std::cos(arg);
        const double a = t.dpsi + t.dpsiRate * T;
        const double b = t.deps + t.depsRate * T;
        dpsi += a * s;
        deps += b * c;
        dpsiDot += t.dpsiRate * s + a * c * argRate;
        depsDot += t.depsRate * c - b * s * argRate;
    }
    f.dpsi = dpsi;
    f.deps = deps;
    f.dpsiRate = dpsiDot * kCenturiesPerSecond;
    f.depsRate = depsDot * kCenturiesPerSecond;
    return f;
}

double tdbMinusTt(double mjdTt) {
    const double T = (mjdTt - kJ2000Mjd) / kDaysPerCentury;
    return 0.001658 * std::sin(628.3076 * T + 6.2401) + 0.000022 * std::sin(575.3385 * T + 4.297) +
           0.000014 * std::sin(1256.6152 * T + 6.1969) + 0.000005 * std::sin(606.9777 * T + 4.0212) +
           0.000005 * std::sin(52.9691 * T + 0.4444) + 0.000002 * std::sin(21.3299 * T + 5.5431) +
           0.00001 * std::sin(628.3076 * T + 4.249);
}

// ---------------------------------------------------------------------------
// Epoch record.

namespace {

// TT from UTC with the TAI-UTC of the last syncLeap.
double ttOfUtc(double mjdUtc) {
    return mjdUtc + kTtMinusTaiDays + eopTables().currentTaiMinusUtc * kOneSecondDays;
}

// UTC and UT1 of the record's TT (the TDB entry is set by the caller).
void synchronizeFromTt(EpochRecord& epoch) {
    syncLeap(epoch.mjdTt);
    if (errorPending()) return;
    const EopTables& tables = eopTables();
    epoch.mjdUtc = epoch.mjdTt - kTtMinusTaiDays - tables.currentTaiMinusUtc * kOneSecondDays;
    const std::int32_t index = tables.currentLeapIndex;  // 1-based
    if (index >= 1 && epoch.mjdUtc < tables.leap[index - 1].mjd) {
        // The step lies between this UTC and this TT: the previous entry is in force.
        if (index == 1) {
            raiseError(3004);
            return;
        }
        epoch.mjdUtc = epoch.mjdTt - kTtMinusTaiDays - tables.leap[index - 2].taiMinusUtc * kOneSecondDays;
    }
    syncEop(epoch.mjdUtc);
    if (errorPending()) return;
    epoch.mjdUt1 = epoch.mjdUtc + currentEop().dut1 * kOneSecondDays;
}

}  // namespace

void synchronizeEpoch(std::string_view scale, EpochRecord& epoch) {
    CallScope scope("synt");
    const EopTables& tables = eopTables();
    if (!(tables.eopLoaded && tables.leapLoaded)) {
        initEopLeap(kDefaultEopFile, kDefaultLeapFile);
        if (errorPending()) return;
    }
    scale = trimTrailingBlanks(scale);
    if (scale == "utc") {
        syncEop(epoch.mjdUtc);
        if (errorPending()) return;
        syncLeap(epoch.mjdUtc);
        if (errorPending()) return;
        epoch.mjdTt = ttOfUtc(epoch.mjdUtc);
        epoch.mjdUt1 = epoch.mjdUtc + currentEop().dut1 * kOneSecondDays;
    } else if (scale == "tt") {
        synchronizeFromTt(epoch);
        if (errorPending()) return;
    } else if (scale == "tdb") {
        epoch.mjdTt = epoch.mjdTdb - tdbMinusTt(epoch.mjdTdb) * kOneSecondDays;
        synchronizeFromTt(epoch);
        if (errorPending()) return;
    } else if (scale == "ut1") {
        syncEop(epoch.mjdUt1);
        if (errorPending()) return;
        epoch.mjdUtc = epoch.mjdUt1 - currentEop().dut1 * kOneSecondDays;
        syncLeap(epoch.mjdUtc);
        if (errorPending()) return;
        epoch.mjdTt = ttOfUtc(epoch.mjdUtc);
    } else {
        raiseError(3001);
        return;
    }
    epoch.mjdTdb = epoch.mjdTt + tdbMinusTt(epoch.mjdTt) * kOneSecondDays;
}

EpochRecord epochFromUtc(double mjdUtc) {
    EpochRecord epoch;
    epoch.mjdUtc = mjdUtc;
    synchronizeEpoch("utc", epoch);
    return epoch;
}

// ---------------------------------------------------------------------------
// Frames and cells.

FrameId standardFrame(std::int32_t code) {
    switch (code) {
        case kFrameJ2000: return makeFrame(kEarthCentre, code, std::nullopt, "J2000");
        case kFrameWGS84: return makeFrame(kEarthCentre, code, std::nullopt, "WGS84");
        case kFrameTEMEofDate: return makeFrame(kEarthCentre, code, std::nullopt, "TEMEofDate");
        case kFrameCelestTrueOfDate: return makeFrame(kEarthCentre, code, std::nullopt, "CelestTrueOfDate");
        case kFrameMeanOfDate: return makeFrame(kEarthCentre, code, std::nullopt, "MeanOfDate");
        case kFrameTerreTrueOfDate: return makeFrame(kEarthCentre, code, std::nullopt, "TerreTrueOfDate");
        case kFrameGCRF: return makeFrame(kEarthCentre, code, std::nullopt, "GCRF");
        case kFrameITRF: return makeFrame(kEarthCentre, code, std::nullopt, "ITRF");
        default: return makeFrame(kEarthCentre, code, std::nullopt, "");
    }
}

void registerStandardCells() {
    struct Standard {
        std::int32_t from, to;
        void (*procedure)(const EpochRecord&, CellConversion&);
    };
    constexpr std::array<Standard, 7> kCells = {{
        {kFrameJ2000, kFrameWGS84, cellJ2000ToWgs84},
        {kFrameJ2000, kFrameCelestTrueOfDate, cellJ2000ToCelestTrue},
        {kFrameMeanOfDate, kFrameCelestTrueOfDate, cellMeanToCelestTrue},
        {kFrameTerreTrueOfDate, kFrameWGS84, cellTerreTrueToWgs84},
        {kFrameJ2000, kFrameTEMEofDate, cellJ2000ToTeme},
        {kFrameTEMEofDate, kFrameWGS84, cellTemeToWgs84},
        {kFrameITRF, kFrameGCRF, cellItrfToGcrf},
    }};
    for (const Standard& c : kCells) {
        const FrameId from = standardFrame(c.from);
        const FrameId to = standardFrame(c.to);
        addCell(from, to, "conv_" + from.name + "to" + to.name, c.procedure);
        if (errorPending()) return;
    }
}

void cellJ2000ToWgs84(const EpochRecord& epoch, CellConversion& out) {
    CallScope scope("fc01");
    syncEop(epoch.mjdUtc);
    if (errorPending()) return;
    const FastNutationPrecession f = fastNutationPrecession((epoch.mjdTdb - kJ2000Mjd) / kDaysPerCentury);
    RotationSeries& s = out.series;
    addRotation(s, 3, -f.zeta, -f.zetaRate);
    addRotation(s, 2, f.theta, f.thetaRate);
    addRotation(s, 3, -f.z, -f.zRate);
    addRotation(s, 1, f.eps0, f.eps0Rate);
    addRotation(s, 3, -f.dpsi, -f.dpsiRate);
    addRotation(s, 1, -(f.eps0 + f.deps), -(f.eps0Rate + f.depsRate));
    // GAST = GMST 1982 + dpsi cos(eps0) of the set; its rate beyond the linear
    // GMST rate: the quadratic and cubic GMST terms and the equation of the
    // equinoxes.
    const double tUt1 = (epoch.mjdUt1 - kJ2000Mjd) / kDaysPerCentury;
    const double gast = positiveAngle(gmst1982(kMjdZeroJd, epoch.mjdUt1) + f.dpsi * std::cos(f.eps0));
    const double gmstExtraRate = kSecondsToRad * (2.0 * 0.093104 - 3.0 * 6.2e-6 * tUt1) * tUt1 * kCenturiesPerSecond;
    const double equinoxRate = f.dpsiRate * std::cos(f.eps0) - f.dpsi * std::sin(f.eps0) * f.eps0Rate;
    addRotation(s, 3, gast,
                kGmst1982Rate + gmstExtraRate + equinoxRate + currentEop().dut1Rate * kDut1RateToSidereal);
    addPolarMotion(s, true);
}

void cellJ2000ToCelestTrue(const EpochRecord& epoch, CellConversion& out) {
    CallScope scope("fc02");
    addPrecession1976(out.series, epoch.mjdTdb);
    // Mean obliquity of the fast set's linear formula.
    const double eps0 = 0.4090928042029363 - 0.00022696558298907098 * (epoch.mjdTdb - kJ2000Mjd) / kDaysPerCentury;
    addNutation(out.series, eps0, nutation1980Full(kMjdZeroJd, epoch.mjdTdb));
}

void cellMeanToCelestTrue(const EpochRecord& epoch, CellConversion& out) {
    CallScope scope("fc07");
    addNutation(out.series, meanObliquity1980Full(kMjdZeroJd, epoch.mjdTdb), nutation1980Full(kMjdZeroJd, epoch.mjdTdb));
}

void cellTerreTrueToWgs84(const EpochRecord& epoch, CellConversion& out) {
    CallScope scope("fc06");
    syncEop(epoch.mjdUtc);
    if (errorPending()) return;
    addPolarMotion(out.series, true);
}

void cellJ2000ToTeme(const EpochRecord& epoch, CellConversion& out) {
    CallScope scope("fc03");
    addPrecession1976(out.series, epoch.mjdTdb);
    const double eps0 = meanObliquity1980Full(kMjdZeroJd, epoch.mjdTdb);
    const Nutation n = nutation1980FullAt(epoch.mjdTdb);
    addNutation(out.series, eps0, n);
    addRotation(out.series, 3, n.dpsi * std::cos(eps0 + n.deps));
}

void cellTemeToWgs84(const EpochRecord& epoch, CellConversion& out) {
    CallScope scope("fc04");
    syncEop(epoch.mjdUtc);
    if (errorPending()) return;
    const double eps0 = meanObliquity1980Full(kMjdZeroJd, epoch.mjdTdb);
    const Nutation n = nutation1980Full(kMjdZeroJd, epoch.mjdTdb);
    addRotation(out.series, 3, -n.dpsi * std::cos(eps0 + n.deps));
    addRotation(out.series, 3, apparentSiderealTime(epoch), kTemeSiderealRate);
    addPolarMotion(out.series, false);
}

void cellItrfToGcrf(const EpochRecord& epoch, CellConversion& out) {
    CallScope scope("fc05");
    syncEop(epoch.mjdUtc);
    if (errorPending()) return;
    const CurrentEop& eop = currentEop();
    RotationSeries& s = out.series;
    // Polar motion and TIO locator: ITRF -> terrestrial intermediate frame.
    addRotation(s, 1, eop.yp);
    addRotation(s, 2, eop.xp);
    addRotation(s, 3, -tioLocator2000(kMjdZeroJd, epoch.mjdTt));
    // Earth rotation: -> true equator and equinox of date.
    addRotation(s, 3, -greenwichSiderealTime2000B(kMjdZeroJd, epoch.mjdUt1), -kGmst1982Rate);
    // Nutation (true -> mean of date), precession (mean of date -> J2000
    // mean), frame bias (J2000 mean -> GCRS).
    const BiasPrecession2000 bp = biasPrecession2000(kMjdZeroJd, epoch.mjdTdb);
    const Nutation n = nutation2000B(kMjdZeroJd, epoch.mjdTdb);
    addRotation(s, 1, bp.epsA + n.deps);
    addRotation(s, 3, n.dpsi);
    addRotation(s, 1, -bp.epsA);
    addRotation(s, 3, -bp.chiA);
    addRotation(s, 1, bp.omegaA);
    addRotation(s, 3, bp.psiA);
    addRotation(s, 1, -bp.eps0);
    addRotation(s, 1, bp.biasObliquity);
    addRotation(s, 2, -bp.biasLongitude * std::sin(bp.eps0));
    addRotation(s, 3, -bp.biasRightAscension);
}

}  // namespace navlo
