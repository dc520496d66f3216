// Fixed-length text fields: names, file names and messages are held blank
// padded to a fixed length and shown without their padding. Only the blank
// ' ' counts as padding; tabs and other white space are kept as text.
// Numbers in fixed-width file and console columns follow the Fortran edit
// descriptors Fw.d and Iw: right-aligned, and w asterisks when the number does
// not fit.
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

// Fw.d: `value` rounded to `decimals` decimals, right-aligned in `width`
// characters (a value between -1 and 1 keeps its 0 before the point; NaN and
// infinities are written as "NaN", "Infinity", "-Infinity").
std::string fixedField(double value, int width, int decimals);
// Iw: an integer right-aligned in `width` characters.
std::string integerField(long long value, int width);

// The same fields written at `out` (at least `width` characters of room);
// they return the end of the field. For lines built in a loop.
char* putFixedField(char* out, double value, int width, int decimals);
char* putIntegerField(char* out, long long value, int width);
// putFixedField with the count of decimals fixed (0 to 8), for the columns
// of data lines.
template <int Decimals>
char* putFixedFieldWith(char* out, double value, int width);

}  // namespace navlo
