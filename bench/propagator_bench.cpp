// One day of a 500 km LEO under the 70x70 field, the Sun, the Moon, drag and
// radiation pressure: in one propagate call (cartesian and non-singular
// elements) and as the satellite's numerical ephemeris at 60 s records.
// Reports force-model evaluations per second and the wall time per day.
// Run from a folder that holds NAVLO/files/ with GGM03C.txt and the density
// tables (the build's run folder: cd build/run && ../bench/propagator_bench).
#include <benchmark/benchmark.h>

#include <array>
#include <vector>

#include "numeric/canonical_units.hpp"
#include "numeric/orbital_elements.hpp"
#include "objects/satellite.hpp"
#include "propagation/propagator.hpp"
#include "time/time_series.hpp"

namespace {

constexpr double kStartMjd = 59001.0;  // 2020-06-01, inside the EOP table
// tesseral, moonGravity, moonTides, sunGravity, sunTides, SRP, drag, postNewton
constexpr std::array<std::int32_t, 8> kSwitches = {1, 1, 0, 1, 0, 1, 1, 0};
constexpr std::int32_t kDegree = 70;

navlo::State6 leoElements() {
    return navlo::kepToCanonical({6878.1363, 0.001, 97.4, 30.0, 90.0, 0.0});
}

void propagateOneDay(benchmark::State& state, std::int32_t mode) {
    navlo::TYPE_SATELLITE satellite;
    satellite.number = 1;
    const navlo::State6 kep = leoElements();
    const navlo::State6 y0 = mode == navlo::kPropCartesian ? navlo::kep2cart(kep) : navlo::kep2ns(kep);
    navlo::State6 y1{};
    // The first call loads the field and chooses the density shell.
    navlo::propagate(kSwitches, kDegree, 2.2, 0.02, 130.0, 15.0, 0.3, 0.02, mode, satellite, y0, kStartMjd, 0.01, y1);
    navlo::resetPropagatorStatistics();
    for (auto _ : state) {
        navlo::propagate(kSwitches, kDegree, 2.2, 0.02, 130.0, 15.0, 0.3, 0.02, mode, satellite, y0, kStartMjd, 1.0,
                         y1);
        benchmark::DoNotOptimize(y1);
    }
    const auto& stats = navlo::propagatorStatistics();
    state.counters["evaluations/s"] =
        benchmark::Counter(static_cast<double>(stats.derivativeEvaluations), benchmark::Counter::kIsRate);
    state.counters["steps/day"] = static_cast<double>(stats.acceptedSteps) / static_cast<double>(state.iterations());
    state.counters["rejected/day"] =
        static_cast<double>(stats.rejectedSteps) / static_cast<double>(state.iterations());
}

void BM_PropagateLeoOneDayCartesian(benchmark::State& state) { propagateOneDay(state, navlo::kPropCartesian); }
BENCHMARK(BM_PropagateLeoOneDayCartesian)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PropagateLeoOneDayElements(benchmark::State& state) { propagateOneDay(state, navlo::kPropNonSingular); }
BENCHMARK(BM_PropagateLeoOneDayElements)->Unit(benchmark::kMillisecond)->Iterations(3);

// The satellite's numerical ephemeris: one propagate call per 60 s record.
void BM_NumericalEphemerisLeoOneDayAt60s(benchmark::State& state) {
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
    for (auto _ : state) {
        satellite.generateEphemeris(series.epochs);
        benchmark::DoNotOptimize(satellite.ephemeris.data());
    }
    state.counters["evaluations/s"] = benchmark::Counter(
        static_cast<double>(navlo::propagatorStatistics().derivativeEvaluations), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_NumericalEphemerisLeoOneDayAt60s)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
