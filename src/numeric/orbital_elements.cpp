/*
 * Converts states among Keplerian, cartesian, non-singular and equinoctial elements in canonical
 * units, where the gravitational parameter is 1 and no GM appears. Keplerian elements are the hub:
 * cartesian states go through kep2cart and cart2kep, and the composite functions chain through
 * ns2kep or eq2kep. A shared helper recovers eccentricity, inclination, RAAN and longitude of
 * perigee from equinoctial elements for both eq2kep and eq2ns. No function keeps state between
 * calls.
 */
#include "numeric/orbital_elements.hpp"

#include <cmath>
#include <numbers>

#include "numeric/canonical_units.hpp"
#include "numeric/vector_helpers.hpp"

namespace navlo {

namespace {

constexpr double kInverseTwoPi = 0.15915494309189535;  // 1/(2 pi)

// Longitude of perigee (RAAN + omega) and RAAN of equinoctial elements.
struct EquinoctialAngles {
    double e;
    double i;
    double raan;
    double perigeeLongitude;
};

EquinoctialAngles equinoctialAngles(const State6& eq) {
    const double h = eq[1];
    const double k = eq[2];
    const double p = eq[3];
    const double q = eq[4];
    EquinoctialAngles angles{};
    angles.e = std::sqrt(h * h + k * k);
    // p^2 + q^2 = sin^2(i/2), so the inclination is twice the arcsine of its root.
    angles.i = 2.0 * std::asin(std::sqrt(p * p + q * q));
    if (p == 0.0 && q == 0.0) {
        angles.raan = 0.0;  // equatorial orbit: the node is undefined
    } else {
        // atan only returns (-pi/2, pi/2); adding pi when p < 0 restores the quadrant. Example: p
        // = -0.1, q = 0.1 gives -pi/4 + pi = 3 pi/4.
        angles.raan = std::atan(q / p);
        if (p < 0.0) angles.raan += std::numbers::pi;
        angles.raan = std::fmod(angles.raan, kTwoPi);
    }
    // h/e is the cosine of the longitude of perigee and the sign of k picks the half-circle.
    // Example: h = 0, k = 0.01 gives pi/2.
    angles.perigeeLongitude = angles.e == 0.0 ? 0.0 : angleFromCos(k / angles.e, h / angles.e);
    return angles;
}

}  // namespace

State6 kep2cart(const State6& kep) {
    const double a = kep[0];
    const double e = kep[1];
    const double inc = kep[2];
    const double raan = kep[3];
    const double omega = kep[4];
    // Reduces M to [0, 2 pi) with floor. Example: M = -1 becomes 5.283.
    const double meanAnomaly = kep[5] - kTwoPi * std::floor(kep[5] * kInverseTwoPi);

    double E = meanAnomaly;
    for (int step = 0; step < 5; ++step) {
        // Newton's step for E - e sin E = M, with derivative 1 - e cos E.
        E += (meanAnomaly - E + e * std::sin(E)) / (1.0 - e * std::cos(E));
    }

    const double cO = std::cos(raan), sO = std::sin(raan);
    const double cw = std::cos(omega), sw = std::sin(omega);
    const double ci = std::cos(inc), si = std::sin(inc);
    const Vec3 P{cO * cw - sO * sw * ci, sO * cw + cO * sw * ci, sw * si};
    const Vec3 Q{-cO * sw - sO * cw * ci, -sO * sw + cO * cw * ci, cw * si};

    const double cE = std::cos(E), sE = std::sin(E);
    const double rootOneMinusE2 = std::sqrt(1.0 - e * e);
    const double rho = a * (1.0 - e * cE);
    // With GM = 1 the speed scale is sqrt(a)/r, and rho is the radius a(1 - e cos E).
    const double vFactor = std::sqrt(a) / rho;
    State6 cart{};
    for (int k = 0; k < 3; ++k) {
        cart[k] = a * ((cE - e) * P[k] + rootOneMinusE2 * sE * Q[k]);
        cart[k + 3] = vFactor * (-sE * P[k] + rootOneMinusE2 * cE * Q[k]);
    }
    return cart;
}

State6 cart2kep(const State6& cart) {
    const Vec3 r{cart[0], cart[1], cart[2]};
    const Vec3 v{cart[3], cart[4], cart[5]};
    const double rho = norm3(r);
    // Vis-viva with GM = 1: v^2 = 2/r - 1/a. The denominator is positive only for elliptic states.
    const double a = 1.0 / (2.0 / rho - dot(3, v.data(), v.data()));
    const double rootA = std::sqrt(a);

    // r.v = e sin E sqrt(a) and r = a(1 - e cos E), so both components of e and E follow without
    // the anomaly.
    const double eSinE = dot(3, r.data(), v.data()) / rootA;
    const double eCosE = 1.0 - rho / a;
    const double E = std::atan2(eSinE, eCosE);
    const double e = std::sqrt(eSinE * eSinE + eCosE * eCosE);

    const Vec3 h = cross(r, v);
    // |h| = sqrt(a(1 - e^2)), which makes W the unit orbit normal (sin RAAN sin i, -cos RAAN sin
    // i, cos i).
    const double wScale = 1.0 / std::sqrt(a * (1.0 - e * e));
    const Vec3 W{h[0] * wScale, h[1] * wScale, h[2] * wScale};
    const double inc = std::acos(W[2]);
    const double raan = std::atan2(W[0], -W[1]);

    const double cE = std::cos(E), sE = std::sin(E);
    const double rootOneMinusE2 = std::sqrt(1.0 - e * e);
    // Only the z components of the perigee direction P and of Q are needed.
    const double Pz = cE * r[2] / rho - rootA * sE * v[2];
    const double Qz = ((cE - e) * rootA * v[2] + sE * r[2] / rho) / rootOneMinusE2;
    const double omega = std::atan2(Pz, Qz);

    // Kepler's equation gives M from E and e.
    return {a, e, inc, raan, omega, E - e * sE};
}

State6 kep2ns(const State6& kep) {
    return {kep[0], kep[2], kep[3], kep[1] * std::cos(kep[4]), kep[1] * std::sin(kep[4]),
            kep[4] + kep[5]};
}

State6 ns2kep(const State6& ns) {
    const double eCosW = ns[3];
    const double eSinW = ns[4];
    const double e = std::sqrt(eCosW * eCosW + eSinW * eSinW);
    double omega = 0.0;
    double meanAnomaly = 0.0;
    // A circular orbit has no perigee, so omega is 0 and M takes all of u.
    if (e != 0.0) {
        omega = angleFromCos(eSinW / e, eCosW / e);
        meanAnomaly = std::fmod(ns[5] - omega, kTwoPi);
    } else {
        meanAnomaly = std::fmod(ns[5], kTwoPi);
    }
    return {ns[0], e, ns[1], ns[2], omega, meanAnomaly};
}

State6 ns2cart(const State6& ns) { return kep2cart(ns2kep(ns)); }

State6 cart2ns(const State6& cart) { return kep2ns(cart2kep(cart)); }

State6 ns2eq(const State6& ns) {
    const State6 kep = ns2kep(ns);
    const double e = kep[1];
    const double halfSinI = std::sin(0.5 * kep[2]);
    const double raan = kep[3];
    const double perigeeLongitude = raan + kep[4];
    return {kep[0],
            e * std::cos(perigeeLongitude),
            e * std::sin(perigeeLongitude),
            halfSinI * std::cos(raan),
            halfSinI * std::sin(raan),
            perigeeLongitude + kep[5]};
}

State6 eq2kep(const State6& eq) {
    const EquinoctialAngles angles = equinoctialAngles(eq);
    // omega = perigee longitude - RAAN and M = lambda - perigee longitude undo the sums that
    // define the equinoctial angles.
    return {eq[0],
            angles.e,
            angles.i,
            angles.raan,
            angles.perigeeLongitude - angles.raan,
            eq[5] - angles.perigeeLongitude};
}

State6 eq2ns(const State6& eq) {
    const EquinoctialAngles angles = equinoctialAngles(eq);
    const double omega = angles.perigeeLongitude - angles.raan;
    return {eq[0],
            angles.i,
            angles.raan,
            angles.e * std::cos(omega),
            angles.e * std::sin(omega),
            eq[5] - angles.raan};
}

State6 eq2cart(const State6& eq) { return kep2cart(eq2kep(eq)); }

}  // namespace navlo
