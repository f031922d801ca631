#pragma once
// Fourier-transform plans shared by the whole program.
//
// The FFT library allows only plan execution to run on several threads at
// once; making and destroying plans goes through one process-wide lock
// (FFTPlannerMutex). Plans for in-place single-precision complex transforms
// are kept in a cache keyed by size, direction and buffer alignment, made
// once and then run on any buffer of that layout with fftwf_execute_dft.
//
// Measuring a plan costs seconds per size. By default a new size therefore
// gets an estimated plan at once, and one background thread measures a
// better plan (on a scratch buffer, never on the caller's data) and swaps it
// into the cache for later calls. Both plans compute the same transform; only
// the speed differs. Plans known from saved planner knowledge (FFTWisdom.h)
// are measured-quality from the first call.
#include <fftw3.h>
#include <functional>
#include <mutex>

#include <QString>

// How hard the planner searches. Estimate plans instantly; Measure times
// candidate algorithms in the calling thread (seconds per size, much faster
// transforms after); Patient searches longer still. Background: estimate
// first, measure on the background thread (what the program runs with).
enum class FFTRigor { Estimate, Measure, Patient, Background };

// Process-wide; applies to plans made after the call. The initial value is
// Background; test programs choose Estimate, benchmarks of steady speed
// Measure.
void SetFFTPlanningRigor(FFTRigor rigor);
FFTRigor FFTPlanningRigor();

// The one lock around every plan creation and destruction in the program.
// Code that calls the FFT library's planner itself must hold it. The
// background thread holds it only while planning, never while a transform
// runs.
// Its first call also sets up the library's own threads (InitFFTThreadsLocked).
std::mutex& FFTPlannerMutex();

// Sets up the library's own threads, which threaded plans need. Saved
// knowledge imports only into a library set up as the one that exported it,
// so this is done before the first plan or wisdom of a run, whether the run
// will use threads or not. Repeated calls do nothing more. The caller holds
// FFTPlannerMutex(). False when the library has no threads.
bool InitFFTThreadsLocked();

// Makes the library's threaded plans run their parallel loops on the
// process's kept worker threads (core/platform/WorkerPool.h), as every band
// loop does, instead of on a second set of threads of the library's own:
// two sets of threads for the same cores wake and wait on each other. A loop
// started inside a band runs on that band's thread. InitFFTThreadsLocked
// does this; code that gave the loops to other threads calls it to give
// them back.
void RunFFTLoopsOnKeptThreads();

// Cached plan for an in-place complex transform of width x height
// (height 1: one-dimensional of length width); sign -1 forward, +1 inverse.
// `aligned` says whether the buffers it will run on have the library's
// alignment (fftwf_alignment_of(buffer) == 0). The plan stays owned by the
// cache and stays valid until ClearFFTPlanCache, also after a measured plan
// has replaced it for later calls: never destroy it. Returns null for
// invalid sizes.
fftwf_plan CachedFFTPlan(int width, int height, int sign, bool aligned = true);

// A plan the caller owns (for the array operations that take a plan):
// made under the lock on a scratch buffer, for aligned in-place buffers.
// With Background rigor it is the cache's best plan so far re-made from the
// planner's knowledge, and the size is queued for measuring.
// Release it with DestroyFFTPlan.
fftwf_plan CreateFFTPlan(int width, int height, int sign);
void DestroyFFTPlan(fftwf_plan plan);

// Destroys every cached plan and drops queued measurements. Only while no
// transform is running.
void ClearFFTPlanCache();

// What the cache holds: plans still estimated (a better one queued or being
// measured), plans final (measured, or estimated under Estimate rigor), and
// measurements waiting or running.
struct TFFTPlanCounts {
    int provisional = 0;
    int final = 0;
    int pending = 0;
};
TFFTPlanCounts FFTPlanCounts();

// Blocks until no measurement is queued or running (tests, benchmarks).
void WaitForBackgroundFFTPlanning();
// Queues another planner's measurement on the background thread: run after
// the same quiet spell, with the planner mutex held; it returns whether the
// planner's knowledge grew (then saved). Dropped by ClearFFTPlanCache and
// StopBackgroundFFTPlanning.
void QueueFFTMeasurement(std::function<bool()> measure);
// Another planner's plan by the program's rigor, with the planner mutex held:
// make(flags) makes it (null on failure), keep(plan) puts it where its
// callers find it. Under Background a plan the saved knowledge holds is made
// at once; any other is estimated at once and measured on the background
// thread, whose plan keep() then puts in its place (the estimated plan is
// never destroyed: a transform may still run it). Measured and patient plans
// made at once are noted for saving. Returns the plan made now.
fftwf_plan PlanByRigorLocked(const std::function<fftwf_plan(unsigned flags)>& make,
                             const std::function<void(fftwf_plan)>& keep);
// Drops queued measurements and waits at most timeoutMs for the running one
// (program exit). Returns true when the background thread is idle. Later
// plans queue measurements again.
bool StopBackgroundFFTPlanning(int timeoutMs);

// Planner knowledge kept between runs; the caller chooses the file. Loading
// checks the file first (FFTWisdom.h) and ignores one that is damaged.
bool SaveFFTWisdom(const QString& path);
bool LoadFFTWisdom(const QString& path);

// Bare interleaved complex buffers of width x height pairs, in place,
// unscaled (height 1: one-dimensional transform of length width).
void ForwardFFTOfBuffer(float* data, int width, int height);
void InverseFFTOfBuffer(float* data, int width, int height);
// direction -1 forward, anything else inverse; returns true.
bool TransformBuffer(float* data, int width, int height, int direction);
// Runs the caller's plan in place on the buffer.
void ExecutePlanOnBuffer(float* data, fftwf_plan plan);
