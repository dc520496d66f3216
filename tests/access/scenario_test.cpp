// Satellite scenario: adders, dispatch by object types, access listing, bulk save.
#include "access/scenario.hpp"

#include <gtest/gtest.h>

#include "diagnostics/run_stop.hpp"
#include "diagnostics/text_fields.hpp"
#include "test_support.hpp"

namespace navlo {
namespace {

// satelliteScenario() is process-wide, so it is emptied before and after each test.
class ScenarioTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::resetDiagnostics();
        resetSatelliteScenario();
    }
    void TearDown() override { resetSatelliteScenario(); }
};

// A later call appends, numbering and naming by overall index: the second call gives sat4 and
// sat5.
TEST_F(ScenarioTest, AddersNumberAndNameByIndexAndKeepEarlierObjects) {
    TYPE_SATELLITESCENARIO& ss = satelliteScenario();
    ss.satelliteScenario_addSatellite(3);
    // sat is zero-based, so this is satellite 2; its stored ephemeris must survive the later
    // growth.
    ss.sat[1].setEph(2, 4, std::vector<double>(32, 1.0));
    ss.satelliteScenario_addSatellite(2);
    ASSERT_EQ(ss.nSat, 5);
    for (std::int32_t k = 1; k <= 5; ++k) {
        EXPECT_EQ(ss.satellite(k).number, k);
        EXPECT_EQ(trimTrailingBlanks(ss.satellite(k).name), "sat" + std::to_string(k));
    }
    EXPECT_EQ(ss.sat[1].nEph_, 4);  // the store survives growing the array
    ss.satelliteScenario_addStation(2);
    EXPECT_EQ(trimTrailingBlanks(ss.groundStation(2).name), "station2");
    ss.satelliteScenario_addAccess(2);
    EXPECT_EQ(ss.nAccess, 2);
    // Added accesses get number 0, unlike satellites and stations.
    EXPECT_EQ(ss.access[1].number, 0);
    // Clearing drops every satellite, station and access, and the storage itself.
    ss.satelliteScenario_clear();
    EXPECT_EQ(ss.nSat + ss.nStation + ss.nAccess, 0);
    EXPECT_TRUE(ss.sat.empty());
}

// 100001 and negative counts stop the run with a message naming the adder; zero is accepted and
// adds nothing.
TEST_F(ScenarioTest, AdderCountsOutsideTheRangeStopTheRun) {
    TYPE_SATELLITESCENARIO& ss = satelliteScenario();
    test::ConsoleCapture console;
    EXPECT_THROW(ss.satelliteScenario_addSatellite(100001), RunStop);
    EXPECT_THROW(ss.satelliteScenario_addSatellite(-1), RunStop);
    EXPECT_THROW(ss.satelliteScenario_addStation(100001), RunStop);
    EXPECT_NE(console.text().find(" Error @ subroutine satelliteScenario_addSatellite\n Invalid input, n = "),
              std::string::npos);
    ss.satelliteScenario_addSatellite(0);
    EXPECT_EQ(ss.nSat, 0);
}

// The access runs from the station to the satellite and is not computed, so nData keeps its marker
// of 7.
TEST_F(ScenarioTest, OnlySatelliteTargetsAreComputed) {
    TYPE_SATELLITESCENARIO& ss = satelliteScenario();
    ss.satelliteScenario_addSatellite(1);
    ss.satelliteScenario_addStation(1);
    TYPE_ACCESS access;
    access.init({.fromType = OBJECT_STATION, .fromIndex = 1, .toType = OBJECT_SATELLITE, .toIndex = 1,
                 .obsType = OBS_RANGE});
    access.nData = 7;  // untouched marker
    simulateAccess(access, ss, false);
    EXPECT_EQ(access.nData, 7);
}

// Station 2 does not exist, so the access stops the run.
TEST_F(ScenarioTest, AccessReferringToAMissingObjectStopsTheRun) {
    TYPE_SATELLITESCENARIO& ss = satelliteScenario();
    ss.satelliteScenario_addSatellite(1);
    TYPE_ACCESS access;
    access.init({.name = "bad", .fromType = OBJECT_SATELLITE, .fromIndex = 1, .toType = OBJECT_STATION,
                 .toIndex = 2, .obsType = OBS_RANGE});
    test::ConsoleCapture console;
    EXPECT_THROW(simulateAccess(access, ss, false), RunStop);
    EXPECT_NE(console.text().find("Error: access"), std::string::npos);
}

// With 25 accesses, the default listing stops after 20 rows and a " ..." line; asking for all adds
// the remaining rows and drops the ellipsis, giving 30 lines.
TEST_F(ScenarioTest, AccessListingShowsAtMostTwentyRowsUnlessAll) {
    TYPE_SATELLITESCENARIO& ss = satelliteScenario();
    ss.satelliteScenario_addSatellite(1);
    ss.satelliteScenario_addStation(1);
    ss.satelliteScenario_addAccess(25);
    for (auto& a : ss.access) a.init({.fromType = OBJECT_SATELLITE, .fromIndex = 1, .toType = OBJECT_STATION, .toIndex = 1});
    {
        test::ConsoleCapture console;
        ss.satelliteScenario_showAccesses();
        const auto lines = console.lines();
        ASSERT_EQ(lines.size(), 26u);  // blank, count, header, rule, 20 rows, " ...", blank
        EXPECT_EQ(lines[1], "There are  25 accesses:");
        EXPECT_EQ(lines[4].substr(0, 28), "   1  sat1                  ");
        // Each row is four characters of number plus five columns of 22.
        EXPECT_EQ(lines[4].size(), 4u + 5 * 22);
        EXPECT_EQ(lines[24], " ...");
    }
    test::ConsoleCapture console;
    ss.satelliteScenario_showAccesses(true);
    EXPECT_EQ(console.lines().size(), 30u);
}

// With no access the listing prints only these two lines.
TEST_F(ScenarioTest, EmptyListingSaysSo) {
    test::ConsoleCapture console;
    satelliteScenario().satelliteScenario_showAccesses();
    EXPECT_EQ(console.text(), "\nThere are none access.\n");
}

}  // namespace
}  // namespace navlo
