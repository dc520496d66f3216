#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "diagnostics/memory_pages.hpp"

namespace navlo {
namespace {

// Providing pages must never change what they hold: a table already written
// (wholly or in part, the range starting and ending inside pages) keeps its
// values, a fresh one can be filled afterwards, and empty or oversized
// ranges are left alone.
TEST(MemoryPages, PopulatingKeepsTheContents) {
    std::vector<std::uint64_t> table(300000);
    for (std::size_t k = 0; k < table.size(); ++k) table[k] = k * 2654435761u;
    const std::vector<std::uint64_t> before = table;
    populatePagesForWriting(table.data(), table.size() * sizeof(std::uint64_t));
    populatePagesForWriting(reinterpret_cast<char*>(table.data()) + 1000, 123457);
    populatePagesForWriting(table.data(), 0);
    populatePagesForWriting(nullptr, 4096);
    populatePagesForWriting(table.data(), kMostPopulatedBytes + 1);  // beyond the table: not touched
    EXPECT_EQ(table, before);

    std::vector<double> fresh;
    fresh.reserve(200000);
    populatePagesForWriting(fresh.data(), fresh.capacity() * sizeof(double));
    fresh.assign(200000, 0.5);
    for (const double value : fresh) ASSERT_EQ(value, 0.5);
}

}  // namespace
}  // namespace navlo
