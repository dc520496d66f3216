// Fixed-length text fields: names, file names and messages are held blank
// padded to a fixed length and shown without their padding. Only the blank
// ' ' counts as padding; tabs and other white space are kept as text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace navlo {

// The text without its trailing blanks ("" for an all-blank text).
std::string_view trimTrailingBlanks(std::string_view text);

// The text without its leading and trailing blanks ("" for an all-blank text).
std::string_view trimBlanks(std::string_view text);

// The text cut to `length` characters or blank padded to `length` characters.
std::string padText(std::string_view text, std::size_t length);

}  // namespace navlo
