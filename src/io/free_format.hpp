// Free-format (list-directed) reading of numbers from text.
//
// Items are separated by blanks, tabs, commas and line ends; a slash ends the
// input. Reals take the forms 1, 1., .5, 1e5, 1.5D-3 (exponent letter e, E, d
// or D), with an optional sign, and Infinity / Inf / NaN in any case; integers
// are an optional sign and decimal digits that fit in 32 bits. A token is a
// number only when all of it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace navlo {

// Walks the items of a text one at a time.
class FreeFormatScanner {
public:
    explicit FreeFormatScanner(std::string_view text) : text_(text) {}

    // The next item, or nullopt at the end of the text or at a slash. Two
    // commas with nothing but blanks between them give an empty item.
    std::optional<std::string_view> next();
    // Offset of the first character not yet consumed.
    std::size_t position() const { return pos_; }
    // True once a slash has ended the input.
    bool slashSeen() const { return slash_; }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
    bool slash_ = false;
};

// A whole token read as a real / an integer; nullopt when it is not one.
std::optional<double> parseFreeFormatReal(std::string_view token);
std::optional<std::int32_t> parseFreeFormatInteger(std::string_view token);

// The first value of a text: leading blanks are skipped and the value ends at
// a blank, tab, comma or slash; the rest of the text is ignored. nullopt when
// the text is empty or its first item is not a valid value of the type.
std::optional<double> readFreeFormatDouble(std::string_view text);
std::optional<std::int32_t> readFreeFormatInteger(std::string_view text);

// Reads `count` reals from the start of a text into `values` (which holds at
// least `count` elements); returns the number read before the text ran out,
// or -1 - i when item i (0-based) is not a real.
std::int32_t readFreeFormatReals(std::string_view text, double* values, std::int32_t count);

}  // namespace navlo
