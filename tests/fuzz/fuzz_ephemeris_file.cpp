// The satellite ephemeris file: parsed from memory and loaded into a
// satellite, then queried inside its span.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_support.hpp"
#include "objects/ephemeris_file.hpp"
#include "objects/satellite.hpp"

// Runs the in-memory parser and the file reader on the same bytes, then evaluates positions across
// the loaded span.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace navlo;
    fuzz::resetState();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // Has its own guard, so a stop in the parser does not skip the file load below.
    fuzz::runGuarded([&] { parseEphemerisText(text, "fuzz"); });
    fuzz::runGuarded([&] {
        TYPE_SATELLITE sat;
        sat.readEph(fuzz::writeInput(data, size));
        const TYPE_T& first = sat.ephemeris.front().t;
        const double span = timeDiff(sat.ephemeris.back().t, first) * 86400.0;
        // Fractions of the span from the first epoch to the last; 0 and 1 hit both ends exactly.
        for (const double part : {0.0, 0.3, 0.5, 0.999, 1.0}) {
            TYPE_T t = first;
            t.sec += part * span;
            // mjd is recomputed from day and the shifted sec, so all the time fields agree.
            t.mjd = t.day + t.sec / 86400.0;
            sat.getCartesianPV(t);
        }
    });
    return 0;
}
