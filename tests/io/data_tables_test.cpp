// Data tables: the saved file's layout to the character, a save/load round
// trip of all three column types, names, file types and the faults of a
// loaded file.
#include "io/data_tables.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diagnostics/console.hpp"
#include "test_support.hpp"

namespace navlo {
namespace {

// length must be at least text.size(); for example, padded("GPS", 20) gives GPS followed by 17
// blanks.
std::string padded(const std::string& text, std::size_t length) { return text + std::string(length - text.size(), ' '); }

// Console text with its lines joined again: the line writer wraps a long
// text at 80 characters and goes on after one blank in the next line.
std::string joinedLines(const std::string& text) {
    // Drops each newline that is followed by a blank, along with that blank: "ab\n cd" becomes
    // "abcd".
    std::string out;
    for (std::size_t k = 0; k < text.size(); ++k) {
        if (text[k] == '\n' && k + 1 < text.size() && text[k + 1] == ' ') {
            ++k;
            continue;
        }
        out += text[k];
    }
    return out;
}

// Three rows of a double, an integer and a text column, rows numbered. The
// doubles have 11 significant digits, so that ES20.10 writes them exactly.
TYPE_TABLE threeTypeTable() {
    TYPE_TABLE table;
    table_create(table, 3, 3, {kColumnDouble, kColumnInteger, kColumnText}, {"alt", "count", "label"});
    table.columns[0].doubles = {1.5, -1.2345678901e-4, 6.02214076e23};
    table.columns[1].integers = {7, -42, 2147483647};
    table.columns[2].texts = {"GPS", "iss", "abcdefghijklmnopqrst"};
    return table;
}

// The file of threeTypeTable, written out by hand from the layout: 22-character
// cells (two blanks and 20 characters), ES20.10, I20 and A20.
const char* const kThreeTypeFile =
    "title : data\n"
    "introduction : created by module_data in QUAV.\n"
    "format : '(2x,A20,2x,ES20.10,2x,I20,2x,A20)'\n"
    "  Index                 alt                   count                 label\n"
    "  --------------------  --------------------  --------------------  --------------------\n"
    "                     1      1.5000000000E+00                     7  GPS\n"
    "                     2     -1.2345678901E-04                   -42  iss\n"
    "                     3      6.0221407600E+23            2147483647  abcdefghijklmnopqrst\n";

// Diagnostics fixture with a temporary folder for each test.
class DataTablesTest : public test::DiagnosticsFixture {
protected:
    test::TempDir dir;
};

TEST_F(DataTablesTest, SavedFileFollowsTheLayoutToTheCharacter) {
    const TYPE_TABLE table = threeTypeTable();
    // The index column comes first as A20, then one descriptor per column: ES20.10 for double, I20
    // for integer, A20 for text.
    EXPECT_EQ(table.format, "'(2x,A20,2x,ES20.10,2x,I20,2x,A20)'");
    const std::string file = (dir / "t.txt").string();
    test::ConsoleCapture console;
    table_save(table, ".txt", file);
    // Compared byte for byte with the hand-written file.
    EXPECT_EQ(test::readFile(file), kThreeTypeFile);
    // Saving reports the file name on the console with a leading blank.
    EXPECT_EQ(console.text(), " saved data into '" + file + "'.\n");
}

TEST_F(DataTablesTest, WithoutHeaderOnlyTheRowsAreWritten) {
    TYPE_TABLE table = threeTypeTable();
    table.header = false;
    const std::string file = (dir / "t.txt").string();
    test::ConsoleCapture console;
    table_save(table, ".txt", file);
    const std::string full = kThreeTypeFile;
    // Expected is the file from the first data row on, without the five lines of title,
    // introduction, format, names and dashes.
    EXPECT_EQ(test::readFile(file), full.substr(full.find("                     1")));
}

TEST_F(DataTablesTest, SavedTableLoadsBackWithTheSameValuesAndNames) {
    TYPE_TABLE saved;
    table_create(saved, 2, 3, {kColumnText, kColumnDouble, kColumnInteger}, {"station", "range km", "passes"},
                 std::vector<std::string>{"first", "second row name is long"}, "two stations", "passes");
    saved.columns[0].texts = {padded("Wettzell", 20), padded("Yarragadee", 20)};  // texts are held padded
    saved.columns[1].doubles = {-9.8765432101e-300, 42.0};  // a three-digit exponent too
    saved.columns[2].integers = {-2147483647, 0};
    const std::string file = (dir / "t.txt").string();
    test::ConsoleCapture console;
    // The file type is accepted in upper case.
    table_save(saved, ".TXT", file);

    TYPE_TABLE loaded;
    table_create(loaded, 2, 3, {kColumnText, kColumnDouble, kColumnInteger}, {});
    // Skips the 5 header lines of title, introduction, format, column names and dashes.
    table_load(loaded, ".txt", file, 5);
    EXPECT_EQ(loaded.rowNames, saved.rowNames);
    // The long row name was shortened at creation to 17 characters plus "...", and it loads back
    // in that form.
    EXPECT_EQ(loaded.rowNames[1], "second row name i...");
    EXPECT_EQ(loaded.colNames, saved.colNames);
    EXPECT_EQ(loaded.columns[0].texts, saved.columns[0].texts);
    EXPECT_EQ(loaded.columns[1].doubles, saved.columns[1].doubles);
    EXPECT_EQ(loaded.columns[2].integers, saved.columns[2].integers);

    // Saved again with the same title and introduction: the same file.
    loaded.title = saved.title;
    loaded.introduction = saved.introduction;
    const std::string again = (dir / "again.txt").string();
    table_save(loaded, ".txt", again);
    EXPECT_EQ(test::readFile(again), test::readFile(file));
}

TEST_F(DataTablesTest, NumberedRowsAndShortenedNames) {
    struct Case {
        std::string given, stored;
    };
    const Case cases[] = {
        {"abc", "abc"},
        {"abc   ", "abc"},                               // trailing blanks removed first
        {"abcdefghijklmnopq", "abcdefghijklmnopq"},      // 17 characters: kept
        {"abcdefghijklmnopqr", "abcdefghijklmnopq..."},  // 18: first 17 and "..."
        {"abcdefghijklmnopqrst", "abcdefghijklmnopq..."},
    };
    for (const Case& c : cases) {
        TYPE_TABLE table;
        // The same text is the column name and the first row name; the second row is "r".
        table_create(table, 2, 1, {kColumnDouble}, {c.given}, std::vector<std::string>{c.given, "r"});
        EXPECT_EQ(table.colNames[0], padded(c.stored, 20)) << c.given;
        EXPECT_EQ(table.rowNames[0], padded(c.stored, 20)) << c.given;
    }
    TYPE_TABLE numbered;
    // With no row names, rows are numbered from 1 and right-aligned in 20 characters, and the
    // title defaults to "data".
    table_create(numbered, 12, 1, {kColumnInteger}, {"n"});
    EXPECT_EQ(numbered.rowNames[11], "                  12");
    EXPECT_EQ(numbered.title, "data");
}

TEST_F(DataTablesTest, UnknownColumnTypeIsReportedAndLeftOutOfTheFormat) {
    TYPE_TABLE table;
    test::ConsoleCapture console;
    // Type 5 is unknown: it is reported, and column 1 gets neither storage nor a format
    // descriptor.
    table_create(table, 2, 3, {kColumnDouble, 5, kColumnText}, {"a", "b", "c"});
    const std::string report =
        " Error @subroutine table_create!\n Invalid input: columnType =            1           5           3\n";
    EXPECT_EQ(console.text(), report + report);  // at the allocation and at the format
    // The format has descriptors only for the double and text columns.
    EXPECT_EQ(table.format, "'(2x,A20,2x,ES20.10,2x,A20)'");
    EXPECT_TRUE(table.columns[1].doubles.empty() && table.columns[1].integers.empty() &&
                table.columns[1].texts.empty());

    // Six types: the line wraps as the console line writer wraps a statement.
    TYPE_TABLE wide;
    test::ConsoleCapture wideConsole;
    table_create(wide, 1, 6, {1, 2, 3, 0, 1, -7}, {});
    // formatList wraps a long line as the console line writer does, so expected matches the real
    // output.
    const std::string expected =
        formatList({"Error @subroutine table_create!"}) +
        formatList({"Invalid input: columnType = ", std::int32_t{1}, std::int32_t{2}, std::int32_t{3}, std::int32_t{0},
                    std::int32_t{1}, std::int32_t{-7}});
    EXPECT_EQ(wideConsole.text(), expected + expected + expected + expected);  // two unknown columns, twice
}

TEST_F(DataTablesTest, FileTypeIsTxtInAnyCaseAndAnythingElseStops) {
    const TYPE_TABLE table = threeTypeTable();
    const std::string file = (dir / "t.txt").string();
    {
        test::ConsoleCapture console;
        // The type ".Txt" with trailing blanks is accepted.
        table_save(table, ".Txt   ", file);  // trailing blanks ignored
    }
    // A type without the dot or with extra characters is refused, by both save and load.
    for (const char* type : {"csv", "txt", ".txt2"}) {
        SCOPED_TRACE(type);
        // consoleOfStop runs the call and returns the console text printed before the run stopped.
        const std::string saveText = test::consoleOfStop([&] { table_save(table, type, file); });
        EXPECT_EQ(saveText, " Error @subroutine table_save!\n Invalid fileType: " + std::string(type) + "\n");
        TYPE_TABLE target = threeTypeTable();
        const std::string loadText = test::consoleOfStop([&] { table_load(target, type, file, 5); });
        EXPECT_EQ(loadText, " Error @subroutine table_load!\n Invalid fileType: " + std::string(type) + "\n");
    }
}

TEST_F(DataTablesTest, FaultyFilesStopWithTheFileAndLine) {
    // Two rows, each a row name followed by a double, an integer and a text.
    const std::string good = "  a  1.0  2  x\n  b  3.0  4  y\n";
    struct Case {
        const char* what;
        std::string content;  // "" with missing = true: no file at all
        bool missing;
        std::string expected;  // text the message must hold besides the file name
    };
    const Case cases[] = {
        {"missing file", "", true, "does not exist"},
        {"fewer rows", "  a  1.0  2  x\n", false, "line 2: the file ends before row 2 of 2"},
        {"fewer columns", "  a  1.0  2  x\n  b  3.0  4\n", false, "line 2: row 2 has 2 of 3 values"},
        {"not a real", "  a  1.0  2  x\n  b  3.O  4  y\n", false, "line 2: '3.O' in column 1 is not a real"},
        {"not an integer", "  a  1.0  2.5  x\n" + good, false, "line 1: '2.5' in column 2 is not a 32-bit integer"},
        {"integer overflow", "  a  1.0  2147483648  x\n", false, "line 1: '2147483648' in column 2"},
        {"header longer than the file", "title : t\n", false, "ends within its header lines"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = (dir / "in.txt").string();
        std::filesystem::remove(file);
        if (!c.missing) test::writeFile(file, c.content);
        TYPE_TABLE table;
        table_create(table, 2, 3, {kColumnDouble, kColumnInteger, kColumnText}, {"d", "i", "t"});
        // Only the header case asks for 5 header lines from a file one line long.
        const int headerLines = std::string(c.what) == "header longer than the file" ? 5 : 0;
        const std::string text = test::consoleOfStop([&] { table_load(table, ".txt", file, headerLines); });
        EXPECT_NE(text.find("'" + file + "'"), std::string::npos) << text;
        // Lines are joined because a long message wraps on the console.
        EXPECT_NE(joinedLines(text).find(c.expected), std::string::npos) << text;
    }
    // The good file, with a blank line and extra tokens, loads.
    const std::string file = (dir / "good.txt").string();
    // An extra token after the three values and a blank line between rows are both accepted.
    test::writeFile(file, "  a  1.0  2  x  extra\n\n  b  3.0  4  y\n");
    TYPE_TABLE table;
    table_create(table, 2, 3, {kColumnDouble, kColumnInteger, kColumnText}, {"d", "i", "t"});
    table_load(table, ".txt", file);
    EXPECT_EQ(table.columns[0].doubles, (std::vector<double>{1.0, 3.0}));
    // Loaded texts are held padded to 20 characters.
    EXPECT_EQ(table.columns[2].texts[1], padded("y", 20));
}

TEST_F(DataTablesTest, GetColumnsCopiesChosenNumericColumns) {
    TYPE_TABLE table;
    table_create(table, 2, 3, {kColumnDouble, kColumnInteger, kColumnText}, {"d", "i", "t"});
    table.columns[0].doubles = {0.5, 1.5};
    table.columns[1].integers = {3, -4};
    std::vector<double> out;
    // Row-major result: row 1 gives columns 2, 1, 2, that is 3, 0.5, 3, and row 2 gives -4, 1.5,
    // -4.
    table_getColumns(out, table, 2, 3, {2, 1, 2});
    EXPECT_EQ(out, (std::vector<double>{3.0, 0.5, 3.0, -4.0, 1.5, -4.0}));  // row-major

    // Asking for the text column stops the run with " unfinished part!".
    EXPECT_EQ(test::consoleOfStop([&] { table_getColumns(out, table, 2, 1, {3}); }), " unfinished part!\n");
    // Indices 0 and 4 lie outside the valid range of 1 to 3.
    for (const std::vector<std::int32_t>& bad : {std::vector<std::int32_t>{0}, std::vector<std::int32_t>{4}}) {
        const std::string text = test::consoleOfStop([&] { table_getColumns(out, table, 2, 1, bad); });
        EXPECT_NE(text.find("column index"), std::string::npos) << text;
    }
    // Asking for 3 rows from a 2-row table stops with a message about rows.
    EXPECT_NE(test::consoleOfStop([&] { table_getColumns(out, table, 3, 1, {1}); }).find("rows"),
              std::string::npos);
}

TEST(ScientificField, FollowsTheEsEditDescriptor) {
    struct Case {
        double value;
        int width, decimals;
        const char* text;
    };
    const Case cases[] = {
        {1.5, 20, 10, "    1.5000000000E+00"},
        {0.0, 20, 10, "    0.0000000000E+00"},
        {-0.00099999999999996, 20, 10, "   -1.0000000000E-03"},  // rounding carries into the exponent
        {1e100, 20, 10, "    1.0000000000+100"},                  // three-digit exponent drops the letter
        {-2.5e-300, 20, 10, "   -2.5000000000-300"},
        {123.0, 9, 3, "1.230E+02"},
        {-123.0, 9, 3, "*********"},  // does not fit
    };
    for (const Case& c : cases) EXPECT_EQ(scientificField(c.value, c.width, c.decimals), c.text) << c.value;
}

}  // namespace
}  // namespace navlo
