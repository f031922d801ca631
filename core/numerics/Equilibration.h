#pragma once
// Row and column scaling of a square matrix before it is judged singular.
//
// Every row, then every column, is multiplied by a power of two that brings
// its largest magnitude into [0.5, 1), and the exponents are recorded. The
// scaling rounds nothing, and a pivot or determinant of the scaled matrix B
// can then be compared with 1 whatever the units of the rows and columns:
// a regular but badly scaled matrix (rows of 1e6 and 1e-9, or the sums of a
// plane fit over a wide, short image) is not taken for a singular one.
//
// With R = diag(2^-rowExp) and C = diag(2^-colExp), B = R A C, so
// det A = det B * 2^(sum of all exponents), A^-1 = C B^-1 R and the
// solution of A x = b is x = C y with B y = R b.
#include <algorithm>
#include <cmath>
#include <complex>

inline double TimesPowerOfTwo(double v, int e) { return std::ldexp(v, e); }
inline std::complex<double> TimesPowerOfTwo(std::complex<double> v, int e)
{
    return {std::ldexp(v.real(), e), std::ldexp(v.imag(), e)};
}

// In place on n x n row-major values. False when a row or a column is all
// zero (the matrix is singular) or holds a value that is not finite.
template <class T> bool EquilibrateRowsAndColumns(T* a, int n, int* rowExp, int* colExp)
{
    for (int r = 0; r < n; ++r) {
        double big = 0.0;
        for (int c = 0; c < n; ++c)
            big = std::max(big, double(std::abs(a[r * n + c])));
        if (!(big > 0.0) || !std::isfinite(big))
            return false;
        std::frexp(big, &rowExp[r]);
        for (int c = 0; c < n; ++c)
            a[r * n + c] = TimesPowerOfTwo(a[r * n + c], -rowExp[r]);
    }
    for (int c = 0; c < n; ++c) {
        double big = 0.0;
        for (int r = 0; r < n; ++r)
            big = std::max(big, double(std::abs(a[r * n + c])));
        if (!(big > 0.0))
            return false;
        std::frexp(big, &colExp[c]);
        for (int r = 0; r < n; ++r)
            a[r * n + c] = TimesPowerOfTwo(a[r * n + c], -colExp[c]);
    }
    return true;
}
