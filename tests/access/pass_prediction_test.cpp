// Pass prediction against a brute-force scan of the same geometry at 0.01 s
// around each event, and against the epochs the station-to-satellite
// observations keep. Satellites move on circular two-body orbits written into
// the store at 60 s records (a LEO at 500 km, 97 deg and a MEO at 20000 km,
// 55 deg).
#include "access/pass_prediction.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <set>
#include <sstream>

#include "access/observations.hpp"
#include "diagnostics/console.hpp"
#include "numeric/canonical_units.hpp"
#include "test_support.hpp"

#ifdef NAVLO_HAVE_ERFA
#include <erfa.h>
#endif

namespace navlo {
namespace {

struct Orbit {
    double altitudeKm;
    double inclinationDeg;
    double raanDeg;
};

constexpr Orbit kLeo{500.0, 97.0, 40.0};
constexpr Orbit kMeo{20000.0, 55.0, 0.0};
// A dawn-dusk orbit in May: its passes are sunlit while the station is in twilight.
constexpr Orbit kTwilightLeo{800.0, 98.6, 185.0};
constexpr double kStartMjd = 60808.0;

// Store of 60 s records of a circular orbit from startMjd - 0.01 d to endMjd + 0.01 d;
// the node is crossed at startMjd.
TYPE_SATELLITE circularSatellite(const Orbit& orbit, double startMjd, double endMjd) {
    const double a = (kDU + orbit.altitudeKm) / kDU;  // DU
    const double n = 1.0 / std::sqrt(a * a * a);       // rad per TU
    const double i = orbit.inclinationDeg * kRadiansPerDegree;
    const double raan = orbit.raanDeg * kRadiansPerDegree;
    const Vec3 p{std::cos(raan), std::sin(raan), 0.0};
    const Vec3 q{-std::sin(raan) * std::cos(i), std::cos(raan) * std::cos(i), std::sin(i)};
    std::vector<double> table;
    std::int32_t count = 0;
    const double first = std::floor((startMjd - 0.01) * 1440.0) / 1440.0;
    for (double k = 0;; ++k) {
        const double seconds = (first - startMjd) * 86400.0 + 60.0 * k;
        if (startMjd + seconds / 86400.0 > endMjd + 0.01) break;
        const double u = n * seconds / kTU;
        const double day = std::floor(startMjd + seconds / 86400.0);
        table.push_back(day);
        table.push_back((startMjd - day) * 86400.0 + seconds);
        for (int c = 0; c < 3; ++c) table.push_back(a * (std::cos(u) * p[c] + std::sin(u) * q[c]));
        for (int c = 0; c < 3; ++c) table.push_back(a * n * (-std::sin(u) * p[c] + std::cos(u) * q[c]));
        ++count;
    }
    TYPE_SATELLITE sat;
    sat.setEph(kEleCartesian, count, table);
    return sat;
}

TYPE_STATION stationAt(double longitude, double latitude, double altitude) {
    TYPE_STATION station;
    station.station_init({.number = 1, .name = "station1", .longitude = longitude, .latitude = latitude,
                          .altitude = altitude});
    return station;
}

TYPE_T startEpoch(double mjd) {
    TYPE_T t;
    t.createMJD(mjd);
    return t;
}

// Brute force at 0.01 s: the first sign change of f in [a, b] (midpoint of the step).
double scanCrossing(const std::function<double(double)>& f, double a, double b) {
    double previous = f(a);
    for (double t = a + 0.01; t <= b; t += 0.01) {
        const double v = f(t);
        if ((v >= 0.0) != (previous >= 0.0)) return t - 0.005;
        previous = v;
    }
    return std::nan("");
}

// Brute force at 0.01 s: the time of the highest sample in [a, b].
double scanMaximum(const std::function<double(double)>& f, double a, double b) {
    double best = a;
    double bestValue = f(a);
    for (double t = a; t <= b; t += 0.01) {
        const double v = f(t);
        if (v > bestValue) best = t, bestValue = v;
    }
    return best;
}

struct BruteForceCase {
    const char* name;
    Orbit orbit;
    double longitude, latitude, altitude, minEle;
    double spanDays;
};

void PrintTo(const BruteForceCase& c, std::ostream* os) { *os << c.name; }

class PassesAgainstBruteForce : public ::testing::TestWithParam<BruteForceCase> {};

// Rise, culmination and set within 10 ms of the 0.01 s scan; a span that
// starts and ends inside passes marks them cut, at the span's ends.
TEST_P(PassesAgainstBruteForce, EventTimesAgreeWithTheScan) {
    const BruteForceCase& c = GetParam();
    const TYPE_SATELLITE sat = circularSatellite(c.orbit, kStartMjd, kStartMjd + c.spanDays);
    const TYPE_STATION station = stationAt(c.longitude, c.latitude, c.altitude);
    const PassLimits limits{.minEle = c.minEle};
    const PassPrediction whole = predictPasses(sat, station, startEpoch(kStartMjd), c.spanDays * 86400.0, limits);
    ASSERT_GE(whole.passes.size(), 3u) << c.name;

    // The same satellite over a span from the middle of pass 1's rise to
    // culmination to the middle of the last pass's culmination to set.
    const Pass& firstPass = whole.passes[0];
    const Pass& lastPass = whole.passes.back();
    const double from = 0.5 * (firstPass.rise + firstPass.culmination);
    const double to = 0.5 * (lastPass.culmination + lastPass.set);
    const TYPE_T start = startEpoch(kStartMjd + from / 86400.0);
    const double span = to - from;
    const PassPrediction cut = predictPasses(sat, station, start, span, limits);
    ASSERT_EQ(cut.passes.size(), whole.passes.size()) << c.name;
    EXPECT_TRUE(cut.passes.front().cutAtStart);
    EXPECT_FALSE(cut.passes.front().cutAtEnd);
    EXPECT_EQ(cut.passes.front().rise, 0.0);
    EXPECT_TRUE(cut.passes.back().cutAtEnd);
    EXPECT_EQ(cut.passes.back().set, span);
    EXPECT_EQ(cutText(cut.passes.front()), "start");
    EXPECT_EQ(cutText(cut.passes.back()), "end");

    const PassGeometry geometry(sat, station, start, limits);
    const auto margin = [&](double s) { return geometry.elevationMargin(s); };
    const auto elevation = [&](double s) { return geometry.elevation(s); };
    constexpr double kTolerance = 0.010;  // s
    for (const Pass& pass : cut.passes) {
        SCOPED_TRACE(std::string(c.name) + " pass " + std::to_string(pass.number));
        if (!pass.cutAtStart) {
            EXPECT_NEAR(scanCrossing(margin, pass.rise - 0.5, pass.rise + 0.5), pass.rise, kTolerance);
        }
        if (!pass.cutAtEnd) {
            EXPECT_NEAR(scanCrossing(margin, pass.set - 0.5, pass.set + 0.5), pass.set, kTolerance);
        }
        const double lo = std::max(0.0, pass.culmination - 1.0);
        const double hi = std::min(span, pass.culmination + 1.0);
        EXPECT_NEAR(scanMaximum(elevation, lo, hi), pass.culmination, kTolerance);
        EXPECT_NEAR(pass.maxElevation, elevation(pass.culmination) * kDegreesPerRadian, 1e-9);
        EXPECT_GE(pass.maxElevation, c.minEle);
    }
    // Passes away from the cuts are the same events as in the whole span.
    for (std::size_t k = 1; k + 1 < cut.passes.size(); ++k) {
        EXPECT_NEAR(cut.passes[k].rise + from, whole.passes[k].rise, 1e-3);
        EXPECT_NEAR(cut.passes[k].set + from, whole.passes[k].set, 1e-3);
    }
}

INSTANTIATE_TEST_SUITE_P(Orbits, PassesAgainstBruteForce,
                         ::testing::Values(BruteForceCase{"LEO", kLeo, 108.0, 30.0, 20.0, 10.0, 1.0},
                                           BruteForceCase{"MEO", kMeo, 108.0, 30.0, 20.0, 10.0, 1.0},
                                           BruteForceCase{"LEO low limit, high site", kLeo, -70.0, 60.0, 3000.0,
                                                          0.0, 0.5}),
                         [](const auto& info) { return std::to_string(info.index); });

// A pass that just grazes the limit lasts a second or two, far less than the
// scan step: it is found from the peak between two samples below the limit.
TEST(PassPrediction, GrazingPassBetweenTwoScanSamplesIsFound) {
    const TYPE_SATELLITE sat = circularSatellite(kLeo, kStartMjd, kStartMjd + 1.0);
    const TYPE_STATION station = stationAt(108.0, 30.0, 20.0);
    const TYPE_T start = startEpoch(kStartMjd);
    const PassPrediction whole = predictPasses(sat, station, start, 86400.0, {.minEle = 10.0});
    ASSERT_GE(whole.passes.size(), 2u);
    const Pass& target = whole.passes[1];
    const PassLimits grazing{.minEle = target.maxElevation - 0.002};  // 35 microradians below the top
    const PassPrediction prediction = predictPasses(sat, station, start, 86400.0, grazing);
    const auto found = std::find_if(prediction.passes.begin(), prediction.passes.end(), [&](const Pass& p) {
        return std::abs(p.culmination - target.culmination) < 0.01;
    });
    ASSERT_NE(found, prediction.passes.end()) << "the grazing pass was missed";
    EXPECT_LT(found->duration(), 10.0);
    EXPECT_GT(found->duration(), 0.1);
    const PassGeometry geometry(sat, station, start, grazing);
    const auto margin = [&](double s) { return geometry.elevationMargin(s); };
    EXPECT_NEAR(scanCrossing(margin, found->rise - 0.5, found->rise + 0.5), found->rise, 0.010);
    EXPECT_NEAR(scanCrossing(margin, found->set - 0.5, found->set + 0.5), found->set, 0.010);
    // Every pass of the first list that rises above the new limit is listed, and no other.
    const auto higher = std::count_if(whole.passes.begin(), whole.passes.end(),
                                      [&](const Pass& p) { return p.maxElevation >= grazing.minEle; });
    EXPECT_EQ(static_cast<long>(prediction.passes.size()), higher);
}

#ifdef NAVLO_HAVE_ERFA
// With the elevation limit at -90 deg the whole span is one pass and its
// observable parts are the sunlit arcs: their ends are the shadow cylinder's
// surface, found here independently from the analytic circular orbit and
// ERFA's Sun (eraEpv00, TDB taken as TT = UTC + 69.184 s) by bisection.
TEST(PassPrediction, SunlitArcsEndOnTheShadowCylinderOfAnIndependentSun) {
    const double days = 0.3;
    const TYPE_SATELLITE sat = circularSatellite(kLeo, kStartMjd, kStartMjd + days);
    const PassPrediction prediction = predictPasses(sat, stationAt(108.0, 30.0, 20.0), startEpoch(kStartMjd),
                                                    days * 86400.0, {.minEle = -90.0});
    ASSERT_EQ(prediction.passes.size(), 1u);
    EXPECT_EQ(cutText(prediction.passes[0]), "both");

    const double a = (kDU + kLeo.altitudeKm) / kDU;
    const double n = 1.0 / std::sqrt(a * a * a);
    const double i = kLeo.inclinationDeg * kRadiansPerDegree;
    const double raan = kLeo.raanDeg * kRadiansPerDegree;
    // Shadow margin (DU) of the analytic orbit at s seconds from the start.
    const auto margin = [&](double s) {
        const double u = n * s / kTU;
        const double r[3] = {a * (std::cos(u) * std::cos(raan) - std::sin(u) * std::sin(raan) * std::cos(i)),
                             a * (std::cos(u) * std::sin(raan) + std::sin(u) * std::cos(raan) * std::cos(i)),
                             a * std::sin(u) * std::sin(i)};
        double pvh[2][3], pvb[2][3];
        eraEpv00(2400000.5, kStartMjd + (s + 69.184) / 86400.0, pvh, pvb);
        const double sun[3] = {-pvh[0][0], -pvh[0][1], -pvh[0][2]};
        const double sn = std::sqrt(sun[0] * sun[0] + sun[1] * sun[1] + sun[2] * sun[2]);
        const double along = (r[0] * sun[0] + r[1] * sun[1] + r[2] * sun[2]) / sn;
        if (along >= 0.0) return a - 1.0;
        return std::sqrt(a * a - along * along) - 1.0;
    };
    std::vector<double> boundaries;
    for (const TimeInterval& part : prediction.passes[0].observable) {
        if (part.begin > 0.0) boundaries.push_back(part.begin);
        if (part.end < prediction.spanSeconds) boundaries.push_back(part.end);
    }
    ASSERT_GE(boundaries.size(), 6u);  // 4.5 orbits: entries and exits
    for (const double b : boundaries) {
        double lo = b - 1.0;
        double hi = b + 1.0;
        ASSERT_NE(margin(lo) >= 0.0, margin(hi) >= 0.0) << "no shadow boundary within 1 s of " << b;
        while (hi - lo > 1e-5) {
            const double mid = 0.5 * (lo + hi);
            ((margin(mid) >= 0.0) == (margin(lo) >= 0.0) ? lo : hi) = mid;
        }
        // 5 ms: the store's 60 s four-point interpolation (metres) and the
        // fitted solar-system file (about 1 km at the Sun) move the boundary;
        // measured: at most 1 ms.
        EXPECT_NEAR(b, 0.5 * (lo + hi), 0.005);
    }
}

// Rise, set and maximum elevation against an independent elevation: the
// analytic orbit carried to the Earth-fixed frame by ERFA's IAU 1976/1980
// chain (eraPnm80, eraGmst82 + eraEqeq94; no polar motion or UT1 - UTC, as the
// library's table ends before 2025) and the station from eraGd2gce.
TEST(PassPrediction, RiseSetAndMaximumAgreeWithAnErfaElevation) {
    const Orbit orbit = kLeo;
    const double lonDeg = 108.0, latDeg = 30.0, altM = 20.0, minEle = 10.0;
    const TYPE_SATELLITE sat = circularSatellite(orbit, kStartMjd, kStartMjd + 1.0);
    const PassPrediction prediction = predictPasses(sat, stationAt(lonDeg, latDeg, altM), startEpoch(kStartMjd),
                                                    86400.0, {.minEle = minEle});
    ASSERT_GE(prediction.passes.size(), 3u);

    const double a = (kDU + orbit.altitudeKm);  // km
    const double n = std::sqrt(398600.4415 / (a * a * a));  // rad/s
    const double i = orbit.inclinationDeg * kRadiansPerDegree;
    const double raan = orbit.raanDeg * kRadiansPerDegree;
    double pE[3];
    eraGd2gce(6378136.3, 1.0 - std::sqrt(0.9933056018920972), lonDeg * kRadiansPerDegree, latDeg * kRadiansPerDegree,
              altM, pE);
    const double lon = lonDeg * kRadiansPerDegree, lat = latDeg * kRadiansPerDegree;
    const double up[3] = {std::cos(lat) * std::cos(lon), std::cos(lat) * std::sin(lon), std::sin(lat)};
    // Elevation (deg) at s seconds from the start.
    const auto elevation = [&](double s) {
        const double u = n * s;
        const double r[3] = {a * (std::cos(u) * std::cos(raan) - std::sin(u) * std::sin(raan) * std::cos(i)),
                             a * (std::cos(u) * std::sin(raan) + std::sin(u) * std::cos(raan) * std::cos(i)),
                             a * std::sin(u) * std::sin(i)};
        const double mjdUtc = kStartMjd + s / 86400.0;
        const double mjdTt = mjdUtc + 69.184 / 86400.0;
        double m[3][3];
        eraPnm80(2400000.5, mjdTt, m);
        eraRz(eraAnp(eraGmst82(2400000.5, mjdUtc) + eraEqeq94(2400000.5, mjdTt)), m);
        double d[3];
        for (int k = 0; k < 3; ++k) d[k] = m[k][0] * r[0] + m[k][1] * r[1] + m[k][2] * r[2] - pE[k] / 1000.0;
        const double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        return std::asin((up[0] * d[0] + up[1] * d[1] + up[2] * d[2]) / len) * kDegreesPerRadian;
    };
    const auto crossing = [&](double t) {
        double lo = t - 1.0, hi = t + 1.0;
        const bool loAbove = elevation(lo) >= minEle;
        EXPECT_NE(loAbove, elevation(hi) >= minEle) << "no crossing within 1 s of " << t;
        while (hi - lo > 1e-5) {
            const double mid = 0.5 * (lo + hi);
            ((elevation(mid) >= minEle) == loAbove ? lo : hi) = mid;
        }
        return 0.5 * (lo + hi);
    };
    for (const Pass& pass : prediction.passes) {
        SCOPED_TRACE("pass " + std::to_string(pass.number));
        // 10 ms: the two Earth-rotation models differ by about 2e-7 rad (the
        // library keeps 20 nutation terms), a few metres at the satellite.
        if (!pass.cutAtStart) {
            EXPECT_NEAR(pass.rise, crossing(pass.rise), 0.010);
        }
        if (!pass.cutAtEnd) {
            EXPECT_NEAR(pass.set, crossing(pass.set), 0.010);
        }
        EXPECT_NEAR(pass.maxElevation, elevation(pass.culmination), 1e-3);  // deg
    }
}
// ---------------------------------------------------------------------------
// Darkness at the station and the satellite's brightness, against ERFA.

// Independent geometry: ERFA's Sun (eraEpv00, TDB taken as TT = UTC + 69.184
// s), the IAU 2006/2000A celestial-to-terrestrial matrix (eraC2t06a, UT1 =
// UTC and no polar motion, as the library's table ends before 2025) and the
// station from eraGd2gce on the library's ellipsoid.
class ErfaSky {
public:
    ErfaSky(double lonDeg, double latDeg, double altM) {
        eraGd2gce(6378136.3, 1.0 - std::sqrt(0.9933056018920972), lonDeg * kRadiansPerDegree, latDeg * kRadiansPerDegree,
                  altM, stationItrfM_);
        const double lon = lonDeg * kRadiansPerDegree, lat = latDeg * kRadiansPerDegree;
        up_[0] = std::cos(lat) * std::cos(lon);
        up_[1] = std::cos(lat) * std::sin(lon);
        up_[2] = std::sin(lat);
    }

