// The TLE catalogue file, then each object's lines parsed again.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_support.hpp"
#include "propagation/tle_catalogue.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace navlo;
    fuzz::resetState();
    fuzz::runGuarded([&] {
        std::vector<TYPE_TLE> catalogue;
        TLE_readFile(-1, catalogue, fuzz::writeInput(data, size));
        for (TYPE_TLE& entry : catalogue) TLE_parse(entry);
    });
    return 0;
}
