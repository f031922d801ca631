#pragma once
// The benchmarks' own threads for the limits they hold the engine to: kept
// threads that take work items in turn from a counter (the kind of threads
// the engine runs its blocks and positions on), and FFTW's multi-threaded
// plans executed on them through FFTW's thread callback, instead of the
// threads of FFTW's own back-end or of OpenMP. Like the engine's, an idle
// thread looks out for the next run for 50 us before it sleeps, and the
// caller for the last items' end. Nothing here is the engine's code; plans
// are made under the program's planner lock only because FFTW's planner is
// not thread-safe.
#include <fftw3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "image/FFTPlans.h"

class TBenchPool {
public:
    static TBenchPool& Instance()
    {
        static TBenchPool* pool = new TBenchPool;  // never destroyed: idle threads wait on it at exit
        return *pool;
    }

    // body(i) for i in [0, count) on `threads` threads, the caller one of them.
    void Run(int count, int threads, const std::function<void(int)>& body)
    {
        std::lock_guard<std::mutex> one(fRunLock);
        const int helpers = std::max(0, std::min(threads, count) - 1);
        {
            std::lock_guard<std::mutex> g(fLock);
            while (int(fThreads.size()) < helpers)
                fThreads.emplace_back([this] { Work(); });
            fBody = &body;
            fCount = count;
            fNext = 0;
            fDone = 0;
            fSeats = helpers;
            ++fGeneration;
            fPublished.store(fGeneration, std::memory_order_release);
        }
        fStart.notify_all();
        Take();
        Spin([&] { return fDone.load() == fCount && fBusy.load() == 0; });
        std::unique_lock<std::mutex> g(fLock);
        fEnded.wait(g, [&] { return fDone == fCount && fBusy == 0; });
        fBody = nullptr;
        fSeats = 0;  // a thread that wakes late finds nothing to join
    }

private:
    static void Pause()
    {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
        __builtin_ia32_pause();
#else
        std::this_thread::yield();
#endif
    }
    template <class Ready>
    static void Spin(Ready ready)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::microseconds(50);
        while (!ready() && std::chrono::steady_clock::now() < end)
            for (int i = 0; i < 64 && !ready(); ++i)
                Pause();
    }
    static void LockSpinning(std::unique_lock<std::mutex>& g)
    {
        for (int i = 0; i < 256; ++i) {
            if (g.try_lock())
                return;
            Pause();
        }
        g.lock();
    }

    void Take()
    {
        for (int i = fNext.fetch_add(1); i < fCount; i = fNext.fetch_add(1)) {
            (*fBody)(i);
            if (fDone.fetch_add(1) + 1 == fCount) {
                std::lock_guard<std::mutex> g(fLock); // the waiter checks under it: no lost wake-up
                fEnded.notify_all();
            }
        }
    }
    void Work()
    {
        unsigned long long seen = 0;
        std::unique_lock<std::mutex> g(fLock);
        for (;;) {
            if (fGeneration == seen) {
                g.unlock();
                Spin([&] { return fPublished.load(std::memory_order_acquire) != seen; });
                LockSpinning(g);
                fStart.wait(g, [&] { return fGeneration != seen; });
            }
            seen = fGeneration;
            if (fSeats <= 0)
                continue;
            --fSeats;
            ++fBusy;
            g.unlock();
            Take();
            LockSpinning(g);
            if (--fBusy == 0)
                fEnded.notify_all();
        }
    }

    std::mutex fRunLock, fLock;
    std::condition_variable fStart, fEnded;
    std::vector<std::thread> fThreads;
    const std::function<void(int)>* fBody = nullptr;
    int fCount = 0, fSeats = 0;
    std::atomic<int> fBusy{0}, fDone{0}; // changed under fLock, read without it while spinning
    std::atomic<int> fNext{0};
    unsigned long long fGeneration = 0;
    std::atomic<unsigned long long> fPublished{0}; // fGeneration, read without the lock
};

