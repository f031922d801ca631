#pragma once
// One step of a short busy wait: tells the processor this thread spins (it
// lets a sibling hardware thread run and saves power); elsewhere a yield.
#include <thread>

inline void CpuPause()
{
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}
