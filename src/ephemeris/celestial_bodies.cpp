/*
 * Computes geocentric states of the Sun, the Moon and the planets under named models, and sets up
 * the JPL ephemeris reader. ceph checks the two body codes, reads a date above 2400000.5 as a
 * Julian date, asks the body routines ep10 ... ep60, eps0 and epl0 for each geocentric state and
 * subtracts them. Model names are matched by prefix: "jplde"/"jpleph" go through epde, which works
 * only after inde or ide2 has succeeded, while the secular, periodic and fitted models are
 * computed here. celestialBodiesState holds the one-time warning flags and the JPL setup shared by
 * these calls, and resetCelestialBodies restores its defaults. Errors go through raiseError,
 * leaving zero states.
 */
#include "ephemeris/celestial_bodies.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>

#include "diagnostics/call_chain.hpp"
#include "diagnostics/console.hpp"
#include "diagnostics/text_fields.hpp"
#include "earth/earth_rotation.hpp"
#include "ephemeris/celestial_bodies_series.hpp"
#include "ephemeris/jpl_ephemeris.hpp"
#include "numeric/canonical_units.hpp"
#include "numeric/orbital_elements.hpp"
#include "numeric/vector_helpers.hpp"
#include "time/time_constants.hpp"

namespace navlo {

namespace {

// Error codes of the catalogue.
constexpr std::int32_t kErrorUnimplemented = 2;
constexpr std::int32_t kErrorSemiMajorAxis = 2001;
constexpr std::int32_t kErrorEccentricity = 2002;
constexpr std::int32_t kErrorBodyId = 3014;
constexpr std::int32_t kErrorModelName = 3015;
constexpr std::int32_t kErrorJplNameLength = 4010;
constexpr std::int32_t kErrorJplMissing = 4011;
constexpr std::int32_t kErrorJplRecordLength = 4012;
constexpr std::int32_t kErrorJplKsize = 4013;
constexpr std::int32_t kErrorJplFsizer = 4014;
constexpr std::int32_t kErrorJplNoSize = 4015;
constexpr std::int32_t kErrorJplKsizeMissing = 4016;
constexpr std::int32_t kErrorJplNotInitialised = 4017;
constexpr std::int32_t kErrorUnsupportedDe = 4021;

// Units of the mean-element models: the Earth radius 6378.137 km and the
// velocity unit 7.905366932280298 km/s of those elements (not the library's
// canonical DU and VU, which differ by 0.3 m).
constexpr double kElementsKmPerDu = 6378.137;
constexpr double kElementsKmPerSecondPerVu = 7.905366932280298;

// Obliquity of the ecliptic rotating the "secular" and "periodic" Moon to the
// equator (23.43928 deg).
constexpr double kMoonObliquityRadians = 0.40909280420293637;

// A ceph date above this value is taken as a Julian date and reduced to an MJD by subtracting it:
// 2451545.0 becomes 51544.5.
constexpr double kJulianDateThreshold = 2400000.5;

// Prefix match, so "jplde430" selects "jplde" and "secular   " selects "secular"; whatever follows
// the key is ignored.
bool modelIs(std::string_view model, std::string_view key) { return model.substr(0, key.size()) == key; }
bool isJplModel(std::string_view model) { return modelIs(model, "jplde") || modelIs(model, "jpleph"); }

// Keplerian elements (canonical lengths, radians) about a centre of
// gravitational parameter gm (Earth units) to a cartesian state in the units
// of the elements; raises 2001 for a <= 0 and 2002 for e outside [0, 1).
bool elementsToState(const State6& kep, double gm, State6& cart) {
    // The negated tests also reject NaN, which fails every comparison.
    if (!(kep[0] > 0.0)) {
        raiseError(kErrorSemiMajorAxis);
        return false;
    }
    if (!(kep[1] >= 0.0 && kep[1] < 1.0)) {
        raiseError(kErrorEccentricity);
        return false;
    }
    // With unit parameter the positions already hold for any gm; only speeds scale, as sqrt(gm).
    // For the Sun, sqrt(332946) is about 577.
    cart = kep2cart(kep);  // gravitational parameter 1
    const double velocityScale = std::sqrt(gm);
    for (int k = 3; k < 6; ++k) cart[k] *= velocityScale;
    return true;
}

// fmod keeps the sign: 370 gives 10 degrees, -30 stays -30 rather than 330, which is the same
// angle for the trigonometry that follows.
double degreesModulo360(double degrees) { return std::fmod(degrees, 360.0) * kRadiansPerDegree; }

// JPL state of `body` relative to the Earth in km and km/s. The reader's
// unit switch is restored afterwards, so that the Sun and Moon service of the
// observation computations (which expects AU) is not disturbed.
void jplGeocentricState(double mjdTdb, std::int32_t body, State6& state) {
    JplEphemerisState& reader = jplEphemeris();
    // The switch is restored on both the normal and the exception path, so a failed read cannot
    // leave the reader in km.
    const bool previousKmUnits = reader.kmUnits;
    reader.kmUnits = true;
    try {
        epde(mjdTdb + kMjdToJd, body, kBodyEarth, state);
    } catch (...) {
        reader.kmUnits = previousKmUnits;
        throw;
    }
    reader.kmUnits = previousKmUnits;
}

// Planet routine shared by ep10 ... ep60.
void planetState(std::string_view subname, std::int32_t body, std::string_view model, double mjdTdb,
                 State6& state) {
    CallScope scope(subname);
    // Zeroed first, so a model that raises an error returns a zero state.
    state.fill(0.0);
    if (isJplModel(model)) {
        jplGeocentricState(mjdTdb, body, state);
    } else if (modelIs(model, "secular")) {
        // The secular model has no planets: the name is accepted but the call raises 2.
        raiseError(kErrorUnimplemented);
    } else {
        raiseError(kErrorModelName);
    }
}

void secularSun(double mjd, State6& state) {
    constexpr double kSunGm = 332946.0;  // Sun/Earth mass ratio: mu in Earth units
    // Node 0 with the J2000 obliquity as inclination puts this orbit in the ecliptic, seen from
    // the equator.
    const State6 elements = {23454.81487616641,  // a (DU), 1.000001 AU
                             0.016709,           // e
                             0.4090929593627069,  // i: obliquity of J2000, 23.4392911 deg
                             0.0,                 // node
                             degreesModulo360(282.48571232032856 + 8.761122518822724e-6 * mjd),  // perigee
                             degreesModulo360(0.9856 * mjd - 50444.7301)};                        // mean anomaly
    State6 cart{};
    // On invalid elements the error is raised and `state` keeps the zeros written by eps0.
    if (!elementsToState(elements, kSunGm, cart)) return;
    for (int k = 0; k < 3; ++k) {
        // Positions go from DU to km and velocities from VU to km/s with the units of these
        // elements.
        state[k] = cart[k] * kElementsKmPerDu;
        state[3 + k] = cart[3 + k] * kElementsKmPerSecondPerVu;
    }
}

void secularMoon(double mjd, State6& state) {
    constexpr double kEarthMoonGm = 1.01230002;  // (Earth + Moon)/Earth
    // Days from J2000; the angle rates below are degrees per day.
    const double d = mjd - kJ2000Mjd;
    const State6 elements = {60.32294085247777,  // a (DU), 384748 km
                             0.05488,            // e
                             0.08953189996880512,  // i: 5.13 deg to the ecliptic
                             degreesModulo360(125.0446 - 0.0529537627652293 * d),     // node
                             degreesModulo360(318.3087 + 0.16435728668309377 * d),    // argument of perigee
                             degreesModulo360(134.9634 + 13.06499315537 * d)};        // mean anomaly
    State6 ecliptic{};
    if (!elementsToState(elements, kEarthMoonGm, ecliptic)) return;
    // The elements are referred to the ecliptic; rotating about x by the obliquity brings position
    // and velocity to the equator.
    const Mat3 toEquator = rotationX(-kMoonObliquityRadians);
    const Vec3 r = multiply(toEquator, Vec3{ecliptic[0], ecliptic[1], ecliptic[2]});
    const Vec3 v = multiply(toEquator, Vec3{ecliptic[3], ecliptic[4], ecliptic[5]});
    for (int k = 0; k < 3; ++k) {
        state[k] = r[k] * kElementsKmPerDu;
        state[3 + k] = v[k] * kElementsKmPerSecondPerVu;
    }
}

// Prints the range error of the fitted series and the zeros line.
void writeFittedRangeError(double mjd, std::string_view bodyWord) {
    // The MJD is written as a fixed 14.4 field with its blanks trimmed.
    writeList({"[ERROR] MJD " + std::string(trimBlanks(fixedField(mjd, 14, 4))) +
               " is outside 55197 (2010/1/1) to 62757 (2030/9/13)."});
    writeList({"        " + std::string(bodyWord) + " positions are returned as zeros."});
}

bool fittedSeriesKm(const FittedSeriesTable& table, const std::array<FittedAxisFrequencies, 3>& frequencies,
                    double mjd, Vec3& position) {
    // Outside the fitted span the position is zero and false tells the caller to print the range
    // message; no error is raised.
    const int interval = fittedSeriesInterval(mjd);
    if (interval < 0) {
        position = {0.0, 0.0, 0.0};
        return false;
    }
    for (int axis = 0; axis < 3; ++axis)
        position[axis] = evaluateFittedAxis(frequencies[axis], table[interval][axis], mjd);
    return true;
}

// A single flag serves both the periodic and the fitted Moon, so only the first of them warns
// until resetCelestialBodies.
void lunarVelocityWarning(std::string_view modelWord) {
    CelestialBodiesState& s = celestialBodiesState();
    if (s.lunarVelocityWarned) return;
    s.lunarVelocityWarned = true;
    writeList({"[+] Lunar velocity is not available in \"" + std::string(modelWord) + "\" model."});
}

}  // namespace

CelestialBodiesState& celestialBodiesState() {
    static CelestialBodiesState state;
    return state;
}

void resetCelestialBodies() { celestialBodiesState() = CelestialBodiesState{}; }

double evaluateFittedAxis(const FittedAxisFrequencies& frequencies, const FittedAxisCoefficients& coefficients,
                          double mjd) {
    // d counts days from the interval's reference MJD: a linear term, Fourier terms whose
    // frequencies are in cycles per day (hence 2 pi), and one more term at omega rad/day that is
    // skipped when omega is 0.
    const double d = mjd - coefficients.referenceMjd;
    double value = coefficients.c0 + coefficients.c1 * d;
    for (std::size_t k = 0; k < frequencies.count; ++k) {
        const double phase = kTwoPi * frequencies.cyclesPerDay[k] * d;
        value += coefficients.cosine[k] * std::cos(phase) + coefficients.sine[k] * std::sin(phase);
    }
    if (frequencies.omegaRadiansPerDay != 0.0) {
        const double phase = frequencies.omegaRadiansPerDay * d;
        value += coefficients.p * std::sin(phase) + coefficients.q * std::cos(phase);
    }
    return value;
}

int fittedSeriesInterval(double mjd) {
    // The negated test also sends NaN to -1.
    if (!(mjd >= kFittedSeriesFirstMjd && mjd <= kFittedSeriesLastMjd)) return -1;
    const int interval = static_cast<int>((mjd - kFittedSeriesFirstMjd) / kFittedSeriesIntervalDays);
    // The clamp keeps a date exactly on the last MJD, which would fall one step past the last
    // interval when the span is a whole number of intervals, in that last interval.
    return std::min(interval, static_cast<int>(kFittedSeriesIntervals) - 1);
}

bool fittedSunKm(double mjdTdb, Vec3& position) {
    return fittedSeriesKm(kFittedSunSeries, kFittedSunFrequencies, mjdTdb, position);
}

bool fittedMoonKm(double mjdTdb, Vec3& position) {
    return fittedSeriesKm(kFittedMoonSeries, kFittedMoonFrequencies, mjdTdb, position);
}

Vec3 periodicMoonKm(double mjdTdb) {
    const double t = (mjdTdb - kJ2000Mjd) / 36525.0;  // Julian centuries of TDB from J2000.0
    // Mean longitude, referred to the J2000 equinox (precession removed from its rate).
    const double meanLongitude = 3.810335976843669 + 8399.684719711557 * t;
    // Fundamental arguments: mean anomalies of the Moon (l) and the Sun (lp), the
    // Moon's argument of latitude (f) and mean elongation (d).
    const auto argument = [](double degrees, double arcsecondsPerCentury, double arcsecondsPerCentury2, double t) {
        // Arcsecond terms are turned into degrees and added to the epoch value before reduction:
        // at t = 1, 1717915922.633" adds about 477198.9 degrees to l.
        return degreesModulo360(degrees + (arcsecondsPerCentury * t + arcsecondsPerCentury2 * t * t) / 3600.0);
    };
    const double l = argument(134.9629813889, 1717915922.633, 31.31, t);
    const double lp = argument(357.5277233333, 129596581.224, -0.577, t);
    const double f = argument(93.2719102778, 1739527263.137, -13.257, t);
    const double d = argument(297.8503630556, 1602961601.328, -6.891, t);

    // Periodic terms of longitude in arcseconds; the largest, 22640" in sin l, is about 6.3
    // degrees.
    const double dLongitude = 22640.0 * std::sin(l) + 769.0 * std::sin(2.0 * l) - 4586.0 * std::sin(l - 2.0 * d) +
                              2370.0 * std::sin(2.0 * d) - 668.0 * std::sin(lp) - 412.0 * std::sin(2.0 * f) -
                              212.0 * std::sin(2.0 * l - 2.0 * d) - 206.0 * std::sin(l + lp - 2.0 * d) +
                              192.0 * std::sin(l + 2.0 * d) - 165.0 * std::sin(lp - 2.0 * d) +
                              148.0 * std::sin(l - lp) - 125.0 * std::sin(d) - 110.0 * std::sin(l + lp) -
                              55.0 * std::sin(2.0 * f - 2.0 * d);  // arcsec
    const double longitude = meanLongitude + dLongitude * kRadiansPerArcsecond;
    // Argument of the main latitude term: f corrected by the longitude perturbation and two
    // further terms.
    const double s = f + (dLongitude + 412.0 * std::sin(2.0 * f) + 541.0 * std::sin(lp)) * kRadiansPerArcsecond;
    const double latitude =
        (18520.0 * std::sin(s) - 526.0 * std::sin(f - 2.0 * d) + 44.0 * std::sin(l + f - 2.0 * d) -
         31.0 * std::sin(-l + f - 2.0 * d) - 25.0 * std::sin(-2.0 * l + f) - 23.0 * std::sin(lp + f - 2.0 * d) +
         21.0 * std::sin(-l + f) + 11.0 * std::sin(-lp + f - 2.0 * d)) *
        kRadiansPerArcsecond;
    // Distance in km: a 385000 km mean, with the 20905 km term in cos l as its largest change.
    const double distanceKm = 385000.0 - 20905.0 * std::cos(l) - 3699.0 * std::cos(2.0 * d - l) -
                              2956.0 * std::cos(2.0 * d) - 570.0 * std::cos(2.0 * l) +
                              246.0 * std::cos(2.0 * l - 2.0 * d) - 205.0 * std::cos(lp - 2.0 * d) -
                              171.0 * std::cos(l + 2.0 * d) - 152.0 * std::cos(l + lp - 2.0 * d);

    // Spherical ecliptic coordinates to cartesian, then to the equator with the same obliquity as
    // the secular Moon.
    const Vec3 ecliptic = {distanceKm * std::cos(latitude) * std::cos(longitude),
                           distanceKm * std::cos(latitude) * std::sin(longitude), distanceKm * std::sin(latitude)};
    return multiply(rotationX(-kMoonObliquityRadians), ecliptic);
}

void ep10(std::string_view model, double mjdTdb, State6& state) {
    // Each wrapper only fixes the body code and the routine name shown in the call chain.
    planetState("ep10", kBodyMercury, model, mjdTdb, state);
}
void ep20(std::string_view model, double mjdTdb, State6& state) {
    planetState("ep20", kBodyVenus, model, mjdTdb, state);
}
void ep40(std::string_view model, double mjdTdb, State6& state) {
    planetState("ep40", kBodyMars, model, mjdTdb, state);
}
void ep50(std::string_view model, double mjdTdb, State6& state) {
    planetState("ep50", kBodyJupiter, model, mjdTdb, state);
}
void ep60(std::string_view model, double mjdTdb, State6& state) {
    planetState("ep60", kBodySaturn, model, mjdTdb, state);
}

void eps0(std::string_view model, double mjdTdb, State6& state) {
    CallScope scope("eps0");
    state.fill(0.0);
    if (isJplModel(model)) {
        jplGeocentricState(mjdTdb, kBodySun, state);
    } else if (modelIs(model, "secular")) {
        secularSun(mjdTdb, state);
    } else if (modelIs(model, "fitspec")) {
        CelestialBodiesState& s = celestialBodiesState();
        // Warned once: the fitted Sun has no velocity, so the last three entries are zeros.
        if (!s.solarVelocityWarned) {
            s.solarVelocityWarned = true;
            writeList({"[+] Solar velocity is not available in \"fitspec\" model."});
        }
        Vec3 r{};
        // Outside the span the message is printed and the zero position returned; ceph sees no
        // error.
        if (!fittedSunKm(mjdTdb, r)) writeFittedRangeError(mjdTdb, "Solar");
        state = {r[0], r[1], r[2], 0.0, 0.0, 0.0};
    } else {
        raiseError(kErrorModelName);
    }
}

void epl0(std::string_view model, double mjdTdb, State6& state) {
    CallScope scope("epl0");
    state.fill(0.0);
    if (isJplModel(model)) {
        jplGeocentricState(mjdTdb, kBodyMoon, state);
    } else if (modelIs(model, "secular")) {
        secularMoon(mjdTdb, state);
    } else if (modelIs(model, "periodic")) {
        lunarVelocityWarning("periodic");
        const Vec3 r = periodicMoonKm(mjdTdb);
        state = {r[0], r[1], r[2], 0.0, 0.0, 0.0};
    } else if (modelIs(model, "fitspec") || modelIs(model, "specfit") || modelIs(model, "spectrum")) {
        lunarVelocityWarning("fitspec");
        Vec3 r{};
        if (!fittedMoonKm(mjdTdb, r)) writeFittedRangeError(mjdTdb, "Lunar");
        state = {r[0], r[1], r[2], 0.0, 0.0, 0.0};
    } else {
        raiseError(kErrorModelName);
    }
}

namespace {

// Geocentric state of one body for ceph; false when an error was raised.
bool geocentricBodyState(std::string_view model, double mjd, std::int32_t body, State6& state) {
    state.fill(0.0);
    switch (body) {
        // The Earth contributes a zero state, so with the Earth as centre ceph returns the
        // target's geocentric state.
        case kBodyEarth: return true;
        case kBodyMercury: ep10(model, mjd, state); break;
        case kBodyVenus: ep20(model, mjd, state); break;
        case kBodyMars: ep40(model, mjd, state); break;
        case kBodyJupiter: ep50(model, mjd, state); break;
        case kBodySaturn: ep60(model, mjd, state); break;
        case kBodyMoon: epl0(model, mjd, state); break;
        case kBodySun: eps0(model, mjd, state); break;
        default: raiseError(kErrorUnimplemented); return false;  // 7, 8, 9: no model
    }
    // Body routines report by raising, so the pending error is the only failure signal here; ceph
    // then stops with its zeroed output.
    return !errorPending();
}

}  // namespace

void ceph(std::string_view model, double tdb, std::int32_t target, std::int32_t centre, State6& state) {
    CallScope scope("ceph");
    state.fill(0.0);
    // Both codes must lie in 1 ... 11; codes in range without a model raise 2 later.
    if (target < 1 || target > 11 || centre < 1 || centre > 11) {
        raiseError(kErrorBodyId);
        return;
    }
    // A same-body request is a warning, not an error: the zero vector comes back.
    if (target == centre) {
        warn("Target and Central are the same. Return zero vector.", "ceph");
        return;
    }
    double mjd = tdb;
    if (tdb > kJulianDateThreshold) {
        mjd = tdb - kJulianDateThreshold;
        CelestialBodiesState& s = celestialBodiesState();
        // The Julian-date warning is given once until resetCelestialBodies.
        if (!s.julianDateWarned) {
            s.julianDateWarned = true;
            warn("Input TDB is greater than 2400000.5 and will be processed as Julidan day.", "ceph");
        }
    }
    State6 targetState{}, centreState{};
    if (!geocentricBodyState(model, mjd, target, targetState)) return;
    if (!geocentricBodyState(model, mjd, centre, centreState)) return;
    // Target minus centre: with target Moon and centre Sun this is the Moon seen from the Sun.
    // Units are km and km/s; fitted and periodic bodies bring zero velocity.
    for (int k = 0; k < 6; ++k) state[k] = targetState[k] - centreState[k];
}

void inde(std::string_view fileName, std::int32_t recordLengthUnit, std::optional<std::int32_t> ksize,
          std::optional<std::int32_t> fsizerVersion) {
    CallScope scope("inde");
    CelestialBodiesState& s = celestialBodiesState();
    // At least one of ksize and the fsizer version is needed.
    if (!ksize && !fsizerVersion) {
        raiseError(kErrorJplNoSize);
        return;
    }
    const std::string_view name = trimTrailingBlanks(fileName);
    if (name.size() > kJplSetupNameLength) {
        raiseError(kErrorJplNameLength);
        return;
    }
    std::error_code error;
    if (name.empty() || !std::filesystem::is_regular_file(std::string(name), error)) {
        raiseError(kErrorJplMissing);
        return;
    }
    // The name, and below the record unit and ksize, are stored before the later checks, so a
    // later failure leaves them changed without setting jplInitialised.
    s.jplFileName = std::string(name);
    if (recordLengthUnit != 1 && recordLengthUnit != 4) {
        raiseError(kErrorJplRecordLength);
        return;
    }
    s.recordLengthUnit = recordLengthUnit;
    // A given ksize must be one of 652, 1456 or 2036.
    if (ksize && *ksize != 652 && *ksize != 1456 && *ksize != 2036) {
        raiseError(kErrorJplKsize);
        return;
    }
    s.ksize = ksize.value_or(0);
    if (fsizerVersion && (*fsizerVersion < 1 || *fsizerVersion > 3)) {
        raiseError(kErrorJplFsizer);
        return;
    }
    // Without a version 3 is assumed, and 3 needs ksize: a call with only version 1 or 2 succeeds,
    // a call with version 3 and no ksize raises 4016.
    s.fsizerVersion = fsizerVersion.value_or(3);
    if (s.fsizerVersion == 3 && !ksize) {
        raiseError(kErrorJplKsizeMissing);
        return;
    }
    s.jplInitialised = true;
}

void ide2(std::int32_t deNumber, std::string_view fileName) {
    CallScope scope("ide2");
    std::int32_t ksize = 0;
    // DE405, 430 and 440 take ksize 2036; DE406 takes 1456; any other number raises 4021 before
    // inde is called.
    switch (deNumber) {
        case 405:
        case 430:
        case 440: ksize = 2036; break;
        case 406: ksize = 1456; break;
        default: raiseError(kErrorUnsupportedDe); return;
    }
    // ide2 always asks for record unit 4 and fsizer version 3.
    inde(fileName, 4, ksize, 3);
}

// Sets the reader's unit switch for every later read; jplGeocentricState overrides it only for its
// own call.
void setKmUnits(bool kmUnits) { jplEphemeris().kmUnits = kmUnits; }

void epde(double jd, std::int32_t target, std::int32_t centre, State6& state) {
    CallScope scope("epde");
    // Without a successful inde or ide2 this raises 4017 and leaves `state` unwritten.
    if (!celestialBodiesState().jplInitialised) {
        raiseError(kErrorJplNotInitialised);
        return;
    }
    bodyRelativeState(jd, target, centre, state);
}

}  // namespace navlo
