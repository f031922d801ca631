#pragma once
// Inverse 2D FFT of an in-place interleaved complex buffer, done as one pass
// of one-dimensional transforms over blocks of rows and one over blocks of
// columns. The blocks never depend on the thread count, so a run on one
// thread and a run on many give identical numbers (a multi-threaded 2D plan
// of the FFT library need not). Plans are made once per size and layout
// under the program's planner lock and kept for the process.
#include <atomic>
#include <functional>

#include <fftw3.h>

// Rows per work item of a row pass; columns per work item of a column pass
// (128 bytes of each row).
inline constexpr int kFFTRowBlock = 8;
inline constexpr int kFFTColumnBlock = 16;

// Runs body(block) for blocks 0..count-1; false when stopped.
using TBlockRunner = std::function<bool(int count, const std::function<void(int)>& body)>;

// `count` in-place one-dimensional transforms of `length` points `stride`
// apart, the transforms `distance` apart; sign -1 forward, +1 inverse.
// `aligned`: the buffers have the library's alignment. Kept for the process;
// null when none can be made.
fftwf_plan BlockedFFTPlan(int length, int count, int stride, int distance, bool aligned, int sign);

// Whether the blocks of a width-wide buffer at data keep the library's alignment.
bool BlockedFFTAligned(const float* data, int width);

// The plans of an inverse transform of width x height pairs: full and last
// blocks of kFFTRowBlock rows, full and last blocks of kFFTColumnBlock
// columns (none down the columns of a single row). False when one is missing.
struct TBlockedInversePlans {
    fftwf_plan row = nullptr, rowTail = nullptr, column = nullptr, columnTail = nullptr;
};
bool BlockedInversePlans(int width, int height, bool aligned, TBlockedInversePlans& plans);

// Unscaled inverse transform of width x height pairs in place. False when the
// runner stopped (the buffer is then partly transformed) or no plan could be made.
bool BlockedInverseFFT(float* data, int width, int height, const TBlockRunner& run);

// Makes the plans BlockedInverseFFT will use for width x height buffers of
// the library's alignment, so that the first transform does not plan.
bool PrepareBlockedInverseFFT(int width, int height);
