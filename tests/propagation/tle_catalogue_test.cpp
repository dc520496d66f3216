// Two-line element catalogues: parsing, writing, files and searches.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "diagnostics/run_stop.hpp"
#include "diagnostics/text_fields.hpp"
#include "propagation/tle_catalogue.hpp"
#include "test_support.hpp"

#ifdef NAVLO_HAVE_ERFA
#include <erfa.h>
#endif

namespace navlo {
namespace {

using test::ConsoleCapture;

// Tests for the catalogue module, covering parsing, line writing, files and searches. TLE_parse
// turns two padded 69-column lines into fields stored in radians, radians per minute, Earth radii
// and Julian dates, and TLE_writeLines rebuilds the lines from those fields, so the tests parse,
// change or write, and parse again. File tests read, write and append catalogues in a temporary
// directory and check the console text of warnings and stops. The searches look objects up by
// number, name and orbit class. tleModuleState is shared global state that some tests change, so
// each fixture resets it around every test.
constexpr double kDegree = 0.017453292519943295;

// CALSPHERE 1 of the active catalogue.
const std::string kName = "CALSPHERE 1";
const std::string kLine1 = "1 00900U 64063C   21260.37098799  .00000233  00000-0  23859-3 0  9999";
const std::string kLine2 = "2 00900  90.1673  36.0207 0029341 122.4344 269.7150 13.73585461833179";

// Pads the name and both lines to their fixed lengths so that column-indexed parsing always sees
// full-width fields; the entry comes back unparsed, so callers run TLE_parse before reading any
// numeric field.
TYPE_TLE entryOf(const std::string& line1, const std::string& line2, const std::string& name = kName) {
    TYPE_TLE e;
    e.name = padText(name, kTleNameLength);
    e.line1 = padText(line1, kTleLineLength);
    e.line2 = padText(line2, kTleLineLength);
    return e;
}

// Console text with the lines that the line writer wrapped at 80 characters
// joined again.
std::string unwrapped(const std::string& text) {
    std::string joined;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        joined += line;
        // A console line wraps only when it is exactly 80 characters and the next line starts with
        // a blank; the end + 1 check keeps the index inside the text. Example: 80 characters,
        // "\n", " rest" becomes the 80 characters followed by "rest".
        const bool continues = line.size() == 80 && end + 1 < text.size() && text[end + 1] == ' ';
        // Skips two characters for a wrapped line, the newline and the continuation blank, and one
        // otherwise.
        start = end + (continues ? 2 : 1);
        if (!continues) joined += '\n';
    }
    return joined;
}

class TleCatalogue : public ::testing::Test {
protected:
    // Resetting in both SetUp and TearDown keeps settings changed by one test, such as
    // showWarnings and stopOnWarning in FindsByNumberAndByName, from reaching later tests.
    void SetUp() override { resetTleModuleState(); }
    void TearDown() override { resetTleModuleState(); }
};

TEST_F(TleCatalogue, ParsesEveryFieldInStoredUnits) {
    TYPE_TLE e = entryOf(kLine1, kLine2);
    ASSERT_FALSE(TLE_parse(e));
    EXPECT_EQ(e.satNum, 900);
    EXPECT_EQ(e.designator, padText(" 64063C   ", kTleDesignatorLength));
    EXPECT_EQ(e.epochYear, 21);
    EXPECT_DOUBLE_EQ(e.epochDay, 260.37098799);
    // The field is in revolutions per day squared, stored as radians per minute squared: multiply
    // by 2 pi and divide by 1440 squared.
    EXPECT_DOUBLE_EQ(e.nDot, 0.00000233 * 2.0 * M_PI / (1440.0 * 1440.0));
    EXPECT_EQ(e.nDDot, 0.0);
    EXPECT_DOUBLE_EQ(e.bStar, 0.23859e-3);
    EXPECT_EQ(e.ephType, 0);
    EXPECT_EQ(e.elementNumber, 999);
    EXPECT_DOUBLE_EQ(e.inclination, 90.1673 * kDegree);
    EXPECT_DOUBLE_EQ(e.raan, 36.0207 * kDegree);
    EXPECT_DOUBLE_EQ(e.eccentricity, 0.0029341);
    EXPECT_DOUBLE_EQ(e.argPerigee, 122.4344 * kDegree);
    EXPECT_DOUBLE_EQ(e.meanAnomaly, 269.7150 * kDegree);
    // Revolutions per day become radians per minute: multiply by 2 pi and divide by 1440.
    EXPECT_DOUBLE_EQ(e.meanMotion, 13.73585461 * 2.0 * M_PI / 1440.0);
    EXPECT_EQ(e.revNumber, 83317);
    // 2021-09-17 (day 260 of a common year), JD 2459474.5.
    EXPECT_EQ(e.epochJD, 2459474.5);
    // The epoch is kept as the Julian date of midnight plus a separate day fraction, so the
    // fraction keeps its digits instead of being added to a number near 2.46e6.
    EXPECT_NEAR(e.epochJDFraction, 0.37098799, 1e-13);
    // a from Kepler's third law with the WGS-84 GM of the model: n = 13.7358 rev/day
    // gives a = (398600.5 / n^2)^(1/3) = 7226.4 km.
    const double nRadPerSec = 13.73585461 * 2.0 * M_PI / 86400.0;
    const double aKm = std::cbrt(398600.5 / (nRadPerSec * nRadPerSec));
    // semiMajorAxis is stored in Earth radii of 6378.137 km, so it is scaled back to km to compare
    // with the Kepler value.
    EXPECT_NEAR(e.semiMajorAxis * 6378.137, aKm, 1e-6);
    // perigeeHeight is also in Earth radii, measured above the surface: a(1 - e) - 1.
    EXPECT_NEAR(e.perigeeHeight, e.semiMajorAxis * (1.0 - 0.0029341) - 1.0, 1e-15);
}

TEST_F(TleCatalogue, ReadsSignedMantissasAndExponents) {
    // Negative first derivative and B*, a second derivative that is read and
    // discarded, a blank designator (verification set 11801).
    TYPE_TLE e = entryOf("1 21897U 92011A   06176.02341244 -.00001273 -30915-6 -13525-3 0  3044",
                         "2 21897  62.1749 198.0096 7421690 253.0462  20.1561  2.01269994104880");
    ASSERT_FALSE(TLE_parse(e));
    EXPECT_DOUBLE_EQ(e.nDot, -0.00001273 * 2.0 * M_PI / (1440.0 * 1440.0));
    EXPECT_DOUBLE_EQ(e.bStar, -0.13525e-3);
    // The second-derivative field here is nonzero (-30915-6), yet the stored value is zero.
    EXPECT_EQ(e.nDDot, 0.0);
    EXPECT_DOUBLE_EQ(e.eccentricity, 0.7421690);
    TYPE_TLE blank = entryOf("1 11801U          80230.29629788  .01431103  00000-0  14311-1      13",
                             "2 11801  46.7916 230.4354 7318036  47.4722  10.4117  2.28537848    13");
    ASSERT_FALSE(TLE_parse(blank));
    // A blank designator field parses without a fault and trims to an empty string.
    EXPECT_EQ(trimTrailingBlanks(blank.designator), "");
    EXPECT_DOUBLE_EQ(blank.bStar, 0.14311e-1);
    EXPECT_EQ(blank.elementNumber, 1);  // "13" ends in column 69: element set 1, checksum 3
    EXPECT_EQ(blank.revNumber, 1);
}

#ifdef NAVLO_HAVE_ERFA
// Two-digit years 57-99 are 1957-1999 and 00-56 are 2000-2056; the epoch day
// counts from January 1 = day 1 (Julian dates from ERFA eraCal2jd).
TEST_F(TleCatalogue, EpochYearAndDayGiveTheJulianDateOfTheDay) {
    struct Case {
        const char* yearAndDay;
        int year, month, day;
    };
    for (const Case& c : {Case{"57001.00000000", 1957, 1, 1}, Case{"56366.50000000", 2056, 12, 31},
                          Case{"00060.25000000", 2000, 2, 29}, Case{"21060.75000000", 2021, 3, 1},
                          Case{"99365.00000000", 1999, 12, 31}}) {
        std::string line1 = kLine1;
        line1.replace(18, 14, c.yearAndDay);
        TYPE_TLE e = entryOf(line1, kLine2);
        ASSERT_FALSE(TLE_parse(e)) << c.yearAndDay;
        double mjd0 = 0.0, mjd = 0.0;
        ASSERT_EQ(eraCal2jd(c.year, c.month, c.day, &mjd0, &mjd), 0);
        // Exact equality holds because both dates fall at midnight, a whole day plus one half,
        // which a double represents exactly.
        EXPECT_EQ(e.epochJD, mjd0 + mjd) << c.yearAndDay;
        // MJD days start at midnight, so the fractional part of the epoch MJD must equal the
        // fractional part of the epoch day.
        EXPECT_DOUBLE_EQ(tleEpochMjd(e) - std::floor(tleEpochMjd(e)), e.epochDay - std::floor(e.epochDay));
    }
}
#endif

TEST_F(TleCatalogue, FaultyElementLinesNameTheLineAndTheColumns) {
    struct Case {
        std::string line1, line2;
        std::int32_t elementLine;
        std::string text;
    };
    // Overwrites text starting at a 1-based column without changing the line length, so only the
    // chosen field is damaged.
    auto with = [](std::string line, std::size_t column, const std::string& text) {
        line.replace(column - 1, text.size(), text);
        return line;
    };
    const std::vector<Case> cases{
        {kLine1.substr(0, 60), kLine2, 1, "holds 60 characters"},
        {kLine1, kLine2.substr(0, 50), 2, "holds 50 characters"},
        {with(kLine1, 1, "2"), kLine2, 1, "line number 1"},
        {kLine1, with(kLine2, 27, "00x9341"), 2, "columns 27-33 (eccentricity): \"00x9341\" is not a number"},
        {kLine1, with(kLine2, 9, "        "), 2, "columns 9-16 (inclination) are blank"},
        {kLine1, with(kLine2, 53, "13.7358546a"), 2, "columns 53-63 (mean motion)"},
        {with(kLine1, 21, "260.3709879x"), kLine2, 1, "columns 21-32 (epoch day)"},
        {with(kLine1, 54, " 2385x-3"), kLine2, 1, "columns 54-59 (B*)"},
        {with(kLine1, 3, "0090A"), kLine2, 1, "columns 3-7 (catalogue number)"},
        {kLine1, with(kLine2, 3, "00901"), 2, "catalogue number 901 differs from 900"},
        {kLine1, with(kLine2, 53, " 0.00000000"), 2, "mean motion) must be positive"},
    };
    for (const Case& c : cases) {
        TYPE_TLE e = entryOf(c.line1, c.line2);
        const auto fault = TLE_parse(e);
        ASSERT_TRUE(fault) << c.text;
        EXPECT_EQ(fault->elementLine, c.elementLine) << c.text;
        EXPECT_NE(fault->text.find(c.text), std::string::npos) << fault->text;
    }
}

TEST_F(TleCatalogue, ChecksumIsTheDigitSumWithMinusSignsModuloTen) {
    // Published lines and their checksum digits (column 69).
    for (const std::string& line :
         {kLine1, kLine2, std::string("1 21897U 92011A   06176.02341244 -.00001273  00000-0 -13525-3 0  3044"),
          std::string("1 25544U 98067A   08264.51782528 -.00002182  00000-0 -11606-4 0  2927"),
          std::string("2 25544  51.6416 247.4627 0006703 130.5360 325.0288 15.72125391563537")}) {
        // Column 69, at index 68, holds the checksum digit.
        EXPECT_EQ(tleChecksum(line), line[68] - '0') << line;
    }
}

// Every object of the active catalogue parsed and written back gives its own
// lines column by column, with these exceptions, which the writer cannot keep:
//  - line 1 column 8, the classification, which the reader skips (written blank);
//  - line 1 columns 45-52, the second derivative, which the reader discards
//    (written " 00000-0");
//  - line 1 columns 60-61 of a zero B*, whose exponent sign carries nothing
//    ("00000+0" is written "00000-0");
//  - the line 1 checksum where these columns changed the digit and minus count.
// Every written line carries a valid checksum; every line 2 is identical.
TEST_F(TleCatalogue, ActiveCatalogueRoundTripsColumnByColumn) {
    NAVLO_REQUIRE_SHARED_DATA();
    std::vector<TYPE_TLE> catalogue;
    {
        // ConsoleCapture keeps any console output of the read out of the test log.
        ConsoleCapture quiet;
        ASSERT_EQ(TLE_readFile(-1, catalogue, (test::sharedDataDir() / "tle" / "active.txt").string()), 4665);
    }
    std::size_t secondDerivativeChanged = 0, zeroBStarSign = 0;
    for (const TYPE_TLE& original : catalogue) {
        TYPE_TLE copy = original;
        TLE_writeLines(copy);
        const std::string& a = original.line1;
        const std::string& b = copy.line1;
        EXPECT_EQ(tleChecksum(b), b[68] - '0') << b;
        EXPECT_EQ(copy.line2, original.line2) << original.satNum;
        bool exceptionColumnsDiffer = false;
        // Columns 1-68 only; the checksum in column 69 is compared after this loop, and only when
        // the exception columns are unchanged.
        for (std::size_t col = 1; col <= 68; ++col) {
            const bool secondDerivative = col >= 45 && col <= 52;
            // Columns 60-61 hold the exponent sign and digit of B*, which for a zero B* the writer
            // may change.
            const bool zeroBStarExponent = (col == 60 || col == 61) && original.bStar == 0.0;
            if (col == 8) {
                EXPECT_EQ(b[col - 1], ' ');
                continue;
            }
            if (secondDerivative || zeroBStarExponent) {
                if (a[col - 1] != b[col - 1]) {
                    exceptionColumnsDiffer = true;
                    // These counts are checked after the loop to show that each allowed exception
                    // really occurs in the catalogue.
                    secondDerivativeChanged += secondDerivative;
                    zeroBStarSign += zeroBStarExponent;
                }
                continue;
            }
            EXPECT_EQ(a[col - 1], b[col - 1]) << original.satNum << " column " << col << "\n" << a << "\n" << b;
        }
        if (!exceptionColumnsDiffer) {
            // A change in the exception columns can alter the digit sum or the minus count and
            // therefore the checksum, so the original checksum is compared only when those columns
            // match.
            EXPECT_EQ(a[68], b[68]) << original.satNum;
        }
        // The written lines read back to the same numbers.
        TYPE_TLE reread = copy;
        // Parsing the written lines again and comparing bStar and meanMotion exactly shows that
        // the written digits give back the same doubles.
        ASSERT_FALSE(TLE_parse(reread));
        EXPECT_EQ(reread.bStar, original.bStar) << original.satNum;
        EXPECT_EQ(reread.meanMotion, original.meanMotion) << original.satNum;
    }
    EXPECT_GT(secondDerivativeChanged, 0u);
    EXPECT_GT(zeroBStarSign, 0u);
}

TEST_F(TleCatalogue, WriterKeepsFieldsInTheirColumnsAtTheLimits) {
    TYPE_TLE e = entryOf(kLine1, kLine2);
    ASSERT_FALSE(TLE_parse(e));
    struct Case {
        const char* what;
        void (*change)(TYPE_TLE&);
        int line;
        std::size_t column;
        const char* expected;
    };
    // Out-of-range values must still fit their columns. An eccentricity above 1 is written as
    // 9900000, a negative one as 0000000, and one that would round to 1 stops at 9999999. Node -10
    // degrees becomes 350 and perigee 725 degrees becomes 5. The nDot divisor is 1440 squared over
    // 2 pi, so the field reads back as -0.00001. A B* mantissa that rounds to 100000 moves up an
    // exponent, and -1.5e-12 is written with exponent -9 as 0.00150e-9.
    const std::vector<Case> cases{
        {"eccentricity 1.2", [](TYPE_TLE& t) { t.eccentricity = 1.2; }, 2, 27, "9900000"},
        {"negative eccentricity", [](TYPE_TLE& t) { t.eccentricity = -0.1; }, 2, 27, "0000000"},
        {"eccentricity rounding up to 1", [](TYPE_TLE& t) { t.eccentricity = 0.99999999; }, 2, 27, "9999999"},
        {"node -10 deg", [](TYPE_TLE& t) { t.raan = -10.0 * kDegree; }, 2, 18, "350.0000"},
        {"perigee 725 deg", [](TYPE_TLE& t) { t.argPerigee = 725.0 * kDegree; }, 2, 35, "  5.0000"},
        {"inclination -30 deg", [](TYPE_TLE& t) { t.inclination = -30.0 * kDegree; }, 2, 9, "150.0000"},
        {"B* 9.99996e-5 carries", [](TYPE_TLE& t) { t.bStar = 9.99996e-5; }, 1, 54, " 10000-3"},
        {"B* -1.5e-12 below the exponent range", [](TYPE_TLE& t) { t.bStar = -1.5e-12; }, 1, 54, "-00150-9"},
        {"B* zero", [](TYPE_TLE& t) { t.bStar = 0.0; }, 1, 54, " 00000-0"},
        {"negative first derivative", [](TYPE_TLE& t) { t.nDot = -1.0e-5 / 330023.68999535416; }, 1, 34,
         "-.00001000"},
        {"year 5, day 7.5", [](TYPE_TLE& t) {
             t.epochYear = 5;
             t.epochDay = 7.5;
         },
         1, 19, "05007.50000000"},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh copy of the parsed entry, so the changes never accumulate.
        TYPE_TLE t = e;
        c.change(t);
        TLE_writeLines(t);
        const std::string& line = c.line == 1 ? t.line1 : t.line2;
        EXPECT_EQ(line.substr(c.column - 1, std::string(c.expected).size()), c.expected) << c.what << "\n" << line;
        // The line length, the checksum and a clean re-parse must hold for every clamped or
        // wrapped value.
        EXPECT_EQ(line.size(), 69u) << c.what;
        EXPECT_EQ(tleChecksum(line), line[68] - '0') << c.what;
        TYPE_TLE reread = t;
        EXPECT_FALSE(TLE_parse(reread)) << c.what << "\n" << t.line1 << "\n" << t.line2;
    }
}

// Derives from TleCatalogue to keep the module-state reset and adds a temporary directory that
// each test writes into.
class TleFiles : public TleCatalogue {
protected:
    test::TempDir dir_;
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    std::string threeObjects() const {
        return kName + "\n" + kLine1 + "\n" + kLine2 + "\n" +
               "CALSPHERE 2\n"
               "1 00902U 64063E   21260.43098247  .00000045  00000-0  53848-4 0  9999\n"
               "2 00902  90.1793  38.9145 0017201 215.2284 208.5622 13.52699608621864\n"
               "LCS 1\r\n"
               "1 01361U 65034C   21260.32155547  .00000011  00000-0  13328-2 0  9991\r\n"
               "2 01361  32.1417 132.8463 0004740 256.0567 103.9591  9.89297962 98012\r\n";
    }
};

TEST_F(TleFiles, ReadsWritesAndAppendsCatalogues) {
    test::writeFile(dir_ / "in.txt", threeObjects());
    std::vector<TYPE_TLE> catalogue;
    // Asks for exactly three objects; later reads pass -1 to read every object in the file.
    ASSERT_EQ(TLE_readFile(3, catalogue, path("in.txt")), 3);
    EXPECT_EQ(catalogue[2].satNum, 1361);
    EXPECT_EQ(trimTrailingBlanks(catalogue[2].name), "LCS 1");  // CR line ends removed
    // Writes the first two objects and then appends the third, so the reread file must hold all
    // three in order.
    TLE_writeFile(2, catalogue, path("out.txt"));
    TLE_appendFile(catalogue[2], path("out.txt"));
    std::vector<TYPE_TLE> again;
    ASSERT_EQ(TLE_readFile(-1, again, path("out.txt")), 3);
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(again[k].name, catalogue[k].name);
        EXPECT_EQ(again[k].line1, catalogue[k].line1);
        EXPECT_EQ(again[k].line2, catalogue[k].line2);
    }
    // Names are padded to 100 characters, lines written with 69.
    std::ifstream in(path("out.txt"));
    std::string line;
    std::getline(in, line);
    // Names are written padded to 100 characters and lines at 69, whatever their trimmed length.
    EXPECT_EQ(line.size(), 100u);
    std::getline(in, line);
    EXPECT_EQ(line.size(), 69u);
}

