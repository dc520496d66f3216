// 3x3 matrices (nine doubles in column order, as Mat3) whose exact zeros and
// ones are known when the code is compiled, such as the elementary rotations
// and their products. Their product gives the same doubles as multiply() of
// numeric/vector_helpers.hpp, term for term in the same order, but leaves out
// the terms that are a product with an exact zero (adding +-0 to a sum does not
// change it) and takes a product with an exact one as the other factor: an
// elementary rotation times a full matrix costs 12 products instead of 27.
// The one difference: an entry whose every term vanishes is +0 here where
// multiply() may give -0.
#pragma once

#include "numeric/vector_types.hpp"

namespace navlo {

// Bit k of a mask stands for element k (row k % 3, column k / 3).
template <unsigned Zeros, unsigned Ones>
struct KnownPatternMatrix {
    Mat3 m;
};

namespace pattern_detail {

constexpr bool bit(unsigned mask, int k) { return ((mask >> k) & 1u) != 0; }

// A term a(i,k) b(k,j) that vanishes whatever the other elements hold.
constexpr bool termIsZero(unsigned za, unsigned zb, int i, int j, int k) {
    return bit(za, i + 3 * k) || bit(zb, k + 3 * j);
}

constexpr unsigned productZeros(unsigned za, unsigned zb) {
    unsigned mask = 0;
    for (int j = 0; j < 3; ++j) {
        for (int i = 0; i < 3; ++i) {
            bool zero = true;
            for (int k = 0; k < 3; ++k) zero = zero && termIsZero(za, zb, i, j, k);
            if (zero) mask |= 1u << (i + 3 * j);
        }
    }
    return mask;
}

constexpr unsigned productOnes(unsigned za, unsigned oa, unsigned zb, unsigned ob) {
    unsigned mask = 0;
    for (int j = 0; j < 3; ++j) {
        for (int i = 0; i < 3; ++i) {
            int live = 0;
            bool oneTerm = false;
            for (int k = 0; k < 3; ++k) {
                if (termIsZero(za, zb, i, j, k)) continue;
                ++live;
                oneTerm = bit(oa, i + 3 * k) && bit(ob, k + 3 * j);
            }
            if (live == 1 && oneTerm) mask |= 1u << (i + 3 * j);
        }
    }
    return mask;
}

template <unsigned Za, unsigned Oa, unsigned Zb, unsigned Ob, int I, int J, int K>
inline double term(const Mat3& a, const Mat3& b) {
    if constexpr (bit(Oa, I + 3 * K)) {
        return b[K + 3 * J];
    } else if constexpr (bit(Ob, K + 3 * J)) {
        return a[I + 3 * K];
    } else {
        return a[I + 3 * K] * b[K + 3 * J];
    }
}

// Entry (I, J): the non-vanishing terms summed from the left.
template <unsigned Za, unsigned Oa, unsigned Zb, unsigned Ob, int I, int J>
inline double entry(const Mat3& a, const Mat3& b) {
    constexpr bool live0 = !termIsZero(Za, Zb, I, J, 0);
    constexpr bool live1 = !termIsZero(Za, Zb, I, J, 1);
    constexpr bool live2 = !termIsZero(Za, Zb, I, J, 2);
    double sum = 0.0;
    bool started = false;
    if constexpr (live0) {
        sum = term<Za, Oa, Zb, Ob, I, J, 0>(a, b);
        started = true;
    }
    if constexpr (live1) {
        const double t = term<Za, Oa, Zb, Ob, I, J, 1>(a, b);
        sum = started ? sum + t : t;
        started = true;
    }
    if constexpr (live2) {
        const double t = term<Za, Oa, Zb, Ob, I, J, 2>(a, b);
        sum = started ? sum + t : t;
    }
    return sum;
}

}  // namespace pattern_detail

template <unsigned Za, unsigned Oa, unsigned Zb, unsigned Ob>
inline auto operator*(const KnownPatternMatrix<Za, Oa>& a, const KnownPatternMatrix<Zb, Ob>& b) {
    using namespace pattern_detail;
    constexpr unsigned zeros = productZeros(Za, Zb);
    constexpr unsigned ones = productOnes(Za, Oa, Zb, Ob);
    KnownPatternMatrix<zeros, ones> c{};
    c.m = {entry<Za, Oa, Zb, Ob, 0, 0>(a.m, b.m), entry<Za, Oa, Zb, Ob, 1, 0>(a.m, b.m),
           entry<Za, Oa, Zb, Ob, 2, 0>(a.m, b.m), entry<Za, Oa, Zb, Ob, 0, 1>(a.m, b.m),
           entry<Za, Oa, Zb, Ob, 1, 1>(a.m, b.m), entry<Za, Oa, Zb, Ob, 2, 1>(a.m, b.m),
           entry<Za, Oa, Zb, Ob, 0, 2>(a.m, b.m), entry<Za, Oa, Zb, Ob, 1, 2>(a.m, b.m),
           entry<Za, Oa, Zb, Ob, 2, 2>(a.m, b.m)};
    return c;
}

// Patterns of the elementary rotations R1, R2, R3 as built by rotationX/Y/Z
// of earth/earth_rotation.hpp: {1,0,0, 0,c,-s, 0,s,c}, {c,0,s, 0,1,0, -s,0,c},
// {c,-s,0, s,c,0, 0,0,1}; and of a full matrix.
using RotationXMatrix = KnownPatternMatrix<0b001001110u, 0b000000001u>;
using RotationYMatrix = KnownPatternMatrix<0b010101010u, 0b000010000u>;
using RotationZMatrix = KnownPatternMatrix<0b011100100u, 0b100000000u>;
using FullMatrix = KnownPatternMatrix<0u, 0u>;

}  // namespace navlo
