/*
 * Implements dense real or complex matrices and vectors for scripts, with arithmetic, determinant
 * and inverse. Numbers live in one flat array of doubles, where a complex element takes two
 * neighbouring slots, real part first; operations with a complex operand first widen a real target
 * through MakeComplex. Size mismatches and failed allocations end in ScriptRuntimeError, while the
 * determinant and inverse functions report through alerts and return values. Those two work on a
 * scaled row-major copy that is LU-factored, and then take the scaling back out.
 */
#include "core/numerics/Matrix.h"
#include "core/numerics/Equilibration.h"
#include "core/Alerts.h"
#include "core/numerics/ScriptError.h"
#include <QString>
#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>

namespace {

using cd = std::complex<double>;

// Both ways a vector can refuse a size, no memory or a count above its maximum, fall through to
// the script error. Nothing is returned after that call, so the code relies on ScriptRuntimeError
// not returning.
std::vector<double> AllocateNumbers(std::int64_t count, const char* failure)
{
    try {
        return std::vector<double>(std::size_t(count), 0.0);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    ScriptRuntimeError(failure);
}

constexpr const char* kMatrixAllocFailure = "Could not allocate object Matrix. Terminating";
constexpr const char* kVectorAllocFailure = "Could not allocate object Vector. Terminating";

// The product is formed in 64 bits: 46341 x 46341 already exceeds an int, while the largest
// complex request two ints can describe still fits.
std::vector<double> AllocateMatrixNumbers(int rows, int cols, bool complex)
{
    if (rows < 0 || cols < 0)
        ScriptRuntimeError(QStringLiteral("Invalid Matrix size %1 x %2").arg(rows).arg(cols));
    return AllocateNumbers(std::int64_t(rows) * cols * (complex ? 2 : 1), kMatrixAllocFailure);
}

// Lengths arrive as 64-bit values but are stored in an int, so larger ones are refused here,
// before a caller narrows them.
std::vector<double> AllocateVectorNumbers(std::int64_t length, bool complex)
{
    if (length < 0 || length > std::numeric_limits<int>::max())
        ScriptRuntimeError(QStringLiteral("Invalid Vector size %1").arg(length));
    return AllocateNumbers(length * (complex ? 2 : 1), kVectorAllocFailure);
}

} // namespace

// ---------------------------------------------------------------- TMatrix

TMatrix::TMatrix(int rows, int cols, int order, bool complex)
    : fOrder(order), fComplex(complex), fRows(rows), fCols(cols),
      fData(AllocateMatrixNumbers(rows, cols, complex))
{
}

// The numbers are copied in the body, not in the initialiser list, so that running out of memory
// becomes a script error.
TMatrix::TMatrix(const TMatrix& other)
    : fOrder(other.fOrder), fComplex(other.fComplex), fRows(other.fRows), fCols(other.fCols)
{
    try {
        fData = other.fData;
    } catch (const std::bad_alloc&) {
        ScriptRuntimeError(kMatrixAllocFailure);
    }
}

// The source is set to 0 x 0 and real so that its sizes agree with its emptied storage.
TMatrix::TMatrix(TMatrix&& other) noexcept
    : fOrder(other.fOrder), fComplex(other.fComplex), fRows(other.fRows), fCols(other.fCols),
      fData(std::move(other.fData))
{
    other.fRows = other.fCols = 0;
    other.fComplex = false;
}

// Allocation comes first, so a failure leaves the matrix as it was. The old numbers are released
// with the local vector on return.
void TMatrix::AdoptSizeAndAllocate(int rows, int cols, bool complex)
{
    std::vector<double> data = AllocateMatrixNumbers(rows, cols, complex);
    fRows = rows;
    fCols = cols;
    fComplex = complex;
    fData.swap(data);
}

// An empty target takes the source's size, whereas one that holds numbers must already match it.
// An undefined source is accepted only by an empty target. fOrder is not copied, and a complex
// target stays complex when the source is real.
TMatrix& TMatrix::operator=(const TMatrix& source)
{
    if (this == &source)
        return *this;
    if (!source.IsDefined()) {
        if (fData.empty()) {
            fRows = source.fRows;
            fCols = source.fCols;
            fComplex = source.fComplex;
            return *this;
        }
        ThrowMatrixNotDefined();
    }
    if (fData.empty())
        AdoptSizeAndAllocate(source.fRows, source.fCols, fComplex || source.fComplex);
    if (source.fRows != fRows || source.fCols != fCols)
        ScriptRuntimeError("Attempting to Equate Two Matricies of unequal Size");
    // A complex source makes the target complex rather than dropping parts.
    if (source.fComplex && !fComplex)
        MakeComplex();
    for (int r = 0; r < fRows; ++r)
        for (int c = 0; c < fCols; ++c) {
            const cd v = source.At(r, c);
            Set(r, c, v.real(), v.imag());
        }
    return *this;
}

// Width becomes the column count and height the row count. The floats are taken in storage order,
// so a complex matrix needs 2 * width * height of them, as real and imaginary pairs.
TMatrix TMatrix::FromPixels(int width, int height, bool complex, const float* pixels)
{
    TMatrix m(height, width, 0, complex);
    for (std::size_t k = 0; k < m.fData.size(); ++k)
        m.fData[k] = double(pixels[k]);
    return m;
}

// Unlike operator=, this always reads one float per element, row by row: with width 10, row 2
// column 3 comes from pixels[23]. An empty matrix takes the image's size and becomes real;
// otherwise the sizes must agree.
void TMatrix::AssignPixels(int width, int height, const float* pixels)
{
    if (fData.empty()) {
        std::vector<double> data = AllocateMatrixNumbers(height, width, false);
        fRows = height;
        fCols = width;
        fComplex = false;
        fData.swap(data);
    }
    if (height != fRows || width != fCols)
        ScriptRuntimeError("Attempting to Equate a Matrix with an Image of unequal Size");
    fOrder = 1;
    for (int r = 0; r < fRows; ++r)
        for (int c = 0; c < fCols; ++c)
            Set(r, c, double(pixels[std::int64_t(r) * width + c]));
}

std::complex<double> TMatrix::At(int r, int c) const
{
    const std::int64_t k = Index(r, c);
    return fComplex ? cd(fData[2 * k], fData[2 * k + 1]) : cd(fData[k], 0.0);
}

// A real matrix drops im without notice, so code that may store complex values has to call
// MakeComplex beforehand.
void TMatrix::Set(int r, int c, double re, double im)
{
    const std::int64_t k = Index(r, c);
    if (fComplex) {
        fData[2 * k] = re;
        fData[2 * k + 1] = im;
    } else {
        fData[k] = re;
    }
}

// Gives x times the identity. When the matrix is not square the diagonal stops at the shorter
// side, so a 3 x 5 matrix gets three entries.
void TMatrix::AssignScalar(float x)
{
    std::fill(fData.begin(), fData.end(), 0.0);
    for (int i = 0; i < std::min(fRows, fCols); ++i)
        Set(i, i, double(x));
}

// With an unchanged size the contents and the complex flag stay. Any other size discards both and
// leaves a real matrix of zeros.
void TMatrix::Resize(int rows, int cols)
{
    if (rows == fRows && cols == fCols)
        return;
    AdoptSizeAndAllocate(rows, cols, false);
}

// Element k moves from slot k to slot 2k of a zero-filled array, so a, b becomes a, 0, b, 0. An
// empty matrix only gets the flag.
void TMatrix::MakeComplex()
{
    if (fComplex)
        return;
    if (!fData.empty()) {
        std::vector<double> data = AllocateNumbers(std::int64_t(fData.size()) * 2, kMatrixAllocFailure);
        for (std::size_t k = 0; k < fData.size(); ++k)
            data[2 * k] = fData[k];
        fData.swap(data);
    }
    fComplex = true;
}

void TMatrix::CheckDefined() const
{
    if (!IsDefined())
        ThrowMatrixNotDefined();
}

namespace {

// Expects two square matrices of the same size, which its callers check. The copy of a supplies
// the result's shape, order and complex flag, and its numbers are then all overwritten. Sums read
// a and b, not the result.
TMatrix ProductOf(const TMatrix& a, const TMatrix& b)
{
    TMatrix result(a);
    if (b.IsComplex())
        result.MakeComplex();
    const int n = a.Rows();
    std::vector<cd> rowA(static_cast<std::size_t>(n));
    for (int m = 0; m < n; ++m) {
        for (int c = 0; c < n; ++c)
            rowA[std::size_t(c)] = a.At(m, c);
        for (int k = 0; k < n; ++k) {
            cd sum = 0.0;
            for (int c = 0; c < n; ++c)
                sum += rowA[std::size_t(c)] * b.At(c, k);
            result.Set(m, k, sum.real(), sum.imag());
        }
    }
    return result;
}

} // namespace

TMatrix MatrixProduct(const TMatrix& a, const TMatrix& b)
{
    if (!a.IsDefined() || !b.IsDefined())
        ThrowMatrixNotDefined();
    if (b.Rows() != a.Rows() || b.Cols() != a.Cols())
        ScriptRuntimeError("Attempting to operate on Matricies of unequal Size");
    if (a.Rows() != a.Cols())
        ScriptRuntimeError("Attempting to Multiply Non-Square Matricies");
    return ProductOf(a, b);
}

// The product is built in a separate matrix, so m *= m reads unchanged operands throughout. Sizes
// need no update because both matrices are square and equal.
TMatrix& TMatrix::operator*=(const TMatrix& b)
{
    CheckDefined();
    if (!b.IsDefined())
        ThrowMatrixNotDefined();
    if (b.fRows != fRows || b.fCols != fCols)
        ScriptRuntimeError("Attempting to operate on Matricies of unequal Size");
    if (fRows != fCols)
        ScriptRuntimeError("Attempting to Multiply Non-Square Matricies");
    TMatrix product = ProductOf(*this, b);
    fComplex = product.fComplex;
    fData.swap(product.fData);
    return *this;
}

TDataVector TMatrix::operator*(const TDataVector& x) const
{
    CheckDefined();
    if (x.Length() != fCols)
        ScriptRuntimeError("Attempting to Multiply Matrix with Vector of unequal Size");
    // The result is complex when either operand is, which also decides whether out is filled in
    // pairs or singly.
    const bool complex = fComplex || x.IsComplex();
    TDataVector y(fRows, complex);
    double* out = y.Data();
    for (int r = 0; r < fRows; ++r) {
        cd sum = 0.0;
        for (int c = 0; c < fCols; ++c)
            sum += At(r, c) * x.At(c);
        if (complex) {
            out[2 * r] = sum.real();
            out[2 * r + 1] = sum.imag();
        } else {
            out[r] = sum.real();
        }
    }
    return y;
}

template <class Op>
void TMatrix::ElementWise(const TMatrix& b, const char* sizeMessage, Op op)
{
    // Shared by the +=, -= and /= operators, which differ only in op and in the wording of the
    // size error. Widening must come before the loop, as Set would otherwise lose the imaginary
    // parts.
    CheckDefined();
    if (!b.IsDefined())
        ThrowMatrixNotDefined();
    if (b.fRows != fRows || b.fCols != fCols)
        ScriptRuntimeError(sizeMessage);
    if (b.fComplex && !fComplex)
        MakeComplex();
    for (int r = 0; r < fRows; ++r)
        for (int c = 0; c < fCols; ++c) {
            const cd v = op(At(r, c), b.At(r, c));
            Set(r, c, v.real(), v.imag());
        }
}

TMatrix& TMatrix::operator+=(const TMatrix& b)
{
    ElementWise(b, "Attempting to Add Matrix of unequal Size", [](cd x, cd y) { return x + y; });
    return *this;
}

TMatrix& TMatrix::operator-=(const TMatrix& b)
{
    ElementWise(b, "Attempting to Subtract Matrix of unequal Size", [](cd x, cd y) { return x - y; });
    return *this;
}

TMatrix& TMatrix::operator/=(const TMatrix& b)
{
    const bool complex = fComplex || b.fComplex;
    ElementWise(b, "Attempting to operate on Matricies of unequal Size", [complex](cd x, cd y) {
        // Real operands are divided directly. The formula below would square the divisor, and
        // 1e-200 squared underflows to 0, giving infinity for 1 / 1e-200 in place of 1e200.
        if (!complex)
            return cd(x.real() / y.real(), 0.0);
        // Written out so that division by zero follows plain floating-point rules.
        const double d = y.real() * y.real() + y.imag() * y.imag();
        // For (1 + 2i) / (3 + 4i), d is 25 and the result is 11/25 + 2/25 i, or 0.44 + 0.08i.
        return cd((x.real() * y.real() + x.imag() * y.imag()) / d, (x.imag() * y.real() - x.real() * y.imag()) / d);
    });
    return *this;
}

// A real factor scales both parts of a complex element alike, so the storage can be walked as
// plain numbers.
TMatrix& TMatrix::operator*=(double s)
{
    CheckDefined();
    for (double& v : fData)
        v *= s;
    return *this;
}

TMatrix& TMatrix::operator*=(float s) { return *this *= double(s); }

// Adds to every element, not just the diagonal. The step of 2 skips the imaginary parts, which a
// real summand must not change.
TMatrix& TMatrix::operator+=(float s)
{
    CheckDefined();
    const std::size_t step = fComplex ? 2 : 1;
    for (std::size_t k = 0; k < fData.size(); k += step)
        fData[k] += double(s);
    return *this;
}

TMatrix& TMatrix::operator-=(float s) { return *this += -s; }

TMatrix& TMatrix::operator/=(float s)
{
    CheckDefined();
    for (double& v : fData)
        v /= double(s);
    return *this;
}

TMatrix TMatrix::Transposed() const
{
    TMatrix t(fCols, fRows, fOrder, fComplex);
    for (int r = 0; r < fRows; ++r)
        for (int c = 0; c < fCols; ++c) {
            const cd v = At(r, c);
            t.Set(c, r, v.real(), v.imag());
        }
    return t;
}

// A square matrix is transposed in place; other shapes go through a copy whose storage is then
// swapped in together with the sizes.
void TMatrix::Transpose()
{
    if (fRows == fCols) {
        // Starting c at r + 1 visits each pair once. Covering the whole square would swap every
        // pair back again.
        for (int r = 0; r < fRows; ++r)
            for (int c = r + 1; c < fCols; ++c) {
                const cd a = At(r, c), b = At(c, r);
                Set(r, c, b.real(), b.imag());
                Set(c, r, a.real(), a.imag());
            }
        return;
    }
    TMatrix t = Transposed();
    fData.swap(t.fData);
    std::swap(fRows, fCols);
}

void TMatrix::Print() const
{
    if (fData.empty()) {
        AppendToLog("\nMatrix is not yet defined");
        return;
    }
    AppendToLog("\n------------\n");
    AppendToLog(QString::asprintf("Matrix rows: %d , cols: %d\n", fRows, fCols));
    for (int r = 0; r < fRows; ++r) {
        QString line;
        for (int c = 0; c < fCols; ++c) {
            const cd v = At(r, c);
            line += fComplex ? QString::asprintf("    (%.2f,%.2f)", v.real(), v.imag())
                             : QString::asprintf("    %.2f", v.real());
        }
        AppendToLog(line + QLatin1Char('\n'));
    }
    AppendToLog("-----------\n");
}

// ------------------------------------------------------- LU determinant, inverse

namespace {

// In-place LU with partial pivoting of an n x n row-major block.
// Answers false as soon as a column has no usable pivot.
template <class T>
bool LuDecompose(std::vector<T>& a, int n, std::vector<int>& perm, int& sign, double pivotFloor)
{
    // L and U share the block: multipliers go below the diagonal, with L's own diagonal of ones
    // left implied, and U fills the rest. perm[i] is the original row now at position i. For rows
    // (0, 2), (4, 6) the swap gives perm 1, 0, sign -1 and pivots 4 and 2, hence the determinant
    // -8.
    perm.resize(std::size_t(n));
    for (int i = 0; i < n; ++i)
        perm[std::size_t(i)] = i;
    sign = 1;
    for (int k = 0; k < n; ++k) {
        int p = k;
        double best = std::abs(a[std::size_t(k) * n + k]);
        for (int i = k + 1; i < n; ++i) {
            const double v = std::abs(a[std::size_t(i) * n + k]);
            if (v > best) {
                best = v;
                p = i;
            }
        }
        // Written as a negated comparison so that a NaN pivot is turned down as well.
        if (!(best > pivotFloor))
            return false;
        if (p != k) {
            // The whole row is swapped, including the multipliers already stored left of column k,
            // which keeps L in step with perm.
            for (int j = 0; j < n; ++j)
                std::swap(a[std::size_t(k) * n + j], a[std::size_t(p) * n + j]);
            std::swap(perm[std::size_t(k)], perm[std::size_t(p)]);
            sign = -sign;
        }
        const T pivot = a[std::size_t(k) * n + k];
        for (int i = k + 1; i < n; ++i) {
            T& lik = a[std::size_t(i) * n + k];
            lik /= pivot;
            if (lik == T(0))
                continue;
            for (int j = k + 1; j < n; ++j)
                a[std::size_t(i) * n + j] -= lik * a[std::size_t(k) * n + j];
        }
    }
    return true;
}

// Gives an n x n row-major copy for the factorisation to overwrite, leaving the matrix itself
// untouched. The double version takes the real parts only.
template <class T> std::vector<T> CopyRows(const TMatrix& m);

template <> std::vector<double> CopyRows<double>(const TMatrix& m)
{
    const int n = m.Rows();
    std::vector<double> a(std::size_t(n) * n);
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            a[std::size_t(r) * n + c] = m.Real(r, c);
    return a;
}

template <> std::vector<cd> CopyRows<cd>(const TMatrix& m)
{
    const int n = m.Rows();
    std::vector<cd> a(std::size_t(n) * n);
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            a[std::size_t(r) * n + c] = m.At(r, c);
    return a;
}

// Solves for the inverse from the LU factors; false if anything is not finite.
template <class T> bool InvertFromLu(const std::vector<T>& lu, const std::vector<int>& perm, int n, std::vector<T>& inv)
{
    // Solves for one column of the inverse at a time: column j of the identity, permuted like the
    // rows, goes forward through L and then back through U. With pivots 4 and 2, U's corner entry
    // 6 and perm 1, 0, column 0 starts as 0, 1 and ends as -0.75, 0.5.
    inv.assign(std::size_t(n) * n, T(0));
    std::vector<T> col(static_cast<std::size_t>(n));
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i)
            col[std::size_t(i)] = perm[std::size_t(i)] == j ? T(1) : T(0);
        for (int i = 0; i < n; ++i)
            for (int k = 0; k < i; ++k)
                col[std::size_t(i)] -= lu[std::size_t(i) * n + k] * col[std::size_t(k)];
        for (int i = n - 1; i >= 0; --i) {
            for (int k = i + 1; k < n; ++k)
                col[std::size_t(i)] -= lu[std::size_t(i) * n + k] * col[std::size_t(k)];
            col[std::size_t(i)] /= lu[std::size_t(i) * n + i];
        }
        for (int i = 0; i < n; ++i) {
            // Overflow and NaN from the substitutions are caught here, so they count as a failed
            // inversion.
            if (!std::isfinite(std::abs(col[std::size_t(i)])))
                return false;
            inv[std::size_t(i) * n + j] = col[std::size_t(i)];
        }
    }
    return true;
}

