/*
 * Tests the ground-station type. It checks geodetic-to-Earth-fixed conversion and its inverse
 * against closed-form values, a round trip and, when ERFA is available, ERFA on the same
 * ellipsoid. It also covers the initialisation rules, the four-point Lagrange query of a station's
 * per-epoch state table (node choice, backward and degenerate series, out-of-range stops), the
 * show listing, and generateEph's inertial table built through the Earth-rotation chain. Stations
 * are built with stationAt, and posECEF is read in units of the equatorial radius. The last test
 * skips unless the nutation and EOP files are present.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <string>

#include "diagnostics/console.hpp"
#include "diagnostics/run_stop.hpp"
#include "earth/earth_rotation.hpp"
#include "numeric/canonical_units.hpp"
#include "objects/station.hpp"
#include "test_support.hpp"

#ifdef NAVLO_HAVE_ERFA
#include <erfa.h>
#endif

namespace navlo {
namespace {

using test::ConsoleCapture;

constexpr double kPi = std::numbers::pi;
// Equatorial radius in metres and the canonical length unit: posECEF is held in multiples of it,
// as the equator test's (1, 0, 0) shows.
constexpr double kRadiusMetres = 6378136.3;
// Flattening of the station ellipsoid from its squared eccentricity: f = 1 - sqrt(1 - e^2).
const double kFlattening = 1.0 - std::sqrt(1.0 - 0.006694398107902882);

using test::utc;

// Gives all three coordinates in one options set, in degrees and metres, so station_init fills
// posECEF.
TYPE_STATION stationAt(double lonDeg, double latDeg, double altMetres) {
    TYPE_STATION station;
    StationInitOptions options;
    options.longitude = lonDeg;
    options.latitude = latDeg;
    options.altitude = altMetres;
    station.station_init(options);
    return station;
}

class StationTest : public test::DiagnosticsFixture {};

TEST_F(StationTest, GeodeticToEcefAtTheEquatorAndThePole) {
    const TYPE_STATION origin = stationAt(0.0, 0.0, 0.0);
    EXPECT_EQ(origin.posECEF, (Vec3{1.0, 0.0, 0.0}));
    const TYPE_STATION pole = stationAt(0.0, 90.0, 0.0);
    EXPECT_NEAR(pole.posECEF[2], 0.9966471802458968, 1e-15);  // polar radius b/a = sqrt(1 - e^2)
    EXPECT_NEAR(pole.posECEF[0], 0.0, 1e-16);
    EXPECT_NEAR(pole.posECEF[1], 0.0, 1e-16);
    const TYPE_STATION east = stationAt(90.0, 0.0, 6378136.3);  // one equatorial radius up
    // An altitude of one radius doubles the distance: y = (a + a) / a = 2 at longitude 90°.
    EXPECT_NEAR(east.posECEF[1], 2.0, 1e-15);
}

struct Site {
    double lonDeg, latDeg, altMetres;
};
// The sites span both hemispheres and both sides of the antimeridian. They include a point 0.001°
// from the pole, one below the ellipsoid, and altitudes up to 4.2e7 m, far above the surface.
const Site kSites[] = {
    {116.3, 39.9, 50.0},    {-70.7, -29.26, 2400.0}, {0.0, 0.0, 0.0},   {179.9, -89.5, 3000.0},
    {-179.9, 45.0, -100.0}, {10.0, 89.999, 1.0},     {45.0, 30.0, 4.2e7}, {-120.0, -60.0, 400e3},
};

#ifdef NAVLO_HAVE_ERFA
TEST_F(StationTest, GeodeticToEcefAgreesWithErfaOnTheSameEllipsoid) {
    for (const Site& s : kSites) {
        SCOPED_TRACE(s.latDeg);
        double xyz[3];
        // eraGd2gce takes radians and returns metres, and 0 on success, so posECEF is scaled by
        // the radius before the 1e-6 m comparison.
        ASSERT_EQ(eraGd2gce(kRadiusMetres, kFlattening, s.lonDeg * kPi / 180, s.latDeg * kPi / 180, s.altMetres, xyz),
                  0);
        const TYPE_STATION station = stationAt(s.lonDeg, s.latDeg, s.altMetres);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(station.posECEF[k] * kRadiusMetres, xyz[k], 1e-6) << k;
    }
}

TEST_F(StationTest, EcefToGeodeticAgreesWithErfa) {
    for (const Site& s : kSites) {
        SCOPED_TRACE(s.latDeg);
        double xyz[3];
        eraGd2gce(kRadiusMetres, kFlattening, s.lonDeg * kPi / 180, s.latDeg * kPi / 180, s.altMetres, xyz);
        double lon = 0, lat = 0, height = 0;
        ASSERT_EQ(eraGc2gde(kRadiusMetres, kFlattening, xyz, &lon, &lat, &height), 0);
        // Geodetic takes metres; the comparisons with eraGc2gde show it yields longitude and
        // latitude in radians and altitude in metres.
        const Geodetic geodetic(xyz[0], xyz[1], xyz[2]);
        EXPECT_NEAR(geodetic.longitude, lon, 1e-14);
        EXPECT_NEAR(geodetic.latitude, lat, 5e-12);  // 3e-5 m at the surface
        EXPECT_NEAR(geodetic.altitude, height, 1e-4);
    }
}
#endif

TEST_F(StationTest, EcefToGeodeticUndoesGeodeticToEcefToAMillimetre) {
    for (const Site& s : kSites) {
        SCOPED_TRACE(s.latDeg);
        TYPE_STATION station = stationAt(s.lonDeg, s.latDeg, s.altMetres);
        // Overwriting the geodetic fields proves that ecefToGeodetic recomputes them from posECEF;
        // it reports degrees and metres.
        station.longitude = station.latitude = station.altitude = -999.0;
        station.ecefToGeodetic();
        EXPECT_NEAR(station.longitude, s.lonDeg, 1e-11);
        EXPECT_NEAR(station.latitude, s.latDeg, 1e-11);
        EXPECT_NEAR(station.altitude, s.altMetres, 1e-3);
    }
}

TEST_F(StationTest, GeodeticOfTheOriginWarnsAndGivesFixedValues) {
    ConsoleCapture capture;
    const Geodetic geodetic(0.0, 0.0, 0.0);
    // At the origin the constructor prints this warning and returns zero angles with an altitude
    // of minus the equatorial radius.
    EXPECT_EQ(capture.text(), " Invalid input in Geodetic constructor\n");
    EXPECT_EQ(geodetic.longitude, 0.0);
    EXPECT_EQ(geodetic.latitude, 0.0);
    EXPECT_EQ(geodetic.altitude, -6378136.3);
}

TEST_F(StationTest, GeodeticOfANonFiniteInputEnds) {
    const Geodetic geodetic(std::nan(""), 1.0, 1.0);  // must return, not loop for ever
    // A NaN coordinate has to end the iteration and carry through to the altitude.
    EXPECT_TRUE(std::isnan(geodetic.altitude));
}

TEST_F(StationTest, InitComputesTheEarthFixedPositionOnlyWithAllThreeCoordinates) {
    TYPE_STATION station;
    StationInitOptions partial;
    partial.number = 1;
    partial.name = "station1";
    partial.longitude = 30.0;
    partial.altitude = 100.0;
    station.station_init(partial);
    EXPECT_EQ(station.number, 1);
    // Names are padded with spaces to 100 characters: 8 letters plus 92 blanks.
    EXPECT_EQ(station.name, "station1" + std::string(92, ' '));
    EXPECT_EQ(station.longitude, 30.0);
    EXPECT_EQ(station.altitude, 100.0);
    // Latitude was not given, so posECEF stays zero.
    EXPECT_EQ(station.posECEF, (Vec3{0.0, 0.0, 0.0}));

    // The earlier longitude and altitude do not combine with a latitude given later; one call has
    // to carry all three.
    StationInitOptions rest;
    rest.latitude = 10.0;
    station.station_init(rest);  // latitude alone: still no position
    EXPECT_EQ(station.posECEF, (Vec3{0.0, 0.0, 0.0}));
}

// A station with a synthetic table: row j holds smooth functions of the epoch.
TYPE_STATION stationWithTable(std::int32_t n, double stepSeconds) {
    TYPE_STATION station = stationAt(10.0, 20.0, 30.0);
    // The series starts at 86000 s of day 60808, 400 s before midnight, so later epochs carry
    // seconds beyond 86400.
    station.series.createSeries(utc(60808.0, 86000.0), stepSeconds, n);
    // Six values per epoch, rows stored back to back in epoch order; row j, column c holds
    // cos(0.3·j·(c+1) + c).
    station.eph.resize(6 * static_cast<std::size_t>(n));
    for (std::int32_t j = 0; j < n; ++j)
        for (int c = 0; c < 6; ++c) station.eph[6 * j + c] = std::cos(0.3 * j * (c + 1) + c);
    return station;
}

// Reference four-point Lagrange interpolation for one column through rows first to first+3, using
// each epoch's mjd as abscissa and evaluating at mjd q.
double lagrangeThroughRows(const TYPE_STATION& station, int first, int column, double q) {
    double sum = 0.0;
    for (int l = first; l < first + 4; ++l) {
        double w = 1.0;
        for (int k = first; k < first + 4; ++k)
            if (k != l) w *= (q - station.series.epochs[k].mjd) / (station.series.epochs[l].mjd - station.series.epochs[k].mjd);
        sum += w * station.eph[6 * l + column];
    }
    return sum;
}

TEST_F(StationTest, QueryAtASeriesEpochReturnsTheRowBitForBit) {
    const TYPE_STATION station = stationWithTable(10, 60.0);
    for (int j : {0, 1, 6, 9}) {
        const State6 pv = station.station_getPV(station.series.epochs[j]);
        // memcmp demands bit-for-bit equality: at a node the query must hand back the stored row
        // itself.
        EXPECT_EQ(std::memcmp(pv.data(), station.eph.data() + 6 * j, sizeof(State6)), 0) << j;
    }
}

TEST_F(StationTest, QueryBetweenEpochsUsesTheSameNodeRuleAsTheSatellite) {
    const TYPE_STATION station = stationWithTable(10, 60.0);
    struct Case {
        double offsetSeconds;
        int firstRow;  // 0-based
    };
    // With a 60 s step, a query between epochs i and i+1 uses rows i-1 to i+2, clamped into
    // 0..n-4. Offset 150 lies between epochs 2 and 3, so the rows start at 1. Offset 30 gives i =
    // 0, clamped to 0. Offsets 500 and 535 give i = 8, so the start of 7 is clamped to 6.
    for (const Case& c : {Case{30, 0}, Case{100, 0}, Case{150, 1}, Case{290, 3}, Case{500, 6}, Case{535, 6}}) {
        SCOPED_TRACE(c.offsetSeconds);
        const TYPE_T t = utc(60808.0, 86000.0 + c.offsetSeconds);  // seconds past 86400 are allowed
        const State6 pv = station.station_getPV(t);
        for (int col = 0; col < 6; ++col) EXPECT_NEAR(pv[col], lagrangeThroughRows(station, c.firstRow, col, t.mjd), 1e-12);
    }
}

TEST_F(StationTest, BackwardSeriesIsQueriedLikeAForwardOne) {
    const TYPE_STATION station = stationWithTable(8, -60.0);
    // Epochs step back 60 s; 150 s before the start lies between epochs 2 and 3, so the nodes
    // start at row 1 as in the forward rule.
    const TYPE_T t = utc(60808.0, 86000.0 - 150.0);
    const State6 pv = station.station_getPV(t);
    for (int col = 0; col < 6; ++col) EXPECT_NEAR(pv[col], lagrangeThroughRows(station, 1, col, t.mjd), 1e-12);
}

TEST_F(StationTest, QueryOutsideTheSeriesOrWithoutATableStopsTheRun) {
    const TYPE_STATION station = stationWithTable(10, 60.0);
    // One second before the first epoch is outside the series.
    const TYPE_T before = utc(60808.0, 85999.0);
    std::string text = test::consoleOfStop([&] { station.station_getPV(before); });
    EXPECT_EQ(text, " error @function station_getPV.\n ephemeris is not been prepared at t = " +
                        formatDoubleField(before.mjd) + "\n");
    // 141 s into the next day is 541 s after the start, one second past the last epoch at 540 s.
    text = test::consoleOfStop([&] { station.station_getPV(utc(60809.0, 141.0)); });
    EXPECT_NE(text.find("ephemeris is not been prepared at t ="), std::string::npos);

    TYPE_STATION unknown;  // no coordinates: generateEph refuses, the query stops
    TYPE_TIMESERIES series;
    series.createSeries(utc(60808.0, 0.0), 60.0, 5);
    ConsoleCapture capture;
    // generateEph prints an error and leaves both the table and the series empty. The query then
    // reports an unprepared ephemeris rather than an out-of-range epoch.
    unknown.generateEph(series);
    EXPECT_EQ(capture.text(), " Error @subroutine generateEph\n station's position is unknown.\n");
    EXPECT_TRUE(unknown.eph.empty());
    EXPECT_EQ(unknown.series.n, 0);
    text = test::consoleOfStop([&] { unknown.station_getPV(utc(60808.0, 0.0)); });
    EXPECT_EQ(text, " error @function station_getPV.\n"
                    " ephemeris is not been prepared, please execute orbit prediction first.\n");
}

TEST_F(StationTest, ShortSeriesAndZeroStep) {
    const TYPE_STATION two = stationWithTable(2, 60.0);
    const State6 mid = two.station_getPV(utc(60808.0, 86030.0));
    // straight line between the two rows; the mjd abscissae resolve about 6e-7 s of the 60 s step
    for (int c = 0; c < 6; ++c) EXPECT_NEAR(mid[c], 0.5 * (two.eph[c] + two.eph[6 + c]), 2e-8);
    // A zero step gives three equal epochs; a query at that epoch must still return row 0 exactly.
    const TYPE_STATION still = stationWithTable(3, 0.0);
    const State6 pv = still.station_getPV(utc(60808.0, 86000.0));
    EXPECT_EQ(std::memcmp(pv.data(), still.eph.data(), sizeof(State6)), 0);
}

TEST_F(StationTest, ShowListsCoordinatesAndTheEarthFixedPositionInMetres) {
    TYPE_STATION station;
    StationInitOptions options;
    options.number = 1;
    options.name = "station1";
    options.longitude = 0.0;
    options.latitude = 0.0;
    options.altitude = 0.0;
    station.station_init(options);
    ConsoleCapture capture;
    station.show();
    const auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 9u) << capture.text();  // the three position fields wrap once
    EXPECT_EQ(lines[1], " Station Number:            1");
    EXPECT_EQ(lines[2], " Station Name: station1");
    EXPECT_EQ(lines[3].rfind(" Longitude (deg): ", 0), 0u);
    EXPECT_EQ(lines[6].rfind(" Position in Earth-Fixed Frame (m): ", 0), 0u);
    // posECEF is listed scaled back to metres: the equatorial radius with eight decimals.
    EXPECT_NE(lines[6].find("6378136.30000000"), std::string::npos) << lines[6];
    // The listing is framed by identical first and last lines.
    EXPECT_EQ(lines[8], lines[0]);
}

// ---- inertial table through the Earth-rotation chain -----------------------------------

bool earthDataPresent() {
    // Paths are relative to the working directory, so the test runs only from a directory that
    // holds NAVLO/files.
    return std::filesystem::exists("NAVLO/files/Nutation.dat") &&
           std::filesystem::exists("NAVLO/files/EOP20170101_20230426.txt");
}

TEST_F(StationTest, GenerateEphStoresTheInertialStateOfEveryEpoch) {
    if (!earthDataPresent()) GTEST_SKIP() << "NAVLO/files/ lacks Nutation.dat or the EOP table; test skipped";
    TYPE_STATION station = stationAt(116.3, 39.9, 50.0);
    TYPE_TIMESERIES series;
    // Twenty epochs a minute apart start 300 s before midnight of day 59000, so the table crosses
    // the day boundary.
    series.createSeries(utc(59000.0, 86100.0), 60.0, 20);
    station.generateEph(series);
    ASSERT_EQ(station.eph.size(), 6u * 20);
    EXPECT_EQ(station.series.n, 20);
    const double radius = std::hypot(station.posECEF[0], station.posECEF[1], station.posECEF[2]);
    // Distance from the spin axis, which sets the rotational speed.
    const double spinRadius = std::hypot(station.posECEF[0], station.posECEF[1]);
    // Earth rotation rate 7.2921151467e-5 rad/s, in rad per TU
    const double omegaPerTU = 7.2921151467e-5 * kTU;
    for (int j = 0; j < 20; ++j) {
        Vec3 r{}, v{};
        // Each row must equal, exactly, the state itrfToJ2000State gives for the fixed Earth-fixed
        // position with zero Earth-fixed velocity.
        itrfToJ2000State(series.epochs[j].mjd, station.posECEF, {0.0, 0.0, 0.0}, r, v);
        const double* row = station.eph.data() + 6 * j;
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(row[k], r[k]);
            EXPECT_EQ(row[3 + k], v[k]);
        }
        // Rotation keeps the distance from the centre, and the speed equals omega times the
        // distance from the spin axis, within 1e-5 relative.
        EXPECT_NEAR(std::hypot(row[0], row[1], row[2]), radius, 1e-14);
        EXPECT_NEAR(std::hypot(row[3], row[4], row[5]), omegaPerTU * spinRadius, 1e-5 * omegaPerTU);
    }
    // Between epochs the interpolated state follows the rotation to well under a millimetre;
    // the velocity, a 0.1 s forward difference of the rotation taken on a double mjd (which
    // resolves about 6e-7 s, 6e-6 of the step), carries a relative noise of a few 1e-6.
    for (double offset : {30.0, 330.0, 1110.0}) {
        const TYPE_T t = utc(59000.0, 86100.0 + offset);
        Vec3 r{}, v{};
        itrfToJ2000State(t.mjd, station.posECEF, {0.0, 0.0, 0.0}, r, v);
        const State6 pv = station.station_getPV(t);
        for (int k = 0; k < 3; ++k) {
            // The position tolerance is one millimetre converted to canonical units.
            EXPECT_NEAR(pv[k], r[k], 1e-3 / kRadiusMetres) << offset;
            EXPECT_NEAR(pv[3 + k], v[k], 1e-5 * omegaPerTU * spinRadius) << offset;
        }
    }
}

}  // namespace
}  // namespace navlo
