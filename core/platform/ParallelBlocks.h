#pragma once
// Runs independent blocks of work on worker threads (never the event loop):
// the calling thread and the process's kept threads (core/platform/WorkerPool.h) take
// blocks in turn from an atomic counter. threads 0 means all cores; 1 runs on
// the caller, and so does a call nested in a block of another run. When
// another caller has the kept threads, the run makes threads of its own.
#include <atomic>
#include <functional>

int ParallelBlockCount(int threads);
// Returns when every block has run. A set stop flag makes the remaining
// blocks skip; returns false then.
bool RunParallelBlocks(int blocks, int threads, const std::function<void(int)>& body,
                       const std::atomic<bool>* stop = nullptr);