// LU of the matrix with its rows and columns scaled to unit size
// (Equilibration.h); a pivot at rounding level of its entries (at most 1)
// means the matrix is singular.
template <class T>
bool EquilibratedLu(const TMatrix& m, std::vector<T>& lu, std::vector<int>& perm, int& sign, std::vector<int>& rowExp,
                    std::vector<int>& colExp)
{
    const int n = m.Rows();
    lu = CopyRows<T>(m);
    rowExp.assign(std::size_t(n), 0);
    colExp.assign(std::size_t(n), 0);
    // The floor grows with n; for n = 10 it is about 2.2e-15. A fixed floor is meaningful only
    // because the scaling is done before the factorisation.
    const double floor = double(n) * std::numeric_limits<double>::epsilon();
    return EquilibrateRowsAndColumns(lu.data(), n, rowExp.data(), colExp.data())
           && LuDecompose(lu, n, perm, sign, floor);
}

// May leave out partly written when it answers false, which is why InvertSquareMatrix passes in a
// working copy.
template <class T> bool InvertInto(const TMatrix& in, TMatrix& out)
{
    const int n = in.Rows();
    std::vector<T> lu, inv;
    std::vector<int> perm, rowExp, colExp;
    int sign = 1;
    if (!EquilibratedLu(in, lu, perm, sign, rowExp, colExp) || !InvertFromLu(lu, perm, n, inv))
        return false;
    // in = R^-1 B C^-1 with B the equilibrated matrix, so in^-1 = C B^-1 R.
    if constexpr (std::is_same_v<T, cd>)
        out.MakeComplex();
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) {
            // The indices cross over: row r of the inverse takes the exponent of column r, and
            // column c that of row c. Exponents of 1 and 3 multiply the entry by 2^-4.
            const cd v = TimesPowerOfTwo(inv[std::size_t(r) * n + c], -colExp[std::size_t(r)] - rowExp[std::size_t(c)]);
            // An inverse that was finite in scaled form can still overflow once the scaling is
            // removed.
            if (!std::isfinite(v.real()) || !std::isfinite(v.imag()))
                return false;
            out.Set(r, c, v.real(), v.imag());
        }
    return true;
}

} // namespace

