#pragma once
// Threads kept for the process, so that parallel work does not pay for
// creating threads on every call: a multislice step runs three passes, a
// potential two transforms. One run at a time uses them (the caller takes
// Busy() first, with try_lock); work that runs inside one of the pool's jobs
// is nested and runs where it is.
#include <condition_variable>
#include <functional>
#include <mutex>

class TWorkerPool {
public:
    static TWorkerPool& Instance();
    // True on a thread that is running a job of the pool, or waiting in Run.
    static bool InsideJob();

    std::mutex& Busy() { return fBusy; }

    // Offers job to `workers` kept threads (the caller must hold Busy()).
    // callerWorks: the calling thread runs job as well; when its own call
    // returns no further worker joins, and Run waits for those that did (the
    // job shares out its work itself). Otherwise Run waits until every one
    // of the workers has run job, calling report every 50 ms meanwhile.
    void Run(int workers, const std::function<void()>& job, bool callerWorks, const std::function<void()>& report);

private:
    TWorkerPool() = default;
    void Work();

    std::mutex fBusy;
    std::mutex fLock;
    std::condition_variable fStart, fFinished;
    int fThreads = 0;
    const std::function<void()>* fJob = nullptr;
    int fSeats = 0;      // workers that may still join the current job
    int fActive = 0;     // workers running it
    int fDone = 0;       // workers that ran it
    unsigned long long fGeneration = 0;
};
