#pragma once
// Fits run on helper threads while the caller gathers the next batch: a batch
// is started, the caller goes on, and once it waits it takes fits of the
// batch itself until none is left. With one thread every fit runs in the
// wait. One batch at a time; each fit must touch only its own data.
#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class TFitPipeline {
public:
    // threads: 0 for all cores; the caller counts as one of them.
    explicit TFitPipeline(int threads);
    ~TFitPipeline();
    TFitPipeline(const TFitPipeline&) = delete;
    TFitPipeline& operator=(const TFitPipeline&) = delete;

    int Threads() const { return int(fHelpers.size()) + 1; }
    // fit(i) for i = 0 .. count - 1; the batch before must have been waited for.
    void Start(int count, std::function<void(int)> fit);
    // Returns once every fit of the batch ran; a fit's exception reaches the
    // caller here (the fits not yet begun are skipped).
    void Wait();

private:
    struct TBatch {
        const std::function<void(int)>* fit = nullptr;
        int count = 0, chunk = 1;
    };
    void Help();
    void Work(const TBatch& batch);

    std::vector<std::thread> fHelpers;
    std::mutex fMutex;
    std::condition_variable fWake, fDone;
    std::function<void(int)> fFit;
    TBatch fBatch;
    std::atomic<int> fNext{0};
    unsigned fGeneration = 0;
    int fBusy = 0; // helpers at work on the current batch
    bool fQuit = false;
    std::exception_ptr fError;
};
