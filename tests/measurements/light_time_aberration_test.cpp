// Light time against a brute-force solution on an analytic orbit, and
// aberration against ERFA.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "measurements/aberration.hpp"
#include "measurements/light_time.hpp"
#include "numeric/vector_helpers.hpp"

#ifdef NAVLO_HAVE_ERFA
#include <erfa.h>
#endif

namespace navlo {
namespace {

constexpr long double kC = 299792.458L;
constexpr double kArcsec = 4.84813681109536e-06;

// A circular orbit of radius R (km), inclined 60 deg, and a station on the
// equator turning about z at the Earth's rate: exact positions at any time
// (seconds from the receive epoch, negative before it).
struct Scene {
    long double radius;
    long double stationPhase;  // rad
    long double n() const { return std::sqrt(398600.4418L / (radius * radius * radius)); }
    void satellite(long double t, long double r[3], long double v[3]) const {
        const long double u = n() * t, ci = 0.5L, si = std::sqrt(3.0L) / 2.0L;
        r[0] = radius * std::cos(u);
        r[1] = radius * std::sin(u) * ci;
        r[2] = radius * std::sin(u) * si;
        v[0] = -radius * n() * std::sin(u);
        v[1] = radius * n() * std::cos(u) * ci;
        v[2] = radius * n() * std::cos(u) * si;
    }
    void station(long double t, long double r[3], long double v[3]) const {
        const long double w = 7.292115e-5L, a = stationPhase + w * t, re = 6378.137L;
        r[0] = re * std::cos(a), r[1] = re * std::sin(a), r[2] = 0.0L;
        v[0] = -re * w * std::sin(a), v[1] = re * w * std::cos(a), v[2] = 0.0L;
    }
    StateBeforeReceive satelliteBefore() const {
        return [this](double before) { return asState([this](long double t, auto r, auto v) { satellite(t, r, v); }, -before); };
    }
    StateBeforeReceive stationBefore() const {
        return [this](double before) { return asState([this](long double t, auto r, auto v) { station(t, r, v); }, -before); };
    }
    template <typename F>
    static State6 asState(F f, long double t) {
        long double r[3], v[3];
        f(t, r, v);
        return {double(r[0]), double(r[1]), double(r[2]), double(v[0]), double(v[1]), double(v[2])};
    }
};

long double distance(const long double a[3], const long double b[3]) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// Bisection of f(tau) = |end(t_end) - start(t_start(tau))| - c tau on [0, 2 s].
template <typename F>
long double bisect(F residual) {
    long double lo = 0.0L, hi = 2.0L;
    for (int k = 0; k < 200; ++k) {
        const long double mid = 0.5L * (lo + hi);
        (residual(mid) > 0.0L ? lo : hi) = mid;
    }
    return 0.5L * (lo + hi);
}

struct BruteForce {
    long double down, up;
};

// Two-way light times at receive time `t` (s), by bisection in long double.
BruteForce bruteForceEcho(const Scene& s, long double t) {
    long double rx[3], v[3];
    s.station(t, rx, v);
    const long double down = bisect([&](long double tau) {
        long double p[3], w[3];
        s.satellite(t - tau, p, w);
        return distance(p, rx) - kC * tau;
    });
    long double reflect[3];
    s.satellite(t - down, reflect, v);
    const long double up = bisect([&](long double tau) {
        long double tx[3], w[3];
        s.station(t - down - tau, tx, w);
        return distance(reflect, tx) - kC * tau;
    });
    return {down, up};
}

TEST(LightTime, OneAndTwoWayMatchBruteForceWithin1Nanosecond) {
    const Scene scenes[] = {{7378.137L, 0.3L}, {7378.137L, -0.4L}, {26560.0L, 0.9L}, {42164.0L, 0.2L}};
    for (const Scene& s : scenes) {
        const BruteForce reference = bruteForceEcho(s, 0.0L);
        const TwoWayLightTime echo = solveTwoWayLightTime(s.satelliteBefore(), s.stationBefore());
        EXPECT_NEAR(echo.downSeconds, double(reference.down), 1e-9) << double(s.radius);
        EXPECT_NEAR(echo.upSeconds, double(reference.up), 1e-9);
        const State6 rx = s.stationBefore()(0.0);
        const OneWayLightTime oneWay = solveOneWayLightTime(s.satelliteBefore(), {rx[0], rx[1], rx[2]});
        EXPECT_NEAR(oneWay.seconds, double(reference.down), 1e-9);
        // Range rate: the time derivative of half the round trip, by central
        // differences of the brute-force solution.
        const long double h = 1e-2L;
        const BruteForce later = bruteForceEcho(s, h), earlier = bruteForceEcho(s, -h);
        const long double rate = 0.5L * kC * ((later.down + later.up) - (earlier.down + earlier.up)) / (2.0L * h);
        EXPECT_NEAR(echo.rangeRateKmPerS, double(rate), 1e-8) << double(s.radius);  // 0.01 mm/s
    }
}

// The effect of light time on a LEO seen at about 1000 km: range (two-way
// against the instantaneous distance) and the direction (one-way against the
// instantaneous direction).
TEST(LightTime, EffectOnA1000KmLeoRangeAndDirection) {
    const Scene leo{7378.137L, 0.04L};  // 1000 km high, about 1000 km from the station
    long double r[3], v[3], rx[3], w[3];
    leo.satellite(0.0L, r, v);
    leo.station(0.0L, rx, w);
    const double geometric = double(distance(r, rx));
    const TwoWayLightTime echo = solveTwoWayLightTime(leo.satelliteBefore(), leo.stationBefore());
    const Vec3 now = subtract({double(r[0]), double(r[1]), double(r[2])}, {double(rx[0]), double(rx[1]), double(rx[2])});
    const Vec3 seen = subtract({echo.satelliteAtReflection[0], echo.satelliteAtReflection[1], echo.satelliteAtReflection[2]},
                               {double(rx[0]), double(rx[1]), double(rx[2])});
    const double rangeEffectM = (echo.rangeKm - geometric) * 1e3;
    const double angleEffectArcsec = std::acos(std::min(1.0, dot3(now, seen) / (norm3(now) * norm3(seen)))) / kArcsec;
    std::printf("[ info ] LEO at %.0f km: light time changes the range by %.2f m and the direction by %.2f arcsec\n",
                geometric, rangeEffectM, angleEffectArcsec);
    // Bounds from the motion during the light time: |rho_dot| tau and v_perp tau / rho.
    const double tau = geometric / double(kC);
    EXPECT_LT(std::fabs(rangeEffectM), 8.0 * tau * 1e3 + 1.0);
    EXPECT_GT(angleEffectArcsec, 1.0);
    EXPECT_LT(angleEffectArcsec, 8.0 * tau / geometric / kArcsec);
}

#ifdef NAVLO_HAVE_ERFA
TEST(Aberration, MatchesErfaAbGivenTheSameVelocityWithin0Point1Mas) {
    const struct {
        Vec3 direction;
        Vec3 velocityKmS;
        double sunDistanceAu;
    } cases[] = {
        {{1, 0, 0}, {0, 29.78, 0}, 1.0},          {{0.6, 0.0, 0.8}, {-12.0, 25.0, 10.8}, 0.983},
        {{0, 0, -1}, {29.0, 0.4, 0.46}, 1.017},   {{0.3, -0.9, 0.3162}, {5.0, 30.2, 0.3}, 1.0},
    };
    for (const auto& c : cases) {
        const Vec3 p = [&] {
            const double n = norm3(c.direction);
            return Vec3{c.direction[0] / n, c.direction[1] / n, c.direction[2] / n};
        }();
        const Vec3 v{c.velocityKmS[0] / kSpeedOfLightKmPerSecond, c.velocityKmS[1] / kSpeedOfLightKmPerSecond,
                     c.velocityKmS[2] / kSpeedOfLightKmPerSecond};
        double pnat[3] = {p[0], p[1], p[2]}, vv[3] = {v[0], v[1], v[2]}, ppr[3];
        eraAb(pnat, vv, c.sunDistanceAu, std::sqrt(1.0 - dot3(v, v)), ppr);
        const Vec3 mine = aberrate(p, v, c.sunDistanceAu);
        const Vec3 theirs{ppr[0], ppr[1], ppr[2]};
        EXPECT_LT(norm3(subtract(mine, theirs)) / kArcsec, 1e-4);
    }
    // Annual aberration across the Earth's velocity: v/c = 20.5".
    const Vec3 shifted = aberrate({1, 0, 0}, {0, 29.78 / kSpeedOfLightKmPerSecond, 0}, 1.0);
    EXPECT_NEAR(std::asin(shifted[1]) / kArcsec, 20.49, 0.02);
}
#endif

}  // namespace
}  // namespace navlo
