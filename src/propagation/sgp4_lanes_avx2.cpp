// The SGP4/SDP4 lane kernel for AVX2 with FMA (4 lanes). Built with -mavx2
// -mfma (src/CMakeLists.txt); called only on processors that have them.
#include "propagation/sgp4_lanes.hpp"

#if defined(__x86_64__)
#include <immintrin.h>

namespace navlo::sgp4_lanes {
namespace avx2 {
namespace {

using namespace navlo::sgp4_lanes;
constexpr int kWidth = 4;
using V = double __attribute__((vector_size(32)));
using I = decltype(V{} < V{});

inline V vfma(V a, V b, V c) { return _mm256_fmadd_pd(a, b, c); }
inline V vmin(V a, V b) { return _mm256_min_pd(a, b); }
inline V vmax(V a, V b) { return _mm256_max_pd(a, b); }
inline V vsqrt(V x) { return _mm256_sqrt_pd(x); }
inline V vround(V x) { return _mm256_round_pd(x, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC); }
inline V vtrunc(V x) { return _mm256_round_pd(x, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC); }
inline bool anyOf(I m) { return _mm256_movemask_pd((__m256d)m) != 0; }
inline V select(I mask, V a, V b) { return mask ? a : b; }
inline I selectI(I mask, I a, I b) { return mask ? a : b; }
inline bool allOf(I m) { return _mm256_movemask_pd((__m256d)m) == 0xF; }

#include "propagation/sgp4_lanes_kernel.hpp"

}  // namespace
}  // namespace avx2

std::uint32_t propagateBlockAvx2(const double* block, const double* minutes, double* states,
                                 std::int32_t* codes) {
    return avx2::propagateBlock(block, minutes, states, codes);
}

}  // namespace navlo::sgp4_lanes

#endif  // __x86_64__
