#pragma once
// The cores this benchmark may run on: those of its affinity mask (taskset),
// which the standard library's count ignores.
#include <sched.h>

#include <algorithm>
#include <thread>

inline int BenchCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    return int(std::max(1u, std::thread::hardware_concurrency()));
}
