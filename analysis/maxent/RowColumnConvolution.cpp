#include "analysis/maxent/RowColumnConvolution.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "core/platform/ProcessorCount.h"
#include "core/platform/WideKernels.h"
#include "image/FFTRealPlans.h"
#include "image/ParallelBands.h"
#include "simulation/engine/BlockedFFT.h"

#pragma GCC push_options
#pragma GCC optimize("O3")

namespace rowcolumnconvolution {

constexpr int kBlock = kConvolutionColumnBlock;

// Aligned scratch of at least `count` floats per thread and use, kept
// between passes.
float* Scratch(int use, std::size_t count)
{
    struct TBuffer {
        float* data = nullptr;
        std::size_t size = 0;
        ~TBuffer() { std::free(data); }
    };
    thread_local TBuffer buffers[2];
    TBuffer& b = buffers[use];
    if (b.size < count) {
        std::free(b.data);
        b.size = 0;
        b.data = static_cast<float*>(std::aligned_alloc(64, (count * sizeof(float) + 63) / 64 * 64));
        if (!b.data)
            throw std::bad_alloc();
        b.size = count;
    }
    return b.data;
}
float* ScratchRow(int width) { return Scratch(0, std::size_t(width)); }
// A block of columns, column after column, for its column transforms: each
// transform on values side by side, and the strided rows of the spectrum
// read and written once each.
std::complex<float>* ScratchBlock(int height)
{
    return reinterpret_cast<std::complex<float>*>(Scratch(1, std::size_t(height) * kBlock * 2));
}

// A block of `columns` columns of `rows` rows `stride` apart into columns
// one after another, and back (a whole block's of a size the compiler
// knows).
template <int Columns = 0>
void BlockToColumns(const std::complex<float>* __restrict block, int stride, std::complex<float>* __restrict columns,
                    int rows, int count = Columns)
{
    const int n = Columns > 0 ? Columns : count;
    for (int y = 0; y < rows; ++y, block += stride)
        for (int c = 0; c < n; ++c)
            columns[std::size_t(c) * std::size_t(rows) + std::size_t(y)] = block[c];
}
template <int Columns = 0>
void ColumnsToBlock(const std::complex<float>* __restrict columns, std::complex<float>* __restrict block, int stride,
                    int rows, int count = Columns)
{
    const int n = Columns > 0 ? Columns : count;
    for (int y = 0; y < rows; ++y, block += stride)
        for (int c = 0; c < n; ++c)
            block[c] = columns[std::size_t(c) * std::size_t(rows) + std::size_t(y)];
}

// The transfer's products on `count` values of a block, its transfer values
// in the same order. The float pairs take the products complex arithmetic
// forms for finite values, without its check for a NaN result, which keeps
// the loop on the vector registers.
QUOREL_WIDE_KERNEL
void MultiplyBlock(float* __restrict v, const float* __restrict t, std::size_t count, float factor)
{
#pragma GCC ivdep
    for (std::size_t i = 0; i < count; ++i) {
        const float hr = t[2 * i] * factor, hi = t[2 * i + 1] * factor, re = v[2 * i], im = v[2 * i + 1];
        v[2 * i] = re * hr - im * hi;
        v[2 * i + 1] = re * hi + im * hr;
    }
}

QUOREL_WIDE_KERNEL
void ScaleBlock(float* __restrict v, const float* __restrict t, std::size_t count, float factor)
{
#pragma GCC ivdep
    for (std::size_t i = 0; i < count; ++i) {
        const float k = t[i] * factor;
        v[2 * i] *= k;
        v[2 * i + 1] *= k;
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
    // Column transforms on a block's scratch copy, its rows side by side.
    columnForward_ = half >= kBlock ? BlockedFFTPlan(height, kBlock, 1, height, true, -1) : nullptr;
    columnInverse_ = half >= kBlock ? BlockedFFTPlan(height, kBlock, 1, height, true, +1) : nullptr;
    tailForward_ = tail > 0 ? BlockedFFTPlan(height, tail, 1, height, true, -1) : nullptr;
    tailInverse_ = tail > 0 ? BlockedFFTPlan(height, tail, 1, height, true, +1) : nullptr;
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
    const std::size_t values = real ? 1 : 2;
    // A block a band, taken as threads free up.
    RunInBands(blocks, blocks, [&](int, int begin, int end) {
        std::complex<float>* buffer = ScratchBlock(height_);
        for (int b = begin; b < end; ++b) {
            const int first = b * kBlock, columns = b < whole ? kBlock : tail;
            const std::size_t count = std::size_t(columns) * std::size_t(height_);
            std::complex<float>* block = spectrum_ + first;
            if (columns == kBlock)
                BlockToColumns<kBlock>(block, stride_, buffer, height_);
            else
                BlockToColumns(block, stride_, buffer, height_, columns);
            auto* c = reinterpret_cast<fftwf_complex*>(buffer);
            fftwf_execute_dft(columns == kBlock ? columnForward_ : tailForward_, c, c);
            const float* t = transfer + values * std::size_t(first) * std::size_t(height_);
            if (real)
                ScaleBlock(reinterpret_cast<float*>(buffer), t, count, factor);
            else
                MultiplyBlock(reinterpret_cast<float*>(buffer), t, count, factor);
            fftwf_execute_dft(columns == kBlock ? columnInverse_ : tailInverse_, c, c);
            if (columns == kBlock)
                ColumnsToBlock<kBlock>(buffer, block, stride_, height_);
            else
                ColumnsToBlock(buffer, block, stride_, height_, columns);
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
        for (int c = 0; c < columns; ++c)
            for (int y = 0; y < height; ++y) {
                const int x = first + c;
                const std::complex<float> k = transfer[std::size_t(y) * width + x];
                const std::complex<float> m =
                    transfer[std::size_t((height - y) % height) * width + std::size_t((width - x) % width)];
                block[std::size_t(c) * height + y] = 0.5f * (k + std::conj(m));
            }
    }
    return out;
}