// Answers 0 for a singular matrix and also for input it cannot handle, so the value alone does not
// tell these apart; only the non-square and complex cases raise an alert.
double ComputeDeterminant(const TMatrix& m)
{
    if (m.Rows() != m.Cols()) {
        ShowAlert("The Matrix is not square");
        return 0.0;
    }
    const int n = m.Rows();
    if (n <= 0 || !m.IsDefined())
        return 0.0;
    if (m.IsComplex()) {
        ShowAlert("The determinant of a complex Matrix is not available");
        return 0.0;
    }
    std::vector<double> lu;
    std::vector<int> perm, rowExp, colExp;
    int sign = 1;
    if (!EquilibratedLu(m, lu, perm, sign, rowExp, colExp))
        return 0.0;
    // det = det(B) 2^(row and column exponents); the product is kept as a
    // mantissa and an exponent so that it neither overflows nor underflows
    // on the way.
    double mantissa = sign;
    long long exponent = 0;
    for (int e : rowExp)
        exponent += e;
    for (int e : colExp)
        exponent += e;
    // frexp brings the running product back to a magnitude from 0.5 up to 1 after each pivot. A
    // product of 12 becomes 0.75 with 4 added to the exponent.
    for (int i = 0; i < n; ++i) {
        int e = 0;
        mantissa = std::frexp(mantissa * lu[std::size_t(i) * n + i], &e);
        exponent += e;
    }
    // The clamp keeps the conversion to int in range. Its limits lie far outside the exponents of
    // a double, so a clamped result is 0 or infinite just as it would be unclamped.
    return std::ldexp(mantissa, int(std::clamp<long long>(exponent, -100000, 100000)));
}

