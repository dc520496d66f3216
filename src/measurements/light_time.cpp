#include "measurements/light_time.hpp"

#include <cmath>

#include "numeric/vector_helpers.hpp"

namespace navlo {

namespace {

constexpr double kToleranceSeconds = 1e-13;
constexpr int kMaxIterations = 30;

Vec3 positionOf(const State6& s) { return {s[0], s[1], s[2]}; }
Vec3 velocityOf(const State6& s) { return {s[3], s[4], s[5]}; }

// tau with |position(tau) - fixedEnd| = c tau, `position` evaluated at the
// trial tau; `offset` is added to the time argument.
template <typename Distance>
double fixedPoint(double tau, const Distance& distanceAt) {
    for (int k = 0; k < kMaxIterations; ++k) {
        const double next = distanceAt(tau) / kLightSpeedKmPerSecond;
        const bool done = std::fabs(next - tau) < kToleranceSeconds;
        tau = next;
        if (done) break;
    }
    return tau;
}

}  // namespace

OneWayLightTime solveOneWayLightTime(const StateBeforeReceive& satellite, const Vec3& receiverKm) {
    OneWayLightTime result;
    result.seconds = fixedPoint(0.0, [&](double tau) {
        result.satelliteAtEmission = satellite(tau);
        return norm3(subtract(positionOf(result.satelliteAtEmission), receiverKm));
    });
    result.satelliteAtEmission = satellite(result.seconds);
    return result;
}

TwoWayLightTime solveTwoWayLightTime(const StateBeforeReceive& satellite, const StateBeforeReceive& station) {
    TwoWayLightTime r;
    const State6 receiver = station(0.0);
    const Vec3 receiverKm = positionOf(receiver);
    const OneWayLightTime down = solveOneWayLightTime(satellite, receiverKm);
    r.downSeconds = down.seconds;
    r.satelliteAtReflection = down.satelliteAtEmission;
    const Vec3 reflection = positionOf(r.satelliteAtReflection);
    r.upSeconds = fixedPoint(r.downSeconds, [&](double tau) {
        return norm3(subtract(reflection, positionOf(station(r.downSeconds + tau))));
    });
    r.stationAtTransmission = station(r.downSeconds + r.upSeconds);
    r.rangeKm = 0.5 * kLightSpeedKmPerSecond * (r.downSeconds + r.upSeconds);

    // Derivatives of the two equations with respect to the receive epoch:
    //   c tau_d' = u_d . (v_sat (1 - tau_d') - v_rx)
    //   c tau_u' = u_u . (v_sat (1 - tau_d') - v_tx (1 - tau_d' - tau_u'))
    // with u_d, u_u the unit vectors from the receiver and the transmitter
    // to the reflection point.
    const Vec3 vSat = velocityOf(r.satelliteAtReflection);
    const Vec3 vRx = velocityOf(receiver);
    const Vec3 vTx = velocityOf(r.stationAtTransmission);
    const Vec3 dDown = subtract(reflection, receiverKm);
    const Vec3 dUp = subtract(reflection, positionOf(r.stationAtTransmission));
    const double nd = norm3(dDown), nu = norm3(dUp);
    const Vec3 ud{dDown[0] / nd, dDown[1] / nd, dDown[2] / nd};
    const Vec3 uu{dUp[0] / nu, dUp[1] / nu, dUp[2] / nu};
    const double c = kLightSpeedKmPerSecond;
    const double tauDownRate = dot3(ud, subtract(vSat, vRx)) / (c + dot3(ud, vSat));
    const double tauUpRate = (1.0 - tauDownRate) * dot3(uu, subtract(vSat, vTx)) / (c - dot3(uu, vTx));
    r.rangeRateKmPerS = 0.5 * c * (tauDownRate + tauUpRate);
    return r;
}

}  // namespace navlo
