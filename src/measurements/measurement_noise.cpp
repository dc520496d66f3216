#include "measurements/measurement_noise.hpp"

#include <cmath>

namespace navlo {

namespace {

constexpr std::uint64_t rotateLeft(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

// Odd constant of splitmix64 (2^64 / golden ratio), also used to separate streams.
constexpr std::uint64_t kGoldenGamma = 0x9E3779B97F4A7C15ULL;

}  // namespace

std::uint64_t splitmix64Next(std::uint64_t& state) {
    state += kGoldenGamma;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

GaussianNoise::GaussianNoise(std::uint64_t seed, std::uint64_t stream) {
    // The stream number goes through one splitmix64 step of its own before it
    // is mixed in, so that neighbouring seeds and streams do not overlap.
    std::uint64_t streamState = stream;
    std::uint64_t state = seed ^ splitmix64Next(streamState);
    for (std::uint64_t& word : state_) word = splitmix64Next(state);
}

std::uint64_t GaussianNoise::nextBits() {
    const std::uint64_t result = rotateLeft(state_[1] * 5, 7) * 9;
    const std::uint64_t t = state_[1] << 17;
    state_[2] ^= state_[0];
    state_[3] ^= state_[1];
    state_[1] ^= state_[2];
    state_[0] ^= state_[3];
    state_[2] ^= t;
    state_[3] = rotateLeft(state_[3], 45);
    return result;
}

double GaussianNoise::nextUniform() { return static_cast<double>(nextBits() >> 11) * 0x1.0p-53; }

double GaussianNoise::nextGaussian() {
    if (hasSpare_) {
        hasSpare_ = false;
        return spare_;
    }
    // A point uniform in the square (-1, 1)^2, kept when inside the unit
    // circle (and not at its centre).
    double u = 0.0, v = 0.0, s = 0.0;
    do {
        u = 2.0 * nextUniform() - 1.0;
        v = 2.0 * nextUniform() - 1.0;
        s = u * u + v * v;
    } while (s >= 1.0 || s == 0.0);
    const double factor = std::sqrt(-2.0 * std::log(s) / s);
    spare_ = v * factor;
    hasSpare_ = true;
    return u * factor;
}

}  // namespace navlo
