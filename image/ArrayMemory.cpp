/*
 * Hands out, recycles and frees the float buffers behind pixel arrays, and keeps a separate byte
 * total that callers adjust themselves. A large freed buffer goes into a mutex-guarded pool, where
 * a later allocation of exactly the same float count finds it before new memory is requested. The
 * count passed on freeing must be the one allocated, since it decides both whether the buffer is
 * pooled and which deallocator gets it. Zeroing and copying split big blocks into parallel bands.
 */
#include "image/ArrayMemory.h"

#include <atomic>
#include <algorithm>
#include <cstring>
#include <functional>
#include <mutex>
#include <vector>
#include <new>

#include <fftw3.h>

#include <cstdlib>

#include "core/Alerts.h"
#include "core/platform/PhysicalMemory.h"
#include "image/ArrayBufferReuse.h"
#include "image/ParallelBands.h"

namespace {
// Relaxed order suffices for this total: updates are atomic, and no other data is published
// through it.
std::atomic<std::int64_t> gArrayBytes{0};
}

std::int64_t ArrayMemory()
{
    return gArrayBytes.load(std::memory_order_relaxed);
}

void AdjustArrayMemory(std::int64_t deltaBytes)
{
    gArrayBytes.fetch_add(deltaBytes, std::memory_order_relaxed);
}

bool ValidArraySize(std::int64_t width, std::int64_t height, bool quiet)
{
    // Each factor is bounded before multiplying so the product cannot wrap.
    const bool ok = width > 0 && height > 0 && width <= kMaxArrayPixels && height <= kMaxArrayPixels
                 && width * height <= kMaxArrayPixels;
    if (!ok && !quiet)
        ShowAlert(QString("Cannot make an array of %1 x %2 pixels: the size must be positive and at most %3 pixels")
                      .arg(width).arg(height).arg(kMaxArrayPixels));
    return ok;
}

namespace {

// Freed buffers of at least this many floats are kept for reuse.
constexpr std::size_t kReuseMinFloats = 64 * 1024;

// The lock guards the other members. `bytes` must equal the summed sizes of `buffers`, so each
// insertion or removal adjusts it under the same lock.
struct ReusePool {
    std::mutex lock;
    std::vector<std::pair<std::size_t, float*>> buffers; // oldest first
    std::int64_t bytes = 0;
    std::int64_t limit = std::int64_t(512) << 20;
};

ReusePool& Pool()
{
    static ReusePool* pool = new ReusePool; // outlives every static array
    return *pool;
}

float* TakeReusable(std::size_t n)
{
    ReusePool& pool = Pool();
    std::lock_guard guard(pool.lock);
    // Newest first, as a recently freed buffer is more likely to be still in the processor's
    // cache.
    for (auto it = pool.buffers.rbegin(); it != pool.buffers.rend(); ++it) {
        if (it->first == n) {
            float* p = it->second;
            pool.bytes -= std::int64_t(n * sizeof(float));
            // A reverse iterator's base lies one element past what it refers to, so it is advanced
            // first to erase the matched entry and not its neighbour.
            pool.buffers.erase(std::next(it).base());
            return p;
        }
    }
    return nullptr;
}

// Buffers this large are large tables (core/platform/LargeTables.h): on huge
// pages a fresh buffer faults in 512 times fewer pages, which is what many
// workers allocating at once wait for.
constexpr std::size_t kHugeMinBytes = std::size_t(4) << 20;

float* AllocateRaw(std::size_t bytes)
{
    // FreeRaw must repeat this exact test, as the two allocators need different release calls. The
    // switch comes at 4 MiB, or 1,048,576 floats.
    if (bytes < kHugeMinBytes)
        return static_cast<float*>(fftwf_malloc(bytes));
    return static_cast<float*>(AllocateLargeTable(bytes));
}

void FreeRaw(float* p, std::size_t bytes)
{
    if (bytes < kHugeMinBytes)
        fftwf_free(p);
    else
        std::free(p);
}

} // namespace

float* AllocateFloats(std::size_t n)
{
    if (n == 0)
        return nullptr;
    // Keeps the byte count below from wrapping to a small size.
    if (n > SIZE_MAX / sizeof(float))
        throw std::bad_alloc();
    // A reused buffer still holds its previous contents, so callers must write before they read.
    if (n >= kReuseMinFloats)
        if (float* p = TakeReusable(n))
            return p;
    float* p = AllocateRaw(n * sizeof(float));
    if (!p)
        throw std::bad_alloc();
    return p;
}

