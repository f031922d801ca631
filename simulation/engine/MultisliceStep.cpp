#include "simulation/engine/MultisliceStep.h"

#include <algorithm>
#include <atomic>

#include "simulation/engine/BlockedFFT.h"
#include "simulation/engine/ParallelBlocks.h"

namespace MultisliceStepHelpers {

// a *= b over count complex samples.
inline void MultiplyComplex(float* a, const float* b, int count)
{
    for (int i = 0; i < count; ++i) {
        const float ar = a[2 * i], ai = a[2 * i + 1];
        const float br = b[2 * i], bi = b[2 * i + 1];
        a[2 * i] = ar * br - ai * bi;
        a[2 * i + 1] = ar * bi + ai * br;
    }
}

// Columns per work item of the column pass. Each block is copied into a
// buffer of its own first: down the wave's columns the rows lie a power of two
// apart and would all fall into the same few cache sets.
constexpr int kColumns = 32;

// The calling thread's column buffer of at least `count` samples; null when
// there is no memory for it. Kept for the thread's life.
fftwf_complex* ColumnBuffer(std::size_t count)
{
    struct TBuffer {
        fftwf_complex* data = nullptr;
        std::size_t size = 0;
        ~TBuffer() { fftwf_free(data); }
    };
    thread_local TBuffer buffer;
    if (buffer.size < count) {
        fftwf_free(buffer.data);
        buffer.data = fftwf_alloc_complex(count);
        buffer.size = buffer.data ? count : 0;
    }
    return buffer.data;
}

} // namespace MultisliceStepHelpers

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
        column[1] = h > 1 ? BlockedFFTPlan(h, columnTail, kColumns, 1, true, sign) : nullptr;
        if (!row[0] || !row[1] || (h > 1 && (!column[0] || !column[1])))
            return false;
    }
    return true;
}

bool TMultisliceStep::Run(float* wave, const float* transmission, const float* propagator, int threads,
                          const std::function<void(const float*)>& spectrum, bool backToRealSpace)
{
    using namespace MultisliceStepHelpers;
    const int w = fWidth, h = fHeight;
    if (const bool aligned = BlockedFFTAligned(wave, w); aligned != fAligned && !MakePlans(aligned))
        return false;
    auto* c = reinterpret_cast<fftwf_complex*>(wave);
    const int rowBlocks = (h + kFFTRowBlock - 1) / kFFTRowBlock;
    const int columnBlocks = (w + kColumns - 1) / kColumns;
    auto rowPass = [&](const fftwf_plan* plans, const float* factor) {
        return RunParallelBlocks(rowBlocks, threads, [&](int b) {
            const std::size_t first = std::size_t(b) * kFFTRowBlock * w;
            if (factor)
                MultiplyComplex(wave + 2 * first, factor + 2 * first, std::min(kFFTRowBlock, h - b * kFFTRowBlock) * w);
            fftwf_execute_dft(plans[b == rowBlocks - 1], c + first, c + first);
        });
    };
    // Forward down the columns and the propagator, and (inverse) back up them.
    std::atomic<bool> noMemory{false};
    auto columnPass = [&](bool forward, bool inverse) {
        RunParallelBlocks(columnBlocks, threads, [&](int b) {
            const int x = b * kColumns, count = std::min(kColumns, w - x);
            const bool last = b == columnBlocks - 1;
            fftwf_complex* block = ColumnBuffer(std::size_t(h) * kColumns);
            if (!block) {
                noMemory = true;
                return;
            }
            for (int y = 0; y < h; ++y)
                std::copy_n(c[std::size_t(y) * w + x], 2 * count, block[std::size_t(y) * kColumns]);
            if (forward) {
                if (h > 1)
                    fftwf_execute_dft(fColumnForward[last], block, block);
                for (int y = 0; y < h; ++y)
                    MultiplyComplex(block[std::size_t(y) * kColumns], propagator + 2 * (std::size_t(y) * w + x), count);
            }
            if (inverse && h > 1)
                fftwf_execute_dft(fColumnInverse[last], block, block);
            for (int y = 0; y < h; ++y)
                std::copy_n(block[std::size_t(y) * kColumns], 2 * count, c[std::size_t(y) * w + x]);
        });
    };
    rowPass(fRowForward, transmission);
    if (spectrum || !backToRealSpace) {
        columnPass(true, false);
        if (spectrum && !noMemory)
            spectrum(wave);
        if (backToRealSpace)
            columnPass(false, true);
    } else {
        columnPass(true, true);
    }
    if (backToRealSpace)
        rowPass(fRowInverse, nullptr);
    return !noMemory;
}
