#pragma once
// In-place single-precision complex 2D plans that run on several threads
// (the FFT library's own threads) for one large wave. Made once per size,
// direction and thread count under the program's planner lock, kept for the
// process; one thread gives the shared single-thread cache's plan. Quality
// follows FFTPlanningRigor(): Estimate plans at once; Background makes a plan
// the saved knowledge holds at once, estimates any other at once and measures
// it on the background planner, which replaces it for later calls; Measure
// and Patient measure on a scratch buffer (seconds, once per size). Plans run
// on aligned buffers.
#include <fftw3.h>

// sign -1 forward, +1 inverse; threads 0 means all cores. Null for bad sizes.
fftwf_plan ThreadedFFTPlan(int width, int height, int sign, int threads);

// The same for a complex nx x ny x nz volume (x fastest); null for one
// thread (the volume's own single-thread plan serves) or bad sizes.
fftwf_plan ThreadedVolumeFFTPlan(int nx, int ny, int nz, int sign, int threads);
