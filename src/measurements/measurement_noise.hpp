// Reproducible Gaussian noise: a fully specified generator and transform, so
// that one seed gives the same numbers with every compiler and library.
//
// Uniform bits: xoshiro256** (Blackman and Vigna, 2018), its 256-bit state
// filled by four outputs of splitmix64 (Steele, Lea and Flood, 2014) from
// the seed mixed with a stream number. Uniform doubles: the upper 53 bits
// times 2^-53, in [0, 1). Gaussian: Marsaglia's polar method (1964), the two
// deviates of an accepted pair handed out in turn. Every step is integer
// arithmetic or an IEEE operation (+, *, /, sqrt) except the one logarithm
// of the polar method, whose last-bit differences between libraries never
// reach the printed digits of an observation file.
#pragma once

#include <array>
#include <cstdint>

namespace navlo {

// One splitmix64 step: advances `state` and returns the next output.
std::uint64_t splitmix64Next(std::uint64_t& state);

class GaussianNoise {
public:
    // Stream k of seed s: independent sequences for the accesses of a run.
    explicit GaussianNoise(std::uint64_t seed = 1, std::uint64_t stream = 0);

    // Next 64 uniform bits (xoshiro256**).
    std::uint64_t nextBits();
    // Uniform in [0, 1).
    double nextUniform();
    // Standard normal deviate (mean 0, standard deviation 1).
    double nextGaussian();

private:
    std::array<std::uint64_t, 4> state_{};
    double spare_ = 0.0;
    bool hasSpare_ = false;
};

}  // namespace navlo
