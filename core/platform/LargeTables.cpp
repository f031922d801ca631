/*
 * Hands out table memory: small requests go to malloc, larger ones get aligned blocks marked for
 * huge pages. The filled variant also makes the pages in parallel, chunk by chunk, before the
 * caller writes.
 */
#include "core/platform/LargeTables.h"

#include "core/platform/ParallelBlocks.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>

namespace {
constexpr std::size_t kHugeMinBytes = std::size_t(4) << 20;
constexpr std::size_t kHugeAlign = std::size_t(2) << 20;
// Below this a table's pages are made where they are first touched.
constexpr std::size_t kSpreadMinBytes = std::size_t(32) << 20;
constexpr std::size_t kSpreadChunk = std::size_t(8) << 20;
} // namespace

void* AllocateLargeTable(std::size_t bytes)
{
    // Asking for at least one byte keeps null reserved for failure.
    if (bytes < kHugeMinBytes)
        return std::malloc(bytes == 0 ? 1 : bytes);
    void* p = nullptr;
    if (posix_memalign(&p, kHugeAlign, bytes) != 0)
        return nullptr;
#ifdef MADV_HUGEPAGE
    // Only a hint: the result is ignored, as the memory works without huge pages.
    madvise(p, bytes, MADV_HUGEPAGE);
#endif
    return p;
}

void* AllocateFilledLargeTable(std::size_t bytes)
{
    void* p = AllocateLargeTable(bytes);
    if (!p || bytes < kSpreadMinBytes)
        return p;
    auto* base = static_cast<char*>(p);
    // Rounds up: 33 MB makes five chunks, the last holding 1 MB.
    const int chunks = int((bytes + kSpreadChunk - 1) / kSpreadChunk);
    RunParallelBlocks(chunks, 0, [&](int c) {
        char* from = base + std::size_t(c) * kSpreadChunk;
        const std::size_t size = std::min(kSpreadChunk, bytes - std::size_t(c) * kSpreadChunk);
#ifdef MADV_POPULATE_WRITE
        // Success ends this chunk only; a refusal falls through to the writes below.
        if (madvise(from, size, MADV_POPULATE_WRITE) == 0)
            return;
#endif
        // Older systems: one write per small page makes it.
        for (std::size_t at = 0; at < size; at += 4096)
            reinterpret_cast<volatile char*>(from)[at] = 0;
    });
    return p;
}
