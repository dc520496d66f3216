// Leap-second and EOP tables: the Fortran-format reader, the two file readers,
// the list setters and the lookups.
#include "earth/eop_tables.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <random>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "diagnostics/call_chain.hpp"
#include "diagnostics/run_stop.hpp"
#include "io/file_units.hpp"
#include "test_support.hpp"

#ifdef NAVLO_HAVE_ERFA
#include <erfa.h>
#endif

namespace navlo {
namespace {

using test::ConsoleCapture;
using test::TempDir;

constexpr double kArcsec = 4.848136811121129e-6;  // rad per arcsecond

class EopTablesTest : public ::testing::Test {
protected:
    void SetUp() override { test::resetEarthState(); }
    void TearDown() override { test::resetEarthState(); }
    std::int32_t pendingCode() const { return callChainState().errCode; }

    // Fills the EOP table with rows (mjd, xp, yp, dut1) through setEopList.
    static void setEopRows(const std::vector<std::array<double, 4>>& rows) {
        const auto n = rows.size();
        std::vector<double> columns(4 * n);
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t c = 0; c < 4; ++c) columns[c * n + i] = rows[i][c];
        }
        setEopList(static_cast<std::int32_t>(n), std::span<const double>(columns));
    }
    // Fills the leap table with rows (year, month, day, TAI-UTC).
    static void setLeapRows(const std::vector<std::array<double, 4>>& rows) {
        const auto n = rows.size();
        std::vector<double> columns(5 * n, -99.0);  // column 1 is not read
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t c = 0; c < 4; ++c) columns[(c + 1) * n + i] = rows[i][c];
        }
        setLeapList(static_cast<std::int32_t>(n), std::span<const double>(columns));
    }

    TempDir dir_;
};

// ---------------------------------------------------------------------------
// Fortran edit-descriptor reader

constexpr const char* kC04Format = "(3(I4),I7,2(F11.6),2(F12.7),2(F11.6),2(F11.6),2(F11.7),2(F12.6))";
constexpr const char* kC04Row =
    "2017   1   1  57754   0.080406   0.263110   0.5912977   0.0010160  -0.000041  -0.000127";

TEST(EditFormatTest, ReadsTheC04LayoutWithRepeatsAndGroups) {
    const auto format = parseEditFormat(kC04Format);
    ASSERT_TRUE(format);
    std::array<std::int32_t, 4> ints{};
    std::array<double, 3> reals{};
    ASSERT_TRUE(readFormattedRecord(*format, kC04Row, ints, reals));
    EXPECT_EQ(ints, (std::array<std::int32_t, 4>{2017, 1, 1, 57754}));
    EXPECT_EQ(reals[0], 0.080406);
    EXPECT_EQ(reals[1], 0.263110);
    EXPECT_EQ(reals[2], 0.5912977);
}

