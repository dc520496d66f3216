// Data-table files loaded into a table of a double, an integer and a text
// column; the first byte picks the number of header lines.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_support.hpp"
#include "io/data_tables.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace navlo;
    if (size == 0) return 0;
    fuzz::resetState();
    fuzz::runGuarded([&] {
        TYPE_TABLE table;
        table_create(table, 3, 3, {kColumnDouble, kColumnInteger, kColumnText}, {"x", "n", "name"});
        table_load(table, ".txt", fuzz::writeInput(data + 1, size - 1), data[0] % 8);
        std::vector<double> out;
        table_getColumns(out, table, 3, 2, {1, 2});
    });
    return 0;
}
