// Cost of one force-model evaluation (perturbation) for a 400 km orbit with
// every perturbation on (field of degree and order 8, 70 and 360 with tesseral
// terms, Moon and Sun with tides, radiation pressure, drag, post-Newtonian
// term), the epoch moving 10 s per call as in an integration; and, for
// comparison, the spherical-harmonic sum alone in the Earth-fixed frame, with
// the scalar column recursions against the SIMD lanes.
// Run from the folder that holds NAVLO/files/ (build/run): it needs GGM03C.txt,
// the density tables, the EOP and nutation tables and the JPL ephemeris.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "ephemeris/planets.hpp"
#include "propagation/force_models.hpp"
#include "propagation/gravity_field.hpp"

namespace {

bool dataPresent(benchmark::State& state) {
    if (std::filesystem::exists(navlo::kGravityFieldFile)) return true;
    state.SkipWithError("NAVLO/files//GGM03C.txt not found: run from build/run");
    return false;
}

// 400 km, 51.6 deg, canonical units (DU, VU).
constexpr navlo::State6 kLeo = {1.0627155, 0.0, 0.0, 0.0, 0.6032, 0.7590};

void BM_PerturbationAllOn(benchmark::State& state) {
    if (!dataPresent(state)) return;
    navlo::resetForceModels();
    navlo::resetPlanets();
    navlo::ForceConfiguration& config = navlo::forceConfiguration();
    config.switches = {1, 1, 1, 1, 1, 1, 1, 1};
    config.gravityOrder = static_cast<std::int32_t>(state.range(0));
    const double start = 58849.0, step = 10.0 / 86400.0;
    std::int64_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(navlo::perturbation(start + static_cast<double>(i % 8640) * step, kLeo));
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PerturbationAllOn)->Arg(8)->Arg(70)->Arg(360);

void BM_SphericalHarmonicSum(benchmark::State& state) {
    if (!dataPresent(state)) return;
    navlo::resetForceModels();
    navlo::GravityField& field = navlo::gravityField();
    navlo::loadGravityField(field, navlo::kGravityFieldFile);
    const navlo::Vec3 r = {0.61, -0.52, 0.63};
    const auto degree = static_cast<std::int32_t>(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(navlo::sphericalHarmonicAcceleration(field, r, degree, true));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SphericalHarmonicSum)->Arg(8)->Arg(70)->Arg(360);

// The same sum with each way of running its column recursions (second
// argument: 0 scalar, 1 AVX2 lanes, 2 AVX-512 lanes), all with the same result.
void BM_SphericalHarmonicSumKernel(benchmark::State& state) {
    if (!dataPresent(state)) return;
    const auto kernel = static_cast<navlo::GravityKernel>(state.range(1));
    if (!navlo::gravityKernelSupported(kernel)) {
        state.SkipWithError("the processor lacks this kernel");
        return;
    }
    navlo::resetForceModels();
    navlo::GravityField& field = navlo::gravityField();
    navlo::loadGravityField(field, navlo::kGravityFieldFile);
    const navlo::Vec3 r = {0.61, -0.52, 0.63};
    const auto degree = static_cast<std::int32_t>(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(navlo::sphericalHarmonicAcceleration(field, r, degree, true, kernel));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SphericalHarmonicSumKernel)->ArgsProduct({{8, 16, 70, 360}, {0, 1, 2}});

}  // namespace

BENCHMARK_MAIN();
