/*
 * Sums the rows of a linear system into A^T A and A^T b, then solves for the unknowns through an
 * eigen-decomposition. The rows themselves are not stored, so memory depends on the number of
 * unknowns alone. Solve is const and works on a scaled copy, so more rows, or a new right-hand
 * side after ClearRightHandSide, can be added and Solve called again.
 */
#include "reconstruction/aberration/NormalEquations.h"

#include <algorithm>
#include <cmath>

TNormalEquations::TNormalEquations(int unknowns)
    : fN(std::max(0, unknowns)), fAta(std::size_t(fN) * std::size_t(fN), 0.0), fAtb(std::size_t(fN), 0.0)
{
}

void TNormalEquations::AddRow(const double* row, double rhs)
{
    // Row (1, 2) with right-hand side 3 adds 1, 2, 2, 4 to the matrix and 3, 6 to the vector. Both
    // triangles are filled, which Solve relies on.
    for (int i = 0; i < fN; ++i) {
        const double ri = row[i];
        if (ri == 0)
            continue;
        double* line = fAta.data() + std::size_t(i) * fN;
        for (int j = 0; j < fN; ++j)
            line[j] += ri * row[j];
        fAtb[std::size_t(i)] += ri * rhs;
    }
    ++fRows;
}

void TNormalEquations::AddIndicatorRow(const int* columns, int count, double rhs)
{
    // Columns {0, 2} add 1 to the elements (0,0), (0,2), (2,0) and (2,2). A column listed twice
    // would add 4 to its diagonal element, as if its coefficient were 2.
    for (int a = 0; a < count; ++a) {
        const int i = columns[a];
        double* line = fAta.data() + std::size_t(i) * fN;
        for (int b = 0; b < count; ++b)
            line[columns[b]] += 1.0;
        fAtb[std::size_t(i)] += rhs;
    }
    ++fRows;
}

// The matrix and the row count stay as they are.
void TNormalEquations::ClearRightHandSide() { std::fill(fAtb.begin(), fAtb.end(), 0.0); }

bool TNormalEquations::Solve(std::vector<double>& x) const
{
    const int n = fN;
    x.assign(std::size_t(n), 0.0);
    if (n == 0)
        return true;
    // Scale to unit diagonal; empty columns stay out.
    std::vector<double> d(std::size_t(n), 0.0);
    for (int i = 0; i < n; ++i) {
        const double a = fAta[std::size_t(i) * n + i];
        if (!std::isfinite(a))
            return false;
        // A factor of 0 blanks the row and column of an unknown that no row reaches; its
        // eigenvalue is then 0 and its result stays 0.
        d[std::size_t(i)] = a > 0 ? 1.0 / std::sqrt(a) : 0.0;
    }
    std::vector<double> a(std::size_t(n) * n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            a[std::size_t(i) * n + j] = fAta[std::size_t(i) * n + j] * d[std::size_t(i)] * d[std::size_t(j)];
    // Cyclic Jacobi: a becomes diagonal, v its eigenvectors (columns).
    std::vector<double> v(std::size_t(n) * n, 0.0);
    for (int i = 0; i < n; ++i)
        v[std::size_t(i) * n + i] = 1.0;
    auto at = [&](int r, int c) -> double& { return a[std::size_t(r) * n + c]; };
    for (int sweep = 0; sweep < 60; ++sweep) {
        double off = 0, diag = 0;
        for (int p = 0; p < n; ++p) {
            diag += at(p, p) * at(p, p);
            for (int q = p + 1; q < n; ++q)
                off += at(p, q) * at(p, q);
        }
        if (!std::isfinite(off))
            return false;
        // Both sums are of squares, so this asks for off-diagonal elements about 1e-15 of the
        // diagonal in size.
        if (off <= 1e-30 * diag)
            break;
        for (int p = 0; p < n; ++p)
            for (int q = p + 1; q < n; ++q) {
                const double apq = at(p, q);
                if (std::abs(apq) < 1e-300)
                    continue;
                // The rotation that zeroes a(p,q), taking the smaller of the two possible angles.
                // For diagonal elements 1, 1 and apq = 0.5, theta is 0, t is 1, and the diagonal
                // becomes 0.5 and 1.5.
                const double theta = (at(q, q) - at(p, p)) / (2.0 * apq);
                const double t = (theta >= 0 ? 1.0 : -1.0) / (std::abs(theta) + std::sqrt(theta * theta + 1.0));
                const double c = 1.0 / std::sqrt(t * t + 1.0), s = t * c;
                for (int k = 0; k < n; ++k) {
                    const double akp = at(k, p), akq = at(k, q);
                    at(k, p) = c * akp - s * akq;
                    at(k, q) = s * akp + c * akq;
                }
                for (int k = 0; k < n; ++k) {
                    const double apk = at(p, k), aqk = at(q, k);
                    at(p, k) = c * apk - s * aqk;
                    at(q, k) = s * apk + c * aqk;
                }
                for (int k = 0; k < n; ++k) {
                    double* vk = v.data() + std::size_t(k) * n;
                    const double vkp = vk[p], vkq = vk[q];
                    vk[p] = c * vkp - s * vkq;
                    vk[q] = s * vkp + c * vkq;
                }
            }
    }
    double largest = 0;
    for (int i = 0; i < n; ++i)
        largest = std::max(largest, at(i, i));
    if (!(largest > 0))
        return true;
    // y = V diag(1/lambda) V^T (D Atb), x = D y.
    std::vector<double> rhs(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        rhs[std::size_t(i)] = fAtb[std::size_t(i)] * d[std::size_t(i)];
    std::vector<double> y(std::size_t(n), 0.0);
    for (int e = 0; e < n; ++e) {
        const double lambda = at(e, e);
        // Dividing by a vanishing eigenvalue would magnify rounding noise, so directions that the
        // rows do not determine add nothing to the solution.
        if (!(lambda > 1e-12 * largest))
            continue;
        double proj = 0;
        for (int k = 0; k < n; ++k)
            proj += v[std::size_t(k) * n + e] * rhs[std::size_t(k)];
        proj /= lambda;
        for (int k = 0; k < n; ++k)
            y[std::size_t(k)] += proj * v[std::size_t(k) * n + e];
    }
    for (int i = 0; i < n; ++i) {
        x[std::size_t(i)] = y[std::size_t(i)] * d[std::size_t(i)];
        if (!std::isfinite(x[std::size_t(i)]))
            return false;
    }
    return true;
}
