// Speed of the numeric text-file readers on an ephemeris-sized file:
// 10^5 and 10^6 lines of seven values each (epoch, position, velocity).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "io/free_format.hpp"
#include "io/text_tables.hpp"

namespace {

// Builds the test table once per line count in the system temp folder, so the file's writing stays
// outside the timed loops.
std::string tableFile(std::int64_t lines) {
    const auto path = std::filesystem::temp_directory_path() /
                      ("navlo-bench-table-" + std::to_string(lines) + ".txt");
    // An existing file of this name is returned as it is, with no check of its contents, so every
    // benchmark and every later run reads the same file.
    if (std::filesystem::exists(path)) return path.string();
    std::FILE* f = std::fopen(path.c_str(), "w");
    for (std::int64_t i = 0; i < lines; ++i) {
        const double t = 60808.0 + static_cast<double>(i) / 2880.0;
        std::fprintf(f, "%18.10f %22.15E %22.15E %22.15E %22.15E %22.15E %22.15E\n", t, 1.1 + 1e-7 * i,
                     -0.4 - 1e-7 * i, 0.3, 1e-3 * i, -0.7, 0.25);
    }
    std::fclose(f);
    return path.string();
}

void BM_get_lines_num(benchmark::State& state) {
    const std::string name = tableFile(state.range(0));
    for (auto _ : state) {
        std::int32_t count = 0;
        navlo::get_lines_num(name, count);
        benchmark::DoNotOptimize(count);
    }
    // One item is one line of the file, so the reported rate is lines per second.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_get_lines_num)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_readTable(benchmark::State& state) {
    const std::string name = tableFile(state.range(0));
    std::vector<double> table;
    for (auto _ : state) {
        // The same vector is passed on every iteration, with the row count given up front and
        // seven columns per row.
        navlo::readTable(name, static_cast<std::int32_t>(state.range(0)), 7, table);
        benchmark::DoNotOptimize(table.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_readTable)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_parseFreeFormatReal(benchmark::State& state) {
    const char* tokens[] = {"60808.0034722222", "1.100000000000000E+00", "-4.000000100000000D-01", ".25"};
    std::size_t i = 0;
    for (auto _ : state) {
        // The mask 3 cycles the index through 0, 1, 2, 3, 0, ..., so the four tokens take turns: a
        // plain decimal, an E exponent, a D exponent and one with no digit before the point.
        benchmark::DoNotOptimize(navlo::parseFreeFormatReal(tokens[i++ & 3]));
    }
}
BENCHMARK(BM_parseFreeFormatReal);

}  // namespace

BENCHMARK_MAIN();
