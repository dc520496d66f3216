// Sun, Moon and planet positions: the library's single entry for the state of a
// solar-system body relative to another, in km and km/s, at a Modified Julian
// Date taken as TDB.
//
// Sources (process-wide setting planetsEphemerisType):
//   1  the JPL development ephemeris (default; any pair of bodies 1..13);
//   2  analytic low-precision series: the Moon (object 10) and the Sun
//      (object 11) seen from the Earth (origin 3) only;
//   3  mean lunar elements: the Moon seen from the Earth only.
// Results are in the axes of the JPL ephemeris, taken as J2000.
// The last type 1 or type 3 answer is cached (one entry) and returned again for
// the same pair within 1e-8 day.
#pragma once

#include <array>
#include <cstdint>
#include <limits>

#include "diagnostics/thread_state.hpp"
#include "numeric/vector_types.hpp"

namespace navlo {

inline constexpr std::int32_t kPlanetsJpl = 1;
inline constexpr std::int32_t kPlanetsAnalytic = 2;
inline constexpr std::int32_t kPlanetsMeanLunarElements = 3;

// Spacing (days) of the grid of geocentricPositionOnGrid: 1/64 day (1350 s),
// a power of two so that an epoch's place in the grid is exact.
inline constexpr double kBodyGridDays = 1.0 / 64.0;
inline constexpr std::size_t kBodyGridSlots = 8;

// One node of that grid: a body's geocentric position (km) at node `index`
// (MJD = index * kBodyGridDays).
struct BodyGridNode {
    std::int64_t index = std::numeric_limits<std::int64_t>::min();
    std::int32_t body = 0;
    Vec3 position{};
};

// Process-wide setting and one-entry cache of planetsPV, and the nodes of the
// grid (slot = index mod 8, one set for the Sun and one for the Moon).
struct PlanetsState {
    std::int32_t ephemerisType = kPlanetsJpl;
    double cachedEpoch = 0.0;  // MJD (TDB)
    std::int32_t cachedOrigin = 0;
    std::int32_t cachedObject = 0;
    State6 cachedState{};  // km, km/s
    std::array<BodyGridNode, kBodyGridSlots> sunNodes{};
    std::array<BodyGridNode, kBodyGridSlots> moonNodes{};
    // The four nodes around the last grid cell asked for, per body (the
    // epochs of a run fall in the same cell for 22 minutes).
    struct Cell {
        std::int64_t index = std::numeric_limits<std::int64_t>::min();
        std::array<Vec3, 4> nodes{};
    };
    Cell sunCell{};
    Cell moonCell{};
};

// The process's state (a worker thread's copy, see thread_state.hpp); inline,
// as every epoch's Sun goes through it.
inline PlanetsState& planetsState() {
    static PlanetsState state;
    return perThreadState(state);
}
void resetPlanets();  // tests only: type 1, empty cache

// Chooses the source; the cache is emptied so that no answer of another source
// is returned.
void setPlanetsEphemerisType(std::int32_t type);
std::int32_t planetsEphemerisType();

// State of `object` relative to `origin` (body codes of the JPL reader: 3 Earth,
// 10 Moon, 11 Sun, 12 solar-system barycentre, 13 Earth-Moon barycentre, 1-9
// planets) at epoch mjdTdb; km and km/s. origin == object gives zeros.
// Unsupported pairs of the analytic sources and unknown types stop the run.
void planetsPV(double mjdTdb, std::int32_t origin, std::int32_t object, State6& state);

// Geocentric position (km) of the Sun (object 11) or the Moon (object 10)
// at mjdTdb, for the visibility tests of long runs: planetsPV at the nodes of
// a grid every kBodyGridDays, a cubic through the four nodes around the epoch.
// Departs from planetsPV by less than 1e-10 rad in direction (the Moon's
// distance by less than 1 m). Other bodies are passed to planetsPV.
Vec3 geocentricPositionOnGrid(double mjdTdb, std::int32_t body);

// Analytic geocentric Sun (type 2): mean Keplerian elements on the mean
// equator, km and km/s (velocity consistent with the elements' mean motion).
// Writes its low-accuracy warning line at every call.
void mean_solar_position(double mjdTdb, State6& state);

// Analytic geocentric Moon (type 2): low-precision series in ecliptic longitude,
// latitude and parallax, carried from the mean equator of date to J2000; km.
// The velocity is the central difference of the series over +-60 s, km/s.
void analyticMoonPosition(double mjdTdb, State6& state);

// Geocentric Moon from mean elements on a circular orbit (type 3), km and km/s.
// The elements refer to the mean ecliptic of date; the state is rotated to the
// mean equator of date and carried to J2000 by the precession matrix.
void meanElementMoon(double mjdTdb, State6& state);

}  // namespace navlo
