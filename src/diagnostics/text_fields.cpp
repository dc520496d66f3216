#include "diagnostics/text_fields.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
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

}  // namespace

char* putFixedField(char* out, double value, int width, int decimals) {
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
