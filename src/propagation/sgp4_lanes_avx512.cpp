// The SGP4/SDP4 lane kernel for AVX-512 (8 lanes). Built with -mavx512f
// -mavx512dq -mfma (src/CMakeLists.txt); called only on processors that have them.
#include "propagation/sgp4_lanes.hpp"

#if defined(__x86_64__)
// GCC 12 warns about the undefined pass-through operand inside its AVX-512 intrinsics.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>

namespace navlo::sgp4_lanes {
namespace avx512 {
namespace {

using namespace navlo::sgp4_lanes;
constexpr int kWidth = 8;
using V = double __attribute__((vector_size(64)));
using I = decltype(V{} < V{});

inline V vfma(V a, V b, V c) { return _mm512_fmadd_pd(a, b, c); }
inline V vsqrt(V x) { return _mm512_sqrt_pd(x); }
inline V vround(V x) { return _mm512_roundscale_pd(x, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC); }
inline V vtrunc(V x) { return _mm512_roundscale_pd(x, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC); }
inline bool anyOf(I m) { return _mm512_test_epi64_mask((__m512i)m, (__m512i)m) != 0; }
inline bool allOf(I m) { return _mm512_test_epi64_mask((__m512i)m, (__m512i)m) == 0xFF; }

#include "propagation/sgp4_lanes_kernel.hpp"

}  // namespace
}  // namespace avx512

std::uint32_t propagateBlockAvx512(const double* block, const double* minutes, double* states,
                                   std::int32_t* codes) {
    return avx512::propagateBlock(block, minutes, states, codes);
}

}  // namespace navlo::sgp4_lanes

#endif  // __x86_64__
