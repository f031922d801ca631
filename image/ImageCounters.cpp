/*
 * Two independent atomic totals moved by signed deltas; relaxed order loses no update, but a
 * reader may see one total change before the other.
 */
#include "image/ImageCounters.h"

#include <atomic>

namespace {
std::atomic<int> gLiveImages{0};
std::atomic<std::int64_t> gImageBytes{0};
} // namespace

int LiveImageCount() { return gLiveImages.load(std::memory_order_relaxed); }
std::int64_t ImageMemory() { return gImageBytes.load(std::memory_order_relaxed); }
void AdjustLiveImageCount(int delta) { gLiveImages.fetch_add(delta, std::memory_order_relaxed); }
void AdjustImageMemory(std::int64_t deltaBytes) { gImageBytes.fetch_add(deltaBytes, std::memory_order_relaxed); }
