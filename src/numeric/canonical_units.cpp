/*
 * Converts Keplerian and cartesian states between kilometre and degree units and canonical DU, VU
 * and radian units by scaling each component with a header constant; eccentricity passes through
 * unchanged.
 */
#include "numeric/canonical_units.hpp"

namespace navlo {

State6 kepToCanonical(const State6& kep) {
    // Multiplying by a stored reciprocal rather than dividing means a round trip through
    // kepToExternal can differ from the input in the last bit.
    return {kep[0] * kInverseDU,        kep[1],
            kep[2] * kRadiansPerDegree, kep[3] * kRadiansPerDegree,
            kep[4] * kRadiansPerDegree, kep[5] * kRadiansPerDegree};
}

State6 kepToExternal(const State6& kep) {
    return {kep[0] * kDU,               kep[1],
            kep[2] * kDegreesPerRadian, kep[3] * kDegreesPerRadian,
            kep[4] * kDegreesPerRadian, kep[5] * kDegreesPerRadian};
}

State6 cartToCanonical(const State6& cart) {
    return {cart[0] * kInverseDU, cart[1] * kInverseDU, cart[2] * kInverseDU,
            cart[3] * kInverseVU, cart[4] * kInverseVU, cart[5] * kInverseVU};
}

State6 cartToExternal(const State6& cart) {
    return {cart[0] * kDU, cart[1] * kDU, cart[2] * kDU,
            cart[3] * kVU, cart[4] * kVU, cart[5] * kVU};
}

}  // namespace navlo
