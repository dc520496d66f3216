/*
 * Supplies the three factors of the design block D * J * Phi. calDYDR gives D, the partials of the
 * observation components with respect to the target's Cartesian state, with position columns
 * followed by velocity columns. calDRDE gives J, the partials of the Cartesian state with respect
 * to orbital elements. calElementSTM gives Phi, which propagates the elements and their drag and
 * SRP parameters over dt under secular J2 rates. Phi's drag column reads the process-wide
 * atmosphere state and the Bessel series defined here.
 */
#include "od/measurement_partials.hpp"

#include <cmath>

#include "diagnostics/console.hpp"
#include "numeric/orbital_elements.hpp"
#include "numeric/vector_helpers.hpp"
#include "objects/satellite.hpp"
#include "propagation/atmosphere.hpp"

namespace navlo {

namespace {

Vec3 positionOf(const State6& s) { return {s[0], s[1], s[2]}; }
Vec3 velocityOf(const State6& s) { return {s[3], s[4], s[5]}; }

// Columns 0 to 2 take the position partials and columns 3 to 5 the velocity partials.
void setRow(ObsPartials& D, int row, const Vec3& byPosition, const Vec3& byVelocity) {
    for (int j = 0; j < 3; ++j) {
        D[row][j] = byPosition[j];
        D[row][j + 3] = byVelocity[j];
    }
}

// Line of sight from the observer to the target.
struct Sight {
    Vec3 u;        // unit vector
    double rho;    // range
    Vec3 nu;       // relative velocity
    double rate;   // range rate
};

Sight sightOf(const State6& target, const State6& observer) {
    const Vec3 d = subtract(positionOf(target), positionOf(observer));
    Sight s{};
    s.rho = norm3(d);
    s.u = {d[0] / s.rho, d[1] / s.rho, d[2] / s.rho};
    s.nu = subtract(velocityOf(target), velocityOf(observer));
    // The range rate is the relative velocity projected on the line of sight.
    s.rate = dot3(s.u, s.nu);
    return s;
}

void rangeRow(ObsPartials& D, int row, const Sight& s) { setRow(D, row, s.u, {0.0, 0.0, 0.0}); }

// The position partial of the range rate is the part of the relative velocity perpendicular to the
// line of sight, divided by range. For purely radial motion, nu = rate * u, so that row is zero;
// the velocity partial is u itself.
void rangeRateRow(ObsPartials& D, int row, const Sight& s) {
    const Vec3 byPosition{(s.nu[0] - s.rate * s.u[0]) / s.rho, (s.nu[1] - s.rate * s.u[1]) / s.rho,
                          (s.nu[2] - s.rate * s.u[2]) / s.rho};
    setRow(D, row, byPosition, s.u);
}

// Secular J2 rates and their derivatives with respect to a, e and i.
struct SecularRates {
    double n = 0.0;
    double node = 0.0, perigee = 0.0, mean = 0.0;          // Omega dot, omega dot, M2 dot
    double nodeA = 0.0, perigeeA = 0.0, meanA = 0.0, nA = 0.0;
    double nodeE = 0.0, perigeeE = 0.0, meanE = 0.0;        // derivatives with respect to e
    double nodeI = 0.0, perigeeI = 0.0, meanI = 0.0;
};

// The mean motion a^-1.5 assumes canonical units with mu = 1. Without J2, only n and nA are set.
SecularRates secularRates(double a, double e, double inc, bool j2) {
    SecularRates r;
    r.n = std::pow(a, -1.5);
    r.nA = -1.5 * r.n / a;
    if (!j2) return r;
    const double oneMinusE2 = 1.0 - e * e;
    const double beta = std::sqrt(oneMinusE2);
    // K scales as a^-3.5 (1 - e^2)^-2. That gives each a-derivative as -3.5 rate / a and each
    // e-derivative as 4e rate / (1 - e^2). The extra beta in the mean rate changes the e exponent
    // from 4 to 3.
    const double K = kOnePointFiveJ2 * r.n / (a * a * oneMinusE2 * oneMinusE2);
    const double s = std::sin(inc);
    const double sin2i = std::sin(2.0 * inc);
    r.node = -K * std::cos(inc);
    r.perigee = K * (2.0 - 2.5 * s * s);
    r.mean = K * beta * (1.0 - 1.5 * s * s);
    r.nodeA = -3.5 * r.node / a;
    r.perigeeA = -3.5 * r.perigee / a;
    r.meanA = -3.5 * r.mean / a;
    r.nodeE = 4.0 * e * r.node / oneMinusE2;
    r.perigeeE = 4.0 * e * r.perigee / oneMinusE2;
    r.meanE = 3.0 * e * r.mean / oneMinusE2;
    // These are di of -K cos i, of -2.5 K sin^2 i (giving -2.5 K sin 2i) and of -1.5 K beta sin^2
    // i.
    r.nodeI = K * s;
    r.perigeeI = -2.5 * K * sin2i;
    r.meanI = -1.5 * K * beta * sin2i;
    return r;
}

// Entries Phi(1, 7) and Phi(6, 7) of the drag parameter.
struct DragColumn {
    double a = 0.0;
    double longitude = 0.0;
};

DragColumn dragColumn(double a, double e, double dt) {
    const auto& atmosphere = atmosphereState();
    const double H = atmosphere.H;
    // Without a positive scale height, the zero column leaves a and the longitude insensitive to
    // drag.
    if (!(H > 0.0)) return {};  // no atmosphere prepared: no drag sensitivity
    const double decay = std::exp((atmosphere.R0 - a) / H) * besselI0Series(a * e / (2.0 * H));
    // The change in a is linear in dt. Integrating nA times that change gives the dt^2 longitude
    // term: -1.5 a^-2.5 * (-sqrt(a) decay) / 2 = 0.75 decay / a^2.
    return {-dt * std::sqrt(a) * decay, 0.75 * dt * dt * decay / (a * a)};
}

// Rows 3 to 5 gain dt times the rate partials with respect to a (column 0), e (column 1) and i
// (column 2). The mean-anomaly row adds nA for the Keplerian mean motion. The identity diagonal
// comes from the caller.
void keplerianTransition(const State6& el, double dt, const SecularRates& r, Matrix88& Phi) {
    (void)el;
    Phi[3][0] = dt * r.nodeA;
    Phi[3][1] = dt * r.nodeE;
    Phi[3][2] = dt * r.nodeI;
    Phi[4][0] = dt * r.perigeeA;
    Phi[4][1] = dt * r.perigeeE;
    Phi[4][2] = dt * r.perigeeI;
    Phi[5][0] = dt * (r.nA + r.meanA);
    Phi[5][1] = dt * r.meanE;
    Phi[5][2] = dt * r.meanI;
}

// Here element 1 is the inclination, and xi and eta rotate with the perigee rate. The chain rule
// dg/dxi = g_e xi / e, with g_e = 4 e g / (1 - e^2), gives 4 xi g / q without dividing by e. Row 5
// advances with n plus the perigee and mean rates.
void nonSingularTransition(const State6& el, double dt, const SecularRates& r, Matrix88& Phi) {
    const double xi = el[3], eta = el[4];
    const double q = 1.0 - xi * xi - eta * eta;  // 1 - e^2
    const double w = r.perigee;
    Phi[2][0] = dt * r.nodeA;
    Phi[2][1] = dt * r.nodeI;
    Phi[2][3] = dt * 4.0 * xi * r.node / q;
    Phi[2][4] = dt * 4.0 * eta * r.node / q;
    Phi[3][0] = -dt * eta * r.perigeeA;
    Phi[3][1] = -dt * eta * r.perigeeI;
    // The derivative of xi - dt eta w with respect to xi is 1 - dt eta * 4 xi w / q. The 1
    // rewrites the caller's identity entry.
    Phi[3][3] = 1.0 - dt * 4.0 * xi * eta * w / q;
    Phi[3][4] = -dt * w * (1.0 + 4.0 * eta * eta / q);
    Phi[4][0] = dt * xi * r.perigeeA;
    Phi[4][1] = dt * xi * r.perigeeI;
    Phi[4][3] = dt * w * (1.0 + 4.0 * xi * xi / q);
    Phi[4][4] = 1.0 + dt * 4.0 * xi * eta * w / q;
    Phi[5][0] = dt * (r.nA + r.perigeeA + r.meanA);
    Phi[5][1] = dt * (r.perigeeI + r.meanI);
    Phi[5][3] = dt * xi * (4.0 * w + 3.0 * r.mean) / q;
    Phi[5][4] = dt * eta * (4.0 * w + 3.0 * r.mean) / q;
}

// Equinoctial (a, h, k, p, q, lambda): h, k turn with the longitude of
// perigee (node + perigee rates), p, q with the node, lambda with
// n + all three rates. The rates depend on e^2 = h^2 + k^2 and
// sigma = sin^2(i/2) = p^2 + q^2; with sin^2 i = 4 sigma (1 - sigma) and
// cos i = 1 - 2 sigma their derivatives come out without division by e or i.
void equinoctialTransition(const State6& el, double dt, bool j2, Matrix88& Phi) {
    const double a = el[0], h = el[1], k = el[2], p = el[3], q = el[4];
    const double eps = h * h + k * k, sigma = p * p + q * q;
    const double n = std::pow(a, -1.5);
    const double nA = -1.5 * n / a;
    double node = 0, perigee = 0, mean = 0;
    double nodeA = 0, perigeeA = 0, meanA = 0, nodeEps = 0, perigeeEps = 0, meanEps = 0;
    double nodeSig = 0, perigeeSig = 0, meanSig = 0;
    if (j2) {
        const double oneMinusE2 = 1.0 - eps;
        const double beta = std::sqrt(oneMinusE2);
        const double K = kOnePointFiveJ2 * n / (a * a * oneMinusE2 * oneMinusE2);
        const double sin2 = 4.0 * sigma * (1.0 - sigma);
        const double sin2Sig = 4.0 * (1.0 - 2.0 * sigma);
        node = -K * (1.0 - 2.0 * sigma);
        perigee = K * (2.0 - 2.5 * sin2);
        mean = K * beta * (1.0 - 1.5 * sin2);
        nodeA = -3.5 * node / a;
        perigeeA = -3.5 * perigee / a;
        meanA = -3.5 * mean / a;
        // dK/d(e^2) = 2K/(1 - e^2); d beta/d(e^2) = -1/(2 beta).
        nodeEps = 2.0 * node / oneMinusE2;
        perigeeEps = 2.0 * perigee / oneMinusE2;
        meanEps = 1.5 * mean / oneMinusE2;
        // These are dsigma of -K (1 - 2 sigma) and of sin^2 i = 4 sigma (1 - sigma), whose
        // derivative is sin2Sig.
        nodeSig = 2.0 * K;
        perigeeSig = -2.5 * K * sin2Sig;
        meanSig = -1.5 * K * beta * sin2Sig;
    }
    const double varpi = node + perigee;
    const double varpiA = nodeA + perigeeA, varpiEps = nodeEps + perigeeEps, varpiSig = nodeSig + perigeeSig;
    // Derivative of a rate g(a, e^2, sigma) along the six elements.
    auto along = [&](double gA, double gEps, double gSig) {
        // Because d(e^2)/dh = 2h and dsigma/dp = 2p, no rate depends on lambda.
        return std::array<double, 6>{gA, 2.0 * h * gEps, 2.0 * k * gEps, 2.0 * p * gSig, 2.0 * q * gSig, 0.0};
    };
    const auto dVarpi = along(varpiA, varpiEps, varpiSig);
    const auto dNode = along(nodeA, nodeEps, nodeSig);
    const auto dLambda = along(nA + varpiA + meanA, varpiEps + meanEps, varpiSig + meanSig);
    // Adding instead of assigning keeps the identity diagonal that calElementSTM already wrote.
    for (int j = 0; j < 6; ++j) {
        Phi[1][j] += -dt * k * dVarpi[j];
        Phi[2][j] += dt * h * dVarpi[j];
        Phi[3][j] += -dt * q * dNode[j];
        Phi[4][j] += dt * p * dNode[j];
        Phi[5][j] += dt * dLambda[j];
    }
    // These are the rotation terms from the rates themselves, each linear in dt, that couple h
    // with k and p with q.
    Phi[1][2] += -dt * varpi;
    Phi[2][1] += dt * varpi;
    Phi[3][4] += -dt * node;
    Phi[4][3] += dt * node;
}

}  // namespace

void calculateDYDR_Ah(const State6& target, const State6& observer, ObsPartials& D) {
    writeList({"unfinished part! @subroutine calculateDYDR_Ah"});
    const Sight s = sightOf(target, observer);
    setRow(D, 0, {0, 0, 0}, {0, 0, 0});
    setRow(D, 1, {0, 0, 0}, {0, 0, 0});
    rangeRow(D, 2, s);
    rangeRateRow(D, 3, s);
}

void calDYDR(std::int32_t obsType, const State6& target, const State6& observer, std::int32_t nPe,
             ObsPartials& D) {
    // Rows beyond the observation's components stay zero, so an unknown type leaves a zero block
    // after its error lines.
    for (int k = 0; k < std::min<std::int32_t>(nPe, 6); ++k) D[k].fill(0.0);
    switch (obsType) {
        case 11: {
            const Sight s = sightOf(target, observer);
            const double alpha = std::atan2(s.u[1], s.u[0]);
            const double delta = std::asin(s.u[2]);
            const double ca = std::cos(alpha), sa = std::sin(alpha), cd = std::cos(delta), sd = std::sin(delta);
            // Row 0 is the partial of cos(dec) times the right ascension, matching residuals taken
            // along the sky, so it carries no 1/cos(dec) factor.
            setRow(D, 0, {-sa / s.rho, ca / s.rho, 0.0}, {0, 0, 0});
            setRow(D, 1, {-ca * sd / s.rho, -sa * sd / s.rho, cd / s.rho}, {0, 0, 0});
            break;
        }
        case 12: calculateDYDR_Ah(target, observer, D); break;
        case 13: rangeRow(D, 0, sightOf(target, observer)); break;
        // Types 14 and 15 observe the full Cartesian state or its position directly, so D is an
        // identity.
        case 14:
            for (int k = 0; k < 6; ++k) D[k][k] = 1.0;
            break;
        case 15:
            for (int k = 0; k < 3; ++k) D[k][k] = 1.0;
            break;
        case 17: {
            const Sight s = sightOf(target, observer);
            rangeRow(D, 0, s);
            rangeRateRow(D, 1, s);
            break;
        }
        default:
            writeList({"error@calDYDR"});
            writeList({"unknown observational type: ", obsType});
            break;
    }
}

// The Keplerian and non-singular cases first convert to Cartesian and solve their Kepler equation,
// because the partials need both. An unknown element type leaves J zero.
void calDRDE(std::int32_t eleType, const State6& elements, Matrix66& J) {
    for (auto& row : J) row.fill(0.0);
    switch (eleType) {
        case kEleKeplerian: {
            const State6 pv = kep2cart(elements);
            cartesianByKeplerian(elements, pv, keplerFixedPoint(elements[1], elements[5]), J);
            break;
        }
        case kEleCartesian:
            for (int k = 0; k < 6; ++k) J[k][k] = 1.0;
            break;
        case kEleNonSingular: {
            const State6 pv = ns2cart(elements);
            cartesianByNonSingular(elements, pv, SolveGeneralizedKeplerEquation(elements[3], elements[4], elements[5]),
                                   J);
            break;
        }
        case kEleEquinoctial: cartesianByEquinoctial(elements, J); break;
        default: break;
    }
}

// The series sums x^(2k) / (k!)^2, which is I0(2x). dragColumn passes a e / (2H) and so gets I0(a
// e / H). For x = 0, the second term is 0, so the result is 1.
double besselI0Series(double x) {
    double sum = 0.0, term = 1.0;
    const double x2 = x * x;
    for (int k = 1;; ++k) {
        sum += term;
        term *= x2 / (static_cast<double>(k) * k);
        if (term / sum < kBesselSeriesTolerance) break;
    }
    return sum;
}

void calElementSTM(std::int32_t eleType, const State6& elements, double dt, bool drag, bool srp, Matrix88& Phi,
                   bool j2) {
    for (auto& row : Phi) row.fill(0.0);
    if (eleType == kEleKeplerian || eleType == kEleNonSingular || eleType == kEleEquinoctial) {
        for (int k = 0; k < 7; ++k) Phi[k][k] = 1.0;
        // For steps below kSmallStmStep the elements part stays the identity, and no drag
        // sensitivity is added.
        if (std::abs(dt) >= kSmallStmStep) {
            const double a = elements[0];
            double e = 0.0;
            if (eleType == kEleKeplerian) {
                e = elements[1];
                keplerianTransition(elements, dt, secularRates(a, e, elements[2], j2), Phi);
            } else if (eleType == kEleNonSingular) {
                // e is recovered for the drag column from the components of whichever element set
                // is used.
                e = std::hypot(elements[3], elements[4]);
                nonSingularTransition(elements, dt, secularRates(a, e, elements[1], j2), Phi);
            } else {
                e = std::hypot(elements[1], elements[2]);
                equinoctialTransition(elements, dt, j2, Phi);
            }
            if (drag) {
                const DragColumn column = dragColumn(a, e, dt);
                Phi[0][6] = column.a;
                Phi[5][6] = column.longitude;
            }
        }
    }
    if (srp) {
        writeList({"unfinished part!"});
        Phi[7][7] = 1.0;
    }
}

}  // namespace navlo
