#include "diagnostics/memory_pages.hpp"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace navlo {

void populatePagesForWriting(void* data, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    if (data == nullptr || bytes == 0 || bytes > kMostPopulatedBytes) return;
    static const auto pageBytes = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    if (pageBytes == 0 || (pageBytes & (pageBytes - 1)) != 0) return;
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (begin + pageBytes - 1) & ~(pageBytes - 1);
    const std::uintptr_t last = (begin + bytes) & ~(pageBytes - 1);
    // A refusal (an older kernel, a mapping that does not allow it) leaves
    // the pages to fault in as usual.
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
#else
    (void)data;
    (void)bytes;
#endif
}

}  // namespace navlo
