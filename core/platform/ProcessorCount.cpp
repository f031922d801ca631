#include "core/platform/ProcessorCount.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <thread>

#include <QCoreApplication>
#include <QThreadPool>

#if defined(__linux__)
#include <sched.h>
#endif

namespace {

int AffinityProcessorCount()
{
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0)
            return n;
    }
#endif
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

} // namespace

int UsableThreadCountFrom(int affinityCount, const char* override)
{
    const int fallback = std::max(1, affinityCount);
    if (!override || !*override)
        return fallback;
    errno = 0;
    char* end = nullptr;
    const long n = std::strtol(override, &end, 10);
    if (errno != 0 || end == override || *end != '\0' || n < 1)
        return fallback;
    return int(std::min<long>(n, 4096));
}

int UsableThreadCount()
{
    static const int count = UsableThreadCountFrom(AffinityProcessorCount(), std::getenv("QUOREL_THREADS"));
    return count;
}

void SizeGlobalThreadPool()
{
    QThreadPool::globalInstance()->setMaxThreadCount(UsableThreadCount());
}

// Every process with an application object (the program, tests, batch runs)
// gets the pool sized before its first parallel map.
Q_COREAPP_STARTUP_FUNCTION(SizeGlobalThreadPool)
