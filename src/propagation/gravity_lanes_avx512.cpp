// The spherical-harmonic column kernel for AVX-512 (one vector of 8 lanes per
// group of 8 orders). Built with -mavx512f -ffp-contract=off
// (src/CMakeLists.txt); called only on processors that have AVX-512F.
#include "propagation/gravity_lanes.hpp"

#if defined(__x86_64__)

namespace navlo::gravity_lanes {
namespace avx512 {
namespace {

constexpr int kWidth = 8;
using V = double __attribute__((vector_size(64)));
using I = decltype(V{} < V{});

#include "propagation/gravity_lanes_kernel.hpp"

}  // namespace
}  // namespace avx512

void columnGroupSumsAvx512(const double* records, const double* sectoral, std::int32_t m0, std::int32_t N,
                           double t, const double* w, double* sums) {
    avx512::columnGroupSums(records, sectoral, m0, N, t, w, sums);
}

}  // namespace navlo::gravity_lanes

#endif  // __x86_64__
