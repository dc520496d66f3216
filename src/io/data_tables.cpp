/*
 * Keeps a table of named rows and typed columns in memory and stores it as fixed-width text.
 * table_create must run first: it sets the counts, types, padded names and one value list per
 * column, then builds the format text from the types. table_save writes up to five header lines
 * and one row line each, in 22-character cells. table_load fills an already created table from
 * such a file and relies on its rows, cols, colTypes and list sizes. table_getColumns copies
 * numeric columns into a row-major buffer. Each fault writes "Error @subroutine" lines and ends
 * the run through stopRun with kExitRunError.
 */
#include "io/data_tables.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <initializer_list>

#include "diagnostics/console.hpp"
#include "diagnostics/run_stop.hpp"
#include "diagnostics/text_fields.hpp"
#include "io/free_format.hpp"
#include "io/output_file.hpp"

namespace navlo {

namespace {

constexpr const char* kDefaultIntroduction = "created by module_data in QUAV.";
constexpr const char* kDefaultTitle = "data";
constexpr std::size_t kNameInputLength = 100;   // names are cut to this before shortening
constexpr std::size_t kShortNameLength = 18;    // names shorter than this are kept as they are
// Also the offset at which a row's values start after its name cell, and the step between column
// names on the title line.
constexpr std::size_t kCellWidth = 22;          // two blanks and 20 characters
// Skipped header lines are cut to this length before the "  Index" check.
constexpr std::size_t kMaxHeaderLineLength = 1000;

// Called once for each unknown column by formatText, table_create and table_load, so a table with
// one bad column reports it several times.
void writeInvalidTypes(const TYPE_TABLE& table) {
    writeList({"Error @subroutine table_create!"});
    // One free-format statement: the integer fields never split, a field that
    // does not fit the 80-character line starts the next one.
    constexpr std::size_t kLineLength = 80;
    std::string line = " Invalid input: columnType = ";
    for (std::int32_t type : table.colTypes) {
        const std::string field = formatIntegerField(type);
        if (line.size() + field.size() > kLineLength) {
            writeText(line);
            line.clear();
        }
        line += field;
    }
    writeText(line);
}

// A column or row name as stored: without trailing blanks, cut to 100; names
// of 18 or more characters become their first 17 characters and "...".
std::string storedName(std::string_view name) {
    std::string_view text = trimTrailingBlanks(name);
    if (text.size() > kNameInputLength) text = text.substr(0, kNameInputLength);
    const std::string shortened =
        text.size() < kShortNameLength ? std::string(text) : std::string(text.substr(0, 17)) + "...";
    return padText(shortened, kTableNameLength);
}

// Types {1, 2} give "'(2x,A20,2x,ES20.10,2x,I20)'". first stops a comma from doubling the one
// after A20. Unknown types add no item.
std::string formatText(const TYPE_TABLE& table) {
    std::string format = "'(2x,A20,";
    bool first = true;
    for (std::int32_t type : table.colTypes) {
        const char* item = type == kColumnDouble ? "2x,ES20.10" : type == kColumnInteger ? "2x,I20"
                                                            : type == kColumnText      ? "2x,A20"
                                                                                       : nullptr;
        if (!item) {
            writeInvalidTypes(table);
            continue;
        }
        if (!first) format += ",";
        format += item;
        first = false;
    }
    return format + ")'";
}

// Trailing blanks are dropped and case is ignored, so ".TXT  " passes while ".text" does not.
bool txtFileType(std::string_view fileType) {
    const std::string_view type = trimTrailingBlanks(fileType);
    if (type.size() != 4) return false;
    std::string lower(type);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower == ".txt";
}

void checkFileType(std::string_view fileType, const char* routine) {
    if (txtFileType(fileType)) return;
    writeList({std::string("Error @subroutine ") + routine + "!"});
    writeList({"Invalid fileType: " + std::string(trimTrailingBlanks(fileType))});
    stopRun(kExitRunError, std::string(routine) + ": invalid file type");
}

// Error lines of table_load naming the file (and the line when there is one),
// then the stop.
[[noreturn]] void stopLoad(std::string_view fileName, std::int32_t line, const std::string& what) {
    writeList({"Error @subroutine table_load!"});
    std::string where = "File '" + std::string(fileName) + "'";
    if (line > 0) where += ", line " + std::to_string(line);
    writeList({where + ": " + what});
    stopRun(kExitRunError, "table_load: " + what + " (" + std::string(fileName) + ")");
}

std::string withoutTrailingBlanks(std::string line) {
    line.resize(trimTrailingBlanks(line).size());
    return line;
}

// Each cell is read from the list that matches its column's type. Trailing blanks are trimmed, so
// a blank last text cell leaves the line shorter.
std::string rowLine(const TYPE_TABLE& table, std::int32_t row) {
    std::string line = "  " + padText(table.rowNames[row], kTableNameLength);
    for (std::int32_t c = 0; c < table.cols; ++c) {
        const COLUMN& column = table.columns[c];
        switch (table.colTypes[c]) {
            case kColumnDouble: line += "  " + scientificField(column.doubles[row], 20, 10); break;
            case kColumnInteger: line += "  " + integerField(column.integers[row], 20); break;
            case kColumnText: line += "  " + padText(column.texts[row], kTableNameLength); break;
            default: break;  // no list: nothing to write
        }
    }
    return withoutTrailingBlanks(line);
}

// Column names from a saved title line ("  Index  <name> ..."), in 22-character cells.
void namesFromTitleLine(TYPE_TABLE& table, std::string_view line) {
    for (std::int32_t c = 0; c < table.cols; ++c) {
        const std::size_t at = kCellWidth * (c + 1) + 2;
        const std::string_view cell = at < line.size() ? line.substr(at, kTableNameLength) : std::string_view{};
        table.colNames[c] = padText(trimBlanks(cell), kTableNameLength);
    }
}

// A real of a data file: free format, and also the form that ESw.d writes for
// a three-digit exponent, where a sign takes the place of the letter
// ("1.0000000000+100").
std::optional<double> parseTableReal(const std::string& token) {
    if (const std::optional<double> value = parseFreeFormatReal(token)) return value;
    const std::size_t sign = token.find_first_of("+-", 1);
    if (sign == std::string::npos) return std::nullopt;
    const char before = token[sign - 1];
    if (!(std::isdigit(static_cast<unsigned char>(before)) || before == '.')) return std::nullopt;
    return parseFreeFormatReal(token.substr(0, sign) + "E" + token.substr(sign));
}

// True when the line starts with a row-name cell as table_save writes it: two
// blanks, 20 characters that are not all blank, then a blank or the line's
// end; unless the file is known to be a saved one, the cell must hold one
// word. The cell is then kept as it stands, so that a numbered row keeps its
// alignment and a name its blanks.
bool savedRowName(std::string_view line, bool savedLayout) {
    if (line.size() < kCellWidth || line.substr(0, 2) != "  ") return false;
    if (line.size() > kCellWidth && line[kCellWidth] != ' ') return false;
    const std::string_view word = trimBlanks(line.substr(2, kTableNameLength));
    if (word.empty()) return false;
    return savedLayout || word.find_first_of(" \t,/") == std::string_view::npos;
}

}  // namespace

// With width 20 and 10 decimals, -1.0 gives "-1.0000000000E+00", 17 characters, behind 3 blanks.
// 1e100 prints "E+100", and dropping the 'E' keeps the same length as with two exponent digits.
// NaN and infinities are right-aligned words, and anything wider than the field becomes asterisks.
std::string scientificField(double value, int width, int decimals) {
    std::string text;
    if (std::isnan(value)) {
        text = "NaN";
    } else if (std::isinf(value)) {
        text = value > 0 ? "Infinity" : "-Infinity";
    } else {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.*E", decimals, value);
        text = buffer;
        const std::size_t e = text.find('E');
        const std::string exponentDigits = text.substr(e + 2);
        if (exponentDigits.size() > 2) text.erase(e, 1);  // "+ddd": the letter gives way to the third digit
    }
    if (text.size() > static_cast<std::size_t>(width)) return std::string(width, '*');
    return std::string(width - text.size(), ' ') + text;
}

void table_create(TYPE_TABLE& table, std::int32_t rows, std::int32_t cols, const std::vector<std::int32_t>& types,
                  const std::vector<std::string>& colNames, const std::optional<std::vector<std::string>>& rowNames,
                  std::optional<std::string_view> introduction, std::optional<std::string_view> title) {
    // Negative counts become 0. Missing types are filled with 0, which is not a known type and
    // triggers writeInvalidTypes. Extra types are ignored.
    rows = std::max(rows, 0);
    cols = std::max(cols, 0);
    table.rows = rows;
    table.cols = cols;
    table.colTypes.assign(types.begin(), types.begin() + std::min<std::size_t>(cols, types.size()));
    table.colTypes.resize(cols, 0);

    table.rowNames.assign(rows, std::string(kTableNameLength, ' '));
    table.colNames.assign(cols, std::string(kTableNameLength, ' '));
    // Each column gets only the list of its type, sized to rows, which rowLine, table_load and
    // table_getColumns index by row.
    table.columns.assign(cols, COLUMN{});
    for (std::int32_t c = 0; c < cols; ++c) {
        COLUMN& column = table.columns[c];
        switch (table.colTypes[c]) {
            case kColumnDouble: column.doubles.assign(rows, 0.0); break;
            case kColumnInteger: column.integers.assign(rows, 0); break;
            case kColumnText: column.texts.assign(rows, std::string(kTableNameLength, ' ')); break;
            default: writeInvalidTypes(table); break;
        }
    }

    table.introduction = kDefaultIntroduction;
    table.title = kDefaultTitle;
    for (std::int32_t c = 0; c < cols && c < static_cast<std::int32_t>(colNames.size()); ++c)
        table.colNames[c] = storedName(colNames[c]);
    // A row without a given name gets its 1-based number right-aligned in 20 characters, so row 3
    // is "3" behind 19 blanks.
    for (std::int32_t r = 0; r < rows; ++r) {
        table.rowNames[r] = rowNames && r < static_cast<std::int32_t>(rowNames->size())
                                ? storedName((*rowNames)[r])
                                : integerField(r + 1, static_cast<int>(kTableNameLength));
    }
    if (introduction) {
        const std::string_view text = trimTrailingBlanks(*introduction);
        table.introduction = std::string(text.substr(0, std::min(text.size(), kTableIntroductionLength)));
    }
    if (title) {
        const std::string_view text = trimTrailingBlanks(*title);
        table.title = std::string(text.substr(0, std::min(text.size(), kTableTitleLength)));
    }
    // Built last because it reads the final colTypes.
    table.format = formatText(table);
}

void table_save(const TYPE_TABLE& table, std::string_view fileType, std::string_view fileName) {
    checkFileType(fileType, "table_save");
    const std::string name(trimTrailingBlanks(fileName));
    // The callback acts only on Create and Write faults. Any other fault is left to OutputFile
    // without a message or stop here.
    OutputFile file(name, "table file", [](const OutputFailure& failure) {
        if (failure.fault != OutputFault::Create && failure.fault != OutputFault::Write) return;
        const bool create = failure.fault == OutputFault::Create;
        writeList({"Error @subroutine table_save!"});
        writeList({(create ? "Cannot create file '" : "Cannot write file '") + failure.fileName + "'."});
        stopRun(kExitRunError, (create ? "table_save: cannot create " : "table_save: cannot write ") + failure.fileName);
    });
    std::ostream& out = file.stream();
    // The title line is the one table_load recognises by its leading "  Index" to take back the
    // column names.
    if (table.header) {
        out << "title : " << trimTrailingBlanks(table.title) << "\n";
        out << "introduction : " << trimTrailingBlanks(table.introduction) << "\n";
        out << "format : " << trimTrailingBlanks(table.format) << "\n";
        std::string titleLine = "  " + padText("Index", kTableNameLength);
        std::string dashLine = "  " + std::string(kTableNameLength, '-');
        for (std::int32_t c = 0; c < table.cols; ++c) {
            titleLine += "  " + padText(table.colNames[c], kTableNameLength);
            dashLine += "  " + std::string(kTableNameLength, '-');
        }
        out << withoutTrailingBlanks(titleLine) << "\n" << dashLine << "\n";
    }
    for (std::int32_t r = 0; r < table.rows; ++r) out << rowLine(table, r) << "\n";
    file.commit();
    // Written only after commit, so the message follows a successful write.
    writeList({"saved data into '" + name + "'."});
}

void table_load(TYPE_TABLE& table, std::string_view fileType, std::string_view fileName,
                std::optional<std::int32_t> headerLines) {
    checkFileType(fileType, "table_load");
    const std::string name(trimTrailingBlanks(fileName));
    std::ifstream in(name);
    if (!in) stopLoad(name, 0, "the file does not exist or cannot be opened.");

    std::int32_t lineNumber = 0;
    std::string line;
    bool savedLayout = false;  // the file has table_save's title line: row names in fixed cells
    // An absent headerLines skips nothing, and only skipped lines are checked for the title line.
    // A saved file with header lines therefore needs headerLines set to 5, or its first lines are
    // read as rows.
    for (std::int32_t k = 0; k < headerLines.value_or(0); ++k) {
        if (!std::getline(in, line)) stopLoad(name, lineNumber, "the file ends within its header lines.");
        ++lineNumber;
        if (line.size() > kMaxHeaderLineLength) line.resize(kMaxHeaderLineLength);
        if (line.rfind("  Index", 0) == 0) {
            namesFromTitleLine(table, line);
            savedLayout = true;
        }
    }

    for (std::int32_t r = 0; r < table.rows; ++r) {
        // One line per row (blank lines are passed over): the row name and one
        // token per column; tokens after the last column are ignored.
        do {
            if (!std::getline(in, line)) {
                stopLoad(name, lineNumber + 1,
                         "the file ends before row " + std::to_string(r + 1) + " of " + std::to_string(table.rows) +
                             ".");
            }
            ++lineNumber;
        } while (trimBlanks(line).empty());
        std::vector<std::string> tokens;
        std::string_view rest = line;
        // When the line starts with a saved name cell, the whole 20-character cell becomes the
        // name, and the values are scanned from character 22. Otherwise the first free-format
        // token is the name.
        if (savedRowName(line, savedLayout)) {
            tokens.emplace_back(line.substr(2, kTableNameLength));  // keeps its alignment
            rest = rest.substr(kCellWidth);
        }
        FreeFormatScanner scanner(rest);
        while (tokens.size() < static_cast<std::size_t>(table.cols) + 1) {
            const std::optional<std::string_view> token = scanner.next();
            if (!token) break;
            tokens.emplace_back(*token);
        }
        // With cols 3, a line holding a name and two values fails with "row r has 2 of 3 values."
        if (tokens.size() < static_cast<std::size_t>(table.cols) + 1) {
            stopLoad(name, lineNumber,
                     "row " + std::to_string(r + 1) + " has " + std::to_string(tokens.empty() ? 0 : tokens.size() - 1) +
                         " of " + std::to_string(table.cols) + " values.");
        }
        table.rowNames[r] = padText(tokens[0], kTableNameLength);
        for (std::int32_t c = 0; c < table.cols; ++c) {
            const std::string& token = tokens[c + 1];
            COLUMN& column = table.columns[c];
            switch (table.colTypes[c]) {
                case kColumnDouble: {
                    const std::optional<double> value = parseTableReal(token);
                    if (!value)
                        stopLoad(name, lineNumber, "'" + token + "' in column " + std::to_string(c + 1) +
                                                       " is not a real number.");
                    column.doubles[r] = *value;
                    break;
                }
                case kColumnInteger: {
                    // A value outside the 32-bit range, or one that is not an integer, stops the
                    // run here.
                    const std::optional<std::int32_t> value = parseFreeFormatInteger(token);
                    if (!value)
                        stopLoad(name, lineNumber, "'" + token + "' in column " + std::to_string(c + 1) +
                                                       " is not a 32-bit integer.");
                    column.integers[r] = *value;
                    break;
                }
                case kColumnText: column.texts[r] = padText(token, kTableNameLength); break;
                default: writeInvalidTypes(table); break;
            }
        }
    }
}

void table_reset(TYPE_TABLE& table) { table = TYPE_TABLE{}; }

void table_getColumns(std::vector<double>& out, const TYPE_TABLE& table, std::int32_t rows, std::int32_t count,
                      const std::vector<std::int32_t>& indices) {
    // rows may be less than the table's rows to copy only the first ones. count may not exceed the
    // number of indices given.
    if (rows < 0 || rows > table.rows || count < 0 || static_cast<std::size_t>(count) > indices.size()) {
        writeList({"Error @subroutine table_getColumns!"});
        writeList({"Invalid input: rows =", rows, " count =", count});
        stopRun(kExitRunError, "table_getColumns: invalid rows or count");
    }
    // Row-major: with count 3, row 1 of the second chosen column lands at 1 * 3 + 1 = 4.
    out.assign(static_cast<std::size_t>(rows) * count, 0.0);
    for (std::int32_t k = 0; k < count; ++k) {
        const std::int32_t index = indices[k];
        // Indices are 1-based, so 1 to cols are accepted.
        if (index < 1 || index > table.cols) {
            writeList({"Error @subroutine table_getColumns!"});
            writeList({"Invalid input: column index =", index});
            stopRun(kExitRunError, "table_getColumns: column index outside the table");
        }
        const COLUMN& column = table.columns[index - 1];
        switch (table.colTypes[index - 1]) {
            case kColumnDouble:
                for (std::int32_t r = 0; r < rows; ++r) out[static_cast<std::size_t>(r) * count + k] = column.doubles[r];
                break;
            case kColumnInteger:
                for (std::int32_t r = 0; r < rows; ++r) out[static_cast<std::size_t>(r) * count + k] = column.integers[r];
                break;
            default:
                writeList({"unfinished part!"});
                stopRun(kExitRunError, "table_getColumns: text or unknown column type");
        }
    }
}

// Unlike table_reset, the title, introduction, format and header flag are kept.
void table_destroy(TYPE_TABLE& table) {
    table.rowNames.clear();
    table.colNames.clear();
    table.columns.clear();
    table.colTypes.clear();
    table.rows = 0;
    table.cols = 0;
}

}  // namespace navlo
