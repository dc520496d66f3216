// The leap-second file, then lookups in the table it gave.
#include <cstddef>
#include <cstdint>

#include "earth/eop_tables.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace navlo;
    fuzz::resetState();
    fuzz::runGuarded([&] {
        readLeapFile(fuzz::writeInput(data, size));
        EopTables& tables = eopTables();
        if (tables.leapCount == 0) return;
        tables.eopLoaded = true;  // no default files: look up in what was read
        for (const double mjd : {41317.0, 50000.5, 57754.0, 60808.25}) syncLeap(mjd);
    });
    return 0;
}
