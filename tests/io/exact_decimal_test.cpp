// The short plain decimal reader against glibc's correctly rounded strtod.
#include "io/exact_decimal.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

namespace navlo {
namespace {

// Reads the whole of `text`; true when the reader took it all.
bool readWhole(const std::string& text, double& value) {
    const char* const end = text.data() + text.size();
    return readExactPlainDecimal(text.data(), end, value) == end;
}

TEST(ExactPlainDecimal, GivesTheCorrectlyRoundedValue) {
    const char* const cases[] = {
        "0",  "-0", "0.0", "-0.000000000000", "5.", ".5", "-.5", "1", "60807", "82080.000000", "6878.136300000",
        "-0.927743606531", "7.555865327930", "0.1", "0.3", "2.675", "9007199254740992",  // 2^53
        "0.000000000000000001",  // 19 digits, the most
        "12345678.9012345", "42164.1696", "-6378.1363", "0.080325", "0.5889489", "-1.797693134862315",
    };
    for (const char* text : cases) {
        double value = 1.0;
        ASSERT_TRUE(readWhole(text, value)) << text;
        const double expected = std::strtod(text, nullptr);
        EXPECT_EQ(value, expected) << text;
        EXPECT_EQ(std::signbit(value), std::signbit(expected)) << text;  // "-0" stays negative
    }
}

// Random decimals of the shapes the files hold, each bit for bit strtod's
// value; all of up to 15 digits are read, longer ones when in the exact case.
TEST(ExactPlainDecimal, MatchesStrtodOnRandomDecimals) {
    std::mt19937_64 random(20261214);
    std::uniform_int_distribution<int> wholeDigits(0, 9), fractionDigits(0, 13), digit(0, 9), sign(0, 1);
    int read = 0;
    for (int k = 0; k < 200000; ++k) {
        std::string text = sign(random) ? "-" : "";
        const int whole = wholeDigits(random), fraction = fractionDigits(random);
        for (int i = 0; i < whole; ++i) text += static_cast<char>('0' + digit(random));
        if (fraction > 0 || whole == 0) text += '.';
        for (int i = 0; i < fraction; ++i) text += static_cast<char>('0' + digit(random));
        double value = 0.0;
        if (whole + fraction == 0) {
            EXPECT_FALSE(readWhole(text, value)) << text;
            continue;
        }
        if (!readWhole(text, value)) {
            ASSERT_GT(whole + fraction, 15) << text;
            continue;
        }
        ASSERT_EQ(value, std::strtod(text.c_str(), nullptr)) << text;
        ++read;
    }
    EXPECT_GT(read, 150000);
}

// Outside the exact case the reader declines, leaving the text to the general
// readers; it stops at the first character that is not part of the number.
TEST(ExactPlainDecimal, DeclinesWhatItCannotReadExactly) {
    const struct {
        const char* text;
        std::ptrdiff_t stop;  // where the reader stops; -1: declined
    } cases[] = {
        {"", -1},
        {"-", -1},
        {".", -1},
        {"-.", -1},
        {"+1.5", -1},                    // a plus sign is the general reader's
        {"12345678901234567890", -1},    // 20 digits
        {"9007199254740993", -1},        // past 2^53
        {"1234567890123456789", -1},
        {"0.00000000000000000000001", -1},  // 23 fraction digits
        {"1.5e3", 3},                    // an exponent ends the plain number
        {"1.5D3", 3},
        {"6878.1363 0.5", 9},
        {"12,5", 2},
        {"1.2.3", 3},
    };
    for (const auto& c : cases) {
        double value = 0.0;
        const char* const end = c.text + std::strlen(c.text);
        const char* const stop = readExactPlainDecimal(c.text, end, value);
        if (c.stop < 0) {
            EXPECT_EQ(stop, nullptr) << c.text;
        } else {
            ASSERT_NE(stop, nullptr) << c.text;
            EXPECT_EQ(stop - c.text, c.stop) << c.text;
        }
    }
}

// The eight-digit step sees every non-digit byte, whichever of the eight it is.
TEST(ExactPlainDecimal, EightDigitStepRefusesAnyNonDigit) {
    const std::string digits = "31415926";
    std::uint64_t number = 0;
    ASSERT_TRUE(readEightDigits(digits.data(), number));
    EXPECT_EQ(number, 31415926u);
    for (std::size_t at = 0; at < 8; ++at) {
        for (const char other : {'/', ':', ' ', '.', 'e', '\0', '\x80', '\xb9'}) {
            std::string text = digits;
            text[at] = other;
            EXPECT_FALSE(readEightDigits(text.data(), number)) << at << " " << static_cast<int>(other);
        }
    }
}

}  // namespace
}  // namespace navlo
