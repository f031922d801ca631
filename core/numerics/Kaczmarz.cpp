/*
 * Solves dense least-squares problems by the randomized extended Kaczmarz method.
 * SolveLeastSquares zeroes x and runs REK_Dense, which picks one column and one row per step,
 * weighted by their squared norms through alias tables. The column step removes from z what that
 * column can explain of b; the row step then moves x to satisfy one equation of A x = b - z.
 * Indices are drawn in blocks, and convergence is tested once per block because it costs full
 * matrix products.
 */
#include "core/numerics/Kaczmarz.h"
#include "core/Alerts.h"
#include "core/StopFlag.h"
#include "core/numerics/Random.h"
#include <QElapsedTimer>
#include <QString>
#include <cmath>
#include <cstdlib>
#include <ctime>

// ------------------------------------------------------------ alias tables

AliasTable BuildAliasTable(const double* w, std::uint32_t n)
{
    // Alias method: weights are scaled to average 1, and each bucket below 1 is topped up by one
    // other outcome, so a draw takes two random numbers whatever n is. Weights {1, 3} scale to 0.5
    // and 1.5; bucket 1 keeps itself half the time and otherwise yields outcome 2, which gives 1/4
    // and 3/4.
    AliasTable t;
    t.n = n;
    t.alias.assign(std::size_t(n) + 2, 0);
    t.order.assign(std::size_t(n) + 2, 0);
    t.probability.assign(std::size_t(n) + 2, 0.0);
    double total = 0.0;
    for (std::uint32_t h = 0; h < n; ++h)
        total += w[h];
    // Without a positive, finite total every bucket gets probability 1, which makes the draw
    // uniform.
    const bool usable = total > 0.0 && std::isfinite(total);
    for (std::uint32_t h = 1; h <= n; ++h) {
        t.probability[h] = usable ? double(n) * w[h - 1] / total : 1.0;
        t.alias[h] = h;
        t.order[h] = h;
    }
    // Slots 0 and n + 1 are sentinels: probability 0 ends the leftward scan below and 2 ends the
    // rightward one, so neither needs a bounds test.
    t.order[0] = 0;
    t.probability[0] = 0.0;
    t.order[n + 1] = n + 1;
    t.probability[n + 1] = 2.0;

    // Partition: outcomes below 1 first.
    std::int64_t j = 0, h = std::int64_t(n) + 1, k = 0;
    // On exit order[1..k] holds the outcomes below 1 and order[h..n] the others, with h = k + 1.
    for (;;) {
        ++j;
        if (t.probability[t.order[std::size_t(j)]] < 1.0)
            continue;
        k = h - 1;
        while (t.probability[t.order[std::size_t(k)]] >= 1.0) {
            h = k;
            --k;
        }
        if (j >= k)
            break;
        std::swap(t.order[std::size_t(j)], t.order[std::size_t(k)]);
        h = k;
    }
    // Pairing: each small outcome takes its remainder from a large one.
    while (k > 0) {
        while (h <= std::int64_t(n) && t.probability[t.order[std::size_t(h)]] <= 1.0)
            ++h;
        // Rounding can leave small outcomes without a partner; their alias is still themselves, so
        // they stay valid.
        if (h > std::int64_t(n))
            break;
        const std::uint32_t s = t.order[std::size_t(k)];
        const std::uint32_t g = t.order[std::size_t(h)];
        t.probability[g] -= 1.0 - t.probability[s];
        t.alias[s] = g;
        // The donor has itself become small: it takes slot k to be topped up next, while the
        // finished s moves to h and is passed over. Otherwise the donor stays and only k shrinks.
        if (t.probability[g] < 1.0) {
            std::swap(t.order[std::size_t(k)], t.order[std::size_t(h)]);
            ++h;
        } else {
            --k;
        }
    }
    return t;
}