// Field semantics of formatted input: blanks inside a field are ignored, an
// all-blank or missing (short line) field reads 0, Fw.d without a point has d
// implied decimals, exponents may be E, D or a bare sign.
TEST(EditFormatTest, FieldRulesOfFormattedInput) {
    struct Case {
        const char* format;
        const char* line;
        bool ok;
        std::int32_t i;
        double x;
    };
    const Case cases[] = {
        {"(I4,F8.3)", "  12  1.5   ", true, 12, 1.5},
        {"(I4,F8.3)", " 1 2    15", true, 12, 0.015},      // embedded blank; implied decimals
        {"(I4,F8.3)", "  -7", true, -7, 0.0},              // short line: padded with blanks
        {"(I4,F8.3)", "", true, 0, 0.0},                   // all blank
        {"(I4,E10.3)", "   1 1.25E+02", true, 1, 125.0},  // E exponent
        {"(I4,D10.3)", "   1 -2.5D-1 ", true, 1, -0.25},  // D exponent
        {"(I4,F10.3)", "   1  1.5+3", true, 1, 1500.0},   // exponent with a bare sign
        {"(I4,ES10.3)", "   1   +.5", true, 1, 0.5},
        {"(2X,I2,T1,F2.0)", "4 17", true, 17, 4.0},        // tab back to column 1
        {"(I4,F8.3)", " +12    -.5", true, 12, -0.5},       // signs
        {"(I4,F8.3)", "\t 12\t1.25\t", true, 12, 1.25},     // tabs are blanks
        {"(I4,F8.3)", "  -0  1.5 2", true, 0, 1.52},      // a blank inside a real
        {"(I4,F8.3)", "   1   1.5e1", true, 1, 15.0},
        {"(I10,F8.3)", "1234567890   1.000", true, 1234567890, 1.0},  // ten digits
        {"(I10,F8.3)", "2147483648   1.000", false, 0, 0.0},          // beyond int32
        {"(I4,F8.3)", "  Da  1.0", false, 0, 0.0},         // letters in an integer field
        {"(I4,F8.3)", "   1  1.0.5", false, 0, 0.0},       // two decimal points
        {"(I4,F8.3)", "   1      - ", false, 0, 0.0},      // sign without digits
        {"(F4.0,F8.3)", "   1     1.0", false, 0, 0.0},    // real descriptor for the integer
        {"(I4,I8)", "   1       1", false, 0, 0.0},        // integer descriptor for the real
        {"(I4,A4,F4.0)", "   1abcd 1.0", false, 0, 0.0},   // text descriptor for a number
        {"(I4)", "   1   2.0", false, 0, 0.0},             // too few descriptors
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " on \"" + c.line + "\"");
        const auto format = parseEditFormat(c.format);
        ASSERT_TRUE(format);
        std::array<std::int32_t, 1> ints{-1};
        std::array<double, 1> reals{-1.0};
        ASSERT_EQ(readFormattedRecord(*format, c.line, ints, reals), c.ok);
        if (c.ok) {
            EXPECT_EQ(ints[0], c.i);
            EXPECT_DOUBLE_EQ(reals[0], c.x);
        }
    }
}

TEST(EditFormatTest, RejectsMalformedOrUnsupportedFormats) {
    for (const char* text : {"", "I4", "(I4", "(I4,)", "(F8)", "(F8.)", "(2(I4)", "(I4,'x')", "(I4/F8.3)",
                             "(1P,E10.3)", "(0I4)", "(A)"}) {
        EXPECT_FALSE(parseEditFormat(text)) << text;
    }
    EXPECT_TRUE(parseEditFormat("( 2 ( i4 ) , f8.3 )"));  // blanks and lower case are allowed
}

// ---------------------------------------------------------------------------
// Leap-second file

TEST_F(EopTablesTest, LeapFileReadsFixedColumnsAndSkipsHeaderAndBlankLines) {
    const auto file = dir_ / "leap.txt";
    test::writeFile(file,
                    "# TAI-UTC steps\n"
                    " YEAR M D  TAI-UTC\n"
                    " 1972 1 1  10\n"
                    "\n"
                    " 2017 1 1  37\r\n");
    readLeapFile(file.string());
    ASSERT_EQ(pendingCode(), 0);
    const EopTables& t = eopTables();
    ASSERT_EQ(t.leapCount, 2);
    EXPECT_TRUE(t.leapLoaded);
    EXPECT_EQ(t.leap[0].year, 1972);
    EXPECT_EQ(t.leap[0].taiMinusUtc, 10);
    EXPECT_EQ(t.leap[0].mjd, 41317.0);  // 1972-01-01 (IERS Bulletin C)
    EXPECT_EQ(t.leap[1].year, 2017);
    EXPECT_EQ(t.leap[1].month, 1);
    EXPECT_EQ(t.leap[1].day, 1);
    EXPECT_EQ(t.leap[1].taiMinusUtc, 37);
    EXPECT_EQ(t.leap[1].mjd, 57754.0);
    EXPECT_EQ(registeredFileCount(), 0);  // closed again
}

TEST_F(EopTablesTest, LeapFileWithoutRecordsRaises4002NamingTheFile) {
    const auto file = dir_ / "leap.txt";
    test::writeFile(file, "# nothing here\n");
    readLeapFile(file.string());
    EXPECT_EQ(pendingCode(), 4002);
    EXPECT_EQ(callChainState().errFile, file.string());
    EXPECT_FALSE(eopTables().leapLoaded);
}

