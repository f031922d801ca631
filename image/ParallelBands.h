#pragma once
// Splits [0, n) into contiguous bands and runs them on the process's kept
// worker threads (core/platform/WorkerPool.h), the caller one of them, each
// thread taking the next band when it finishes one. Bands are numbered in
// order, so per-band partial results merged by band index do not depend on
// scheduling.
#include <cstdint>
#include <functional>

// How many bands to use for n items of `work` units each: one per core, but
// none smaller than `minWorkPerBand` units, and at least 1.
int ParallelBandCount(std::int64_t n, std::int64_t workPerItem, std::int64_t minWorkPerBand);

// work(band, begin, end) for every band; begin < end for each. A call from
// inside a band (of this or of any kept-thread run) runs its bands in turn on
// its own thread: every thread is at work already. A band that throws makes
// the bands not yet started skip; its exception reaches the caller.
void RunInBands(int n, int bands, const std::function<void(int band, int begin, int end)>& work);
