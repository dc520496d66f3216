// Orbit-determination settings (keyword input) read into a scenario of two
// satellites, two stations and two accesses (a station and a satellite
// observer).
#include <cstddef>
#include <cstdint>

#include "access/scenario.hpp"
#include "fuzz_support.hpp"
#include "od/batch_od.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace navlo;
    fuzz::resetState();
    // Reset on its own, because resetState does not cover orbit determination.
    resetOrbitDetermination();
    fuzz::runGuarded([&] {
        // Fills the shared scenario that resetState has just replaced with a default one.
        TYPE_SATELLITESCENARIO& ss = satelliteScenario();
        ss.eleType = 3;
        ss.satelliteScenario_addSatellite(2);
        // Both satellites get the scenario's element type and one fixed state vector.
        for (TYPE_SATELLITE& sat : ss.sat) {
            sat.eleType = 3;
            sat.state = {1.1, 0.5, 0.3, 0.001, 0.001, 0.2};
        }
        ss.satelliteScenario_addStation(2);
        ss.satelliteScenario_addAccess(2);
        // The two accesses differ in observation type and in the type of their target; both start
        // at the first object of type 102.
        ss.access[0].obsType = 13;
        ss.access[0].fromType = 102;
        ss.access[0].fromIndex = 1;
        ss.access[0].toType = 101;
        ss.access[0].toIndex = 1;
        ss.access[1].obsType = 17;
        ss.access[1].fromType = 102;
        ss.access[1].fromIndex = 1;
        ss.access[1].toType = 102;
        ss.access[1].toIndex = 2;
        // Only the settings file varies between inputs; the scenario is rebuilt the same way each
        // time.
        odScenario().initializeFromFileOD(fuzz::writeInput(data, size));
    });
    return 0;
}
