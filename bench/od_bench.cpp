// Batch orbit determination: one iteration (propagation, residuals, design
// matrix, solution) for one satellite (J2 only, 7000 km) with one day of
// observations at a 30 s step from two stations (range and range rate from
// one, right ascension and declination from the other), and the parts of it.
// Run from a folder that holds NAVLO/ (the build's run folder); the log goes
// to a temporary folder.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "access/scenario.hpp"
#include "access/scenario_files.hpp"
#include "diagnostics/console.hpp"
#include "numeric/canonical_units.hpp"
#include "numeric/orbital_elements.hpp"
#include "od/batch_od.hpp"

namespace {

void writeFile(const std::string& name, const std::string& text) { std::ofstream(name) << text; }

// Sets up the scenario, its observations of the true orbit and the estimate
// from perturbed elements, once per process.
struct OdFixture {
    std::filesystem::path folder;
    navlo::State6 start{};
    std::ostringstream quiet;

    OdFixture() {
        const auto previous = std::filesystem::current_path();
        folder = std::filesystem::temp_directory_path() / ("navlo-od-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        std::filesystem::create_directory_symlink(previous / "NAVLO", folder / "NAVLO");
        std::filesystem::current_path(folder);
        navlo::setConsoleStream(&quiet);
        writeFile("scenario.txt", "60000.0 0.0\n30.0\n2880\n3\nbenchmark\n");
        writeFile("satellites.txt",
                  "1\n1\nsat1\nMJD\n60000.0 0.0\nKepler\n7000.0 0.0012 97.8 30.0 40.0 50.0\n"
                  "0.0 0.02 2.2 0.02 15.0 130.0\n2 0 0 0 0 0 0 0 0\n");
        writeFile("stations.txt", "2\n1\nstation1\n116.3 39.9 50.0\n2\nstation2\n-70.7 -30.2 2200.0\n");
        writeFile("accesses.txt", "2\n1 17 102 101 1 1\n2 11 102 101 1 2\n");
        writeFile("od.txt", "sat_num = 1\nsat_NO = 1\naccess_num = 2\naccess_NO = 1 2\neph_nStep = 0\n");
        auto& ss = navlo::satelliteScenario();
        ss.satelliteScenario_init("scenario.txt");
        ss.addSatFromFile("satellites.txt");
        navlo::addStationFromFile(ss, "stations.txt");
        navlo::addAccessFromFile(ss, "accesses.txt");
        ss.satelliteScenario_predictOrbits(1, {1});
        navlo::simulate(ss);
        start = navlo::kep2ns(navlo::kepToCanonical({7003.0, 0.0009, 97.83, 30.02, 39.0, 51.03}));
        ss.satellite(1).state = start;
        navlo::odScenario().initializeFromFileOD("od.txt");
        navlo::setConsoleStream(nullptr);
    }
    ~OdFixture() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

OdFixture& fixture() {
    static OdFixture f;
    return f;
}

void BM_BatchIterationOneDayTwoStations(benchmark::State& state) {
    OdFixture& f = fixture();
    auto& od = navlo::odScenario();
    od.maxIterations = 1;
    std::int64_t rows = 0;
    for (const auto& access : navlo::satelliteScenario().access) rows += access.nData;
    for (auto _ : state) {
        state.PauseTiming();
        navlo::satelliteScenario().satellite(1).state = f.start;
        od.SS2ODs();
        navlo::setConsoleStream(&f.quiet);
        f.quiet.str("");
        state.ResumeTiming();
        od.orbitDetermination();
        state.PauseTiming();
        navlo::setConsoleStream(nullptr);
        state.ResumeTiming();
    }
    state.counters["observations"] = static_cast<double>(rows);
}
BENCHMARK(BM_BatchIterationOneDayTwoStations)->Unit(benchmark::kMillisecond);

// The propagation part alone: one day of 30 s records.
void BM_PredictOneDay(benchmark::State& state) {
    OdFixture& f = fixture();
    auto& ss = navlo::satelliteScenario();
    for (auto _ : state) {
        ss.satellite(1).state = f.start;
        navlo::setConsoleStream(&f.quiet);
        f.quiet.str("");
        ss.satelliteScenario_predictOrbits(1, {1});
        navlo::setConsoleStream(nullptr);
    }
}
BENCHMARK(BM_PredictOneDay)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