void SampleAliasTable(std::uint32_t* out, std::int64_t count, const AliasTable& t)
{
    if (t.n == 0)
        return;
    for (std::int64_t i = 0; i < count; ++i) {
        const double u1 = UniformRandom(1.0);
        const double u2 = UniformRandom(1.0);
        std::uint32_t bucket = std::uint32_t(u1 * t.n) + 1;
        // Keeps a u1 of exactly 1 from choosing the sentinel slot n + 1.
        if (bucket > t.n)
            bucket = t.n;
        if (t.probability[bucket] < u2)
            bucket = t.alias[bucket];
        // Table outcomes count from 1, the caller's indices from 0.
        out[i] = bucket - 1;
    }
}

void FreeAliasTable(AliasTable& t) { t = AliasTable(); }

// ------------------------------------------------------------ vector kernels

void AddScaledVector(std::int64_t n, double alpha, const double* x, std::int64_t incx, double* y, std::int64_t incy)
{
    if (n < 1 || alpha == 0.0)
        return;
    // A negative stride starts at the far end, as in BLAS: n = 3 with incx = -2 visits x[4], x[2],
    // x[0].
    std::int64_t ix = incx < 0 ? -(n - 1) * incx : 0;
    std::int64_t iy = incy < 0 ? -(n - 1) * incy : 0;
    for (std::int64_t i = 0; i < n; ++i, ix += incx, iy += incy)
        y[iy] += alpha * x[ix];
}

double DotProduct(std::int64_t n, const double* x, std::int64_t incx, const double* y, std::int64_t incy)
{
    if (n <= 0)
        return 0.0;
    std::int64_t ix = incx < 0 ? -(n - 1) * incx : 0;
    std::int64_t iy = incy < 0 ? -(n - 1) * incy : 0;
    double sum = 0.0;
    for (std::int64_t i = 0; i < n; ++i, ix += incx, iy += incy)
        sum += x[ix] * y[iy];
    return sum;
}

double EuclideanNorm(std::int64_t n, const double* x, std::int64_t incx)
{
    if (n <= 0 || incx < 1)
        return 0.0;
    if (n == 1)
        return std::fabs(x[0]);
    // The norm is scale * sqrt(sum), with the largest magnitude so far factored out so that
    // squaring cannot overflow or underflow. For 3, 4: scale 3, sum 1; then scale 4, sum 0.5625 +
    // 1 = 1.5625, and 4 * 1.25 = 5.
    double scale = 0.0, sum = 1.0;
    for (std::int64_t i = 0; i < n; ++i) {
        const double v = x[i * incx];
        if (v == 0.0)
            continue;
        const double a = std::fabs(v);
        if (scale < a) {
            sum = sum * (scale / a) * (scale / a) + 1.0;
            scale = a;
        } else {
            sum += (a / scale) * (a / scale);
        }
    }
    return scale * std::sqrt(sum);
}

// ------------------------------------------------------ matrix-vector pieces

namespace {

// Stride between consecutive elements of a column, and between columns.
struct Strides {
    std::int64_t inColumn, betweenColumns, inRow, betweenRows;
};

// A 2 x 3 matrix steps 1 within a column and 2 between columns when column-major, 3 and 1 when
// row-major.
Strides StridesOf(const TMatrix& a)
{
    if (a.IsColumnMajor())
        return {1, a.Rows(), a.Rows(), 1};
    return {a.Cols(), 1, 1, a.Cols()};
}

// ||a x - (p - q)|| with x of a.Cols() and p, q of a.Rows() numbers.
double ResidualOf(const TMatrix& a, const double* x, const double* p, const double* q)
{
    std::vector<double> r(std::size_t(a.Rows()));
    // r starts as -(p - q) because MultiplyAdd adds a x to what is already there; a null q counts
    // as zero.
    for (int i = 0; i < a.Rows(); ++i)
        r[std::size_t(i)] = -(p[i] - (q ? q[i] : 0.0));
    a.MultiplyAdd(x, r.data());   // column by column: contiguous for column-major
    return EuclideanNorm(a.Rows(), r.data(), 1);
}

// The stop test: ||A x - (b - z)|| / ||x|| and ||A^T z|| / ||z|| below tol.
// For a consistent system z tends to 0 with A^T z / ||z|| bounded below by the
// smallest singular value, so the second ratio alone would never pass (and x = 0
// or z = 0 would give 0 / 0). A z that has vanished against b, and a residual
// that is exactly 0, count as converged.
bool Converged(const TMatrix& a, const TMatrix& at, const double* x, const double* b, const double* z, double bNorm,
               double tol)
{
    const double r1 = ResidualOf(a, x, b, z);
    const double xNorm = EuclideanNorm(a.Cols(), x, 1);
    // Multiplying tol by the norm avoids dividing by a zero x, and the second product is only paid
    // for once this test passes.
    if (!(r1 < tol * xNorm || r1 == 0.0))
        return false;
    const double r2 = ResidualOf(at, z, b, b);
    const double zNorm = EuclideanNorm(a.Rows(), z, 1);
    return r2 < tol * zNorm || zNorm <= tol * bNorm;
}

} // namespace

