// Keyword input files, then the typed getters on the names found.
#include <cstddef>
#include <cstdint>
#include <string>

#include "diagnostics/text_fields.hpp"
#include "fuzz_support.hpp"
#include "io/keyword_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace navlo;
    fuzz::resetState();
    fuzz::runGuarded([&] {
        static TYPE_INPUT input;  // large: kept between inputs, cleared by loadInput
        input.loadInput(fuzz::writeInput(data, size));
        input.showInput();
        // At most eight of the names found are queried, and each name goes to every getter
        // whatever its value holds.
        for (std::int32_t k = 0; k < input.count && k < 8; ++k) {
            // Trailing blanks are removed before the name is passed to the getters.
            const std::string name(trimTrailingBlanks(input.items[static_cast<std::size_t>(k)].name));
            std::int32_t i = 0;
            double d = 0.0;
            std::int32_t ints[6] = {};
            double reals[6] = {};
            std::string text;
            // A getter that stops the run ends the whole input, because the guard wraps the entire
            // loop.
            getInteger(input, name, i);
            getDouble(input, name, d);
            getIntegerArray(input, name, 6, ints);
            getDoubleArray(input, name, 6, reals);
            getString(input, name, text, 40);
        }
    });
    return 0;
}
