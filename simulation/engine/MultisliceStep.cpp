/*
 * Carries a wave through multislice steps by alternating row passes, done in place, with column
 * passes, done in a buffer of each thread. Prepare stores the size and makes the plans; Run and
 * RunSteps first match the row plans to the wave's alignment and then only read them, so the
 * blocks of a pass can share them. Between passes the wave is half transformed, and it is a true
 * spectrum or a real-space wave only at the points where Run and RunSteps hand it out.
 */
#include "simulation/engine/MultisliceStep.h"

#include <algorithm>
#include <atomic>

#include "image/ArrayKernels.h"
#include "simulation/engine/BlockedFFT.h"
#include "core/platform/ParallelBlocks.h"

namespace MultisliceStepHelpers {

// Columns per work item of the column pass. Each block is copied into a
// buffer of its own first: down the wave's columns the rows lie a power of two
// apart and would all fall into the same few cache sets.
constexpr int kColumns = 32;

// The calling thread's column buffer of at least `count` samples; null when
// there is no memory for it. Kept for the thread's life.
fftwf_complex* ColumnBuffer(std::size_t count)
{
    // One buffer per thread, shared by all TMultisliceStep objects that run on it; the destructor
    // frees it when the thread ends.
    struct TBuffer {
        fftwf_complex* data = nullptr;
        std::size_t size = 0;
        ~TBuffer() { fftwf_free(data); }
    };
    thread_local TBuffer buffer;
    // Growing frees before it allocates, so old contents are lost. After a failure size is 0, and
    // the next call tries again.
    if (buffer.size < count) {
        fftwf_free(buffer.data);
        buffer.data = fftwf_alloc_complex(count);
        buffer.size = buffer.data ? count : 0;
    }
    return buffer.data;
}

} // namespace MultisliceStepHelpers

// The row plans are first made for an aligned wave; PlansFor replaces them if the wave turns out
// otherwise.
bool TMultisliceStep::Prepare(int width, int height, QString& error)
{
    fWidth = width;
    fHeight = height;
    if (width > 0 && height > 0 && MakePlans(true))
        return true;
    error = QStringLiteral("No Fourier transform plan for %1 x %2").arg(width).arg(height);
    return false;
}

bool TMultisliceStep::MakePlans(bool aligned)
{
    const int w = fWidth, h = fHeight;
    // The tail is the size of the last block, from 1 to a full block and never 0. For the columns,
    // w = 100 gives 100 - 3 * 32 = 4, and w = 128 gives 128 - 3 * 32 = 32.
    const int rows = std::min(kFFTRowBlock, h), rowTail = h - (h - 1) / kFFTRowBlock * kFFTRowBlock;
    using MultisliceStepHelpers::kColumns;
    const int columns = std::min(kColumns, w), columnTail = w - (w - 1) / kColumns * kColumns;
    fAligned = aligned;
    for (int sign : {-1, +1}) {
        fftwf_plan* row = sign < 0 ? fRowForward : fRowInverse;
        fftwf_plan* column = sign < 0 ? fColumnForward : fColumnInverse;
        row[0] = BlockedFFTPlan(w, rows, 1, w, aligned, sign);
        row[1] = BlockedFFTPlan(w, rowTail, 1, w, aligned, sign);
        // A single row has nothing to transform down its columns.
        column[0] = h > 1 ? BlockedFFTPlan(h, columns, kColumns, 1, true, sign) : nullptr;
        // The stride stays kColumns for a narrower last block too, because ColumnPass lays out
        // every block that way. Column plans may always assume alignment: they run on the buffer
        // from fftwf_alloc_complex, not on the wave.
        column[1] = h > 1 ? BlockedFFTPlan(h, columnTail, kColumns, 1, true, sign) : nullptr;
        if (!row[0] || !row[1] || (h > 1 && (!column[0] || !column[1])))
            return false;
    }
    return true;
}

// FFTW may run a plan on another array only if that array is aligned like the one it was planned
// for, hence the check on each run.
bool TMultisliceStep::PlansFor(const float* wave)
{
    const bool aligned = BlockedFFTAligned(wave, fWidth);
    return aligned == fAligned || MakePlans(aligned);
}

// The order inside a block is the end of one step followed by the start of the next, which lets
// RunSteps join the two. Blocks cover separate rows, so threads never write to the same samples.
void TMultisliceStep::RowPass(float* wave, bool inverse, const float* factor, bool forward, int threads) const
{
    using namespace MultisliceStepHelpers;
    const int w = fWidth, h = fHeight;
    auto* c = reinterpret_cast<fftwf_complex*>(wave);
    const int blocks = (h + kFFTRowBlock - 1) / kFFTRowBlock;
    RunParallelBlocks(blocks, threads, [&](int b) {
        // Counted in complex samples; the float pointers below need twice this offset.
        const std::size_t first = std::size_t(b) * kFFTRowBlock * w;
        const bool last = b == blocks - 1;
        if (inverse)
            fftwf_execute_dft(fRowInverse[last], c + first, c + first);
        if (factor)
            ComplexMultiplyArrays(wave + 2 * first, factor + 2 * first, wave + 2 * first,
                                  std::min(kFFTRowBlock, h - b * kFFTRowBlock) * w);
        if (forward)
            fftwf_execute_dft(fRowForward[last], c + first, c + first);
    });
}

