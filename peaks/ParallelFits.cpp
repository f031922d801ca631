/*
 * Splits the fits into contiguous index ranges and maps them over a thread pool, returning only
 * when all are done; a single worker or fit stays on the calling thread.
 */
#include "peaks/ParallelFits.h"

#include "core/platform/ProcessorCount.h"

#include <algorithm>
#include <vector>

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

void RunFitsInParallel(int count, int threads, const std::function<void(int)>& fit)
{
    if (count <= 0)
        return;
    const int cores = UsableThreadCount();
    const int workers = threads <= 0 ? cores : std::min(threads, cores);
    if (workers == 1 || count == 1) {
        for (int i = 0; i < count; ++i)
            fit(i);
        return;
    }
    // A few chunks per worker even out fits of different lengths.
    const int chunks = std::min(count, workers * 8);
    // Ten fits in 4 chunks start at 0, 2, 5 and 7; the 64-bit product cannot overflow.
    std::vector<std::pair<int, int>> ranges;
    for (int c = 0; c < chunks; ++c)
        ranges.push_back({int(std::int64_t(count) * c / chunks), int(std::int64_t(count) * (c + 1) / chunks)});
    const auto run = [&fit](const std::pair<int, int>& r) {
        for (int i = r.first; i < r.second; ++i)
            fit(i);
    };
    if (workers == cores) {
        QtConcurrent::blockingMap(QThreadPool::globalInstance(), ranges, run);
        return;
    }
    // A private pool limits the workers without changing the global pool.
    QThreadPool pool;
    pool.setMaxThreadCount(workers);
    QtConcurrent::blockingMap(&pool, ranges, run);
}
