// Orbital elements and state conversions with a gravitational parameter,
// checked input and the singular cases of small eccentricity and inclination.
//
// State types of this module (six doubles each; the codes differ from the
// satellite's eleType):
//   1 cartesian     x, y, z, vx, vy, vz
//   2 Keplerian     a, e, i, RAAN, omega, M
//   3 non-singular  a, i, RAAN, xi = e cos(omega), eta = e sin(omega), lambda = omega + M
//   4 equinoctial   a, h = e cos(RAAN + omega), k = e sin(RAAN + omega),
//                   p = sin(i/2) cos(RAAN), q = sin(i/2) sin(RAAN), lambda = RAAN + omega + M
// Angles in radians; lengths and velocities in the units of GM (default 1,
// the canonical units). Every routine checks in and out with the call-chain
// tracker and raises its failures there; the further Kepler solvers at the end
// do not use the tracker (they sit in the propagator's rate function).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "numeric/vector_types.hpp"

namespace navlo {

inline constexpr std::int32_t kStateCartesian = 1;
inline constexpr std::int32_t kStateKeplerian = 2;
inline constexpr std::int32_t kStateNonSingular = 3;
inline constexpr std::int32_t kStateEquinoctial = 4;

// Module settings of the Kepler solvers. A tolerance of 1e10 or more switches
// the iteration off.
struct KeplerSettings {
    double keqTolerance = 1e-12;
    std::int32_t keqMaxIter = 50;
};
KeplerSettings& keplerSettings();
// Restores the default settings and the once-only warning of scaleState (tests).
void resetStateConversions();

// Scales a state to normalised units (mode "norm", "normalize", "normalise",
// "normalization", "normalisation") or back ("reset", "restore",
// "restoration"); words compare after trimming and lower-casing. Normalising
// also turns degrees into radians. Absent units default to DU (km) and TU (s).
void scaleState(State6& out, const State6& state, std::int32_t type, std::string_view mode,
                std::optional<double> lengthUnit = std::nullopt, std::optional<double> timeUnit = std::nullopt);

// Converts between the state types (pairs 1->2, 1->3, 2->1, 2->3, 2->4, 3->1,
// 3->2, 4->2; any other raises 2). out is zeroed first.
void convertStateType(State6& out, const State6& state, std::int32_t fromType, std::int32_t toType, double GM = 1.0);

// kind "mean", "eccentric" or "true" names the anomaly given; the others are
// returned through the pointers that are not null.
void convertAnomaly(std::string_view kind, double e, double* M, double* E, double* nu);
// kind "mean": F (eccentric longitude) and L (true longitude) from lambda.
void convertLongitude(std::string_view kind, double xi, double eta, double* lambda, double* F, double* L);

// Newton solver of E - e sin E = M (M not reduced); raises 2002 for e outside
// [0, 1), 1002 after keqMaxIter steps.
double keplerEquation(double e, double M);
// Fixed-point solver of F = lambda + xi sin F - eta cos F; raises 1002 and
// returns lambda when it does not converge.
double genKeplerEquation(double xi, double eta, double lambda);

void kepToPV(const State6& kep, State6& pv, double GM = 1.0);
void pvToKep(const State6& pv, State6& kep, double GM = 1.0);
void nsToPV(const State6& ns, State6& pv, double GM = 1.0);
void kepToNs(const State6& kep, State6& ns);
void kepToEq(const State6& kep, State6& eq);
// Warn when omega (and RAAN) are not determined and return them as zero.
void ns2kepChecked(const State6& ns, State6& kep);
void eq2kepChecked(const State6& eq, State6& kep);

// Rotation matrix from inertial to radial, transverse, normal axes (rows R, A,
// C). Exactly one input: a cartesian state or non-singular elements; the flag
// input is not implemented (raises 2); none raises 7, more than one 16.
void rtnMatrix(Mat3& matrix, const State6* state, const bool* flag = nullptr, const State6* nsElements = nullptr);
// Local-vertical local-horizontal axes: z to the centre, y = z x v, x = y x z
// (rows x, y, z); optionally the position in those axes.
void lvlhMatrix(const State6& state, Mat3* matrix, Vec3* localPosition = nullptr);

// J2 secular rates of the named elements ("raan", "longan") for (a, e, i),
// GM = 1 and Earth radius 1. names and rates must have equal lengths (else 16).
inline constexpr double kDefaultJ2 = 0.00162395385 / 1.5;
void j2Rates(const Vec3& aei, std::optional<double> J2, const std::vector<std::string_view>& names,
             std::vector<double>& rates);

// Derivatives of Keplerian (type 2) or non-singular (type 3) elements of a
// cartesian state with respect to position (6x3) and velocity (6x3), row-major
// by element: block[k][j] = d element k / d component j. Type 4 raises 2.
using Block63 = std::array<std::array<double, 3>, 6>;
void elementPartials(const State6& state, std::int32_t type, Block63* dByPosition, Block63* dByVelocity,
                     double GM = 1.0);

// Derivatives of the J2 secular rates (RAAN rate, perigee rate, mean-anomaly
// rate J2 part) with respect to the non-singular elements (3x6, row-major).
// Exactly one input (else 16); only the elements are implemented (others 2).
using Block36 = std::array<std::array<double, 6>, 3>;
void j2RatePartials(const State6* nsElements, const State6* cartesian, const State6* keplerian,
                    std::optional<double> J2, Block36& matrix);

// Jacobians of the cartesian state (GM = 1) with respect to the elements,
// J[k][j] = d cartesian k / d element j. Keplerian and non-singular need the
// state (r, v) of the elements and the eccentric anomaly E (eccentric
// longitude F for non-singular); equinoctial takes the elements alone.
using Matrix66 = std::array<std::array<double, 6>, 6>;
void cartesianByKeplerian(const State6& kep, const State6& pv, double E, Matrix66& J);
void cartesianByNonSingular(const State6& ns, const State6& pv, double F, Matrix66& J);
void cartesianByEquinoctial(const State6& eq, Matrix66& J);

// Checks in and out under "drrt" and does nothing else.
void drrt();

// Further Kepler solvers, outside the call-chain tracker.
// E <- M + e sin E from E = M until the change is below 1e-13, at most 20
// iterations; the last iterate is returned.
double keplerFixedPoint(double e, double M);
// F <- lambda + xi sin F - eta cos F from F = lambda, tolerance 1e-12, at most
// 50 evaluations; prints two lines and returns lambda when it fails.
double SolveGeneralizedKeplerEquation(double xi, double eta, double lambda);

}  // namespace navlo
