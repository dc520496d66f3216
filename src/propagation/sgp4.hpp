// The SGP4/SDP4 analytic orbit model of two-line element sets, in its 2006
// revised form (Vallado, Crawford, Hujsak and Kelso, "Revisiting Spacetrack
// Report #3", AIAA 2006-6753), with the deep-space branch: lunar and solar
// periodics and the 12-hour and 24-hour resonances.
//
// Units: mean motion in radians per minute, angles in radians, B* in inverse
// Earth radii, times in minutes since the element epoch. States come out in
// the TEME frame of date (true equator, mean equinox), km and km/s.
//
// The model is stateless once initialised: `propagate` is const and restarts
// the resonance integration from the epoch on every call, which gives the same
// numbers as the published stepwise continuation (the steps are the same).
#pragma once

#include <cstdint>
#include <string_view>

#include "numeric/vector_types.hpp"

namespace navlo {

// Gravity constant sets of the model.
enum class Sgp4Gravity { wgs72old, wgs72, wgs84 };

struct Sgp4Constants {
    double mu;             // km^3/s^2
    double radiusEarthKm;  // km
    double xke;            // sqrt(mu / R^3) in Earth radii^1.5 per minute
    double tumin;          // minutes per time unit, 1/xke
    double j2, j3, j4, j3oj2;
};

Sgp4Constants sgp4Constants(Sgp4Gravity gravity);

// Operation mode: 'a' keeps the original sidereal-time and node handling of
// the operational code, 'i' the improved one.
enum class Sgp4Mode : char { afspc = 'a', improved = 'i' };

// Model error codes (0: no error).
inline constexpr std::int32_t kSgp4MeanEccentricity = 1;   // mean e >= 1 or e < -0.001
inline constexpr std::int32_t kSgp4MeanMotion = 2;         // mean motion <= 0
inline constexpr std::int32_t kSgp4PerturbedEccentricity = 3;  // perturbed e outside [0, 1]
inline constexpr std::int32_t kSgp4SemiLatusRectum = 4;    // semi-latus rectum < 0
inline constexpr std::int32_t kSgp4Decayed = 6;            // orbit radius below the Earth's surface

// A short text for an error code ("mean eccentricity out of range", ...).
std::string_view sgp4ErrorText(std::int32_t code);

// The mean elements the model starts from (as read from two element lines).
struct Sgp4Elements {
    double epochDays = 0.0;  // days since 1949-12-31 00:00 UT (JD 2433281.5)
    double bstar = 0.0;      // 1/Earth radii
    double eccentricity = 0.0;
    double argPerigee = 0.0;   // rad
    double inclination = 0.0;  // rad
    double meanAnomaly = 0.0;  // rad
    double meanMotion = 0.0;   // Kozai mean motion, rad/min
    double raan = 0.0;         // rad
};

struct Sgp4State {
    Vec3 r{};  // km, TEME
    Vec3 v{};  // km/s, TEME
};

class Sgp4Model {
public:
    // Initialises the model; returns the error code of the propagation to the
    // epoch (0 when the element set can be propagated).
    std::int32_t init(const Sgp4Elements& elements, Sgp4Gravity gravity = Sgp4Gravity::wgs84,
                      Sgp4Mode mode = Sgp4Mode::improved);

    // State at `minutes` since the epoch; returns the error code (0 on success).
    // On an error the state is left as it was.
    std::int32_t propagate(double minutes, Sgp4State& state) const;

    bool deepSpace() const { return method_ == 'd'; }
    // Un-Kozai'd (Brouwer) mean motion, rad/min, and semi-major axis, Earth radii.
    double meanMotion() const { return noUnkozai_; }
    double semiMajorAxis() const { return a_; }
    // Greenwich sidereal time at the epoch, rad.
    double siderealTimeAtEpoch() const { return gsto_; }
    const Sgp4Constants& constants() const { return k_; }

private:
    friend class Sgp4Batch;  // copies the coefficients into its SIMD lanes

    // Lunar-solar periodics at time t (min), added to the elements given.
    void deepPeriodics(double t, double& ep, double& inclp, double& nodep, double& argpp, double& mp) const;
    // Secular deep-space effects and the resonance integration.
    void deepSecular(double t, double& em, double& argpm, double& inclm, double& mm, double& nodem,
                     double& nm) const;
    void initDeepSpace(double epoch, double eccsq, double xpidot);

    Sgp4Constants k_{};
    Sgp4Mode mode_ = Sgp4Mode::improved;
    char method_ = 'n';
    bool simplified_ = false;  // isimp: perigee below 220 km or deep space
    // Mean elements at epoch.
    double bstar_ = 0.0, ecco_ = 0.0, argpo_ = 0.0, inclo_ = 0.0, mo_ = 0.0, noUnkozai_ = 0.0, nodeo_ = 0.0;
    double a_ = 0.0, gsto_ = 0.0;
    double aOfMeanMotion_ = 0.0;  // (xke / mean motion)^(2/3), Earth radii
    double sinio_ = 0.0, cosio_ = 0.0;  // of the inclination at epoch
    // Near-Earth coefficients.
    double aycof_ = 0.0, con41_ = 0.0, cc1_ = 0.0, cc4_ = 0.0, cc5_ = 0.0, d2_ = 0.0, d3_ = 0.0, d4_ = 0.0;
    double delmo_ = 0.0, eta_ = 0.0, argpdot_ = 0.0, omgcof_ = 0.0, sinmao_ = 0.0, t2cof_ = 0.0, t3cof_ = 0.0;
    double t4cof_ = 0.0, t5cof_ = 0.0, x1mth2_ = 0.0, x7thm1_ = 0.0, mdot_ = 0.0, nodedot_ = 0.0, xlcof_ = 0.0;
    double xmcof_ = 0.0, nodecf_ = 0.0;
    // Deep-space coefficients.
    std::int32_t irez_ = 0;
    double d2201_ = 0.0, d2211_ = 0.0, d3210_ = 0.0, d3222_ = 0.0, d4410_ = 0.0, d4422_ = 0.0, d5220_ = 0.0;
    double d5232_ = 0.0, d5421_ = 0.0, d5433_ = 0.0, dedt_ = 0.0, del1_ = 0.0, del2_ = 0.0, del3_ = 0.0;
    double didt_ = 0.0, dmdt_ = 0.0, dnodt_ = 0.0, domdt_ = 0.0, e3_ = 0.0, ee2_ = 0.0, peo_ = 0.0, pgho_ = 0.0;
    double pho_ = 0.0, pinco_ = 0.0, plo_ = 0.0, se2_ = 0.0, se3_ = 0.0, sgh2_ = 0.0, sgh3_ = 0.0, sgh4_ = 0.0;
    double sh2_ = 0.0, sh3_ = 0.0, si2_ = 0.0, si3_ = 0.0, sl2_ = 0.0, sl3_ = 0.0, sl4_ = 0.0, xfact_ = 0.0;
    double xgh2_ = 0.0, xgh3_ = 0.0, xgh4_ = 0.0, xh2_ = 0.0, xh3_ = 0.0, xi2_ = 0.0, xi3_ = 0.0, xl2_ = 0.0;
    double xl3_ = 0.0, xl4_ = 0.0, xlamo_ = 0.0, zmol_ = 0.0, zmos_ = 0.0;
};

// Greenwich mean sidereal time (IAU 1982) of a UT1 Julian date, rad in [0, 2 pi).
double sgp4SiderealTime(double jdUt1);

}  // namespace navlo
