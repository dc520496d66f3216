#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "objects/ephemeris_file.hpp"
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

}  // namespace
}  // namespace navlo
