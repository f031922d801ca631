#include "image/ArrayMemory.h"

#include <atomic>
#include <cstring>
#include <new>

#include <fftw3.h>

#include "core/Alerts.h"

namespace {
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

float* AllocateFloats(std::size_t n)
{
    if (n == 0)
        return nullptr;
    if (n > SIZE_MAX / sizeof(float))
        throw std::bad_alloc();
    auto* p = static_cast<float*>(fftwf_malloc(n * sizeof(float)));
    if (!p)
        throw std::bad_alloc();
    return p;
}

float* AllocateZeroedFloats(std::size_t n)
{
    float* p = AllocateFloats(n);
    if (p)
        std::memset(p, 0, n * sizeof(float));
    return p;
}

void FreeFloats(float* p)
{
    if (p)
        fftwf_free(p);
}
