// Keyword input files: settings of the form "name = value", one per line,
// handed out by name as integers, doubles, arrays or text.
//
// Format (each line taken as up to 256 characters): leading blanks are
// removed; an empty line or one starting with "!" or "#" is a comment;
// everything from the first "!" and then from the first "#" on is removed;
// the line splits at its first "=" (a line without one is ignored). The name
// loses its surrounding blanks and is cut to 50 characters; in the value tabs
// become blanks, surrounding blanks go and it is cut to 200 characters. At
// most 100 items are kept; names match exactly, the first occurrence wins.
// A missing name is reported on the console and gives a neutral result.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace navlo {

inline constexpr std::size_t kInputNameLength = 50;
inline constexpr std::size_t kInputValueLength = 200;
inline constexpr std::size_t kInputFileNameLength = 200;
inline constexpr std::size_t kInputLineLength = 256;
inline constexpr std::int32_t kMaxInputItems = 100;
inline constexpr std::int32_t kInputUnit = 10;

struct InputItem {
    std::string name = std::string(kInputNameLength, ' ');    // blank padded
    std::string value = std::string(kInputValueLength, ' ');  // blank padded
    std::int32_t line = 0;  // line of the file the item came from (1-based)
};

struct TYPE_INPUT {
    std::string fileName = std::string(kInputFileNameLength, ' ');  // blank padded
    std::int32_t count = 0;
    std::array<InputItem, kMaxInputItems> items{};

    // Empties the object: count 0, all texts blank.
    void clearInput();
    // Clears, reads the file and shows what it found. A file that cannot be
    // opened gives one console line and an empty object.
    void loadInput(std::string_view fileName);
    // Writes the settings (nothing when the object is empty).
    void showInput() const;
    // The value of the first item named `name` (200 characters, blank padded),
    // or "None" after two warning lines.
    std::string getValue(std::string_view name) const;
    // The file line of the first item named `name`, 0 when there is none.
    std::int32_t itemLine(std::string_view name) const;
};

// Typed getters. A missing item (or the value None) writes two warning lines
// and leaves `out` unchanged (the array getters set the `count` elements to
// 0, getString returns None). A value that does not read as `count` numbers of
// the type writes two warning lines and leaves the output as for a missing
// item. Each returns true when the value was found and read.
bool getInteger(const TYPE_INPUT& input, std::string_view name, std::int32_t& out);
bool getIntegerArray(const TYPE_INPUT& input, std::string_view name, std::int32_t count, std::int32_t* array);
bool getDouble(const TYPE_INPUT& input, std::string_view name, double& out);
bool getDoubleArray(const TYPE_INPUT& input, std::string_view name, std::int32_t count, double* array);
// The value without trailing blanks, cut or padded to `length` characters.
bool getString(const TYPE_INPUT& input, std::string_view name, std::string& out, std::size_t length);

}  // namespace navlo
