// The nutation series file, read from the data folder of a scratch working
// folder, then evaluated.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>

#include "earth/earth_rotation.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace navlo;
    static const bool ready = [] {
        std::filesystem::create_directories(std::filesystem::path(fuzz::scratchFolder()) / "NAVLO" / "files");
        return ::chdir(fuzz::scratchFolder().c_str()) == 0;
    }();
    if (!ready) return 0;
    fuzz::resetState();
    if (std::FILE* f = std::fopen("NAVLO/files/Nutation.dat", "wb")) {
        if (size > 0) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    fuzz::runGuarded([&] {
        loadNutationTable();
        nutation1980(0.25);
    });
    return 0;
}
