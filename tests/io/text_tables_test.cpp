// Numeric text files: line counts, tables read in free format, and writing.
#include "io/text_tables.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diagnostics/run_stop.hpp"
#include "test_support.hpp"

namespace navlo {
namespace {

using test::ConsoleCapture;
using test::TempDir;

class TextTablesTest : public ::testing::Test {
protected:
    // Writes the text into the test's folder and returns its path. Reusing a name overwrites the
    // file.
    std::string file(const std::string& name, const std::string& content) {
        const auto path = dir / name;
        test::writeFile(path, content);
        return path.string();
    }

    // Console text of a readTable call that must stop the run with status 1.
    std::string stoppedRead(const std::string& name, std::int32_t rows, std::int32_t cols,
                            std::optional<std::int32_t> skip = {}) {
        std::vector<double> table;
        // Returns the console text printed by a readTable call that must stop the run.
        return test::consoleOfStop([&] { readTable(name, rows, cols, table, skip); });
    }

    TempDir dir;
};

TEST_F(TextTablesTest, LineCountSkipsBlankLines) {
    const struct {
        const char* content;
        std::int32_t count;
    } cases[] = {
        {"1 2\n3 4\n\n5 6\n7 8\n   \n9 10\n", 5},  // 5 data lines and 2 blank lines
        {"1 2\n3 4", 2},                          // no line end after the last line
        {"1\r\n\r\n2\r\n", 2},
        {"\n\n\n", 0},
        {"", 0},
        {"\t,\n", 1},  // a line with a null item counts
    };
    for (const auto& c : cases) {
        std::int32_t count = -1;
        get_lines_num(file("lines.txt", c.content), count);
        EXPECT_EQ(count, c.count) << c.content;
    }
}

TEST_F(TextTablesTest, LineCountOfAMissingFileIsZeroWithTwoWarningLines) {
    ConsoleCapture console;
    std::int32_t count = -1;
    // The trailing blanks of the name are dropped, and the message quotes the name without them.
    get_lines_num("./no-such-file.txt  ", count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(console.text(), " Warning @subroutine get_lines_num\n File \"./no-such-file.txt\" does not exist.\n");
}

TEST_F(TextTablesTest, RowsStartOnNewLinesRunOnAndIgnoreExtraValues) {
    const std::string name = file("table.txt",
                                  "1 2 3 4 5 6 7 8\n"
                                  "\n"
                                  "11 12 13 14 15 16 17 18 19 20\n"  // 10 values: only 8 are taken
                                  "21, 22, 23, 24, 25\n"             // a row split over two lines
                                  "   26 27 28 29\n"
                                  "99 99\n");                         // not read
    std::vector<double> table;
    // Three rows of 8 values are read: row 2 takes the first 8 of the 10 values on its line, row 3
    // takes 21 to 25 and then 26 to 28 from the next line, 29 is dropped, and the "99 99" line is
    // never reached.
    readTable(name, 3, 8, table);
    ASSERT_EQ(table.size(), 24u);
    const std::vector<double> want = {1,  2,  3,  4,  5,  6,  7,  8,  11, 12, 13, 14,
                                      15, 16, 17, 18, 21, 22, 23, 24, 25, 26, 27, 28};
    EXPECT_EQ(table, want);
}

TEST_F(TextTablesTest, HeaderLinesFortranNumbersAndWindowsLineEnds) {
    const std::string name = file("header.txt",
                                  "# epoch x y\r\n"
                                  "\r\n"
                                  "second header\r\n"
                                  "60808.5 1.5D-3 -2.E2\r\n"
                                  ".25 +7 1e1\r\n");
    std::vector<double> table;
    // Two header lines are skipped, and the blank line between them is not counted, since "second
    // header" would otherwise be read as data. The trailing blanks after the name are dropped.
    readTable(name + "   ", 2, 3, table, 2);
    // Fortran-style numbers are accepted: 1.5D-3 gives 0.0015, -2.E2 gives -200, and .25 and +7
    // read as written.
    EXPECT_EQ(table, (std::vector<double>{60808.5, 1.5e-3, -200.0, 0.25, 7.0, 10.0}));
}

TEST_F(TextTablesTest, FaultsStopTheRunNamingTheFileAndLine) {
    std::string lines;
    for (int i = 1; i <= 11; ++i) lines += std::to_string(i) + " 0 0\n";
    const std::string nonNumeric = file("satEph.txt", lines + "12 0 O.5\n");
    const std::string shortFile = file("short.txt", "1 2 3\n4 5\n");
    const std::string slash = file("slash.txt", "1 2 / 3\n");
    const std::string nullItem = file("null.txt", "1,,3\n");
    const struct {
        std::string name;
        std::int32_t rows, cols;
        std::optional<std::int32_t> skip;
        std::vector<std::string> mentions;
    } cases[] = {
        {nonNumeric, 12, 3, {}, {nonNumeric, "line 12", "non-numeric", "O.5"}},
        {shortFile, 2, 3, {}, {shortFile, "line 2", "row 2 of 2", "5 of 6"}},
        {shortFile, 1, 3, 3, {shortFile, "header"}},
        {slash, 1, 3, {}, {slash, "line 1", "slash"}},
        {nullItem, 1, 3, {}, {nullItem, "line 1"}},
        {(dir / "absent.txt").string(), 1, 1, {}, {(dir / "absent.txt").string(), "cannot open"}},
    };
    for (const auto& c : cases) {
        // console lines wrap at 80 characters: join them to search the message
        std::string text = stoppedRead(c.name, c.rows, c.cols, c.skip);
        // Removes each newline that is followed by a blank, so a message wrapped over several
        // lines can be searched as one line.
        for (auto wrap = text.find("\n "); wrap != std::string::npos; wrap = text.find("\n ")) text.erase(wrap, 2);
        for (const auto& mention : c.mentions) {
            EXPECT_NE(text.find(mention), std::string::npos) << "'" << mention << "' not in: " << text;
        }
    }
}

TEST_F(TextTablesTest, WrittenTableReadsBack) {
    const std::vector<double> table = {1.0, -2.5, 3.25e-7, 6378.1363, 0.1, 1e300};
    const std::string name = (dir / "written.txt").string();
    // The format " %24.16e" prints 17 significant digits, enough to read each double back exactly.
    writeTable(2, 3, table, name, " %24.16e");
    std::vector<double> back;
    readTable(name, 2, 3, back);
    EXPECT_EQ(back, table);  // 17 significant digits round-trip exactly
    std::int32_t count = 0;
    get_lines_num(name, count);
    EXPECT_EQ(count, 2);

    // The "%%" is a literal percent sign and is allowed. One row of two columns uses only the
    // first two values.
    writeTable(1, 2, table, name, "%8.3f%%");
    EXPECT_EQ(test::readFile(name), "   1.000%  -2.500%\n");
}

TEST_F(TextTablesTest, WriteRejectsFormatsThatAreNotOneDoubleConversion) {
    const std::vector<double> table = {1.0};
    // Rejected formats are those that convert no double, a different type, more than one value, a
    // count, or a width taken from the arguments.
    for (const char* format : {"%d", "%s", "%f %f", "no conversion", "%n", "%*f"}) {
        ConsoleCapture console;
        EXPECT_THROW(writeTable(1, 1, table, (dir / "w.txt").string(), format), RunStop) << format;
        EXPECT_NE(console.text().find("w.txt"), std::string::npos);
    }
    ConsoleCapture console;
    // Two rows of one column need two values, but the table holds only one.
    EXPECT_THROW(writeTable(2, 1, table, (dir / "w.txt").string(), "%f"), RunStop);  // too few values
    EXPECT_THROW(writeTable(1, 1, table, (dir / "no-folder" / "w.txt").string(), "%f"), RunStop);
}

}  // namespace
}  // namespace navlo
