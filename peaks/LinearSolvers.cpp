/*
 * Solves small dense linear systems in two ways. A 3 x 3 system is scaled and solved directly by
 * determinants; a system of n unknowns is factored by LUDecompose and then solved by
 * LUBackSubstitute, which needs both the factors and the row swaps recorded with them.
 * SolveLinearSystem runs that pair on a double precision copy of float data, so the caller's
 * matrix survives and the right-hand side changes only on success.
 */
#include "peaks/LinearSolvers.h"

#include "core/numerics/Equilibration.h"

#include <cmath>
#include <vector>

namespace {

double Determinant3(const double a[9])
{
    return a[0] * a[4] * a[8] + a[1] * a[5] * a[6] + a[2] * a[3] * a[7] - a[2] * a[4] * a[6] - a[1] * a[3] * a[8]
         - a[0] * a[5] * a[7];
}

} // namespace

bool Solve3LinearEquation(const double m[4][4], const FPoint3D& rhs, FPoint3D& result, QString* error)
{
    // The system with its rows and columns scaled to unit size: its
    // determinant then tells how nearly the equations depend on each other
    // whatever their units, so the sums of a plane fit over a wide, short
    // image (x^2 sums a million times the count) are not called singular.
    double a[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            a[3 * i + j] = m[i][j];
    int rowExp[3], colExp[3];
    // A failed scaling counts as determinant 0 and so leaves through the same exit as dependent
    // equations.
    const double det = EquilibrateRowsAndColumns(a, 3, rowExp, colExp) ? Determinant3(a) : 0.0;
    if (!std::isfinite(det) || std::abs(det) < 1e-10) {
        if (error)
            *error = QStringLiteral("\nDeterminant = 0 in Solve3LinearEquation");
        return false;
    }
    // B y = R b by Cramer's rule, then x = C y.
    const double b[3] = {std::ldexp(rhs.x, -rowExp[0]), std::ldexp(rhs.y, -rowExp[1]), std::ldexp(rhs.z, -rowExp[2])};
    double x[3];
    for (int c = 0; c < 3; ++c) {
        double t[9];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                t[3 * i + j] = j == c ? b[i] : a[3 * i + j];
        x[c] = std::ldexp(Determinant3(t) / det, -colExp[c]);
    }
    // rhs was last read before this assignment, so result may be the same object.
    result = {x[0], x[1], x[2]};
    return true;
}

int LUDecompose(double* a, int n, int* permutation, int* parity)
{
    if (n <= 0 || !a || !permutation)
        return 0;
    std::vector<double> rowScale(static_cast<std::size_t>(n));
    // The largest absolute value of each row makes pivot candidates comparable between rows of
    // different size. A row of zeros has no such scale and already means singular.
    for (int i = 0; i < n; ++i) {
        double big = 0.0;
        for (int j = 0; j < n; ++j)
            big = std::max(big, std::abs(a[i * n + j]));
        if (!(big > 0.0) || !std::isfinite(big))
            return 0;
        rowScale[std::size_t(i)] = 1.0 / big;
    }
    int sign = 1;
    // Entries above the diagonal become the upper factor, those below it the lower factor, whose
    // unit diagonal is not stored. Each sum needs factors from earlier columns and from higher up
    // in this column, so the order of the loops matters.
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < j; ++i) {
            double sum = a[i * n + j];
            for (int k = 0; k < i; ++k)
                sum -= a[i * n + k] * a[k * n + j];
            a[i * n + j] = sum;
        }
        double big = 0.0;
        int imax = j;
        for (int i = j; i < n; ++i) {
            double sum = a[i * n + j];
            for (int k = 0; k < j; ++k)
                sum -= a[i * n + k] * a[k * n + j];
            a[i * n + j] = sum;
            const double merit = rowScale[std::size_t(i)] * std::abs(sum);
            // On equal merit the lower row wins. Rows {0, 2} and {1, 3} give merits 0 and 1/3 in
            // the first column, so row 1 becomes the pivot row.
            if (merit >= big) {
                big = merit;
                imax = i;
            }
        }
        if (imax != j) {
            for (int k = 0; k < n; ++k)
                std::swap(a[imax * n + k], a[j * n + k]);
            sign = -sign;
            rowScale[std::size_t(imax)] = rowScale[std::size_t(j)];
        }
        // This is the row swapped with row j at step j, not a final row order, so the swaps must
        // be replayed in the same sequence.
        permutation[j] = imax;
        // A vanishing pivot (relative to its row's scale) is singular: no
        // stand-in value that would turn it into a huge "solution".
        if (!(std::abs(a[j * n + j]) * rowScale[std::size_t(j)] > 1e-12) || !std::isfinite(a[j * n + j]))
            return 0;
        const double inv = 1.0 / a[j * n + j];
        for (int i = j + 1; i < n; ++i)
            a[i * n + j] *= inv;
    }
    if (parity)
        *parity = sign;
    return 1;
}

void LUBackSubstitute(const double* a, int n, const int* permutation, double* b)
{
    // Row of the first nonzero value; the rows before it hold zeros, whose products the forward
    // pass can skip.
    int first = -1;
    for (int i = 0; i < n; ++i) {
        const int p = permutation[i];
        double sum = b[p];
        b[p] = b[i];
        if (first >= 0)
            for (int j = first; j < i; ++j)
                sum -= a[i * n + j] * b[j];
        else if (sum != 0.0)
            first = i;
        b[i] = sum;
    }
    // For rows {0, 2} and {1, 3} with b = {4, 5} the forward pass leaves {5, 4}; from the bottom
    // up this gives 4 / 2 = 2, then 5 - 3 * 2 = -1.
    for (int i = n - 1; i >= 0; --i) {
        double sum = b[i];
        for (int j = i + 1; j < n; ++j)
            sum -= a[i * n + j] * b[j];
        b[i] = sum / a[i * n + i];
    }
}

int SolveLinearSystem(const float* rows, int n, float* rhs)
{
    if (n <= 0 || !rows || !rhs)
        return 0;
    std::vector<double> a(static_cast<std::size_t>(n) * static_cast<std::size_t>(n)), b(static_cast<std::size_t>(n));
    for (std::size_t i = 0; i < a.size(); ++i)
        a[i] = rows[i];
    for (int i = 0; i < n; ++i)
        b[std::size_t(i)] = rhs[i];
    std::vector<int> permutation(static_cast<std::size_t>(n));
    int parity = 1;
    if (!LUDecompose(a.data(), n, permutation.data(), &parity))
        return 0;
    LUBackSubstitute(a.data(), n, permutation.data(), b.data());
    // The whole solution is checked before the first value is stored, so a failure cannot leave
    // rhs half overwritten.
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(b[std::size_t(i)]))
            return 0;
    for (int i = 0; i < n; ++i)
        rhs[i] = float(b[std::size_t(i)]);
    return 1;
}
