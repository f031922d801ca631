#include "peaks/FitPipeline.h"

#include <algorithm>

#include "core/platform/ProcessorCount.h"

TFitPipeline::TFitPipeline(int threads)
{
    const int cores = UsableThreadCount();
    const int count = threads <= 0 ? cores : std::min(threads, cores);
    for (int i = 1; i < count; ++i)
        fHelpers.emplace_back([this] { Help(); });
}

TFitPipeline::~TFitPipeline()
{
    {
        std::lock_guard<std::mutex> lock(fMutex);
        fQuit = true;
    }
    fWake.notify_all();
    for (std::thread& t : fHelpers)
        t.join();
}

void TFitPipeline::Start(int count, std::function<void(int)> fit)
{
    {
        // A helper that woke after the last wait may still be looking at the
        // batch before: it finds nothing left, but its batch must stay as it is.
        std::unique_lock<std::mutex> lock(fMutex);
        fDone.wait(lock, [&] { return fBusy == 0; });
        fFit = std::move(fit);
        // Chunks small enough that fits of different lengths even out.
        fBatch = {&fFit, std::max(0, count), std::max(1, count / (Threads() * 16))};
        fNext.store(0);
        fError = nullptr;
        ++fGeneration;
    }
    if (!fHelpers.empty())
        fWake.notify_all();
}

void TFitPipeline::Work(const TBatch& batch)
{
    for (;;) {
        const int first = fNext.fetch_add(batch.chunk);
        if (first >= batch.count)
            return;
        const int end = std::min(batch.count, first + batch.chunk);
        try {
            for (int i = first; i < end; ++i)
                (*batch.fit)(i);
        } catch (...) {
            std::lock_guard<std::mutex> lock(fMutex);
            if (!fError)
                fError = std::current_exception();
            fNext.store(batch.count);
            return;
        }
    }
}

void TFitPipeline::Help()
{
    unsigned seen = 0;
    for (;;) {
        TBatch batch;
        {
            std::unique_lock<std::mutex> lock(fMutex);
            fWake.wait(lock, [&] { return fQuit || fGeneration != seen; });
            if (fQuit)
                return;
            // A helper that wakes late joins whichever batch is current then.
            seen = fGeneration;
            batch = fBatch;
            ++fBusy;
        }
        Work(batch);
        std::lock_guard<std::mutex> lock(fMutex);
        if (--fBusy == 0)
            fDone.notify_all();
    }
}

void TFitPipeline::Wait()
{
    TBatch batch;
    {
        std::lock_guard<std::mutex> lock(fMutex);
        batch = fBatch;
    }
    Work(batch);
    std::unique_lock<std::mutex> lock(fMutex);
    fDone.wait(lock, [&] { return fBusy == 0; });
    if (fError) {
        std::exception_ptr error = fError;
        fError = nullptr;
        fBatch.count = 0;
        std::rethrow_exception(error);
    }
}
