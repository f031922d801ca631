#pragma once
// The process-wide count of bytes held in pixel buffers, the size limits of
// pixel arrays, and the aligned allocation they use.
#include <cstddef>
#include <cstdint>

#include "core/platform/LargeTables.h"

// Bytes currently held by all pixel arrays (and the volume arrays that
// report theirs through AdjustArrayMemory). Safe from any thread.
std::int64_t ArrayMemory();
void AdjustArrayMemory(std::int64_t deltaBytes);

// Largest pixel count of an array: twice it (a complex buffer's float
// count) must still fit a 32-bit signed count.
constexpr std::int64_t kMaxArrayPixels = 0x3FFFFFFF;

// True when width x height is a positive pixel count within the limit.
// Otherwise shows an alert naming the size (unless quiet) and returns false.
bool ValidArraySize(std::int64_t width, std::int64_t height, bool quiet = false);

// Buffers aligned for the FFT library's vector code. AllocateFloats throws
// std::bad_alloc when the memory is not there; it never returns null for
// n > 0. None of these touches the counter.
//
// Large freed buffers are kept for reuse by the next allocation of the same
// size: touching fresh pages costs far more than the arithmetic on them, and
// array code allocates the same sizes over and over.
float* AllocateFloats(std::size_t n);
float* AllocateZeroedFloats(std::size_t n);
void FreeFloats(float* p, std::size_t n); // n as allocated
// Copies n floats; large blocks in bands over the cores, so that the pages
// of a fresh buffer are first touched (and cleared by the system) in parallel.
void CopyFloats(float* destination, const float* source, std::size_t n);
// Bytes kept for reuse at most (default 512 MiB; 0 keeps nothing), and
// giving back everything kept.
void SetArrayBufferReuseLimit(std::int64_t bytes);
void ReleaseReusableArrayBuffers();