// The quiet counterpart of ComputeInverse: it raises no alert, and on failure out keeps its old
// contents. out must already have the size of in, and becomes complex when in is.
bool InvertSquareMatrix(const TMatrix& in, TMatrix& out)
{
    if (in.Rows() != in.Cols() || out.Rows() != in.Rows() || out.Cols() != in.Cols() || !in.IsDefined()
        || !out.IsDefined())
        return false;
    // Work on a copy so that in and out may be the same matrix.
    TMatrix result(out);
    const bool ok = in.IsComplex() ? InvertInto<cd>(in, result) : InvertInto<double>(in, result);
    if (ok)
        out = result;
    return ok;
}

bool ComputeInverse(const TMatrix& in, TMatrix& out)
{
    if (in.Rows() != in.Cols()) {
        ShowAlert("The Input Matrix is not square");
        return false;
    }
    if (out.Rows() != in.Rows() || out.Cols() != in.Cols()) {
        ShowAlert("The two Input Matricies do not have the same dimensions");
        return false;
    }
    if (!in.IsDefined() || !out.IsDefined())
        return false;
    // Sizes and definedness were checked above, so false here means that no finite inverse could
    // be computed.
    if (!InvertSquareMatrix(in, out)) {
        ShowAlert("The Matrix is singular and has no inverse");
        return false;
    }
    return true;
}

