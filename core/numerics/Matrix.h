#pragma once
// Dense real or complex matrices and vectors behind the script's matrix and
// vector values. Size and allocation errors abandon the script statement
// through ScriptRuntimeError; determinant and inverse report through ShowAlert.
#include <complex>
#include <cstdint>
#include <vector>

class TDataVector;

class TMatrix {
public:
    TMatrix() = default;
    // Zero-filled; order 1 is column-major, any other value row-major.
    TMatrix(int rows, int cols, int order = 0, bool complex = false);
    TMatrix(const TMatrix& other);
    TMatrix(TMatrix&& other) noexcept;
    // Size-checked copy of the elements (see the .cpp); there is no move
    // assignment so a temporary goes through the same checks.
    TMatrix& operator=(const TMatrix& source);

    // From pixel data: rows = height, cols = width, row-major, stored values
    // (both parts of complex pixels) copied in storage order.
    static TMatrix FromPixels(int width, int height, bool complex, const float* pixels);
    // Assignment of a real image: becomes column-major; element (r, c) = pixel (c, r).
    void AssignPixels(int width, int height, const float* pixels);

    void AssignScalar(float x);
    void Resize(int rows, int cols);
    void MakeComplex();

    int Order() const { return fOrder; }
    bool IsColumnMajor() const { return fOrder == 1; }
    bool IsComplex() const { return fComplex; }
    int Rows() const { return fRows; }
    int Cols() const { return fCols; }
    bool IsDefined() const { return fRows != 0 && fCols != 0 && !fData.empty(); }
    double* Data() { return fData.empty() ? nullptr : fData.data(); }
    const double* Data() const { return fData.empty() ? nullptr : fData.data(); }
    std::int64_t StoredCount() const { return std::int64_t(fData.size()); }

    // Element index k of (r, c) in the storage order (complex parts at 2k, 2k + 1).
    std::int64_t Index(int r, int c) const
    {
        return IsColumnMajor() ? std::int64_t(r) + std::int64_t(c) * fRows : std::int64_t(r) * fCols + c;
    }
    std::complex<double> At(int r, int c) const;
    double Real(int r, int c) const { return fComplex ? fData[2 * Index(r, c)] : fData[Index(r, c)]; }
    void Set(int r, int c, double re, double im = 0.0);

    TMatrix& operator*=(const TMatrix& b);
    TDataVector operator*(const TDataVector& x) const;
    TMatrix& operator+=(const TMatrix& b);
    TMatrix& operator-=(const TMatrix& b);
    TMatrix& operator/=(const TMatrix& b);
    TMatrix& operator*=(float s);
    TMatrix& operator*=(double s);
    TMatrix& operator+=(float s);
    TMatrix& operator-=(float s);
    TMatrix& operator/=(float s);

    void Transpose();
    TMatrix Transposed() const;
    void Print() const;

    // Least squares by the randomized extended Kaczmarz method (real matrices).
    // x: Cols() doubles, b: Rows() doubles.
    void SolveLeastSquares(double* x, const double* b) const;
    void REK_Dense(double* x, const double* b, double tol) const;
    void ColumnNormsSquared(double* out) const;
    // ||A x - (p - q)|| / ||x||
    double RelativeResidual(const double* x, const double* p, const double* q) const;
    void MultiplyAdd(const double* x, double* y) const;   // y += A x
    double ResidualNorm(const double* x, const double* b) const;

private:
    void CheckDefined() const;
    void AdoptSizeAndAllocate(int rows, int cols, bool complex);
    template <class Op> void ElementWise(const TMatrix& b, const char* sizeMessage, Op op);

    int fOrder = 0;
    bool fComplex = false;
    int fRows = 0;
    int fCols = 0;
    std::vector<double> fData;
};

class TDataVector {
public:
    TDataVector() = default;
    explicit TDataVector(int length, bool complex = false);
    TDataVector(const TDataVector& other) = default;
    TDataVector(TDataVector&& other) noexcept;
    TDataVector& operator=(const TDataVector& source);

    static TDataVector FromPixels(std::int64_t count, bool complex, const float* pixels);
    // Assignment of an image: length = count, complex as the image, storage order.
    void AssignPixels(std::int64_t count, bool complex, const float* pixels);

    void Resize(int length);
    void MakeComplex();

    int Length() const { return fLength; }
    bool IsComplex() const { return fComplex; }
    double* Data() { return fData.empty() ? nullptr : fData.data(); }
    const double* Data() const { return fData.empty() ? nullptr : fData.data(); }
    std::complex<double> At(int i) const
    {
        return fComplex ? std::complex<double>(fData[2 * std::size_t(i)], fData[2 * std::size_t(i) + 1])
                        : std::complex<double>(fData[std::size_t(i)], 0.0);
    }

    TDataVector& operator*=(const TDataVector& v);
    TDataVector& operator+=(const TDataVector& v);
    TDataVector& operator-=(const TDataVector& v);
    TDataVector& operator/=(const TDataVector& v);

    void Print() const;
    double Norm() const;
    void Sort(bool ascending);

private:
    template <class RealOp, class ComplexOp> void ElementWise(const TDataVector& v, RealOp rop, ComplexOp cop);

    int fLength = 0;
    bool fComplex = false;
    std::vector<double> fData;
};

// A x B for two square matrices of the same size.
TMatrix MatrixProduct(const TMatrix& a, const TMatrix& b);
// LU with partial pivoting after each row and column is scaled to unit size
// (by powers of two), so that only a matrix singular to rounding counts as
// singular, however its rows and columns are scaled.
// Real matrices; 0 for a singular one.
double ComputeDeterminant(const TMatrix& m);
// The same decomposition. On a singular or non-square input, or an output of
// another size, shows an alert, leaves out unchanged and answers false.
bool ComputeInverse(const TMatrix& in, TMatrix& out);
// ComputeInverse without alerts: false for a non-square or singular input or
// an output of another size (out then unchanged).
bool InvertSquareMatrix(const TMatrix& in, TMatrix& out);
