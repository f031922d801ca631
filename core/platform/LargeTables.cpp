#include "core/platform/LargeTables.h"

#include <sys/mman.h>

namespace {
constexpr std::size_t kHugeMinBytes = std::size_t(4) << 20;
constexpr std::size_t kHugeAlign = std::size_t(2) << 20;
} // namespace

void* AllocateLargeTable(std::size_t bytes)
{
    if (bytes < kHugeMinBytes)
        return std::malloc(bytes == 0 ? 1 : bytes);
    void* p = nullptr;
    if (posix_memalign(&p, kHugeAlign, bytes) != 0)
        return nullptr;
#ifdef MADV_HUGEPAGE
    madvise(p, bytes, MADV_HUGEPAGE);
#endif
    return p;
}
