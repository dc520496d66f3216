// Lagrange interpolation, the scheme behind every ephemeris query (four nodes,
// one query point).
#pragma once

#include <array>
#include <cstdint>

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

LagrangeBasis4 lagrangeBasis4(const std::array<double, 4>& x, double q);

inline double lagrangeEval4(const LagrangeBasis4& basis, const std::array<double, 4>& y) {
    double sum = 0.0;
    for (int l = 0; l < 4; ++l) sum += y[l] * basis.numerator[l] / basis.denominator[l];
    return sum;
}

// First (0-based) of the four consecutive records of an n-record table
// (n >= 4) used to interpolate between records o and o + 1 (0-based): one
// record before and one after the bracketing pair, the first four when o < 2
// and the last four when o >= n - 2.
std::int32_t fourNodeWindowStart(std::int32_t o, std::int32_t n);

}  // namespace navlo
