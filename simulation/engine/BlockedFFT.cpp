/*
 * Performs an unscaled, in-place inverse 2D Fourier transform of interleaved complex floats, as
 * batches of rows followed by batches of columns. The caller's runner executes the numbered
 * blocks, while the plans come from a process-wide store keyed by layout, alignment and sign. A
 * missing plan is made under the planner mutex on first use, or ahead of time through the prepare
 * function, and a plan that cannot be made turns the result into false.
 */
#include "simulation/engine/BlockedFFT.h"

#include <fftw3.h>

#include <algorithm>
#include <mutex>
#include <tuple>

#include "image/FFTPlans.h"
#include "simulation/engine/KeptFFTPlans.h"

namespace BlockedFFTPlans {

// Key: length, count, stride, distance, aligned, sign.
using Key = std::tuple<int, int, int, int, bool, int>;

TKeptFFTPlans<Key>& Plans()
{
    // Never destroyed: the plans must outlive every thread that may still run them.
    static auto* plans = new TKeptFFTPlans<Key>;
    return *plans;
}

// Made on a scratch buffer spanning the layout, with the planner mutex held.
fftwf_plan MakeLocked(const Key& key, unsigned flags)
{
    const auto [length, count, stride, distance, aligned, sign] = key;
    // Index of the last element touched, plus one: rows of 8 in a batch of 4 give 7 + 24 + 1 = 32.
    const std::size_t span = std::size_t(length - 1) * stride + std::size_t(count - 1) * distance + 1;
    fftwf_complex* scratch = fftwf_alloc_complex(span);
    if (!scratch)
        return nullptr;
    // Without this flag FFTW may only run the plan on arrays aligned like the scratch buffer.
    if (!aligned)
        flags |= FFTW_UNALIGNED;
    int n = length;
    fftwf_plan plan = fftwf_plan_many_dft(1, &n, count, scratch, nullptr, stride, distance, scratch, nullptr, stride,
                                          distance, sign < 0 ? FFTW_FORWARD : FFTW_BACKWARD, flags);
    fftwf_free(scratch);
    return plan;
}

} // namespace BlockedFFTPlans

fftwf_plan BlockedFFTPlan(int length, int count, int stride, int distance, bool aligned, int sign)
{
    using namespace BlockedFFTPlans;
    const Key key{length, count, stride, distance, aligned, sign};
    if (fftwf_plan known = Plans().Find(key))
        return known;
    // FFTW's planner is not thread-safe; the lookup above stays outside this lock so that known
    // plans don't wait for planning.
    std::lock_guard<std::mutex> lock(FFTPlannerMutex());
    if (fftwf_plan known = Plans().Find(key))  // made by another thread meanwhile
        return known;
    return PlanByRigorLocked([key](unsigned flags) { return MakeLocked(key, flags); },
                             [key](fftwf_plan plan) { Plans().Keep(key, plan); });
}

bool BlockedFFTAligned(const float* data, int width)
{
    // Every block start keeps the library's alignment only when rows are whole 64-byte lines.
    return fftwf_alignment_of(const_cast<float*>(data)) == 0 && width % 8 == 0;
}

bool BlockedInversePlans(int width, int height, bool aligned, TBlockedInversePlans& p)
{
    constexpr int kRowBlock = kFFTRowBlock, kColumnBlock = kFFTColumnBlock;
    const int rowBlocks = (height + kRowBlock - 1) / kRowBlock;
    // Between 1 and a full block: with blocks of 8, a height of 20 gives 3 blocks and a tail of 4,
    // and 16 gives 2 blocks and a tail of 8.
    const int rowTail = height - (rowBlocks - 1) * kRowBlock;
    const int columnBlocks = (width + kColumnBlock - 1) / kColumnBlock;
    const int columnTail = width - (columnBlocks - 1) * kColumnBlock;
    p.row = BlockedFFTPlan(width, std::min(kRowBlock, height), 1, width, aligned, +1);
    p.rowTail = BlockedFFTPlan(width, rowTail, 1, width, aligned, +1);
    p.column = height > 1 ? BlockedFFTPlan(height, std::min(kColumnBlock, width), width, 1, aligned, +1) : nullptr;
    p.columnTail = height > 1 ? BlockedFFTPlan(height, columnTail, width, 1, aligned, +1) : nullptr;
    return p.row && p.rowTail && (height == 1 || (p.column && p.columnTail));
}

bool PrepareBlockedInverseFFT(int width, int height)
{
    TBlockedInversePlans plans;
    // Assumes an aligned buffer when the width allows it; an unaligned one then gets its own plans
    // at its first transform.
    return width > 0 && height > 0 && BlockedInversePlans(width, height, width % 8 == 0, plans);
}

bool BlockedInverseFFT(float* data, int width, int height, const TBlockRunner& run)
{
    if (width <= 0 || height <= 0)
        return false;
    const bool aligned = BlockedFFTAligned(data, width);
    constexpr int kRowBlock = kFFTRowBlock, kColumnBlock = kFFTColumnBlock;
    auto* c = reinterpret_cast<fftwf_complex*>(data);
    TBlockedInversePlans plans;
    if (!BlockedInversePlans(width, height, aligned, plans))
        return false;
    const int rowBlocks = (height + kRowBlock - 1) / kRowBlock;
    const int columnBlocks = (width + kColumnBlock - 1) / kColumnBlock;

    const bool rowsDone = run(rowBlocks, [&](int b) {
        fftwf_complex* p = c + std::size_t(b) * kRowBlock * width;
        fftwf_execute_dft(b == rowBlocks - 1 ? plans.rowTail : plans.row, p, p);
    });
    // Each column crosses all rows, so no column block may start until the runner has finished
    // every row block; after a failure data may be partly transformed.
    if (!rowsDone)
        return false;
    if (height == 1)
        return true;
    return run(columnBlocks, [&](int b) {
        // Column blocks start side by side in the first row; the plan's stride of width walks
        // down.
        fftwf_complex* p = c + std::size_t(b) * kColumnBlock;
        fftwf_execute_dft(b == columnBlocks - 1 ? plans.columnTail : plans.column, p, p);
    });
}
