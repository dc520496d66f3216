// Observation data files: field formats, header lines, writing and reading back.
#include "access/obs_data_file.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>

#include "diagnostics/run_stop.hpp"
#include "diagnostics/text_fields.hpp"
#include "test_support.hpp"

namespace navlo {
namespace {

// Each test gets its own temporary directory, which starts empty; the tests that count directory
// entries afterwards depend on that.
class ObsDataFileTest : public test::DiagnosticsFixture {
protected:
    test::TempDir dir;
};

// std::getline drops each newline, and a trailing newline yields no empty last element, so the
// result has one entry per written line.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

using test::utc;

// An access of type obsType with the given rows, each given in file units
// (degrees, km, km/s) and stored in canonical units.
TYPE_ACCESS accessWithRows(std::int32_t obsType, const std::vector<TYPE_T>& epochs,
                           const std::vector<std::vector<double>>& fileRows) {
    TYPE_ACCESS access;
    access.init({.number = 1, .name = "ac1", .obsType = obsType});
    access.time = epochs;
    for (const auto& row : fileRows) access.data.insert(access.data.end(), row.begin(), row.end());
    // nData counts epochs, while data holds the rows flattened in order, so each row is expected
    // to carry the column count of obsType.
    access.nData = static_cast<std::int32_t>(epochs.size());
    // Conversion runs once, after every row is in place, so the expected texts in the tests below
    // are written in file units.
    access.data_SI2normal();
    return access;
}

// Fields follow Fw.d rules: right-aligned, rounded to d decimals, and all asterisks when the text
// is wider than w. For -1234.5 at 5 decimals the text -1234.50000 needs 11 characters, so the
// 10-wide field overflows; 86399.9996 at 3 decimals rounds up to 86400.000, which still fits.
TEST_F(ObsDataFileTest, FixedFieldsFollowFortranEditDescriptors) {
    struct Case {
        double value;
        int width;
        int decimals;
        const char* text;
    };
    const Case cases[] = {
        {5.0, 10, 5, "   5.00000"},
        {-0.5, 10, 5, "  -0.50000"},
        {0.25, 10, 5, "   0.25000"},
        {0.0, 10, 3, "     0.000"},
        {86399.9996, 10, 3, " 86400.000"},
        {43230.0, 10, 3, " 43230.000"},
        {123.456789, 10, 5, " 123.45679"},
        {-123.456789, 10, 5, "-123.45679"},
        {-1234.5, 10, 5, "**********"},            // 11 characters needed
        {99999999999999.984375, 18, 3, "99999999999999.984"},  // exactly 18 characters
        {1e14, 18, 3, "******************"},                    // 19 characters needed
        {1e300, 18, 6, "******************"},
        {-7.123456789, 18, 6, "         -7.123457"},
        {std::nan(""), 10, 5, "       NaN"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fixedField(c.value, c.width, c.decimals), c.text) << c.value;
    }
    EXPECT_EQ(integerField(60808, 5), "60808");
    // 123456 needs six digits, one more than the width of 5, so the field becomes five asterisks.
    EXPECT_EQ(integerField(123456, 5), "*****");
}

TEST_F(ObsDataFileTest, HeaderLinesHaveTheDocumentedLengths) {
    struct Case {
        std::int32_t obsType;
        std::size_t length;
    };
    // Each length is 19 for day and seconds, plus 12 per angle column and 20 per distance or speed
    // column, the same widths the data lines use: type 12 gives 19 + 2·12 + 2·20 = 83 and type 14
    // gives 19 + 6·20 = 139.
    for (const Case c : {Case{11, 43}, Case{12, 83}, Case{13, 39}, Case{14, 139}, Case{15, 79}, Case{16, 43},
                         Case{17, 59}}) {
        EXPECT_EQ(obsFileLabelLine(c.obsType).size(), c.length) << c.obsType;
        EXPECT_EQ(obsFileDashRule(c.obsType).size(), c.length) << c.obsType;
        EXPECT_FALSE(obsFileTitle(c.obsType).empty());
        EXPECT_FALSE(obsFileDescription(c.obsType).empty());
    }
    EXPECT_EQ(obsFileLabelLine(16), "    Day         Sec     Azi/deg     Ele/deg");
    EXPECT_EQ(obsFileDashRule(16), "  -----  ----------  ----------  ----------");
    EXPECT_EQ(obsFileLabelLine(12),
              "    Day         Sec     Azi/deg     Ele/deg                R/km           Rd/(km/s)");
    EXPECT_EQ(obsFileLabelLine(14),
              "    Day         Sec                X/km                Y/km                Z/km"
              "         XDot/(km/s)         YDot/(km/s)         ZDot/(km/s)");
}

TEST_F(ObsDataFileTest, Type16DataLineMatchesTheWorkedExample) {
    // Angles print to five decimals, so 12.3456789 rounds to 12.34568 and 123.456789 to 123.45679.
    const TYPE_ACCESS access = accessWithRows(16, {utc(60808, 43230)}, {{123.456789, 12.3456789}});
    EXPECT_EQ(obsFileDataLine(access, 0), "  60808   43230.000   123.45679    12.34568");
}

TEST_F(ObsDataFileTest, DataLinesOfEveryTypeHoldTheirColumnsInFileUnits) {
    const TYPE_T t = utc(60808, 0.0);
    struct Case {
        std::int32_t obsType;
        std::vector<double> row;
        const char* line;
    };
    // Distances take 3 decimals and speeds 6, so 0.0004 km prints as 0.000, -0.0000004 keeps its
    // sign as -0.000000, and 1e15 overflows only its own field in the type 15 line.
    const Case cases[] = {
        {11, {359.5, -45.25}, "  60808       0.000   359.50000   -45.25000"},
        {12, {5.0, -0.5, 20000.1234, -1.2345678},
         "  60808       0.000     5.00000    -0.50000           20000.123           -1.234568"},
        {13, {123456.7891}, "  60808       0.000          123456.789"},
        {14, {-26000.0, 1.0, 0.0004, 3.5, -0.0000004, 0.0},
         "  60808       0.000          -26000.000               1.000               0.000"
         "            3.500000           -0.000000            0.000000"},
        {15, {7000.0, -7000.0, 1e15}, "  60808       0.000            7000.000           -7000.000  ******************"},
        {17, {1000.0, 0.5}, "  60808       0.000            1000.000            0.500000"},
    };
    for (const Case& c : cases) {
        const TYPE_ACCESS access = accessWithRows(c.obsType, {t}, {c.row});
        EXPECT_EQ(obsFileDataLine(access, 0), c.line) << "obsType " << c.obsType;
    }
}

TEST_F(ObsDataFileTest, DayIsRoundedAndSecondsRoundToThreeDecimals) {
    const TYPE_ACCESS access = accessWithRows(13, {utc(60808.4, 86399.9996), utc(60807.5, 0.0004)},
                                              {{1.0}, {1.0}});
    // 86399.9996 s rounds to 86400.000 but is not carried into the day, which stays at 60808.
    EXPECT_EQ(obsFileDataLine(access, 0).substr(0, 19), "  60808   86400.000");
    // Day 60807.5 goes up to 60808 and 0.0004 s down to 0.000.
    EXPECT_EQ(obsFileDataLine(access, 1).substr(0, 19), "  60808       0.000");  // half away from zero
}

TEST_F(ObsDataFileTest, SavedType13FileHasFiveHeaderLinesAndFixedWidthRows) {
    const TYPE_ACCESS access = accessWithRows(13, {utc(60808, 30), utc(60808, 60), utc(60808, 90)},
                                              {{21000.5}, {21001.25}, {21002.125}});
    const auto path = dir / "obs13.txt";
    test::ConsoleCapture console;
    // The writer trims trailing blanks from the name, so the file lands at path itself.
    access.saveData(path.string() + "   ");  // trailing blanks are padding
    const auto lines = splitLines(test::readFile(path));
    // Five header lines plus three data rows.
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0], "Simulated observation data by QUAV.");
    EXPECT_EQ(lines[1], "Radar observation data.");
    EXPECT_EQ(lines[2], "Each line of data consists of time(UTC in MJD, day and sec), range.");
    EXPECT_EQ(lines[3], "    Day         Sec                R/km");
    EXPECT_EQ(lines[4], "  -----  ----------  ------------------");
    // From the label line on, every line is 39 characters: 19 for day and seconds plus 20 for the
    // range.
    for (std::size_t i = 3; i < lines.size(); ++i) EXPECT_EQ(lines[i].size(), 39u) << i;
    EXPECT_EQ(lines[7], "  60808      90.000           21002.125");
    // A successful write prints nothing.
    EXPECT_EQ(console.text(), "");
    // No temporary file is left beside the output.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST_F(ObsDataFileTest, EmptyTableWritesNoFileAndLeavesAnExistingOneAlone) {
    TYPE_ACCESS access;
    // No rows are added, so the table is empty.
    access.init({.obsType = 16});
    const auto path = dir / "kept.txt";
    test::writeFile(path, "old contents\n");
    test::ConsoleCapture console;
    // With nothing to write, saveData only warns and does not open the file, so the old contents
    // remain.
    access.saveData(path.string());
    EXPECT_EQ(console.text(), " warning @saveData. None data observed.\n");
    EXPECT_EQ(test::readFile(path), "old contents\n");
    // The same call on a new name creates no file.
    access.saveData((dir / "absent.txt").string());
    EXPECT_FALSE(std::filesystem::exists(dir / "absent.txt"));
}

