/*
 * Tests the console layer: fixed-width number fields, the list writer that wraps at 80 characters,
 * flushing of each statement, the erasable progress line and the rule for when progress is worth
 * showing. formatDoubleField and formatIntegerField give the 24- and 12-character fields that
 * formatList lays out. writeList and writeText send lines to the stream set by setConsoleStream,
 * and setConsoleTerminal decides whether writeProgress and clearProgress draw anything. The
 * fixture swaps in a recording stream and resets both settings after each test.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "diagnostics/console.hpp"

namespace navlo {
namespace {

struct FieldCase {
    double value;
    const char* field;
};

// Lets gtest print a case as its value in failure messages instead of as raw bytes.
void PrintTo(const FieldCase& c, std::ostream* os) { *os << c.value; }

class DoubleFieldTest : public ::testing::TestWithParam<FieldCase> {};

// Values from 0.1 up to below 1e15 print in fixed form with fifteen significant digits. 0.0999,
// 1e15, zero and the extremes use a mantissa and a three-digit exponent, and 999999999999999 keeps
// its point with no decimals left.
TEST_P(DoubleFieldTest, LaysOutFifteenSignificantDigitsInTwentyFourCharacters) {
    const FieldCase& c = GetParam();
    EXPECT_EQ(formatDoubleField(c.value), c.field);
    EXPECT_EQ(formatDoubleField(c.value).size(), 24u);
}

INSTANTIATE_TEST_SUITE_P(
    Values, DoubleFieldTest,
    ::testing::Values(FieldCase{60808.0, "   60808.0000000000     "},
                      FieldCase{30.0, "   30.0000000000000     "},
                      FieldCase{108.0, "   108.000000000000     "},
                      FieldCase{0.1, "  0.100000000000000     "},
                      FieldCase{0.5, "  0.500000000000000     "},
                      FieldCase{-0.5, " -0.500000000000000     "},
                      FieldCase{1.0, "   1.00000000000000     "},
                      FieldCase{-60808.25, "  -60808.2500000000     "},
                      FieldCase{99999999999999.0, "   99999999999999.0     "},
                      FieldCase{999999999999999.0, "   999999999999999.     "},
                      FieldCase{1e15, "  1.000000000000000E+015"},
                      FieldCase{0.0999, "  9.990000000000000E-002"},
                      FieldCase{0.0, "  0.000000000000000E+000"},
                      FieldCase{-1.5e-300, " -1.500000000000000E-300"},
                      FieldCase{2.5e20, "  2.500000000000000E+020"},
                      // rounding to 15 digits moves 9.99...95 into the next decade
                      FieldCase{9.9999999999999995, "   10.0000000000000     "}));

TEST(IntegerField, IsRightAlignedInTwelveCharacters) {
    EXPECT_EQ(formatIntegerField(16), "          16");
    // The most negative 32-bit integer still fits the twelve characters with its sign.
    EXPECT_EQ(formatIntegerField(-2147483647 - 1), " -2147483648");
}

// Lengths of the lines ending in a newline, without the newline; text after the last newline is
// not counted.
std::vector<std::size_t> lineLengths(const std::string& text) {
    std::vector<std::size_t> lengths;
    std::size_t start = 0;
    for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        lengths.push_back(end - start);
        start = end + 1;
    }
    return lengths;
}

TEST(FreeFormatLines, EchoOfTheExampleRunWrapsLikeTheTranscript) {
    // The first line takes 13 characters of text with its leading blank, 24 for each number, 3 for
    // " to" and 11 for " MJD, Step:", making 75. The next 24-character number would pass 80, so it
    // starts the second line.
    const std::string timeRange =
        formatList({"Time range: ", 60808.0, "to", 60809.0, "MJD, Step:", 30.0, "seconds"});
    // A string after a number gets one blank before it, and a number after a string gets none.
    EXPECT_EQ(timeRange,
              " Time range:    60808.0000000000      to   60809.0000000000      MJD, Step:\n"
              "   30.0000000000000      seconds\n");
    EXPECT_EQ(lineLengths(timeRange), (std::vector<std::size_t>{75, 32}));

    EXPECT_EQ(lineLengths(formatList({"Observer location: Longitude=", 108.0, "deg, Latitude=", 30.0,
                                      "deg, Altitude=", 20.0, "m"})),
              (std::vector<std::size_t>{69, 65}));
    const std::string conditions =
        formatList({"Observation conditions: Type=", std::int32_t{16}, ", Min. Elevation=", 10.0, "deg"});
    EXPECT_EQ(conditions,
              " Observation conditions: Type=          16 , Min. Elevation=\n"
              "   10.0000000000000      deg\n");
    EXPECT_EQ(lineLengths(conditions), (std::vector<std::size_t>{60, 28}));
    EXPECT_EQ(formatList({"Ephemeris file:", "./satEph.txt"}), " Ephemeris file:./satEph.txt\n");
    EXPECT_EQ(formatList({"Processing started..."}), " Processing started...\n");
}

TEST(FreeFormatLines, LongTextFillsTheLineAndContinuesAfterOneBlank) {
    const std::string usage =
        "Usage: ./program ts step te longitude latitude altitude obsType minEle solarDistance lunarDistance "
        "fnEph [fnData]";
    // Text longer than a line is cut after 79 characters, which with the leading blank makes 80,
    // and the rest continues after one blank.
    EXPECT_EQ(formatList({usage}), " " + usage.substr(0, 79) + "\n" + " tance lunarDistance fnEph [fnData]\n");
    const std::string example =
        "Example: ./observation 60808 30 60809 108 30 20 16 10 0 0 ./satEph.txt ./obsData.txt";
    EXPECT_EQ(formatList({example}), " " + example.substr(0, 79) + "\n a.txt\n");
}

TEST(FreeFormatLines, TextThatDoesNotFitMovesToTheNextLine) {
    const std::string prefix = "Error: Ephemeris file does not exist -";
    const std::string name41(41, 'n');
    const std::string name42(42, 'n');
    // One blank, 38 characters of prefix and a 41-character name make exactly 80, which fits; a
    // 42-character name would make 81, so it moves to a new line.
    EXPECT_EQ(formatList({prefix, name41}), " " + prefix + name41 + "\n");
    EXPECT_EQ(formatList({prefix, name42}), " " + prefix + "\n " + name42 + "\n");
    const std::string name65(65, 'e');
    // 16 characters plus 65 passes 80, so the name moves to a line of its own instead of being
    // cut.
    EXPECT_EQ(formatList({"Ephemeris file:", name65}), " Ephemeris file:\n " + name65 + "\n");
}

TEST(FreeFormatLines, NumbersFollowNumbersWithoutBlankAndBreakWhenFull) {
    // Numbers carry no leading blank and no blank between them; an empty list still writes the
    // leading blank.
    EXPECT_EQ(formatList({std::int32_t{1}, std::int32_t{2}}), "           1           2\n");
    // three doubles fill 72 characters; the fourth starts the next line
    EXPECT_EQ(lineLengths(formatList({1.0, 2.0, 3.0, 4.0})), (std::vector<std::size_t>{72, 24}));
    EXPECT_EQ(formatList({1.0, "x"}), "   1.00000000000000      x\n");
    EXPECT_EQ(formatList({}), " \n");
}

// A stream that records what reached it at each flush.
class FlushRecorder : public std::stringbuf {
public:
    // Each entry is the whole buffer at that flush, not only what was added since the last one.
    std::vector<std::string> flushed;

protected:
    // Called on each flush of the stream, so one entry is recorded per flush.
    int sync() override {
        flushed.push_back(str());
        return 0;
    }
};

class ConsoleStreamTest : public ::testing::Test {
protected:
    // Routes console output into the recording stream for this test.
    void SetUp() override { setConsoleStream(&stream_); }
    // Clears the terminal override and the stream, so later tests never write to this fixture's
    // destroyed stream.
    void TearDown() override {
        setConsoleTerminal(std::nullopt);
        setConsoleStream(nullptr);
    }
    FlushRecorder buffer_;
    // Declared after buffer_, so the buffer is constructed before the stream is built on it.
    std::ostream stream_{&buffer_};
};

// A stopped run shows every line written before the stop.
TEST_F(ConsoleStreamTest, EveryStatementReachesTheConsoleAtOnce) {
    writeList({"simulate observation."});
    writeText(" access: ac1");
    // Two statements give two flushes; the second entry holds both lines because the buffer is
    // never emptied.
    ASSERT_EQ(buffer_.flushed.size(), 2u);
    EXPECT_EQ(buffer_.flushed[0], " simulate observation.\n");
    EXPECT_EQ(buffer_.flushed[1], " simulate observation.\n access: ac1\n");
}

TEST_F(ConsoleStreamTest, ProgressLineOnlyOnATerminalAndErasedBeforeTheNextLine) {
    setConsoleTerminal(false);  // a file or a pipe: the transcript never holds it
    writeProgress(" Progress: 10%");
    clearProgress();
    writeList({"Processing complete!"});
    // With no terminal, progress and its erasure write nothing.
    EXPECT_EQ(buffer_.str(), " Processing complete!\n");

    // Empties the buffer for the terminal half of the test.
    buffer_.str("");
    setConsoleTerminal(true);
    writeProgress(" Progress: 10%");
    writeProgress(" Progress: 9");  // shorter: the rest of the old text is blanked
    writeList({"Processing complete!"});
    writeProgress(" P");
    clearProgress();
    clearProgress();  // nothing left to erase
    // Each progress text starts with a carriage return. Before the next line, the old text is
    // covered by as many blanks as it had characters (14 for " Progress: 10%", 2 for " P"),
    // followed by another return.
    EXPECT_EQ(buffer_.str(),
              "\r Progress: 10%"
              "\r Progress: 9  "
              "\r              \r"
              " Processing complete!\n"
              "\r P\r  \r");
}

TEST(Progress, ShownOnlyForComputationsExpectedToTakeMoreThanAFewSeconds) {
    const struct {
        double elapsed;
        std::int64_t done, total;
        bool shown;
    } cases[] = {
        {0.5, 1, 100, false},      // too early to tell
        {1.0, 50, 100, false},     // 2 s in all
        {1.0, 30, 100, true},      // 3.3 s
        {1.2, 1000, 1000, false},  // finished
        {5.0, 0, 100, false},      // nothing done yet: no estimate
        {2.0, 1, 2592000, true},
    };
    for (const auto& c : cases) {
        // The estimate is elapsed × total / done: 1.0 × 100 / 30 ≈ 3.3 s is shown, 1.0 × 100 / 50
        // = 2 s is not. A finished run, nothing done, or only 0.5 s elapsed also gives no
        // progress.
        EXPECT_EQ(progressWorthShowing(c.elapsed, c.done, c.total), c.shown)
            << c.elapsed << " s, " << c.done << " of " << c.total;
    }
}

}  // namespace
}  // namespace navlo