TEST_F(EopTablesTest, MissingTableFileRaisesTheRegistryErrorNamingTheFile) {
    const auto file = dir_ / "absent.txt";
    readEopFile(file.string());
    EXPECT_EQ(pendingCode(), 4005);
    EXPECT_EQ(callChainState().errFile, file.string());
}

// The default leap file agrees with ERFA's table of TAI-UTC on every step date
// and on the day before it.
TEST_F(EopTablesTest, DefaultLeapFileMatchesErfaOnEveryStep) {
#ifndef NAVLO_HAVE_ERFA
    GTEST_SKIP() << "ERFA is not available";
#else
    setEopRows({{59000.0, 0.0, 0.0, 0.0}});  // both tables loaded: no default reload
    readLeapFile(kDefaultLeapFile);
    ASSERT_EQ(pendingCode(), 0);
    const EopTables& t = eopTables();
    ASSERT_EQ(t.leapCount, 28);
    EXPECT_EQ(t.leap[27].taiMinusUtc, 37);
    for (std::int32_t k = 0; k < t.leapCount; ++k) {
        const LeapEntry& e = t.leap[k];
        double erfaDat = 0.0;
        ASSERT_EQ(eraDat(e.year, e.month, e.day, 0.0, &erfaDat), 0);
        EXPECT_EQ(e.taiMinusUtc, erfaDat) << e.year << "-" << e.month;
        double djm0 = 0.0, djm = 0.0;
        ASSERT_EQ(eraCal2jd(e.year, e.month, e.day, &djm0, &djm), 0);
        EXPECT_EQ(e.mjd, djm);
        if (k > 0) {
            syncLeap(e.mjd - 1e-6);  // just before the step
            EXPECT_EQ(t.currentTaiMinusUtc, e.taiMinusUtc - 1);
        }
    }
#endif
}

// ---------------------------------------------------------------------------
// EOP file

TEST_F(EopTablesTest, EopFileReadsUnderItsFormatLineAndSkipsTheRest) {
    const auto file = dir_ / "eop.txt";
    test::writeFile(file,
                    "2017   1   1  57754   0.080406   0.263110   0.5912977\n"  // before any FORMAT: lost
                    "header FORMAT(3(I4),I7,2(F11.6),F12.7) trailing\n"
                    "######################\n"
                    "      Date      MJD      x          y        UT1-UTC\n"
                    "   \n"
                    "2017   1   2  57755   0.080234   0.263612   0.5901980\n"
                    "    FORMAT(I4,2X,I2,2X,I2,I7,3F10.4)\n"  // replaces the first format
                    "2017  01  03  57756    0.1000    0.2000    0.3000\n");
    readEopFile(file.string());
    ASSERT_EQ(pendingCode(), 0);
    const EopTables& t = eopTables();
    EXPECT_EQ(t.eopFormat, "(I4,2X,I2,2X,I2,I7,3F10.4)");
    ASSERT_EQ(t.eopCount, 2);
    EXPECT_TRUE(t.eopLoaded);
    EXPECT_EQ(t.eop[0].mjd, 57755.0);
    EXPECT_EQ(t.eop[0].xp, 0.080234);
    EXPECT_EQ(t.eop[0].yp, 0.263612);
    EXPECT_EQ(t.eop[0].dut1, 0.5901980);
    EXPECT_EQ(t.eop[1].mjd, 57756.0);
    EXPECT_EQ(t.eop[1].dut1, 0.3);

    // The format stays in force for a later file without a FORMAT line.
    const auto second = dir_ / "eop2.txt";
    test::writeFile(second, "2017  01  04  57757    0.1100    0.2100    0.3100\n");
    readEopFile(second.string());
    ASSERT_EQ(pendingCode(), 0);
    ASSERT_EQ(t.eopCount, 3);
    EXPECT_EQ(t.eop[2].xp, 0.11);
}

