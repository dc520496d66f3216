// Fast reading of the short plain decimals that fill ephemeris and EOP files.
//
// A decimal of at most 19 digits is an integer N times 10^-k. When N is at
// most 2^53 and k at most 22, both N and 10^k are exact doubles, and the one
// division N / 10^k is the correctly rounded value of the decimal, the same
// double std::from_chars gives (Clinger's exact case). Anything else (more
// digits, an exponent, a leading plus) is left to the general readers.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "diagnostics/exact_powers_of_ten.hpp"

namespace navlo {

// The value of `digits` x 10^-`fractionDigits`, exactly rounded, when that
// case applies; false otherwise.
inline bool exactDecimalValue(std::uint64_t digits, std::int32_t fractionDigits, double& value) {
    constexpr std::uint64_t kLargestExactInteger = std::uint64_t{1} << 53;
    if (digits > kLargestExactInteger || fractionDigits < 0 ||
        fractionDigits >= static_cast<std::int32_t>(kExactPowersOfTen.size())) {
        return false;
    }
    value = static_cast<double>(digits) / kExactPowersOfTen[static_cast<std::size_t>(fractionDigits)];
    return true;
}

// The number whose eight decimal digits are the bytes of `digitValues`
// (each 0 to 9, the first digit in the lowest byte; leading zero bytes are
// leading zeros).
inline std::uint32_t eightDigitsValue(std::uint64_t digitValues) {
    // Pairs of digits, then groups of four, then the eight.
    digitValues = digitValues * 2561 >> 8;
    digitValues = (digitValues & 0x00FF00FF00FF00FF) * 6553601 >> 16;
    return static_cast<std::uint32_t>((digitValues & 0x0000FFFF0000FFFF) * 42949672960001 >> 32);
}

// Eight decimal digits at `p` (which has eight characters) as their number;
// false when any of them is not a digit.
inline bool readEightDigits(const char* p, std::uint64_t& number) {
    static_assert(std::endian::native == std::endian::little, "the digit arithmetic takes the first digit lowest");
    std::uint64_t chunk = 0;
    std::memcpy(&chunk, p, sizeof chunk);
    // Every byte 0x30..0x39: its high half 3, and still 3 after adding 6.
    constexpr std::uint64_t kHighHalves = 0xF0F0F0F0F0F0F0F0;
    if (((chunk & kHighHalves) | (((chunk + 0x0606060606060606) & kHighHalves) >> 4)) != 0x3333333333333333) {
        return false;
    }
    number = eightDigitsValue(chunk & 0x0F0F0F0F0F0F0F0F);
    return true;
}

// Appends the digits from `p` to `number`; returns the first character that
// is not a digit. (Past 19 digits the number wraps; the caller counts.)
inline const char* appendDecimalDigits(const char* p, const char* end, std::uint64_t& number) {
    for (std::uint64_t eight = 0; end - p >= 8 && readEightDigits(p, eight); p += 8) {
        number = number * 100000000 + eight;
    }
    for (; p < end && static_cast<unsigned char>(*p - '0') <= 9; ++p) {
        number = number * 10 + static_cast<unsigned char>(*p - '0');
    }
    return p;
}

// Reads "[-]ddd[.ddd]" (at least one digit, at most 19) from `p`, stopping at
// the first other character, which it returns; nullptr when the text there is
// not of that form or its value is not in the exact case. The caller decides
// whether the character after the number may end it.
inline const char* readExactPlainDecimal(const char* p, const char* end, double& value) {
    const bool negative = p < end && *p == '-';
    if (negative) ++p;
    std::uint64_t digits = 0;
    const char* const wholeStart = p;
    p = appendDecimalDigits(p, end, digits);
    const std::ptrdiff_t wholeDigits = p - wholeStart;
    std::ptrdiff_t fractionDigits = 0;
    if (p < end && *p == '.') {
        const char* const fractionStart = ++p;
        p = appendDecimalDigits(p, end, digits);
        fractionDigits = p - fractionStart;
    }
    constexpr std::ptrdiff_t kMostDigits = 19;  // 10^19 - 1 < 2^64: no wrap-around
    const std::ptrdiff_t count = wholeDigits + fractionDigits;
    if (count == 0 || count > kMostDigits ||
        !exactDecimalValue(digits, static_cast<std::int32_t>(fractionDigits), value)) {
        return nullptr;
    }
    if (negative) value = -value;
    return p;
}

}  // namespace navlo
