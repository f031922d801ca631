/*
 * Reports memory size from an override if set, else from a system query made once and kept.
 */
#include "core/platform/PhysicalMemory.h"
#include <atomic>
#if defined(__unix__) || defined(__APPLE__)
#include <unistd.h>
#endif

namespace {
std::atomic<std::uint64_t> gOverride{0};

std::uint64_t QuerySystem()
{
#if defined(_SC_PHYS_PAGES) && defined(_SC_PAGESIZE)
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    // sysconf gives -1 for a value it cannot tell, which must not reach the unsigned product.
    if (pages > 0 && pageSize > 0)
        return std::uint64_t(pages) * std::uint64_t(pageSize);
#endif
    return kFallbackPhysicalMemory;
}
}

std::uint64_t PhysicalMemoryBytes()
{
    if (const std::uint64_t o = gOverride.load())
        return o;
    static const std::uint64_t system = QuerySystem();
    return system;
}

void SetPhysicalMemoryOverride(std::uint64_t bytes) { gOverride = bytes; }