TEST_F(TleFiles, ShortFilesWarnNamingTheFileAndLine) {
    const std::string whole = threeObjects();
    // Ends inside the third object (after its line 1), then a file of two
    // whole objects asked for three.
    const std::size_t cut = whole.find("2 01361");
    test::writeFile(dir_ / "cut.txt", whole.substr(0, cut));
    std::vector<TYPE_TLE> catalogue;
    ConsoleCapture console;
    EXPECT_EQ(TLE_readFile(3, catalogue, path("cut.txt")), 2);
    std::string text = unwrapped(console.text());
    EXPECT_NE(text.find("WARNING: insufficient data in TLE file. @subroutine TLE_readFile"), std::string::npos);
    EXPECT_NE(text.find("ends at line 8 inside object 3"), std::string::npos) << text;
    EXPECT_NE(text.find(path("cut.txt")), std::string::npos);

    test::writeFile(dir_ / "two.txt", whole.substr(0, whole.find("LCS 1")));
    ConsoleCapture second;
    EXPECT_EQ(TLE_readFile(3, catalogue, path("two.txt")), 2);
    text = second.text();
    EXPECT_NE(text.find("WARNING: insufficient data in TLE file."), std::string::npos);
    EXPECT_NE(text.find("ends after line 6"), std::string::npos) << text;
    // Asking for every object of a whole file warns about nothing.
    ConsoleCapture third;
    EXPECT_EQ(TLE_readFile(-1, catalogue, path("two.txt")), 2);
    EXPECT_EQ(third.text(), "");
}

