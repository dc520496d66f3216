// SGP4/SDP4 speed: one propagation of a near-Earth and of two deep-space
// element sets, and a whole catalogue (every object of the active catalogue,
// its model started from the element lines and then propagated 1440 one-minute
// steps) on one core; reading the element lines and starting each model are
// timed too. Items per second are propagations per second.
//
// The catalogue is /work/shared/data/tle/active.txt beside the project, or the
// file named by the environment variable NAVLO_TLE_CATALOGUE.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "diagnostics/console.hpp"
#include "diagnostics/text_fields.hpp"
#include "propagation/sgp4.hpp"
#include "propagation/sgp4_batch.hpp"
#include "propagation/tle_catalogue.hpp"

namespace {

navlo::Sgp4Model modelOf(const std::string& line1, const std::string& line2) {
    navlo::TYPE_TLE e;
    e.line1 = line1;
    e.line2 = line2;
    navlo::TLE_parse(e);
    navlo::Sgp4Model model;
    model.init(navlo::tleMeanElements(e));
    return model;
}

void propagateEveryMinute(benchmark::State& state, const navlo::Sgp4Model& model) {
    double minutes = 0.0;
    navlo::Sgp4State s;
    for (auto _ : state) {
        benchmark::DoNotOptimize(model.propagate(minutes, s));
        benchmark::DoNotOptimize(s);
        minutes = minutes >= 1440.0 ? 0.0 : minutes + 1.0;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Sgp4NearEarth(benchmark::State& state) {  // ISS
    propagateEveryMinute(state,
                         modelOf("1 25544U 98067A   21260.50294071  .00002092  00000-0  47035-4 0  9995",
                                 "2 25544  51.6440 246.2620 0003238  25.5174  69.1164 15.48403361302900"));
}
BENCHMARK(BM_Sgp4NearEarth);

void BM_Sgp4DeepSpaceGps(benchmark::State& state) {  // 12-hour resonance
    propagateEveryMinute(state,
                         modelOf("1 24876U 97035A   21260.14019256 -.00000038  00000-0  00000-0 0  9992",
                                 "2 24876  55.4782 166.3367 0052486  53.8322 306.6826  2.00562399177170"));
}
BENCHMARK(BM_Sgp4DeepSpaceGps);

void BM_Sgp4DeepSpaceGeo(benchmark::State& state) {  // 24-hour resonance
    propagateEveryMinute(state,
                         modelOf("1 26824U 01024A   21259.99654140 -.00000226  00000-0  00000-0 0  9997",
                                 "2 26824   0.0178 177.4758 0001158 359.3391 150.5848  1.00271512  5585"));
}
BENCHMARK(BM_Sgp4DeepSpaceGeo);

std::string catalogueFile() {
    if (const char* named = std::getenv("NAVLO_TLE_CATALOGUE")) return named;
    return (std::filesystem::path(__FILE__).parent_path() / ".." / ".." / "shared" / "data" / "tle" / "active.txt")
        .lexically_normal()
        .string();
}

void BM_Sgp4WholeCatalogueOneDayOfMinutes(benchmark::State& state) {
    const std::string file = catalogueFile();
    if (!std::filesystem::exists(file)) {
        state.SkipWithError(("catalogue not found: " + file).c_str());
        return;
    }
    std::vector<navlo::TYPE_TLE> catalogue;
    navlo::TLE_readFile(-1, catalogue, file);
    std::int64_t propagations = 0;
    for (auto _ : state) {
        navlo::Sgp4State s;
        for (const auto& e : catalogue) {
            navlo::Sgp4Model model;  // elements read from the lines, model started
            if (model.init(navlo::tleMeanElements(e)) != 0) continue;
            for (int minute = 0; minute < 1440; ++minute) {
                benchmark::DoNotOptimize(model.propagate(minute, s));
                ++propagations;
            }
        }
        benchmark::DoNotOptimize(s);
    }
    state.SetItemsProcessed(propagations);
    state.counters["objects"] = static_cast<double>(catalogue.size());
}
BENCHMARK(BM_Sgp4WholeCatalogueOneDayOfMinutes)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The same work with the batch SGP4: every object's element set read and model
// started, the models packed into SIMD lanes (the processor's widest kernel, or
// the kernel given by range(1): 0 scalar, 1 AVX2, 2 AVX-512), then each model
// propagated to the 1440 minutes with its lanes holding consecutive minutes;
// the objects are split over range(0) threads. Wall time.
void BM_Sgp4BatchWholeCatalogueOneDayOfMinutes(benchmark::State& state) {
    const std::string file = catalogueFile();
    if (!std::filesystem::exists(file)) {
        state.SkipWithError(("catalogue not found: " + file).c_str());
        return;
    }
    const int threads = static_cast<int>(state.range(0));
    const auto kernel = static_cast<navlo::Sgp4Kernel>(state.range(1));
    if (!navlo::sgp4KernelSupported(kernel)) {
        state.SkipWithError("kernel not supported by this processor");
        return;
    }
    std::vector<navlo::TYPE_TLE> catalogue;
    navlo::TLE_readFile(-1, catalogue, file);
    std::vector<double> minutes(1440);
    for (int minute = 0; minute < 1440; ++minute) minutes[minute] = minute;
    std::int64_t propagations = 0;
    for (auto _ : state) {
        std::vector<std::int64_t> counts(threads, 0);
        auto work = [&](int part) {
            std::vector<navlo::Sgp4Model> models;
            for (std::size_t k = part; k < catalogue.size(); k += threads) {
                navlo::Sgp4Model model;
                if (model.init(navlo::tleMeanElements(catalogue[k])) == 0) models.push_back(model);
            }
            const navlo::Sgp4Batch batch(std::move(models), kernel);
            std::vector<navlo::Sgp4State> states(minutes.size());
            std::vector<std::int32_t> codes(minutes.size());
            for (std::size_t m = 0; m < batch.size(); ++m) {
                batch.propagateTimes(m, minutes, states, codes);
                benchmark::DoNotOptimize(states.data());
            }
            counts[part] = static_cast<std::int64_t>(batch.size() * minutes.size());
        };
        std::vector<std::thread> pool;
        for (int part = 1; part < threads; ++part) pool.emplace_back(work, part);
        work(0);
        for (auto& t : pool) t.join();
        for (auto c : counts) propagations += c;
    }
    state.SetItemsProcessed(propagations);
    state.SetLabel(std::string(navlo::sgp4KernelName(kernel)));
    state.counters["objects"] = static_cast<double>(catalogue.size());
}
BENCHMARK(BM_Sgp4BatchWholeCatalogueOneDayOfMinutes)
    ->ArgNames({"threads", "kernel"})
    ->Args({1, static_cast<int>(navlo::bestSgp4Kernel())})
    ->Args({2, static_cast<int>(navlo::bestSgp4Kernel())})
    ->Args({1, static_cast<int>(navlo::Sgp4Kernel::avx2)})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
