// Numeric text files: line counting, reading a table of doubles of known size
// in free format, and writing one.
//
// A missing file (readTable, writeTable), a value that is not a number or a
// file that ends before the table is full ends the run (stopRun with
// kExitRunError) after one console line naming the file and the line.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace navlo {

// Number of lines that hold at least one non-blank character. A missing file
// writes "Warning @subroutine get_lines_num" and a line naming the file, and
// gives 0.
void get_lines_num(std::string_view fileName, std::int32_t& count);

// Reads rows x cols doubles, row-major: element (r, c), 0-based, at r*cols + c.
// Each row starts on a new line and may run on over following lines; values
// after the cols-th on its last line are ignored; blank lines are passed over.
// skipLines non-blank header lines are passed over first.
void readTable(std::string_view fileName, std::int32_t rows, std::int32_t cols, std::vector<double>& table,
               std::optional<std::int32_t> skipLines = {});

// Writes rows x cols doubles (row-major as above), one line per row: every
// value is formatted with `formatText`, a printf conversion for one double
// such as "%24.15e" or " %.6f" (text around it is copied; "%%" is a percent
// sign). The file is created or overwritten.
void writeTable(std::int32_t rows, std::int32_t cols, const std::vector<double>& table, std::string_view fileName,
                std::string_view formatText);

}  // namespace navlo
