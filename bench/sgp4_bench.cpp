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
#include <vector>

#include "diagnostics/console.hpp"
#include "diagnostics/text_fields.hpp"
#include "propagation/sgp4.hpp"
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

}  // namespace

BENCHMARK_MAIN();
