// Text helpers shared by the exchange-format readers: whole-file reading,
// lines with their numbers, fields, numbers, and the one stop that every
// reader uses for a fault ("Error: file F, line N, field K: what is wrong.",
// exit status 1).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/text_fields.hpp"  // trimBlanks

namespace navlo {

// The file's whole text; a missing, unreadable or non-regular file stops the
// run naming it (`what` says which kind of file: "OEM file").
std::string readWholeTextFile(const std::string& fileName, std::string_view what);

struct NumberedLine {
    std::int64_t number = 0;  // 1-based
    std::string_view text;    // without the line end (and a carriage return)
};
std::vector<NumberedLine> splitNumberedLines(std::string_view text);

// Blank- (or tab-) separated fields.
std::vector<std::string_view> splitFields(std::string_view text);
// A whole field as a finite double / integer; nullopt otherwise.
std::optional<double> parseFiniteNumber(std::string_view field);
std::optional<std::int64_t> parseWholeNumber(std::string_view field);
// Characters [first, first + count) of a fixed-column line (shorter lines give
// what they have), blanks trimmed.
std::string_view columns(std::string_view line, std::size_t first, std::size_t count);

// The shortest decimal text that reads back as the same double.
std::string shortestDecimal(double value);

// Writes "Error: file <file>, line <line>, field <field>: <fault>." (the line
// left out when 0, the field when empty) and stops the run with status 1.
[[noreturn]] void stopFormatFault(const std::string& fileName, std::int64_t line, std::string_view field,
                                  std::string_view fault);

}  // namespace navlo
