#pragma once
// Double-precision Fourier-transform plans, kept like the single-precision
// ones of FFTPlans.h: one plan per size, direction and buffer alignment for
// in-place complex transforms, made once under the program's planner lock
// (FFTPlannerMutex) and then run on any buffer of that layout with
// fftw_execute_dft from any thread. Plans stay owned by the cache.
//
// Quality follows FFTPlanningRigor(): Estimate plans at once; Measure and
// Patient search in the calling thread; Background (the program's default)
// measures in the calling thread too, but for at most about a second per new
// size (the planner's time limit), so a first call never stalls for long.
// Callers that need a responsive interface transform on a worker thread.
#include <fftw3.h>

// Null for sizes that are not positive. sign -1 forward, +1 inverse.
fftw_plan CachedDoubleFFTPlan(int width, int height, int sign, bool aligned = true);

// In-place unscaled transforms of width x height interleaved complex doubles
// (height 1: one-dimensional of length width).
void ForwardFFTOfDoubleBuffer(double* data, int width, int height);
void InverseFFTOfDoubleBuffer(double* data, int width, int height);

// How many double plans the cache holds (tests).
int DoubleFFTPlanCount();
