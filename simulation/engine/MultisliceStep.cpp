#include "simulation/engine/MultisliceStep.h"

#include <algorithm>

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
    const int columns = std::min(kFFTColumnBlock, w), columnTail = w - (w - 1) / kFFTColumnBlock * kFFTColumnBlock;
    fAligned = aligned;
    for (int sign : {-1, +1}) {
        fftwf_plan* row = sign < 0 ? fRowForward : fRowInverse;
        fftwf_plan* column = sign < 0 ? fColumnForward : fColumnInverse;
        row[0] = BlockedFFTPlan(w, rows, 1, w, aligned, sign);
        row[1] = BlockedFFTPlan(w, rowTail, 1, w, aligned, sign);
        // A single row has nothing to transform down its columns.
        column[0] = h > 1 ? BlockedFFTPlan(h, columns, w, 1, aligned, sign) : nullptr;
        column[1] = h > 1 ? BlockedFFTPlan(h, columnTail, w, 1, aligned, sign) : nullptr;
        if (!row[0] || !row[1] || (h > 1 && (!column[0] || !column[1])))
            return false;
    }
    return true;
}

bool TMultisliceStep::Run(float* wave, const float* transmission, const float* propagator, int threads,
                          const std::function<void(const float*)>& spectrum, bool backToRealSpace)
{
    using MultisliceStepHelpers::MultiplyComplex;
    const int w = fWidth, h = fHeight;
    if (const bool aligned = BlockedFFTAligned(wave, w); aligned != fAligned && !MakePlans(aligned))
        return false;
    auto* c = reinterpret_cast<fftwf_complex*>(wave);
    const int rowBlocks = (h + kFFTRowBlock - 1) / kFFTRowBlock;
    const int columnBlocks = (w + kFFTColumnBlock - 1) / kFFTColumnBlock;
    auto rowPass = [&](const fftwf_plan* plans, const float* factor) {
        RunParallelBlocks(rowBlocks, threads, [&](int b) {
            const std::size_t first = std::size_t(b) * kFFTRowBlock * w;
            if (factor)
                MultiplyComplex(wave + 2 * first, factor + 2 * first, std::min(kFFTRowBlock, h - b * kFFTRowBlock) * w);
            fftwf_execute_dft(plans[b == rowBlocks - 1], c + first, c + first);
        });
    };
    // Forward down the columns, the propagator, and (inverse) back up them.
    auto columnPass = [&](bool forward, bool inverse) {
        RunParallelBlocks(columnBlocks, threads, [&](int b) {
            const int x = b * kFFTColumnBlock, count = std::min(kFFTColumnBlock, w - x);
            const bool last = b == columnBlocks - 1;
            if (forward) {
                if (h > 1)
                    fftwf_execute_dft(fColumnForward[last], c + x, c + x);
                for (int y = 0; y < h; ++y) {
                    const std::size_t i = std::size_t(y) * w + x;
                    MultiplyComplex(wave + 2 * i, propagator + 2 * i, count);
                }
            }
            if (inverse && h > 1)
                fftwf_execute_dft(fColumnInverse[last], c + x, c + x);
        });
    };
    rowPass(fRowForward, transmission);
    if (spectrum || !backToRealSpace) {
        columnPass(true, false);
        if (spectrum)
            spectrum(wave);
        if (!backToRealSpace)
            return true;
        columnPass(false, true);
    } else {
        columnPass(true, true);
    }
    rowPass(fRowInverse, nullptr);
    return true;
}
