// Tracking Data Messages as orbit determination reads them: the blocks, their
// epochs turned into UTC, and the legs of each block's path.
#include <cstddef>
#include <cstdint>

#include "formats/tdm_reader.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace navlo;
    fuzz::resetState();
    fuzz::runGuarded([&] {
        const std::string& fileName = fuzz::writeInput(data, size);
        (void)isTdmFile(fileName);
        for (const TdmBlock& block : readTdmFile(fileName)) {
            (void)tdmPathLegs(block.path);
            for (const TdmValue& value : block.values) (void)(value.utc.day + value.utc.seconds + value.value);
        }
    });
    return 0;
}