void TMatrix::ColumnNormsSquared(double* out) const
{
    const Strides s = StridesOf(*this);
    for (int c = 0; c < fCols; ++c) {
        const double norm = EuclideanNorm(fRows, Data() + c * s.betweenColumns, s.inColumn);
        out[c] = norm * norm;
    }
}

double TMatrix::RelativeResidual(const double* x, const double* p, const double* q) const
{
    // An x of all zeros makes this quotient infinite or NaN.
    return ResidualOf(*this, x, p, q) / EuclideanNorm(fCols, x, 1);
}

void TMatrix::MultiplyAdd(const double* x, double* y) const
{
    const Strides s = StridesOf(*this);
    // Adds x[c] times column c, so y must hold its starting values on entry; a zero x[c] costs
    // nothing.
    for (int c = 0; c < fCols; ++c)
        AddScaledVector(fRows, x[c], Data() + c * s.betweenColumns, s.inColumn, y, 1);
}

double TMatrix::ResidualNorm(const double* x, const double* b) const { return ResidualOf(*this, x, b, nullptr); }

void TMatrix::SolveLeastSquares(double* x, const double* b) const
{
    std::srand(unsigned(std::time(nullptr)));
    // REK_Dense continues from the x it is given. From zero, x only ever gains multiples of rows,
    // which leads to the shortest least-squares solution.
    std::fill(x, x + fCols, 0.0);
    REK_Dense(x, b, kaczmarz::kTolerance);
}

