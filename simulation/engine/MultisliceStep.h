#pragma once
// One multislice step on an interleaved complex wave in place: wave x
// transmission, forward transform, x propagator, inverse transform (the
// propagator carries the 1/(w h) of the unnormalised inverse).
//
// The 2D transforms are done as one-dimensional transforms over blocks of
// rows and blocks of columns, and each product is made on a block while its
// transform has it in cache: a step is three passes over the wave (rows:
// product, forward; columns: forward, product, inverse; rows: inverse)
// instead of six, and steps in a row share their row passes. The blocks run
// on the kept worker threads and never depend on the thread count, so every
// thread count gives the same numbers.
#include <functional>

#include <QString>

#include <fftw3.h>

class TMultisliceStep {
public:
    // Plans for width x height waves; false with a message when none can be made.
    bool Prepare(int width, int height, QString& error);

    // wave (real space) through one slice; threads 0 means all cores.
    // spectrum, when set, sees the wave in reciprocal space (Fourier order)
    // after the propagator. backToRealSpace false leaves it there. False when
    // no plan fits the wave's alignment (the wave untouched) or there was no
    // memory for a thread's column buffer (the wave spoilt).
    bool Run(float* wave, const float* transmission, const float* propagator, int threads,
             const std::function<void(const float*)>& spectrum = {}, bool backToRealSpace = true);

    // `count` steps in a row, step k (0-based) through transmission(k);
    // between two steps the inverse row transforms, the next product and the
    // forward row transforms are one pass (two passes per step instead of
    // three), with the same numbers as single steps. After step k (1-based)
    // carryOn(k), when given, says whether to go on. The wave is in real
    // space after the last step run. Returns the steps run; -1 as Run's false.
    int RunSteps(float* wave, int count, const std::function<const float*(int)>& transmission,
                 const float* propagator, int threads, const std::function<bool(int)>& carryOn = {});

    // What the calling thread's first column pass would meet, met now: its
    // column buffer made and written, and the column transforms run once on
    // it (the library's own buffers come from the thread's memory too). For
    // a warm-up that visits every kept thread; needs Prepare first.
    void WarmUpCallingThread() const;

private:
    bool MakePlans(bool aligned);
    bool PlansFor(const float* wave);
    // Row blocks: inverse transforms, x factor (when given), forward transforms.
    void RowPass(float* wave, bool inverse, const float* factor, bool forward, int threads) const;
    // Column blocks: forward transforms and x propagator, then inverse
    // transforms; false without memory for a thread's column buffer.
    bool ColumnPass(float* wave, const float* propagator, bool forward, bool inverse, int threads) const;

    int fWidth = 0, fHeight = 0;
    bool fAligned = true;
    // [0] full block, [1] the last block; forward and inverse.
    fftwf_plan fRowForward[2] = {}, fRowInverse[2] = {}, fColumnForward[2] = {}, fColumnInverse[2] = {};
};
