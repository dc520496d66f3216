#include "diagnostics/text_fields.hpp"

#include <algorithm>
#include <array>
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

constexpr std::uint64_t kIntegerPowersOfTen[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

// Writes the `count` last decimal digits of `digits` backwards, ending just
// before `end`; returns where they start.
char* putDigitsBackwards(char* end, std::uint64_t digits, int count) {
    for (; count >= 2; count -= 2) {
        const auto pair = static_cast<std::size_t>(digits % 100) * 2;
        digits /= 100;
        *--end = kDigitPairs[pair + 1];
        *--end = kDigitPairs[pair];
    }
    if (count == 1) *--end = static_cast<char>('0' + digits % 10);
    return end;
}

// Number of decimal digits of `value` (1 for 0).
int decimalDigits(std::uint64_t value) {
    int count = 1;
    for (; value >= 100; value /= 100) count += 2;
    return value >= 10 ? count + 1 : count;
}

// The fixed text of `value` with `decimals` decimals, written right-aligned in
// `width` characters at `out`, when the rounding of its exact binary value is
// certain from value * 10^decimals in doubles: the product is within half an
// ulp of the exact one, and the ulp is at most the product times 2^-52, so
// when the product lies further than that from a half-way point its nearest
// integer is the exact value's. Returns false (nothing written) otherwise, for
// a scaled magnitude of 2^52 or more and for a text wider than the field; the
// caller then formats in full. The text is std::to_chars(fixed, decimals)'s,
// the sign of a rounded zero included.
bool putFixedFast(char* out, double value, int width, int decimals) {
    if (decimals < 0 || decimals > 8) return false;
    const double scaled = std::fabs(value) * kExactPowersOfTen[decimals];
    if (!(scaled < 4503599627370496.0)) return false;  // 2^52
    const double whole = std::floor(scaled);
    const double fraction = scaled - whole;  // exact below 2^52
    if (std::fabs(fraction - 0.5) <= scaled * 2.220446049250313e-16) return false;
    const auto rounded = static_cast<std::uint64_t>(fraction > 0.5 ? whole + 1.0 : whole);
    const std::uint64_t integerPart = rounded / kIntegerPowersOfTen[decimals];
    const std::uint64_t fractionDigits = rounded - integerPart * kIntegerPowersOfTen[decimals];
    const bool negative = std::signbit(value);
    const int integerDigits = decimalDigits(integerPart);
    const int length = (negative ? 1 : 0) + integerDigits + (decimals > 0 ? decimals + 1 : 0);
    if (length > width) return false;
    char* first = out + width;
    if (decimals > 0) {
        first = putDigitsBackwards(first, fractionDigits, decimals);
        *--first = '.';
    }
    first = putDigitsBackwards(first, integerPart, integerDigits);
    if (negative) *--first = '-';
    std::memset(out, ' ', static_cast<std::size_t>(first - out));
    return true;
}

}  // namespace

char* putFixedField(char* out, double value, int width, int decimals) {
    if (std::isnan(value)) return putRight(out, "NaN", width);
    if (std::isinf(value)) return putRight(out, value > 0 ? "Infinity" : "-Infinity", width);
    if (putFixedFast(out, value, width, decimals)) return out + width;
    char buffer[kMaxFieldWidth];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (result.ec != std::errc()) {
        std::memset(out, '*', static_cast<std::size_t>(width));
        return out + width;
    }
    return putRight(out, std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)), width);
}

char* putIntegerField(char* out, long long value, int width) {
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
