/*
 * Computes the perturbing accelerations of the propagator and their sum in `perturbation()`, which
 * converts the canonical state to km and km/s, adds the switched-on models in m/s^2 and converts
 * the total back to DU/TU^2. All configuration, settings, the lunar field, the Sun/Moon cache, the
 * open step and a request counter live in one function-local `ForceModelsState` that
 * `resetForceModels` replaces whole. Every model that needs the Sun or the Moon goes through
 * `bodyPosition`. It uses the Hermite interpolant of the open step when the epoch lies inside it,
 * and otherwise a cache holding one epoch. `openSunMoonStep` must precede the evaluations of a
 * step for them to share its ends, and `closeSunMoonStep` returns to per-epoch requests.
 */
#include "propagation/force_models.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "io/data_folder.hpp"
#include "diagnostics/call_chain.hpp"
#include "diagnostics/console.hpp"
#include "diagnostics/run_stop.hpp"
#include "earth/earth_rotation.hpp"
#include "ephemeris/planets.hpp"
#include "io/free_format.hpp"
#include "numeric/canonical_units.hpp"
#include "numeric/vector_helpers.hpp"
#include "propagation/atmosphere.hpp"
#include "propagation/gravity_field.hpp"
#include "time/time_constants.hpp"

namespace navlo {

namespace {

// Body codes passed to `planetsPV`: the Earth as origin, the Moon or the Sun as target.
constexpr std::int32_t kBodyEarth = 3;
constexpr std::int32_t kBodyMoon = 10;
constexpr std::int32_t kBodySun = 11;

// Lunar field of gravityModel 2: zonal terms n = 1 ... 50 in GL01.dat, the
// other orders in GLM1.dat.
constexpr std::string_view kLunarZonalFile = "NAVLO/files//GL01.dat";
constexpr std::string_view kLunarTesseralFile = "NAVLO/files//GLM1.dat";
// Sets both the size given to `allocate` and the bounds of both read loops in `loadLunarField`.
constexpr std::int32_t kLunarFieldDegree = 50;

// Geocentric Sun and Moon (DU, J2000) of the last epoch asked, so that the
// models of one evaluation share them.
struct BodyCache {
    // Epoch and ephemeris source that the cached positions belong to; a change of either empties
    // the cache in `bodyPosition`.
    double mjdUtc = 0.0;
    std::int32_t source = 0;
    // Each body is fetched on its own, so an evaluation needing only the Sun never asks for the
    // Moon.
    bool haveSun = false, haveMoon = false;
    Vec3 sun{}, moon{};
};

// Position (DU) and velocity (DU/day) of a body at one end of a step.
struct BodyAtEnd {
    // False until `bodyAtEnd` fills the entry; `bodyInStep` tests it so each end is requested at
    // most once per step.
    bool have = false;
    Vec3 position{};
    Vec3 velocityPerDay{};
};

// The open step of openSunMoonStep: its ends (UTC MJD) and the Sun and the
// Moon there ([0] Sun, [1] Moon), computed when first needed.
struct SunMoonStep {
    bool open = false;
    // Ephemeris source when the step opened; `bodyPosition` bypasses the step once the source
    // differs.
    std::int32_t source = 0;
    // start may be later than end for a backward step; `bodyPosition` accepts epochs between the
    // two in either order.
    double start = 0.0, end = 0.0;
    std::array<BodyAtEnd, 2> atStart{}, atEnd{};
};

struct ForceModelsState {
    ForceConfiguration configuration;
    ForceModelSettings settings;
    GravityField lunarField;
    BodyCache bodies;
    SunMoonStep step;
    // Incremented in `bodyState`, so it counts cache misses and step-end fetches alike.
    std::int64_t sunMoonRequests = 0;
};

ForceModelsState& models() {
    static ForceModelsState state;
    return state;
}

Vec3 scaled(const Vec3& v, double f) { return {v[0] * f, v[1] * f, v[2] * f}; }
void addTo(Vec3& sum, const Vec3& v) {
    sum[0] += v[0];
    sum[1] += v[1];
    sum[2] += v[2];
}

// Geocentric state of the Sun or the Moon at a UTC epoch (asked in TT), in
// km and km/s.
State6 bodyState(double mjdUtc, std::int32_t body) {
    // Every ephemeris request for the Sun or the Moon passes here, which keeps
    // `sunMoonEphemerisRequests` complete.
    ++models().sunMoonRequests;
    State6 state{};
    // The UTC epoch is shifted by a fixed TT - UTC offset before the request.
    planetsPV(mjdUtc + kTtMinusUtcFixedDays, kBodyEarth, body, state);
    return state;
}

BodyAtEnd bodyAtEnd(double mjdUtc, std::int32_t body) {
    // km/s times seconds per day times 1/DU gives DU/day, the unit the Hermite terms need, because
    // the step length is in days.
    constexpr double kDuPerDayPerKmPerS = kSecondsPerDay * kInverseDU;
    const State6 state = bodyState(mjdUtc, body);
    BodyAtEnd at;
    at.have = true;
    at.position = {state[0] * kInverseDU, state[1] * kInverseDU, state[2] * kInverseDU};
    at.velocityPerDay = {state[3] * kDuPerDayPerKmPerS, state[4] * kDuPerDayPerKmPerS,
                         state[5] * kDuPerDayPerKmPerS};
    return at;
}

// The body inside the open step, from the cubic Hermite interpolant of its
// ends.
Vec3 bodyInStep(double mjdUtc, std::int32_t body) {
    SunMoonStep& step = models().step;
    // Slot 0 holds the Sun; any other body code uses slot 1.
    const std::size_t which = body == kBodySun ? 0 : 1;
    BodyAtEnd& a = step.atStart[which];
    BodyAtEnd& b = step.atEnd[which];
    // The start is fetched first; an epoch at the start or a zero-length step returns it without
    // fetching the end.
    if (!a.have) a = bodyAtEnd(step.start, body);
    const double length = step.end - step.start;  // days
    if (mjdUtc == step.start || length == 0.0) return a.position;
    if (!b.have) b = bodyAtEnd(step.end, body);
    if (mjdUtc == step.end) return b.position;
    // s runs from 0 at start to 1 at end in both directions, since numerator and length share a
    // sign: start 100.0, end 99.99 and epoch 99.995 give s = 0.5.
    const double s = (mjdUtc - step.start) / length;
    const double s2 = s * s, s3 = s2 * s;
    // Cubic Hermite basis; the velocity weights carry the length because velocities are per day.
    // At s = 0.5: h00 = h01 = 0.5, h10 = 0.125 L, h11 = -0.125 L.
    const double h00 = 2.0 * s3 - 3.0 * s2 + 1.0, h01 = 3.0 * s2 - 2.0 * s3;
    const double h10 = (s3 - 2.0 * s2 + s) * length, h11 = (s3 - s2) * length;
    Vec3 p{};
    for (int c = 0; c < 3; ++c) {
        p[c] = h00 * a.position[c] + h01 * b.position[c] + h10 * a.velocityPerDay[c] + h11 * b.velocityPerDay[c];
    }
    return p;
}

// Geocentric position (DU) of the Sun or the Moon at a UTC epoch (asked in TT).
Vec3 bodyPosition(double mjdUtc, std::int32_t body) {
    const SunMoonStep& step = models().step;
    if (step.open && step.source == planetsEphemerisType()) {
        // min and max make a backward step's interval work the same as a forward one.
        const double low = std::min(step.start, step.end), high = std::max(step.start, step.end);
        if (mjdUtc >= low && mjdUtc <= high) return bodyInStep(mjdUtc, body);
    }
    BodyCache& cache = models().bodies;
    const std::int32_t source = planetsEphemerisType();
    // Exact equality of the epoch is the cache key, so any other epoch clears both bodies.
    if (cache.mjdUtc != mjdUtc || cache.source != source) {
        cache = BodyCache{};
        cache.mjdUtc = mjdUtc;
        cache.source = source;
    }
    bool& have = body == kBodySun ? cache.haveSun : cache.haveMoon;
    Vec3& position = body == kBodySun ? cache.sun : cache.moon;
    if (!have) {
        const State6 state = bodyState(mjdUtc, body);
        position = {state[0] * kInverseDU, state[1] * kInverseDU, state[2] * kInverseDU};
        have = true;
    }
    return position;
}

// A line of 0 means a whole-file fault and is printed without a line number; `stopRun` ends the
// run.
[[noreturn]] void lunarFileFault(std::string_view fileName, std::int64_t line, const std::string& detail) {
    std::string text = " Error reading the lunar gravity field file " + std::string(fileName);
    if (line > 0) text += ", line " + std::to_string(line);
    writeText(text + ": " + detail);
    stopRun(kExitRunError, "lunar gravity field file unreadable");
}

std::string wholeFile(std::string_view fileName) {
    // The name is resolved through `dataFilePath`, and the whole file is read in binary into one
    // string.
    std::ifstream in{dataFilePath(fileName), std::ios::binary};
    if (!in) lunarFileFault(fileName, 0, "file not found or not readable");
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

// GL01.dat: 50 zonal coefficients C_n0 (n = 1 ... 50), free format;
// GLM1.dat: one pair C_nm S_nm per record for n = 1 ... 50, m = 1 ... n.
void loadLunarField(GravityField& field) {
    field.allocate(kLunarFieldDegree);
    const std::string zonal = wholeFile(kLunarZonalFile);
    double values[kLunarFieldDegree];
    // Any count other than 50 reals stops the run.
    if (readFreeFormatReals(zonal, values, kLunarFieldDegree) != kLunarFieldDegree) {
        lunarFileFault(kLunarZonalFile, 0, "expected 50 zonal coefficients");
    }
    // Value k goes to C(k+1, 0), starting at degree 1; the zonal S entries stay at the zeros set
    // by `allocate`.
    for (std::int32_t n = 1; n <= kLunarFieldDegree; ++n) field.C[field.index(n, 0)] = values[n - 1];
    std::istringstream tesseral(wholeFile(kLunarTesseralFile));
    std::string line;
    std::int64_t lineNumber = 0;
    // One record per (n, m) in this order, counted from 1 for messages: (1,1) is record 1, (3,2)
    // is record 5.
    for (std::int32_t n = 1; n <= kLunarFieldDegree; ++n) {
        for (std::int32_t m = 1; m <= n; ++m) {
            ++lineNumber;
            double pair[2];
            // Running out of lines, or a line from which two reals cannot be read, stops the run
            // with the record number.
            if (!std::getline(tesseral, line) || readFreeFormatReals(line, pair, 2) != 2) {
                lunarFileFault(kLunarTesseralFile, lineNumber,
                               "expected C and S of degree " + std::to_string(n) + " order " + std::to_string(m));
            }
            field.C[field.index(n, m)] = pair[0];
            field.S[field.index(n, m)] = pair[1];
        }
    }
    // Must follow all coefficient writes: it builds the lane records from C and S and sets
    // `loaded`.
    field.finishLoading();
}

// The field of the selected gravity model, loaded on first use; nullptr (after
// the two lines) for an unknown model.
const GravityField* selectedField() {
    // Model 1 uses the shared Earth field that `resetGravityField` clears; model 2 uses the lunar
    // field held in this file's state.
    const std::int32_t model = models().settings.gravityModel;
    if (model == 1) {
        GravityField& field = gravityField();
        // Loaded on the first call only; later calls reuse the field until a reset.
        if (!field.loaded) loadGravityField(field, kGravityFieldFile);
        return &field;
    }
    if (model == 2) {
        GravityField& field = models().lunarField;
        if (!field.loaded) loadLunarField(field);
        return &field;
    }
    // An unknown model prints these lines on every call, and `aspherical_perturbation` then
    // returns zero.
    writeList({"Invalid gravity model @ subroutine aspherical_perturbation"});
    writeList({"gravityModel = ", model});
    return nullptr;
}

}  // namespace

ForceConfiguration& forceConfiguration() { return models().configuration; }
ForceModelSettings& forceModelSettings() { return models().settings; }

// Reuses fetched ends where the new step shares them. After [t0, t1] is accepted, [t1, t2] takes
// `atEnd` as its start; a rejected [t0, t1] retaken as [t0, t0 + h/2] keeps its start.
void openSunMoonStep(double startMjdUtc, double endMjdUtc) {
    SunMoonStep& step = models().step;
    const std::int32_t source = planetsEphemerisType();
    SunMoonStep next;
    next.open = true;
    next.source = source;
    next.start = startMjdUtc;
    next.end = endMjdUtc;
    // Nothing is carried over once the ephemeris source has changed.
    if (step.source == source) {
        if (step.end == startMjdUtc) {
            next.atStart = step.atEnd;  // the step after an accepted one
        } else if (step.start == startMjdUtc) {
            next.atStart = step.atStart;  // a rejected step retaken shorter
            if (step.end == endMjdUtc) next.atEnd = step.atEnd;
        }
    }
    // Replaces the whole step, so ends that are not carried over are fetched again when first
    // needed.
    step = next;
}

void closeSunMoonStep() { models().step = SunMoonStep{}; }

bool radiationShadowed(double mjdUtc, const Vec3& rDu) {
    const ForceModelsState& state = models();
    // Both switches must be exactly 1; `srpAcceleration` itself checks only `shadowTest`.
    if (state.configuration.switches[kSwitchSRP] != 1 || state.settings.shadowTest != 1) return false;
    return inEarthShadow(rDu, bodyPosition(mjdUtc, kBodySun));
}

std::int64_t sunMoonEphemerisRequests() { return models().sunMoonRequests; }

void resetForceModels() {
    // Also drops the lunar field, the Sun/Moon cache, the open step and the request counter.
    models() = ForceModelsState{};
    resetGravityField();
    resetAtmosphere();
}

Vec3 aspherical_perturbation(double mjdUtc, const Vec3& rKm, std::int32_t gravityOrder, std::int32_t tesseral) {
    // Returns before any field is loaded.
    if (gravityOrder <= 1) return {0.0, 0.0, 0.0};
    const GravityField* field = selectedField();
    if (field == nullptr) return {0.0, 0.0, 0.0};
    // The position is rotated to ITRF in DU, and the field acceleration is rotated back with the
    // transpose, the inverse of a rotation, then converted to m/s^2.
    const Mat3 toFixed = j2000ToItrfMatrix(mjdUtc);
    const Vec3 rFixed = multiply(toFixed, scaled(rKm, kInverseDU));
    const Vec3 aFixed = sphericalHarmonicAcceleration(*field, rFixed, gravityOrder, tesseral == 1);
    return scaled(multiplyTransposed(toFixed, aFixed), kMetresPerSecond2PerCanonical);
}

Vec3 srpAcceleration(double mjdUtc, const Vec3& rKm, double reflectivity, double areaMassSRP) {
    const Vec3 r = scaled(rKm, kInverseDU);
    const Vec3 sun = bodyPosition(mjdUtc, kBodySun);
    // In shadow the whole radiation acceleration is zero.
    if (models().settings.shadowTest == 1 && inEarthShadow(r, sun)) return {0.0, 0.0, 0.0};
    // d points from the Sun to the satellite, so the push is away from the Sun. Dividing by
    // distance normalises d: at 1 AU, ratio = 1 and the magnitude is P (1 + reflectivity) A/m.
    const Vec3 d = subtract(r, sun);
    const double distance = norm3(d);
    const double ratio = kSolarPressureAu / distance;
    const double magnitude = kSolarPressure * (1.0 + reflectivity) * areaMassSRP * ratio * ratio / distance;
    return scaled(d, magnitude * kMetresPerSecond2PerCanonical);
}

Vec3 atmospherical_drag_perturbation(double mjdUtc, const Vec3& rKm, const Vec3& vKmS, double Cd,
                                     double areaMassDrag, double F107, double Ap) {
    const std::int32_t model = models().settings.atmosphereModel;
    // Only 1 and 2 are accepted; any other value prints two lines and gives zero on every call.
    if (model != 1 && model != 2) {
        writeList({"Invalid atmospherical model@subroutine atmospherical_drag_perturbation"});
        writeList({"atmosphereModel = ", model});
        return {0.0, 0.0, 0.0};
    }
    // Model 2 has no density model of its own: it uses the same tables.
    const Vec3 r = scaled(rKm, kInverseDU);
    const Vec3 v = scaled(vKmS, kInverseVU);
    // Prepared once, from the height above one DU at the first call; later calls keep that
    // preparation until `resetAtmosphere`.
    if (!atmosphereState().prepared) prepareAtmosphere(norm3(rKm) - kDU, F107, Ap);
    const double density = densityAt(r, bodyPosition(mjdUtc, kBodySun));
    // Velocity relative to the atmosphere turning with the Earth about z.
    const Vec3 vRel = {v[0] + kEarthRotationRate * r[1], v[1] - kEarthRotationRate * r[0], v[2]};
    // The negative factor makes drag oppose vRel, with magnitude growing as |vRel|^2.
    const double factor = -kDragFactor * areaMassDrag * Cd * density * norm3(vRel);
    return scaled(vRel, factor * kMetresPerSecond2PerCanonical);
}

Vec3 solidTide(const Vec3& rDu, const Vec3& sDu, double mu) {
    // Bulge axis: the body's direction turned eastward about the pole.
    const double c = std::cos(kTideLagRadians), s = std::sin(kTideLagRadians);
    const double sNorm = norm3(sDu);
    const Vec3 b = {(c * sDu[0] - s * sDu[1]) / sNorm, (s * sDu[0] + c * sDu[1]) / sNorm, sDu[2] / sNorm};
    const double r = norm3(rDu);
    const Vec3 rHat = scaled(rDu, 1.0 / r);
    const double cosPsi = dot3(rHat, b);
    const double r2 = r * r;
    // k folds in 1/|s|^3 and 1/|r|^4.
    const double k = 1.5 * kTideLoveNumber * mu / (sNorm * sNorm * sNorm * r2 * r2);
    // For a satellite on the bulge axis (cosPsi = 1), radial = -4k and along = 2k, giving a net
    // -2k along r^.
    const double radial = k * (1.0 - 5.0 * cosPsi * cosPsi), along = 2.0 * k * cosPsi;
    return {radial * rHat[0] + along * b[0], radial * rHat[1] + along * b[1], radial * rHat[2] + along * b[2]};
}

Vec3 thirdBodyAcceleration(double mjdUtc, const Vec3& rKm, std::int32_t moonGravity, std::int32_t moonTides,
                           std::int32_t sunGravity, std::int32_t sunTides) {
    const Vec3 r = scaled(rKm, kInverseDU);
    Vec3 sum{0.0, 0.0, 0.0};
    // Indirect form: -mu s/|s|^3 removes the Earth's own pull toward the body, and -mu d/|d|^3 is
    // the body's direct pull; mu is the mass ratio, so the Earth's GM is 1.
    const auto addBody = [&](std::int32_t body, double mu, std::int32_t tides) {
        const Vec3 s = bodyPosition(mjdUtc, body);
        const Vec3 d = subtract(r, s);
        const double sn = norm3(s), dn = norm3(d);
        const double fs = -mu / (sn * sn * sn), fd = -mu / (dn * dn * dn);
        sum[0] += fs * s[0] + fd * d[0];
        sum[1] += fs * s[1] + fd * d[1];
        sum[2] += fs * s[2] + fd * d[2];
        // The tide is added only inside `addBody`, so a tide switch has no effect without its
        // gravity switch.
        if (tides == 1) addTo(sum, solidTide(r, s, mu));
    };
    // Moon first, then Sun; the canonical sum is converted to m/s^2 once at the end.
    if (moonGravity == 1) addBody(kBodyMoon, kMoonEarthMassRatio, moonTides);
    if (sunGravity == 1) addBody(kBodySun, kSunEarthMassRatio, sunTides);
    return scaled(sum, kMetresPerSecond2PerCanonical);
}

Vec3 postNewtonAcceleration(const Vec3& rKm, const Vec3& vKmS) {
    const Vec3 r = scaled(rKm, kInverseDU);
    const Vec3 v = scaled(vKmS, kInverseVU);
    const double rn = norm3(r);
    // With the Earth's GM = 1 in canonical units, 4/rn is the 4 GM/r term and f is GM/(c^2 r^3).
    const double f = kInverseLightSpeedSquared / (rn * rn * rn);
    const double radial = f * (4.0 / rn - dot3(v, v)), along = 4.0 * f * dot3(r, v);
    return {(radial * r[0] + along * v[0]) * kMetresPerSecond2PerCanonical,
            (radial * r[1] + along * v[1]) * kMetresPerSecond2PerCanonical,
            (radial * r[2] + along * v[2]) * kMetresPerSecond2PerCanonical};
}

Vec3 perturbation(double mjdUtc, const State6& stateCanonical) {
    const ForceConfiguration& c = models().configuration;
    const auto on = [&](int which) { return c.switches[which] == 1; };
    // The single models take km and km/s, so the canonical state is converted here, and the m/s^2
    // sum is converted back at the end.
    const Vec3 rKm = {stateCanonical[0] * kDU, stateCanonical[1] * kDU, stateCanonical[2] * kDU};
    const Vec3 vKmS = {stateCanonical[3] * kVU, stateCanonical[4] * kVU, stateCanonical[5] * kVU};
    Vec3 sum{0.0, 0.0, 0.0};  // m/s^2
    // The field is controlled by `gravityOrder`, not by a switch; the tesseral switch is passed on
    // unchanged.
    if (c.gravityOrder > 1) addTo(sum, aspherical_perturbation(mjdUtc, rKm, c.gravityOrder, c.switches[kSwitchTesseral]));
    if (on(kSwitchSRP)) addTo(sum, srpAcceleration(mjdUtc, rKm, c.reflectivity, c.areaMassSRP));
    if (on(kSwitchDrag)) {
        addTo(sum, atmospherical_drag_perturbation(mjdUtc, rKm, vKmS, c.Cd, c.areaMassDrag, c.F107, c.Ap));
    }
    // The tide switches alone call nothing; at least one gravity switch must be 1.
    if (on(kSwitchMoonGravity) || on(kSwitchSunGravity)) {
        addTo(sum, thirdBodyAcceleration(mjdUtc, rKm, c.switches[kSwitchMoonGravity], c.switches[kSwitchMoonTides],
                                         c.switches[kSwitchSunGravity], c.switches[kSwitchSunTides]));
    }
    if (on(kSwitchPostNewton)) addTo(sum, postNewtonAcceleration(rKm, vKmS));
    return scaled(sum, kCanonicalPerMetresPerSecond2);
}

}  // namespace navlo
