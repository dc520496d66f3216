// Station inertial table over a day of 1 s epochs, and single ephemeris queries.
// Run from a folder that holds NAVLO/files/ (the build's run folder).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "numeric/canonical_units.hpp"
#include "numeric/orbital_elements.hpp"
#include "objects/satellite.hpp"
#include "objects/station.hpp"
#include "time/time_series.hpp"

namespace {

// Builds a time object from an MJD day and seconds of day; the query loops below build a fresh one
// for each call.
navlo::TYPE_T utc(double day, double sec) {
    navlo::TYPE_T t;
    t.createMJD(day, sec);
    return t;
}

// The station is initialised once. Each iteration then regenerates its whole table over the
// series, so items per second counts epochs.
void BM_StationGenerateEphOneDayOfSeconds(benchmark::State& state) {
    navlo::TYPE_STATION station;
    navlo::StationInitOptions options;
    options.longitude = 116.3;
    options.latitude = 39.9;
    options.altitude = 50.0;
    station.station_init(options);
    navlo::TYPE_TIMESERIES series;
    // The series starts at MJD 59000 with a 1 s step and 86400 epochs, which covers one day.
    series.createSeries(utc(59000.0, 0.0), 1.0, 86400);
    for (auto _ : state) {
        station.generateEph(series);
        benchmark::DoNotOptimize(station.eph.data());
    }
    state.SetItemsProcessed(state.iterations() * 86400);
}
BENCHMARK(BM_StationGenerateEphOneDayOfSeconds)->Unit(benchmark::kMillisecond);

// A day of 60 s records of a Keplerian orbit (cartesian store).
navlo::TYPE_SATELLITE satelliteWithOneDay() {
    navlo::TYPE_SATELLITE sat;
    std::vector<double> data;
    const int n = 1441;
    for (int k = 0; k < n; ++k) {
        // The sixth element advances by 60 s in canonical time, scaled by 1.1^-1.5, so k runs over
        // one day of motion.
        const navlo::State6 s = navlo::kep2cart({1.1, 0.01, 1.0, 0.3, 0.8, 60.0 * k / navlo::kTU / std::pow(1.1, 1.5)});
        // Each record holds 8 doubles: day, seconds, then the six cartesian values. The 1441
        // records span 0 to 86400 s inclusive.
        data.insert(data.end(), {59000.0, 60.0 * k});
        data.insert(data.end(), s.begin(), s.end());
    }
    sat.setEph(navlo::kEleCartesian, n, data);
    return sat;
}

void BM_SatelliteGetCartesianPV(benchmark::State& state) {
    const navlo::TYPE_SATELLITE sat = satelliteWithOneDay();
    double sec = 12345.5;
    for (auto _ : state) {
        benchmark::DoNotOptimize(sat.getCartesianPV(utc(59000.0, sec)));
        // The 17.25 s stride lands between 60 s records. The query wraps back to 12345.5 once it
        // passes 80000, staying inside the stored day.
        sec = sec > 80000.0 ? 12345.5 : sec + 17.25;
    }
}
BENCHMARK(BM_SatelliteGetCartesianPV);

void BM_StationGetPV(benchmark::State& state) {
    navlo::TYPE_STATION station;
    navlo::TYPE_TIMESERIES series;
    series.createSeries(utc(59000.0, 0.0), 60.0, 1441);
    station.series = series;
    station.eph.assign(6 * 1441, 0.0);
    // Fills the table with synthetic values, six per epoch of the 1441-epoch series.
    for (std::size_t j = 0; j < station.eph.size(); ++j) station.eph[j] = std::sin(0.001 * j);
    double sec = 12345.5;
    for (auto _ : state) {
        benchmark::DoNotOptimize(station.station_getPV(utc(59000.0, sec)));
        sec = sec > 80000.0 ? 12345.5 : sec + 17.25;
    }
}
BENCHMARK(BM_StationGetPV);

}  // namespace

BENCHMARK_MAIN();