    // Elevation (deg) of the Sun's apparent centre (eraAb: annual aberration)
    // at the station, no refraction, at MJD (UTC).
    double sunElevationDeg(double mjdUtc) const {
        double pvh[2][3], pvb[2][3];
        const double mjdTt = mjdUtc + 69.184 / 86400.0;
        eraEpv00(2400000.5, mjdTt, pvh, pvb);
        double natural[3] = {-pvh[0][0], -pvh[0][1], -pvh[0][2]};
        const double au = eraPm(natural);
        eraSxp(1.0 / au, natural, natural);
        double v[3];
        eraSxp(1.0 / 173.1446326846693, pvb[1], v);  // au/day -> units of c
        double apparent[3];
        eraAb(natural, v, au, std::sqrt(1.0 - eraPm(v) * eraPm(v)), apparent);
        double c2t[3][3];
        eraC2t06a(2400000.5, mjdTt, 2400000.5, mjdUtc, 0.0, 0.0, c2t);
        double sunItrf[3];
        eraRxp(c2t, apparent, sunItrf);
        double d[3];
        for (int k = 0; k < 3; ++k) d[k] = sunItrf[k] * au * 149597870700.0 - stationItrfM_[k];
        return std::asin(eraPdp(up_, d) / eraPm(d)) * kDegreesPerRadian;
    }

