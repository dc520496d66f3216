// The spherical-harmonic column kernel for AVX2 (two vectors of 4 lanes per
// group of 8 orders). Built with -mavx2 -ffp-contract=off (src/CMakeLists.txt);
// called only on processors that have AVX2.
#include "propagation/gravity_lanes.hpp"

#if defined(__x86_64__)

namespace navlo::gravity_lanes {
namespace avx2 {
namespace {

constexpr int kWidth = 4;
using V = double __attribute__((vector_size(32)));
using I = decltype(V{} < V{});

#include "propagation/gravity_lanes_kernel.hpp"

}  // namespace
}  // namespace avx2

void columnGroupSumsAvx2(const double* records, const double* sectoral, std::int32_t m0, std::int32_t N, double t,
                         const double* w, double* sums) {
    avx2::columnGroupSums(records, sectoral, m0, N, t, w, sums);
}

}  // namespace navlo::gravity_lanes

#endif  // __x86_64__
