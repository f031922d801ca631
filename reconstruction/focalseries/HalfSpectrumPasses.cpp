#include "reconstruction/focalseries/HalfSpectrumPasses.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "image/FFTRealPlans.h"
#include "image/ParallelBands.h"
#include "simulation/engine/BlockedFFT.h"

namespace halfspectrumpasses {

struct FreeScratch {
    void operator()(float* p) const { fftwf_free(p); }
};
using TScratchRow = std::unique_ptr<float, FreeScratch>;

// `rows` rows on all threads, a scratch row of the library's alignment per band.
void RowsInBands(const THalfSpectrumPlans& p, int rows, const std::function<void(int y, float* scratch)>& row)
{
    // Several bands per thread, taken as threads free up: a thread held up
    // on a busy machine then holds up little.
    const int bands = std::min(ParallelBandCount(rows, std::int64_t(p.width) * 8, 1 << 15) * 4, rows);
    RunInBands(rows, bands, [&](int, int begin, int end) {
        TScratchRow scratch(fftwf_alloc_real(std::size_t(p.width)));
        if (!scratch)
            throw std::bad_alloc();
        for (int y = begin; y < end; ++y)
            row(y, scratch.get());
    });
}

// Row y of the spectrum from the real values in `scratch`.
void ForwardRow(const THalfSpectrumPlans& p, float* scratch, std::complex<float>* spectrum, int y)
{
    std::complex<float>* out = spectrum + std::size_t(y) * p.stride;
    fftwf_execute_dft_r2c(p.rowForward, scratch, reinterpret_cast<fftwf_complex*>(out));
    // The padding columns hold zeros: their transforms then stay zero.
    std::fill(out + p.half, out + p.stride, std::complex<float>(0.0f, 0.0f));
}

} // namespace halfspectrumpasses

bool MakeHalfSpectrumPlans(int w, int h, THalfSpectrumPlans& p)
{
    p = THalfSpectrumPlans{};
    if (w <= 0 || h <= 0)
        return false;
    constexpr int kBlock = kHalfSpectrumColumnBlock;
    p.width = w;
    p.height = h;
    p.half = w / 2 + 1;
    p.stride = (p.half + kBlock - 1) / kBlock * kBlock;
    // A one-row real plan is the row transform; scratch rows and spectrum
    // rows (whole 64-byte blocks apart) keep the library's alignment.
    p.rowForward = CachedRealForwardFFTPlan(w, 1, 1, true);
    p.rowInverse = CachedRealInverseFFTPlan(w, 1, 1, true);
    p.columnForward = BlockedFFTPlan(h, kBlock, p.stride, 1, true, -1);
    p.columnInverse = BlockedFFTPlan(h, kBlock, p.stride, 1, true, +1);
    return p.rowForward && p.rowInverse && p.columnForward && p.columnInverse;
}

void ForwardHalfSpectrumRows(const THalfSpectrumPlans& p, std::complex<float>* spectrum,
                             const std::function<void(int y, float* row)>& makeRow)
{
    halfspectrumpasses::RowsInBands(p, p.height, [&](int y, float* scratch) {
        makeRow(y, scratch);
        halfspectrumpasses::ForwardRow(p, scratch, spectrum, y);
    });
}

void ForwardHalfSpectrumRowsOfImages(const THalfSpectrumPlans& p, std::complex<float>* const* spectra, int count,
                                     const std::function<void(int k, int y, float* row)>& makeRow)
{
    if (count <= 0)
        return;
    halfspectrumpasses::RowsInBands(p, count * p.height, [&](int i, float* scratch) {
        const int k = i / p.height, y = i % p.height;
        makeRow(k, y, scratch);
        halfspectrumpasses::ForwardRow(p, scratch, spectra[k], y);
    });
}

void ForEachHalfSpectrumColumnBlock(const THalfSpectrumPlans& p, std::complex<float>* spectrum,
                                    const std::function<void(int firstColumn, std::complex<float>* block)>& work)
{
    // A block a band (blocks are taken as threads free up), unless they are small.
    const int blocks = p.stride / kHalfSpectrumColumnBlock;
    const bool small = std::int64_t(p.height) * kHalfSpectrumColumnBlock * 16 < (1 << 15);
    RunInBands(blocks, small ? ParallelBandCount(blocks, std::int64_t(p.height) * kHalfSpectrumColumnBlock * 16, 1 << 15)
                             : blocks,
               [&](int, int begin, int end) {
                   for (int b = begin; b < end; ++b)
                       work(b * kHalfSpectrumColumnBlock, spectrum + std::size_t(b) * kHalfSpectrumColumnBlock);
               });
}

void TransformHalfSpectrumColumns(const THalfSpectrumPlans& p, std::complex<float>* block, int sign)
{
    auto* c = reinterpret_cast<fftwf_complex*>(block);
    fftwf_execute_dft(sign < 0 ? p.columnForward : p.columnInverse, c, c);
}

void InverseHalfSpectrumRows(const THalfSpectrumPlans& p, std::complex<float>* spectrum,
                             const std::function<void(int y, const float* row)>& useRow)
{
    halfspectrumpasses::RowsInBands(p, p.height, [&](int y, float* scratch) {
        auto* in = reinterpret_cast<fftwf_complex*>(spectrum + std::size_t(y) * p.stride);
        fftwf_execute_dft_c2r(p.rowInverse, in, scratch);
        useRow(y, scratch);
    });
}