TEST_F(TleFiles, FaultyOrMissingFilesStopNamingTheFileAndLine) {
    std::string whole = threeObjects();
    whole.replace(whole.find("13.52699608"), 11, "13.5269960x");
    test::writeFile(dir_ / "bad.txt", whole);
    std::vector<TYPE_TLE> catalogue;
    std::string text = unwrapped(test::consoleOfStop([&] { TLE_readFile(-1, catalogue, path("bad.txt")); }));
    EXPECT_NE(text.find("error @subroutine TLE_readFile."), std::string::npos);
    EXPECT_NE(text.find(path("bad.txt") + "\", line 6: columns 53-63 (mean motion)"), std::string::npos) << text;
    text = test::consoleOfStop([&] { TLE_readFile(-1, catalogue, path("absent.txt")); });
    EXPECT_NE(text.find("absent.txt\" does not exist"), std::string::npos) << text;
    text = test::consoleOfStop([&] { TLE_writeFile(1, catalogue, path("no/such/folder/x.txt")); });
    EXPECT_NE(text.find("cannot write the TLE file"), std::string::npos) << text;
}

TEST_F(TleFiles, FindsByNumberAndByName) {
    test::writeFile(dir_ / "in.txt", threeObjects());
    std::vector<TYPE_TLE> catalogue;
    TLE_readFile(-1, catalogue, path("in.txt"));
    // Gives the second object one ephemeris row so the test can check that TLE_find copies eph
    // along with the lines.
    catalogue[1].eph = {{1, 2, 3, 4, 5, 6, 7}};
    TYPE_TLE found;
    EXPECT_TRUE(TLE_find(catalogue, 902, found));
    EXPECT_EQ(found.line2, catalogue[1].line2);
    EXPECT_EQ(found.eph.size(), 1u);
    {
        ConsoleCapture console;
        EXPECT_FALSE(TLE_find(catalogue, 25544, found));
        // After a failed lookup, the output entry is cleared: number 0 and no ephemeris rows.
        EXPECT_EQ(found.satNum, 0);
        EXPECT_TRUE(found.eph.empty());
        EXPECT_NE(console.text().find("cannot find this TLE object! NORAD ID ="), std::string::npos);
        EXPECT_NE(console.text().find("25544"), std::string::npos);
    }
    // With warnings hidden and stopOnWarning set, a missing number must stop without printing
    // anything.
    tleModuleState().showWarnings = false;
    tleModuleState().stopOnWarning = true;
    EXPECT_EQ(test::consoleOfStop([&] { TLE_find(catalogue, 1, found); }), "");

    std::vector<TYPE_TLE> matches;
    bool any = false;
    // The name search ignores letter case, and the query's trailing blanks do not stop a match;
    // both CALSPHERE objects are found, in catalogue order.
    EXPECT_EQ(TLE_findString(catalogue, "calSPHERE   ", matches, &any), 2);
    EXPECT_TRUE(any);
    EXPECT_EQ(matches[1].satNum, 902);
    EXPECT_EQ(TLE_findString(catalogue, "sphere 3", matches, &any), 0);
    EXPECT_FALSE(any);
}

