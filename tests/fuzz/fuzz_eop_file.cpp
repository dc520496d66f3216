// The EOP file under its own FORMAT line, then lookups; and the format
// compiler on the input's first line with its second line as a record.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "earth/eop_tables.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace navlo;
    fuzz::resetState();
    fuzz::runGuarded([&] {
        readEopFile(fuzz::writeInput(data, size));
        EopTables& tables = eopTables();
        if (tables.eopCount == 0) return;
        tables.leapLoaded = true;  // no default files: look up in what was read
        for (const double mjd : {57754.0, 57754.5, 58000.25, 60808.0}) syncEop(mjd);
    });
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::size_t end = text.find('\n');
    const std::string_view first = text.substr(0, end);
    const std::string_view second = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (const auto format = parseEditFormat(first.substr(0, 200))) {
        std::array<std::int32_t, 4> ints{};
        std::array<double, 3> reals{};
        readFormattedRecord(*format, second.substr(0, 200), ints, reals);
    }
    return 0;
}
