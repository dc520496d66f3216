// Scenario files: the first byte picks a settings file, a satellites file
// (read into an empty scenario) or an accesses file (read into a scenario of
// two satellites and two stations). Stations files share their free-format
// reader but need the Earth data folder for the stations' tables. Tables are
// held to 256 MB so that a large announced series is refused, not allocated.
#include <cstddef>
#include <cstdint>

#include "access/scenario.hpp"
#include "access/scenario_files.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace navlo;
    if (size == 0) return 0;
    fuzz::resetState();
    setScenarioTableLimitBytes(256.0e6);
    fuzz::runGuarded([&] {
        TYPE_SATELLITESCENARIO& ss = satelliteScenario();
        const std::string& file = fuzz::writeInput(data + 1, size - 1);
        switch (data[0] % 3) {
            case 0: ss.addSatFromFile(file); return;
            case 1: ss.satelliteScenario_init(file); return;
            default: break;
        }
        ss.nSat = 2;
        ss.sat.assign(2, TYPE_SATELLITE{});
        ss.nStation = 2;
        ss.station.assign(2, TYPE_STATION{});
        addAccessFromFile(ss, file);
    });
    return 0;
}
