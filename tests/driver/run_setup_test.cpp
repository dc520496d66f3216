/*
 * Tests the observation program's argument handling inside the test process, through setUpRun, the
 * free-format readers and epochCount. setUpRun parses the command line in order, echoes the
 * parameters, checks the ephemeris file and builds the epoch series; on any failure it stops with
 * an exit status and a console message. test::consoleOfStop catches such a stop and yields the
 * console text, and test::ConsoleCapture watches the runs that succeed. The fixture writes a
 * one-record ephemeris file into a fresh temporary folder before each test, so each failure comes
 * from the argument that the test spoils.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diagnostics/run_stop.hpp"
#include "driver/run_setup.hpp"
#include "test_support.hpp"

namespace navlo {
namespace {

using Args = std::vector<std::string>;

// Index 0 is the program name, so indices 1 to 10 are the numeric parameters, 11 the ephemeris
// name and 12 the output name; the numbers are those of the usage text's example.
Args exampleArgs(const std::string& ephemerisFile) {
    return {"observation", "60808", "30", "60809", "108", "30", "20", "16", "10", "0", "0", ephemerisFile,
            "./obsData.txt"};
}

// Runs the set-up expecting a stop; returns the console text and checks the exit status.
std::string setUpExpectingStop(const Args& args, int expectedStatus) {
    return test::consoleOfStop([&] { setUpRun(args); }, expectedStatus);
}

// Each test gets its own TempDir. The ephemeris record in it lets the file check pass, so a
// failing test fails on its arguments.
class RunSetupTest : public ::testing::Test {
protected:
    void SetUp() override { test::writeFile(ephemeris_, "60808 0 7000 0 0 0 7.5 0\n"); }
    test::TempDir dir_;
    // This initialiser runs after dir_ is built, because members are built in declaration order;
    // dir_ must stay declared first.
    std::string ephemeris_ = (dir_ / "satEph.txt").string();
};

// The expected usage text, broken inside words at 80 columns as the console writes it (the first
// line is exactly 80 characters, hence "solarDis"/"tance" and "obsDat"/"a.txt"); each continuation
// line starts with a blank.
const char* const kUsage =
    " Usage: ./program ts step te longitude latitude altitude obsType minEle solarDis\n"
    " tance lunarDistance fnEph [fnData]\n"
    " Parameters:\n"
    "   ts - Initial time (MJD)\n"
    "   step - Time step (seconds)\n"
    "   te - End time (MJD)\n"
    "   longitude - Observer longitude (degrees)\n"
    "   latitude - Observer latitude (degrees)\n"
    "   altitude - Observer altitude (meters)\n"
    "   obsType - Observation type (integer)\n"
    "   minEle - Minimum elevation angle (degrees)\n"
    "   solarDistance - Minimum angular distance from Sun (degrees)\n"
    "   lunarDistance - Minimum angular distance from Moon (degrees)\n"
    "   fnEph - Satellite ephemeris filename\n"
    "   fnData - Observation data output filename (optional)\n"
    " Example: ./observation 60808 30 60809 108 30 20 16 10 0 0 ./satEph.txt ./obsDat\n"
    " a.txt\n";

TEST_F(RunSetupTest, TenArgumentsPrintOnlyTheUsageText) {
    Args args = exampleArgs(ephemeris_);
    // resize(11) keeps the program name and the ten numbers but drops both file names; the whole
    // output must then be the usage text and nothing else.
    args.resize(11);
    EXPECT_EQ(setUpExpectingStop(args, kExitUsageError), kUsage);
}

TEST_F(RunSetupTest, EachUnparsableArgumentStopsWithItsOwnMessage) {
    // Each case spoils one argument of an otherwise valid line, position being the argv index. The
    // values probe the parser: an empty string, a doubled sign, a lone point, an exponent without
    // digits, a fraction where an integer is wanted, blanks only and a leading comma.
    const struct {
        int position;
        const char* value;
        const char* message;
    } cases[] = {
        {1, "", "Error: Unable to parse initial time parameter"},
        {2, "abc", "Error: Unable to parse time step parameter"},
        {3, "x60809", "Error: Unable to parse end time parameter"},
        {4, "--1", "Error: Unable to parse longitude parameter"},
        {5, ".", "Error: Unable to parse latitude parameter"},
        {6, "1e", "Error: Unable to parse altitude parameter"},
        {7, "16.5", "Error: Unable to parse observation type parameter"},
        {8, "ten", "Error: Unable to parse minimum elevation parameter"},
        {9, "   ", "Error: Unable to parse solar distance parameter"},
        {10, ",5", "Error: Unable to parse lunar distance parameter"},
    };
    for (const auto& c : cases) {
        Args args = exampleArgs(ephemeris_);
        args[c.position] = c.value;
        // Equality with the bare message, a leading blank and a newline shows that no parameter
        // echo comes before a parse error.
        EXPECT_EQ(setUpExpectingStop(args, kExitUsageError), " " + std::string(c.message) + "\n") << c.position;
    }
}

// Arguments 1 and 2 are both bad, yet only the initial time is reported: parsing goes in argument
// order and stops at the first failure.
TEST_F(RunSetupTest, OnlyTheFirstBadArgumentIsReported) {
    Args args = exampleArgs(ephemeris_);
    args[2] = "abc";
    args[1] = "xyz";
    EXPECT_EQ(setUpExpectingStop(args, kExitUsageError), " Error: Unable to parse initial time parameter\n");
}

// A value ends at a blank, comma or slash, and leading blanks are skipped ("  30/7" gives 30). The
// letter d serves as an exponent like e ("3.0d1" gives 30), and a leading sign or point or a
// trailing point is accepted.
TEST(FreeFormatArgument, ReadsTheFirstValueUpToABlankCommaOrSlash) {
    const struct {
        const char* text;
        double value;
    } cases[] = {{"30", 30}, {"30,abc", 30}, {"30 more text", 30}, {"  30/7", 30}, {"3.0d1", 30},
                 {"+3E1", 30}, {".5", 0.5}, {"-2.", -2}, {"60808.3", 60808.3}};
    for (const auto& c : cases) {
        const auto value = readFreeFormatDouble(c.text);
        ASSERT_TRUE(value.has_value()) << c.text;
        EXPECT_EQ(*value, c.value) << c.text;
    }
    EXPECT_EQ(readFreeFormatInteger("16,x"), 16);
    EXPECT_EQ(readFreeFormatInteger("-7"), -7);
    // 2147483648 is one more than the largest 32-bit int, so it is refused rather than wrapped; an
    // exponent form such as 1e3 is not read as an integer.
    EXPECT_FALSE(readFreeFormatInteger("2147483648").has_value());
    EXPECT_FALSE(readFreeFormatInteger("1e3").has_value());
}

TEST_F(RunSetupTest, MissingEphemerisFileStopsAfterTheEchoWithStatusOne) {
    const std::string missing = (dir_ / "none.txt").string();
    const std::string text = setUpExpectingStop(exampleArgs(missing), kExitRunError);
    EXPECT_NE(text.find(" Output file:./obsData.txt\n"), std::string::npos);
    const std::string error = " Error: Ephemeris file does not exist -";
    // The prefix " Error: Ephemeris file does not exist -" is 39 characters. A name of up to 41
    // characters still fits the 80-column line and follows the dash directly; a longer one moves
    // to a new line that starts with a blank.
    const std::string expectedTail = missing.size() <= 41 ? error + missing + "\n" : error + "\n " + missing + "\n";
    ASSERT_GE(text.size(), expectedTail.size());
    // Only the end of the text is compared, because the parameter echo, including the output-file
    // line, comes before the error.
    EXPECT_EQ(text.substr(text.size() - expectedTail.size()), expectedTail);
    EXPECT_EQ(text.find("Processing started..."), std::string::npos);
}

TEST_F(RunSetupTest, ExampleArgumentsEchoAndBuildTheSeries) {
    test::ConsoleCapture console;
    const RunSetup setup = setUpRun(exampleArgs(ephemeris_));
    // The echo prints reals in a fixed wide format and wraps at 80 columns. The comparison ends at
    // "Ephemeris file:" because the path after it depends on the temporary folder.
    const std::string expectedStart =
        " Time range:    60808.0000000000      to   60809.0000000000      MJD, Step:\n"
        "   30.0000000000000      seconds\n"
        " Observer location: Longitude=   108.000000000000      deg, Latitude=\n"
        "   30.0000000000000      deg, Altitude=   20.0000000000000      m\n"
        " Observation conditions: Type=          16 , Min. Elevation=\n"
        "   10.0000000000000      deg\n"
        " Ephemeris file:";
    EXPECT_EQ(console.text().substr(0, expectedStart.size()), expectedStart);
    EXPECT_NE(console.text().find(" Output file:./obsData.txt\n Processing started...\n"), std::string::npos);
    // One day at 30 s gives 86400 / 30 = 2880 epochs. The last one is 2879 × 30 = 86370 s into day
    // 60808, so the end time 60809.0 is itself not an epoch.
    EXPECT_EQ(setup.series.n, 2880);
    EXPECT_EQ(setup.series.last.day, 60808.0);
    EXPECT_EQ(setup.series.last.sec, 86370.0);
    EXPECT_EQ(setup.start.tType, 1);
    EXPECT_TRUE(setup.parameters.hasOutputName);
}

TEST_F(RunSetupTest, ElevenArgumentsWriteNoOutputLineAndMoreThanTwelveIgnoreTheRest) {
    Args eleven = exampleArgs(ephemeris_);
    // pop_back drops the output name, which leaves eleven arguments after the program name.
    eleven.pop_back();
    {
        test::ConsoleCapture console;
        const RunSetup setup = setUpRun(eleven);
        EXPECT_EQ(console.text().find("Output file:"), std::string::npos);
        EXPECT_FALSE(setup.parameters.hasOutputName);
    }
    Args fourteen = exampleArgs(ephemeris_);
    fourteen.push_back("extra1");
    fourteen.push_back("extra2");
    test::ConsoleCapture console;
    // Arguments after the twelfth are ignored, and argument 12 is still taken as the output name.
    const RunSetup setup = setUpRun(fourteen);
    EXPECT_EQ(setup.parameters.fnData, "./obsData.txt");
}

TEST(EpochCount, TruncatesTowardZero) {
    // (60809 − 60808) × 86400 / 30 gives 2880 exactly, so truncation makes no difference here.
    EXPECT_EQ(epochCount(60808.0, 60809.0, 30.0), 2880);
    // the quotient evaluates to 431.99999999... and is truncated, not rounded
    EXPECT_EQ(epochCount(60808.3, 60808.6, 60.0), 431);
}

// Each case must fail as a usage error: an empty or reversed span, a step that is zero, negative
// or NaN, a time that is not finite, and too many epochs. With 70000 − 60808 = 9192 days at a step
// of 1e-9 s, that is about 7.9e17 epochs, far above INT_MAX.
TEST_F(RunSetupTest, SpansWithoutEpochsAndBadStepsAreArgumentErrors) {
    const struct {
        const char* ts;
        const char* step;
        const char* te;
        const char* messageStart;
    } cases[] = {
        {"60808", "30", "60808", " Error: Time range gives no epoch"},
        {"60809", "30", "60808", " Error: Time range gives no epoch"},
        {"60808", "0", "60809", " Error: Time step must be a positive finite number"},
        {"60808", "-30", "60809", " Error: Time step must be a positive finite number"},
        {"60808", "NaN", "60809", " Error: Time step must be a positive finite number"},
        {"Infinity", "30", "60809", " Error: Initial and end times must be finite"},
        {"60808", "1e-9", "70000", " Error: Time range gives more than 2147483647 epochs"},
    };
    for (const auto& c : cases) {
        Args args = exampleArgs(ephemeris_);
        args[1] = c.ts;
        args[2] = c.step;
        args[3] = c.te;
        const std::string text = setUpExpectingStop(args, kExitUsageError);
        // rfind with position 0 tests only that the output begins with the expected message,
        // because the details after it may vary.
        EXPECT_EQ(text.rfind(c.messageStart, 0), 0u) << c.ts << " " << c.step << " " << c.te << ": " << text;
    }
}

TEST_F(RunSetupTest, LongFileNamesAreUsedWhole) {
    // a path of more than 256 characters, in folders of 100 characters each
    const auto folder = dir_.path() / std::string(100, 'a') / std::string(100, 'b') / std::string(100, 'c');
    std::filesystem::create_directories(folder);
    const std::string longName = (folder / "satEph.txt").string();
    ASSERT_GT(longName.size(), 300u);
    test::writeFile(longName, "60808 0 7000 0 0 0 7.5 0\n");
    test::ConsoleCapture console;
    const RunSetup setup = setUpRun(exampleArgs(longName));
    // fnEph must hold the whole name of more than 300 characters, not a prefix of it. "Processing
    // started..." shows that the file was found under that name.
    EXPECT_EQ(setup.parameters.fnEph, longName);
    EXPECT_NE(console.text().find("Processing started..."), std::string::npos);
}

}  // namespace
}  // namespace navlo
