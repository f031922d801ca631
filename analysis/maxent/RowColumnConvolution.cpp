#include "analysis/maxent/RowColumnConvolution.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "core/platform/ProcessorCount.h"
#include "image/FFTRealPlans.h"
#include "image/ParallelBands.h"
#include "simulation/engine/BlockedFFT.h"

#pragma GCC push_options
#pragma GCC optimize("O3")

namespace rowcolumnconvolution {

constexpr int kBlock = kConvolutionColumnBlock;

// A row of the library's alignment per thread, kept between passes.
float* ScratchRow(int width)
{
    struct TRow {
        float* data = nullptr;
        int size = 0;
        ~TRow() { std::free(data); }
    };
    thread_local TRow row;
    if (row.size < width) {
        std::free(row.data);
        row.size = 0;
        row.data = static_cast<float*>(std::aligned_alloc(64, (std::size_t(width) * sizeof(float) + 63) / 64 * 64));
        if (!row.data)
            throw std::bad_alloc();
        row.size = width;
    }
    return row.data;
}

// The transfer's products on a whole block: `rows` rows of kBlock values
// `stride` floats apart against kBlock values a row of the transfer.
// The float pairs take the products complex arithmetic forms for finite
// values, without its check for a NaN result, which keeps the loop on the
// vector registers.
__attribute__((target_clones("avx2", "default"))) void MultiplyBlock(float* v, std::size_t stride, const float* t,
                                                                       int rows, float factor)
{
    for (int y = 0; y < rows; ++y, v += stride, t += 2 * kBlock) {
#pragma GCC ivdep
        for (int i = 0; i < kBlock; ++i) {
            const float hr = t[2 * i] * factor, hi = t[2 * i + 1] * factor, re = v[2 * i], im = v[2 * i + 1];
            v[2 * i] = re * hr - im * hi;
            v[2 * i + 1] = re * hi + im * hr;
        }
    }
}
__attribute__((target_clones("avx2", "default"))) void ScaleBlock(float* v, std::size_t stride, const float* t,
                                                                    int rows, float factor)
{
    for (int y = 0; y < rows; ++y, v += stride, t += kBlock) {
#pragma GCC ivdep
        for (int i = 0; i < kBlock; ++i) {
            const float k = t[i] * factor;
            v[2 * i] *= k;
            v[2 * i + 1] *= k;
        }
    }
}
// The same on a block of `columns` < kBlock columns.
void MultiplyNarrowBlock(float* v, std::size_t stride, const float* t, int rows, int columns, float factor, bool real)
{
    const int step = real ? columns : 2 * columns;
    for (int y = 0; y < rows; ++y, v += stride, t += step)
        for (int i = 0; i < columns; ++i) {
            const float hr = (real ? t[i] : t[2 * i]) * factor, hi = real ? 0.0f : t[2 * i + 1] * factor,
                        re = v[2 * i], im = v[2 * i + 1];
            v[2 * i] = re * hr - im * hi;
            v[2 * i + 1] = re * hi + im * hr;
        }
}

} // namespace rowcolumnconvolution

TRowColumnConvolution::~TRowColumnConvolution() { FreeSpectrum(); }

void TRowColumnConvolution::FreeSpectrum()
{
    std::free(spectrum_);
    spectrum_ = nullptr;
    width_ = height_ = half_ = stride_ = 0;
}

bool TRowColumnConvolution::Prepare(int width, int height)
{
    using namespace rowcolumnconvolution;
    if (width <= 0 || height <= 0)
        return false;
    const int half = width / 2 + 1, stride = (half + kBlock - 1) / kBlock * kBlock, tail = half % kBlock;
    if (!spectrum_ || width != width_ || height != height_) {
        FreeSpectrum();
        // Rows whole 64-byte lines apart from a line's start: every block of
        // columns keeps the library's alignment and a line of its own.
        spectrum_ = static_cast<std::complex<float>*>(
            std::aligned_alloc(64, std::size_t(stride) * std::size_t(height) * sizeof(std::complex<float>)));
        if (!spectrum_)
            return false;
        width_ = width;
        height_ = height;
        half_ = half;
        stride_ = stride;
    }
    // Asked for each time: the cache may have measured better row plans
    // since, or been cleared.
    rowForward_ = CachedRealForwardFFTPlan(width, 1, 1, true);
    rowInverse_ = CachedRealInverseFFTPlan(width, 1, 1, true);
    columnForward_ = half >= kBlock ? BlockedFFTPlan(height, kBlock, stride, 1, true, -1) : nullptr;
    columnInverse_ = half >= kBlock ? BlockedFFTPlan(height, kBlock, stride, 1, true, +1) : nullptr;
    tailForward_ = tail > 0 ? BlockedFFTPlan(height, tail, stride, 1, true, -1) : nullptr;
    tailInverse_ = tail > 0 ? BlockedFFTPlan(height, tail, stride, 1, true, +1) : nullptr;
    return rowForward_ && rowInverse_ && (half < kBlock || (columnForward_ && columnInverse_))
           && (tail == 0 || (tailForward_ && tailInverse_));
}

