// The SGP4/SDP4 lane kernel for AVX-512: 16 lanes, as two vectors of 8 run
// side by side (sgp4_lanes_pair.hpp). Built with -mavx512f -mavx512dq -mfma
// (src/CMakeLists.txt); called only on processors that have them.
#include "propagation/sgp4_lanes.hpp"

#if defined(__x86_64__)
// GCC 12 warns about the undefined pass-through operand inside its AVX-512 intrinsics.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#include <immintrin.h>

namespace navlo::sgp4_lanes {
namespace avx512 {
namespace {

using namespace navlo::sgp4_lanes;
constexpr int kNativeWidth = 8;
using Vn = double __attribute__((vector_size(64)));
using In = decltype(Vn{} < Vn{});

inline Vn nativeFma(Vn a, Vn b, Vn c) { return _mm512_fmadd_pd(a, b, c); }
inline Vn nativeSqrt(Vn x) { return _mm512_sqrt_pd(x); }
inline Vn nativeRound(Vn x) { return _mm512_roundscale_pd(x, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC); }
inline Vn nativeTrunc(Vn x) { return _mm512_roundscale_pd(x, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC); }
inline Vn nativeMin(Vn a, Vn b) { return _mm512_min_pd(a, b); }
inline Vn nativeMax(Vn a, Vn b) { return _mm512_max_pd(a, b); }
inline bool nativeAny(In m) { return _mm512_test_epi64_mask((__m512i)m, (__m512i)m) != 0; }
inline bool nativeAll(In m) { return _mm512_test_epi64_mask((__m512i)m, (__m512i)m) == 0xFF; }
inline Vn nativeSelect(In mask, Vn a, Vn b) { return mask ? a : b; }
inline In nativeSelectI(In mask, In a, In b) { return mask ? a : b; }

#include "propagation/sgp4_lanes_pair.hpp"
#include "propagation/sgp4_lanes_kernel.hpp"

}  // namespace
}  // namespace avx512

std::uint32_t propagateBlockAvx512(const double* block, const double* minutes, double* states,
                                   std::int32_t* codes) {
    return avx512::propagateBlock(block, minutes, states, codes);
}

}  // namespace navlo::sgp4_lanes

#endif  // __x86_64__
