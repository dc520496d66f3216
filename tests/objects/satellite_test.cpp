/*
 * Tests the satellite object: its defaults and sat_init, its ephemeris store (filled by setEph,
 * readEph or generateEphemeris), the getPV and getCartesianPV queries, and saveEph and show. The
 * query tests build stores whose components are sines of time. Each interpolated value is then
 * checked against an independent four-point Lagrange sum over the expected window of records, and
 * against a shifted window that must give a clearly different value. Failures that stop the run
 * are checked through the console text captured by consoleOfStop. Warnings are checked through
 * ConsoleCapture, and saved files are checked by reading back their fixed-width columns.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "diagnostics/console.hpp"
#include "diagnostics/run_stop.hpp"
#include "numeric/canonical_units.hpp"
#include "numeric/orbital_elements.hpp"
#include "objects/satellite.hpp"
#include "test_support.hpp"

namespace navlo {
namespace {

using test::ConsoleCapture;

// Used to turn the degree inputs of sat_init into the radians of the expected Keplerian states.
constexpr double kPi = std::numbers::pi;

// Compares raw bytes, so a query at a record epoch must return the stored doubles unchanged, not
// merely a value that compares equal with ==.
bool sameBits(const State6& a, const State6& b) { return std::memcmp(a.data(), b.data(), sizeof(State6)) == 0; }

using test::utc;

// Independent Lagrange through the records first..first+3 (0-based) at mjd q.
double lagrangeThrough(const std::vector<double>& mjd, const std::vector<double>& y, int first, double q) {
    // Sums y[l] times the basis weight w_l(q) = prod over k != l of (q - mjd[k]) / (mjd[l] -
    // mjd[k]). first must leave first+3 inside both vectors, and the four node epochs must differ.
    double sum = 0.0;
    for (int l = first; l < first + 4; ++l) {
        double w = 1.0;
        for (int k = first; k < first + 4; ++k)
            if (k != l) w *= (q - mjd[k]) / (mjd[l] - mjd[k]);
        sum += w * y[l];
    }
    return sum;
}

// Store of n records with epochs day0 + offsets (seconds); component c of
// record k is a non-polynomial function, so that a different choice of nodes
// gives a different interpolated value.
struct Store {
    // Receives the same records through setEph that the two vectors below keep for the reference
    // sums.
    TYPE_SATELLITE sat;
    // Record epochs as day + sec/86400, the abscissae passed to lagrangeThrough.
    std::vector<double> mjd;
    // Six vectors, one per state component; values[c][k] is component c of record k.
    std::vector<std::vector<double>> values{6};
};

// Component c is (c+1) sin(1e-3 (c+1) s + c). For c = 0 at s = 60 this gives sin(0.06). As no
// cubic reproduces it, cubics through different node sets give measurably different values.
double componentValue(int c, double seconds) { return std::sin(1e-3 * seconds * (c + 1) + c) * (c + 1); }

// The defaults start the records at 80000 s of the day, so any offset beyond 6400 s falls on the
// next day.
Store makeStore(const std::vector<double>& secondsFromStart, double day0 = 60808.0, double sec0 = 80000.0) {
    Store store;
    std::vector<double> data;
    for (double s : secondsFromStart) {
        TYPE_T t = utc(day0, sec0 + s);
        // Keeps the seconds below 86400. For example, s = 7000 gives 87000 s, which is written as
        // day0 + 1 and 600 s.
        if (t.sec >= 86400.0) t = utc(day0 + 1, sec0 + s - 86400.0);
        data.push_back(t.day);
        data.push_back(t.sec);
        // The reference abscissa is built from the same day and seconds that are handed to the
        // store.
        store.mjd.push_back(t.day + t.sec / 86400.0);
        for (int c = 0; c < 6; ++c) {
            // The flat data holds eight doubles per record (day, seconds, then six components),
            // the layout setEph reads for the record count it is given.
            data.push_back(componentValue(c, s));
            store.values[c].push_back(componentValue(c, s));
        }
    }
    // kEleCartesian marks the components as Cartesian, although here they are only test functions
    // of time.
    store.sat.setEph(kEleCartesian, static_cast<std::int32_t>(secondsFromStart.size()), data);
    return store;
}

// Gives n offsets k * step; for example, n = 3 and step 60 give 0, 60 and 120.
std::vector<double> evenOffsets(int n, double step) {
    std::vector<double> offsets;
    for (int k = 0; k < n; ++k) offsets.push_back(k * step);
    return offsets;
}

class SatelliteTest : public test::DiagnosticsFixture {};

TEST_F(SatelliteTest, FreshSatelliteHasTheDocumentedDefaults) {
    const TYPE_SATELLITE sat;
    EXPECT_EQ(sat.number, 0);
    // The name defaults to 100 blanks, the fixed width that sat_init pads to.
    EXPECT_EQ(sat.name, std::string(100, ' '));
    EXPECT_EQ(sat.epoch.tType, kTimeUTC);
    EXPECT_EQ(sat.Cd, 2.2);
    EXPECT_EQ(sat.areaMassDrag, 0.02);
    EXPECT_EQ(sat.F107, 130.0);
    EXPECT_EQ(sat.Ap, 15.0);
    EXPECT_EQ(sat.reflectivity, 0.0);
    EXPECT_EQ(sat.areaMassSRP, 0.02);
    EXPECT_EQ(sat.gravityOrder, 2);
    // All eight force-model switches start at zero.
    EXPECT_EQ(sat.switchBlock(), (std::array<std::int32_t, 8>{}));
    EXPECT_EQ(sat.eleType, kEleNonSingular);
    EXPECT_TRUE(sat.ephemeris.empty());
    EXPECT_EQ(sat.nEph_, 0);
    // The propagator is blank-padded text of 10 characters.
    EXPECT_EQ(sat.propagator, "numerical ");
}

TEST_F(SatelliteTest, SatInitConvertsKeplerianElementsToTheChosenRepresentation) {
    // Input in km and degrees. The expected Keplerian state divides a by 6378.1363 and turns the
    // four angles into radians.
    const State6 elementsKmDeg{7000.0, 0.01, 98.0, 30.0, 45.0, 120.0};
    const State6 kep{7000.0 / 6378.1363, 0.01, 98.0 * kPi / 180, 30.0 * kPi / 180, 45.0 * kPi / 180,
                     120.0 * kPi / 180};
    struct Case {
        std::int32_t eleType;
        State6 expected;
    };
    // Representations 1, 2 and 3 are checked against the Keplerian vector itself, its Cartesian
    // form and its non-singular form.
    for (const Case& c : {Case{1, kep}, Case{2, kep2cart(kep)}, Case{3, kep2ns(kep)}}) {
        TYPE_SATELLITE sat;
        // A four-record store is loaded first, so the test can show that sat_init empties it.
        sat.setEph(kEleCartesian, 4, std::vector<double>(32, 1.0));
        SatInitOptions options;
        options.eleType = c.eleType;
        sat.sat_init(utc(60808.0, 0.0), elementsKmDeg, options);
        for (int k = 0; k < 6; ++k) EXPECT_NEAR(sat.state[k], c.expected[k], 1e-14) << c.eleType << " " << k;
        EXPECT_EQ(sat.nEph_, 0);  // the store is emptied
        EXPECT_TRUE(sat.ephemeris.empty());
    }
}

TEST_F(SatelliteTest, SatInitOverwritesOnlyTheOptionsGiven) {
    TYPE_SATELLITE sat;
    SatInitOptions options;
    options.number = 7;
    options.name = "sat1";
    options.propagator = "two-body-and-more";  // cut to 10 characters
    options.Cd = 2.0;
    // Positions 0, 2, 5 and 7 are set. The expectations below show tesseral, moonTides, SRP and
    // postNewton at 1 and drag at 0, while F107, which was not given, keeps 130.
    options.switches = std::array<std::int32_t, 8>{1, 0, 1, 0, 0, 1, 0, 1};
    sat.sat_init(utc(60808.0, 30.0), {7000.0, 0.0, 0.0, 0.0, 0.0, 0.0}, options);
    EXPECT_EQ(sat.number, 7);
    // A given name is padded with blanks to the same 100 characters as the default.
    EXPECT_EQ(sat.name, "sat1" + std::string(96, ' '));
    EXPECT_EQ(sat.propagator, "two-body-a");
    EXPECT_EQ(sat.Cd, 2.0);
    EXPECT_EQ(sat.F107, 130.0);
    EXPECT_EQ(sat.tesseral, 1);
    EXPECT_EQ(sat.moonTides, 1);
    EXPECT_EQ(sat.SRP, 1);
    EXPECT_EQ(sat.postNewton, 1);
    EXPECT_EQ(sat.drag, 0);
    EXPECT_EQ(sat.epoch.sec, 30.0);
}

TEST_F(SatelliteTest, SatInitWithAnUnknownRepresentationWarnsAndKeepsTheState) {
    TYPE_SATELLITE sat;
    sat.state = {1, 2, 3, 4, 5, 6};
    SatInitOptions options;
    // 5 is not one of the representations 1 to 3 accepted above.
    options.eleType = 5;
    ConsoleCapture capture;
    sat.sat_init(utc(60808.0, 0.0), {7000.0, 0.0, 0.0, 0.0, 0.0, 0.0}, options);
    const auto lines = capture.lines();
    // The warning is exactly two lines: the function that raised it, then the rejected value.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "  >_< warning@sat_init");
    EXPECT_EQ(lines[1], " unaccepted eleType, eleType =            5");
    EXPECT_EQ(sat.state, (State6{1, 2, 3, 4, 5, 6}));
}

TEST_F(SatelliteTest, QueryAtARecordEpochReturnsTheRecordBitForBit) {
    // Twenty records, 60 s apart.
    Store store = makeStore(evenOffsets(20, 60.0));
    for (int k : {0, 1, 2, 9, 18, 19}) {
        const TYPE_EPHEMERIS& record = store.sat.ephemeris[k];
        // Records 1, 2, 3, 10, 19 and 20 (1-based) cover both ends and the middle of the store.
        EXPECT_TRUE(sameBits(store.sat.getPV(record.t), record.state)) << "record " << k + 1;
    }
    // The same epoch written as a different day/seconds split is still that record.
    const TYPE_EPHEMERIS& fifth = store.sat.ephemeris[4];
    TYPE_T shifted = fifth.t;
    // One day less with 86400 s more is the same instant, so the query must still return record 5
    // exactly.
    shifted.day -= 1.0;
    shifted.sec += 86400.0;
    EXPECT_TRUE(sameBits(store.sat.getPV(shifted), fifth.state));
}

TEST_F(SatelliteTest, QueryBetweenRecordsUsesOneNodeBeforeAndOneAfterAndTheEndFours) {
    const int n = 12;
    Store store = makeStore(evenOffsets(n, 60.0));
    struct Case {
        double offsetSeconds;
        int firstRecord;  // 1-based first of the four records used
    };
    // The window holds one record before and one after the bracketing pair, so a pair j, j+1 uses
    // records j-1 to j+2. Near the start the window is held at 1-4, and near the end at the last
    // four. For example, 400 s lies between 360 s (record 7) and 420 s (record 8), giving records
    // 6-9.
    const Case cases[] = {
        {30.0, 1},              // between records 1 and 2
        {90.0, 1},              // between 2 and 3
        {150.0, 2},             // between 3 and 4: records 2-5
        {400.0, 6},             // between 7 and 8: records 6-9
        {(n - 3) * 60.0 + 20.0, n - 3},  // between n-2 and n-1: records n-3 .. n, the last four
        {(n - 2) * 60.0 + 45.0, n - 3},  // between the last two: the last four
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offsetSeconds);
        TYPE_T t = store.sat.ephemeris[0].t;
        // The largest offset is 645 s, and 80000 + 645 stays below 86400, so utc needs no day
        // change here.
        t = utc(t.day, t.sec + c.offsetSeconds);
        const State6 pv = store.sat.getPV(t);
        for (int comp = 0; comp < 6; ++comp) {
            // firstRecord - 1 is the 0-based index that lagrangeThrough expects.
            const double expected = lagrangeThrough(store.mjd, store.values[comp], c.firstRecord - 1, t.mjd);
            EXPECT_NEAR(pv[comp], expected, 1e-12) << comp;
            // any other window gives a clearly different value
            const int other = c.firstRecord == 1 ? 1 : c.firstRecord - 2;
            // A gap above 1e-10 shows that the window choice is visible in the result and not
            // hidden by the data.
            EXPECT_GT(std::abs(pv[comp] - lagrangeThrough(store.mjd, store.values[comp], other, t.mjd)), 1e-10);
        }
    }
}

TEST_F(SatelliteTest, UnequallySpacedRecordsAreInterpolatedFromTheirBracketingRecords) {
    // spacing doubles after record 4: the spacing of records 1-2 would misplace later epochs
    const std::vector<double> offsets{0, 60, 120, 180, 300, 420, 540, 600, 660, 900};
    Store store = makeStore(offsets);
    struct Case {
        double offsetSeconds;
        int firstRecord;
    };
    // With these offsets, 200 s lies between 180 and 300 (records 4 and 5), so the window is 3-6.
    // 500 s lies between 420 and 540, giving 5-8. Both 610 and 700 s use the last four records,
    // 7-10.
    const Case cases[] = {{30, 1}, {150, 2}, {200, 3}, {500, 5}, {570, 6}, {610, 7}, {700, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offsetSeconds);
        const TYPE_T t = utc(60808.0, 80000.0 + c.offsetSeconds);
        // Every offset here stays below 6400 s, so the next-day branch keeps the epoch normalised
        // without being taken.
        const TYPE_T tn = t.sec >= 86400 ? utc(60809.0, t.sec - 86400.0) : t;
        const State6 pv = store.sat.getPV(tn);
        for (int comp = 0; comp < 6; ++comp) {
            EXPECT_NEAR(pv[comp], lagrangeThrough(store.mjd, store.values[comp], c.firstRecord - 1, tn.mjd), 1e-12);
        }
    }
    // exact nodes of an unequal store
    for (int k : {0, 4, 6, 9}) {
        EXPECT_TRUE(sameBits(store.sat.getPV(store.sat.ephemeris[k].t), store.sat.ephemeris[k].state)) << k;
    }
}

TEST_F(SatelliteTest, QueryOutsideTheStoreStopsTheRunWithTheEpoch) {
    Store store = makeStore(evenOffsets(10, 60.0));
    const TYPE_T first = store.sat.ephemeris[0].t;
    // One second before the first record. The stop message carries the queried mjd as
    // formatDoubleField prints it.
    const TYPE_T oneSecondBefore = utc(first.day, first.sec - 1.0);
    std::string text = test::consoleOfStop([&] { store.sat.getPV(oneSecondBefore); });
    EXPECT_EQ(text, " error @function getPV.\n ephemeris is not been prepared at t = " +
                        formatDoubleField(oneSecondBefore.mjd) + "\n");
    const TYPE_T last = store.sat.ephemeris[9].t;
    // One second after the last record, getCartesianPV stops the run in the same way.
    text = test::consoleOfStop([&] { store.sat.getCartesianPV(utc(last.day, last.sec + 1.0)); });
    EXPECT_NE(text.find("ephemeris is not been prepared at t ="), std::string::npos);
}

TEST_F(SatelliteTest, QueryOnAnEmptyStoreStopsTheRun) {
    TYPE_SATELLITE sat;
    // An empty store has its own message, distinct from an epoch outside the records.
    const std::string text = test::consoleOfStop([&] { sat.getPV(utc(60808.0, 0.0)); });
    EXPECT_EQ(text,
              " error @function getPV.\n ephemeris is not been prepared, please execute orbit prediction first.\n");
}

TEST_F(SatelliteTest, DisorderedRecordsAreNeverInterpolated) {
    // Records 3 and 4 are swapped (180 s, then 120 s). A query at 10 s, inside the well-ordered
    // first interval, must still stop the run.
    Store store = makeStore({0, 60, 180, 120, 240});
    const std::string text = test::consoleOfStop([&] { store.sat.getPV(utc(60808.0, 80010.0)); });
    EXPECT_NE(text.find("not in increasing order"), std::string::npos);
}

TEST_F(SatelliteTest, SmallStoresInterpolateThroughAllTheirRecords) {
    Store store = makeStore({0, 60, 120});
    // 80090 s is offset 90 s, between the second and third records.
    const TYPE_T t = utc(60808.0, 80090.0);
    const State6 pv = store.sat.getPV(t);
    // quadratic through three records
    for (int c = 0; c < 6; ++c) {
        // With fewer than four records, all of them are used, so the reference is the quadratic
        // Lagrange sum over all three nodes.
        const auto& x = store.mjd;
        const auto& y = store.values[c];
        double expected = 0.0;
        for (int l = 0; l < 3; ++l) {
            double w = 1.0;
            for (int k = 0; k < 3; ++k)
                if (k != l) w *= (t.mjd - x[k]) / (x[l] - x[k]);
            expected += w * y[l];
        }
        EXPECT_NEAR(pv[c], expected, 1e-12);
    }
    // A single record can only be queried at its own epoch, where it comes back bit for bit.
    Store single = makeStore({0});
    EXPECT_TRUE(sameBits(single.sat.getPV(single.sat.ephemeris[0].t), single.sat.ephemeris[0].state));
}

TEST_F(SatelliteTest, CartesianQueryConvertsFromTheStoredRepresentation) {
    const State6 kep{1.2, 0.05, 0.9, 0.4, 1.1, 0.0};
    struct Case {
        std::int32_t eleType;
        State6 (*fromKep)(const State6&);
    };
    const Case cases[] = {
        {kEleKeplerian, [](const State6& k) { return k; }},
        {kEleCartesian, [](const State6& k) { return kep2cart(k); }},
        {kEleNonSingular, [](const State6& k) { return kep2ns(k); }},
        {kEleEquinoctial, [](const State6& k) { return ns2eq(kep2ns(k)); }},
    };
    for (const Case& c : cases) {
        std::vector<double> data;
        // Five records 60 s apart on one day. Element 5 rises by 0.01 per record while the other
        // elements stay fixed.
        for (int k = 0; k < 5; ++k) {
            State6 e = kep;
            e[5] = 0.01 * k;
            const State6 s = c.fromKep(e);
            data.insert(data.end(), {60808.0, 60.0 * k});
            data.insert(data.end(), s.begin(), s.end());
        }
        TYPE_SATELLITE sat;
        sat.setEph(c.eleType, 5, data);
        // 120 s is the third record, whose element 5 is 0.02. The Cartesian result must therefore
        // match that Keplerian state converted directly, within 1e-13.
        State6 atNode = kep;
        atNode[5] = 0.02;
        const State6 pv = sat.getCartesianPV(utc(60808.0, 120.0));
        const State6 expected = kep2cart(atNode);
        for (int k = 0; k < 6; ++k) EXPECT_NEAR(pv[k], expected[k], 1e-13) << c.eleType << " " << k;
    }
}

// ---- Keplerian orbit sampled every 60 s -------------------------------------------------

// Reference two-body motion (gravitational parameter 1, canonical units):
// Kepler's equation solved to convergence, state from the true anomaly.
struct ReferenceOrbit {
    // a is in canonical distance units. The four angles and M0 are in radians.
    double a, e, i, raan, omega, M0;
    State6 at(double tu) const {  // tu: time from M0 in TU
        // With GM = 1, the mean motion is a^-1.5, so a = 1 advances M by one radian per TU.
        const double M = M0 + tu / std::pow(a, 1.5);
        double E = M;
        // Fifty Newton steps on E - e sin E = M, starting from E = M.
        for (int it = 0; it < 50; ++it) E -= (E - e * std::sin(E) - M) / (1 - e * std::cos(E));
        // The half-angle form with atan2 keeps nu in the quadrant of E.
        const double nu = 2 * std::atan2(std::sqrt(1 + e) * std::sin(E / 2), std::sqrt(1 - e) * std::cos(E / 2));
        const double p = a * (1 - e * e);
        const double r = p / (1 + e * std::cos(nu));
        // Perifocal position r (cos nu, sin nu, 0) and velocity (-sin nu, e + cos nu, 0) /
        // sqrt(p), valid for GM = 1.
        const double pf[6] = {r * std::cos(nu), r * std::sin(nu), 0, -std::sin(nu) / std::sqrt(p),
                              (e + std::cos(nu)) / std::sqrt(p), 0};
        State6 s{};
        // Position, then velocity: each is rotated by omega about z, tilted by i about x, then
        // turned by raan about z.
        for (int part = 0; part < 2; ++part) {
            const double* v = pf + 3 * part;
            const double x1 = std::cos(omega) * v[0] - std::sin(omega) * v[1];
            const double y1 = std::sin(omega) * v[0] + std::cos(omega) * v[1];
            const double y2 = std::cos(i) * y1, z2 = std::sin(i) * y1;
            s[3 * part + 0] = std::cos(raan) * x1 - std::sin(raan) * y2;
            s[3 * part + 1] = std::sin(raan) * x1 + std::cos(raan) * y2;
            s[3 * part + 2] = z2;
        }
        return s;
    }
};

TEST_F(SatelliteTest, KeplerOrbitSampledEverySixtySecondsInterpolatesToCubicAccuracy) {
    // LEO, a = 7000 km, e = 0.1 (perigee 6300 km), two revolutions sampled every 60 s,
    // crossing midnight.
    const ReferenceOrbit orbit{7000.0 / kDU, 0.1, 1.0, 0.3, 0.8, 0.2};
    const double h = 60.0;  // s
    // 200 records at 60 s span 11940 s from 80000 s, so the store crosses midnight at offset 6400
    // s.
    const int n = 200;
    const double day0 = 60808.0, sec0 = 80000.0;
    auto epochAt = [&](double s) {
        const double sec = sec0 + s;
        return sec >= 86400.0 ? utc(day0 + 1, sec - 86400.0) : utc(day0, sec);
    };
    std::vector<double> data;
    for (int k = 0; k < n; ++k) {
        const TYPE_T t = epochAt(k * h);
        // The reference state at k * h seconds, with the time converted to TU through kTU.
        const State6 s = orbit.at(k * h / kTU);
        data.insert(data.end(), {t.day, t.sec});
        data.insert(data.end(), s.begin(), s.end());
    }
    TYPE_SATELLITE sat;
    sat.setEph(kEleCartesian, n, data);

    // Bound: the cubic through four nodes errs by at most max|f''''| / 4! * max|prod(t - t_i)|,
    // with max|prod| = h^4 (end intervals; 9/16 h^4 in the middle interval). max|f''''| of
    // position and of velocity (the fifth derivative of position) from finite differences of
    // the reference orbit over one revolution with a step of 5 s.
    const double d = 5.0;
    double maxD4Position = 0.0, maxD4Velocity = 0.0;
    // Scans 6000 s in 5 s steps. The five-point fourth difference (f0 - 4 f1 + 6 f2 - 4 f3 + f4) /
    // d^4 estimates the fourth derivative, in canonical units per s^4.
    for (double s = 0.0; s < 6000.0; s += d) {
        State6 f[5];
        for (int j = 0; j < 5; ++j) f[j] = orbit.at((s + j * d) / kTU);
        double p2 = 0.0, v2 = 0.0;
        for (int c = 0; c < 6; ++c) {
            const double d4 = (f[0][c] - 4 * f[1][c] + 6 * f[2][c] - 4 * f[3][c] + f[4][c]) / std::pow(d, 4);
            (c < 3 ? p2 : v2) += d4 * d4;
        }
        maxD4Position = std::max(maxD4Position, std::sqrt(p2));
        maxD4Velocity = std::max(maxD4Velocity, std::sqrt(v2));
    }
    // 10 % margin for the finite-difference estimate; plus the rounding floor of the mjd node
    // abscissae (a double mjd near 6e4 days resolves about 6e-7 s, times |v| <= 1.2 VU/TU).
    const double timeFloorSeconds = 4 * 6.3e-7;
    // h^4 / 24 = 12,960,000 / 24 = 540,000 s^4. The rounding floor is in seconds, so it is divided
    // by kTU before being scaled by the speed factor.
    const double positionBound = 1.1 * maxD4Position * std::pow(h, 4) / 24 + 1.2 * timeFloorSeconds / kTU;
    const double velocityBound = 1.1 * maxD4Velocity * std::pow(h, 4) / 24 + 1.3 * timeFloorSeconds / kTU;

    double maxPositionError = 0.0, maxVelocityError = 0.0;
    // Five fractions of each of the 199 intervals. These include the end intervals, where the node
    // product reaches the full h^4.
    for (int k = 0; k < n - 1; ++k) {
        for (double fraction : {0.1, 0.382, 0.5, 0.75, 0.93}) {
            const double s = (k + fraction) * h;
            const State6 pv = sat.getCartesianPV(epochAt(s));
            const State6 ref = orbit.at(s / kTU);
            maxPositionError = std::max(maxPositionError, std::hypot(pv[0] - ref[0], pv[1] - ref[1], pv[2] - ref[2]));
            maxVelocityError = std::max(maxVelocityError, std::hypot(pv[3] - ref[3], pv[4] - ref[4], pv[5] - ref[5]));
        }
    }
    // Errors and bounds are printed in m and mm/s, using kDU and kVU.
    std::cout << "[ measured ] max position error " << maxPositionError * kDU * 1e3 << " m (bound "
              << positionBound * kDU * 1e3 << " m), max velocity error " << maxVelocityError * kVU * 1e6
              << " mm/s (bound " << velocityBound * kVU * 1e6 << " mm/s)\n";
    EXPECT_LT(maxPositionError, positionBound);
    EXPECT_LT(maxVelocityError, velocityBound);
    // and the error is a genuine h^4 effect: far above the rounding floor
    EXPECT_GT(maxPositionError, 0.1 * positionBound);
}

// ---- ephemeris file -------------------------------------------------------------------

class EphemerisFileTest : public SatelliteTest {
protected:
    // Writes content into the fixture's temporary directory and returns the full path as a string.
    std::string write(const std::string& name, const std::string& content) {
        const auto path = dir_ / name;
        test::writeFile(path, content);
        return path.string();
    }
    test::TempDir dir_;
};

// Four records that include a blank line, a comma after the seconds of the third record, and text
// after a slash on the fourth. The load test below reads all four records.
const char* kFourRecords =
    "60808 0 7000 0 0 0 7.5 0\n"
    "60808 60 6999 450 10 -0.5 7.49 0.01\n"
    "\n"
    "60808 120, 6996 900 20 -1.0 7.47 0.02\n"
    "60808 180 6991 1349 30 -1.5 7.44 0.03 / 99 99\n";

TEST_F(EphemerisFileTest, LoadsRecordsInCanonicalUnitsAsCartesianStates) {
    TYPE_SATELLITE sat;
    // A prior non-singular type shows that readEph resets eleType to Cartesian.
    sat.eleType = kEleNonSingular;
    sat.readEph(write("eph.txt", kFourRecords) + "   ");  // trailing blanks are not part of the name
    ASSERT_EQ(sat.nEph_, 4);
    EXPECT_EQ(sat.eleType, kEleCartesian);
    const TYPE_EPHEMERIS& second = sat.ephemeris[1];
    EXPECT_EQ(second.t.tType, kTimeUTC);
    EXPECT_EQ(second.t.day, 60808.0);
    EXPECT_EQ(second.t.sec, 60.0);
    EXPECT_DOUBLE_EQ(second.t.mjd, 60808.0 + 60.0 / 86400.0);
    // Positions are divided by 6378.1363 and velocities by 7.905366149846076, the canonical units
    // the store holds.
    EXPECT_DOUBLE_EQ(second.state[0], 6999.0 / 6378.1363);
    EXPECT_DOUBLE_EQ(second.state[1], 450.0 / 6378.1363);
    EXPECT_DOUBLE_EQ(second.state[3], -0.5 / 7.905366149846076);
    EXPECT_DOUBLE_EQ(second.state[4], 7.49 / 7.905366149846076);
    EXPECT_DOUBLE_EQ(sat.ephemeris[3].state[5], 0.03 / 7.905366149846076);  // values after a slash ignored
}

TEST_F(EphemerisFileTest, FractionalDaysGiveTheSameEpochsAsDaysPlusSeconds) {
    TYPE_SATELLITE whole, fractional;
    // Records a quarter day (21600 s) apart; the last is midnight of the next day.
    whole.readEph(write("whole.txt", "60808 0 7001 2 3 4 5 6\n60808 21600 7002 3 4 5 6 7\n"
                                     "60808 43200 7004 4 5 6 7 8\n60808 64800 7007 5 6 7 8 9\n"
                                     "60809 0 7009 6 7 8 9 10\n"));
    fractional.readEph(write("frac.txt", "60808.0 0 7001 2 3 4 5 6\n60808.25 0 7002 3 4 5 6 7\n"
                                         "60808.5 0 7004 4 5 6 7 8\n60808.75 0 7007 5 6 7 8 9\n"
                                         "60809 0 7009 6 7 8 9 10\n"));
    // The fractional day is stored as given. Its mjd still equals that of the whole-day file, so
    // queries agree within 1e-12.
    EXPECT_EQ(fractional.ephemeris[1].t.day, 60808.25);  // not normalised
    EXPECT_EQ(fractional.ephemeris[1].t.sec, 0.0);
    for (int k = 0; k < 5; ++k) EXPECT_EQ(fractional.ephemeris[k].t.mjd, whole.ephemeris[k].t.mjd) << k;
    // The query epochs include record epochs (0 and 43200 s) and points between records.
    for (double sec : {0.0, 3600.0, 30000.0, 43200.0, 80000.0}) {
        const State6 a = whole.getPV(utc(60808.0, sec));
        const State6 b = fractional.getPV(utc(60808.0, sec));
        for (int c = 0; c < 6; ++c) EXPECT_NEAR(a[c], b[c], 1e-12) << sec;
    }
}

TEST_F(EphemerisFileTest, BadFilesStopTheRunNamingTheFileAndRecord) {
    struct Case {
        const char* name;
        const char* content;  // nullptr: no file
        std::vector<std::string> mustContain;
    };
    // Each case lists text the stop message must contain: always the file name, plus the record
    // and line where one record is at fault. Equal epochs and an epoch written as the previous day
    // at 86399 s both fail the strictly-later check.
    const Case cases[] = {
        {"missing.txt", nullptr, {"missing.txt", "does not exist"}},
        {"empty.txt", "\n\n", {"empty.txt", "at least four"}},
        {"three.txt", "60808 0 7000 2 3 4 5 6\n60808 60 7000 2 3 4 5 6\n60808 120 7000 2 3 4 5 6\n",
         {"three.txt", "holds 3 records", "at least four"}},
        {"short.txt",
         "60808 0 7000 2 3 4 5 6\n60808 60 7000 2 3 4 5\n60808 120 7000 2 3 4 5 6\n60808 180 7000 2 3 4 5 6\n",
         {"short.txt", "record 2 (line 2)", "fewer than eight"}},
        {"order.txt",
         "60808 0 7000 2 3 4 5 6\n60808 60 7000 2 3 4 5 6\n60808 60 7000 2 3 4 5 6\n60808 180 7000 2 3 4 5 6\n",
         {"order.txt", "record 3 is not later than that of record 2"}},
        {"backwards.txt",
         "60808 0 7000 2 3 4 5 6\n60808 60 7000 2 3 4 5 6\n60807 86399 7000 2 3 4 5 6\n60808 180 7000 2 3 4 5 6\n",
         {"backwards.txt", "record 3 is not later than that of record 2"}},
        {"text.txt",
         "60808 0 7000 2 3 4 5 6\n60808 60 7000 2 x 4 5 6\n60808 120 7000 2 3 4 5 6\n60808 180 7000 2 3 4 5 6\n",
         {"text.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With no content, the path is built but the file is never written.
        const std::string path = c.content ? write(c.name, c.content) : (dir_ / c.name).string();
        TYPE_SATELLITE sat;
        const std::string text = test::consoleOfStop([&] { sat.readEph(path); });
        for (const std::string& piece : c.mustContain) EXPECT_NE(text.find(piece), std::string::npos) << text;
    }
}

// ---- propagation and output -------------------------------------------------------------

TEST_F(SatelliteTest, TwoBodyEphemerisFollowsKeplerMotionFromTheInitialEpoch) {
    const ReferenceOrbit orbit{7000.0 / kDU, 0.1, 1.0, 0.3, 0.8, 0.2};
    std::vector<TYPE_T> times;
    // Six epochs from 0 to 5000 s, 1000 s apart.
    for (int k = 0; k < 6; ++k) times.push_back(utc(60808.0, 1000.0 * k));
    for (std::int32_t eleType : {kEleCartesian, kEleKeplerian, kEleNonSingular}) {
        SCOPED_TRACE(eleType);
        TYPE_SATELLITE sat;
        SatInitOptions options;
        options.eleType = eleType;
        options.propagator = "two-body";
        // The elements are given in km and degrees, converted from the radians of the reference
        // orbit, at an initial epoch of 2000 s.
        sat.sat_init(utc(60808.0, 2000.0), {7000.0, 0.1, 1.0 * 180 / kPi, 0.3 * 180 / kPi, 0.8 * 180 / kPi,
                                            0.2 * 180 / kPi}, options);
        sat.generateEphemeris(times);
        ASSERT_EQ(sat.nEph_, 6);
        for (int k = 0; k < 6; ++k) {
            // The reference orbit is placed at the initial epoch, so earlier records run back in
            // time; k = 0 is at -2000 s.
            const State6 expected = orbit.at((1000.0 * k - 2000.0) / kTU);
            const State6 actual = sat.getCartesianPV(times[k]);
            for (int c = 0; c < 6; ++c) EXPECT_NEAR(actual[c], expected[c], 1e-12) << k << " " << c;
            // The record keeps the requested seconds as given.
            EXPECT_EQ(sat.ephemeris[k].t.sec, times[k].sec);
        }
    }
}

TEST_F(SatelliteTest, OtherPropagatorsLeaveTheStoreAsItWas) {
    const std::vector<TYPE_T> times{utc(60808.0, 0.0), utc(60808.0, 60.0)};
    struct Case {
        const char* propagator;
        const char* line;
    };
    // SGP4 prints one line, and an unrecognised propagator prints nothing. Neither fills the
    // store.
    for (const Case& c : {Case{"SGP4", " unfinished part! @generateEphemerisSGP4\n"}, Case{"other", ""}}) {
        TYPE_SATELLITE sat;
        SatInitOptions options;
        options.propagator = c.propagator;
        sat.sat_init(utc(60808.0, 0.0), {7000.0, 0.0, 0.0, 0.0, 0.0, 0.0}, options);
        ConsoleCapture capture;
        sat.generateEphemeris(times);
        EXPECT_EQ(capture.text(), c.line);
        EXPECT_EQ(sat.nEph_, 0);
    }
}

TEST_F(EphemerisFileTest, SaveEphWritesTheRequestedLayout) {
    TYPE_SATELLITE sat;
    SatInitOptions options;
    options.eleType = kEleNonSingular;
    options.propagator = "two-body";
    sat.sat_init(utc(60808.0, 0.0), {7000.0, 0.01, 98.0, 30.0, 45.0, 10.0}, options);
    // The second epoch, 60.5 s, checks the fractional seconds in the output.
    sat.generateEphemeris({utc(60808.0, 0.0), utc(60808.0, 60.5)});

    const std::string cartesianFile = (dir_ / "cart.txt").string();
    // Layout 2 writes Cartesian records. The final false keeps the store, which the default
    // setting would release.
    sat.saveEph(2, cartesianFile, false);
    ASSERT_EQ(sat.nEph_, 2);  // kept
    std::istringstream lines(test::readFile(cartesianFile));
    std::string line;
    std::getline(lines, line);
    // F8.1, 3X, F18.10, 3(3X, F20.6), 3(3X, F18.7)
    EXPECT_EQ(line.size(), 8u + 21 + 3 * 23 + 3 * 21);
    EXPECT_EQ(line.substr(0, 8), " 60808.0");
    std::getline(lines, line);
    EXPECT_EQ(line.substr(8, 21), "        60.5000000000");
    // cartToExternal gives back km and km/s, the written units. The tolerances follow the 6 and 7
    // decimals of the columns.
    const State6 expected = cartToExternal(sat.getCartesianPV(utc(60808.0, 60.5)));
    std::istringstream fields(line);
    double day, sec, value;
    fields >> day >> sec;
    for (int c = 0; c < 6; ++c) {
        fields >> value;
        EXPECT_NEAR(value, expected[c], c < 3 ? 1e-6 : 1e-7) << c;
    }

    const std::string keplerFile = (dir_ / "kep.txt").string();
    sat.saveEph(1, keplerFile);
    EXPECT_EQ(sat.nEph_, 0);  // released by default
    std::istringstream kepLines(test::readFile(keplerFile));
    std::getline(kepLines, line);
    // F8.1, 3X, F18.10, 3X, F18.3, 3X, F13.10, 4(3X, F18.12)
    EXPECT_EQ(line.size(), 8u + 21 + 21 + 16 + 4 * 21);
    // Characters 29-49 hold a in km with three decimals; characters 50-65 hold e with ten.
    EXPECT_EQ(line.substr(29, 21), "             7000.000");
    EXPECT_EQ(line.substr(50, 16), "    0.0100000000");
}

TEST_F(EphemerisFileTest, SaveEphOfUnsupportedCombinationsWritesNoData) {
    TYPE_SATELLITE loaded;
    loaded.readEph(write("eph.txt", kFourRecords));
    const std::string out = (dir_ / "out.txt").string();
    ConsoleCapture capture;
    // Layout 2 of a store loaded from a file prints one console line and leaves the output file
    // empty.
    loaded.saveEph(2, out);
    EXPECT_EQ(capture.text(), " unfinished part!\n");
    EXPECT_EQ(test::readFile(out), "");

    TYPE_SATELLITE empty;
    ConsoleCapture emptyCapture;
    // A store with no records prints a warning instead of stopping the run.
    empty.saveEph(2, out);
    EXPECT_EQ(emptyCapture.text(), " WARNIG:: failed to save ephemeris as this%nEph_ = 0. \n");
}

TEST_F(EphemerisFileTest, SaveEphToAnUnwritablePlaceStopsTheRun) {
    TYPE_SATELLITE loaded;
    loaded.readEph(write("eph.txt", kFourRecords));
    // The folder does not exist, so the file cannot be opened and the stop message names the path.
    const std::string path = (dir_ / "no-such-folder" / "out.txt").string();
    const std::string text = test::consoleOfStop([&] { loaded.saveEph(2, path); });
    EXPECT_NE(text.find(path), std::string::npos);
}

TEST_F(SatelliteTest, ShowDescribesTheSatelliteAndItsForceModel) {
    TYPE_SATELLITE sat;
    SatInitOptions options;
    options.number = 3;
    options.name = "sat3";
    // Positions 1, 5 and 6 are set; the dynamic-model lines below are what these switches print.
    options.switches = std::array<std::int32_t, 8>{0, 1, 0, 0, 0, 1, 1, 0};
    sat.sat_init(utc(60808.0, 0.0), {7000.0, 0.0, 0.0, 0.0, 0.0, 0.0}, options);
    ConsoleCapture capture;
    sat.show();
    const auto lines = capture.lines();
    const std::vector<std::string> expectedStarts{
        " " + std::string(62, '-'), " satellite number:            3", " name: sat3", " initial epoch:",
        "  initial position(km, J2000):", "  initial velocity(km/s, J2000):", " propagator: numerical",
        " ------dynamic model------", " gravity order =            2", " exclude tesseral harmonics",
        " gravity of the moon", " atmospherical drag", " solar radiative pressure(SRP)",
        " -------------------------", " " + std::string(62, '-')};
    ASSERT_EQ(lines.size(), expectedStarts.size()) << capture.text();
    // Each expected string is matched as a prefix of its line; the two state lines are then
    // compared in full.
    for (std::size_t k = 0; k < lines.size(); ++k) EXPECT_EQ(lines[k].rfind(expectedStarts[k], 0), 0u) << lines[k];
    EXPECT_EQ(lines[4], "  initial position(km, J2000):      7000.000000        0.000000        0.000000");
    // Elements of 7000 km, zero eccentricity and zero angles give a circular equatorial orbit on
    // the x axis, so only x and vy are non-zero.
    EXPECT_EQ(lines[5], "  initial velocity(km/s, J2000):    -0.000000000    7.546053287    0.000000000");
}

}  // namespace
}  // namespace navlo
