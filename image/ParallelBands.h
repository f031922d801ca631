#pragma once
// Splits [0, n) into contiguous bands and runs them on up to one thread per
// core (the calling thread and short-lived threads joined before the call
// returns), each thread taking the next band when it finishes one. Bands are
// numbered in order, so per-band partial results merged by band index do not
// depend on scheduling.
#include <cstdint>
#include <functional>

// How many bands to use for n items of `work` units each: one per core, but
// none smaller than `minWorkPerBand` units, and at least 1.
int ParallelBandCount(std::int64_t n, std::int64_t workPerItem, std::int64_t minWorkPerBand);

// work(band, begin, end) for every band; begin < end for each.
void RunInBands(int n, int bands, const std::function<void(int band, int begin, int end)>& work);
