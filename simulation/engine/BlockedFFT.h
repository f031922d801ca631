#pragma once
// Inverse 2D FFT of an in-place interleaved complex buffer, done as one pass
// of one-dimensional transforms over blocks of rows and one over blocks of
// columns. The blocks never depend on the thread count, so a run on one
// thread and a run on many give identical numbers (a multi-threaded 2D plan
// of the FFT library need not). Plans are made once per size and layout
// under the program's planner lock and kept for the process.
#include <atomic>
#include <functional>

// Runs body(block) for blocks 0..count-1; false when stopped.
using TBlockRunner = std::function<bool(int count, const std::function<void(int)>& body)>;

// Unscaled inverse transform of width x height pairs in place. False when the
// runner stopped (the buffer is then partly transformed) or no plan could be made.
bool BlockedInverseFFT(float* data, int width, int height, const TBlockRunner& run);
