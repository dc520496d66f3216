#include "diagnostics/text_fields.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace navlo {

std::string_view trimTrailingBlanks(std::string_view text) {
    const auto last = text.find_last_not_of(' ');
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
    padded.resize(length, ' ');
    return padded;
}

namespace {

constexpr int kMaxFieldWidth = 64;

// `text` right-aligned in `width` characters at out, or `width` asterisks
// when it is longer; returns the end of the field.
char* putRight(char* out, std::string_view text, int width) {
    const int pad = width - static_cast<int>(text.size());
    if (pad < 0) {
        std::memset(out, '*', static_cast<std::size_t>(width));
        return out + width;
    }
    std::memset(out, ' ', static_cast<std::size_t>(pad));
    std::memcpy(out + pad, text.data(), text.size());
    return out + width;
}

// Powers of ten exact in a double.
constexpr double kExactPowersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};

// "00" ... "99".
constexpr auto kDigitPairs = [] {
    std::array<char, 200> pairs{};
    for (int k = 0; k < 100; ++k) {
        pairs[2 * k] = static_cast<char>('0' + k / 10);
        pairs[2 * k + 1] = static_cast<char>('0' + k % 10);
    }
    return pairs;
}();

// 10^0 ... 10^19.
constexpr auto kIntegerPowersOfTen = [] {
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
int decimalDigits(std::uint64_t value) {
    const int estimate = (std::bit_width(value | 1) * 1233) >> 12;
    return estimate + ((value | 1) < kIntegerPowersOfTen[estimate] ? 0 : 1);
}

// Writes the decimal digits of `value` so that they end just before `end`,
// two at a time; returns where they start.
char* putDigitsBefore(char* end, std::uint64_t value) {
    while (value >= 100) {
        const auto pair = static_cast<std::size_t>(value % 100) * 2;
        value /= 100;
        end -= 2;
        std::memcpy(end, &kDigitPairs[pair], 2);
    }
    if (value >= 10) {
        end -= 2;
        std::memcpy(end, &kDigitPairs[static_cast<std::size_t>(value) * 2], 2);
    } else {
        *--end = static_cast<char>('0' + value);
    }
    return end;
}

// The eight decimal digits of value < 10^8, leading zeros included, as the
// bytes of the result in memory order (little-endian): the two halves of four
// digits, each split into two pairs and each pair into two digits, all lanes
// at once (no lane's product reaches the next lane).
std::uint64_t eightDigitsAscii(std::uint32_t value) {
    const std::uint64_t halves = (value / 10000) | (static_cast<std::uint64_t>(value % 10000) << 32);
    const std::uint64_t hundreds = ((halves * 5243) >> 19) & 0x0000007F0000007Fu;  // /100 below 43 699
    const std::uint64_t pairs = hundreds | ((halves - hundreds * 100) << 16);
    const std::uint64_t tens = ((pairs * 103) >> 10) & 0x000F000F000F000Fu;  // /10 below 179
    return (tens | ((pairs - tens * 10) << 8)) | 0x3030303030303030u;
}

constexpr std::uint64_t kEightBlankBytes = 0x2020202020202020u;

// Blanks from `first` up to `end`, eight at a time.
void putBlanksUpTo(char* first, char* end) {
    constexpr char kEightBlanks[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    for (; end - first >= 8; first += 8) std::memcpy(first, kEightBlanks, 8);
    while (first < end) *first++ = ' ';
}

// The text of a fixed field from its value times 10^Decimals rounded to an
// integer, two digits at a time (out of line: the usual fields take the
// eight-digit path of putFixedFastWith).
template <int Decimals>
[[gnu::noinline]] void putFixedDigitsWith(char* out, std::uint64_t rounded, bool negative, int width) {
    constexpr std::uint64_t kScale = kIntegerPowersOfTen[Decimals];
    const std::uint64_t integerPart = rounded / kScale;
    char* first = out + width;
    if constexpr (Decimals > 0) {
        std::uint64_t fractionDigits = rounded - integerPart * kScale;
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
    putBlanksUpTo(out, first);
}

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
bool putFixedFastWith(char* out, double value, int width) {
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

// The field when the fast path cannot write it: NaN, infinities, magnitudes
// of 2^52 and more after scaling, values next to a half-way point, and
// fields too narrow (asterisks).
[[gnu::noinline]] char* putFixedFieldInFull(char* out, double value, int width, int decimals) {
    if (std::isnan(value)) return putRight(out, "NaN", width);
    if (std::isinf(value)) return putRight(out, value > 0 ? "Infinity" : "-Infinity", width);
    char buffer[kMaxFieldWidth];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (result.ec != std::errc()) {
        std::memset(out, '*', static_cast<std::size_t>(width));
        return out + width;
    }
    return putRight(out, std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)), width);
}

}  // namespace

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
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return putRight(out, std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)), width);
}

std::string fixedField(double value, int width, int decimals) {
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