// ------------------------------------------------------------- TDataVector

TDataVector::TDataVector(int length, bool complex)
    : fLength(length), fComplex(length > 0 && complex), fData(AllocateVectorNumbers(length, length > 0 && complex))
{
}

// Emptying the length along with the storage keeps the moved-from vector consistent.
TDataVector::TDataVector(TDataVector&& other) noexcept
    : fLength(other.fLength), fComplex(other.fComplex), fData(std::move(other.fData))
{
    other.fLength = 0;
    other.fComplex = false;
}

// An empty target adopts the source's length; otherwise the lengths must match. A target that is
// already complex stays so, receiving zero imaginary parts from a real source.
TDataVector& TDataVector::operator=(const TDataVector& source)
{
    if (this == &source)
        return *this;
    if (fData.empty()) {
        std::vector<double> data = AllocateVectorNumbers(source.fLength, fComplex || source.fComplex);
        fLength = source.fLength;
        fComplex = fLength > 0 && (fComplex || source.fComplex);
        fData.swap(data);
        // A zero-length source has no elements to copy, and the target is already complete.
        if (fLength == 0)
            return *this;
    }
    if (source.fLength != fLength)
        ScriptRuntimeError("Attempting to Equate Two Vectors of unequal Size");
    if (source.fComplex && !fComplex)
        MakeComplex();
    for (int i = 0; i < fLength; ++i) {
        const cd v = source.At(i);
        if (fComplex) {
            fData[2 * std::size_t(i)] = v.real();
            fData[2 * std::size_t(i) + 1] = v.imag();
        } else {
            fData[std::size_t(i)] = v.real();
        }
    }
    return *this;
}

