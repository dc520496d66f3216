/*
 * Evaluates Lagrange polynomials. lagrange() rebuilds every basis term for each query point, while
 * fourNodeState applies a precomputed four-node basis to the six components of a state. On x86-64
 * with a GNU-compatible compiler, a flag set once from processorFeatures() selects a vector path
 * that puts components 0-3 and 4-5 in lanes. Otherwise each component goes through lagrangeEval4.
 * Both paths multiply, divide and add per node in the same order, so their results match.
 */
#include "numeric/interpolation.hpp"

#include <cstring>

#include "diagnostics/processor_features.hpp"

namespace navlo {

namespace {

State6 fourNodeStateOneByOne(const LagrangeBasis4& basis, const std::array<const double*, 4>& nodeValues) {
    State6 result{};
    const auto& [s0, s1, s2, s3] = nodeValues;
    for (int c = 0; c < 6; ++c) result[c] = lagrangeEval4(basis, {s0[c], s1[c], s2[c], s3[c]});
    return result;
}

#if defined(__x86_64__) && defined(__GNUC__)
// Components 0-3 in one vector of four lanes and 4-5 in one of two, with the
// scalar order of operations in every lane: (y * N_l) / D_l added for l = 0..3
// to a sum starting at zero. No fused multiply-add: AVX without FMA.
[[gnu::target("avx")]] State6 fourNodeStateInLanes(const LagrangeBasis4& basis,
                                                   const std::array<const double*, 4>& nodeValues) {
    using Lanes4 = double __attribute__((vector_size(32)));
    using Lanes2 = double __attribute__((vector_size(16)));
    Lanes4 first{};
    Lanes2 last{};
    for (int l = 0; l < 4; ++l) {
        Lanes4 y4;
        Lanes2 y2;
        // Each node pointer must address six contiguous doubles: four are read here and two more
        // at offset 4.
        std::memcpy(&y4, nodeValues[l], sizeof y4);
        std::memcpy(&y2, nodeValues[l] + 4, sizeof y2);
        // The scalar numerator and denominator are broadcast to every lane, and the left-to-right
        // order gives (y * N) / D, the same as the scalar loop.
        first += y4 * basis.numerator[l] / basis.denominator[l];
        last += y2 * basis.numerator[l] / basis.denominator[l];
    }
    State6 result;
    std::memcpy(result.data(), &first, sizeof first);
    std::memcpy(result.data() + 4, &last, sizeof last);
    return result;
}

// Evaluated once during static initialisation, so every later call takes the same branch.
const bool kFourNodeLanes = processorFeatures().avx;
#endif

}  // namespace

State6 fourNodeState(const LagrangeBasis4& basis, const std::array<const double*, 4>& nodeValues) {
#if defined(__x86_64__) && defined(__GNUC__)
    if (kFourNodeLanes) return fourNodeStateInLanes(basis, nodeValues);
#endif
    return fourNodeStateOneByOne(basis, nodeValues);
}

void lagrange(std::int32_t n, const double* x, const double* y, std::int32_t m,
              const double* xq, double* yq) {
    for (std::int32_t j = 0; j < m; ++j) {
        const double q = xq[j];
        double sum = 0.0;
        for (std::int32_t l = 0; l < n; ++l) {
            double numerator = 1.0;
            double denominator = 1.0;
            for (std::int32_t k = 0; k < n; ++k) {
                if (k == l) continue;
                numerator *= q - x[k];
                denominator *= x[l] - x[k];
            }
            sum += y[l] * numerator / denominator;
        }
        yq[j] = sum;
    }
}

}  // namespace navlo
