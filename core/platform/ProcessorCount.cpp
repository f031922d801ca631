#include "core/platform/ProcessorCount.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>

#include <QCoreApplication>
#include <QThreadPool>

#if defined(__linux__)
#include <sched.h>
#elif defined(__FreeBSD__) || defined(__DragonFly__)
#include <sys/param.h>
#include <sys/cpuset.h>
#elif defined(__APPLE__)
#include <sys/sysctl.h>
#include <sys/types.h>
#elif defined(_WIN32)
#include <bitset>
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace {

int AffinityProcessorCount()
{
#if defined(__linux__)
    // The set is asked for at the kernel's size: a fixed cpu_set_t holds 1024
    // processors and the call fails (EINVAL) on larger machines, which must
    // not fall back to counting processors this process may not use.
    for (int processors = CPU_SETSIZE; processors <= (1 << 20); processors *= 2) {
        cpu_set_t* set = CPU_ALLOC(processors);
        if (!set)
            break;
        const std::size_t size = CPU_ALLOC_SIZE(processors);
        CPU_ZERO_S(size, set);
        const bool read = sched_getaffinity(0, size, set) == 0;
        const bool tooSmall = !read && errno == EINVAL;
        const int n = read ? CPU_COUNT_S(size, set) : 0;
        CPU_FREE(set);
        if (n > 0)
            return n;
        if (!tooSmall)
            break;
    }
    return 1; // the set could not be read: one thread, never the whole machine
#elif defined(_WIN32)
    // The process's mask within its processor group. A process spread over
    // several groups reports an empty mask and may run on every active one.
    DWORD_PTR processMask = 0, systemMask = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &processMask, &systemMask))
        return 1;
    if (processMask != 0)
        return int(std::bitset<sizeof(DWORD_PTR) * 8>(processMask).count());
    return int(std::max<DWORD>(1, GetActiveProcessorCount(ALL_PROCESSOR_GROUPS)));
#elif defined(__FreeBSD__) || defined(__DragonFly__)
    // The process's CPU set (cpuset, jails, a scheduler's job).
    cpuset_t set;
    CPU_ZERO(&set);
    if (cpuset_getaffinity(CPU_LEVEL_WHICH, CPU_WHICH_PID, -1, sizeof(set), &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0)
            return n;
    }
    return 1;
#elif defined(__APPLE__)
    // macOS gives a process no processor set of its own: it may run on every
    // active processor (processors switched off are not counted).
    int active = 0;
    std::size_t size = sizeof(active);
    if (sysctlbyname("hw.activecpu", &active, &size, nullptr, 0) == 0 && active > 0)
        return active;
    return 1;
#else
    // A system whose processor set this code cannot read: one thread rather
    // than the whole machine; QUOREL_THREADS sets the count.
    return 1;
#endif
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
