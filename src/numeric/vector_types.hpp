// Fixed-size vector types shared by the whole library.
//  Vec3   a 3-vector (position or velocity).
//  State6 a six-element state: position then velocity, or six orbital elements.
//  Mat3   a 3x3 matrix as nine doubles in column order: element (i, j), 0-based,
//         at index i + 3 * j.
#pragma once

#include <array>

namespace navlo {

using Vec3 = std::array<double, 3>;
using State6 = std::array<double, 6>;
using Mat3 = std::array<double, 9>;

}  // namespace navlo
