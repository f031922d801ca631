#pragma once
// Fourier-transform plans shared by the whole program.
//
// The FFT library allows only plan execution to run on several threads at
// once; making and destroying plans goes through one process-wide lock
// (FFTPlannerMutex). Plans for in-place single-precision complex transforms
// are kept in a cache keyed by size, direction and buffer alignment, made
// once and then run on any buffer of that layout with fftwf_execute_dft.
#include <fftw3.h>
#include <mutex>

#include <QString>

// How hard the planner searches. Estimate plans instantly; Measure times
// candidate algorithms (seconds per size, much faster transforms after).
enum class FFTRigor { Estimate, Measure, Patient };

// Process-wide; applies to plans made after the call. The initial value is
// Measure; test programs choose Estimate.
void SetFFTPlanningRigor(FFTRigor rigor);
FFTRigor FFTPlanningRigor();

// The one lock around every plan creation and destruction in the program.
// Code that calls the FFT library's planner itself must hold it.
std::mutex& FFTPlannerMutex();

// Cached plan for an in-place complex transform of width x height
// (height 1: one-dimensional of length width); sign -1 forward, +1 inverse.
// `aligned` says whether the buffers it will run on have the library's
// alignment (fftwf_alignment_of(buffer) == 0). The plan stays owned by the
// cache: never destroy it. Returns null for invalid sizes.
fftwf_plan CachedFFTPlan(int width, int height, int sign, bool aligned = true);

// A plan the caller owns (for the array operations that take a plan):
// made under the lock on a scratch buffer, for aligned in-place buffers.
// Release it with DestroyFFTPlan.
fftwf_plan CreateFFTPlan(int width, int height, int sign);
void DestroyFFTPlan(fftwf_plan plan);

// Destroys every cached plan. Only while no transform is running.
void ClearFFTPlanCache();

// Planner knowledge kept between runs; the caller chooses the file.
bool SaveFFTWisdom(const QString& path);
bool LoadFFTWisdom(const QString& path);

// Bare interleaved complex buffers of width x height pairs, in place,
// unscaled (height 1: one-dimensional transform of length width).
void ForwardFFTOfBuffer(float* data, int width, int height);
void InverseFFTOfBuffer(float* data, int width, int height);
// direction -1 forward, anything else inverse; returns true.
bool TransformBuffer(float* data, int width, int height, int direction);
// Runs the caller's plan in place on the buffer.
void ExecutePlanOnBuffer(float* data, fftwf_plan plan);