TEST_F(ObsDataFileTest, UnknownObsTypeWritesOnlyTheFirstLineAndWarns) {
    TYPE_ACCESS access = accessWithRows(16, {utc(60808, 0)}, {{1.0, 2.0}});
    // The rows stay as built for type 16; only the type is changed before writing.
    access.obsType = 21;
    const auto path = dir / "unknown.txt";
    test::ConsoleCapture console;
    access.saveData(path.string());
    // The first title line is written before the type is checked, so the file holds that line
    // alone.
    EXPECT_EQ(test::readFile(path), "Simulated observation data by QUAV.\n");
    EXPECT_EQ(console.text(), " warning @subroutine saveData.\n invalid obsType, obsType =           21\n");
}

TEST_F(ObsDataFileTest, OutputThatCannotBeCreatedStopsTheRunNamingTheFile) {
    const TYPE_ACCESS access = accessWithRows(16, {utc(60808, 0)}, {{1.0, 2.0}});
    const std::string inMissingFolder = (dir / "no-such-folder" / "obs.txt").string();
    // Opening a directory as a file fails just as a path inside a missing folder does.
    const std::string onAFolder = dir.path().string();  // the name of an existing folder
    for (const std::string& name : {inMissingFolder, onAFolder}) {
        SCOPED_TRACE(name);
        // Diagnostics are cleared before each attempt so each stop is judged on its own output.
        test::resetDiagnostics();
        const std::string text = test::consoleOfStop([&] { access.saveData(name); });
        EXPECT_NE(text.find("Error: cannot"), std::string::npos) << text;
        // Only the last ten characters of the name are searched for in the message.
        EXPECT_NE(text.find(name.substr(name.size() - 10)), std::string::npos) << text;
    }
    EXPECT_TRUE(std::filesystem::is_directory(onAFolder));
    // Neither failure leaves anything in the directory, and the folder used as a name is still
    // there.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 0);  // no leftovers
}