TDataVector TDataVector::FromPixels(std::int64_t count, bool complex, const float* pixels)
{
    TDataVector v;
    v.AssignPixels(count, complex, pixels);
    return v;
}

// Unlike operator=, this replaces length and kind freely, and reuses the storage when neither
// changes. pixels must hold count floats, or 2 * count for complex data.
void TDataVector::AssignPixels(std::int64_t count, bool complex, const float* pixels)
{
    const bool c = count > 0 && complex;
    if (count != fLength || c != fComplex || fData.empty()) {
        std::vector<double> data = AllocateVectorNumbers(count, c);
        fData.swap(data);
    }
    // The narrowing is within range: a count that differs from fLength has passed
    // AllocateVectorNumbers, which refuses negative values and those above the int maximum.
    fLength = int(count);
    fComplex = c;
    for (std::size_t k = 0; k < fData.size(); ++k)
        fData[k] = double(pixels[k]);
}

// A new length starts from zeros, with no old elements carried over. The complex flag is kept,
// whereas TMatrix::Resize drops it.
void TDataVector::Resize(int length)
{
    if (length == fLength)
        return;
    std::vector<double> data = AllocateVectorNumbers(length, fComplex);
    fData.swap(data);
    fLength = length;
}

// Spreads the numbers out to the even slots, as the matrix version does.
void TDataVector::MakeComplex()
{
    if (fComplex)
        return;
    if (!fData.empty()) {
        std::vector<double> data = AllocateNumbers(std::int64_t(fData.size()) * 2, kVectorAllocFailure);
        for (std::size_t k = 0; k < fData.size(); ++k)
            data[2 * k] = fData[k];
        fData.swap(data);
    }
    fComplex = true;
}

