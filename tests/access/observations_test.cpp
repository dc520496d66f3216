// Observation computations on small fixtures whose answers follow from the
// geometry: targets placed due north, east or west of a station, satellites on
// either side of the Earth, a satellite alone.
#include "access/observations.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

#include "diagnostics/run_stop.hpp"
#include "earth/earth_rotation.hpp"
#include "test_support.hpp"

namespace navlo {
namespace {

constexpr double kPi = std::numbers::pi;

// n epochs starting at MJD 60808, stepSeconds apart.
TYPE_TIMESERIES seriesOf(std::int32_t n, double stepSeconds = 60.0) {
    TYPE_T start;
    start.createMJD(60808.0);
    TYPE_TIMESERIES series;
    series.createSeries(start, stepSeconds, n);
    return series;
}

// A satellite whose store holds the given inertial states (DU, VU) at the
// series epochs (at least four).
TYPE_SATELLITE satelliteAt(const TYPE_TIMESERIES& series, const std::function<State6(const TYPE_T&)>& stateAt) {
    std::vector<double> table;
    for (const TYPE_T& t : series.epochs) {
        table.push_back(t.day);
        table.push_back(t.sec);
        const State6 s = stateAt(t);
        table.insert(table.end(), s.begin(), s.end());
    }
    TYPE_SATELLITE sat;
    // Each record holds eight values: day, seconds, then the six state components.
    sat.setEph(2, series.n, table);
    return sat;
}

// Zero velocity: the body sits at r in the inertial frame at every epoch.
State6 fixedState(const Vec3& r) { return {r[0], r[1], r[2], 0.0, 0.0, 0.0}; }

class ObservationsTest : public test::DiagnosticsFixture {};

TEST_F(ObservationsTest, AzimuthIsMeasuredFromNorthTowardsEast) {
    // Station at longitude 0, latitude 0, height 0: up = +x, east = +y, north = +z
    // (Earth-fixed). Targets 1 DU away horizontally and 0.5 DU up, fixed in the
    // Earth-fixed frame: elevation atan(0.5), azimuth by direction.
    const TYPE_TIMESERIES series = seriesOf(5);
    TYPE_STATION station;
    station.station_init({.number = 1, .name = "s", .longitude = 0.0, .latitude = 0.0, .altitude = 0.0});
    station.generateEph(series);
    struct Case {
        const char* name;
        Vec3 horizontal;
        double azimuth;
    };
    const Case cases[] = {{"north", {0, 0, 1}, 0.0}, {"east", {0, 1, 0}, kPi / 2}, {"west", {0, -1, 0}, 3 * kPi / 2},
                          {"south", {0, 0, -1}, kPi}};
    for (const Case& c : cases) {
        // The station lies at 1 DU on the x axis, so x = 1.5 puts the target 0.5 DU above it and 1
        // DU across: elevation atan(0.5), range √(1² + 0.5²) = √1.25.
        const Vec3 ecef{1.0 + 0.5, c.horizontal[1], c.horizontal[2]};
        const TYPE_SATELLITE sat = satelliteAt(series, [&](const TYPE_T& t) {
            // Converting at each epoch keeps the target fixed relative to the rotating station, so
            // the expected angles hold at all five epochs.
            return fixedState(itrfToJ2000Position(t.mjd, ecef));
        });
        TYPE_ACCESS access;
        access.init({.obsType = OBS_RADAR, .minEle = 0.0});
        // Lighting is not required here, so only the geometry decides which epochs stay.
        access.sunlitRequired = false;
        calObsData1(series, sat, station, access, false);
        ASSERT_EQ(access.nData, 5) << c.name;
        for (std::size_t k = 0; k < 5; ++k) {
            const double az = access.value(k, 0);
            // The difference is taken modulo a full turn, so the north case passes whether azimuth
            // comes out near 0 or near 2π.
            const double wrapped = std::min(std::fabs(az - c.azimuth), 2 * kPi - std::fabs(az - c.azimuth));
            EXPECT_LT(wrapped, 1e-9) << c.name;
            EXPECT_GE(az, 0.0);
            EXPECT_LE(az, 2 * kPi);  // 2 pi - (a cosine's rounding) may round to 2 pi
            EXPECT_NEAR(access.value(k, 1), std::atan(0.5), 1e-9) << c.name;
            EXPECT_NEAR(access.value(k, 2), std::sqrt(1.25), 1e-9) << c.name;  // range, DU
        }
    }
}

TEST_F(ObservationsTest, ElevationLimitAndOwnStateTypes) {
    // A target straight below the horizon: rejected for every type except 14
    // and 15, which keep every epoch with the target's own inertial state.
    const TYPE_TIMESERIES series = seriesOf(6);
    TYPE_STATION station;
    station.station_init({.number = 1, .name = "s", .longitude = 0.0, .latitude = 0.0, .altitude = 0.0});
    station.generateEph(series);
    // On the far side of the Earth from a station at +x, well below the -5 deg limit.
    const Vec3 below{-3.0, 0.2, 0.1};
    const TYPE_SATELLITE sat =
        satelliteAt(series, [&](const TYPE_T& t) { return fixedState(itrfToJ2000Position(t.mjd, below)); });
    for (std::int32_t type = 11; type <= 17; ++type) {
        TYPE_ACCESS access;
        access.init({.obsType = type, .minEle = -5.0});
        calObsData1(series, sat, station, access, false);
        if (type == 14 || type == 15) {
            ASSERT_EQ(access.nData, 6) << type;
            const State6 s = sat.getCartesianPV(series.epochs[2]);
            // Types 14 and 15 store the target's interpolated state unchanged, so the values match
            // exactly.
            for (std::int32_t c = 0; c < access.nPe; ++c) EXPECT_EQ(access.value(2, c), s[c]) << type;
            EXPECT_EQ(access.time[2].sec, series.epochs[2].sec);
        } else {
            // Rejected epochs add neither data nor times.
            EXPECT_EQ(access.nData, 0) << type;
            EXPECT_TRUE(access.time.empty());
        }
        // Without limits every epoch is kept.
        access.init({});
        calObsData1(series, sat, station, access, true);
        EXPECT_EQ(access.nData, 6) << type;
    }
}

TEST_F(ObservationsTest, RightAscensionOfNegativeYLiesInTheUpperHalfTurn) {
    const TYPE_TIMESERIES series = seriesOf(4);
    TYPE_STATION station;
    station.station_init({.number = 1, .name = "s", .longitude = 0.0, .latitude = 90.0, .altitude = 0.0});
    station.generateEph(series);
    const TYPE_SATELLITE sat = satelliteAt(series, [&](const TYPE_T& t) {
        // The target is placed relative to the station's inertial position, so the offset is the
        // topocentric direction.
        const State6 o = station.station_getPV(t);
        return fixedState({o[0] + 1.0, o[1] - 1.0, o[2] + std::sqrt(2.0)});  // RA 315 deg, Dec 45 deg
    });
    TYPE_ACCESS access;
    access.init({.obsType = OBS_RADEC});
    calObsData1(series, sat, station, access, true);
    ASSERT_EQ(access.nData, 4);
    // atan2(-1, 1) = -π/4 is shifted by a full turn to 7π/4, keeping right ascension in [0, 2π).
    EXPECT_NEAR(access.value(0, 0), 7 * kPi / 4, 1e-12);
    // Declination is atan(√2 / √(1 + 1)) = π/4.
    EXPECT_NEAR(access.value(0, 1), kPi / 4, 1e-12);
}

TEST_F(ObservationsTest, EmptySeriesAndUnknownType) {
    TYPE_STATION station;
    station.station_init({.number = 1, .name = "s", .longitude = 10.0, .latitude = 20.0, .altitude = 0.0});
    const TYPE_TIMESERIES series = seriesOf(4);
    station.generateEph(series);
    const TYPE_SATELLITE sat = satelliteAt(series, [](const TYPE_T&) { return fixedState({3.0, 1.0, 1.0}); });
    TYPE_ACCESS access;
    access.init({.obsType = OBS_AH});
    // An empty series yields no rows at all.
    calObsData1(TYPE_TIMESERIES{}, sat, station, access, false);
    EXPECT_EQ(access.nData, 0);
    EXPECT_TRUE(access.data.empty());

    access.init({.obsType = 19});
    test::ConsoleCapture console;
    calObsData1(series, sat, station, access, true);
    ASSERT_EQ(access.nData, 4);
    // Unknown type 19 still adds one row per epoch, two zero columns each: 4 × 2 = 8 values.
    EXPECT_EQ(access.data, std::vector<double>(8, 0.0));
    EXPECT_EQ(access.time[3].sec, series.epochs[3].sec);
    const auto lines = console.lines();
    // The error takes two lines per epoch: 4 × 2 = 8.
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0], " error @subroutine calObsData1.");
    EXPECT_EQ(lines[1], " invalid obsType, obsType =           19");
}

