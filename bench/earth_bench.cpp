// Cost of the J2000 -> ITRF rotation in the per-epoch loop: one matrix
// (one EOP lookup, two 20-term nutation series) and one state transform
// (two matrices). The tables are loaded before timing.
#include <benchmark/benchmark.h>

#include <vector>

#include "earth/earth_rotation.hpp"
#include "earth/eop_tables.hpp"

namespace {

// A daily EOP table over 2017-2022 and one leap step, so that no file is read.
void loadTables() {
    navlo::resetEopTables();
    const int n = 2200;
    std::vector<double> eop(4 * n);
    for (int i = 0; i < n; ++i) {
        eop[i] = 57754.0 + i;
        eop[n + i] = 0.1 + 1e-4 * i;
        eop[2 * n + i] = 0.3 - 1e-4 * i;
        eop[3 * n + i] = -0.2 + 1e-5 * i;
    }
    navlo::setEopList(n, std::span<const double>(eop));
    const std::vector<double> leap{0.0, 2017.0, 1.0, 1.0, 37.0};
    navlo::setLeapList(1, std::span<const double>(leap));
    navlo::loadNutationTable();  // reads NAVLO/files//Nutation.dat from the working directory
}

void BM_j2000ToItrfMatrix(benchmark::State& state) {
    loadTables();
    double mjd = 58849.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(navlo::j2000ToItrfMatrix(mjd));
        mjd += 1.0 / 1440.0;
        if (mjd > 59900.0) mjd = 58849.0;
    }
}
BENCHMARK(BM_j2000ToItrfMatrix);

void BM_j2000ToItrfState(benchmark::State& state) {
    loadTables();
    const navlo::Vec3 r{1.05, -0.4, 0.3}, v{0.2, 0.75, -0.1};
    navlo::Vec3 rItrf{}, vItrf{};
    double mjd = 58849.0;
    for (auto _ : state) {
        navlo::j2000ToItrfState(mjd, r, v, rItrf, vItrf);
        benchmark::DoNotOptimize(rItrf);
        benchmark::DoNotOptimize(vItrf);
        mjd += 1.0 / 1440.0;
        if (mjd > 59900.0) mjd = 58849.0;
    }
}
BENCHMARK(BM_j2000ToItrfState);

}  // namespace

BENCHMARK_MAIN();