    // Satellite (J2000 km) to Sun and to station directions at MJD (UTC):
    // phase angle (rad) and range (km).
    void phaseAndRange(double mjdUtc, const double satKm[3], double& phase, double& rangeKm) const {
        double pvh[2][3], pvb[2][3];
        const double mjdTt = mjdUtc + 69.184 / 86400.0;
        eraEpv00(2400000.5, mjdTt, pvh, pvb);
        double c2t[3][3];
        eraC2t06a(2400000.5, mjdTt, 2400000.5, mjdUtc, 0.0, 0.0, c2t);
        double stationKm[3];
        eraTrxp(c2t, stationItrfM_, stationKm);
        eraSxp(1e-3, stationKm, stationKm);
        double toSun[3], toStation[3];
        for (int k = 0; k < 3; ++k) {
            toSun[k] = -pvh[0][k] * 149597870.7 - satKm[k];
            toStation[k] = stationKm[k] - satKm[k];
        }
        phase = eraSepp(toSun, toStation);
        rangeKm = eraPm(toStation);
    }

private:
    // Not const: the ERFA interface takes plain pointers.
    mutable double stationItrfM_[3];
    mutable double up_[3];
};

// Position (km, J2000) of the circular test orbit s seconds after the node.
void circularPositionKm(const Orbit& orbit, double s, double r[3]) {
    const double a = kDU + orbit.altitudeKm;
    const double u = std::sqrt(398600.4415 / (a * a * a)) * s;
    const double i = orbit.inclinationDeg * kRadiansPerDegree;
    const double raan = orbit.raanDeg * kRadiansPerDegree;
    r[0] = a * (std::cos(u) * std::cos(raan) - std::sin(u) * std::sin(raan) * std::cos(i));
    r[1] = a * (std::cos(u) * std::sin(raan) + std::sin(u) * std::cos(raan) * std::cos(i));
    r[2] = a * std::sin(u) * std::sin(i);
}

bool inside(const std::vector<TimeInterval>& parts, double s) {
    return std::any_of(parts.begin(), parts.end(), [s](const TimeInterval& p) { return s >= p.begin && s <= p.end; });
}

// The parts where the Sun is at or below the limit end where ERFA's Sun
// crosses it, and no crossing is missed: at mid-latitude, and at 62 N in
// May, where the Sun dips to about -9.6 deg at midnight, so that -6 gives short
// nights and -12 none.
TEST(PassPrediction, DarknessEdgesAgreeWithTheSunElevationOfErfa) {
    struct Case {
        double lon, lat, limitDeg;
        std::size_t nights;  // parts of the two days that lie inside the span
    };
    const Case cases[] = {{108.0, 30.0, -6.0, 2}, {108.0, 30.0, -18.0, 2}, {-20.0, 62.0, -6.0, 2}, {-20.0, 62.0, -12.0, 0}};
    const double days = 2.0;
    for (const Case& c : cases) {
        SCOPED_TRACE("latitude " + std::to_string(c.lat) + " limit " + std::to_string(c.limitDeg));
        const ErfaSky sky(c.lon, c.lat, 20.0);
        const auto margin = [&](double s) { return c.limitDeg - sky.sunElevationDeg(kStartMjd + s / 86400.0); };
        const std::vector<TimeInterval> dark =
            sunBelowIntervals(stationAt(c.lon, c.lat, 20.0), startEpoch(kStartMjd), days * 86400.0, c.limitDeg);
        std::size_t whole = 0;
        for (const TimeInterval& part : dark) whole += part.begin > 0.0 && part.end < days * 86400.0;
        EXPECT_GE(dark.size(), c.nights);
        EXPECT_LE(dark.size(), c.nights + 1);
        EXPECT_GE(whole + 1, c.nights);
        for (const TimeInterval& part : dark) {
            for (const double edge : {part.begin, part.end}) {
                if (edge <= 0.0 || edge >= days * 86400.0) continue;
                double lo = edge - 1.0, hi = edge + 1.0;
                ASSERT_NE(margin(lo) >= 0.0, margin(hi) >= 0.0) << "no crossing within 1 s of " << edge;
                while (hi - lo > 1e-3) {
                    const double mid = 0.5 * (lo + hi);
                    ((margin(mid) >= 0.0) == (margin(lo) >= 0.0) ? lo : hi) = mid;
                }
                // 0.1 s (measured: at most 15 ms); leaving out the aberration
                // (20") would move an edge by about 1.5 s, the parallax by 0.6 s.
                EXPECT_NEAR(edge, 0.5 * (lo + hi), 0.1);
            }
        }
        // Every 5 minutes away from the edges: inside a part exactly when dark.
        for (double s = 0.0; s <= days * 86400.0; s += 300.0) {
            if (std::abs(margin(s)) < 0.02) continue;  // within about 5 s of an edge
            EXPECT_EQ(inside(dark, s), margin(s) >= 0.0) << s;
        }
    }
}

// The diffuse sphere's phase law at points known in closed form.
TEST(PassPrediction, DiffuseSphereMagnitudeAtKnownPhases) {
    const double pi = 3.141592653589793;
    struct Case {
        double rangeKm, phaseRad, expected;
    };
    const Case cases[] = {
        {1000.0, pi / 2.0, 4.0},                                     // the standard: half lit at 1000 km
        {2000.0, pi / 2.0, 4.0 + 5.0 * std::log10(2.0)},             // inverse square of the range
        {1000.0, 0.0, 4.0 - 2.5 * std::log10(pi)},                   // full phase, pi times brighter
        {1000.0, pi / 3.0, 4.0 - 2.5 * std::log10(std::sqrt(3.0) / 2.0 + 2.0 * pi / 3.0 * 0.5)},
        {500.0, 2.0 * pi / 3.0, 4.0 - 5.0 * std::log10(2.0) - 2.5 * std::log10(std::sqrt(3.0) / 2.0 - pi / 6.0)},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(diffuseSphereMagnitude(4.0, c.rangeKm, c.phaseRad), c.expected, 1e-12) << c.phaseRad;
    }
    EXPECT_TRUE(std::isinf(diffuseSphereMagnitude(4.0, 1000.0, pi)));  // back-lit
}

// A LEO seen at night from 30 N: the brightest magnitude of each pass is the
// least of the formula evaluated with ERFA's geometry over its observable
// parts (0.01 mag); with a magnitude limit the observable parts are where
// that magnitude is at or below it; with a darkness limit only dark instants
// stay observable.
TEST(PassPrediction, MagnitudesAndObserverLimitsAgreeWithAnIndependentGeometry) {
    const double days = 2.0;
    const double lon = 10.0, lat = 50.0;
    const TYPE_SATELLITE sat = circularSatellite(kTwilightLeo, kStartMjd, kStartMjd + days);
    const ErfaSky sky(lon, lat, 20.0);
    const double standard = 5.0;
    const auto magnitudeAt = [&](double s) {
        double r[3];
        circularPositionKm(kTwilightLeo, s, r);
        double phase = 0.0, range = 0.0;
        sky.phaseAndRange(kStartMjd + s / 86400.0, r, phase, range);
        return standard + 5.0 * std::log10(range / 1000.0) -
               2.5 * std::log10(std::sin(phase) + (3.141592653589793 - phase) * std::cos(phase));
    };
    const PassLimits plain{.minEle = 10.0, .standardMagnitude = standard};
    const PassPrediction base =
        predictPasses(sat, stationAt(lon, lat, 20.0), startEpoch(kStartMjd), days * 86400.0, plain);
    std::size_t bright = 0;
    std::vector<double> brightest;
    for (const Pass& pass : base.passes) {
        if (pass.observable.empty()) {
            EXPECT_FALSE(pass.brightestMagnitude.has_value());
            continue;
        }
        ASSERT_TRUE(pass.brightestMagnitude.has_value());
        double least = 1e9;
        for (const TimeInterval& part : pass.observable) {
            for (double s = part.begin; s <= part.end; s += 0.5) least = std::min(least, magnitudeAt(s));
            least = std::min(least, magnitudeAt(part.end));
        }
        EXPECT_NEAR(*pass.brightestMagnitude, least, 0.01) << "pass " << pass.number;
        EXPECT_NEAR(magnitudeAt(pass.brightestTime), *pass.brightestMagnitude, 0.01) << "pass " << pass.number;
        brightest.push_back(*pass.brightestMagnitude);
        ++bright;
    }
    ASSERT_GE(bright, 3u);

    // A limit between the brightest and the faintest of the passes' best.
    std::sort(brightest.begin(), brightest.end());
    const double limit = 0.5 * (brightest.front() + brightest.back());
    PassLimits observer = plain;
    observer.maxMagnitude = limit;
    observer.darkSunElevationDeg = -6.0;
    const PassPrediction seen =
        predictPasses(sat, stationAt(lon, lat, 20.0), startEpoch(kStartMjd), days * 86400.0, observer);
    ASSERT_EQ(seen.passes.size(), base.passes.size());
    std::size_t judged = 0, observable = 0, cutByTheLimits = 0;
    for (std::size_t k = 0; k < base.passes.size(); ++k) {
        for (double s = base.passes[k].rise; s <= base.passes[k].set; s += 2.0) {
            const double magnitudeMargin = limit - magnitudeAt(s);
            const double darkMargin = -6.0 - sky.sunElevationDeg(kStartMjd + s / 86400.0);
            if (std::abs(magnitudeMargin) < 0.01 || std::abs(darkMargin) < 0.01) continue;  // near an edge
            const bool before = inside(base.passes[k].observable, s);
            const bool expected = before && magnitudeMargin >= 0.0 && darkMargin >= 0.0;
            bool nearEdge = false;
            for (const TimeInterval& part : seen.passes[k].observable) {
                nearEdge = nearEdge || std::abs(s - part.begin) < 0.01 || std::abs(s - part.end) < 0.01;
            }
            if (nearEdge) continue;
            ++judged;
            observable += expected;
            cutByTheLimits += before && !expected;
            EXPECT_EQ(inside(seen.passes[k].observable, s), expected) << "pass " << k + 1 << " at " << s;
        }
    }
    EXPECT_GT(judged, 500u);
    EXPECT_GT(observable, 20u);
    EXPECT_GT(cutByTheLimits, 20u);
}

#endif

// The epochs the observations keep are the epochs inside the observable parts
// (epochs within 1 ms of a boundary are not judged), with the Sun, Moon and
// shadow tests all cutting passes.
TEST(PassPrediction, ObservablePartsHoldExactlyTheKeptObservationEpochs) {
    struct Case {
        const char* name;
        Orbit orbit;
        double days, step, minEle, solar, lunar;
    };
    const Case cases[] = {
        {"LEO, Sun 50 deg, Moon 40 deg", kLeo, 1.0, 10.0, 5.0, 50.0, 40.0},
        {"MEO, Sun 40 deg, Moon 30 deg", kMeo, 1.0, 30.0, 10.0, 40.0, 30.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TYPE_SATELLITE sat = circularSatellite(c.orbit, kStartMjd, kStartMjd + c.days);
        TYPE_STATION station = stationAt(108.0, 30.0, 20.0);
        const TYPE_T start = startEpoch(kStartMjd);
        TYPE_TIMESERIES series;
        series.createSeries(start, c.step, static_cast<std::int32_t>(c.days * 86400.0 / c.step));
        station.generateEph(series);
        TYPE_ACCESS access;
        access.init({.number = 1, .name = "ac1", .fromType = OBJECT_SATELLITE, .fromIndex = 1,
                     .toType = OBJECT_STATION, .toIndex = 1, .obsType = OBS_AH, .minEle = c.minEle,
                     .solarDistance = c.solar, .lunarDistance = c.lunar});
        calObsData1(series, sat, station, access, false);

        const PassLimits limits{.minEle = c.minEle, .solarDistance = c.solar, .lunarDistance = c.lunar};
        const PassPrediction prediction = predictPasses(sat, station, start, c.days * 86400.0, limits);
        const PassGeometry geometry(sat, station, start, limits);
        std::vector<TimeInterval> parts;
        std::size_t partialPasses = 0;
        for (const Pass& pass : prediction.passes) {
            parts.insert(parts.end(), pass.observable.begin(), pass.observable.end());
            const double seen = std::accumulate(pass.observable.begin(), pass.observable.end(), 0.0,
                                                [](double sum, const TimeInterval& p) { return sum + p.end - p.begin; });
            if (seen < pass.duration() - 1.0) ++partialPasses;
        }
        EXPECT_GE(partialPasses, 1u) << "the limits should cut at least one pass";

        std::set<long long> kept;
        for (const TYPE_T& t : access.time) kept.insert(std::llround(timeDiff(t, start) * 86400.0 / c.step));
        std::size_t judged = 0;
        std::size_t inside = 0;
        for (std::int32_t k = 0; k < series.n; ++k) {
            const double s = k * c.step;
            bool near = false;
            bool in = false;
            for (const TimeInterval& p : parts) {
                near = near || std::abs(s - p.begin) < 1e-3 || std::abs(s - p.end) < 1e-3;
                in = in || (s >= p.begin && s <= p.end);
            }
            if (near) continue;
            ++judged;
            EXPECT_EQ(geometry.visible(s), kept.count(k) == 1) << "epoch " << k;
            inside += in ? 1 : 0;
            EXPECT_EQ(kept.count(k) == 1, in) << "epoch " << k << " at " << s << " s";
        }
        EXPECT_GT(inside, 10u);
        EXPECT_GT(judged, static_cast<std::size_t>(series.n) - 10u);
    }
}

// The scan of a span is held a chunk of samples at a time, so that a span of
// any length takes bounded memory; the passes do not depend on the chunk:
// chunks of one to seven samples (20 to 140 s, far shorter than a pass, so
// that rises, culminations, sets and the observable parts all fall across
// their edges) give bit for bit the passes of one chunk holding the whole scan.
TEST(PassPrediction, ScanningInChunksGivesThePassesOfOneWholeScan) {
    struct Case {
        const char* name;
        Orbit orbit;
        double longitude, latitude, days;
        PassLimits limits;
    };
    const Case cases[] = {
        {"low orbit, Sun and Moon limits", kLeo, 108.0, 30.0, 2.0,
         {.minEle = 10.0, .solarDistance = 40.0, .lunarDistance = 15.0}},
        {"dawn-dusk orbit, darkness and magnitudes", kTwilightLeo, 10.0, 50.0, 2.0,
         {.minEle = 10.0, .darkSunElevationDeg = -6.0, .standardMagnitude = 5.0, .maxMagnitude = 6.0}},
        {"medium orbit, passes of hours", kMeo, -60.5, -33.2, 1.5, {.minEle = 5.0, .solarDistance = 30.0}},
    };
    const auto sameIntervals = [](const std::vector<TimeInterval>& a, const std::vector<TimeInterval>& b) {
        if (a.size() != b.size()) return false;
        for (std::size_t k = 0; k < a.size(); ++k) {
            if (a[k].begin != b[k].begin || a[k].end != b[k].end) return false;
        }
        return true;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TYPE_SATELLITE sat = circularSatellite(c.orbit, kStartMjd, kStartMjd + c.days);
        const TYPE_STATION station = stationAt(c.longitude, c.latitude, 20.0);
        PassSearch whole;
        whole.chunkSamples = 1 << 30;
        const PassPrediction reference =
            predictPasses(sat, station, startEpoch(kStartMjd), c.days * 86400.0, c.limits, whole);
        ASSERT_GE(reference.passes.size(), 2u);
        for (const std::int64_t chunk : {1, 2, 7}) {
            SCOPED_TRACE("chunks of " + std::to_string(chunk) + " samples");
            PassSearch chunked;
            chunked.chunkSamples = chunk;
            const PassPrediction got =
                predictPasses(sat, station, startEpoch(kStartMjd), c.days * 86400.0, c.limits, chunked);
            ASSERT_EQ(got.passes.size(), reference.passes.size());
            EXPECT_TRUE(sameIntervals(got.darkness, reference.darkness));
            for (std::size_t k = 0; k < got.passes.size(); ++k) {
                const Pass& a = got.passes[k];
                const Pass& b = reference.passes[k];
                EXPECT_EQ(a.rise, b.rise) << "pass " << k + 1;
                EXPECT_EQ(a.culmination, b.culmination) << "pass " << k + 1;
                EXPECT_EQ(a.set, b.set) << "pass " << k + 1;
                EXPECT_EQ(a.maxElevation, b.maxElevation) << "pass " << k + 1;
                EXPECT_TRUE(sameIntervals(a.observable, b.observable)) << "pass " << k + 1;
                EXPECT_TRUE(sameIntervals(a.eclipses, b.eclipses)) << "pass " << k + 1;
                EXPECT_EQ(a.brightestMagnitude, b.brightestMagnitude) << "pass " << k + 1;
                EXPECT_EQ(a.track.size(), b.track.size()) << "pass " << k + 1;
            }
            EXPECT_EQ(passesCsv(got), passesCsv(reference));
        }
    }
}

// A pass longer than kMaxTrackPoints track steps (here a medium orbit's
// pass of hours at a track step of 0.05 s) is traced at a wider step: its
// track stays bounded, runs from rise to set in order, and its minute ticks
// still fall on whole minutes of UTC.
TEST(PassPrediction, TrackOfAVeryLongPassStaysBounded) {
    const double days = 0.5;
    const TYPE_SATELLITE sat = circularSatellite(kMeo, kStartMjd, kStartMjd + days);
    PassSearch search;
    search.trackStep = 0.05;
    const PassPrediction prediction = predictPasses(sat, stationAt(-60.5, -33.2, 20.0), startEpoch(kStartMjd),
                                                    days * 86400.0, {.minEle = 5.0}, search);
    ASSERT_FALSE(prediction.passes.empty());
    const Pass& pass = *std::max_element(prediction.passes.begin(), prediction.passes.end(),
                                         [](const Pass& a, const Pass& b) { return a.duration() < b.duration(); });
    ASSERT_GT(pass.duration() / search.trackStep, 1.2 * kMaxTrackPoints) << "the pass is long enough to be thinned";
    EXPECT_LE(static_cast<double>(pass.track.size()),
              kMaxTrackPoints + pass.duration() / 60.0 + 4.0 + 2.0 * static_cast<double>(pass.observable.size()));
    EXPECT_GT(static_cast<double>(pass.track.size()), 0.5 * kMaxTrackPoints);
    EXPECT_EQ(pass.track.front().time, pass.rise);
    EXPECT_EQ(pass.track.back().time, pass.set);
    std::size_t ticks = 0;
    for (std::size_t k = 1; k < pass.track.size(); ++k) {
        EXPECT_LT(pass.track[k - 1].time, pass.track[k].time);
        if (pass.track[k].minuteTick) {
            ++ticks;
            const double utcSeconds = prediction.start.sec + pass.track[k].time;
            EXPECT_NEAR(utcSeconds / 60.0, std::round(utcSeconds / 60.0), 1e-9);
        }
    }
    EXPECT_GE(ticks, static_cast<std::size_t>(pass.duration() / 60.0) - 1);
}

TEST(PassPrediction, NoPassGivesAnEmptyListAndOneClearLine) {
    const TYPE_SATELLITE sat = circularSatellite(kLeo, kStartMjd, kStartMjd + 0.1);
    // An equatorial station never sees a 97 deg orbit at 89.9 deg within 0.1 d... nor this one.
    const PassPrediction prediction = predictPasses(sat, stationAt(0.0, -89.0, 0.0), startEpoch(kStartMjd), 0.1 * 86400.0,
                                                    {.minEle = 89.9});
    EXPECT_TRUE(prediction.passes.empty());
    test::ConsoleCapture console;
    writePasses(prediction);
    EXPECT_EQ(console.text(),
              "No pass above the minimum elevation of 89.900 deg between 2025-05-13T00:00:00.000Z and "
              "2025-05-13T02:24:00.000Z\n");
    EXPECT_EQ(passesCsv(prediction),
              "pass,rise,culmination,max_elevation_deg,culmination_azimuth_deg,set,duration_s,observable,cut\n");
}

TEST(PassPrediction, SpanBeyondTheEphemerisStopsWithAMessage) {
    const TYPE_SATELLITE sat = circularSatellite(kLeo, kStartMjd, kStartMjd + 0.1);
    const std::string text = test::consoleOfStop([&] {
        predictPasses(sat, stationAt(108.0, 30.0, 0.0), startEpoch(kStartMjd), 0.2 * 86400.0, {});
    });
    EXPECT_NE(text.find("Error: The time range is not covered by the satellite ephemeris"), std::string::npos) << text;
}

// Calendar texts of known dates (MJD 51544 is 2000-01-01, 60808 is 2025-05-13).
TEST(PassPrediction, IsoTimeTextRoundsToTheMillisecondAndCarriesTheDay) {
    struct Case {
        double day, sec, offset;
        const char* text;
    };
    const Case cases[] = {
        {51544, 0.0, 0.0, "2000-01-01T00:00:00.000Z"},
        {60808, 0.0, 43200.0004, "2025-05-13T12:00:00.000Z"},
        {60808, 0.0, 43200.0006, "2025-05-13T12:00:00.001Z"},
        {60808, 86000.0, 399.9996, "2025-05-14T00:00:00.000Z"},
        {60808, 0.0, 2.0 * 86400.0 + 3723.25, "2025-05-15T01:02:03.250Z"},
        {59215, 0.0, -0.5, "2020-12-31T23:59:59.500Z"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isoTimeText(test::utc(c.day, c.sec), c.offset), c.text) << c.day << " " << c.sec << " " << c.offset;
    }
}

TEST(PassPrediction, CsvRowsHoldTheEventsTheObservablePartsAndTheCut) {
    PassPrediction prediction;
    prediction.start = test::utc(60808, 0.0);
    Pass pass;
    pass.number = 1;
    pass.rise = 0.0;
    pass.culmination = 100.0;
    pass.set = 400.5;
    pass.maxElevation = 45.12345;
    pass.culminationAzimuth = 359.9999;
    pass.cutAtStart = true;
    pass.observable = {{0.0, 50.0}, {60.0, 400.5}};
    prediction.passes.push_back(pass);
    pass.number = 2;
    pass.cutAtStart = false;
    pass.observable.clear();
    prediction.passes.push_back(pass);
    const std::string csv = passesCsv(prediction);
    std::istringstream in(csv);
    std::string header, row1, row2;
    std::getline(in, header);
    std::getline(in, row1);
    std::getline(in, row2);
    EXPECT_EQ(row1,
              "1,2025-05-13T00:00:00.000Z,2025-05-13T00:01:40.000Z,45.123,0.000,2025-05-13T00:06:40.500Z,400.500,"
              "2025-05-13T00:00:00.000Z/2025-05-13T00:00:50.000Z;2025-05-13T00:01:00.000Z/2025-05-13T00:06:40.500Z,start");
    EXPECT_EQ(row2.substr(row2.size() - 2), ",,");  // no observable part, not cut
}

}  // namespace
}  // namespace navlo
