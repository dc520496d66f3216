/*
 * Trims and pads blank-padded text, and writes right-aligned Fortran-style Fw.d and Iw fields into
 * caller buffers. Fixed fields first try the fast path for 0 to 8 decimals. When that path
 * declines, putFixedFieldInFull formats with std::to_chars and either right-aligns the result or
 * fills the field with asterisks. Digits are written backwards from the field's end, two at a time
 * from a pair table, and the space before them is then blanked. The string-returning forms fill a
 * string of width blanks with the put functions.
 */
#include "diagnostics/text_fields.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "diagnostics/fixed_field_writer.hpp"

namespace navlo {

using fixed_field_detail::decimalDigits;
using fixed_field_detail::putFixedFastWith;
using fixed_field_detail::putFixedFieldInFull;

std::string_view trimTrailingBlanks(std::string_view text) {
    const auto last = text.find_last_not_of(' ');
    // For "AB  " last is 1, giving "AB"; for "" or "   " it is npos, giving an empty view.
    return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

std::string_view trimBlanks(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

std::string padText(std::string_view text, std::size_t length) {
    std::string padded(text.substr(0, std::min(text.size(), length)));
    // Cut first, then pad with blanks: ("ABC", 5) gives "ABC  " and ("ABCDEF", 4) gives "ABCD".
    padded.resize(length, ' ');
    return padded;
}

namespace {

// Room for to_chars in putFixedFieldInFull; a longer result fails there and the field becomes
// asterisks.
constexpr int kMaxFieldWidth = 64;

// `text` right-aligned in `width` characters at out, or `width` asterisks
// when it is longer; returns the end of the field.
char* putRight(char* out, std::string_view text, int width) {
    // "NaN" in width 3 gives pad 0; "Infinity" in width 6 gives pad -2, so six asterisks.
    const int pad = width - static_cast<int>(text.size());
    if (pad < 0) {
        std::memset(out, '*', static_cast<std::size_t>(width));
        return out + width;
    }
    std::memset(out, ' ', static_cast<std::size_t>(pad));
    std::memcpy(out + pad, text.data(), text.size());
    return out + width;
}

// "00" ... "99".
constexpr auto kDigitPairs = [] {
    // Built at compile time, with pair k at offset 2k: 42 is stored as "42" at offset 84.
    std::array<char, 200> pairs{};
    for (int k = 0; k < 100; ++k) {
        pairs[2 * k] = static_cast<char>('0' + k / 10);
        pairs[2 * k + 1] = static_cast<char>('0' + k % 10);
    }
    return pairs;
}();

// Writes the decimal digits of `value` so that they end just before `end`,
// two at a time; returns where they start.
char* putDigitsBefore(char* end, std::uint64_t value) {
    // For 12345 the pairs "45" and "23" are written, then 1 is written as a single digit, so the
    // digits start five characters before end.
    while (value >= 100) {
        const auto pair = static_cast<std::size_t>(value % 100) * 2;
        value /= 100;
        end -= 2;
        std::memcpy(end, &kDigitPairs[pair], 2);
    }
    // value is 0 to 99 here, and 0 still writes "0".
    if (value >= 10) {
        end -= 2;
        std::memcpy(end, &kDigitPairs[static_cast<std::size_t>(value) * 2], 2);
    } else {
        *--end = static_cast<char>('0' + value);
    }
    return end;
}

// Blanks from `first` up to `end`, eight at a time.
void putBlanksUpTo(char* first, char* end) {
    constexpr char kEightBlanks[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    for (; end - first >= 8; first += 8) std::memcpy(first, kEightBlanks, 8);
    while (first < end) *first++ = ' ';
}

// Maps the run-time count of decimals onto the template; counts outside 0 to 8 return false and go
// to the full path.
bool putFixedFast(char* out, double value, int width, int decimals) {
    switch (decimals) {
        case 0: return putFixedFastWith<0>(out, value, width);
        case 1: return putFixedFastWith<1>(out, value, width);
        case 2: return putFixedFastWith<2>(out, value, width);
        case 3: return putFixedFastWith<3>(out, value, width);
        case 4: return putFixedFastWith<4>(out, value, width);
        case 5: return putFixedFastWith<5>(out, value, width);
        case 6: return putFixedFastWith<6>(out, value, width);
        case 7: return putFixedFastWith<7>(out, value, width);
        case 8: return putFixedFastWith<8>(out, value, width);
        default: return false;
    }
}

}  // namespace

namespace fixed_field_detail {

// The out-of-line paths of fixed_field_writer.hpp.

template <int Decimals>
[[gnu::noinline]] void putFixedDigitsWith(char* out, std::uint64_t rounded, bool negative, int width) {
    // The quotient is the integer part and the remainder the fraction digits: with kScale 1000,
    // 12345 gives 12 and 345.
    constexpr std::uint64_t kScale = kIntegerPowersOfTen[Decimals];
    const std::uint64_t integerPart = rounded / kScale;
    char* first = out + width;
    if constexpr (Decimals > 0) {
        std::uint64_t fractionDigits = rounded - integerPart * kScale;
        // The loop count is fixed by Decimals, not by the value, so leading fraction zeros are
        // kept: with 3 decimals a fraction of 5 writes "05" then "0", giving ".005".
        for (int k = 0; k < Decimals / 2; ++k) {
            const auto pair = static_cast<std::size_t>(fractionDigits % 100) * 2;
            fractionDigits /= 100;
            first -= 2;
            std::memcpy(first, &kDigitPairs[pair], 2);
        }
        if constexpr (Decimals % 2 == 1) *--first = static_cast<char>('0' + fractionDigits);
        *--first = '.';
    }
    first = putDigitsBefore(first, integerPart);
    if (negative) *--first = '-';
    // Everything from the field's start up to the sign or first digit becomes blanks.
    putBlanksUpTo(out, first);
}

template void putFixedDigitsWith<0>(char*, std::uint64_t, bool, int);
template void putFixedDigitsWith<1>(char*, std::uint64_t, bool, int);
template void putFixedDigitsWith<2>(char*, std::uint64_t, bool, int);
template void putFixedDigitsWith<3>(char*, std::uint64_t, bool, int);
template void putFixedDigitsWith<4>(char*, std::uint64_t, bool, int);
template void putFixedDigitsWith<5>(char*, std::uint64_t, bool, int);
template void putFixedDigitsWith<6>(char*, std::uint64_t, bool, int);
template void putFixedDigitsWith<7>(char*, std::uint64_t, bool, int);
template void putFixedDigitsWith<8>(char*, std::uint64_t, bool, int);

[[gnu::noinline]] char* putFixedFieldInFull(char* out, double value, int width, int decimals) {
    // NaN and infinities skip to_chars so that they read "NaN" and "Infinity", not "nan" and
    // "inf".
    if (std::isnan(value)) return putRight(out, "NaN", width);
    if (std::isinf(value)) return putRight(out, value > 0 ? "Infinity" : "-Infinity", width);
    char buffer[kMaxFieldWidth];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    // A result longer than the buffer fails with value_too_large, and the field becomes width
    // asterisks.
    if (result.ec != std::errc()) {
        std::memset(out, '*', static_cast<std::size_t>(width));
        return out + width;
    }
    return putRight(out, std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)), width);
}

}  // namespace fixed_field_detail

char* putFixedField(char* out, double value, int width, int decimals) {
    if (putFixedFast(out, value, width, decimals)) return out + width;
    return putFixedFieldInFull(out, value, width, decimals);
}

template <int Decimals>
char* putFixedFieldWith(char* out, double value, int width) {
    if (putFixedFastWith<Decimals>(out, value, width)) return out + width;
    return putFixedFieldInFull(out, value, width, Decimals);
}

template char* putFixedFieldWith<0>(char*, double, int);
template char* putFixedFieldWith<1>(char*, double, int);
template char* putFixedFieldWith<2>(char*, double, int);
template char* putFixedFieldWith<3>(char*, double, int);
template char* putFixedFieldWith<4>(char*, double, int);
template char* putFixedFieldWith<5>(char*, double, int);
template char* putFixedFieldWith<6>(char*, double, int);
template char* putFixedFieldWith<7>(char*, double, int);
template char* putFixedFieldWith<8>(char*, double, int);

char* putIntegerField(char* out, long long value, int width) {
    // Most fields hold a non-negative count or day that fits.
    if (value >= 0 && decimalDigits(static_cast<std::uint64_t>(value)) <= width) {
        putBlanksUpTo(out, putDigitsBefore(out + width, static_cast<std::uint64_t>(value)));
        return out + width;
    }
    char buffer[32];
    // Thirty-two characters hold any long long together with its sign.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return putRight(out, std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)), width);
}

std::string fixedField(double value, int width, int decimals) {
    // All width characters are then overwritten by the put function.
    std::string field(static_cast<std::size_t>(width), ' ');
    putFixedField(field.data(), value, width, decimals);
    return field;
}

std::string integerField(long long value, int width) {
    std::string field(static_cast<std::size_t>(width), ' ');
    putIntegerField(field.data(), value, width);
    return field;
}

}  // namespace navlo
