/*
 * Reads the six vector-feature flags once. Where glibc's <sys/platform/x86.h> exists they come
 * from the C library's CPU data, otherwise from the GCC or Clang builtins on x86-64; on other
 * targets they stay false.
 */
#include "diagnostics/processor_features.hpp"

#if defined(__x86_64__) && __has_include(<sys/platform/x86.h>)
#include <sys/platform/x86.h>
#define NAVLO_LIBC_CPU_FEATURES 1
#endif

namespace navlo {

namespace {

ProcessorFeatures detectedFeatures() {
    ProcessorFeatures features;
#if defined(NAVLO_LIBC_CPU_FEATURES)
    features.ssse3 = CPU_FEATURE_ACTIVE(SSSE3);
    features.avx = CPU_FEATURE_ACTIVE(AVX);
    features.avx2 = CPU_FEATURE_ACTIVE(AVX2);
    features.fma = CPU_FEATURE_ACTIVE(FMA);
    features.avx512f = CPU_FEATURE_ACTIVE(AVX512F);
    features.avx512dq = CPU_FEATURE_ACTIVE(AVX512DQ);
#elif defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    // The builtins' data is initialised before __builtin_cpu_supports is asked.
    __builtin_cpu_init();
    features.ssse3 = __builtin_cpu_supports("ssse3");
    features.avx = __builtin_cpu_supports("avx");
    features.avx2 = __builtin_cpu_supports("avx2");
    features.fma = __builtin_cpu_supports("fma");
    features.avx512f = __builtin_cpu_supports("avx512f");
    features.avx512dq = __builtin_cpu_supports("avx512dq");
#endif
    return features;
}

}  // namespace

const ProcessorFeatures& processorFeatures() {
    // A function-local static: detection runs once, on the first call, and thread-safely.
    static const ProcessorFeatures features = detectedFeatures();
    return features;
}

}  // namespace navlo
