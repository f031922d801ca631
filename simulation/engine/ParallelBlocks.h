#pragma once
// Runs independent blocks of work on worker threads (std::thread, never the
// event loop): block i of n goes to one thread, blocks are taken in turn
// from an atomic counter. threads 0 means all cores; 1 runs on the caller.
#include <atomic>
#include <functional>

int ParallelBlockCount(int threads);
// Returns when every block has run. A set stop flag makes the remaining
// blocks skip; returns false then.
bool RunParallelBlocks(int blocks, int threads, const std::function<void(int)>& body,
                       const std::atomic<bool>* stop = nullptr);
