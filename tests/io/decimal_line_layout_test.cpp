// Lines read by a learned layout against glibc's correctly rounded strtod,
// and every change of a line's layout refused.
#include "io/decimal_line_layout.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace navlo {
namespace {

// A line's numbers as strtod reads them.
std::vector<double> strtodValues(const std::string& line) {
    std::vector<double> values;
    const char* p = line.c_str();
    for (;;) {
        char* end = nullptr;
        const double value = std::strtod(p, &end);
        if (end == p) break;
        values.push_back(value);
        p = end;
    }
    return values;
}

// The shape of a number: its sign, its digits on either side of the point,
// and whether the point is written.
struct NumberShape {
    bool negative = false;
    int wholeDigits = 0;
    int fractionDigits = 0;
    bool point = false;
};

// A line of numbers of the given shapes with random digits, separated by
// the given blanks (one more at each end, possibly empty).
std::string lineOf(const std::vector<NumberShape>& shapes, const std::vector<std::string>& blanks,
                   std::mt19937_64& random) {
    std::uniform_int_distribution<int> digit(0, 9);
    std::string line = blanks[0];
    for (std::size_t n = 0; n < shapes.size(); ++n) {
        const NumberShape& shape = shapes[n];
        if (shape.negative) line += '-';
        for (int k = 0; k < shape.wholeDigits; ++k) line += static_cast<char>('0' + digit(random));
        if (shape.point) line += '.';
        for (int k = 0; k < shape.fractionDigits; ++k) line += static_cast<char>('0' + digit(random));
        line += blanks[n + 1];
    }
    return line;
}

std::vector<NumberShape> randomShapes(std::size_t count, std::mt19937_64& random) {
    std::uniform_int_distribution<int> sideDigits(0, 16), coin(0, 1);
    std::vector<NumberShape> shapes(count);
    for (NumberShape& shape : shapes) {
        do {
            shape.wholeDigits = sideDigits(random) / (coin(random) ? 1 : 4);
            shape.fractionDigits = sideDigits(random);
        } while (shape.wholeDigits + shape.fractionDigits == 0 || shape.wholeDigits + shape.fractionDigits > 19);
        shape.negative = coin(random) == 1;
        shape.point = shape.fractionDigits > 0 || coin(random) == 1;
    }
    return shapes;
}

std::vector<std::string> randomBlanks(std::size_t count, std::mt19937_64& random) {
    const std::string kinds[] = {" ", "  ", "\t", " \t ", "   "};
    std::uniform_int_distribution<int> kind(0, 4), coin(0, 3);
    std::vector<std::string> blanks;
    blanks.push_back(coin(random) == 0 ? kinds[0] : std::string());
    for (std::size_t k = 1; k < count; ++k) blanks.push_back(kinds[kind(random)]);
    blanks.push_back(coin(random) == 0 ? std::string(" \r") : std::string());
    return blanks;
}

void expectSameBits(const std::vector<double>& expected, const double* values, const std::string& line) {
    for (std::size_t n = 0; n < expected.size(); ++n) {
        ASSERT_EQ(values[n], expected[n]) << "number " << n << " of \"" << line << "\"";
        ASSERT_EQ(std::signbit(values[n]), std::signbit(expected[n])) << "number " << n << " of \"" << line << "\"";
    }
}

// Random layouts, each learned from one line and then reading other lines of
// the same layout: every value strtod's, bit for bit; a line whose digits
// leave the exact case (more than 2^53) is left to the caller.
TEST(DecimalLineLayout, ReadsLinesOfTheLearnedLayoutAsStrtodDoes) {
    std::mt19937_64 random(20261215);
    std::uniform_int_distribution<int> countOf(1, 16);
    int read = 0, refused = 0;
    for (int layout = 0; layout < 3000; ++layout) {
        const auto count = static_cast<std::size_t>(countOf(random));
        const auto shapes = randomShapes(count, random);
        const auto blanks = randomBlanks(count, random);
        DecimalLineLayout reader;
        const std::string first = lineOf(shapes, blanks, random);
        if (first.size() > DecimalLineLayout::kMostLineBytes) {
            EXPECT_FALSE(reader.learn(first, count));
            continue;
        }
        ASSERT_TRUE(reader.learn(first, count)) << first;
        for (int k = 0; k < 20; ++k) {
            const std::string line = lineOf(shapes, blanks, random);
            std::vector<double> values(count);
            bool exact = true;
            for (const NumberShape& shape : shapes) exact &= shape.wholeDigits + shape.fractionDigits <= 15;
            if (!reader.read(line, values.data())) {
                ASSERT_FALSE(exact) << "a line of at most 15 digits a number was refused: " << line;
                ++refused;
                continue;
            }
            expectSameBits(strtodValues(line), values.data(), line);
            ++read;
        }
    }
    EXPECT_GT(read, 15000);
    EXPECT_GT(refused, 100);  // the cases beyond 2^53 were met
}

// A record line of an ephemeris file: a change of any one character that
// moves a digit, a sign, a point or a blank is a different layout.
TEST(DecimalLineLayout, RefusesEveryLineOfAnotherLayout) {
    const std::string learned =
        "60807 82090.000000 6877.715028779 -9.277246657 75.557110671 -0.084253384026 -0.927686784209 7.555402547248";
    DecimalLineLayout reader;
    ASSERT_TRUE(reader.learn(learned, 8));
    std::vector<double> values(8);
    ASSERT_TRUE(reader.read(learned, values.data()));
    expectSameBits(strtodValues(learned), values.data(), learned);

    const char replacements[] = {'0', '7', ' ', '\t', '-', '+', '.', 'e', 'E', 'x', '/', ',', '\0', '\n', '\r', ':'};
    for (std::size_t at = 0; at < learned.size(); ++at) {
        for (const char replacement : replacements) {
            std::string line = learned;
            line[at] = replacement;
            const bool digitForDigit = std::isdigit(static_cast<unsigned char>(learned[at])) &&
                                       std::isdigit(static_cast<unsigned char>(replacement));
            if (line == learned || digitForDigit) continue;
            EXPECT_FALSE(reader.read(line, values.data())) << "place " << at << ": \"" << line << "\"";
        }
    }
    EXPECT_FALSE(reader.read(learned + " ", values.data()));
    EXPECT_FALSE(reader.read(learned.substr(1), values.data()));
    EXPECT_FALSE(reader.read("", values.data()));
}

TEST(DecimalLineLayout, LearnsOnlyPlainDecimalsOfTheCountAsked) {
    struct Case {
        const char* line;
        std::size_t count;
        bool learned;
    };
    const Case cases[] = {
        {"1 2 3", 3, true},
        {"  -0.5\t.25  7.  ", 3, true},
        {"1 2 3", 2, false},  // more numbers than asked for
        {"1 2 3", 4, false},  // fewer
        {"1 2 +3", 3, false},
        {"1 2 3e5", 3, false},
        {"1 2 3,", 3, false},
        {"1 2 .", 3, false},
        {"1 2 -", 3, false},
        {"1 2 --3", 3, false},
        {"1 2 3-", 3, false},
        {"1 2 3.4.5", 3, false},
        {"1 2 123.4567890123456789", 3, true},    // 19 digits
        {"1 2 1234.4567890123456789", 3, false},  // 20
        {"1 2 0.1234567890123456", 3, true},      // 16 decimals
        {"1 2 0.12345678901234567", 3, false},    // 17
        {"1 2 1234567890123456", 3, true},        // 16 whole digits
        {"1 2 12345678901234567", 3, false},      // 17
        {"", 1, false},
        {"   ", 1, false},
        {"5", 0, false},
    };
    for (const Case& c : cases) {
        DecimalLineLayout reader;
        EXPECT_EQ(reader.learn(c.line, c.count), c.learned) << c.line;
        EXPECT_EQ(reader.learned(), c.learned) << c.line;
    }
    // A failed learning forgets the layout learned before.
    DecimalLineLayout reader;
    ASSERT_TRUE(reader.learn("1 2 3", 3));
    EXPECT_FALSE(reader.learn("1 2 x", 3));
    double values[3];
    EXPECT_FALSE(reader.read("4 5 6", values));
    EXPECT_FALSE(DecimalLineLayout().read("4 5 6", values));
    EXPECT_FALSE(reader.learn(std::string(DecimalLineLayout::kMostLineBytes - 1, ' ') + "12", 1));
    EXPECT_TRUE(reader.learn(std::string(DecimalLineLayout::kMostLineBytes - 2, ' ') + "12", 1));
}

// The line read where it stands, with other text around it (which the
// reading must ignore), and from a copy at the edges of the readable text;
// sanitizer builds check that nothing outside it is touched.
TEST(DecimalLineLayout, ReadsInPlaceAndAtTheEdgesOfTheText) {
    const std::string line = "-1.25 300.5 0.000001";
    DecimalLineLayout reader;
    ASSERT_TRUE(reader.learn(line, 3));
    const std::vector<double> expected = strtodValues(line);
    const std::string arounds[] = {"", "9", "99999999", "-.-.-.-.-.-.-.-.-.-.-.", "12345678901234567890"};
    for (const std::string& before : arounds) {
        for (const std::string& after : arounds) {
            const std::string text = before + line + after;
            const std::vector<char> exact(text.begin(), text.end());  // no terminating zero
            const std::string_view readable(exact.data(), exact.size());
            double values[3] = {};
            ASSERT_TRUE(reader.read(readable.substr(before.size(), line.size()), readable, values))
                << "\"" << before << "\" + line + \"" << after << "\"";
            expectSameBits(expected, values, text);
        }
    }
}

}  // namespace
}  // namespace navlo