TEST_F(EopTablesTest, EopFileWithoutFormatLineRaises4001) {
    const auto file = dir_ / "eop.txt";
    test::writeFile(file, "2017   1   1  57754   0.080406   0.263110   0.5912977\n");
    readEopFile(file.string());
    EXPECT_EQ(pendingCode(), 4001);
    EXPECT_EQ(callChainState().errFile, file.string());
    EXPECT_EQ(eopTables().eopCount, 0);
    EXPECT_FALSE(eopTables().eopLoaded);
}

// The C04 rows of a file parsed independently of the format reader: every
// line that starts with four integers, split at blanks.
std::vector<EopEntry> c04RowsBySplitting(const std::filesystem::path& file) {
    std::vector<EopEntry> rows;
    std::istringstream in(test::readFile(file));
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        int year = 0, month = 0, day = 0, mjd = 0;
        EopEntry e;
        if (line.size() < 4 || !std::isdigit(static_cast<unsigned char>(line[0]))) continue;
        if (fields >> year >> month >> day >> mjd >> e.xp >> e.yp >> e.dut1) {
            e.mjd = mjd;
            rows.push_back(e);
        }
    }
    return rows;
}

// The real series (1962-01-01 to 2024-09-03, 22 892 days) overflows the
// 10000-day table: the first 10000 days are kept, with one warning.
TEST_F(EopTablesTest, RealC04SeriesFillsTheTableWithItsFirstDays) {
    NAVLO_REQUIRE_SHARED_DATA();
    const auto file = test::sharedDataDir() / "eop/eopc04_14_IAU2000.62-now.txt";
    ConsoleCapture console;
    readEopFile(file.string());
    ASSERT_EQ(pendingCode(), 0);
    EXPECT_EQ(console.lines(),
              std::vector<std::string>{
                  "WARNING[adeo]: Size of the EOP table exceeds maximum. No more data will be accepted."});
    const std::vector<EopEntry> rows = c04RowsBySplitting(file);
    ASSERT_EQ(rows.size(), 22892u);
    const EopTables& t = eopTables();
    ASSERT_EQ(t.eopCount, kMaxEopEntries);
    EXPECT_EQ(t.eop[0].mjd, 37665.0);
    for (std::int32_t k = 0; k < t.eopCount; ++k) {
        ASSERT_EQ(t.eop[k].mjd, rows[k].mjd) << k;
        ASSERT_EQ(t.eop[k].xp, rows[k].xp) << k;
        ASSERT_EQ(t.eop[k].yp, rows[k].yp) << k;
        ASSERT_EQ(t.eop[k].dut1, rows[k].dut1) << k;
    }
}

// Rows whose fields change their layout now and then (signs, digits), among
// columns the table does not take, read bit for bit as the split rows.
TEST_F(EopTablesTest, RowsOfChangingLayoutReadAsTheSplitRows) {
    std::string text = "             FORMAT(3(I4),I7,2(F11.6),2(F12.7),2(F11.6))\n";
    std::mt19937_64 random(20261215);
    std::uniform_real_distribution<double> pole(-0.6, 0.6), dut1(-0.9, 0.9), other(-0.01, 0.01);
    char line[160];
    for (int k = 0; k < 400; ++k) {
        const int mjd = 57754 + k;
        std::snprintf(line, sizeof line, "%4d%4d%4d%7d%11.6f%11.6f%12.7f%12.7f%11.6f%11.6f\n", 2017 + k / 365,
                      1 + k % 12, 1 + k % 28, mjd, pole(random) / (k % 7 + 1), pole(random), dut1(random) / (k % 3 + 1),
                      other(random), other(random), other(random));
        text += line;
    }
    const auto file = dir_ / "eop.txt";
    test::writeFile(file, text);
    readEopFile(file.string());
    ASSERT_EQ(pendingCode(), 0);
    const std::vector<EopEntry> rows = c04RowsBySplitting(file);
    ASSERT_EQ(rows.size(), 400u);
    const EopTables& t = eopTables();
    ASSERT_EQ(t.eopCount, 400);
    for (std::int32_t k = 0; k < t.eopCount; ++k) {
        ASSERT_EQ(t.eop[k].mjd, rows[k].mjd) << k;
        ASSERT_EQ(t.eop[k].xp, rows[k].xp) << k;
        ASSERT_EQ(t.eop[k].yp, rows[k].yp) << k;
        ASSERT_EQ(t.eop[k].dut1, rows[k].dut1) << k;
    }
}