void TMatrix::REK_Dense(double* x, const double* b, double tol) const
{
    const int m = fRows, n = fCols;
    if (m <= 0 || n <= 0 || !IsDefined())
        return;
    // Stored numbers are read as real values.
    const TMatrix at = Transposed();
    std::vector<double> rowNorms(static_cast<std::size_t>(m)), colNorms(static_cast<std::size_t>(n));
    ColumnNormsSquared(colNorms.data());
    // Columns of the transpose are rows of this matrix, so the same routine yields the row norms.
    at.ColumnNormsSquared(rowNorms.data());
    double rowTotal = 0.0;
    for (double v : rowNorms)
        rowTotal += v;
    // A zero matrix: every x is a least-squares solution and zero is the
    // shortest; there is nothing to sample.
    if (!(rowTotal > 0.0))
        return;

    const AliasTable rowTable = BuildAliasTable(rowNorms.data(), std::uint32_t(m));
    const AliasTable colTable = BuildAliasTable(colNorms.data(), std::uint32_t(n));
    const int K = kaczmarz::kBlockSize;
    std::vector<std::uint32_t> rowBlock(static_cast<std::size_t>(K)), colBlock(static_cast<std::size_t>(K));
    SampleAliasTable(rowBlock.data(), K, rowTable);
    SampleAliasTable(colBlock.data(), K, colTable);
    // z starts as b and loses its components along the columns, tending to the part of b that no x
    // can reach.
    std::vector<double> z(b, b + m);
    const double bNorm = EuclideanNorm(m, b, 1);

    const Strides sa = StridesOf(*this);
    const Strides st = StridesOf(at);
    const double* A = Data();
    const double* At = at.Data();
    QElapsedTimer sinceEvents;
    sinceEvents.start();

    // Whether it ends by convergence, by the stop flag or at the iteration limit, x holds the
    // latest estimate.
    for (std::int64_t c = 0; c < kaczmarz::kMaxIterations; ++c) {
        if (gStopCalculation)
            break;
        // Events every few hundredths of a second keep the stop button alive
        // without paying for an event pass on every cheap iteration.
        if ((c & 255) == 0 && (c == 0 || sinceEvents.elapsed() >= 40)) {
            ProcessEvents();
            sinceEvents.restart();
            // Handling events may be what sets the flag, so it is checked again before more work
            // is done.
            if (gStopCalculation)
                break;
        }
        if ((c + 1) % K == 0) {
            if (Converged(*this, at, x, b, z.data(), bNorm, tol)) {
                AppendToLog(QString::asprintf("-->REK_Dense stopped at %lld <--\n", static_cast<long long>(c)));
                break;
            }
            // The new block is first used at slot K - 1 and then from slot 0, so no drawn entry
            // serves twice.
            SampleAliasTable(rowBlock.data(), K, rowTable);
            SampleAliasTable(colBlock.data(), K, colTable);
        }
        const std::uint32_t i = rowBlock[std::size_t(c % K)];
        const std::uint32_t j = colBlock[std::size_t(c % K)];
        // Zero rows and columns have no weight; rounding in the table must not
        // make one divide by zero.
        const double cn = colNorms[j];
        if (cn > 0.0) {
            const double* colj = A + std::int64_t(j) * sa.betweenColumns;
            // Makes z orthogonal to column j: for column (1, 1) and z = (3, 1), t = 4 / 2 = 2 and
            // z becomes (1, -1).
            const double t = DotProduct(m, colj, sa.inColumn, z.data(), 1) / cn;
            AddScaledVector(m, -t, colj, sa.inColumn, z.data(), 1);
        }
        const double rn = rowNorms[i];
        if (rn > 0.0) {
            const double* rowi = At + std::int64_t(i) * st.betweenColumns;
            // Uses the z just updated and makes equation i hold for x: row (3, 4), x = 0 and b[i]
            // - z[i] = 10 give t = 10 / 25 = 0.4, x = (1.2, 1.6), and 3.6 + 6.4 = 10.
            const double t = (b[i] - z[i] - DotProduct(n, rowi, st.inColumn, x, 1)) / rn;
            AddScaledVector(n, t, rowi, st.inColumn, x, 1);
        }
    }
}

TMatrix RandomMatrix(int rows, int cols)
{
    TMatrix a(rows, cols, 1, false);
    // Adding 1.0 in double avoids integer overflow and keeps the values in [0, 100). Filling by
    // row and column index makes the sequence independent of storage order.
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            a.Set(r, c, std::rand() / (double(RAND_MAX) + 1.0) * 100.0);
    return a;
}

// Builds b as A times a known x, so the system is consistent and the solver's first element and
// residual can be judged in the log. Both b and x must start at zero: MultiplyAdd adds to b, and
// REK_Dense is called directly, without the reset in SolveLeastSquares.
void TestREKDense()
{
    std::srand(unsigned(std::time(nullptr)));
    const int m = 5000, n = 500;
    const std::vector<double> xTrue = RandomUniformArray(n);
    std::vector<double> b(std::size_t(m), 0.0), x(std::size_t(n), 0.0);
    const TMatrix a = RandomMatrix(m, n);
    a.MultiplyAdd(xTrue.data(), b.data());
    a.REK_Dense(x.data(), b.data(), kaczmarz::kTolerance);
    AppendToLog(QString::asprintf("First Element x[0] is %f; Correct Element = %f\n", x[0], xTrue[0]));
    AppendToLog(QString::asprintf("Dense REK: LS error is : %e\n", a.ResidualNorm(x.data(), b.data())));
}
