// TYPE_ACCESS: initialisation, component counts, unit conversions, listing.
#include "access/access.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "test_support.hpp"

namespace navlo {
namespace {

// The fixture comes from test::DiagnosticsFixture, which every test here uses.
class AccessTest : public test::DiagnosticsFixture {};

// A default-constructed access has two components, a 100-blank name, a 10 deg elevation limit and
// empty tables.
TEST_F(AccessTest, FreshAccessHoldsTheDocumentedDefaults) {
    const TYPE_ACCESS access;
    EXPECT_EQ(access.nData, 0);
    EXPECT_EQ(access.nPe, 2);
    EXPECT_EQ(access.name, std::string(100, ' '));
    EXPECT_DOUBLE_EQ(access.minEle, 10.0);
    EXPECT_DOUBLE_EQ(access.solarDistance, 0.0);
    EXPECT_DOUBLE_EQ(access.lunarDistance, 0.0);
    EXPECT_TRUE(access.sunlitRequired);
    EXPECT_TRUE(access.time.empty());
    EXPECT_TRUE(access.data.empty());
}

TEST_F(AccessTest, InitWithObsTypeSetsComponentCount) {
    struct Case {
        std::int32_t obsType;
        std::int32_t nPe;
    };
    // Each known obsType maps to its component count, and init writes nothing to the console.
    for (const Case c : {Case{11, 2}, Case{12, 4}, Case{13, 1}, Case{14, 6}, Case{15, 3}, Case{16, 2}, Case{17, 2}}) {
        TYPE_ACCESS access;
        // Presetting 99 shows that init overwrites nPe rather than leaving a previous value.
        access.nPe = 99;
        test::ConsoleCapture console;
        access.init({.obsType = c.obsType});
        EXPECT_EQ(access.nPe, c.nPe) << "obsType " << c.obsType;
        EXPECT_EQ(console.text(), "") << "obsType " << c.obsType;
    }
}

// An unknown obsType writes two warning lines and keeps the previous count: 2 by default, and 4
// after obsType 12. The unknown obsType itself is still stored.
TEST_F(AccessTest, UnknownObsTypeWarnsAndKeepsPreviousComponentCount) {
    TYPE_ACCESS access;
    {
        test::ConsoleCapture console;
        access.init({.obsType = 20});
        EXPECT_EQ(access.nPe, 2);
        ASSERT_EQ(console.lines().size(), 2u);
        // The console text is compared exactly, including its leading blank and its spelling.
        EXPECT_EQ(console.lines()[0], " warning @suborutine getNpe.");
        EXPECT_EQ(console.lines()[1], " invalid obsType, obsType =           20");
    }
    access.init({.obsType = 12});
    test::ConsoleCapture console;
    access.init({.obsType = 0});
    EXPECT_EQ(access.nPe, 4);
    EXPECT_EQ(access.obsType, 0);
}

// A second init that gives only lunarDistance keeps every earlier field but still empties time and
// data and resets nData to 0.
TEST_F(AccessTest, InitStoresOnlyGivenFieldsAndAlwaysEmptiesTheTable) {
    TYPE_ACCESS access;
    access.init({.number = 1, .name = "ac1", .fromType = OBJECT_SATELLITE, .fromIndex = 1,
                 .toType = OBJECT_STATION, .toIndex = 1, .obsType = 12, .solarDistance = 30.0});
    access.nData = 2;
    access.time.resize(2);
    access.data.assign(8, 1.0);
    access.init({.lunarDistance = 10.0});
    EXPECT_EQ(access.number, 1);
    EXPECT_EQ(access.trimmedName(), "ac1");
    EXPECT_EQ(access.name.size(), 100u);
    // The object constants are checked against their numeric values.
    EXPECT_EQ(access.fromType, 102);
    EXPECT_EQ(access.toType, 101);
    EXPECT_EQ(access.nPe, 4);                  // obsType not given: kept
    EXPECT_DOUBLE_EQ(access.minEle, 10.0);     // never given: default kept
    EXPECT_DOUBLE_EQ(access.solarDistance, 30.0);
    EXPECT_DOUBLE_EQ(access.lunarDistance, 10.0);
    EXPECT_EQ(access.nData, 0);
    EXPECT_TRUE(access.time.empty());
    EXPECT_TRUE(access.data.empty());
}

// A name longer than 100 characters is cut, while a shorter one is padded with blanks, as the
// defaults test shows.
TEST_F(AccessTest, LongNameIsCutToOneHundredCharacters) {
    TYPE_ACCESS access;
    access.init({.name = std::string(120, 'x')});
    EXPECT_EQ(access.name, std::string(100, 'x'));
}

// An access of the given type holding one row of the given values.
TYPE_ACCESS accessWithRow(std::int32_t obsType, std::vector<double> row) {
    TYPE_ACCESS access;
    access.init({.obsType = obsType});
    access.nData = 1;
    access.time.resize(1);
    access.data = std::move(row);
    return access;
}

TEST_F(AccessTest, SiToNormalUsesTheUnitOfEachColumn) {
    // Independent values: 180 deg = pi rad; 1 DU = 6378.1363 km; 1 VU = 7.905366149846076 km/s.
    constexpr double pi = std::numbers::pi;
    struct Case {
        std::int32_t obsType;
        std::vector<double> file;
        std::vector<double> canonical;
    };
    const std::vector<Case> cases = {
        {11, {180.0, -90.0}, {pi, -pi / 2}},
        {12, {90.0, 45.0, 2 * 6378.1363, 7.905366149846076}, {pi / 2, pi / 4, 2.0, 1.0}},
        {13, {6378.1363}, {1.0}},
        {14, {6378.1363, -6378.1363, 3 * 6378.1363, 7.905366149846076, 0.0, -2 * 7.905366149846076},
         {1.0, -1.0, 3.0, 1.0, 0.0, -2.0}},
        {15, {6378.1363, 0.5 * 6378.1363, 0.0}, {1.0, 0.5, 0.0}},
        {16, {360.0, 1.0}, {2 * pi, pi / 180}},
        {17, {6378.1363, -7.905366149846076}, {1.0, -1.0}},
    };
    for (const Case& c : cases) {
        TYPE_ACCESS access = accessWithRow(c.obsType, c.file);
        access.data_SI2normal();
        for (std::size_t i = 0; i < c.canonical.size(); ++i) {
            // The tolerance is relative for values above 1 and absolute below, so zero columns
            // such as 0.0 km/s still compare.
            EXPECT_NEAR(access.data[i], c.canonical[i], 1e-15 * std::max(1.0, std::fabs(c.canonical[i])))
                << "obsType " << c.obsType << " column " << i + 1;
        }
        // Converting back must restore the file units to within 1e-12 relative, which checks that
        // the two conversions are inverses.
        access.data_normal2SI();
        for (std::size_t i = 0; i < c.file.size(); ++i) {
            EXPECT_NEAR(access.data[i], c.file[i], 1e-12 * std::max(1.0, std::fabs(c.file[i])))
                << "round trip obsType " << c.obsType << " column " << i + 1;
        }
    }
}

// Converting an empty table to canonical units writes two warning lines, while converting it back
// writes nothing.
TEST_F(AccessTest, SiToNormalOnEmptyTableWarnsAndChangesNothing) {
    TYPE_ACCESS access;
    access.init({.obsType = 12});
    test::ConsoleCapture console;
    access.data_SI2normal();
    EXPECT_EQ(console.text(), " warning @data_SI2normal\n nData = 0 !\n");
    EXPECT_EQ(access.nData, 0);
    test::ConsoleCapture quiet;
    access.data_normal2SI();
    EXPECT_EQ(quiet.text(), "");
}

// obsType is set directly to 30, bypassing init, so no known column units apply and both
// conversions leave the data and console as they were.
TEST_F(AccessTest, UnknownObsTypeConvertsNothingAndPrintsNothing) {
    TYPE_ACCESS access;
    access.nData = 1;
    access.time.resize(1);
    access.data = {1.0, 2.0};
    access.obsType = 30;
    test::ConsoleCapture console;
    access.data_SI2normal();
    access.data_normal2SI();
    EXPECT_EQ(console.text(), "");
    EXPECT_EQ(access.data, (std::vector<double>{1.0, 2.0}));
}

// show prints the number, the padded name and the link between two 62-dash rules, naming the
// object types as words.
TEST_F(AccessTest, ShowListsTheLinkWithObjectWords) {
    TYPE_ACCESS access;
    access.init({.number = 1, .name = "ac1", .fromType = OBJECT_SATELLITE, .fromIndex = 1,
                 .toType = OBJECT_STATION, .toIndex = 1, .obsType = 16});
    test::ConsoleCapture console;
    access.show();
    const auto lines = console.lines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], std::string(62, '-'));
    EXPECT_EQ(lines[1], " access number:            1");
    // The name field keeps its full 100 characters: "ac1" plus 97 blanks.
    EXPECT_EQ(lines[2], " name: ac1" + std::string(97, ' '));
    EXPECT_EQ(lines[3], " from sat  1 to station  1");
    EXPECT_EQ(lines[4], std::string(62, '-'));
}

}  // namespace
}  // namespace navlo
