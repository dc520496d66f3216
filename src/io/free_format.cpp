/*
 * Splits list-directed text into items and turns them into numbers. FreeFormatScanner::next walks
 * the text one item at a time, keeping its offset and a flag that a slash set. The parse functions
 * check a whole token by hand before passing it to std::from_chars. The read functions build a
 * scanner, take items in order and stop at the first missing or unreadable one.
 */
#include "io/free_format.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <system_error>

namespace navlo {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool isSeparator(char c) { return isBlank(c) || c == ',' || c == '/'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Inf, Infinity and NaN in any case, after the sign.
std::optional<double> specialValue(std::string_view body, bool negative) {
    // The whole body must match, so "infin" is rejected. The sign only makes infinity negative:
    // "-nan" gives the same NaN as "nan".
    if (equalsIgnoringCase(body, "inf") || equalsIgnoringCase(body, "infinity")) {
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    }
    if (equalsIgnoringCase(body, "nan")) return std::numeric_limits<double>::quiet_NaN();
    return std::nullopt;
}

// Converts a token already checked to be [sign] mantissa [e exponent] with the
// exponent letter replaced by 'e'; out-of-range values go to +-inf or 0 as
// strtod gives them.
double convertChecked(std::string_view text) {
    double value = 0.0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    // from_chars accepts a leading minus but not a plus, so the plus is skipped here.
    if (*first == '+') ++first;
    const auto result = std::from_chars(first, last, value);
    // On overflow or underflow from_chars leaves value unset, so strtod converts the text again to
    // give plus or minus HUGE_VAL or a tiny result. The string copy adds the null terminator that
    // strtod needs.
    if (result.ec == std::errc::result_out_of_range) {
        const std::string copy(text);
        return std::strtod(copy.c_str(), nullptr);
    }
    return value;
}

}  // namespace

std::optional<std::string_view> FreeFormatScanner::next() {
    if (slash_) return std::nullopt;
    while (pos_ < text_.size() && isBlank(text_[pos_])) ++pos_;
    if (pos_ >= text_.size()) return std::nullopt;
    if (text_[pos_] == '/') {
        slash_ = true;
        ++pos_;
        return std::nullopt;
    }
    // A comma where an item should start is a null item: "1,,2" yields "1", then an empty item,
    // then "2".
    if (text_[pos_] == ',') {  // a null item: nothing before this comma
        ++pos_;
        return std::string_view();
    }
    const std::size_t begin = pos_;
    while (pos_ < text_.size() && !isSeparator(text_[pos_])) ++pos_;
    const std::string_view item = text_.substr(begin, pos_ - begin);
    // The separator after the item: blanks and at most one comma.
    while (pos_ < text_.size() && isBlank(text_[pos_])) ++pos_;
    // Only one comma is consumed, so a second comma becomes an empty item on the next call; "1 ,
    // 2" gives two items.
    if (pos_ < text_.size() && text_[pos_] == ',') ++pos_;
    return item;
}

std::optional<double> parseFreeFormatReal(std::string_view token) {
    if (token.empty()) return std::nullopt;
    std::string_view body = token;
    const bool negative = body[0] == '-';
    if (body[0] == '+' || body[0] == '-') body.remove_prefix(1);
    if (body.empty()) return std::nullopt;
    if (!isDigit(body[0]) && body[0] != '.') return specialValue(body, negative);

    std::size_t i = 0;
    std::size_t mantissaDigits = 0;
    while (i < body.size() && isDigit(body[i])) ++i, ++mantissaDigits;
    if (i < body.size() && body[i] == '.') {
        ++i;
        while (i < body.size() && isDigit(body[i])) ++i, ++mantissaDigits;
    }
    // At least one mantissa digit is needed: "." and ".e5" fail, while "1." and ".5" pass.
    if (mantissaDigits == 0) return std::nullopt;
    const std::size_t exponentLetter = i;
    if (i < body.size()) {
        const char c = body[i];
        if (c != 'e' && c != 'E' && c != 'd' && c != 'D') return std::nullopt;
        std::size_t j = i + 1;
        if (j < body.size() && (body[j] == '+' || body[j] == '-')) ++j;
        const std::size_t digitsStart = j;
        while (j < body.size() && isDigit(body[j])) ++j;
        // The exponent needs a digit and must end the token: "1e" and "1e5x" fail.
        if (j == digitsStart || j != body.size()) return std::nullopt;
    }
    // This is the position of the exponent letter in token. For "-1.5D-3" the body is "1.5D-3",
    // the letter is at 3 in the body and at 7 - 6 + 3 = 4 in token. Without an exponent it equals
    // token.size().
    const std::size_t letterAt = token.size() - body.size() + exponentLetter;
    if (letterAt < token.size() && (token[letterAt] == 'd' || token[letterAt] == 'D')) {
        // from_chars knows only e or E, so a d or D is swapped for e in a copy. The copy is on the
        // stack for tokens up to 64 characters.
        std::array<char, 64> small{};
        if (token.size() <= small.size()) {
            std::copy(token.begin(), token.end(), small.begin());
            small[letterAt] = 'e';
            return convertChecked(std::string_view(small.data(), token.size()));
        }
        std::string copy(token);
        copy[letterAt] = 'e';
        return convertChecked(copy);
    }
    return convertChecked(token);
}

std::optional<std::int32_t> parseFreeFormatInteger(std::string_view token) {
    if (token.empty()) return std::nullopt;
    const char* first = token.data();
    const char* last = token.data() + token.size();
    // The plus is skipped because from_chars rejects it, and "+-5" is refused once the plus is
    // gone.
    if (*first == '+') {
        ++first;
        if (first == last || *first == '-') return std::nullopt;
    }
    if (*first == '-' && (first + 1 == last || !isDigit(first[1]))) return std::nullopt;
    std::int32_t value = 0;
    const auto result = std::from_chars(first, last, value);
    // Partial reads and values outside 32 bits both fail: "12x" stops early and "2147483648" is
    // out of range.
    if (result.ec != std::errc() || result.ptr != last) return std::nullopt;
    return value;
}

std::optional<double> readFreeFormatDouble(std::string_view text) {
    FreeFormatScanner scanner(text);
    const auto item = scanner.next();
    if (!item || item->empty()) return std::nullopt;
    return parseFreeFormatReal(*item);
}

std::optional<std::int32_t> readFreeFormatInteger(std::string_view text) {
    FreeFormatScanner scanner(text);
    const auto item = scanner.next();
    if (!item || item->empty()) return std::nullopt;
    return parseFreeFormatInteger(*item);
}

std::int32_t readFreeFormatReals(std::string_view text, double* values, std::int32_t count) {
    FreeFormatScanner scanner(text);
    for (std::int32_t i = 0; i < count; ++i) {
        const auto item = scanner.next();
        // Running out of items returns how many were filled, such as 2 for "1 2" with count 3. A
        // bad or empty item i returns -1 - i, so "1, 2, x" gives -3.
        if (!item) return i;
        const auto value = parseFreeFormatReal(*item);
        if (!value) return -1 - i;
        values[i] = *value;
    }
    return count;
}

}  // namespace navlo
