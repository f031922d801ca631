#pragma once
// Cyclic convolution of real width x height images with a fixed transfer,
// done as three passes over a half spectrum so that a caller's element work
// rides along while the data are in the cache: the real transforms of the
// rows (each row made by the caller just before), the complex transforms of
// blocks of columns with the transfer's product between the forward and
// inverse transforms of a block, and the real inverse transforms of the rows
// (each row handed to the caller at once, who may turn it into the next
// image's row). Rows and column blocks are the work items, each transformed
// by one single-thread plan, so the numbers do not depend on the thread count.
#include <complex>
#include <functional>
#include <vector>

#include <fftw3.h>

// Columns of the half spectrum per work item of the column pass: one 64-byte
// line of each row, so that no two threads write the same line.
inline constexpr int kConvolutionColumnBlock = 8;

class TRowColumnConvolution {
public:
    TRowColumnConvolution() = default;
    ~TRowColumnConvolution();
    TRowColumnConvolution(const TRowColumnConvolution&) = delete;
    TRowColumnConvolution& operator=(const TRowColumnConvolution&) = delete;

    // Plans and the spectrum for width x height; false when the size has no
    // plan or there is no memory. The spectrum is kept while the size stays;
    // the plans are asked for again (call it before each convolution).
    bool Prepare(int width, int height);
    int Width() const { return width_; }
    int Height() const { return height_; }

    // makeRow(y, row) writes the width values of row y into `row`, which is
    // then transformed into the spectrum.
    void ForwardRows(const std::function<void(int y, float* row)>& makeRow);
    // Each block of columns transformed, its values multiplied by the
    // transfer (ColumnBlockTransfer's layout) times `factor`, transformed
    // back; a real transfer (its real parts in that layout) reads half the
    // bytes.
    void Columns(const std::complex<float>* transfer, float factor);
    void Columns(const float* realTransfer, float factor);
    // useRow(y, row) gets row y of the (unscaled) inverse transform.
    void InverseRows(const std::function<void(int y, float* row)>& useRow);
    // As InverseRows, then whatever useRow left in `row` is transformed into
    // the spectrum as ForwardRows does: the next convolution's first pass.
    void InverseThenForwardRows(const std::function<void(int y, float* row)>& useRow);

private:
    template <class Row>
    void Rows(const Row& row);
    void FreeSpectrum();
    void Columns(const float* transfer, bool real, float factor);

    int width_ = 0, height_ = 0;
    int half_ = 0;   // width / 2 + 1
    int stride_ = 0; // complex values per spectrum row: half_ up to whole blocks
    std::complex<float>* spectrum_ = nullptr;
    fftwf_plan rowForward_ = nullptr, rowInverse_ = nullptr;
    // Columns of a whole block and of the last block when it is narrower.
    fftwf_plan columnForward_ = nullptr, columnInverse_ = nullptr, tailForward_ = nullptr, tailInverse_ = nullptr;
};

// The part of a whole transfer H (width x height, zero frequency first) that
// the convolution of a real image keeps, (H(k) + conj H(-k)) / 2, on the
// non-negative x frequencies, in the layout Columns reads: block by block of
// kConvolutionColumnBlock columns (the last one narrower), each block's
// columns one after another.
std::vector<std::complex<float>> ColumnBlockTransfer(const std::vector<std::complex<float>>& transfer, int width,
                                                     int height);
