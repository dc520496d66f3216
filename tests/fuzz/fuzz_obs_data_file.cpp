// The observation data file read back into an access; the first byte picks
// the observation type.
#include <cstddef>
#include <cstdint>

#include "access/access.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace navlo;
    if (size == 0) return 0;
    fuzz::resetState();
    fuzz::runGuarded([&] {
        TYPE_ACCESS access;
        AccessInit init;
        init.obsType = 11 + data[0] % 8;  // 18: an unknown type
        access.init(init);
        access.readData(fuzz::writeInput(data + 1, size - 1), (data[0] & 8) != 0, 5);
    });
    return 0;
}
