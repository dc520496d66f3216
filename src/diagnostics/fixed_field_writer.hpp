// The fast writer of fixed-point fields (Fw.d) behind putFixedField, inline
// so that a column whose count of decimals and width are constants (the data
// lines of the observation file) is written in place, without a call. Every
// path gives the text of std::to_chars(fixed, decimals), right-aligned.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "diagnostics/exact_powers_of_ten.hpp"

namespace navlo {

namespace fixed_field_detail {

// 10^0 ... 10^19.
inline constexpr auto kIntegerPowersOfTen = [] {
    std::array<std::uint64_t, 20> powers{};
    std::uint64_t power = 1;
    for (std::uint64_t& entry : powers) {
        entry = power;
        power *= 10;  // wraps after the last entry, unused
    }
    return powers;
}();

// Number of decimal digits of `value` (1 for 0): log10 from the bit length
// (1233 / 4096 just above log10(2)), corrected by one comparison.
inline int decimalDigits(std::uint64_t value) {
    const int estimate = (std::bit_width(value | 1) * 1233) >> 12;
    return estimate + ((value | 1) < kIntegerPowersOfTen[estimate] ? 0 : 1);
}

// The eight decimal digits of value < 10^8, leading zeros included, as the
// bytes of the result in memory order (little-endian): the two halves of four
// digits, each split into two pairs and each pair into two digits, all lanes
// at once (no lane's product reaches the next lane).
inline std::uint64_t eightDigitsAscii(std::uint32_t value) {
    const std::uint64_t halves = (value / 10000) | (static_cast<std::uint64_t>(value % 10000) << 32);
    const std::uint64_t hundreds = ((halves * 5243) >> 19) & 0x0000007F0000007Fu;  // /100 below 43 699
    const std::uint64_t pairs = hundreds | ((halves - hundreds * 100) << 16);
    const std::uint64_t tens = ((pairs * 103) >> 10) & 0x000F000F000F000Fu;  // /10 below 179
    return (tens | ((pairs - tens * 10) << 8)) | 0x3030303030303030u;
}

inline constexpr std::uint64_t kEightBlankBytes = 0x2020202020202020u;

// The text of a fixed field from its value times 10^Decimals rounded to an
// integer, two digits at a time (out of line, text_fields.cpp: the usual
// fields take the eight-digit path of putFixedFastWith).
template <int Decimals>
void putFixedDigitsWith(char* out, std::uint64_t rounded, bool negative, int width);

// The field when the fast path cannot write it (out of line): NaN,
// infinities, magnitudes of 2^52 and more after scaling, values next to a
// half-way point, and fields too narrow (asterisks).
char* putFixedFieldInFull(char* out, double value, int width, int decimals);

// The fixed text of `value` with `Decimals` decimals, written right-aligned in
// `width` characters at `out`, when the rounding of its exact binary value is
// certain from value * 10^Decimals in doubles: the product is within half an
// ulp of the exact one, and the ulp is at most the product times 2^-52, so
// when the product lies further than that from a half-way point its nearest
// integer is the exact value's. Returns false (nothing written) otherwise, for
// a scaled magnitude of 2^52 or more (infinities and NaN among them) and for a
// text wider than the field; the caller then formats in full. The text is
// std::to_chars(fixed, Decimals)'s, the sign of a rounded zero included. (A
// template, so that the divisions by the power of ten become multiplications.)
template <int Decimals>
inline bool putFixedFastWith(char* out, double value, int width) {
    constexpr std::uint64_t kScale = kIntegerPowersOfTen[Decimals];
    const double scaled = std::fabs(value) * kExactPowersOfTen[Decimals];
    if (!(scaled < 4503599627370496.0)) return false;  // 2^52
    const auto truncated = static_cast<std::int64_t>(scaled);  // the floor: scaled >= 0
    const double fraction = scaled - static_cast<double>(truncated);  // exact below 2^52
    if (std::fabs(fraction - 0.5) <= scaled * 2.220446049250313e-16) return false;
    const std::uint64_t rounded = static_cast<std::uint64_t>(truncated) + (fraction > 0.5 ? 1 : 0);
    const bool negative = std::signbit(value);
    if constexpr (Decimals > 0 && Decimals < 8 && std::endian::native == std::endian::little) {
        // Up to eight digits in all (angles, seconds of day) are converted at
        // once and fill the field's last nine places but the point's, their
        // leading zeros turned into blanks first; the decimals then move one
        // place on, after the point. The count of integer digits comes from
        // the converted digits (the first one that is not '0'), not from a
        // division.
        if (rounded < 100000000 && width >= 9) {
            std::uint64_t ascii = eightDigitsAscii(static_cast<std::uint32_t>(rounded));
            const std::uint64_t notZeroDigits = ascii ^ 0x3030303030303030u;  // first digit in the lowest byte
            const int firstNotZero = notZeroDigits == 0 ? 8 : std::countr_zero(notZeroDigits) / 8;
            const int leadingZeros = std::min(firstNotZero, 7 - Decimals);  // one integer digit at least
            const int integerDigits = 8 - Decimals - leadingZeros;
            if ((negative ? 1 : 0) + integerDigits + Decimals + 1 > width) return false;
            if (leadingZeros > 0) {
                const std::uint64_t mask = (std::uint64_t{1} << (8 * leadingZeros)) - 1;
                ascii = (ascii & ~mask) | (kEightBlankBytes & mask);
            }
            if (width > 9) {
                // Blanks in front (one store for the usual widths up to 17).
                std::memcpy(out, &kEightBlankBytes, 8);
                for (char* blanks = out + 8; blanks < out + width - 9; blanks += 8) {
                    std::memcpy(blanks, &kEightBlankBytes, 8);
                }
            }
            std::memcpy(out + width - 9, &ascii, 8);
            const std::uint64_t decimals = ascii >> (8 * (8 - Decimals));
            std::memcpy(out + width - Decimals, &decimals, Decimals);
            out[width - Decimals - 1] = '.';
            if (negative) out[width - Decimals - 2 - integerDigits] = '-';
            return true;
        }
    }
    const std::uint64_t integerPart = rounded / kScale;
    const int length = (negative ? 1 : 0) + decimalDigits(integerPart) + (Decimals > 0 ? Decimals + 1 : 0);
    if (length > width) return false;
    putFixedDigitsWith<Decimals>(out, rounded, negative, width);
    return true;
}

}  // namespace fixed_field_detail

// putFixedFieldWith (text_fields.hpp) with the width fixed as well.
template <int Decimals, int Width>
inline char* putFixedFieldOf(char* out, double value) {
    static_assert(Decimals >= 0 && Decimals <= 8 && Width > 0);
    if (fixed_field_detail::putFixedFastWith<Decimals>(out, value, Width)) return out + Width;
    return fixed_field_detail::putFixedFieldInFull(out, value, Width, Decimals);
}

}  // namespace navlo
