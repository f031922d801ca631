#pragma once
// Runs count independent fits, fit(i) for i = 0 .. count - 1, on `threads`
// threads (0 = all cores, 1 = the calling thread only). Each fit must touch
// only its own data; the caller gathers before and judges after, in order.
#include <functional>

void RunFitsInParallel(int count, int threads, const std::function<void(int)>& fit);
