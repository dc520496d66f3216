// The vector instructions this processor lets the program use.
//
// Taken from what the C library found when the program started (it asks the
// processor anyway, to choose its own string and maths routines), not from
// CPUID instructions of our own: in a virtual machine each of those is a trip
// to the hypervisor of several microseconds, and GCC's own feature test asks
// about a dozen of them in every process that links it.
#pragma once

namespace navlo {

struct ProcessorFeatures {
    bool ssse3 = false;
    bool avx = false;
    bool avx2 = false;
    bool fma = false;
    bool avx512f = false;
    bool avx512dq = false;
};

// Usable features (the processor has them and the system saves their
// registers); all false off x86-64.
const ProcessorFeatures& processorFeatures();

}  // namespace navlo