// Values have no more decimals than the file keeps, so each survives printing and reading back to
// within the rounding of the unit conversion.
TEST_F(ObsDataFileTest, SavedFileReadsBackIntoCanonicalUnits) {
    // One row per type with values that the file holds exactly at its decimals.
    struct Case {
        std::int32_t obsType;
        std::vector<double> row;
    };
    const Case cases[] = {
        {11, {10.5, -20.25}},
        {12, {271.12345, 33.5, 25000.125, -2.123456}},
        {13, {19999.999}},
        {14, {-7000.5, 100.25, 3.0, 1.5, -2.25, 0.000125}},
        {15, {42164.001, -0.5, 12.0}},
        {16, {123.45679, 12.34568}},
        {17, {20200.75, 0.333333}},
    };
    for (const Case& c : cases) {
        const TYPE_ACCESS written =
            accessWithRows(c.obsType, {utc(60808, 43230.125), utc(60809, 0.5)}, {c.row, c.row});
        const auto path = dir / ("round" + std::to_string(c.obsType) + ".txt");
        written.saveData(path.string());
        TYPE_ACCESS read;
        read.obsType = c.obsType;
        test::ConsoleCapture console;
        // true replaces any rows held before; 5 is the count of header lines skipped before the
        // rows, the five that saveData writes.
        read.readData(path.string(), true, 5);
        ASSERT_EQ(read.nData, 2) << c.obsType;
        // The column count follows from obsType, which is set before reading.
        EXPECT_EQ(read.nPe, written.nPe);
        for (std::size_t k = 0; k < 2; ++k) {
            EXPECT_EQ(read.time[k].tType, kTimeUTC);
            EXPECT_EQ(read.time[k].day, written.time[k].day);
            // Seconds are kept to 3 decimals in the file, so 43230.125 and 0.5 come back within
            // half a millisecond.
            EXPECT_NEAR(read.time[k].sec, written.time[k].sec, 5e-4);
            // The reader rebuilds mjd from day and seconds, 60808 + 43230.125/86400 for the first
            // row.
            EXPECT_NEAR(read.time[k].mjd, written.time[k].day + written.time[k].sec / 86400.0, 1e-8);
        }
        for (std::size_t i = 0; i < written.data.size(); ++i) {
            EXPECT_NEAR(read.data[i], written.data[i], 1e-14 * std::max(1.0, std::fabs(written.data[i])))
                << "obsType " << c.obsType << " value " << i;
        }
    }
}

