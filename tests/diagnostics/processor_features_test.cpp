// The features read from the C library against GCC's own test of the processor.
#include "diagnostics/processor_features.hpp"

#include <gtest/gtest.h>

namespace navlo {
namespace {

// The expected flags come from the compiler's own processor test, so both readings must agree on
// whatever machine runs the test, with or without each feature.
TEST(ProcessorFeatures, AreThoseGccsOwnTestFinds) {
    const ProcessorFeatures& has = processorFeatures();
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    // The compiler's processor data is filled in before the checks below read it.
    __builtin_cpu_init();
    EXPECT_EQ(has.ssse3, static_cast<bool>(__builtin_cpu_supports("ssse3")));
    EXPECT_EQ(has.avx, static_cast<bool>(__builtin_cpu_supports("avx")));
    EXPECT_EQ(has.avx2, static_cast<bool>(__builtin_cpu_supports("avx2")));
    EXPECT_EQ(has.fma, static_cast<bool>(__builtin_cpu_supports("fma")));
    EXPECT_EQ(has.avx512f, static_cast<bool>(__builtin_cpu_supports("avx512f")));
    EXPECT_EQ(has.avx512dq, static_cast<bool>(__builtin_cpu_supports("avx512dq")));
#else
    // Off x86-64, or without GCC or Clang, every feature flag must read false.
    EXPECT_FALSE(has.ssse3 || has.avx || has.avx2 || has.fma || has.avx512f || has.avx512dq);
#endif
}

}  // namespace
}  // namespace navlo
