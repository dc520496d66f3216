// Free-format (list-directed) number reading.
#include "io/free_format.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace navlo {
namespace {

// Each token must be read whole: D and d exponents, a leading plus and signed infinity are
// accepted, overflow gives infinity, underflow gives zero, and a token of over 64 characters is
// still read.
TEST(FreeFormatReal, AcceptsTheFortranFormsOfAWholeToken) {
    const struct {
        const char* token;
        double value;
    } cases[] = {
        {"1", 1.0},        {"1.", 1.0},       {".5", 0.5},       {"-.5", -0.5},   {"+2.5", 2.5},
        {"1e5", 1e5},      {"1E5", 1e5},      {"1.5D-3", 1.5e-3}, {"1.5d+3", 1.5e3}, {"-3.0e1", -30.0},
        {"60808.3", 60808.3}, {"0.1", 0.1},   {"1e400", INFINITY}, {"-1e400", -INFINITY}, {"1e-400", 0.0},
        {"Infinity", INFINITY}, {"-inf", -INFINITY}, {"+INF", INFINITY},
        {"6378.1363000000000001", 6378.1363},
        {"1.0000000000000000000000000000000000000000000000000000000000000000000000D0", 1.0},  // over 64 characters
    };
    for (const auto& c : cases) {
        const auto value = parseFreeFormatReal(c.token);
        ASSERT_TRUE(value.has_value()) << c.token;
        EXPECT_EQ(*value, c.value) << c.token;
    }
    // NaN is checked with isnan, since a NaN never compares equal, not even to itself.
    const auto nan = parseFreeFormatReal("NaN");
    ASSERT_TRUE(nan.has_value());
    EXPECT_TRUE(std::isnan(*nan));
}

// Every value is the correctly rounded double of its decimal text, as glibc's
// strtod gives it: numbers of the data files' shapes (up to 23 significant
// digits, with and without exponents, d exponents, signed zeros), bit for bit.
TEST(FreeFormatReal, ValuesAreTheCorrectlyRoundedDecimals) {
    // A fixed seed gives the same tokens on every run, so a failure can be reproduced.
    std::mt19937_64 generator(20261214);
    const auto digits = [&](int count) {
        std::string text;
        for (int k = 0; k < count; ++k) text += static_cast<char>('0' + generator() % 10);
        return text;
    };
    // Hand-picked edges: 2^53 and 2^53 + 1, 1e22 (the largest power of ten a double holds exactly)
    // and 1e23, signed zeros, D exponents and the smallest normal double.
    std::vector<std::string> tokens = {"9007199254740992", "9007199254740993", "900719925474099.3", "-0.0", "0.000",
                                       "1e22", "1e23", "1.5e-22", "1.5e-23", "123456789012345678e-30", "-.0e5",
                                       "4.35D-6", "0.1", "0.3", "2.2250738585072014e-308"};
    for (int k = 0; k < 40000; ++k) {
        const int whole = static_cast<int>(generator() % 10);
        const int fraction = static_cast<int>(generator() % 14);
        std::string token = (generator() % 2 ? "-" : "") + digits(whole) + "." + digits(fraction);
        // With no digits drawn on either side the token would be "." or "-.", which is not a
        // number, so a digit is added.
        if (token == "." || token == "-.") token += "5";
        // A quarter of the tokens get an exponent from -30 to 29.
        if (generator() % 4 == 0) token += "e" + std::to_string(static_cast<int>(generator() % 60) - 30);
        tokens.push_back(token);
    }
    for (const std::string& token : tokens) {
        const auto value = parseFreeFormatReal(token);
        ASSERT_TRUE(value.has_value()) << token;
        std::string c = token;
        // strtod does not take D exponents, so the expected value is computed from a copy with e
        // in their place.
        for (char& letter : c) {
            if (letter == 'D' || letter == 'd') letter = 'e';
        }
        const double expected = std::strtod(c.c_str(), nullptr);
        // memcmp compares the bits, so 0.0 against -0.0 fails here, where == would pass.
        ASSERT_EQ(std::memcmp(&*value, &expected, sizeof expected), 0) << token << ": " << *value << " against " << expected;
    }
}

// The rejected tokens include a repeat count ("3*2.0") and an embedded blank, which the scanner,
// not this parser, deals with.
TEST(FreeFormatReal, RejectsTokensThatAreNotWhollyANumber) {
    for (const char* token : {"", "+", "-", ".", "e5", "1e", "1e+", "1.5x", "abc", "1..2", "1e5.0", "0x10",
                              "--1", "1,5", "inf1", "nanx", "1 2", "3*2.0", "1.5q3"}) {
        EXPECT_FALSE(parseFreeFormatReal(token).has_value()) << token;
    }
}

TEST(FreeFormatInteger, AcceptsSignedDigitsThatFitIn32Bits) {
    EXPECT_EQ(parseFreeFormatInteger("16"), 16);
    EXPECT_EQ(parseFreeFormatInteger("+16"), 16);
    EXPECT_EQ(parseFreeFormatInteger("-2147483648"), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(parseFreeFormatInteger("2147483647"), std::numeric_limits<std::int32_t>::max());
    // " 1" is rejected, so the integer parser takes an already separated token with no blanks
    // around it.
    for (const char* token : {"", "+", "-", "2147483648", "-2147483649", "1e3", "16.0", "+-1", "1a", " 1"}) {
        EXPECT_FALSE(parseFreeFormatInteger(token).has_value()) << token;
    }
}

TEST(FreeFormatScanner, SeparatorsNullItemsAndSlash) {
    // Blanks, tabs and newlines separate items; a comma after blanks is one separator, but two
    // commas in a row give a null (empty) item; the slash ends the scan, so 6 is never returned.
    FreeFormatScanner scanner("  1.5,2 ,\t3\n\n  4 ,, 5 / 6");
    std::vector<std::string> items;
    while (auto item = scanner.next()) items.emplace_back(*item);
    EXPECT_EQ(items, (std::vector<std::string>{"1.5", "2", "3", "4", "", "5"}));
    EXPECT_TRUE(scanner.slashSeen());
}

TEST(FreeFormatFirstValue, FirstItemOfTheText) {
    EXPECT_EQ(readFreeFormatDouble("  30/7"), 30.0);
    EXPECT_EQ(readFreeFormatDouble("30,abc"), 30.0);
    EXPECT_EQ(readFreeFormatDouble("\t30\tx"), 30.0);
    EXPECT_FALSE(readFreeFormatDouble("").has_value());
    EXPECT_FALSE(readFreeFormatDouble("   ").has_value());
    // A leading comma makes the first item null, and a leading slash ends the text, so neither
    // yields a value; "30abc" is a single item that is not a number.
    EXPECT_FALSE(readFreeFormatDouble(",30").has_value());
    EXPECT_FALSE(readFreeFormatDouble("/30").has_value());
    EXPECT_FALSE(readFreeFormatDouble("30abc").has_value());
    EXPECT_EQ(readFreeFormatInteger("16 17"), 16);
    EXPECT_FALSE(readFreeFormatInteger("16.5").has_value());
}

TEST(FreeFormatReals, ReadsACountOfValuesAndReportsWhereItFailed) {
    double values[4] = {};
    EXPECT_EQ(readFreeFormatReals("1 2.5D0,\n-3 4 5", values, 4), 4);
    EXPECT_EQ(values[1], 2.5);
    EXPECT_EQ(values[3], 4.0);
    EXPECT_EQ(readFreeFormatReals("1 2", values, 4), 2);
    // The count read is returned: fewer than asked when the text or a slash ends first.
    EXPECT_EQ(readFreeFormatReals("1 2 / 3 4", values, 4), 2);
    // On a bad item the result is minus its position counted from 1: "x" is the second item,
    // giving -2, as does the null item in "1,,3".
    EXPECT_EQ(readFreeFormatReals("1 x 3 4", values, 4), -2);
    EXPECT_EQ(readFreeFormatReals("1,,3 4", values, 4), -2);
}

}  // namespace
}  // namespace navlo