// The project's extract (2017-01-01 to 2022-11-29) reads row by row as the
// same days of the reference C04 series.
TEST_F(EopTablesTest, ProjectEopExtractMatchesTheC04SeriesRowByRow) {
    NAVLO_REQUIRE_SHARED_DATA();
    readEopFile(kDefaultEopFile);
    ASSERT_EQ(pendingCode(), 0);
    const EopTables& t = eopTables();
    ASSERT_EQ(t.eopCount, 2159);
    EXPECT_EQ(t.eop[0].mjd, 57754.0);
    EXPECT_EQ(t.eop[t.eopCount - 1].mjd, 59912.0);
    const std::vector<EopEntry> rows =
        c04RowsBySplitting(test::sharedDataDir() / "eop/eopc04_14_IAU2000.62-now.txt");
    ASSERT_FALSE(rows.empty());
    const auto offset = static_cast<std::size_t>(57754.0 - rows.front().mjd);
    ASSERT_GE(rows.size(), offset + t.eopCount);
    for (std::int32_t k = 0; k < t.eopCount; ++k) {
        const EopEntry& c04 = rows[offset + k];
        ASSERT_EQ(t.eop[k].mjd, c04.mjd);
        // Both are copies of the 14 C04 series; allow for re-processing between releases.
        EXPECT_NEAR(t.eop[k].xp, c04.xp, 1e-3) << c04.mjd;
        EXPECT_NEAR(t.eop[k].yp, c04.yp, 1e-3) << c04.mjd;
        EXPECT_NEAR(t.eop[k].dut1, c04.dut1, 1e-3) << c04.mjd;
    }
}

// ---------------------------------------------------------------------------
// Table limits and list setters

TEST_F(EopTablesTest, FullTablesDropEntriesWithOneWarningEach) {
    ConsoleCapture console;
    for (int k = 0; k < kMaxEopEntries + 3; ++k) addEop(50000.0 + k, 0.0, 0.0, 0.0);
    for (int k = 0; k < kMaxLeapEntries + 3; ++k) addLeapSecond(1972 + k, 1, 1, 10 + k);
    EXPECT_EQ(eopTables().eopCount, kMaxEopEntries);
    EXPECT_EQ(eopTables().eop[kMaxEopEntries - 1].mjd, 50000.0 + kMaxEopEntries - 1);
    EXPECT_EQ(eopTables().leapCount, kMaxLeapEntries);
    EXPECT_EQ(console.lines(),
              (std::vector<std::string>{
                  "WARNING[adeo]: Size of the EOP table exceeds maximum. No more data will be accepted.",
                  "WARNING[adls]: Size of the leap second table exceeds maximum. No more data will be accepted."}));
    EXPECT_EQ(pendingCode(), 0);
}

TEST_F(EopTablesTest, ListSettersFillColumnMajorAndEmptyWithZeroRows) {
    setEopRows({{57754.0, 0.1, 0.2, 0.3}, {57755.0, 0.4, 0.5, 0.6}});
    setLeapRows({{2015, 7, 1, 36}, {2017, 1, 1, 37}});
    const EopTables& t = eopTables();
    ASSERT_EQ(t.eopCount, 2);
    EXPECT_EQ(t.eop[1].mjd, 57755.0);
    EXPECT_EQ(t.eop[1].xp, 0.4);
    EXPECT_EQ(t.eop[1].dut1, 0.6);
    ASSERT_EQ(t.leapCount, 2);
    EXPECT_EQ(t.leap[0].mjd, 57204.0);
    EXPECT_EQ(t.leap[1].taiMinusUtc, 37);
    EXPECT_TRUE(t.eopLoaded && t.leapLoaded);

    ConsoleCapture console;
    const std::vector<double> ignored{1.0, 2.0};
    setEopList(0, std::span<const double>(ignored));
    setLeapList(0);
    EXPECT_EQ(t.eopCount, 0);
    EXPECT_EQ(t.leapCount, 0);
    EXPECT_FALSE(t.eopLoaded || t.leapLoaded);
    EXPECT_EQ(console.lines(),
              std::vector<std::string>{"WARNING[reop]: The explicit EOP list will be ignored regardlessly when n=0."});
}

