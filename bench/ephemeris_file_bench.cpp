// Speed of the satellite ephemeris file reader on a 30-day LEO ephemeris at a
// 10 s step (259 200 records, about 26 MB, the layout of example_ephemeris):
// parsing from memory, and reading the file from disk (page cache warm).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "io/text_tables.hpp"
#include "objects/ephemeris_file.hpp"

namespace {

constexpr int kRecords = 30 * 8640;

// A circular 500 km orbit at 97 degrees, written as example_ephemeris writes it.
const std::string& ephemerisText() {
    static const std::string text = [] {
        std::string out;
        out.reserve(static_cast<std::size_t>(kRecords) * 104);
        const double radius = 6878.1363;
        const double speed = std::sqrt(398600.4415 / radius);
        const double rate = speed / radius;
        const double inclination = 97.0 * M_PI / 180.0;
        char line[256];
        for (int k = 0; k < kRecords; ++k) {
            const double t = 10.0 * k;
            const double u = rate * t;
            const double x = radius * std::cos(u);
            const double y = radius * std::sin(u) * std::cos(inclination);
            const double z = radius * std::sin(u) * std::sin(inclination);
            const double vx = -speed * std::sin(u);
            const double vy = speed * std::cos(u) * std::cos(inclination);
            const double vz = speed * std::cos(u) * std::sin(inclination);
            const double day = 60808.0 + std::floor(t / 86400.0);
            const int n = std::snprintf(line, sizeof line, "%.0f %.6f %.9f %.9f %.9f %.12f %.12f %.12f\n", day,
                                        std::fmod(t, 86400.0), x, y, z, vx, vy, vz);
            out.append(line, static_cast<std::size_t>(n));
        }
        return out;
    }();
    return text;
}

void BM_parseEphemerisText(benchmark::State& state) {
    const std::string& text = ephemerisText();
    for (auto _ : state) {
        const navlo::EphemerisFileRecords records = navlo::parseEphemerisText(text, "bench");
        benchmark::DoNotOptimize(records.values.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_parseEphemerisText)->Unit(benchmark::kMillisecond);

void BM_readEphemerisFile(benchmark::State& state) {
    const std::string& text = ephemerisText();
    const auto path = std::filesystem::temp_directory_path() / "navlo-bench-leo-30d-10s.txt";
    if (!std::filesystem::exists(path) || std::filesystem::file_size(path) != text.size()) {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    for (auto _ : state) {
        const navlo::EphemerisFileRecords records = navlo::readEphemerisFile(path.string());
        benchmark::DoNotOptimize(records.values.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_readEphemerisFile)->Unit(benchmark::kMillisecond);

// The same file through the general table readers (line count, then a table
// of n x 8 values), as the ephemeris used to be read: the reference for the
// dedicated reader above.
void BM_generalTableReaders(benchmark::State& state) {
    const std::string& text = ephemerisText();
    const auto path = std::filesystem::temp_directory_path() / "navlo-bench-leo-30d-10s.txt";
    std::vector<double> table;
    for (auto _ : state) {
        std::int32_t n = 0;
        navlo::get_lines_num(path.string(), n);
        navlo::readTable(path.string(), n, navlo::kEphemerisFileColumns, table);
        benchmark::DoNotOptimize(table.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_generalTableReaders)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
