// Data tables: a small in-memory table with named rows and named, typed
// columns (double, integer or text), written to and read from a text file
// with a self-describing header.
//
// File layout written by table_save (fileType ".txt", any case):
//   title : <title>
//   introduction : <introduction>
//   format : '(2x,A20,2x,ES20.10,2x,I20,2x,A20)'      (one item per column)
//     Index                 <name 1>              <name 2> ...
//     --------------------  --------------------  ...
//     <row name, A20>  <value>  <value> ...
// Cells are 22 characters: two blanks and 20 characters. Doubles ES20.10
// (d.dddddddddd E+dd, right-aligned), integers I20 (right-aligned), texts A20
// (left-aligned); every line without trailing blanks. The five header lines
// are written only when `header` is true.
//
// table_load reads, after skipping `headerLines` lines, one line per row
// (blank lines are passed over): the row name and one free-format token per
// column (texts are single words, cut to 20 characters; further tokens are
// ignored). In a saved file (one with the "Index" title line) the row name is
// the first 22-character cell, blanks included; the names of the columns are taken from a skipped
// "Index" title line when there is one. A missing file, a row or a value that
// is missing, or a value that does not fit its column's type writes a message
// naming the file and the line and ends the run (exit status 1); so does an
// unknown file type in table_save and table_load.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace navlo {

inline constexpr std::int32_t kColumnDouble = 1;
inline constexpr std::int32_t kColumnInteger = 2;
inline constexpr std::int32_t kColumnText = 3;

inline constexpr std::size_t kTableNameLength = 20;
inline constexpr std::size_t kTableIntroductionLength = 1000;
inline constexpr std::size_t kTableTitleLength = 100;

// One column: only the list of the column's type is allocated, one entry per
// row (texts blank padded to 20 characters).
struct COLUMN {
    std::vector<double> doubles;
    std::vector<std::int32_t> integers;
    std::vector<std::string> texts;
};

struct TYPE_TABLE {
    std::int32_t rows = 0;
    std::int32_t cols = 0;
    std::vector<std::string> rowNames;  // 20 characters each, blank padded
    std::vector<std::string> colNames;  // 20 characters each, blank padded
    std::string introduction;           // file header text, without padding
    std::string title;
    std::vector<std::int32_t> colTypes;  // kColumnDouble, kColumnInteger or kColumnText
    std::string format;                  // the row layout as text, e.g. '(2x,A20,2x,ES20.10)'
    bool header = true;                  // write the header lines when saving
    std::vector<COLUMN> columns;
};

// Creates the table: counts, types, blank names, the columns' lists, default
// introduction "created by module_data in QUAV." and title "data", the
// column and row names (names of 18 or more characters become their first 17
// and "..."; rows without names are numbered), the format text. An unknown
// column type writes two error lines and that column gets no list.
void table_create(TYPE_TABLE& table, std::int32_t rows, std::int32_t cols, const std::vector<std::int32_t>& types,
                  const std::vector<std::string>& colNames,
                  const std::optional<std::vector<std::string>>& rowNames = std::nullopt,
                  std::optional<std::string_view> introduction = std::nullopt,
                  std::optional<std::string_view> title = std::nullopt);

// Writes the table to fileName and the console line "saved data into '<name>'.".
void table_save(const TYPE_TABLE& table, std::string_view fileType, std::string_view fileName);

// Fills an already created table from fileName (layout above).
void table_load(TYPE_TABLE& table, std::string_view fileType, std::string_view fileName,
                std::optional<std::int32_t> headerLines = std::nullopt);

// Every field back to its default.
void table_reset(TYPE_TABLE& table);

// Copies `count` columns, chosen by their 1-based indices, into out (rows x
// count doubles, row-major: row r, 0-based, and k at r * count + k). Integer
// columns are converted to doubles; a text column writes "unfinished part!"
// and ends the run, as does an index outside the table or rows above its row
// count.
void table_getColumns(std::vector<double>& out, const TYPE_TABLE& table, std::int32_t rows, std::int32_t count,
                      const std::vector<std::int32_t>& indices);

// Releases the row names, column names and columns (the counts become 0).
void table_destroy(TYPE_TABLE& table);

// ESw.d: scientific notation with one digit before the point, right-aligned
// in `width` characters ("E+dd", or "+ddd" for a three-digit exponent);
// asterisks when it does not fit.
std::string scientificField(double value, int width, int decimals);

}  // namespace navlo