TEST_F(ObservationsTest, SatelliteToSatelliteLineOfSightUsesTheWholeLine) {
    const TYPE_TIMESERIES series = seriesOf(4);
    const TYPE_SATELLITE observer = satelliteAt(series, [](const TYPE_T&) { return fixedState({4.0, 0.0, 0.0}); });
    struct Case {
        const char* name;
        Vec3 target;
        bool visible;
    };
    // For the third case the line has direction (-2, 0.3), so its distance from the centre is
    // 4·0.3/√4.09 ≈ 0.59 DU, inside the 1 DU Earth.
    const Case cases[] = {
        {"opposite side", {-4.0, 0.0, 0.0}, false},
        {"close by, high", {4.0, 0.5, 0.0}, true},
        // Segment from (4,0,0) to (2,0.3,0) clears the Earth, but the line
        // through them passes 0.6 DU from the centre.
        {"Earth near the line's extension", {2.0, 0.3, 0.0}, false},
        {"line passes 1.2 DU away", {4.0, 1.2, 0.0}, true},
    };
    for (const Case& c : cases) {
        const TYPE_SATELLITE target = satelliteAt(series, [&](const TYPE_T&) { return fixedState(c.target); });
        TYPE_ACCESS access;
        access.init({.obsType = OBS_RADAR});
        calObsData2(series, target, observer, access, false);
        EXPECT_EQ(access.nData, c.visible ? 4 : 0) << c.name;
        if (c.visible) {
            const double range = std::hypot(c.target[0] - 4.0, c.target[1], c.target[2]);
            // Satellite-to-satellite radar rows carry zero in both angle columns; only the range
            // is filled.
            EXPECT_EQ(access.value(1, 0), 0.0);
            EXPECT_EQ(access.value(1, 1), 0.0);
            EXPECT_NEAR(access.value(1, 2), range, 1e-15) << c.name;
        }
    }
}