namespace navlo {
namespace {

using Field = DecimalLineLayout::Field;

// The table layout (3(I4),I7,2(F11.6),F12.7): year, month, day, MJD, x, y,
// UT1-UTC, then columns the reader does not ask for.
const std::vector<Field> kTableFields = {
    {.pos = 0, .width = 4, .form = {.integer = true, .plusAllowed = true}},
    {.pos = 4, .width = 4, .form = {.integer = true, .plusAllowed = true}},
    {.pos = 8, .width = 4, .form = {.integer = true, .plusAllowed = true}},
    {.pos = 12, .width = 7, .form = {.integer = true, .plusAllowed = true}},
    {.pos = 19, .width = 11, .form = {.pointRequired = true}},
    {.pos = 30, .width = 11, .form = {.pointRequired = true}},
    {.pos = 41, .width = 12, .form = {.pointRequired = true}},
};

// Fixed fields: the characters outside them may change from line to line;
// inside them only digits may.
TEST(DecimalLineLayout, FieldsAloneMakeTheLayoutOfATableLine) {
    const std::string learned = "2017   1   2  57755   0.080234  -0.263612   0.5901980  -0.0002  x";
    DecimalLineLayout reader;
    ASSERT_TRUE(reader.learnFields(learned, kTableFields));
    double values[7] = {};
    // The same characters in the fields but for their digits, others outside them.
    const std::string same = "2020   9   8  59214   0.999999  -0.000001   0.5901980  +9.9999  y";
    ASSERT_TRUE(reader.read(same, values));
    const double expected[] = {2020, 9, 8, 59214, 0.999999, -0.000001, 0.5901980};
    for (int k = 0; k < 7; ++k) EXPECT_EQ(values[k], expected[k]) << k;
    const std::string other[] = {
        "2020   9   8  59214   0.999999  -0.000001  -0.5901980  +9.9999  y",   // a minus where a blank was
        "2020   9   8  59214   0.999999   0.000001   0.5901980  +9.9999  y",   // a blank where a minus was
        "2020   9   8  59214   0.999999  -0.000001   0.590198   +9.9999  y",   // a digit fewer
        "2020   9   8  59214   0.999999  -0.000001   0.590198  +9.99999  y",   // ... and the line as long
        "2020  19   8  59214   0.999999  -0.000001   0.5901980  +9.9999  y",   // a blank become a digit
        "2020   9   8  59214   0.999999  -0.000001   0.5901980  +9.9999  yy",  // a longer line
    };
    for (const std::string& line : other) EXPECT_FALSE(reader.read(line, values)) << line;
}

TEST(DecimalLineLayout, FieldsOfEachForm) {
    struct Case {
        const char* line;
        Field field;
        bool learned;
        double value;
    };
    // The five characters from the third.
    const Field integer{.pos = 2, .width = 5, .form = {.integer = true, .plusAllowed = true}};
    const Field real{.pos = 2, .width = 5, .form = {.pointRequired = true}};
    const Field realAnyPoint{.pos = 2, .width = 5, .form = {}};
    const Case cases[] = {
        {"xx  +42yy", integer, true, 42.0},
        {"xx  -42yy", integer, true, -42.0},
        {"xx 4 2 yy", integer, false, 0.0},   // a blank inside
        {"xx  4.2yy", integer, false, 0.0},   // a point
        {"xx      yy", integer, false, 0.0},  // blank
        {"xx  4.2yy", real, true, 4.2},
        {"xx  -.5 yy", real, true, -0.5},
        {"xx   42 yy", real, false, 0.0},  // the point implied by the format
        {"xx   42 yy", realAnyPoint, true, 42.0},
        {"xx  +4.2yy", real, false, 0.0},
        {"xx  4e2 yy", realAnyPoint, false, 0.0},
        {"xx      yy", real, true, 0.0},  // a blank real field reads as zero
        {"xx 4.2", real, true, 4.2},      // the line ends inside the field
        {"xx", real, false, 0.0},         // the field lies past the line
        {"xx\t4.2\t yy", real, true, 4.2},  // tabs
        {"xx 4.2\ryy", real, false, 0.0}, // a carriage return is no blank in a field
    };
    for (const Case& c : cases) {
        DecimalLineLayout reader;
        const std::vector<Field> fields{c.field};
        ASSERT_EQ(reader.learnFields(c.line, fields), c.learned) << "\"" << c.line << "\"";
        if (!c.learned) continue;
        double value = -1.0;
        ASSERT_TRUE(reader.read(c.line, &value)) << c.line;
        EXPECT_EQ(value, c.value) << c.line;
        EXPECT_FALSE(std::signbit(value) && c.value == 0.0) << c.line;
    }
}

}  // namespace
}  // namespace navlo