template <class RealOp, class ComplexOp>
void TDataVector::ElementWise(const TDataVector& v, RealOp rop, ComplexOp cop)
{
    // Reading past a shorter operand would leave the arrays.
    if (v.fLength < fLength)
        ScriptRuntimeError("Attempting to operate on Vectors of unequal Size");
    // A longer operand is accepted and its surplus elements are ignored. After this widening, a
    // real target implies a real operand, which the plain branch in the loop depends on.
    if (v.fComplex && !fComplex)
        MakeComplex();
    for (int i = 0; i < fLength; ++i) {
        const std::size_t k = std::size_t(i);
        if (!fComplex) {
            fData[k] = rop(fData[k], v.fData[k]);
        } else {
            // A real operand goes to the (complex, double) overload instead of being given a zero
            // imaginary part. Multiplying 1 + inf i by 2 so gives 2 + inf i, where the full
            // formula would compute inf * 0 and produce NaN.
            const cd r = v.fComplex ? cop(cd(fData[2 * k], fData[2 * k + 1]), v.At(i))
                                    : cop(cd(fData[2 * k], fData[2 * k + 1]), v.fData[k]);
            fData[2 * k] = r.real();
            fData[2 * k + 1] = r.imag();
        }
    }
}

namespace {
// Each functor has three overloads, for real with real, complex with complex and complex with
// real. ElementWise selects one by argument type, so the same functor can serve as both rop and
// cop.
struct Sum {
    double operator()(double a, double b) const { return a + b; }
    cd operator()(cd a, cd b) const { return a + b; }
    cd operator()(cd a, double b) const { return cd(a.real() + b, a.imag()); }
};
struct Difference {
    double operator()(double a, double b) const { return a - b; }
    cd operator()(cd a, cd b) const { return a - b; }
    cd operator()(cd a, double b) const { return cd(a.real() - b, a.imag()); }
};
struct Product {
    double operator()(double a, double b) const { return a * b; }
    // For (1 + 2i)(3 + 4i) this gives 3 - 8 and 4 + 6, that is -5 + 10i.
    cd operator()(cd a, cd b) const { return cd(a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()); }
    cd operator()(cd a, double b) const { return cd(a.real() * b, a.imag() * b); }
};
struct Quotient {
    double operator()(double a, double b) const { return a / b; }
    cd operator()(cd a, cd b) const
    {
        // Only a complex divisor needs the squared magnitude. A zero divisor gives infinities or
        // NaN, not an error.
        const double d = b.real() * b.real() + b.imag() * b.imag();
        return cd((a.real() * b.real() + a.imag() * b.imag()) / d, (a.imag() * b.real() - a.real() * b.imag()) / d);
    }
    cd operator()(cd a, double b) const { return cd(a.real() / b, a.imag() / b); }
};
} // namespace

