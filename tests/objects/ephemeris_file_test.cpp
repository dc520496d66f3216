#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "objects/ephemeris_file.hpp"
#include "objects/satellite.hpp"
#include "test_support.hpp"

namespace navlo {
namespace {

namespace fs = std::filesystem;

const std::string kGood = "60808 0 7000 0 0 0 7.5 0\n";

// Four records of which the second is `bad`.
std::string withSecondLine(const std::string& bad) {
    return kGood + bad + "\n60808 120 7000 900 0 -1 7.4 0\n60808 180 6990 1350 0 -1.5 7.4 0\n";
}

// Console text with lines that the writer wrapped at 80 characters joined again.
std::string unwrapped(const std::string& text) {
    std::string joined;
    std::size_t previousLength = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(pos, end - pos);
        if (previousLength == 80 && !joined.empty()) {
            joined.pop_back();  // the line end of the full line
            joined += line.substr(1);
        } else {
            joined += line;
        }
        joined += '\n';
        previousLength = line.size();
        pos = end + 1;
    }
    return joined;
}

TEST(EphemerisFileText, FaultyRecordsAreRefusedNamingTheFileRecordAndLine) {
    const struct {
        const char* name;
        std::string text;
        const char* fault;
    } cases[] = {
        {"NaN position", withSecondLine("60808 60 NaN 450 0 -0.5 7.5 0"),
         "record 2 (line 2) holds a value that is not a finite number."},
        {"infinite velocity", withSecondLine("60808 60 7000 450 0 -0.5 -Inf 0"),
         "record 2 (line 2) holds a value that is not a finite number."},
        {"infinite seconds", withSecondLine("60808 inf 7000 450 0 -0.5 7.5 0"), "not a finite number"},
        {"overflowing exponent", withSecondLine("60808 60 7000 1d400 0 -0.5 7.5 0"), "not a finite number"},
        {"at the geocentre", withSecondLine("60808 60 0 0 0 -0.5 7.5 0"),
         "record 2 (line 2): position inside the Earth (0.000 km from its centre)."},
        {"just below the polar radius", withSecondLine("60808 60 0 0 6356.7 -0.5 7.5 0"), "inside the Earth"},
        {"beyond a million km", withSecondLine("60808 60 1000000.1 0 0 -0.5 7.5 0"),
         "record 2 (line 2): position beyond 1000000 km (1000000.100 km)."},
        {"two records on one line",
         withSecondLine("60808 60 7000 450 0 -0.5 7.5 0 60808 90 7000 600 0 -0.6 7.5 0"),
         "record 2 (line 2) holds more than eight numbers (one record per line)."},
        {"a ninth number", withSecondLine("60808 60 7000 450 0 -0.5 7.5 0 1"), "more than eight numbers"},
        {"text after eight numbers", withSecondLine("60808 60 7000 450 0 -0.5 7.5 0 km"), "more than eight numbers"},
        {"seven numbers", withSecondLine("60808 60 7000 450 0 -0.5 7.5"), "record 2 (line 2) holds fewer than eight"},
        {"slash before the eighth", withSecondLine("60808 60 7000 450 0 -0.5 7.5 / 0"), "fewer than eight"},
        {"empty item between commas", withSecondLine("60808,,60 7000 450 0 -0.5 7.5 0"),
         "record 2 (line 2) holds \"\", which is not a number."},
        {"decimal comma", withSecondLine("60808 60 7000,5 450 0 -0.5 7.5 0 0"), "more than eight numbers"},
        {"binary junk", withSecondLine(std::string("60808 60 7") + '\0' + '\x01' + " 450 0 -0.5 7.5 0"),
         "holds \"7??\", which is not a number."},
        {"blank lines counted", kGood + "\n\n" + "60808 60 7000 450 0 -0.5 7.5\n", "record 2 (line 4)"},
        {"repeated epoch", kGood + kGood, "the epoch of record 2 is not later than that of record 1 (line 2)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string console = unwrapped(test::consoleOfStop([&] { parseEphemerisText(c.text, "sat.txt"); }));
        EXPECT_EQ(console.rfind(" error @subroutine readEph.\n ephemeris file \"sat.txt\"\n", 0), 0u) << console;
        EXPECT_NE(console.find(c.fault), std::string::npos) << console;
    }
}

TEST(EphemerisFileText, ReadsTheFreeFormatRecordsAsWritten) {
    const std::string text =
        "60808 0 7000 0 0 0 7.5 0\r\n"
        "\t\n"
        "60808,60, 6.999D3 450 10 -0.5 7.49 0.01 / comment\n"
        "  60808.5   0.25   -7000   1e2   +3.   .5   -7.5d0   0  ";  // no line end at the end
    const EphemerisFileRecords records = parseEphemerisText(text, "sat.txt");
    ASSERT_EQ(records.count, 3);
    const std::vector<double> expected = {60808, 0,  7000, 0,   0,   0,   7.5,  0,
                                          60808, 60, 6999, 450, 10,  -0.5, 7.49, 0.01,
                                          60808.5, 0.25, -7000, 100, 3, 0.5, -7.5, 0};
    // Decimal texts convert to the nearest double, exactly as the compiler reads the literals.
    EXPECT_EQ(records.values, expected);
}

TEST(EphemerisFileText, ConversionIsCorrectlyRounded) {
    // Texts whose nearest double a naive digit-by-digit conversion misses.
    const struct {
        const char* text;
        double value;
    } cases[] = {{"7000.000000000001", 7000.000000000001},
                 {"0.1", 0.1},
                 {"2.2250738585072011e-308", 2.2250738585072011e-308},
                 {"9007199254740993", 9007199254740992.0},  // halfway: ties to even
                 {"7.49D0", 7.49},
                 {"6378.1363d-0", 6378.1363}};
    for (const auto& c : cases) {
        const std::string line = "60808 " + std::string(c.text) + " 7000 0 0 0 7.5 0\n";
        const EphemerisFileRecords records = parseEphemerisText(line, "sat.txt");
        EXPECT_EQ(records.values[1], c.value) << c.text;
    }
}

// Most lines of a file repeat the layout of the line before and are read by
// it; every value is still strtod's, where the layout changes (a sign, a
// digit more), where a line of the same layout leaves the exact case, and on
// lines of other forms between them.
TEST(EphemerisFileText, LinesOfARepeatedLayoutAreReadAsStrtodReadsThem) {
    std::string text;
    std::vector<std::string> tokens;
    const auto addLine = [&](const std::string& line) {
        text += line + "\n";
        std::istringstream words(line);
        for (std::string word; words >> word;) tokens.push_back(word);
    };
    char line[256];
    for (int k = 0; k < 3000; ++k) {
        const double u = 0.0011 * 10.0 * k;
        std::snprintf(line, sizeof line, "%d %.6f %.9f %.9f %.9f %.12f %.12f %.12f", 60808 + k / 8640,
                      std::fmod(10.0 * k, 86400.0), 6878.1363 * std::cos(u), -837.6 * std::sin(u),
                      6826.9 * std::sin(u), -7.6 * std::sin(u), -0.92 * std::cos(u), 7.55 * std::cos(u));
        addLine(line);
    }
    // Days of 17 digits: the second line has the layout of the first but
    // leaves the exact case (digits beyond 2^53, where digits / 100 would
    // round twice), the third is of another form.
    addLine("100000000000000.00 0.5 7000.25 -1.5 0.125 1.5 -7.5 0.25");
    addLine("942013855417080.82 0.5 7000.25 -1.5 0.125 1.5 -7.5 0.25");
    addLine("942013855417081.82 0.5e0 7000.25 -1.5 0.125 1.5 -7.5 0.25");
    const EphemerisFileRecords records = parseEphemerisText(text, "sat.txt");
    ASSERT_EQ(records.values.size(), tokens.size());
    for (std::size_t n = 0; n < tokens.size(); ++n) {
        ASSERT_EQ(records.values[n], std::strtod(tokens[n].c_str(), nullptr)) << tokens[n] << " (number " << n << ")";
    }
}

TEST(EphemerisFileOnDisk, OnlyRegularFilesAreRead) {
    test::TempDir dir;
    fs::create_directory(dir / "folder");
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    const struct {
        std::string path;
        const char* fault;
    } cases[] = {{(dir / "folder").string(), "is not a regular file."},
                 {(dir / "fifo").string(), "is not a regular file."},
                 {"/dev/zero", "is not a regular file."},
                 {(dir / "none.txt").string(), "does not exist."}};
    for (const auto& c : cases) {
        const std::string console = test::consoleOfStop([&] { readEphemerisFile(c.path); });
        EXPECT_NE(console.find(c.fault), std::string::npos) << c.path << ": " << console;
    }
    test::writeFile(dir / "eph.txt", withSecondLine("60808 60 7000 450 0 -0.5 7.5 0"));
    EXPECT_EQ(readEphemerisFile((dir / "eph.txt").string()).count, 4);
}

// A file of `count` records every 10 s from MJD 60808 0 s, longer than the
// windowed read's minimum; `blankEvery` > 0 puts a blank line after every such
// record, `replaced` swaps in a line for record `replacedIndex`.
std::string longFile(int count, int blankEvery = 0, int replacedIndex = -1, const std::string& replaced = "") {
    std::string text;
    char line[160];
    for (int k = 0; k < count; ++k) {
        const double u = 1.1e-3 * 10.0 * k;
        const double day = 60808 + (10 * k) / 86400, sec = (10 * k) % 86400;
        std::snprintf(line, sizeof line, "%5.0f %8.1f %16.6f %16.6f %16.6f %12.9f %12.9f %12.9f\n", day, sec,
                      6900.0 * std::cos(u), 6900.0 * std::sin(u), 10.0, -7.6 * std::sin(u), 7.6 * std::cos(u), 0.0);
        text += k == replacedIndex ? replaced + "\n" : std::string(line);
        if (blankEvery > 0 && k % blankEvery == 0) text += "   \n";
    }
    return text;
}

// The windowed read gives the records of the whole read from `margin` before
// the span's first epoch to `margin` past its last (fewer at the file's ends),
// whatever the blank lines; it gives nothing when the span leaves the file,
// the file is short, or a line it reads is faulty (the whole read then names
// the fault); a faulty line outside the window is not read.
TEST(EphemerisFileOnDisk, WindowedReadTakesTheRecordsAroundTheSpan) {
    test::TempDir dir;
    const int count = 20000;  // 10 s records over 2.3 days, about 1.9 MB
    test::writeFile(dir / "plain.txt", longFile(count));
    test::writeFile(dir / "blanks.txt", longFile(count, 7));
    test::writeFile(dir / "short.txt", longFile(2000));
    test::writeFile(dir / "far_fault.txt", longFile(count, 0, 30, "60808 300 NaN 0 0 0 7.5 0"));
    test::writeFile(dir / "near_fault.txt", longFile(count, 0, 10001, "60808 oops 7000 0 0 0 7.5 0"));
    ASSERT_GT(fs::file_size(dir / "plain.txt"), kWindowedReadMinBytes);
    const EphemerisFileRecords whole = readEphemerisFile((dir / "plain.txt").string());
    ASSERT_EQ(whole.count, count);
    const std::int32_t margin = 8;
    struct Case {
        const char* file;
        EpochOfRecord first, last;
        int firstRecord, lastRecord;  // expected window (whole-file indices); -1: no window
    };
    const Case cases[] = {
        {"plain.txt", {60808, 100000.0}, {60809, 20000.0}, 10000 - margin, 10640 + margin},  // on records
        {"plain.txt", {60808, 100003.5}, {60808, 100004.5}, 10000 - margin, 10001 + margin},  // between them
        {"blanks.txt", {60808, 100003.5}, {60809, 20000.0}, 10000 - margin, 10640 + margin},
        {"plain.txt", {60808, 0.0}, {60808, 35.0}, 0, 4 + margin},                          // the first record
        {"plain.txt", {60808, 20.0}, {60808, 50.0}, 0, 5 + margin},                         // near it
        {"plain.txt", {60810, 27180.0}, {60810, 27190.0}, count - 2 - margin, count - 1},  // the last record
        {"plain.txt", {60810, 27180.0}, {60810, 27190.1}, -1, -1},                          // past it
        {"plain.txt", {60807, 86399.0}, {60808, 100.0}, -1, -1},                            // before the first
        {"short.txt", {60808, 100.0}, {60808, 200.0}, -1, -1},
        {"far_fault.txt", {60808, 100003.5}, {60809, 20000.0}, 10000 - margin, 10640 + margin},
        {"near_fault.txt", {60808, 100003.5}, {60809, 20000.0}, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.first.sec));
        const auto window = readEphemerisFileWindow((dir / c.file).string(), c.first, c.last, margin);
        if (c.firstRecord < 0) {
            EXPECT_FALSE(window.has_value());
            continue;
        }
        ASSERT_TRUE(window.has_value());
        ASSERT_EQ(window->count, c.lastRecord - c.firstRecord + 1);
        const auto from = whole.values.begin() + static_cast<std::ptrdiff_t>(c.firstRecord) * kEphemerisFileColumns;
        EXPECT_TRUE(std::equal(window->values.begin(), window->values.end(), from));
    }
    // The whole read names the fault the windowed read stepped back from.
    const std::string console = test::consoleOfStop([&] { readEphemerisFile((dir / "near_fault.txt").string()); });
    EXPECT_NE(console.find("record 10002 (line 10002)"), std::string::npos) << console;
}

// A satellite's windowed load reads each record straight into its store; the
// store is bit for bit the one the window's table gives through
// setEphFromFile, and a window that cannot be read leaves the store empty
// (whatever it held) for the whole read to take over.
TEST(EphemerisFileOnDisk, WindowedLoadFillsTheStoreAsTheTableWould) {
    test::TempDir dir;
    test::writeFile(dir / "blanks.txt", longFile(20000, 7));
    test::writeFile(dir / "near_fault.txt", longFile(20000, 0, 10001, "60808 oops 7000 0 0 0 7.5 0"));
    const std::int32_t margin = 8;
    const EpochOfRecord first{60808, 100003.5}, last{60809, 20000.0};
    const std::string blanks = (dir / "blanks.txt").string();

    auto table = readEphemerisFileWindow(blanks, first, last, margin);
    ASSERT_TRUE(table.has_value());
    TYPE_SATELLITE fromTable, direct;
    fromTable.setEphFromFile(std::move(*table), blanks);
    ASSERT_TRUE(direct.readEphWindow(blanks, first, last, margin));
    ASSERT_EQ(direct.nEph_, fromTable.nEph_);
    ASSERT_EQ(direct.ephemeris.size(), fromTable.ephemeris.size());
    EXPECT_EQ(direct.eleType, fromTable.eleType);
    EXPECT_EQ(direct.interpolationPoints, fromTable.interpolationPoints);
    for (std::size_t k = 0; k < direct.ephemeris.size(); ++k) {
        const TYPE_EPHEMERIS& a = direct.ephemeris[k];
        const TYPE_EPHEMERIS& b = fromTable.ephemeris[k];
        ASSERT_EQ(a.t.tType, b.t.tType) << k;
        ASSERT_EQ(std::memcmp(&a.t.day, &b.t.day, sizeof(double)), 0) << k;
        ASSERT_EQ(std::memcmp(&a.t.sec, &b.t.sec, sizeof(double)), 0) << k;
        ASSERT_EQ(std::memcmp(&a.t.mjd, &b.t.mjd, sizeof(double)), 0) << k;
        ASSERT_EQ(std::memcmp(a.state.data(), b.state.data(), sizeof a.state), 0) << k;
    }
    const TYPE_T middle = direct.ephemeris[300].t;
    const State6 expected = fromTable.getPV(middle);
    EXPECT_EQ(std::memcmp(direct.getPV(middle).data(), expected.data(), sizeof expected), 0);

    EXPECT_FALSE(direct.readEphWindow((dir / "near_fault.txt").string(), first, last, margin));
    EXPECT_TRUE(direct.ephemeris.empty());
    EXPECT_EQ(direct.nEph_, 0);
}

}  // namespace
}  // namespace navlo