TEST_F(ObservationsTest, SatelliteToSatelliteRefusesAzimuthElevation) {
    const TYPE_TIMESERIES series = seriesOf(4);
    const TYPE_SATELLITE sat = satelliteAt(series, [](const TYPE_T&) { return fixedState({4.0, 0.0, 0.0}); });
    TYPE_ACCESS access;
    access.init({.obsType = OBS_AH});
    test::ConsoleCapture console;
    calObsData2(series, sat, sat, access, false);
    // The AH type is refused for two satellites: a warning and no rows.
    EXPECT_EQ(console.text(), " warning @calObsData2\n the Ah-type data is invalid in sat-sat access!\n");
    EXPECT_EQ(access.nData, 0);
}

TEST_F(ObservationsTest, SatelliteAloneKeepsEveryEpoch) {
    const TYPE_TIMESERIES series = seriesOf(5);
    const TYPE_SATELLITE sat = satelliteAt(series, [](const TYPE_T& t) {
        return State6{1.5, t.sec / 1000.0, 0.0, 0.1, 0.2, 0.3};
    });
    TYPE_ACCESS access;
    access.init({.obsType = OBS_GNSS_PV});
    // Every epoch is kept, with the stored state as its row.
    calObsData3(series, sat, access, false);
    ASSERT_EQ(access.nData, 5);
    // Column 1 is y, stored as sec/1000 at each epoch; column 5 is the z velocity.
    EXPECT_EQ(access.value(4, 1), series.epochs[4].sec / 1000.0);
    EXPECT_EQ(access.value(4, 5), 0.3);

    access.init({.obsType = OBS_RADEC});
    test::ConsoleCapture console;
    // RADEC is not handled for a lone satellite: each epoch still gets a row of two zeros, times
    // stay at their initial value, and two console lines are printed per epoch.
    calObsData3(series, sat, access, false);
    EXPECT_EQ(access.nData, 5);
    EXPECT_EQ(access.data, std::vector<double>(10, 0.0));
    EXPECT_EQ(access.time[0].mjd, 0.0);  // the initial time value
    EXPECT_EQ(console.lines().size(), 10u);
}

}  // namespace
}  // namespace navlo
