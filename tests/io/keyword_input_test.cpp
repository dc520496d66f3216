// Keyword input files: every syntax rule on one settings file, the listing,
// typed getters and their messages for missing or unreadable items.
#include "io/keyword_input.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diagnostics/text_fields.hpp"
#include "test_support.hpp"

namespace navlo {
namespace {

class KeywordInputTest : public test::DiagnosticsFixture {
protected:
    test::TempDir dir;

    // Writes the text to settings.txt in the test's folder and loads it while the console is
    // captured, so the listing that loading prints can be handed back through the optional
    // pointer. Each call overwrites the same file.
    TYPE_INPUT load(const std::string& content, std::string* console = nullptr) {
        const auto path = dir / "settings.txt";
        test::writeFile(path, content);
        test::ConsoleCapture capture;
        TYPE_INPUT input;
        input.loadInput(path.string());
        if (console != nullptr) *console = capture.text();
        return input;
    }
};

// Stored names and values are compared without their trailing blanks, so the expectations need no
// padding.
std::string name(const TYPE_INPUT& input, int k) { return std::string(trimTrailingBlanks(input.items[k].name)); }
std::string value(const TYPE_INPUT& input, int k) { return std::string(trimTrailingBlanks(input.items[k].value)); }

// 60 characters, of which only the first 50 are expected to be kept as the item name.
const std::string kLongName(60, 'n');
// 230 characters, of which only the first 200 are expected to be kept as the value.
const std::string kLongValue(230, 'v');

// One file that uses every rule of the format.
std::string settingsFile() {
    // Comment lines, blank lines and "step 30" (no "=") give no item. The tail line has 7 + 190 +
    // 60 = 257 characters before the X, so the X falls past the 256 that are read and the trimmed
    // value is the 190 v's alone.
    return "# header comment\n"
           "   ! indented comment\n"
           "\n"
           "     \n"
           "  step = 30   ! step in seconds\n"
           "station=Graz#inline hash comment\n"
           "mixed = 1 ! first ! then # and a hash\n"
           "label = a\tb\t\n"
           "step 30\n"
           "expr = x = y\n"
           "empty =\n"
           "n = 1\n"
           "n = 2\n"
           "\tname with tab = kept\n"
           "vector = 1.5, 2.5 3.5\n"
           "dexp = 1.25D3\n"
           "ints = 4,5 , 6\n"
           "word = None\n"
           "crlf = 7\r\n" +
           kLongName + " = 1\n" +
           "long = " + kLongValue + "\n" +
           "tail = " + std::string(190, 'v') + std::string(60, ' ') + "X\n";  // X lies beyond column 256
}

// Seventeen items are expected, in file order, with duplicates such as the two "n" items both
// kept.
TEST_F(KeywordInputTest, EverySyntaxRuleOnOneFile) {
    std::string console;
    const TYPE_INPUT input = load(settingsFile(), &console);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"step", "30"},
        {"station", "Graz"},
        {"mixed", "1"},
        {"label", "a b"},                 // tabs become blanks, the trailing one goes
        {"expr", "x = y"},                // split at the first "="
        {"empty", ""},
        {"n", "1"},
        {"n", "2"},
        {"\tname with tab", "kept"},      // only blanks count as leading padding
        {"vector", "1.5, 2.5 3.5"},
        {"dexp", "1.25D3"},
        {"ints", "4,5 , 6"},
        {"word", "None"},
        {"crlf", "7"},
        {kLongName.substr(0, 50), "1"},
        {"long", kLongValue.substr(0, 200)},
        {"tail", std::string(190, 'v')},
    };
    // Asserted so that the loop below never indexes past the items that were read.
    ASSERT_EQ(input.count, static_cast<std::int32_t>(expected.size()));
    for (std::size_t k = 0; k < expected.size(); ++k) {
        EXPECT_EQ(name(input, k), expected[k].first) << k;
        EXPECT_EQ(value(input, k), expected[k].second) << k;
    }
    EXPECT_EQ(input.items[0].line, 5);
    EXPECT_EQ(input.itemLine("expr"), 10);
    EXPECT_EQ(input.itemLine("nothing"), 0);

    // The listing: blank line, file name, dashes, one line per item, dashes, blank line.
    const auto path = (dir / "settings.txt").string();
    const std::string dashes(62, '-');
    // The listing starts with a line holding one blank, and the dash lines are also indented by
    // one blank.
    std::string listing = " \nload file: " + path + "\n " + dashes + "\n";
    // Listed names and values appear trimmed, so the expected listing is built from the same
    // pairs.
    for (const auto& [n, v] : expected) listing += n + " = " + v + "\n";
    listing += " " + dashes + "\n \n";
    EXPECT_EQ(console, listing);
}