void TMultisliceStep::WarmUpCallingThread() const
{
    using namespace MultisliceStepHelpers;
    const std::size_t samples = std::size_t(fHeight) * kColumns;
    fftwf_complex* block = fHeight > 0 ? ColumnBuffer(samples) : nullptr;
    if (!block)
        return;
    // Zeros give the transforms defined input, and they stay zeros through all of them.
    std::fill_n(&block[0][0], 2 * samples, 0.0f);
    for (int last = 0; last < 2 && fHeight > 1; ++last) {
        if (fColumnForward[last])
            fftwf_execute_dft(fColumnForward[last], block, block);
        if (fColumnInverse[last])
            fftwf_execute_dft(fColumnInverse[last], block, block);
    }
}

bool TMultisliceStep::ColumnPass(float* wave, const float* propagator, bool forward, bool inverse, int threads) const
{
    using namespace MultisliceStepHelpers;
    const int w = fWidth, h = fHeight;
    auto* c = reinterpret_cast<fftwf_complex*>(wave);
    const int blocks = (w + kColumns - 1) / kColumns;
    std::atomic<bool> noMemory{false};
    RunParallelBlocks(blocks, threads, [&](int b) {
        const int x = b * kColumns, count = std::min(kColumns, w - x);
        const bool last = b == blocks - 1;
        fftwf_complex* block = ColumnBuffer(std::size_t(h) * kColumns);
        // The block is skipped while others go on, so the wave ends up with some columns
        // transformed and some not.
        if (!block) {
            noMemory = true;
            return;
        }
        for (int y = 0; y < h; ++y)
            std::copy_n(c[std::size_t(y) * w + x], 2 * count, block[std::size_t(y) * kColumns]);
        // The propagator belongs to the forward half only, so a separate inverse pass does not
        // apply it twice. With a single row it is still applied, just without transforms.
        if (forward) {
            if (h > 1)
                fftwf_execute_dft(fColumnForward[last], block, block);
            for (int y = 0; y < h; ++y)
                ComplexMultiplyArrays(block[std::size_t(y) * kColumns], propagator + 2 * (std::size_t(y) * w + x),
                                      block[std::size_t(y) * kColumns], count);
        }
        if (inverse && h > 1)
            fftwf_execute_dft(fColumnInverse[last], block, block);
        for (int y = 0; y < h; ++y)
            std::copy_n(block[std::size_t(y) * kColumns], 2 * count, c[std::size_t(y) * w + x]);
    });
    return !noMemory;
}

bool TMultisliceStep::Run(float* wave, const float* transmission, const float* propagator, int threads,
                          const std::function<void(const float*)>& spectrum, bool backToRealSpace)
{
    if (!PlansFor(wave))
        return false;
    RowPass(wave, false, transmission, true, threads);
    bool ok = true;
    // The joined column pass never leaves the whole spectrum in the wave, so showing or keeping it
    // takes a separate forward pass.
    if (spectrum || !backToRealSpace) {
        ok = ColumnPass(wave, propagator, true, false, threads);
        if (spectrum && ok)
            spectrum(wave);
        if (backToRealSpace)
            ok = ColumnPass(wave, propagator, false, true, threads) && ok;
    } else {
        ok = ColumnPass(wave, propagator, true, true, threads);
    }
    if (backToRealSpace)
        RowPass(wave, true, nullptr, false, threads);
    return ok;
}

// With count = 3 the passes are one row pass, then a column and a row pass per step: 7 instead of
// 9. Lack of memory does not break the loop; it turns the result into -1 at the end.
int TMultisliceStep::RunSteps(float* wave, int count, const std::function<const float*(int)>& transmission,
                              const float* propagator, int threads, const std::function<bool(int)>& carryOn)
{
    if (!PlansFor(wave))
        return -1;
    if (count <= 0)
        return 0;
    RowPass(wave, false, transmission(0), true, threads);
    bool ok = true;
    for (int k = 0; k < count; ++k) {
        ok = ColumnPass(wave, propagator, true, true, threads) && ok;
        // Back along the rows, and on into the next step while the rows are in cache.
        const bool next = k + 1 < count && (!carryOn || carryOn(k + 1));
        RowPass(wave, true, next ? transmission(k + 1) : nullptr, next, threads);
        if (!next)
            return ok ? k + 1 : -1;
    }
    return ok ? count : -1;
}