TEST_F(ObsDataFileTest, AppendModeKeepsExistingRowsFirst) {
    const TYPE_ACCESS first = accessWithRows(17, {utc(60808, 10)}, {{1000.0, 1.0}});
    const TYPE_ACCESS second = accessWithRows(17, {utc(60808, 20), utc(60808, 30)}, {{2000.0, 2.0}, {3000.0, 3.0}});
    const auto path = dir / "more.txt";
    second.saveData(path.string());
    TYPE_ACCESS access = first;
    // false appends the file's two rows after the one row already held.
    access.readData(path.string(), false, 5);
    ASSERT_EQ(access.nData, 3);
    const double expectedRange[] = {1000.0, 2000.0, 3000.0};
    const double expectedSec[] = {10.0, 20.0, 30.0};
    for (std::size_t k = 0; k < 3; ++k) {
        // The stored values are in canonical units; these factors scale them back to the km and
        // km/s given in the rows, so the row order can be checked directly.
        EXPECT_NEAR(access.value(k, 0) * 6378.1363, expectedRange[k], 1e-9) << k;
        EXPECT_NEAR(access.value(k, 1) * 7.905366149846076, static_cast<double>(k + 1), 1e-12) << k;
        EXPECT_DOUBLE_EQ(access.time[k].sec, expectedSec[k]);
    }
    // Replace mode drops the rows held before.
    access.readData(path.string(), true, 5);
    // Replace mode leaves only the file's two rows, starting at 20 s.
    EXPECT_EQ(access.nData, 2);
    EXPECT_DOUBLE_EQ(access.time[0].sec, 20.0);
}

TEST_F(ObsDataFileTest, FileWithOnlyHeaderLinesWarnsAndChangesNothing) {
    const auto path = dir / "header-only.txt";
    // Exactly five lines, all taken as header, so no row remains to read.
    test::writeFile(path, "a\nb\nc\nd\ne\n");
    TYPE_ACCESS access = accessWithRows(13, {utc(60808, 10)}, {{1000.0}});
    const TYPE_ACCESS before = access;
    test::ConsoleCapture console;
    // The trailing blanks are trimmed, as the path in the warning shows.
    access.readData(path.string() + "  ", true, 5);
    EXPECT_EQ(console.text(), " warning @readData\n empty file:" + path.string() + "\n");
    // Row count and values stay as they were before the call.
    EXPECT_EQ(access.nData, 1);
    EXPECT_EQ(access.data, before.data);
}

}  // namespace
}  // namespace navlo
