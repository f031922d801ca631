#pragma once
// Threads kept for the process, so that parallel work does not pay for
// creating threads on every call: a multislice step runs three passes, a
// potential two transforms. One run at a time offers them work; a run that
// finds them taken (another caller, or a body that itself runs blocks) makes
// threads of its own.
#include <atomic>
#include <functional>

// True on a thread that is running blocks of a run (a kept thread, or the
// caller of a run that works too).
bool InsideWorkerRun();

// Makes the kept threads, up to `threads` of them, without giving them work
// (a warm-up): the pool is never taken by it, so a run that starts meanwhile
// waits a moment for the threads instead of making threads of its own.
void StartKeptThreads(int threads);

// Runs body(b) for b in [0, blocks) on `threads` threads: the kept ones and,
// with callerWorks, the calling thread as one of them; blocks are taken in
// turn. A set stop flag makes the remaining blocks skip, and so does a block
// that throws: its exception reaches the caller once no block is running.
// Without callerWorks the calling thread only waits, calling progress(blocks
// run) every 50 ms (it never runs the event loop). Returns when no block is
// left running; a thread that woke too late finds nothing to do and never
// holds the caller up. Returns the number of blocks that ran.
int RunBlocksOnWorkers(int blocks, int threads, bool callerWorks, const std::function<void(int)>& body,
                       const std::atomic<bool>* stop, const std::function<void(int)>& progress = {});