namespace {

// Bands of 1 M floats for blocks of 8 M floats or more; smaller ones in one go.
void InFloatBands(std::size_t n, const std::function<void(std::size_t begin, std::size_t count)>& work)
{
    constexpr std::size_t kBand = std::size_t(1) << 20;
    if (n < 8 * kBand) {
        work(0, n);
        return;
    }
    // Rounds up: 8,388,609 floats make 9 bands, the last holding a single float, which is why the
    // end is clamped to n below.
    const int bands = int((n + kBand - 1) / kBand);
    RunInBands(bands, ParallelBandCount(bands, 1, 1), [&](int, int first, int end) {
        const std::size_t begin = std::size_t(first) * kBand;
        work(begin, std::min(n, std::size_t(end) * kBand) - begin);
    });
}

} // namespace

float* AllocateZeroedFloats(std::size_t n)
{
    float* p = AllocateFloats(n);
    if (p)
        InFloatBands(n, [p](std::size_t begin, std::size_t count) { std::memset(p + begin, 0, count * sizeof(float)); });
    return p;
}

void CopyFloats(float* destination, const float* source, std::size_t n)
{
    if (n == 0)
        return;
    // The bands run in no fixed order and use memcpy, so source and destination must not overlap.
    InFloatBands(n, [=](std::size_t begin, std::size_t count) {
        std::memcpy(destination + begin, source + begin, count * sizeof(float));
    });
}

void FreeFloats(float* p, std::size_t n)
{
    if (!p)
        return;
    const std::int64_t bytes = std::int64_t(n * sizeof(float));
    // Collected under the lock but freed after it, so other threads do not wait on the system.
    std::vector<std::pair<std::size_t, float*>> release;
    {
        ReusePool& pool = Pool();
        std::lock_guard guard(pool.lock);
        // A buffer above the whole limit would evict everything else and still not fit.
        if (n < kReuseMinFloats || bytes > pool.limit) {
            release.emplace_back(n, p);
        } else {
            pool.buffers.emplace_back(n, p);
            pool.bytes += bytes;
            // Drops the oldest first. With 480 MiB held in 80 MiB buffers and a 512 MiB limit,
            // another 80 MiB makes 560, so one is released. The newcomer fits by itself, so it
            // stays.
            while (pool.bytes > pool.limit) {
                release.push_back(pool.buffers.front());
                pool.bytes -= std::int64_t(pool.buffers.front().first * sizeof(float));
                pool.buffers.erase(pool.buffers.begin());
            }
        }
    }
    for (auto& [size, q] : release)
        FreeRaw(q, size * sizeof(float));
}

void SetArrayBufferReuseLimit(std::int64_t bytes)
{
    {
        std::lock_guard guard(Pool().lock);
        Pool().limit = std::max<std::int64_t>(bytes, 0);
    }
    // trim to the new limit
    std::vector<std::pair<std::size_t, float*>> release;
    {
        ReusePool& pool = Pool();
        std::lock_guard guard(pool.lock);
        while (pool.bytes > pool.limit && !pool.buffers.empty()) {
            release.push_back(pool.buffers.front());
            pool.bytes -= std::int64_t(pool.buffers.front().first * sizeof(float));
            pool.buffers.erase(pool.buffers.begin());
        }
    }
    for (auto& [size, q] : release)
        FreeRaw(q, size * sizeof(float));
}

void KeepArrayBuffersForReuse(std::int64_t bytes)
{
    const std::int64_t cap = std::int64_t(PhysicalMemoryBytes() / 8);
    ReusePool& pool = Pool();
    std::lock_guard guard(pool.lock);
    // Only ever raises the limit, so no trimming is needed. With 16 GiB of memory the cap is 2
    // GiB: asking for 3 GiB gives 2 GiB.
    pool.limit = std::max(pool.limit, std::min(bytes, cap));
}

std::int64_t ReusableArrayBufferBytes()
{
    ReusePool& pool = Pool();
    std::lock_guard guard(pool.lock);
    return pool.bytes;
}

void ReleaseReusableArrayBuffers()
{
    std::vector<std::pair<std::size_t, float*>> buffers;
    {
        ReusePool& pool = Pool();
        std::lock_guard guard(pool.lock);
        // The limit is left as it was, so buffers freed later are pooled again.
        buffers.swap(pool.buffers);
        pool.bytes = 0;
    }
    for (auto& b : buffers)
        FreeRaw(b.second, b.first * sizeof(float));
}
