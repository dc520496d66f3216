/*
 * Converts orbit states between cartesian position-velocity, Keplerian, non-singular and
 * equinoctial elements, scales them to and from canonical units, and builds the matching frame
 * matrices, J2 secular rates and element Jacobians. The Kepler solvers keplerEquation and
 * genKeplerEquation read their tolerance and iteration limit from the module state, which
 * keplerSettings exposes and resetStateConversions restores. Each public routine opens a
 * CallScope, reports failures through raiseError, and stops early when errorPending shows that a
 * routine it called has failed. elementPartials chains pvToKep, convertAnomaly and a Jacobian
 * builder, then inverts that Jacobian to get element partials with respect to position and
 * velocity.
 */
#include "objects/state_conversions.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "diagnostics/call_chain.hpp"
#include "diagnostics/console.hpp"
#include "diagnostics/text_fields.hpp"
#include "diagnostics/thread_state.hpp"
#include "numeric/canonical_units.hpp"
#include "numeric/vector_helpers.hpp"

namespace navlo {

namespace {

// Kepler solver settings, plus a flag that keeps scaleState's default-unit warning to one printing
// until resetStateConversions clears it.
struct ModuleState {
    KeplerSettings settings;
    bool defaultUnitWarned = false;
};

// The static instance is passed through perThreadState, and every read or write of the settings
// and the flag goes through this accessor.
ModuleState& moduleState() {
    static ModuleState state;
    return perThreadState(state);
}

// Runs the word through trimBlanks and lower-cases each character, so mode keywords match in any
// case; the unsigned char cast keeps tolower defined for negative char values.
std::string normalisedWord(std::string_view word) {
    std::string text(trimBlanks(word));
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

Vec3 scaled(const Vec3& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
Vec3 combined(double s, const Vec3& a, double t, const Vec3& b) {
    return {s * a[0] + t * b[0], s * a[1] + t * b[1], s * a[2] + t * b[2]};
}
Vec3 unit(const Vec3& a) { return scaled(a, 1.0 / norm3(a)); }
Vec3 positionOf(const State6& s) { return {s[0], s[1], s[2]}; }
Vec3 velocityOf(const State6& s) { return {s[3], s[4], s[5]}; }
// Maps x in [-2π, ∞) into [0, 2π); for example -0.5 becomes 2π - 0.5 ≈ 5.783.
double positiveAngle(double x) { return std::fmod(x + kTwoPi, kTwoPi); }

// Row k of a Mat3 (column order storage) set to v.
void setRow(Mat3& m, int k, const Vec3& v) {
    // Element (k, j) of the column-major 3x3 sits at index k + 3j, so each row of the result is
    // one basis vector; multiplying by the matrix then gives that vector's components.
    for (int j = 0; j < 3; ++j) m[k + 3 * j] = v[j];
}

// Rows 0-2 of the Jacobian take the position derivative and rows 3-5 the velocity derivative with
// respect to element j.
void setColumn(Matrix66& J, int j, const Vec3& dr, const Vec3& dv) {
    for (int k = 0; k < 3; ++k) {
        J[k][j] = dr[k];
        J[k + 3][j] = dv[k];
    }
}

// Gauss-Jordan inverse with partial pivoting; false when singular.
bool invert6(const Matrix66& m, Matrix66& inverse) {
    Matrix66 a = m;
    for (int i = 0; i < 6; ++i) {
        for (int j = 0; j < 6; ++j) inverse[i][j] = (i == j) ? 1.0 : 0.0;
    }
    // For each column, the pivot is the row from c down with the largest magnitude, which limits
    // round-off.
    for (int c = 0; c < 6; ++c) {
        int pivot = c;
        for (int r = c + 1; r < 6; ++r) {
            if (std::abs(a[r][c]) > std::abs(a[pivot][c])) pivot = r;
        }
        // A zero or non-finite pivot means no usable row is left for this column, so the matrix is
        // reported as singular.
        if (a[pivot][c] == 0.0 || !std::isfinite(a[pivot][c])) return false;
        std::swap(a[c], a[pivot]);
        std::swap(inverse[c], inverse[pivot]);
        const double d = 1.0 / a[c][c];
        for (int j = 0; j < 6; ++j) {
            a[c][j] *= d;
            inverse[c][j] *= d;
        }
        // Elimination clears column c from every other row, above and below the pivot. After the
        // last column, a is the identity and inverse holds m⁻¹.
        for (int r = 0; r < 6; ++r) {
            if (r == c || a[r][c] == 0.0) continue;
            const double f = a[r][c];
            for (int j = 0; j < 6; ++j) {
                a[r][j] -= f * a[c][j];
                inverse[r][j] -= f * inverse[c][j];
            }
        }
    }
    return true;
}

// Node direction and the in-plane axis 90 degrees ahead of it.
Vec3 nodeAxis(double raan) { return {std::cos(raan), std::sin(raan), 0.0}; }
// In-plane unit vector 90° ahead of the node: (−sinΩ, cosΩ, 0) tilted by the inclination. Its
// cross product with nodeAxis gives orbitNormal.
Vec3 ascendingAxis(double inc, double raan) {
    return {-std::cos(inc) * std::sin(raan), std::cos(inc) * std::cos(raan), std::sin(inc)};
}
// Direction of the angular momentum; with inc = 0 it is (0, 0, 1).
Vec3 orbitNormal(double inc, double raan) {
    return {std::sin(inc) * std::sin(raan), -std::sin(inc) * std::cos(raan), std::cos(inc)};
}

// The columns of a, i and RAAN, shared by the Keplerian and non-singular
// Jacobians, and the column of the mean anomaly / argument of latitude.
void commonColumns(double a, double inc, double raan, const Vec3& r, const Vec3& v, int colA, int colI,
                   int colRaan, int colMean, Matrix66& J) {
    // a^-1.5 is the mean motion only when GM = 1, so callers must pass states scaled to those
    // units.
    const double n = std::pow(a, -1.5);
    const double rn = norm3(r);
    const Vec3 nodeHat = nodeAxis(raan);
    const Vec3 zHat{0.0, 0.0, 1.0};
    (void)inc;
    // At fixed mean anomaly, r scales with a and v with a^-1/2, which gives (r/a, −v/(2a)).
    // Inclination and RAAN are rotations about the node axis and the z axis. The mean-anomaly
    // column is (v/n, −r/(n r³)), because dr/dM = v/n and the acceleration is −r/r³.
    setColumn(J, colA, scaled(r, 1.0 / a), scaled(v, -0.5 / a));
    setColumn(J, colI, cross(nodeHat, r), cross(nodeHat, v));
    setColumn(J, colRaan, cross(zHat, r), cross(zHat, v));
    setColumn(J, colMean, scaled(v, 1.0 / n), scaled(r, -1.0 / (n * rn * rn * rn)));
}

}  // namespace

// Returned by reference, so callers can change keqTolerance and keqMaxIter for later solves.
KeplerSettings& keplerSettings() { return moduleState().settings; }

// Restores the default solver settings and re-arms the one-time default-unit warning.
void resetStateConversions() { moduleState() = ModuleState{}; }

// "norm" and its spellings multiply by the factor to give canonical units; "reset" and its
// spellings divide by it. For a cartesian state with L = 7000 and T = 1000, a position of 7000 km
// becomes 1, and 7 km/s becomes 7·1000/7000 = 1.
void scaleState(State6& out, const State6& state, std::int32_t type, std::string_view mode,
                std::optional<double> lengthUnit, std::optional<double> timeUnit) {
    CallScope scope("scst");
    const std::string word = normalisedWord(mode);
    bool normalise = false;
    if (word == "norm" || word == "normalize" || word == "normalise" || word == "normalization" ||
        word == "normalisation") {
        normalise = true;
    } else if (word != "reset" && word != "restore" && word != "restoration") {
        raiseError(2004);
        return;
    }
    if (type < 1 || type > 4) {
        raiseError(2003);
        return;
    }
    const bool needsTime = (type == kStateCartesian);
    // Warns when the length unit is missing, or the time unit is missing for a cartesian state,
    // because only cartesian factors use T. The defaults kDU and kTU are used in either case.
    if ((!lengthUnit || (needsTime && !timeUnit)) && !moduleState().defaultUnitWarned) {
        warn("Default unit is used when necessary unit is absent. Further warnings suppressed.", "scst");
        moduleState().defaultUnitWarned = true;
    }
    const double L = lengthUnit.value_or(kDU);
    const double T = timeUnit.value_or(kTU);
    const double deg = kRadiansPerDegree;
    State6 factor{};
    switch (type) {
        case kStateCartesian: factor = {1 / L, 1 / L, 1 / L, T / L, T / L, T / L}; break;
        // Keplerian order {a, e, i, Ω, ω, M}. Non-singular order {a, i, Ω, ξ, η, u}. The remaining
        // code scales a, keeps four dimensionless elements and converts only the last angle from
        // degrees.
        case kStateKeplerian: factor = {1 / L, 1, deg, deg, deg, deg}; break;
        case kStateNonSingular: factor = {1 / L, deg, deg, 1, 1, deg}; break;
        default: factor = {1 / L, 1, 1, 1, 1, deg}; break;
    }
    // Multiplying and then dividing by the same factor returns the input, so a normalise then
    // reset round trip leaves the state as it was.
    for (int k = 0; k < 6; ++k) out[k] = normalise ? state[k] * factor[k] : state[k] / factor[k];
}

// Codes: 1 cartesian, 2 Keplerian, 3 non-singular, 4 equinoctial. The key 1000·from + to selects
// the pair; Keplerian to non-singular is 2003. Any unlisted pair, such as 1004, raises error 2 and
// leaves out all zero.
void convertStateType(State6& out, const State6& state, std::int32_t fromType, std::int32_t toType, double GM) {
    CallScope scope("cvst");
    out.fill(0.0);
    const State6 in = state;
    switch (1000 * fromType + toType) {
        case 1002: pvToKep(in, out, GM); break;
        // Cartesian to non-singular goes through Keplerian elements and stops if pvToKep has
        // raised an error.
        case 1003: {
            State6 kep{};
            pvToKep(in, kep, GM);
            if (errorPending()) return;
            kepToNs(kep, out);
            break;
        }
        case 2001: kepToPV(in, out, GM); break;
        case 2003: kepToNs(in, out); break;
        case 2004: kepToEq(in, out); break;
        case 3001: nsToPV(in, out, GM); break;
        case 3002: ns2kepChecked(in, out); break;
        case 4002: eq2kepChecked(in, out); break;
        default: raiseError(2); return;
    }
}

// Fills the anomalies not given from the one named by kind. "mean" solves Kepler's equation;
// "eccentric" uses closed forms. For e = 0.5 and E = π/2, ν = atan2(0.866, −0.5) ≈ 2.094 and M =
// 1.5708 − 0.5 ≈ 1.071. "true" only checks that nu is given and writes nothing.
void convertAnomaly(std::string_view kind, double e, double* M, double* E, double* nu) {
    CallScope scope("cvan");
    const std::string word = normalisedWord(kind);
    const double root = std::sqrt(1.0 - e * e);
    if (word == "mean") {
        if (M == nullptr) {
            raiseError(7);
            return;
        }
        const double ecc = keplerEquation(e, *M);
        if (errorPending()) return;
        if (E != nullptr) *E = ecc;
        if (nu != nullptr) *nu = std::atan2(root * std::sin(ecc), std::cos(ecc) - e);
    } else if (word == "eccentric") {
        if (E == nullptr) {
            raiseError(7);
            return;
        }
        if (nu != nullptr) *nu = std::atan2(root * std::sin(*E), std::cos(*E) - e);
        if (M != nullptr) *M = *E - e * std::sin(*E);
    } else if (word == "true") {
        if (nu == nullptr) {
            raiseError(7);
            return;
        }
    } else {
        raiseError(2003);
        return;
    }
}

// Only "mean" converts. It solves F = λ + ξ sinF − η cosF for the eccentric longitude, then gets
// the true longitude from F. With ξ = η = 0, F = λ and L = F.
void convertLongitude(std::string_view kind, double xi, double eta, double* lambda, double* F, double* L) {
    CallScope scope("cvlo");
    const std::string word = normalisedWord(kind);
    if (word == "eccentric" || word == "true") {
        raiseError(2);
        return;
    }
    if (word != "mean") {
        raiseError(2003);
        return;
    }
    if (lambda == nullptr) {
        raiseError(7);
        return;
    }
    const double ecc = genKeplerEquation(xi, eta, *lambda);
    if (errorPending()) return;
    const double t = std::sqrt(1.0 - xi * xi - eta * eta);
    const double v = xi * std::cos(ecc) + eta * std::sin(ecc);
    if (F != nullptr) *F = ecc;
    // The correction term vanishes when F equals λ, so circular orbits give L = F = λ.
    if (L != nullptr) *L = ecc + std::asin((1.0 - v / (1.0 + t)) * (ecc - *lambda) / (1.0 - v));
}

double keplerEquation(double e, double M) {
    CallScope scope("keq0");
    // An eccentricity outside [0, 1), or NaN, raises error 2002 and returns 0.
    if (!(e >= 0.0 && e < 1.0)) {
        raiseError(2002);
        return 0.0;
    }
    const auto& settings = keplerSettings();
    // A tolerance of 1e10 or more skips solving and returns 0.
    if (settings.keqTolerance >= 1e10) return 0.0;
    // The reduced M is only the starting guess. The Newton steps use the unreduced M, so the root
    // matches M itself.
    double E = std::fmod(M, 6.28318530717959);
    for (std::int32_t k = 0; k < settings.keqMaxIter; ++k) {
        // Newton step on f(E) = E − e sinE − M. With e = 0.1 and M = 1, the first step gives E ≈
        // 1.0889 and the second E ≈ 1.0886.
        const double step = (E - e * std::sin(E) - M) / (1.0 - e * std::cos(E));
        E -= step;
        if (std::abs(step) <= settings.keqTolerance) return E;
    }
    // After keqMaxIter steps without converging, one more step is taken. Error 1002 is raised, but
    // that last E is still returned.
    E -= (E - e * std::sin(E) - M) / (1.0 - e * std::cos(E));
    raiseError(1002);
    return E;
}

// Fixed-point iteration from F = λ. Because the map's slope is at most √(ξ²+η²), it contracts for
// any orbit with e < 1.
double genKeplerEquation(double xi, double eta, double lambda) {
    CallScope scope("keq1");
    const auto& settings = keplerSettings();
    // A tolerance of 1e10 or more returns λ unsolved.
    if (settings.keqTolerance >= 1e10) return lambda;
    double F = lambda;
    for (std::int32_t k = 0; k < settings.keqMaxIter; ++k) {
        const double next = lambda + xi * std::sin(F) - eta * std::cos(F);
        if (std::abs(next - F) <= settings.keqTolerance) return next;
        F = next;
    }
    // Without convergence, this returns λ itself, not the last iterate, along with error 1002.
    raiseError(1002);
    return lambda;
}

// Elements in order {a, e, i, Ω, ω, M}. For e = 0, M = 0 and all angles 0, this gives r = (a, 0,
// 0) and v = (0, √(GM/a), 0).
void kepToPV(const State6& kep, State6& pv, double GM) {
    CallScope scope("k2pv");
    const double a = kep[0], e = kep[1];
    if (a <= 0.0) {
        raiseError(2001);
        return;
    }
    if (!(e >= 0.0 && e < 1.0)) {
        raiseError(2002);
        return;
    }
    const double E = keplerEquation(e, kep[5]);
    if (errorPending()) return;
    const double cO = std::cos(kep[3]), sO = std::sin(kep[3]);
    const double cw = std::cos(kep[4]), sw = std::sin(kep[4]);
    const double ci = std::cos(kep[2]), si = std::sin(kep[2]);
    // P points to perigee and Q is 90° ahead of it in the orbit plane.
    const Vec3 P{cO * cw - sO * sw * ci, sO * cw + cO * sw * ci, sw * si};
    const Vec3 Q{-cO * sw - sO * cw * ci, -sO * sw + cO * cw * ci, cw * si};
    const double root = std::sqrt(1.0 - e * e);
    const double cE = std::cos(E), sE = std::sin(E);
    const Vec3 r = combined(a * (cE - e), P, a * root * sE, Q);
    // √(GMa)/r with r = a(1 − e cosE) scales the perifocal velocity components.
    const double speed = std::sqrt(GM * a) / (a * (1.0 - e * cE));
    const Vec3 v = combined(-speed * sE, P, speed * root * cE, Q);
    pv = {r[0], r[1], r[2], v[0], v[1], v[2]};
}

void pvToKep(const State6& pv, State6& kep, double GM) {
    CallScope scope("pv2k");
    const Vec3 r = positionOf(pv), v = velocityOf(pv);
    const double rn = norm3(r);
    // Vis-viva gives 1/a. Parabolic and hyperbolic states, with 1/a ≤ 1e-15, raise error 2001 and
    // leave kep unchanged.
    const double inverseA = 2.0 / rn - dot3(v, v) / GM;
    if (inverseA <= 1e-15) {
        raiseError(2001);
        return;
    }
    const double a = 1.0 / inverseA;
    const double s = std::sqrt(GM * a);
    // e sinE = r·v/√(GMa) and e cosE = 1 − r/a. When both are negligible, the orbit is taken as
    // circular with e = E = 0.
    const double eSinE = dot3(r, v) / s;
    const double eCosE = 1.0 - rn / a;
    double e = 0.0, E = 0.0;
    if (eSinE * eSinE + eCosE * eCosE >= 1e-15) {
        e = std::sqrt(eSinE * eSinE + eCosE * eCosE);
        E = std::atan2(eSinE, eCosE);
    }
    const double root = std::sqrt(1.0 - e * e);
    // Dividing the angular momentum by √(GMa(1−e²)) gives the unit orbit normal, which equals (sin
    // i sinΩ, −sin i cosΩ, cos i).
    const Vec3 W = scaled(cross(r, v), 1.0 / (s * root));
    double inc = std::acos(std::clamp(W[2], -1.0, 1.0));
    // Within 0.1 rad of 0 or π, acos of W[2] loses precision. The inclination is then taken from
    // asin of W's equatorial part instead.
    if (inc < 0.1 || inc > (0.5 * kTwoPi) - 0.1) {
        inc = std::asin(std::min(1.0, std::sqrt(W[0] * W[0] + W[1] * W[1])));
        if (W[2] < 0.0) inc = (0.5 * kTwoPi) - inc;
    }
    const double k = std::sqrt(a / GM);
    // The perifocal axes are rebuilt from r, v and E. Their z components are sinω sin i and cosω
    // sin i, which is what the atan2 for ω below uses.
    const Vec3 P = combined(std::cos(E) / rn, r, -k * std::sin(E), v);
    const Vec3 Q = scaled(combined(std::sin(E) / rn, r, k * (std::cos(E) - e), v), 1.0 / root);
    double raan = 0.0, omega = 0.0;
    if (W[0] * W[0] + W[1] * W[1] > 0.0) {
        raan = std::atan2(W[0], -W[1]);
        omega = std::atan2(P[2], Q[2]);
    } else {
        // Exactly equatorial: the node is undefined; RAAN = 0 and omega carries
        // the longitude of perigee (measured the other way round when retrograde).
        omega = (W[2] > 0.0) ? std::atan2(P[1], P[0]) : std::atan2(-P[1], P[0]);
    }
    const double M = E - e * std::sin(E);
    // All four angles are returned in [0, 2π).
    kep = {a, e, positiveAngle(inc), positiveAngle(raan), positiveAngle(omega), positiveAngle(M)};
}

// ns = {a, i, Ω, e cosω, e sinω, ω + M}. u is not wrapped. The copy lets ns and kep be the same
// object.
void kepToNs(const State6& kep, State6& ns) {
    CallScope scope("k2n1");
    const State6 k = kep;
    ns = {k[0], k[2], k[3], k[1] * std::cos(k[4]), k[1] * std::sin(k[4]), k[4] + k[5]};
}

// eq = {a, e cos(Ω+ω), e sin(Ω+ω), sin(i/2) cosΩ, sin(i/2) sinΩ, Ω+ω+M}, which stays defined at e
// = 0 and i = 0.
void kepToEq(const State6& kep, State6& eq) {
    CallScope scope("k2n2");
    const State6 k = kep;
    const double lp = k[3] + k[4];
    const double s = std::sin(0.5 * k[2]);
    eq = {k[0], k[1] * std::cos(lp), k[1] * std::sin(lp), s * std::cos(k[3]), s * std::sin(k[3]), lp + k[5]};
}

void ns2kepChecked(const State6& ns, State6& kep) {
    CallScope scope("n12k");
    const State6 n = ns;
    const double e = std::hypot(n[3], n[4]);
    double omega = 0.0, M = n[5];
    // Below e = 1e-4, ω is set to 0 and M = u, with a warning. For example, ξ = 0.01 and η = 0
    // give e = 0.01, ω = 0 and M = u.
    if (e > 1e-4) {
        omega = std::atan2(n[4], n[3]);
        M = n[5] - omega;
    } else {
        warn("Orbital eccentricity is too small. Arg. of Pericenter is not determined.", "n12k");
    }
    kep = {n[0], e, n[1], n[2], omega, M};
}

void eq2kepChecked(const State6& eq, State6& kep) {
    CallScope scope("n22k");
    const State6 q = eq;
    const double e = std::hypot(q[1], q[2]);
    const double inc = 2.0 * std::asin(std::min(1.0, std::hypot(q[3], q[4])));
    double raan = 0.0, omega = 0.0, M = 0.0;
    // The thresholds e ≤ 0.001 and i ≤ 0.01 rad decide which angles are undetermined. Those are
    // set to 0 and folded into M; with only e small, M = λ − Ω.
    const bool smallE = e <= 0.001, smallI = inc <= 0.01;
    if (!smallE && !smallI) {
        raan = std::atan2(q[4], q[3]);
        const double varpi = std::atan2(q[2], q[1]);
        omega = varpi - raan;
        M = q[5] - varpi;
    } else if (smallE && smallI) {
        warn("Orbital eccentricity and inclination are both too small. Arg. of Pericenter and RAAN are not "
             "determined.",
             "n22k");
        M = q[5];
    } else if (smallE) {
        warn("Orbital eccentricity is too small. Arg. of Pericenter is not determined.", "n22k");
        raan = std::atan2(q[4], q[3]);
        M = q[5] - raan;
    } else {
        warn("Orbital inclination is too small. RAAN is not determined.", "n22k");
        omega = std::atan2(q[2], q[1]);
        M = q[5] - omega;
    }
    kep = {q[0], e, inc, raan, omega, M};
}

// a ≤ 0 raises error 2001, and ξ² + η² > 1 raises error 2006. The true argument of latitude L
// comes from convertLongitude.
void nsToPV(const State6& ns, State6& pv, double GM) {
    CallScope scope("12pv");
    const State6 n = ns;
    const double a = n[0], xi = n[3], eta = n[4];
    if (a <= 0.0) {
        raiseError(2001);
        return;
    }
    if (xi * xi + eta * eta > 1.0) {
        raiseError(2006);
        return;
    }
    double lambda = n[5], F = 0.0, L = 0.0;
    convertLongitude("mean", xi, eta, &lambda, &F, &L);
    if (errorPending()) return;
    const double rho = a * (1.0 - xi * std::cos(F) - eta * std::sin(F));
    const Vec3 N = nodeAxis(n[2]);
    const Vec3 Mh = ascendingAxis(n[1], n[2]);
    const Vec3 r = combined(rho * std::cos(L), N, rho * std::sin(L), Mh);
    const double speed = std::sqrt(GM / (a * (1.0 - xi * xi - eta * eta)));
    // The velocity is √(GM/p)·(−(sinL + η) N + (cosL + ξ) M̂), with p = a(1 − ξ² − η²).
    const Vec3 v = combined(-speed * (std::sin(L) + eta), N, speed * (std::cos(L) + xi), Mh);
    pv = {r[0], r[1], r[2], v[0], v[1], v[2]};
}

// Exactly one input must be given: none raises error 7, more than one raises error 16, and flag
// raises error 2. The rows are radial, in-plane normal to radial (C × R) and orbit normal, so the
// matrix maps inertial vectors to those components.
void rtnMatrix(Mat3& matrix, const State6* state, const bool* flag, const State6* nsElements) {
    CallScope scope("c2rm");
    const int given = (state != nullptr) + (flag != nullptr) + (nsElements != nullptr);
    if (given == 0) {
        raiseError(7);
        return;
    }
    if (given > 1) {
        raiseError(16);
        return;
    }
    if (flag != nullptr) {
        raiseError(2);
        return;
    }
    Vec3 R{}, A{}, C{};
    if (state != nullptr) {
        const Vec3 r = positionOf(*state), v = velocityOf(*state);
        R = unit(r);
        C = unit(cross(r, v));
        A = unit(cross(C, R));
    } else {
        const State6& n = *nsElements;
        double lambda = n[5], L = 0.0;
        convertLongitude("mean", n[3], n[4], &lambda, nullptr, &L);
        if (errorPending()) return;
        const Vec3 N = nodeAxis(n[2]);
        const Vec3 Mh = ascendingAxis(n[1], n[2]);
        R = combined(std::cos(L), N, std::sin(L), Mh);
        A = combined(-std::sin(L), N, std::cos(L), Mh);
        C = orbitNormal(n[1], n[2]);
    }
    setRow(matrix, 0, R);
    setRow(matrix, 1, A);
    setRow(matrix, 2, C);
}

// z points to the centre (−r̂), y = z × v̂ is opposite the orbit normal, and x completes the
// right-handed set near the velocity. Since x and y are normal to r, r maps to (0, 0, −|r|).
void lvlhMatrix(const State6& state, Mat3* matrix, Vec3* localPosition) {
    CallScope scope("lvlh");
    const Vec3 r = positionOf(state);
    const Vec3 z = scaled(r, -1.0 / norm3(r));
    const Vec3 y = unit(cross(z, unit(velocityOf(state))));
    const Vec3 x = unit(cross(y, z));
    Mat3 m{};
    setRow(m, 0, x);
    setRow(m, 1, y);
    setRow(m, 2, z);
    if (matrix != nullptr) *matrix = m;
    if (localPosition != nullptr) *localPosition = multiply(m, r);
}

// Secular J2 rates in units with GM = 1. w = 1.5 J2 n / (a²(1−e²)²) with n = a^-1.5. "raan" gives
// Ω̇ = −w cos i, which is zero at i = 90°. "longan" gives ω̇ plus the J2 part of Ṁ.
void j2Rates(const Vec3& aei, std::optional<double> J2, const std::vector<std::string_view>& names,
             std::vector<double>& rates) {
    CallScope scope("j2rt");
    if (names.size() != rates.size()) {
        raiseError(16);
        return;
    }
    const double a = aei[0], e = aei[1], inc = aei[2];
    const double oneMinusE2 = 1.0 - e * e;
    const double w = 1.5 * J2.value_or(kDefaultJ2) * std::sqrt(a) / (a * a * a * a * oneMinusE2 * oneMinusE2);
    const double s2 = std::sin(inc) * std::sin(inc);
    for (std::size_t k = 0; k < names.size(); ++k) {
        // Names are matched case-sensitively after trailing blanks are trimmed. An unknown name
        // raises error 2005 and stops, with earlier entries already written.
        const std::string word(trimTrailingBlanks(names[k]));
        if (word == "raan") {
            rates[k] = -w * std::cos(inc);
        } else if (word == "longan") {
            rates[k] = w * (2.0 - 2.5 * s2 + std::sqrt(oneMinusE2) * (1.0 - 1.5 * s2));
        } else {
            raiseError(2005);
            return;
        }
    }
}

// Jacobian ∂(r,v)/∂(a, e, i, Ω, ω, M) for GM = 1. Column 1 combines r and v for the eccentricity
// partials, and column 4 is the rotation about the orbit normal.
void cartesianByKeplerian(const State6& kep, const State6& pv, double E, Matrix66& J) {
    const double a = kep[0], e = kep[1], inc = kep[2], raan = kep[3];
    const Vec3 r = positionOf(pv), v = velocityOf(pv);
    const double rn = norm3(r);
    const double n = std::pow(a, -1.5);
    const double p = a * (1.0 - e * e);
    const double sE = std::sin(E), cE = std::cos(E);
    commonColumns(a, inc, raan, r, v, 0, 2, 3, 5, J);
    const double H = -(a / p) * (cE + e);
    const double K = sE * (1.0 + rn / p) / n;
    const double Hp = std::sqrt(a) * sE * (1.0 - (a / rn) * (1.0 + p / rn)) / (rn * p);
    const double Kp = (a / p) * cE;
    setColumn(J, 1, combined(H, r, K, v), combined(Hp, r, Kp, v));
    const Vec3 W = orbitNormal(inc, raan);
    setColumn(J, 4, cross(W, r), cross(W, v));
}

// Jacobian ∂(r,v)/∂(a, i, Ω, ξ, η, u) for GM = 1. F is the eccentric longitude from the node, and
// L is rebuilt from F and u as in convertLongitude.
void cartesianByNonSingular(const State6& ns, const State6& pv, double F, Matrix66& J) {
    const double a = ns[0], inc = ns[1], raan = ns[2], xi = ns[3], eta = ns[4], u = ns[5];
    const Vec3 r = positionOf(pv), v = velocityOf(pv);
    commonColumns(a, inc, raan, r, v, 0, 1, 2, 5, J);
    const double e2 = xi * xi + eta * eta;
    const double beta = std::sqrt(1.0 - e2);
    const double p = a * beta * beta;
    const double sqp = std::sqrt(p);
    const double cF = std::cos(F), sF = std::sin(F);
    const double rn = a * (1.0 - xi * cF - eta * sF);
    const double L = F + std::asin((1.0 - (xi * cF + eta * sF) / (1.0 + beta)) * (F - u) * a / rn);
    const double sL = std::sin(L), cL = std::cos(L);
    const double g = beta * (a / rn) / (1.0 + beta);
    const double tau = xi * sL - eta * cL;
    const double A = (rn * a / sqp) * ((rn / p) * (sL + eta) + sL + g * eta);
    const double B = (a / p) * (tau * (rn / p) * (sL + eta) + cL + xi);
    const double C = (rn / p) * cL + (a / p) * xi;
    const double D = ((sL + eta) / p - ((a / rn) * g * eta + (a / rn) * sL + (a / p) * (sL + eta)) / rn) / sqp;
    setColumn(J, 3, combined(A, v, -B, r), combined(C, v, D, r));
    const double Ap = (rn * a / sqp) * ((rn / p) * (cL + xi) + cL + g * xi);
    const double Bp = (a / p) * (tau * (rn / p) * (cL + xi) - (sL + eta));
    const double Cp = (rn / p) * sL + (a / p) * eta;
    const double Dp = (((a / rn) * g * xi + (a / rn) * cL + (a / p) * (cL + xi)) / rn - (cL + xi) / p) / sqp;
    setColumn(J, 4, combined(Bp, r, -Ap, v), combined(Cp, v, Dp, r));
}

void cartesianByEquinoctial(const State6& eq, Matrix66& J) {
    const double a = eq[0], h = eq[1], k = eq[2], p = eq[3], q = eq[4], lambda = eq[5];
    const double s = std::min(1.0, std::hypot(p, q));
    const double inc = 2.0 * std::asin(s);
    const double raan = (s > 0.0) ? std::atan2(q, p) : 0.0;
    const double cO = std::cos(raan), sO = std::sin(raan);
    // The same orbit as non-singular elements, measured from the node.
    const State6 ns{a, inc, raan, h * cO + k * sO, -h * sO + k * cO, lambda - raan};
    // Uses the fixed-tolerance solver, not the module settings that genKeplerEquation reads.
    const double F = SolveGeneralizedKeplerEquation(ns[3], ns[4], ns[5]);
    const double rho = a * (1.0 - ns[3] * std::cos(F) - ns[4] * std::sin(F));
    const double beta = std::sqrt(1.0 - ns[3] * ns[3] - ns[4] * ns[4]);
    const double L = F + std::asin((1.0 - (ns[3] * std::cos(F) + ns[4] * std::sin(F)) / (1.0 + beta)) *
                                   (F - ns[5]) * a / rho);
    const Vec3 N = nodeAxis(raan), Mh = ascendingAxis(inc, raan);
    const Vec3 r = combined(rho * std::cos(L), N, rho * std::sin(L), Mh);
    const double speed = 1.0 / std::sqrt(a * beta * beta);
    const Vec3 v = combined(-speed * (std::sin(L) + ns[4]), N, speed * (std::cos(L) + ns[3]), Mh);
    const State6 pv{r[0], r[1], r[2], v[0], v[1], v[2]};
    Matrix66 Jns{};
    cartesianByNonSingular(ns, pv, F, Jns);
    // Chain rule from ξ = h cosΩ + k sinΩ and η = −h sinΩ + k cosΩ: ∂/∂h = cosΩ ∂/∂ξ − sinΩ ∂/∂η.
    // The λ column is the u column.
    for (int row = 0; row < 6; ++row) {
        J[row][0] = Jns[row][0];
        J[row][1] = cO * Jns[row][3] - sO * Jns[row][4];
        J[row][2] = sO * Jns[row][3] + cO * Jns[row][4];
        J[row][5] = Jns[row][5];
    }
    // The orbit plane turns with (p, q) = sin(i/2) (cos RAAN, sin RAAN), the
    // vector part of the rotation quaternion (w, p, q, 0): its first two columns
    // f and g carry the in-plane coordinates (X, Y) of the state.
    const double w = std::sqrt(std::max(0.0, 1.0 - p * p - q * q));
    const Vec3 f{1.0 - 2.0 * q * q, 2.0 * p * q, -2.0 * w * q};
    const Vec3 gAxis{2.0 * p * q, 1.0 - 2.0 * p * p, 2.0 * w * p};
    const double X = dot3(r, f), Y = dot3(r, gAxis), Xd = dot3(v, f), Yd = dot3(v, gAxis);
    const Vec3 dfdp{0.0, 2.0 * q, 2.0 * p * q / w}, dfdq{-4.0 * q, 2.0 * p, -2.0 * w + 2.0 * q * q / w};
    const Vec3 dgdp{2.0 * q, -4.0 * p, 2.0 * w - 2.0 * p * p / w}, dgdq{2.0 * p, 0.0, -2.0 * p * q / w};
    // The p and q columns differentiate the in-plane basis f and g and keep the in-plane
    // coordinates X and Y fixed.
    setColumn(J, 3, combined(X, dfdp, Y, dgdp), combined(Xd, dfdp, Yd, dgdp));
    setColumn(J, 4, combined(X, dfdq, Y, dgdq), combined(Xd, dfdq, Yd, dgdq));
}

// Accepts only Keplerian or non-singular elements; equinoctial raises error 2 and other codes
// raise 2003. The element Jacobian is inverted to give ∂elements/∂position and
// ∂elements/∂velocity.
void elementPartials(const State6& state, std::int32_t type, Block63* dByPosition, Block63* dByVelocity,
                     double GM) {
    CallScope scope("dcdx");
    if (type == kStateEquinoctial) {
        raiseError(2);
        return;
    }
    if (type != kStateKeplerian && type != kStateNonSingular) {
        raiseError(2003);
        return;
    }
    // In units with GM = 1 the velocity is v / sqrt(GM); the elements do not change.
    const double root = std::sqrt(GM);
    const State6 pv{state[0], state[1], state[2], state[3] / root, state[4] / root, state[5] / root};
    State6 kep{};
    pvToKep(pv, kep);
    if (errorPending()) return;
    double E = 0.0;
    // Gets the eccentric anomaly E from M = kep[5], which the Jacobians need.
    convertAnomaly("mean", kep[1], &kep[5], &E, nullptr);
    if (errorPending()) return;
    Matrix66 J{};
    if (type == kStateKeplerian) {
        cartesianByKeplerian(kep, pv, E, J);
    } else {
        State6 ns{};
        kepToNs(kep, ns);
        // E + ω is the eccentric longitude measured from the node, the F that
        // cartesianByNonSingular expects.
        cartesianByNonSingular(ns, pv, E + kep[4], J);
    }
    Matrix66 inverse{};
    // For e = 0 in Keplerian elements, the ω column W×r equals the M column v/n, so the inverse
    // fails here with error 16.
    if (!invert6(J, inverse)) {
        raiseError(16);
        addErrorDetail("The element Jacobian is singular at this state.");
        return;
    }
    for (int k = 0; k < 6; ++k) {
        for (int j = 0; j < 3; ++j) {
            if (dByPosition != nullptr) (*dByPosition)[k][j] = inverse[k][j];
            // Velocity was divided by √GM, so the velocity partials are divided by √GM as well,
            // which returns them to the input's units.
            if (dByVelocity != nullptr) (*dByVelocity)[k][j] = inverse[k][j + 3] / root;
        }
    }
}

// Exactly one input is required, otherwise error 16; only nsElements is accepted, and the other
// two raise error 2. Each rate is proportional to K ∝ a^-3.5 (1−e²)^-2, so ∂/∂a = −3.5·rate/a.
void j2RatePartials(const State6* nsElements, const State6* cartesian, const State6* keplerian,
                    std::optional<double> J2, Block36& matrix) {
    CallScope scope("dxrt");
    const int given = (nsElements != nullptr) + (cartesian != nullptr) + (keplerian != nullptr);
    if (given != 1) {
        raiseError(16);
        return;
    }
    if (nsElements == nullptr) {
        raiseError(2);
        return;
    }
    const State6& n = *nsElements;
    const double a = n[0], inc = n[1], xi = n[3], eta = n[4];
    const double e2 = xi * xi + eta * eta;
    const double oneMinusE2 = 1.0 - e2;
    const double root = std::sqrt(oneMinusE2);
    const double K = 1.5 * J2.value_or(kDefaultJ2) * std::pow(a, -3.5) / (oneMinusE2 * oneMinusE2);
    const double si = std::sin(inc), ci = std::cos(inc), s2 = si * si, sin2i = std::sin(2.0 * inc);
    const double raanRate = -K * ci;
    const double perigeeRate = K * (2.0 - 2.5 * s2);
    const double meanRate = K * root * (1.0 - 1.5 * s2);
    // Rows: RAAN rate, argument-of-perigee rate, J2 part of the mean-anomaly
    // rate. Columns: a, i, RAAN, xi, eta, u.
    const std::array<double, 3> rates{raanRate, perigeeRate, meanRate};
    // (1−e²)^-2 differentiates to 4ξ·rate/(1−e²). The mean rate carries an extra √(1−e²), giving
    // (1−e²)^-1.5 and the factor 3.
    const std::array<double, 3> eFactor{4.0, 4.0, 3.0};
    // The inclination derivatives of −K cos i, K(2 − 2.5 sin²i) and K√(1−e²)(1 − 1.5 sin²i).
    const std::array<double, 3> byI{K * si, -2.5 * K * sin2i, -1.5 * K * root * sin2i};
    for (int row = 0; row < 3; ++row) {
        matrix[row] = {-3.5 * rates[row] / a, byI[row], 0.0, eFactor[row] * xi * rates[row] / oneMinusE2,
                       eFactor[row] * eta * rates[row] / oneMinusE2, 0.0};
    }
}

// Only enters the call scope "drrt"; it computes and returns nothing.
void drrt() {
    CallScope scope("drrt");
}

// Fixed-point form E ← M + e sinE, starting from E = M, for at most 20 passes, with no error when
// it does not converge. For e = 0.1 and M = 1: 1.0841, 1.0884, and so on.
double keplerFixedPoint(double e, double M) {
    double E = M;
    for (int k = 0; k < 20; ++k) {
        const double next = M + e * std::sin(E);
        const double change = std::abs(next - E);
        E = next;
        if (change < 1e-13) break;
    }
    return E;
}

// The same iteration as genKeplerEquation but with a fixed 1e-12 tolerance and 50 passes. On
// failure it writes two console lines, raises no error and returns λ.
double SolveGeneralizedKeplerEquation(double xi, double eta, double lambda) {
    double F = lambda;
    for (int k = 0; k < 50; ++k) {
        const double next = lambda + xi * std::sin(F) - eta * std::cos(F);
        if (std::abs(next - F) <= 1e-12) return next;
        F = next;
    }
    writeList({"@subroutine SolveGeneralizedKeplerEquation"});
    writeList({"EEROR: failed to calculate u_tilde."});
    return lambda;
}

}  // namespace navlo
