#pragma once
// Dense matrices of doubles for the scan-distortion merge and the operations
// on them. Element [r][c] is row r (picture row, y), column c (picture
// column, x); rows are contiguous. Every operation returns a new matrix and
// leaves its inputs alone unless said otherwise. Fourier transforms are
// double-precision two-dimensional complex transforms without quadrant
// swaps (index 0 is the zero frequency), through the cached plans of
// FFTPlansDouble.h.
#include <complex>
#include <cstdint>
#include <string>
#include <vector>

#include <new>
#include <type_traits>

#include "image/ArrayMemory.h"

// Storage aligned for the FFT library's vector code, from the image arrays'
// allocator, which keeps large freed buffers for the next request of that
// size (the merge makes grids of a few sizes over and over). Elements made
// without a value are left uninitialised (Uninitialised below).
template <class T>
struct FFTAlignedAllocator {
    using value_type = T;
    FFTAlignedAllocator() = default;
    template <class U>
    FFTAlignedAllocator(const FFTAlignedAllocator<U>&) {}
    static std::size_t Floats(std::size_t n) { return (n * sizeof(T) + sizeof(float) - 1) / sizeof(float); }
    T* allocate(std::size_t n) { return reinterpret_cast<T*>(AllocateFloats(Floats(n))); }
    void deallocate(T* p, std::size_t n) { FreeFloats(reinterpret_cast<float*>(p), Floats(n)); }
    template <class U>
    void construct(U* p)
    {
        // Complex values too are left for the caller to write (as an FFT buffer).
        if constexpr (!std::is_same_v<U, std::complex<double>>)
            ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    template <class U>
    bool operator==(const FFTAlignedAllocator<U>&) const { return true; }
};

template <class T>
class TDenseMatrix {
public:
    TDenseMatrix() = default;
    TDenseMatrix(int rows, int columns, T value = T()) : fRows(rows), fColumns(columns),
        fData(std::size_t(rows > 0 ? rows : 0) * std::size_t(columns > 0 ? columns : 0), value) {}
    // For code that writes every element.
    static TDenseMatrix Uninitialised(int rows, int columns)
    {
        TDenseMatrix m;
        m.fRows = rows;
        m.fColumns = columns;
        m.fData.resize(std::size_t(rows > 0 ? rows : 0) * std::size_t(columns > 0 ? columns : 0));
        return m;
    }
    int Rows() const { return fRows; }
    int Columns() const { return fColumns; }
    bool Empty() const { return fRows <= 0 || fColumns <= 0; }
    std::size_t Size() const { return fData.size(); }
    T* operator[](int r) { return fData.data() + std::size_t(r) * fColumns; }
    const T* operator[](int r) const { return fData.data() + std::size_t(r) * fColumns; }
    T* Data() { return fData.data(); }
    const T* Data() const { return fData.data(); }
    bool SameShape(const TDenseMatrix& o) const { return fRows == o.fRows && fColumns == o.fColumns; }

private:
    int fRows = 0;
    int fColumns = 0;
    std::vector<T, FFTAlignedAllocator<T>> fData;
};

using RealMatrix = TDenseMatrix<double>;
using ComplexMatrix = TDenseMatrix<std::complex<double>>;
using BitMatrix = TDenseMatrix<std::uint8_t>;

// Element-wise a + b, a - b, a * b (b at least as large as a) and x a.
RealMatrix AddMatrices(const RealMatrix& a, const RealMatrix& b);
RealMatrix SubtractMatrices(const RealMatrix& a, const RealMatrix& b);
RealMatrix MultiplyMatricesElementwise(const RealMatrix& a, const RealMatrix& b);
RealMatrix ScaleMatrix(const RealMatrix& a, double x);
RealMatrix FilledMatrix(int rows, int columns, double value);

// Forward unscaled; inverse divided by rows x columns; the real form keeps
// the real part of the inverse.
ComplexMatrix ForwardFFT2D(const RealMatrix& m);
ComplexMatrix ForwardFFT2D(const ComplexMatrix& m);
ComplexMatrix InverseFFT2D(const ComplexMatrix& m);
RealMatrix InverseFFT2DReal(const ComplexMatrix& m);

// "same" convolution with zero boundary, kernel not mirrored:
// out[i][j] = sum kernel[k][l] padded[i + k][j + l], the image padded by half
// the kernel on each side. A kernel that is the outer product of a column and
// a row (a Gaussian) is applied as two one-dimensional passes.
RealMatrix Convolve2D(const RealMatrix& image, const RealMatrix& kernel, const std::string& mode = "same");
// "gaussian" of an odd size, normalised to sum 1; any other name: empty.
RealMatrix MakeKernel2D(const std::string& name, int size, double sigma);
// sin^2((k + 1) pi / (n + 1)), k = 0 .. n-1.
std::vector<double> SineSquaredWindow(int n);
// m copied into a zero matrix rows x columns at ((rows - mR)/2, (columns - mC)/2).
RealMatrix PadCentered(const RealMatrix& m, int rows, int columns);
// Sorts in place; 0 for none, the middle value or the mean of the two middle.
double Median(std::vector<double>& values);
// Least-squares 2 x 2 M with targets[k] ~ M sources[k] (first two columns);
// zero for a singular fit (|det| <= 1e-8).
RealMatrix FitLinearMap2D(const RealMatrix& targets, const RealMatrix& sources);
// Sum over k of |bilinear value of image at (rowIndex + rowFraction,
// columnIndex + columnFraction) - reference[k]|; indices limited to the
// image as the line search needs them.
double BilinearAbsDifferenceSum(const RealMatrix& image, const std::vector<int>& rowIndex,
                                const std::vector<int>& columnIndex, const std::vector<double>& rowFraction,
                                const std::vector<double>& columnFraction, const std::vector<double>& reference);
// City-block distance of every cell to the nearest set bit (the largest
// finite double where no bit is set).
RealMatrix DistanceMap(const BitMatrix& bits);
// exp(-fr_i^2 / 2 sigma^2) exp(-fc_j^2 / 2 sigma^2).
RealMatrix GaussianFrequencyFilter(const std::vector<double>& rowFrequencies,
                                   const std::vector<double>& columnFrequencies, double sigma);
// Frequencies of an n-point transform in transform order: i / (n spacing)
// below n/2, then (i - n) / (n spacing).
std::vector<double> FFTFrequencies(int n, double spacing);