// A name search stops at a 10001st match: count 10001, 10000 entries, a warning.
TEST_F(TleCatalogue, NameSearchStopsAfterTenThousandMatches) {
    // Five more objects than kTleMaxFound (10000), all with matching names.
    std::vector<TYPE_TLE> catalogue(10005);
    for (std::size_t k = 0; k < catalogue.size(); ++k) {
        catalogue[k].name = padText("STARLINK-" + std::to_string(k), kTleNameLength);
        catalogue[k].satNum = static_cast<std::int32_t>(k);
    }
    std::vector<TYPE_TLE> found;
    bool any = false;
    ConsoleCapture console;
    // The returned count is one past the limit while only kTleMaxFound entries are kept, the first
    // ones in catalogue order, ending at number 9999.
    EXPECT_EQ(TLE_findString(catalogue, "starlink", found, &any), kTleMaxFound + 1);
    EXPECT_TRUE(any);
    ASSERT_EQ(found.size(), static_cast<std::size_t>(kTleMaxFound));
    EXPECT_EQ(found.back().satNum, kTleMaxFound - 1);
    EXPECT_NE(console.text().find("objects are exceed maximum 10000!"), std::string::npos);
}

// Orbit classes on entries with chosen shapes. The sun-synchronous
// inclination of a circular orbit 700 km high follows from the J2 node rate
// equal to one turn per tropical year: cos i = -2 (dOmega/dt) a^3.5 /
// (3 J2 R^2 sqrt(GM)) with J2 = 1.08263e-3, R = 6378.137 km,
// GM = 398600.4418 km^3/s^2 gives i = 98.188 degrees.
TEST_F(TleCatalogue, SelectsOrbitClasses) {
    struct Shape {
        const char* name;
        double aKm, e, iDeg;
    };
    const std::vector<Shape> shapes{
        {"geo", 42164.0, 0.0002, 0.05},   {"geo tilted", 42164.0, 0.0002, 3.5}, {"sso", 7078.1363, 0.001, 98.19},
        {"sso off", 7078.1363, 0.001, 96.9}, {"gto", 24400.0, 0.72, 27.0},      {"gyo", 42900.0, 0.001, 5.0},
    };
    std::vector<TYPE_TLE> catalogue;
    for (const Shape& s : shapes) {
        TYPE_TLE t;
        t.name = padText(s.name, kTleNameLength);
        // semiMajorAxis is set directly in Earth radii, with no lines to parse, because the class
        // selection reads only a, e and i.
        t.semiMajorAxis = s.aKm / 6378.1363;
        t.eccentricity = s.e;
        t.inclination = s.iDeg * kDegree;
        catalogue.push_back(t);
    }
    auto names = [&](std::string_view cls) {
        std::vector<TYPE_TLE> found;
        bool any = false;
        ConsoleCapture quiet;
        TLE_findType(catalogue, cls, found, any);
        std::string list;
        for (const auto& f : found) list += std::string(trimTrailingBlanks(f.name)) + ";";
        return list;
    };
    // Each class picks out only its own shape: the geo tilted (3.5 degrees) and sso off (96.9
    // degrees) entries match none of the classes tested, and the class name ignores letter case.
    EXPECT_EQ(names("geo"), "geo;");
    EXPECT_EQ(names("GEO"), "geo;");
    EXPECT_EQ(names("sso"), "sso;");
    EXPECT_EQ(names("gto"), "gto;");
    EXPECT_EQ(names("gyo"), "gyo;");

    std::vector<TYPE_TLE> found;
    // any starts true so the test can show that the call sets it false when nothing is found.
    bool any = true;
    ConsoleCapture console;
    EXPECT_EQ(TLE_findType(catalogue, "xyz", found, any), 0);
    EXPECT_FALSE(any);
    EXPECT_NE(console.text().find("unknown type: xyz"), std::string::npos);
    // heo is a known class with no matching object here, so it reports no object found rather than
    // an unknown type.
    EXPECT_EQ(TLE_findType(catalogue, "heo", found, any), 0);
    EXPECT_NE(console.text().find("no object found. type:heo"), std::string::npos);
}

}  // namespace
}  // namespace navlo
