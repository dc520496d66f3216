// Cost of the Sun/Moon service on its JPL path. Run from the folder that holds
// NAVLO/files/ (build/run), where the build puts the default ephemeris.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "diagnostics/run_stop.hpp"
#include "ephemeris/jpl_ephemeris.hpp"
#include "ephemeris/planets.hpp"

namespace {

bool ephemerisPresent(benchmark::State& state) {
    if (std::filesystem::exists(navlo::kDefaultJplEphemerisFile)) return true;
    state.SkipWithError("NAVLO/files//JPLEPH_DE440 not found: run from build/run");
    return false;
}

// New epoch at every call (no cache hit), all inside one 32-day data record:
// Chebyshev evaluation only.
void BM_PlanetsPVSameRecord(benchmark::State& state) {
    if (!ephemerisPresent(state)) return;
    navlo::resetPlanets();
    navlo::resetJplEphemeris();
    const double start = 60000.0, minute = 1.0 / 1440.0;
    navlo::State6 pv{};
    std::int64_t i = 0;
    for (auto _ : state) {
        navlo::planetsPV(start + static_cast<double>(i % 20000) * minute, 3, 10, pv);  // 13.9 days
        benchmark::DoNotOptimize(pv);
        ++i;
    }
}
BENCHMARK(BM_PlanetsPVSameRecord);

// Epochs 40 days apart in turn: every call reads another data record.
void BM_PlanetsPVNewRecord(benchmark::State& state) {
    if (!ephemerisPresent(state)) return;
    navlo::resetPlanets();
    navlo::resetJplEphemeris();
    navlo::State6 pv{};
    std::int64_t i = 0;
    for (auto _ : state) {
        navlo::planetsPV(60000.0 + 40.0 * static_cast<double>(i % 2), 3, 10, pv);
        benchmark::DoNotOptimize(pv);
        ++i;
    }
}
BENCHMARK(BM_PlanetsPVNewRecord);

// The repeated request of one epoch, answered by the one-entry cache.
void BM_PlanetsPVCached(benchmark::State& state) {
    if (!ephemerisPresent(state)) return;
    navlo::resetPlanets();
    navlo::resetJplEphemeris();
    navlo::State6 pv{};
    for (auto _ : state) {
        navlo::planetsPV(60000.0, 3, 11, pv);
        benchmark::DoNotOptimize(pv);
    }
}
BENCHMARK(BM_PlanetsPVCached);

}  // namespace

BENCHMARK_MAIN();
