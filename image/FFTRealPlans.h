#pragma once
// Real-data plans of the program's plan cache (image/FFTPlans.h): made,
// kept, measured and cleared with its complex plans, under the same lock.
#include <fftw3.h>

// Cached plans for real data, out of place: the forward transform of a
// row-major width x height real buffer into height rows of width / 2 + 1
// complex values (the non-negative x frequencies; the others are the complex
// conjugates of these at -k), and the inverse from such a half spectrum back
// to width x height real values (unscaled). Both may overwrite their input.
// Half the work of a complex transform of the same data. Run them with
// fftwf_execute_dft_r2c / fftwf_execute_dft_c2r on buffers of the layout;
// `aligned` says whether both buffers have the library's alignment. Their
// loops run on `threads` threads (1: in the calling thread), as the engine's
// threaded plans do. Planned as the complex plans are: at once under
// Estimate or Measure rigor, and under Background rigor from the planner's
// knowledge when it has the layout, else estimated and measured later on the
// background thread. Owned by the cache; null for invalid sizes.
fftwf_plan CachedRealForwardFFTPlan(int width, int height, int threads, bool aligned = true);
fftwf_plan CachedRealInverseFFTPlan(int width, int height, int threads, bool aligned = true);
