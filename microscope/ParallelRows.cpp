/*
 * Divides a row range into consecutive blocks and maps a callback over them, blocking until the
 * last is done. Several threads may call the same fn at once, so it must not share unguarded
 * state.
 */
#include "microscope/ParallelRows.h"

#include "core/platform/ProcessorCount.h"

#include <QtConcurrent/QtConcurrentMap>
#include <algorithm>
#include <cstdint>
#include <vector>

void RunRowBlocks(int rows, const std::function<void(int begin, int end)>& fn, int minRowsPerBlock)
{
    if (rows <= 0)
        return;
    const int threads = UsableThreadCount();
    minRowsPerBlock = std::max(1, minRowsPerBlock);
    if (threads == 1 || rows < 2 * minRowsPerBlock) {
        fn(0, rows);
        return;
    }
    // A few blocks per thread even out rows of unequal cost.
    const int blocks = std::min(rows / minRowsPerBlock, threads * 4);
    std::vector<std::pair<int, int>> ranges;
    ranges.reserve(std::size_t(blocks));
    // The 64-bit product avoids overflow. 100 rows in 12 blocks give 0-8, 8-16, 16-25 and so on,
    // without gap or overlap.
    for (int b = 0; b < blocks; ++b)
        ranges.emplace_back(int(std::int64_t(rows) * b / blocks), int(std::int64_t(rows) * (b + 1) / blocks));
    QtConcurrent::blockingMap(ranges, [&fn](const std::pair<int, int>& r) { fn(r.first, r.second); });
}