// ---------------------------------------------------------------------------
// EOP lookup

TEST_F(EopTablesTest, SyncEopInterpolatesAndSetsRates) {
    setEopRows({{59000.0, 0.10, 0.30, -0.20}, {59001.0, 0.12, 0.27, -0.21}, {59002.0, 0.15, 0.25, -0.23}});
    setLeapRows({{2017, 1, 1, 37}});
    syncEop(59001.25);
    ASSERT_EQ(pendingCode(), 0);
    const CurrentEop& e = currentEop();
    EXPECT_NEAR(e.xp, 0.1275 * kArcsec, 1e-18);
    EXPECT_NEAR(e.yp, 0.265 * kArcsec, 1e-18);
    EXPECT_NEAR(e.dut1, -0.215, 1e-15);
    EXPECT_NEAR(e.xpRate, 0.03 * kArcsec, 1e-18);
    EXPECT_NEAR(e.ypRate, -0.02 * kArcsec, 1e-18);
    EXPECT_NEAR(e.dut1Rate, -0.02, 1e-15);
}

TEST_F(EopTablesTest, SyncEopAtTableEndsAndBeyond) {
    setEopRows({{59000.0, 0.10, 0.30, -0.20}, {59001.0, 0.12, 0.27, -0.21}, {59002.0, 0.15, 0.25, -0.23}});
    setLeapRows({{2017, 1, 1, 37}});
    // Exactly on the last entry: inside the table (pair found by the search).
    syncEop(59002.0);
    ASSERT_EQ(pendingCode(), 0);
    EXPECT_NEAR(currentEop().xp, 0.15 * kArcsec, 1e-18);
    EXPECT_NEAR(currentEop().dut1, -0.23, 1e-15);
    EXPECT_NEAR(currentEop().xpRate, 0.03 * kArcsec, 1e-18);
    // Exactly on the first entry.
    syncEop(59000.0);
    EXPECT_NEAR(currentEop().yp, 0.30 * kArcsec, 1e-18);
    EXPECT_NEAR(currentEop().ypRate, -0.03 * kArcsec, 1e-18);
    // One day after the end: zero values, rates kept from the last lookup.
    syncEop(59003.0);
    ASSERT_EQ(pendingCode(), 0);
    EXPECT_EQ(currentEop().xp, 0.0);
    EXPECT_EQ(currentEop().yp, 0.0);
    EXPECT_EQ(currentEop().dut1, 0.0);
    EXPECT_NEAR(currentEop().ypRate, -0.03 * kArcsec, 1e-18);
    // Without zeroing, an epoch outside the table is an error.
    eopTables().zeroOutsideRange = false;
    syncEop(58999.5);
    EXPECT_EQ(pendingCode(), 3005);
}

TEST_F(EopTablesTest, SyncEopFindsThePairInATableWithGaps) {
    setEopRows({{59000.0, 0.0, 0.0, 0.0}, {59010.0, 1.0, 2.0, 3.0}, {59011.0, 2.0, 2.0, 3.0}});
    setLeapRows({{2017, 1, 1, 37}});
    syncEop(59005.0);  // the day-count guess points past the table
    EXPECT_NEAR(currentEop().xp, 0.5 * kArcsec, 1e-18);
    EXPECT_NEAR(currentEop().dut1, 1.5, 1e-15);
    EXPECT_NEAR(currentEop().dut1Rate, 0.3, 1e-15);
}

TEST_F(EopTablesTest, SyncEopWithRepeatedDayRaises1008) {
    setEopRows({{59000.0, 0.1, 0.2, 0.3}, {59000.0, 0.1, 0.2, 0.3}});
    setLeapRows({{2017, 1, 1, 37}});
    syncEop(59000.0);
    EXPECT_EQ(pendingCode(), 1008);
}

