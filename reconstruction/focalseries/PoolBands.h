#pragma once
// Bands of a range on the process's kept worker threads (the caller one of
// them): the reconstructions run several passes per image, and threads
// started per pass cost more than a pass over a small image.
#include <algorithm>
#include <cstdint>

#include "simulation/engine/ParallelBlocks.h"

// work(band, begin, end) for the `bands` bands of [0, n); begin < end.
template <class Work>
void RunBandsOnPool(int n, int bands, const Work& work)
{
    if (n <= 0)
        return;
    bands = std::clamp(bands, 1, n);
    RunParallelBlocks(bands, 0, [&](int b) {
        const int begin = int(std::int64_t(n) * b / bands), end = int(std::int64_t(n) * (b + 1) / bands);
        if (begin < end)
            work(b, begin, end);
    });
}
