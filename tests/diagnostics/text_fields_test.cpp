#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/fixed_field_writer.hpp"
#include "diagnostics/text_fields.hpp"

namespace navlo {
namespace {

struct TrimCase {
    std::string_view text;
    std::string_view trailingTrimmed;
    std::string_view bothTrimmed;
};

TEST(TextFields, TrimsOnlyBlanksAtTheRequestedEnds) {
    const TrimCase cases[] = {
        {"", "", ""},
        {"    ", "", ""},
        {"sat1", "sat1", "sat1"},
        {"sat1   ", "sat1", "sat1"},
        {"  sat 1  ", "  sat 1", "sat 1"},
        {"name\t ", "name\t", "name\t"},   // a tab is text, not padding
        {"\tname \n", "\tname \n", "\tname \n"},
    };
    for (const TrimCase& c : cases) {
        SCOPED_TRACE("text \"" + std::string(c.text) + "\"");
        EXPECT_EQ(trimTrailingBlanks(c.text), c.trailingTrimmed);
        EXPECT_EQ(trimBlanks(c.text), c.bothTrimmed);
    }
}

TEST(TextFields, PadsOrCutsToTheFieldLength) {
    EXPECT_EQ(padText("ac1", 6), "ac1   ");
    EXPECT_EQ(padText("station12", 7), "station");
    EXPECT_EQ(padText("exact", 5), "exact");
    EXPECT_EQ(padText("", 3), "   ");
    EXPECT_EQ(padText("abc", 0), "");
    // A padded field trims back to the text it was made from.
    EXPECT_EQ(trimTrailingBlanks(padText("sat 1", 100)), "sat 1");
}

// Fixed fields are the exact binary value rounded to nearest, ties to even, as
// glibc's printf writes it: checked over values at and next to half-way
// points, tiny and huge magnitudes, signed zeros and random values of the
// sizes the observation files hold.
TEST(TextFields, FixedFieldsMatchPrintfRounding) {
    std::vector<double> values = {0.0,       -0.0,     0.5,      1.5,       2.5,        -2.5,     0.125,
                                  0.375,     -0.0625,  1e-9,     -1e-9,     0.0005,     -0.0005,  0.00049999999999999,
                                  86399.9995, 1.0005,  2.675,    1e15,      4503599627370496.0, 9.2e18, 123.4565,
                                  -359.99999, 1e22,    5e-324};
    std::mt19937_64 generator(20261214);
    std::uniform_real_distribution<double> uniform(-400.0, 400.0);
    for (int k = 0; k < 20000; ++k) values.push_back(uniform(generator));
    // Values one ulp either side of half-way points of 3 and 5 decimals.
    for (int k = 0; k < 2000; ++k) {
        const double halfway = (std::floor(uniform(generator) * 1000.0) + 0.5) / 1000.0;
        values.push_back(std::nextafter(halfway, 1e9));
        values.push_back(std::nextafter(halfway, -1e9));
        values.push_back(halfway);
        const double halfway5 = (std::floor(uniform(generator) * 1e5) + 0.5) / 1e5;
        values.push_back(halfway5);
        values.push_back(std::nextafter(halfway5, 1e9));
    }
    for (const double value : values) {
        for (const int decimals : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 12}) {
            char expected[512];
            std::snprintf(expected, sizeof expected, "%.*f", decimals, value);
            const std::string text(expected);
            // Exactly wide enough, wider (blanks in front, over more than
            // eight characters too) and one too narrow (asterisks).
            for (const int extra : {0, 2, 11, -1}) {
                const int width = static_cast<int>(text.size()) + extra;
                const std::string field = extra < 0 ? std::string(static_cast<std::size_t>(width), '*')
                                                    : std::string(static_cast<std::size_t>(extra), ' ') + text;
                ASSERT_EQ(fixedField(value, width, decimals), field) << value << " with " << decimals << " in " << width;
                // The data lines' entries with the decimals fixed.
                std::string withFixedDecimals(static_cast<std::size_t>(width), '?');
                char* out = withFixedDecimals.data();
                if (decimals == 3) putFixedFieldWith<3>(out, value, width);
                if (decimals == 5) putFixedFieldWith<5>(out, value, width);
                if (decimals == 6) putFixedFieldWith<6>(out, value, width);
                if (decimals == 3 || decimals == 5 || decimals == 6) {
                    ASSERT_EQ(withFixedDecimals, field) << value;
                }
            }
        }
    }
}

// The data lines' columns, whose decimals and width are both constants: the
// same text as the field of the general writer, over the columns' values
// (angles, seconds of the day, kilometres, km/s), the half-way points next to
// them, and values too wide for the column.
template <int Decimals, int Width>
void expectSameAsGeneralField(const std::vector<double>& values) {
    for (const double value : values) {
        std::string field(static_cast<std::size_t>(Width), '?');
        putFixedFieldOf<Decimals, Width>(field.data(), value);
        ASSERT_EQ(field, fixedField(value, Width, Decimals)) << value << " with " << Decimals << " in " << Width;
    }
}

TEST(TextFields, ColumnsOfConstantWidthMatchTheGeneralField) {
    std::vector<double> values = {0.0, -0.0, 0.5, -0.5, 1e-9, -1e-9, 86399.9995, 359.999995, -89.999995,
                                  99999.9995, -9999.9995, 123456.7, -12345.678, 42164.16962, 1e15, -1e300,
                                  std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()};
    std::mt19937_64 generator(14);
    std::uniform_real_distribution<double> angle(-360.0, 360.0), seconds(0.0, 86400.0), range(-50000.0, 50000.0);
    for (int k = 0; k < 20000; ++k) {
        values.push_back(angle(generator));
        values.push_back(seconds(generator));
        values.push_back(range(generator));
        values.push_back((std::floor(angle(generator) * 1e5) + 0.5) / 1e5);
        values.push_back((std::floor(seconds(generator) * 1e3) + 0.5) / 1e3);
    }
    // The data file's columns: seconds, angles, distances, velocities.
    expectSameAsGeneralField<3, 10>(values);
    expectSameAsGeneralField<5, 10>(values);
    expectSameAsGeneralField<3, 18>(values);
    expectSameAsGeneralField<6, 18>(values);
    // Narrower and wider ones.
    expectSameAsGeneralField<5, 9>(values);
    expectSameAsGeneralField<0, 6>(values);
    expectSameAsGeneralField<8, 20>(values);
}

// Integer fields: right-aligned as printf's %*lld, asterisks when too narrow,
// at every count of digits and across the powers of ten.
TEST(TextFields, IntegerFieldsMatchPrintf) {
    std::vector<long long> values = {0, -1, 7, -7, std::numeric_limits<long long>::max(),
                                     std::numeric_limits<long long>::min()};
    long long power = 1;  // 10^0 ... 10^18, the largest powers of ten of a long long
    for (int exponent = 0; exponent <= 18; ++exponent) {
        for (const long long value : {power - 1, power, power + 1}) {
            values.push_back(value);
            values.push_back(-value);
        }
        if (exponent < 18) power *= 10;
    }
    for (const long long value : values) {
        const std::string text = std::to_string(value);
        for (const int extra : {0, 1, 9, -1}) {
            const int width = static_cast<int>(text.size()) + extra;
            char expected[64];
            std::snprintf(expected, sizeof expected, "%*lld", width, value);
            const std::string field = extra < 0 ? std::string(static_cast<std::size_t>(width), '*') : expected;
            ASSERT_EQ(integerField(value, width), field) << value << " in " << width;
        }
    }
}

}  // namespace
}  // namespace navlo
