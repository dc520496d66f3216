// Pages of memory provided ahead of their first write.
#pragma once

#include <cstddef>

namespace navlo {

// Largest table whose pages populatePagesForWriting provides (a larger one is
// left to fault in page by page: an estimate of its size may be far too high).
inline constexpr std::size_t kMostPopulatedBytes = std::size_t{64} << 20;

// Asks the system to provide the whole pages of [data, data + bytes) now, in
// one call, instead of one page fault at the first write of each page (Linux
// 5.14 and later; elsewhere, or for more than kMostPopulatedBytes, nothing is
// done). For a large table allocated and about to be filled: the contents are
// unchanged, only the cost of the faults goes (about half of it where each
// fault is expensive, as on virtual machines).
void populatePagesForWriting(void* data, std::size_t bytes);

}  // namespace navlo
