/*
 * Hands complex matrices to LAPACK and translates its results and status codes for the callers.
 * Both functions repack a matrix from the caller's leading dimension into a dense n x n copy, run
 * the routine on that copy and unpack afterwards. The eigenproblem takes real and imaginary parts
 * in separate arrays, the linear solve takes them interleaved. Neither keeps state between calls.
 */
#include "simulation/stemcbed/ComplexEigensystem.h"

#include <cmath>
#include <complex>
#include <vector>

using TLapackComplex = std::complex<double>;

extern "C" {
// Fortran routines: each argument goes by address, scalars included, and matrices are stored by
// columns.
void zgeev_(const char* jobvl, const char* jobvr, const int* n, TLapackComplex* a, const int* lda,
            TLapackComplex* w, TLapackComplex* vl, const int* ldvl, TLapackComplex* vr, const int* ldvr,
            TLapackComplex* work, const int* lwork, double* rwork, int* info);
void zgesv_(const int* n, const int* nrhs, TLapackComplex* a, const int* lda, int* ipiv, TLapackComplex* b,
            const int* ldb, int* info);
}

void ComplexGeneralEigensystem(int nm, int n, double* ar, double* ai, double* wr, double* wi, int matz,
                               double* zr, double* zi, double*, double*, double*, int* ierr)
{
    *ierr = 0;
    // With n above nm the caller's columns would overlap, so nothing is read or written but the
    // error code.
    if (n > nm) {
        *ierr = 10 * n;
        return;
    }
    if (n <= 0)
        return;
    std::vector<TLapackComplex> a(static_cast<size_t>(n) * n);
    // Strides change from nm to n: with nm = 5 and n = 3, element (1, 2) moves from index 11 to 7.
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            a[i + static_cast<size_t>(j) * n] = {ar[i + static_cast<size_t>(j) * nm], ai[i + static_cast<size_t>(j) * nm]};
    std::vector<TLapackComplex> w(n), vr(matz ? static_cast<size_t>(n) * n : 1);
    std::vector<double> rwork(2 * static_cast<size_t>(n));
    const char jobvl = 'N', jobvr = matz ? 'V' : 'N';
    const int one = 1, ldvr = matz ? n : 1;
    int info = 0, lwork = -1;
    TLapackComplex query;
    // With lwork = -1 zgeev only reports its preferred work size in query; the matrix is left for
    // the second call.
    zgeev_(&jobvl, &jobvr, &n, a.data(), &n, w.data(), nullptr, &one, vr.data(), &ldvr, &query, &lwork,
           rwork.data(), &info);
    // zgeev demands at least 2n complex work elements.
    lwork = std::max(2 * n, static_cast<int>(query.real()));
    std::vector<TLapackComplex> work(lwork);
    zgeev_(&jobvl, &jobvr, &n, a.data(), &n, w.data(), nullptr, &one, vr.data(), &ldvr, work.data(), &lwork,
           rwork.data(), &info);
    if (info != 0) {
        // info > 0: eigenvalues info+1..n converged; info < 0 cannot happen with these arguments
        *ierr = info > 0 ? info : n;
        // info is 1-based, so it serves directly as the first valid 0-based index: n = 5 and info
        // = 2 copy w[2] to w[4]. Eigenvectors are not written in this case.
        for (int i = info > 0 ? info : 0; i < n; ++i) {
            wr[i] = w[i].real();
            wi[i] = w[i].imag();
        }
        return;
    }
    for (int i = 0; i < n; ++i) {
        wr[i] = w[i].real();
        wi[i] = w[i].imag();
    }
    if (!matz)
        return;
    for (int j = 0; j < n; ++j) {
        double t = 0;
        for (int i = 0; i < n; ++i)
            t += std::norm(vr[i + static_cast<size_t>(j) * n]);
        t = std::sqrt(t);
        // A zero column stays zero instead of becoming NaN.
        if (t == 0)
            t = 1;
        for (int i = 0; i < n; ++i) {
            zr[i + static_cast<size_t>(j) * nm] = vr[i + static_cast<size_t>(j) * n].real() / t;
            zi[i + static_cast<size_t>(j) * nm] = vr[i + static_cast<size_t>(j) * n].imag() / t;
        }
    }
}

int SolveExcitationAmplitudes(int L, int n, double* phi, double* x)
{
    if (n <= 0)
        return 0;
    std::vector<TLapackComplex> a(static_cast<size_t>(n) * n), b(n, TLapackComplex(0, 0));
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            // Each element takes two doubles: i = 1, j = 2, L = 4 give k = 18 for the real and 19
            // for the imaginary part.
            const size_t k = 2 * (i + static_cast<size_t>(j) * L);
            a[i + static_cast<size_t>(j) * n] = {phi[k], phi[k + 1]};
        }
    b[0] = 1;
    std::vector<int> pivots(n);
    const int one = 1;
    int info = 0;
    zgesv_(&n, &one, a.data(), &n, pivots.data(), b.data(), &n, &info);
    // phi receives the LU factors, not its old contents, and this happens before the status is
    // tested, so it is overwritten on failure too.
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const size_t k = 2 * (i + static_cast<size_t>(j) * L);
            phi[k] = a[i + static_cast<size_t>(j) * n].real();
            phi[k + 1] = a[i + static_cast<size_t>(j) * n].imag();
        }
    // A nonzero info means there is no solution. After success the diagonal of a holds the pivots
    // of U, which the next test reads. Both failures leave x untouched.
    if (info != 0)
        return 0;
    // Pivots that small make the amplitudes meaningless, as an exact zero would.
    for (int i = 0; i < n; ++i)
        if (std::abs(a[i + static_cast<size_t>(i) * n]) < 1e-8)
            return 0;
    for (int i = 0; i < n; ++i) {
        x[2 * i] = b[i].real();
        x[2 * i + 1] = b[i].imag();
    }
    return 100;
}
