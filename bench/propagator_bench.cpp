// One day of a 500 km LEO under the 70x70 field, the Sun, the Moon, drag and
// radiation pressure: in one propagate call (cartesian and non-singular
// elements) and as the satellite's numerical ephemeris at 60 s records, each
// with the default step control ("halving") and with "step_control = pi" (the
// PI control and the Sun and the Moon once per step), side by side.
//
// Reported per run: CPU time per day, accepted steps and the share of rejected
// steps, force-model evaluations, Sun and Moon ephemeris requests, and the
// final position's distance (m) from a reference run of the halving control at
// a 1000 times tighter tolerance.
//
// Run from a folder that holds NAVLO/files/ with GGM03C.txt and the density
// tables (the build's run folder: cd build/run && ../bench/propagator_bench).
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <map>
#include <vector>

#include "numeric/canonical_units.hpp"
#include "numeric/orbital_elements.hpp"
#include "objects/satellite.hpp"
#include "propagation/force_models.hpp"
#include "propagation/propagator.hpp"
#include "time/time_series.hpp"

namespace {

constexpr double kStartMjd = 59001.0;  // 2020-06-01, inside the EOP table
// tesseral, moonGravity, moonTides, sunGravity, sunTides, SRP, drag, postNewton
constexpr std::array<std::int32_t, 8> kSwitches = {1, 1, 0, 1, 0, 1, 1, 0};
constexpr std::int32_t kDegree = 70;
constexpr double kReferenceToleranceShare = 1e-3;

navlo::State6 leoElements() { return navlo::kepToCanonical({6878.1363, 0.001, 97.4, 30.0, 90.0, 0.0}); }

navlo::PropagatorOptions optionsNamed(const char* name) { return *navlo::propagatorOptionsNamed(name); }

navlo::Vec3 positionKm(std::int32_t mode, const navlo::State6& y) {
    const navlo::State6 cart = mode == navlo::kPropCartesian ? y : navlo::ns2cart(y);
    return {cart[0] * navlo::kDU, cart[1] * navlo::kDU, cart[2] * navlo::kDU};
}

navlo::State6 propagateDays(std::int32_t mode, double days) {
    navlo::TYPE_SATELLITE satellite;
    satellite.number = 1;
    const navlo::State6 kep = leoElements();
    const navlo::State6 y0 = mode == navlo::kPropCartesian ? navlo::kep2cart(kep) : navlo::kep2ns(kep);
    navlo::State6 y1{};
    navlo::propagate(kSwitches, kDegree, 2.2, 0.02, 130.0, 15.0, 0.3, 0.02, mode, satellite, y0, kStartMjd, days, y1);
    return y1;
}

// Final position (km) of the reference run of a mode, computed once.
navlo::Vec3 referencePositionKm(std::int32_t mode) {
    static std::map<std::int32_t, navlo::Vec3> references;
    const auto found = references.find(mode);
    if (found != references.end()) return found->second;
    const navlo::PropagatorOptions kept = navlo::propagatorOptions();
    navlo::propagatorOptions() = optionsNamed("halving");
    navlo::propagatorOptions().errorTolerance = navlo::kStepErrorTolerance * kReferenceToleranceShare;
    const navlo::Vec3 reference = positionKm(mode, propagateDays(mode, 1.0));
    navlo::propagatorOptions() = kept;
    return references[mode] = reference;
}

double distanceM(const navlo::Vec3& a, const navlo::Vec3& b) {
    return 1000.0 * std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

void setCounters(benchmark::State& state, std::int64_t sunMoonRequestsBefore) {
    const auto& stats = navlo::propagatorStatistics();
    const double runs = static_cast<double>(state.iterations());
    const double steps = static_cast<double>(stats.acceptedSteps + stats.rejectedSteps);
    state.counters["steps/day"] = static_cast<double>(stats.acceptedSteps) / runs;
    state.counters["rejected%"] = steps > 0 ? 100.0 * static_cast<double>(stats.rejectedSteps) / steps : 0.0;
    state.counters["evaluations/day"] = static_cast<double>(stats.derivativeEvaluations) / runs;
    state.counters["sunMoon/day"] =
        static_cast<double>(navlo::sunMoonEphemerisRequests() - sunMoonRequestsBefore) / runs;
}

void propagateOneDay(benchmark::State& state, std::int32_t mode, const char* control) {
    // The first call loads the field and chooses the density shell.
    propagateDays(mode, 0.01);
    const navlo::Vec3 reference = referencePositionKm(mode);
    navlo::propagatorOptions() = optionsNamed(control);
    navlo::resetPropagatorStatistics();
    const std::int64_t requests = navlo::sunMoonEphemerisRequests();
    navlo::State6 y1{};
    for (auto _ : state) {
        y1 = propagateDays(mode, 1.0);
        benchmark::DoNotOptimize(y1);
    }
    setCounters(state, requests);
    state.counters["error_m"] = distanceM(positionKm(mode, y1), reference);
    navlo::propagatorOptions() = navlo::PropagatorOptions{};
}

void BM_PropagateLeoOneDayCartesian(benchmark::State& state) {
    propagateOneDay(state, navlo::kPropCartesian, "halving");
}
BENCHMARK(BM_PropagateLeoOneDayCartesian)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PropagateLeoOneDayCartesianPi(benchmark::State& state) { propagateOneDay(state, navlo::kPropCartesian, "pi"); }
BENCHMARK(BM_PropagateLeoOneDayCartesianPi)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PropagateLeoOneDayElements(benchmark::State& state) {
    propagateOneDay(state, navlo::kPropNonSingular, "halving");
}
BENCHMARK(BM_PropagateLeoOneDayElements)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PropagateLeoOneDayElementsPi(benchmark::State& state) {
    propagateOneDay(state, navlo::kPropNonSingular, "pi");
}
BENCHMARK(BM_PropagateLeoOneDayElementsPi)->Unit(benchmark::kMillisecond)->Iterations(3);

// The satellite's numerical ephemeris: one propagate call per 60 s record; the
// error is that of the last record against the one-call reference in elements.
void numericalEphemerisOneDay(benchmark::State& state, const char* control) {
    const navlo::Vec3 reference = referencePositionKm(navlo::kPropNonSingular);
    navlo::propagatorOptions() = optionsNamed(control);
    navlo::TYPE_SATELLITE satellite;
    navlo::SatInitOptions options;
    options.number = 1;
    options.gravityOrder = kDegree;
    options.switches = kSwitches;
    options.reflectivity = 0.3;
    satellite.sat_init({}, {6878.1363, 0.001, 97.4, 30.0, 90.0, 0.0}, options);
    satellite.epoch.createMJD(kStartMjd, 0.0);
    navlo::TYPE_TIMESERIES series;
    series.createSeries(satellite.epoch, 60.0, 1441);
    navlo::resetPropagatorStatistics();
    const std::int64_t requests = navlo::sunMoonEphemerisRequests();
    for (auto _ : state) {
        satellite.generateEphemeris(series.epochs);
        benchmark::DoNotOptimize(satellite.ephemeris.data());
    }
    setCounters(state, requests);
    state.counters["error_m"] =
        distanceM(positionKm(navlo::kPropCartesian, satellite.getCartesianPV(series.epochs.back())), reference);
    navlo::propagatorOptions() = navlo::PropagatorOptions{};
}

void BM_NumericalEphemerisLeoOneDayAt60s(benchmark::State& state) { numericalEphemerisOneDay(state, "halving"); }
BENCHMARK(BM_NumericalEphemerisLeoOneDayAt60s)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_NumericalEphemerisLeoOneDayAt60sPi(benchmark::State& state) { numericalEphemerisOneDay(state, "pi"); }
BENCHMARK(BM_NumericalEphemerisLeoOneDayAt60sPi)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
