// Faulty leap-second and EOP files: each fault raises "Fail to read
// internal/external file." with the file, the line and what is wrong, instead
// of being skipped or read as data.
#include <gtest/gtest.h>

#include <string>

#include "diagnostics/call_chain.hpp"
#include "earth/eop_tables.hpp"
#include "io/file_units.hpp"
#include "test_support.hpp"

namespace navlo {
namespace {

// Fixture for table-file faults; the earth state is reset before and after each test so that
// leap-second and EOP counts and the error record start empty.
class TableFileFaultTest : public ::testing::Test {
protected:
    void SetUp() override { test::resetEarthState(); }
    void TearDown() override { test::resetEarthState(); }

    // One faulty file: the trace name, the whole file text, the 1-based line where the fault must
    // be reported, and the expected detail text without its leading blank.
    struct Fault {
        const char* name;
        std::string content;
        std::int32_t line;
        const char* detail;
    };

    // Writes each fault's content to the same temporary file, runs the reader on it, then checks
    // the error code, file, line and detail, and that no file is left registered.
    template <typename Reader>
    void expectFaults(const std::vector<Fault>& faults, Reader reader) {
        for (const Fault& f : faults) {
            SCOPED_TRACE(f.name);
            // Reset inside the loop as well, so the error and any tables read by one fault cannot
            // carry over into the next.
            test::resetEarthState();
            const auto file = dir_ / "table.txt";
            test::writeFile(file, f.content);
            reader(file.string());
            const CallChainState& s = callChainState();
            // Every fault in both tables must give code 8.
            EXPECT_EQ(s.errCode, 8);
            EXPECT_EQ(s.errFile, file.string());
            EXPECT_EQ(s.errLine, f.line);
            // The stored detail starts with one blank before the parenthesised text.
            EXPECT_EQ(s.detail, std::string(" ") + f.detail);
            EXPECT_EQ(registeredFileCount(), 0) << "the file is closed again";
        }
    }
    test::TempDir dir_;
};

TEST_F(TableFileFaultTest, LeapSecondFiles) {
    const std::string head = "# TAI-UTC steps\n 1972 1 1  10\n";
    expectFaults(
        {
            {"not a date and step", head + " 1972 7 1  1x\n", 3,
             "(the line is not a date and TAI-UTC in the leap-second columns)"},
            {"shifted columns", head + "1972 7 1  11\n", 3, "(the year is not from 1972 to 2200)"},
            {"month zero", head + " 1973 0 1  11\n", 3, "(the month is not from 1 to 12)"},
            {"day zero", head + " 1973 1 0  11\n", 3, "(the day is not from 1 to 31)"},
            {"year before the steps", " 1901 1 1  10\n", 1, "(the year is not from 1972 to 2200)"},
            {"TAI-UTC below 10 s", " 1972 1 1   1\n", 1, "(TAI-UTC is below 10 s)"},
            {"out of order", head + " 1973 1 1  12\n 1972 7 1  11\n", 4,
             "(the date is not later than that of the line before)"},
            {"repeated date", head + " 1972 1 1  10\n", 3, "(the date is not later than that of the line before)"},
            {"no change", head + " 1972 7 1  10\n", 3, "(implausible change of TAI-UTC from the line before)"},
            {"jump of 12 s in half a year", head + " 1972 7 1  22\n", 3,
             "(implausible change of TAI-UTC from the line before)"},
        },
        [](const std::string& name) { readLeapFile(name); });
}

TEST_F(TableFileFaultTest, EopFiles) {
    const std::string head =
        "FORMAT(3(I4),I7,2(F11.6),F12.7)\n"
        "      Date      MJD      x          y        UT1-UTC\n"
        "2017   1   1  57754   0.080406   0.263110   0.5912977\n";
    expectFaults(
        {
            {"unreadable data line", head + "2017   1   2  57755   0.0802x4   0.263612   0.5901980\n", 4,
             "(the data line cannot be read under (3(I4),I7,2(F11.6),F12.7))"},
            {"data line of another layout", head + "2017 1 2 57755 0.080234 0.263612 0.5901980\n", 4,
             "(the data line cannot be read under (3(I4),I7,2(F11.6),F12.7))"},
            {"repeated MJD", head + "2017   1   1  57754   0.080406   0.263110   0.5912977\n", 4,
             "(the MJD repeats that of the data line before)"},
            {"out of order", head + "2016  12  31  57753   0.080406   0.263110   0.5912977\n", 4,
             "(the MJD is earlier than that of the data line before)"},
            {"UT1-UTC beyond 1 s", head + "2017   1   2  57755   0.080234   0.263612   1.5901980\n", 4,
             "(UT1-UTC lies beyond 1 second)"},
            {"pole in milliarcseconds", head + "2017   1   2  57755  80.234000   0.263612   0.5901980\n", 4,
             "(a pole coordinate lies beyond 1 arcsecond)"},
            {"pole y", head + "2017   1   2  57755   0.080234  -1.263612   0.5901980\n", 4,
             "(a pole coordinate lies beyond 1 arcsecond)"},
        },
        [](const std::string& name) { readEopFile(name); });
}

// Headers, comments and blank lines must still be skipped without raising an error.
TEST_F(TableFileFaultTest, HeaderAndCommentLinesAreStillPassedOver) {
    const auto leap = dir_ / "leap.txt";
    // Of six lines, only the three dated steps count: the "#" line, the column-title line and the
    // empty line are passed over.
    test::writeFile(leap, "# steps\n YEAR M D TAI-UTC\n 1972 1 1  10\n\n 1972 7 1  11\n 2017 1 1  37\n");
    readLeapFile(leap.string());
    EXPECT_EQ(callChainState().errCode, 0);
    EXPECT_EQ(eopTables().leapCount, 3);

    const auto eop = dir_ / "eop.txt";
    // The first line has data-like numbers but precedes the FORMAT line, so it is not counted; the
    // "#" row, the column titles and "(0h UTC)" are skipped, leaving two data lines.
    test::writeFile(eop,
                    "2017 1 1 57754 0.08 0.26 0.59  (data before the format line are not read)\n"
                    "  FORMAT(3(I4),I7,2(F11.6),F12.7)\n"
                    "##########\n"
                    "      Date      MJD      x          y        UT1-UTC\n"
                    "     (0h UTC)\n"
                    "2017   1   1  57754   0.080406   0.263110   0.5912977\n"
                    "2017   1   2  57755   0.080234   0.263612   0.5901980\n");
    readEopFile(eop.string());
    EXPECT_EQ(callChainState().errCode, 0);
    EXPECT_EQ(eopTables().eopCount, 2);
}

// The run's own data folder passes every check.
TEST_F(TableFileFaultTest, TheShippedTablesAreAccepted) {
    // The shipped leap-second file must yield 28 steps, and the EOP file more than 2000 rows.
    initEopLeap(kDefaultEopFile, kDefaultLeapFile);
    EXPECT_EQ(callChainState().errCode, 0) << callChainState().detail;
    EXPECT_EQ(eopTables().leapCount, 28);
    EXPECT_GT(eopTables().eopCount, 2000);
}

}  // namespace
}  // namespace navlo

namespace navlo {
namespace {

// Nested repeat counts in a FORMAT line would expand to 10^15 descriptors.
TEST(EditFormatLimits, FormatsOfMoreThanTenThousandDescriptorsAreRefused) {
    // Each of these expands past 10000 descriptors: 10001, and 2 × 5001 = 10002.
    EXPECT_FALSE(parseEditFormat("(99999(99999(99999I1)))").has_value());
    EXPECT_FALSE(parseEditFormat("(10001I1)").has_value());
    EXPECT_FALSE(parseEditFormat("(2(5001I1))").has_value());
    // 100 × (99 I1 + one X) = 10000 items exactly, so the limit is inclusive and an X counts as an
    // item.
    const auto largest = parseEditFormat("(100(99I1,X))");
    ASSERT_TRUE(largest.has_value());
    EXPECT_EQ(largest->items.size(), 10000u);
}

}  // namespace
}  // namespace navlo