TDataVector& TDataVector::operator+=(const TDataVector& v) { ElementWise(v, Sum(), Sum()); return *this; }
TDataVector& TDataVector::operator-=(const TDataVector& v) { ElementWise(v, Difference(), Difference()); return *this; }
TDataVector& TDataVector::operator*=(const TDataVector& v) { ElementWise(v, Product(), Product()); return *this; }
TDataVector& TDataVector::operator/=(const TDataVector& v) { ElementWise(v, Quotient(), Quotient()); return *this; }

void TDataVector::Print() const
{
    if (fData.empty()) {
        AppendToLog("\nVector is not yet defined");
        return;
    }
    AppendToLog("\n------------\n");
    AppendToLog(QString::asprintf("Vector size: %d \n", fLength));
    QString text;
    for (int i = 0; i < fLength; ++i) {
        // Starts a new line before every eighth element, the first included. The text is gathered
        // and logged in one call.
        if (i % 8 == 0)
            text += QLatin1Char('\n');
        const cd v = At(i);
        text += fComplex ? QString::asprintf("    (%6.2f,%6.2f)", v.real(), v.imag())
                         : QString::asprintf("    %6.2f", v.real());
    }
    AppendToLog(text);
    AppendToLog("\n------------\n");
}

// A single element 3 + 4i has norm 5, and an empty vector has norm 0.
double TDataVector::Norm() const
{
    // Every stored number, so both parts of every complex element.
    double sum = 0.0;
    for (double v : fData)
        sum += v * v;
    return std::sqrt(sum);
}

// Shell sort in place: insertion sort over elements gap apart, with the gap halved down to 1, so
// 10 elements use gaps 5, 2 and 1. The last pass is a plain insertion sort and settles the order.
// Elements with equal keys may change their relative order.
void TDataVector::Sort(bool ascending)
{
    const int n = fLength;
    // Complex elements are ordered by squared magnitude, real ones by signed value. So 3 + 4i has
    // key 25 and sorts before -6i with key 36, while a real -6 sorts before 5.
    const auto key = [this](int i) {
        return fComplex ? fData[2 * std::size_t(i)] * fData[2 * std::size_t(i)]
                              + fData[2 * std::size_t(i) + 1] * fData[2 * std::size_t(i) + 1]
                        : fData[std::size_t(i)];
    };
    // Strict comparisons keep equal keys from being shifted past each other for nothing.
    const auto outOfOrder = [ascending](double before, double after) {
        return ascending ? before > after : before < after;
    };
    const auto copyElement = [this](int to, int from) {
        if (fComplex) {
            fData[2 * std::size_t(to)] = fData[2 * std::size_t(from)];
            fData[2 * std::size_t(to) + 1] = fData[2 * std::size_t(from) + 1];
        } else {
            fData[std::size_t(to)] = fData[std::size_t(from)];
        }
    };
    for (int gap = n / 2; gap > 0; gap /= 2) {
        for (int i = gap; i < n; ++i) {
            // The element and its key are saved first, because the shifts below overwrite slot i.
            const cd held = At(i);
            const double heldKey = key(i);
            int j = i;
            for (; j >= gap && outOfOrder(key(j - gap), heldKey); j -= gap)
                copyElement(j, j - gap);
            if (fComplex) {
                fData[2 * std::size_t(j)] = held.real();
                fData[2 * std::size_t(j) + 1] = held.imag();
            } else {
                fData[std::size_t(j)] = held.real();
            }
        }
    }
}
