// The observation data file as obs_to_tdm reads it, and the message made of it.
#include <cstddef>
#include <cstdint>

#include "access/tdm_export.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace navlo;
    fuzz::resetState();
    fuzz::runGuarded([&] {
        const ObsFileContents contents = readObservationFile(fuzz::writeInput(data, size));
        TdmOptions options;
        options.station = "S";
        options.satellite = "T";
        options.creationDate = "2020-01-01T00:00:00";
        (void)tdmText(contents, options);
    });
    return 0;
}
