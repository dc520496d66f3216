// Lagrange interpolation, the scheme behind every ephemeris query (four nodes,
// one query point).
#pragma once

#include <array>
#include <cstdint>

#include "numeric/vector_types.hpp"

namespace navlo {

// Lagrange interpolation through the n nodes (x[l], y[l]) at the m query points
// xq[j], written to yq[j]: yq = sum over l of (y[l] * N_l) / D_l with
// N_l = prod over k != l of (xq - x[k]) and D_l = prod over k != l of (x[l] - x[k]).
// No checks: nodes need not be ordered, equal nodes divide by zero.
void lagrange(std::int32_t n, const double* x, const double* y, std::int32_t m,
              const double* xq, double* yq);

// The four-node basis at one query point, computed once and applied to several
// value columns (the six state components of an ephemeris query). Evaluating
// it gives bit for bit what lagrange() gives for n = 4, m = 1.
struct LagrangeBasis4 {
    std::array<double, 4> numerator;    // N_l
    std::array<double, 4> denominator;  // D_l
};

inline LagrangeBasis4 lagrangeBasis4(const std::array<double, 4>& x, double q) {
    LagrangeBasis4 basis{};
    for (int l = 0; l < 4; ++l) {
        double numerator = 1.0;
        double denominator = 1.0;
        for (int k = 0; k < 4; ++k) {
            if (k == l) continue;
            numerator *= q - x[k];
            denominator *= x[l] - x[k];
        }
        basis.numerator[l] = numerator;
        basis.denominator[l] = denominator;
    }
    return basis;
}

inline double lagrangeEval4(const LagrangeBasis4& basis, const std::array<double, 4>& y) {
    double sum = 0.0;
    for (int l = 0; l < 4; ++l) sum += y[l] * basis.numerator[l] / basis.denominator[l];
    return sum;
}

// The six components at the basis's query point from the six values of each
// of four nodes: lagrangeEval4 for each component, bit for bit. (The 24
// divisions go through the processor's widest lanes where it has them: each
// lane divides as the scalar division does.)
State6 fourNodeState(const LagrangeBasis4& basis, const std::array<const double*, 4>& nodeValues);

// First (0-based) of the four consecutive records of an n-record table
// (n >= 4) used to interpolate between records o and o + 1 (0-based): one
// record before and one after the bracketing pair, the first four when o < 2
// and the last four when o >= n - 2.
inline std::int32_t fourNodeWindowStart(std::int32_t o, std::int32_t n) {
    if (o < 2) return 0;
    if (o >= n - 2) return n - 4;
    return o - 1;
}

// The six components of a state at q from `count` consecutive table records
// (2 to 4) beginning at `start`: the polynomial through all of them.
// nodeX(j) is the abscissa of record j and nodeState(j) points at its six
// values. Four records use the shared four-node basis.
template <typename NodeX, typename NodeState>
State6 interpolateState(std::int32_t start, std::int32_t count, double q, NodeX nodeX, NodeState nodeState) {
    State6 result{};
    if (count == 4) {
        const LagrangeBasis4 basis =
            lagrangeBasis4({nodeX(start), nodeX(start + 1), nodeX(start + 2), nodeX(start + 3)}, q);
        return fourNodeState(basis,
                             {nodeState(start), nodeState(start + 1), nodeState(start + 2), nodeState(start + 3)});
    }
    std::array<double, 3> x{};
    std::array<double, 3> y{};
    for (int c = 0; c < 6; ++c) {
        for (std::int32_t l = 0; l < count; ++l) {
            x[l] = nodeX(start + l);
            y[l] = nodeState(start + l)[c];
        }
        lagrange(count, x.data(), y.data(), 1, &q, &result[c]);
    }
    return result;
}

// Cubic Lagrange interpolation of vectors on equally spaced nodes at -1, 0, 1
// and 2 (in units of the spacing), at u in [0, 1): the grids of slowly varying
// quantities (nutation, Sun and Moon) use it between their nodes.
inline Vec3 cubicOnUnitGrid(const Vec3& y0, const Vec3& y1, const Vec3& y2, const Vec3& y3, double u) {
    const double up1 = u + 1.0, um1 = u - 1.0, um2 = u - 2.0;
    const double w0 = -u * um1 * um2 * (1.0 / 6.0);
    const double w1 = up1 * um1 * um2 * 0.5;
    const double w2 = -up1 * u * um2 * 0.5;
    const double w3 = up1 * u * um1 * (1.0 / 6.0);
    Vec3 result;
    for (int c = 0; c < 3; ++c) result[c] = w0 * y0[c] + w1 * y1[c] + w2 * y2[c] + w3 * y3[c];
    return result;
}

}  // namespace navlo