TEST_F(EopTablesTest, FirstLookupLoadsBothDefaultFilesAndAppends) {
    setLeapRows({{1972, 1, 1, 10}});  // the EOP table is still empty
    syncLeap(59000.0);
    ASSERT_EQ(pendingCode(), 0);
    const EopTables& t = eopTables();
    EXPECT_EQ(t.leapCount, 1 + 28);  // the default file is appended to the list
    EXPECT_EQ(t.eopCount, 2159);
    EXPECT_EQ(t.currentTaiMinusUtc, 37);
    // 2020-01-01 row of the C04 series: x 0.076609", y 0.282358", UT1-UTC -0.1771222 s.
    syncEop(58849.0);
    EXPECT_NEAR(currentEop().xp, 0.076609 * kArcsec, 1e-18);
    EXPECT_NEAR(currentEop().yp, 0.282358 * kArcsec, 1e-18);
    EXPECT_NEAR(currentEop().dut1, -0.1771222, 1e-12);
}

// Without the data folder the first lookup leaves the registry's error pending,
// naming the default file; the run ends at the next check-in.
TEST_F(EopTablesTest, FirstLookupWithoutDataFolderNamesTheMissingFile) {
    const auto saved = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
    syncEop(59000.0);
    std::filesystem::current_path(saved);
    EXPECT_EQ(pendingCode(), 4005);
    EXPECT_EQ(callChainState().errFile, std::string(kDefaultEopFile));
    EXPECT_EQ(callingChainText(), "syne>eint>seop.");  // opfi checks out after raising
    ConsoleCapture console;
    EXPECT_THROW(checkIn("next"), RunStop);
    EXPECT_NE(console.text().find(" - File: NAVLO/files//EOP20170101_20230426.txt"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Leap-second lookup

TEST_F(EopTablesTest, SyncLeapAtStepDatesAndAfterTheLastStep) {
    setEopRows({{59000.0, 0.0, 0.0, 0.0}});
    setLeapRows({{2012, 7, 1, 35}, {2015, 7, 1, 36}, {2017, 1, 1, 37}});
    struct Case {
        double mjd;
        std::int32_t taiMinusUtc;
        std::int32_t index;
    };
    for (const Case& c : {Case{56109.0, 35, 1}, Case{57203.999, 35, 1}, Case{57204.0, 36, 2},
                          Case{57754.0, 37, 3}, Case{70000.0, 37, 3}}) {
        syncLeap(c.mjd);
        ASSERT_EQ(pendingCode(), 0);
        EXPECT_EQ(eopTables().currentTaiMinusUtc, c.taiMinusUtc) << c.mjd;
        EXPECT_EQ(eopTables().currentLeapIndex, c.index) << c.mjd;
    }
    syncLeap(56108.5);
    EXPECT_EQ(pendingCode(), 3004);
}

TEST_F(EopTablesTest, SyncLeapOnAnEmptyTableRaises3012) {
    setEopRows({{59000.0, 0.0, 0.0, 0.0}});
    // Mark the leap table loaded but empty: the lookup must not read it.
    eopTables().leapLoaded = true;
    syncLeap(59000.0);
    EXPECT_EQ(pendingCode(), 3012);
}

// ---------------------------------------------------------------------------
// Linear interpolation

TEST_F(EopTablesTest, LinearInterpolateInsideAndOutsideTheNodes) {
    ConsoleCapture console;
    EXPECT_DOUBLE_EQ(linearInterpolate(1.0, 10.0, 3.0, 20.0, 2.5), 17.5);
    EXPECT_DOUBLE_EQ(linearInterpolate(3.0, 20.0, 1.0, 10.0, 3.0), 20.0);  // nodes in either order
    EXPECT_TRUE(console.text().empty());
    EXPECT_DOUBLE_EQ(linearInterpolate(1.0, 10.0, 3.0, 20.0, 4.0), 25.0);
    EXPECT_EQ(console.lines(),
              std::vector<std::string>{
                  "WARNING[dlin]: Given x to interpolate is not between the nodes. Going to extrapolate."});
    EXPECT_EQ(pendingCode(), 0);
    EXPECT_EQ(linearInterpolate(59000.0, 1.0, 59000.0 * (1 + 1e-12), 2.0, 59000.0), 0.0);
    EXPECT_EQ(pendingCode(), 1008);
}

}  // namespace
}  // namespace navlo