TEST_F(KeywordInputTest, TypedGettersReadTheValues) {
    const TYPE_INPUT input = load(settingsFile());
    test::ConsoleCapture console;
    std::int32_t i = 0;
    EXPECT_TRUE(getInteger(input, "step", i));
    EXPECT_EQ(i, 30);
    // "n" appears twice with values 1 and 2; the lookup takes 1.
    EXPECT_TRUE(getInteger(input, "n  ", i));  // trailing blanks of the asked name ignored
    EXPECT_EQ(i, 1) << "the first occurrence wins";
    double d = 0;
    EXPECT_TRUE(getDouble(input, "dexp", d));
    // A Fortran D exponent reads like E: 1.25D3 gives 1250.
    EXPECT_EQ(d, 1250.0);
    double v[3]{};
    // Commas and blanks both separate values: "1.5, 2.5 3.5" gives three numbers.
    EXPECT_TRUE(getDoubleArray(input, "vector", 3, v));
    EXPECT_EQ(v[0], 1.5);
    EXPECT_EQ(v[1], 2.5);
    EXPECT_EQ(v[2], 3.5);
    std::int32_t ints[3]{};
    EXPECT_TRUE(getIntegerArray(input, "ints", 3, ints));
    EXPECT_EQ(ints[2], 6);
    std::string s;
    // The string is padded with blanks to the requested length ("Graz" becomes 4 letters and 6
    // blanks) or cut to it ("Gr" for length 2).
    EXPECT_TRUE(getString(input, "station", s, 10));
    EXPECT_EQ(s, "Graz      ");
    EXPECT_TRUE(getString(input, "station", s, 2));
    EXPECT_EQ(s, "Gr");
    EXPECT_EQ(console.text(), "") << "found items print nothing";
}

TEST_F(KeywordInputTest, MissingItemsGiveNeutralResultsAndFourLines) {
    const TYPE_INPUT input = load(settingsFile());
    struct Case {
        std::string name;
        bool inFile;  // present with the literal value None
    };
    // An absent name and a name whose value is the word None are both treated as missing.
    for (const Case& c : {Case{"absent", false}, Case{"word", true}}) {
        test::ConsoleCapture console;
        std::int32_t i = 17;
        double d = 2.5;
        double arr[2]{9, 9};
        std::string s;
        EXPECT_FALSE(getInteger(input, c.name, i));
        EXPECT_FALSE(getDouble(input, c.name, d));
        EXPECT_FALSE(getDoubleArray(input, c.name, 2, arr));
        EXPECT_FALSE(getString(input, c.name, s, 6));
        // Missing scalars keep their prior values, while the array is set to zeros and the string
        // becomes "None" padded to length 6.
        EXPECT_EQ(i, 17);
        EXPECT_EQ(d, 2.5);
        EXPECT_EQ(arr[0], 0.0);
        EXPECT_EQ(arr[1], 0.0);
        EXPECT_EQ(s, "None  ");
        const auto lines = console.lines();
        // An absent item prints two extra lines before the two lines shared with the None case;
        // with four getter calls, that gives 16 or 8 lines.
        const std::size_t perCall = c.inFile ? 2 : 4;
        ASSERT_EQ(lines.size(), 4 * perCall) << console.text();
        if (!c.inFile) {
            EXPECT_EQ(lines[0], " Warning: Item with name absent not found.");
            EXPECT_EQ(lines[1], " Returned 'None'");
        }
        // Only the first call's lines are checked, and that call is getInteger.
        EXPECT_EQ(lines[perCall - 2], " warning @getInteger");
        EXPECT_EQ(lines[perCall - 1], " item not exists. item = " + c.name);
    }
}

TEST_F(KeywordInputTest, UnreadableNumbersAreReportedAndLeaveTheOutput) {
    const TYPE_INPUT input = load("letters = abc\nshort = 1 2\n");
    test::ConsoleCapture console;
    std::int32_t i = 5;
    // Unreadable text leaves the integer at its previous value of 5.
    EXPECT_FALSE(getInteger(input, "letters", i));
    EXPECT_EQ(i, 5);
    double arr[3]{9, 9, 9};
    // The value has two numbers where three are asked for; the unfilled element ends up 0.
    EXPECT_FALSE(getDoubleArray(input, "short", 3, arr));
    EXPECT_EQ(arr[2], 0.0);
    EXPECT_NE(console.text().find("item cannot be read as requested. item = letters value = abc"), std::string::npos);
}

TEST_F(KeywordInputTest, OnlyTheFirstHundredItemsAreRead) {
    std::string content;
    // 102 items, two more than can be stored.
    for (int k = 1; k <= 102; ++k) content += "item" + std::to_string(k) + " = " + std::to_string(k) + "\n";
    std::string console;
    const TYPE_INPUT input = load(content, &console);
    EXPECT_EQ(input.count, 100);
    // The item at index 99 is item100, the last one kept.
    EXPECT_EQ(value(input, 99), "100");
    EXPECT_NE(console.find(" Warning: Too many items, only the first 100 will be stored.\n"), std::string::npos);
    // Items past the hundredth are not even listed.
    EXPECT_EQ(console.find("item101"), std::string::npos);
}

TEST_F(KeywordInputTest, MissingFileAndReload) {
    std::string console;
    TYPE_INPUT input = load("a = 1\n");
    const auto missing = (dir / "nothing.txt").string();
    {
        test::ConsoleCapture capture;
        // Loading a missing file into an already loaded input clears its items but keeps the new
        // file name.
        input.loadInput(missing);
        console = capture.text();
    }
    EXPECT_EQ(console, " Error: Cannot open file " + missing + "\n");
    EXPECT_EQ(input.count, 0) << "a second load replaces everything";
    EXPECT_EQ(std::string(trimTrailingBlanks(input.fileName)), missing);
    test::ConsoleCapture capture;
    input.showInput();
    // With no items, showInput prints nothing at all.
    EXPECT_EQ(capture.text(), "");
}

}  // namespace
}  // namespace navlo