template <class Row>
void TRowColumnConvolution::Rows(const Row& row)
{
    // Several bands per thread, taken as threads free up: a thread held up
    // on a busy machine then holds up little.
    const int bands = std::min(ParallelBandCount(height_, std::int64_t(width_) * 8, 1 << 15) * 4, height_);
    RunInBands(height_, bands, [&](int, int begin, int end) {
        float* scratch = rowcolumnconvolution::ScratchRow(width_);
        for (int y = begin; y < end; ++y)
            row(y, scratch, reinterpret_cast<fftwf_complex*>(spectrum_ + std::size_t(y) * stride_));
    });
}

void TRowColumnConvolution::ForwardRows(const std::function<void(int y, float* row)>& makeRow)
{
    Rows([&](int y, float* scratch, fftwf_complex* out) {
        makeRow(y, scratch);
        fftwf_execute_dft_r2c(rowForward_, scratch, out);
    });
}

void TRowColumnConvolution::InverseRows(const std::function<void(int y, float* row)>& useRow)
{
    Rows([&](int y, float* scratch, fftwf_complex* in) {
        fftwf_execute_dft_c2r(rowInverse_, in, scratch);
        useRow(y, scratch);
    });
}

void TRowColumnConvolution::InverseThenForwardRows(const std::function<void(int y, float* row)>& useRow)
{
    Rows([&](int y, float* scratch, fftwf_complex* row) {
        fftwf_execute_dft_c2r(rowInverse_, row, scratch);
        useRow(y, scratch);
        fftwf_execute_dft_r2c(rowForward_, scratch, row);
    });
}

void TRowColumnConvolution::Columns(const std::complex<float>* transfer, float factor)
{
    Columns(reinterpret_cast<const float*>(transfer), false, factor);
}

void TRowColumnConvolution::Columns(const float* realTransfer, float factor) { Columns(realTransfer, true, factor); }

void TRowColumnConvolution::Columns(const float* transfer, bool real, float factor)
{
    using namespace rowcolumnconvolution;
    const int whole = half_ / kBlock, tail = half_ % kBlock, blocks = whole + (tail > 0 ? 1 : 0);
    const std::size_t stride = std::size_t(stride_) * 2, values = real ? 1 : 2;
    // A block a band, taken as threads free up.
    RunInBands(blocks, blocks, [&](int, int begin, int end) {
        for (int b = begin; b < end; ++b) {
            const int first = b * kBlock, columns = b < whole ? kBlock : tail;
            auto* block = reinterpret_cast<fftwf_complex*>(spectrum_ + first);
            auto* v = reinterpret_cast<float*>(block);
            const float* t = transfer + values * std::size_t(first) * std::size_t(height_);
            if (columns == kBlock) {
                fftwf_execute_dft(columnForward_, block, block);
                if (real)
                    ScaleBlock(v, stride, t, height_, factor);
                else
                    MultiplyBlock(v, stride, t, height_, factor);
                fftwf_execute_dft(columnInverse_, block, block);
            } else {
                fftwf_execute_dft(tailForward_, block, block);
                MultiplyNarrowBlock(v, stride, t, height_, columns, factor, real);
                fftwf_execute_dft(tailInverse_, block, block);
            }
        }
    });
}

#pragma GCC pop_options

std::vector<std::complex<float>> ColumnBlockTransfer(const std::vector<std::complex<float>>& transfer, int width,
                                                     int height)
{
    constexpr int kBlock = kConvolutionColumnBlock;
    const int half = width / 2 + 1;
    std::vector<std::complex<float>> out(std::size_t(half) * std::size_t(height));
    for (int first = 0; first < half; first += kBlock) {
        const int columns = std::min(kBlock, half - first);
        std::complex<float>* block = out.data() + std::size_t(first) * height;
        for (int y = 0; y < height; ++y)
            for (int c = 0; c < columns; ++c) {
                const int x = first + c;
                const std::complex<float> k = transfer[std::size_t(y) * width + x];
                const std::complex<float> m =
                    transfer[std::size_t((height - y) % height) * width + std::size_t((width - x) % width)];
                block[std::size_t(y) * columns + c] = 0.5f * (k + std::conj(m));
            }
    }
    return out;
}
