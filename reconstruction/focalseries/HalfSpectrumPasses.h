#pragma once
// The transform of a real w x h image done as its two passes, so that a
// method's element work rides along with a pass that already has the data in
// the cache: real transforms of the rows into half-spectrum rows (the row's
// own values made just before, in a scratch row), then complex transforms
// down blocks of columns of the half spectrum (weights applied between the
// forward and inverse column transforms of a block), then real inverse
// transforms of the rows. Every row and every column block is one work item,
// so the numbers do not depend on the thread count.
//
// The half spectrum has h rows of `stride` complex values: the w / 2 + 1
// non-negative x frequencies, then zeros up to a whole number of column
// blocks.
#include <complex>
#include <functional>

#include <fftw3.h>

// Columns per work item of the column pass (64 bytes of each row).
inline constexpr int kHalfSpectrumColumnBlock = 8;

struct THalfSpectrumPlans {
    int width = 0, height = 0;
    int half = 0;   // w / 2 + 1
    int stride = 0; // complex values per spectrum row
    fftwf_plan rowForward = nullptr, rowInverse = nullptr, columnForward = nullptr, columnInverse = nullptr;
};

// The plans for w x h (single-thread plans, run on many threads at once);
// false when the size has none. The spectrum must have the FFT library's
// alignment (an array buffer has it).
bool MakeHalfSpectrumPlans(int w, int h, THalfSpectrumPlans& plans);

// Rows of the half spectrum on all the process's threads: makeRow(y, row)
// writes the w real values of row y into `row` (aligned scratch), which is
// then transformed into spectrum row y.
void ForwardHalfSpectrumRows(const THalfSpectrumPlans& plans, std::complex<float>* spectrum,
                             const std::function<void(int y, float* row)>& makeRow);

// ForwardHalfSpectrumRows of `count` images in one pass over all their
// rows: makeRow(k, y, row) makes row y of image k, transformed into row y
// of spectra[k].
void ForwardHalfSpectrumRowsOfImages(const THalfSpectrumPlans& plans, std::complex<float>* const* spectra, int count,
                                     const std::function<void(int k, int y, float* row)>& makeRow);

// work(firstColumn, block) for every block of kHalfSpectrumColumnBlock
// columns, on all the process's threads; `block` points at the block's
// first column in row 0 (rows `stride` apart).
void ForEachHalfSpectrumColumnBlock(const THalfSpectrumPlans& plans, std::complex<float>* spectrum,
                                    const std::function<void(int firstColumn, std::complex<float>* block)>& work);
// The column transforms of one block in place: sign -1 forward, +1 inverse.
void TransformHalfSpectrumColumns(const THalfSpectrumPlans& plans, std::complex<float>* block, int sign);

// The unscaled real inverse of every spectrum row, on all the process's
// threads: useRow(y, row) takes the w values of row y (aligned scratch).
// The spectrum is overwritten.
void InverseHalfSpectrumRows(const THalfSpectrumPlans& plans, std::complex<float>* spectrum,
                             const std::function<void(int y, const float* row)>& useRow);