// While it lives, FFTW's multi-threaded plans run their parallel loops on
// TBenchPool with `threads` threads.
class TBenchFFTWThreads {
public:
    explicit TBenchFFTWThreads(int threads) : fThreads(threads)
    {
        fftwf_threads_set_callback(&TBenchFFTWThreads::Loop, this);
    }
    // The program's own loops back on its kept threads.
    ~TBenchFFTWThreads() { RunFFTLoopsOnKeptThreads(); }
    TBenchFFTWThreads(const TBenchFFTWThreads&) = delete;
    TBenchFFTWThreads& operator=(const TBenchFFTWThreads&) = delete;

private:
    static void Loop(void* (*work)(char*), char* jobs, size_t size, int count, void* data)
    {
        auto* self = static_cast<TBenchFFTWThreads*>(data);
        TBenchPool::Instance().Run(count, self->fThreads, [&](int i) { work(jobs + size * size_t(i)); });
    }
    int fThreads;
};

// A measured in-place complex 2D plan of width x height for `threads` threads
// (1: FFTW's plain single-thread plan), for buffers of FFTW's alignment.
inline fftwf_plan BenchFFTPlan(int width, int height, int sign, int threads)
{
    std::lock_guard<std::mutex> planning(FFTPlannerMutex());
    fftwf_complex* scratch = fftwf_alloc_complex(size_t(width) * height);
    if (!scratch)
        return nullptr;
    fftwf_plan_with_nthreads(std::max(1, threads));
    fftwf_plan plan = fftwf_plan_dft_2d(height, width, scratch, scratch, sign < 0 ? FFTW_FORWARD : FFTW_BACKWARD,
                                        FFTW_MEASURE);
    fftwf_plan_with_nthreads(1);
    fftwf_free(scratch);
    return plan;
}

// Measured out-of-place real 2D plans of width x height for `threads`
// threads: sign -1 the real-to-complex transform of a real array into its
// half spectrum (height rows of width / 2 + 1), +1 the complex-to-real
// transform back. Buffers of FFTW's alignment (fftwf_alloc_*).
inline fftwf_plan BenchRealFFTPlan(int width, int height, int sign, int threads)
{
    std::lock_guard<std::mutex> planning(FFTPlannerMutex());
    float* real = fftwf_alloc_real(size_t(width) * height);
    fftwf_complex* half = fftwf_alloc_complex(size_t(width / 2 + 1) * height);
    fftwf_plan plan = nullptr;
    if (real && half) {
        fftwf_plan_with_nthreads(std::max(1, threads));
        plan = sign < 0 ? fftwf_plan_dft_r2c_2d(height, width, real, half, FFTW_MEASURE)
                        : fftwf_plan_dft_c2r_2d(height, width, half, real, FFTW_MEASURE);
        fftwf_plan_with_nthreads(1);
    }
    fftwf_free(real);
    fftwf_free(half);
    return plan;
}

// A real image, its half spectrum and a real image for the way back, for
// the plans above: the forward transform reads `real` (a pattern that stays,
// so that repeated unscaled pairs never overflow), the inverse writes `back`.
struct TBenchRealBuffers {
    float* real = nullptr;
    float* back = nullptr;
    fftwf_complex* half = nullptr;
    TBenchRealBuffers(int width, int height)
        : real(fftwf_alloc_real(size_t(width) * height)), back(fftwf_alloc_real(size_t(width) * height)),
          half(fftwf_alloc_complex(size_t(width / 2 + 1) * height))
    {
        if (real)
            for (size_t i = 0; i < size_t(width) * height; ++i)
                real[i] = float(i % 97) * 0.01f;
    }
    ~TBenchRealBuffers()
    {
        fftwf_free(real);
        fftwf_free(back);
        fftwf_free(half);
    }
    TBenchRealBuffers(const TBenchRealBuffers&) = delete;
    TBenchRealBuffers& operator=(const TBenchRealBuffers&) = delete;
    bool Ok() const { return real && back && half; }
};

inline void DestroyBenchFFTPlan(fftwf_plan plan)
{
    std::lock_guard<std::mutex> planning(FFTPlannerMutex());
    fftwf_destroy_plan(plan);
}
