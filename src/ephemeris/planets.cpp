#include "ephemeris/planets.hpp"

#include <array>
#include <cmath>

#include "diagnostics/console.hpp"
#include "diagnostics/run_stop.hpp"
#include "diagnostics/thread_state.hpp"
#include "earth/earth_rotation.hpp"
#include "ephemeris/jpl_ephemeris.hpp"
#include "numeric/canonical_units.hpp"
#include "numeric/interpolation.hpp"
#include "numeric/orbital_elements.hpp"
#include "time/time_constants.hpp"

namespace navlo {

namespace {

constexpr std::int32_t kEarth = 3;
constexpr std::int32_t kMoon = 10;
constexpr std::int32_t kSun = 11;

// AU -> DU and AU/day -> VU (149597870.0 km per AU once multiplied by kDU,
// 1731.4568287037 km/s per AU/day once multiplied by kVU).
constexpr double kDuPerAu = 23454.79352644126;
constexpr double kVuPerAuPerDay = 219.02297703660653;

constexpr double kCacheWindowDays = 1e-8;

// Mean obliquity of the ecliptic at J2000.0, 23.4392911 deg (also the
// inclination of the analytic Sun's elements).
constexpr double kObliquityRadians = 0.4090929593627069;

State6 canonicalToKm(const State6& s) {
    return {s[0] * kDU, s[1] * kDU, s[2] * kDU, s[3] * kVU, s[4] * kVU, s[5] * kVU};
}

void storeInCache(PlanetsState& p, double epoch, std::int32_t origin, std::int32_t object, const State6& state) {
    p.cachedEpoch = epoch;
    p.cachedOrigin = origin;
    p.cachedObject = object;
    p.cachedState = state;
}

[[noreturn]] void stopUnsupportedPair() {
    writeList({"Error:analytical planets' ephemeris doesn't ",
               "support this object or origin! (subroutine planetsPV)"});
    stopRun(kExitRunError, "planetsPV: unsupported object or origin for the analytic ephemeris");
}

// One periodic term of the analytic Moon: phase p (rad) and rate q (rad per
// Julian century) of its argument.
struct MoonTerm {
    double phase, rate, amplitude;
};

// Ecliptic longitude terms (rad).
constexpr std::array<MoonTerm, 6> kLongitudeTerms = {{
    {2.3544491609403506, 8328.691119230542, 0.10978120995044333},
    {4.523893421169302, -7214.0632959819195, -0.022165681500327987},
    {4.113741046950635, 15542.754415212463, 0.011519173063162575},
    {4.7106436511326955, 16657.382238461083, 0.003665191429188092},
    {6.239552075879728, 628.3019500900648, -0.0033161255787892262},
    {3.256784384221419, 16866.932577107906, -0.0019198621771937625},
}};
// Ecliptic latitude terms (rad).
constexpr std::array<MoonTerm, 4> kLatitudeTerms = {{
    {1.6283921921107094, 8433.468121149668, 0.0895353906273091},
    {3.98284135305106, 16762.157320518032, 0.004886921905584123},
    {5.555383009097951, 104.7752565898732, -0.004886921905584123},
    {3.797836452339661, -7109.288039392047, 0.0029670597283903604},
}};
// Horizontal parallax terms (rad), cosine series on the first four longitude arguments.
constexpr std::array<MoonTerm, 4> kParallaxTerms = {{
    {2.3544491609403506, 8328.691119230542, 0.0009040805525330627},
    {4.523893421169302, -7214.0632959819195, 0.0001658062789394613},
    {4.113741046950635, 15542.754415212463, 0.0001361356816555577},
    {4.7106436511326955, 16657.382238461083, 4.8869219055841225e-05},
}};

// Geocentric Moon of the analytic series at mjd, J2000 axes, km.
Vec3 analyticMoonKm(double mjd) {
    // Julian centuries from J2000.0.
    const double t = mjd * 2.7378507871321012e-05 - 1.411211498973306;
    double longitude = 3.8104028229540203 + 8399.709142452844 * t;
    for (const MoonTerm& term : kLongitudeTerms) longitude += term.amplitude * std::sin(term.phase + term.rate * t);
    double latitude = 0.0;
    for (const MoonTerm& term : kLatitudeTerms) latitude += term.amplitude * std::sin(term.phase + term.rate * t);
    double parallax = 0.016594590527962087;
    for (const MoonTerm& term : kParallaxTerms) parallax += term.amplitude * std::cos(term.phase + term.rate * t);

    const double distanceDu = 1.0 / std::sin(parallax);
    // Ecliptic to mean equator of date (obliquity ~23.44 deg: cos 0.9175, sin 0.3978).
    const double cb = std::cos(latitude), sb = std::sin(latitude);
    const double cl = std::cos(longitude), sl = std::sin(longitude);
    const Vec3 rMod = {distanceDu * cb * cl, distanceDu * (0.9175 * cb * sl - 0.3978 * sb),
                       distanceDu * (0.3978 * cb * sl + 0.9175 * sb)};
    // Mean of date -> J2000: transpose of the precession matrix (column order).
    Vec3 rKm = multiplyTransposed(precessionMatrix(t), rMod);
    for (double& x : rKm) x *= kDU;
    return rKm;
}

}  // namespace

void resetPlanets() { planetsState() = PlanetsState{}; }

void setPlanetsEphemerisType(std::int32_t type) {
    PlanetsState& p = planetsState();
    p = PlanetsState{};
    p.ephemerisType = type;
}

std::int32_t planetsEphemerisType() { return planetsState().ephemerisType; }

void mean_solar_position(double mjdTdb, State6& state) {
    writeList({"WARNING:it may be wrong! (subroutine mean_solar_position)"});
    const double d = mjdTdb - kJ2000Mjd;  // days from J2000.0
    // Mean elements of the Earth-Sun orbit seen from the Earth (canonical units).
    const State6 elements = {23454.817450330658,                            // a (DU), 1.0000001 AU
                             0.016709,                                      // e
                             kObliquityRadians,                             // i: the obliquity
                             0.0,                                           // node
                             4.938187461702952 + 1.5291043412407542e-07 * d,  // argument of perigee
                             6.240059966692059 + 0.017201965107656113 * d};  // mean anomaly
    State6 cart = kep2cart(elements);
    // kep2cart moves on an orbit of gravitational parameter 1 (the Earth's); the
    // Sun's apparent orbit has mu = n^2 a^3 (Sun + Earth, about 332947), so the
    // velocity is scaled to agree with the mean motion that moves the position.
    const double meanMotionPerTu = 0.017201965107656113 * kTU / kSecondsPerDay;
    const double velocityScale = meanMotionPerTu * std::pow(elements[0], 1.5);  // sqrt(mu)
    for (int k = 3; k < 6; ++k) cart[k] *= velocityScale;
    state = canonicalToKm(cart);
}

void analyticMoonPosition(double mjdTdb, State6& state) {
    constexpr double kHalfStepSeconds = 60.0;
    constexpr double kHalfStepDays = kHalfStepSeconds / kSecondsPerDay;
    const Vec3 r = analyticMoonKm(mjdTdb);
    const Vec3 before = analyticMoonKm(mjdTdb - kHalfStepDays);
    const Vec3 after = analyticMoonKm(mjdTdb + kHalfStepDays);
    for (int k = 0; k < 3; ++k) {
        state[k] = r[k];
        state[3 + k] = (after[k] - before[k]) / (2.0 * kHalfStepSeconds);
    }
}

void meanElementMoon(double mjdTdb, State6& state) {
    const double d = mjdTdb - kJ2000Mjd;  // days from J2000.0
    const State6 elements = {60.268389059042214,                                // a (DU), 384400 km
                             0.0,                                               // e
                             0.08953189996880512,                               // i: 5.13 deg
                             2.1824399818393014 - 0.0009242193345523101 * d,    // node
                             5.555534852742874 + 0.0028685758519123227 * d,     // argument of perigee
                             2.355555699686115 + 0.22802726677305915 * d};      // mean anomaly
    // The elements refer to the mean ecliptic and equinox of date: rotate about
    // x by the obliquity to the mean equator of date, then to J2000.
    const State6 ecliptic = kep2cart(elements);
    const double ce = std::cos(kObliquityRadians), se = std::sin(kObliquityRadians);
    Vec3 r = {ecliptic[0], ce * ecliptic[1] - se * ecliptic[2], se * ecliptic[1] + ce * ecliptic[2]};
    Vec3 v = {ecliptic[3], ce * ecliptic[4] - se * ecliptic[5], se * ecliptic[4] + ce * ecliptic[5]};
    const Mat3 p = precessionMatrix(d / 36525.0);
    r = multiplyTransposed(p, r);
    v = multiplyTransposed(p, v);
    state = canonicalToKm({r[0], r[1], r[2], v[0], v[1], v[2]});
}

namespace {

Vec3 bodyNode(std::array<BodyGridNode, kBodyGridSlots>& nodes, std::int32_t body, std::int64_t index) {
    BodyGridNode& node = nodes[static_cast<std::size_t>(index) % kBodyGridSlots];
    if (node.index != index || node.body != body) {
        State6 state{};
        planetsPV(static_cast<double>(index) * kBodyGridDays, kEarth, body, state);
        node = {index, body, {state[0], state[1], state[2]}};
    }
    return node.position;
}

}  // namespace

Vec3 geocentricPositionOnGrid(double mjdTdb, std::int32_t body) {
    PlanetsState& p = planetsState();
    if (body != kSun && body != kMoon) {
        State6 state{};
        planetsPV(mjdTdb, kEarth, body, state);
        return {state[0], state[1], state[2]};
    }
    const double x = mjdTdb * (1.0 / kBodyGridDays);  // exact: a power of two
    const double cell = std::floor(x);
    const double u = x - cell;
    const auto k = static_cast<std::int64_t>(cell);
    PlanetsState::Cell& around = body == kSun ? p.sunCell : p.moonCell;
    if (around.index != k) {
        auto& nodes = body == kSun ? p.sunNodes : p.moonNodes;
        for (int j = 0; j < 4; ++j) around.nodes[j] = bodyNode(nodes, body, k - 1 + j);
        around.index = k;
    }
    return cubicOnUnitGrid(around.nodes[0], around.nodes[1], around.nodes[2], around.nodes[3], u);
}

void planetsPV(double mjdTdb, std::int32_t origin, std::int32_t object, State6& state) {
    PlanetsState& p = planetsState();
    if (std::fabs(mjdTdb - p.cachedEpoch) < kCacheWindowDays && origin == p.cachedOrigin &&
        object == p.cachedObject) {
        state = p.cachedState;
        return;
    }
    if (origin == object) {
        state.fill(0.0);
        return;
    }

    switch (p.ephemerisType) {
        case kPlanetsJpl: {
            State6 au{};  // AU and AU/day
            bodyRelativeState(kMjdToJd + mjdTdb, object, origin, au);
            for (int k = 0; k < 3; ++k) {
                state[k] = au[k] * kDuPerAu * kDU;
                state[3 + k] = au[3 + k] * kVuPerAuPerDay * kVU;
            }
            storeInCache(p, mjdTdb, origin, object, state);
            return;
        }
        case kPlanetsAnalytic:
            if (origin == kEarth && object == kMoon) {
                analyticMoonPosition(mjdTdb, state);
                return;
            }
            if (origin == kEarth && object == kSun) {
                mean_solar_position(mjdTdb, state);
                return;
            }
            stopUnsupportedPair();
        case kPlanetsMeanLunarElements:
            if (origin == kEarth && object == kMoon) {
                meanElementMoon(mjdTdb, state);
                storeInCache(p, mjdTdb, origin, object, state);
                return;
            }
            stopUnsupportedPair();
        default:
            writeList({"Error: unaccepted planets ephemeris type! (subroutine planetsPV)"});
            stopRun(kExitRunError, "planetsPV: unaccepted planets ephemeris type");
    }
}

}  // namespace navlo
