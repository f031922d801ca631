/*
 * Fits model parameters to weighted data by damped least squares on 1-based arrays. MRQMIN drives
 * each step: CurvatureAndGradient sums the normal equations, GaussJordan solves a damped copy of
 * them, and a second CurvatureAndGradient call judges the trial parameters. What must survive
 * between calls sits in the TMrqminContext and in the caller's a, lista, alpha and alamda, so the
 * same ones have to be passed each time. A negative alamda starts a fit; an alamda of exactly zero
 * leaves the covariance in covar and ends it. Failed allocations and singular systems come back as
 * null or false.
 */
#include "core/numerics/LevenbergMarquardt.h"
#include "core/Alerts.h"
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <new>
#include <utility>
#include <vector>

// ---------------------------------------------------------------- arrays
// Element i of a vector with bounds nl..nh is at base[i]: the base keeps nl
// unused leading entries, so no pointer ever points outside its block.

namespace {

// The block holds elements 0..nh, so bounds 1..5 take six elements. nh may be nl - 1, an empty
// range; a lower nh or a negative nl answers null without allocating.
template <class T> T* AllocateFrom(int nl, int nh)
{
    if (nl < 0 || nh < nl - 1)
        return nullptr;
    return static_cast<T*>(std::malloc(sizeof(T) * (std::size_t(nh) + 1)));
}

} // namespace

namespace {

void ReportAllocationFailure(const char* message)
{
    std::fprintf(stderr, "%s: the fit is abandoned\n", message);
}

} // namespace

double* dvector(int nl, int nh)
{
    double* v = AllocateFrom<double>(nl, nh);
    if (!v)
        ReportAllocationFailure("allocation failure in dvector()");
    return v;
}

int* ivector(int nl, int nh)
{
    int* v = AllocateFrom<int>(nl, nh);
    if (!v)
        ReportAllocationFailure("allocation failure in ivector()");
    return v;
}

// Row pointers and numbers are two separate blocks, and m[i][j] is block[(i - nrl) * ncol + j].
// matrix(1, 3, 1, 3) allocates 1 + 9 = 10 doubles, and m[3][3] is block[9], the last one. The
// numbers start out uninitialised.
double** matrix(int nrl, int nrh, int ncl, int nch)
{
    double** m = AllocateFrom<double*>(nrl, nrh);
    if (!m) {
        ReportAllocationFailure("allocation failure 1 in matrix()");
        return nullptr;
    }
    const std::int64_t nrow = std::int64_t(nrh) - nrl + 1;
    const std::int64_t ncol = std::int64_t(nch) - ncl + 1;
    const std::int64_t count = ncl + nrow * ncol;   // ncl unused leading entries
    double* block = nullptr;
    // An empty row or column range leaves block null and ends in the failure path. The byte count
    // is compared as a double so that the test itself cannot wrap around.
    if (nrow >= 1 && ncol >= 1 && ncl >= 0
        && double(count) * sizeof(double) < double(std::numeric_limits<std::ptrdiff_t>::max()))
        block = static_cast<double*>(std::malloc(sizeof(double) * std::size_t(count)));
    if (!block) {
        std::free(m);
        ReportAllocationFailure("allocation failure 2 in matrix()");
        return nullptr;
    }
    m[nrl] = block;
    for (int i = nrl + 1; i <= nrh; ++i)
        m[i] = m[i - 1] + ncol;
    return m;
}

// The bounds are ignored because the pointer handed out is the start of the malloc block.
void free_dvector(double* v, int, int) { std::free(v); }
void free_ivector(int* v, int, int) { std::free(v); }

// nrl must be the value given to matrix(): m[nrl] holds the start of the number block, and it has
// to be read before m is freed.
void free_matrix(double** m, int nrl, int, int, int)
{
    if (!m)
        return;
    std::free(m[nrl]);
    std::free(m);
}

// ---------------------------------------------------------------- fitting

void CurvatureAndGradient(const double* x, const double* y, const double* sig, int ndata, const double* a, int ma,
                          const int* lista, int mfit, double** alpha, double* beta, double* chisq,
                          const TFitModel& funcs, double* dyda)
{
    // alpha and beta are indexed by position in lista, dyda and a by parameter number. Only the
    // lower triangle is zeroed and summed; the last loop mirrors it, because GaussJordan needs the
    // full matrix.
    for (int j = 1; j <= mfit; ++j) {
        for (int k = 1; k <= j; ++k)
            alpha[j][k] = 0.0;
        beta[j] = 0.0;
    }
    *chisq = 0.0;
    for (int i = 1; i <= ndata; ++i) {
        double ymod = 0.0;
        funcs(x[i], a, &ymod, dyda, ma);
        // sig[i] must not be zero. With y = 5, ymod = 3 and sig = 2 the weight is 0.25, dy is 2,
        // and the point adds 1 to chisq.
        const double sig2i = 1.0 / (sig[i] * sig[i]);
        const double dy = y[i] - ymod;
        for (int j = 1; j <= mfit; ++j) {
            const double wt = dyda[lista[j]] * sig2i;
            for (int k = 1; k <= j; ++k)
                alpha[j][k] += wt * dyda[lista[k]];
            beta[j] += dy * wt;
        }
        *chisq += dy * dy * sig2i;
    }
    for (int j = 2; j <= mfit; ++j)
        for (int k = 1; k < j; ++k)
            alpha[k][j] = alpha[j][k];
}

// Elimination with full pivoting: each pass takes the largest entry outside the rows and columns
// already used, swaps its row onto the diagonal and clears its column in the other rows.
bool GaussJordan(double** a, int n, double** b, int m)
{
    // Small systems (the fits have at most a dozen parameters) keep their
    // bookkeeping on the stack; larger ones on the heap.
    constexpr int kLocal = 32;
    // One block holds indxc, indxr and ipiv, each n + 1 long for 1-based use; n = 32 fills all 99
    // entries.
    int localIndices[3 * (kLocal + 1)];
    std::vector<int> heapIndices;
    int* indxc = localIndices;
    if (n > kLocal) {
        try {
            heapIndices.resize(3 * (std::size_t(n) + 1));
        } catch (const std::bad_alloc&) {
            return false;
        }
        indxc = heapIndices.data();
    }
    int* indxr = indxc + (n + 1);
    int* ipiv = indxr + (n + 1);
    for (int j = 1; j <= n; ++j)
        ipiv[j] = 0;
    for (int i = 1; i <= n; ++i) {
        double big = 0.0;
        int irow = 0, icol = 0;
        for (int j = 1; j <= n; ++j) {
            if (ipiv[j] == 1)
                continue;
            for (int k = 1; k <= n; ++k) {
                if (ipiv[k] == 0) {
                    // The >= lets a zero be picked when only zeros remain, so icol gets set and
                    // the zero pivot test below rejects the matrix.
                    if (std::fabs(a[j][k]) >= big) {
                        big = std::fabs(a[j][k]);
                        irow = j;
                        icol = k;
                    }
                } else if (ipiv[k] > 1) {
                    return false;
                }
            }
        }
        // Every candidate was NaN: nothing usable to pivot on.
        if (icol == 0)
            return false;
        ++ipiv[icol];
        if (irow != icol) {
            for (int l = 1; l <= n; ++l)
                std::swap(a[irow][l], a[icol][l]);
            for (int l = 1; l <= m; ++l)
                std::swap(b[irow][l], b[icol][l]);
        }
        indxr[i] = irow;
        indxc[i] = icol;
        // A zero pivot means the system is singular; it is never replaced
        // by a tiny number that would pass as a solution.
        if (a[icol][icol] == 0.0)
            return false;
        const double pivinv = 1.0 / a[icol][icol];
        // Putting 1 in the pivot's slot before scaling builds the inverse in place: for 4x = 8, a
        // ends as 0.25 and b as 2.
        a[icol][icol] = 1.0;
        for (int l = 1; l <= n; ++l)
            a[icol][l] *= pivinv;
        for (int l = 1; l <= m; ++l)
            b[icol][l] *= pivinv;
        for (int ll = 1; ll <= n; ++ll) {
            if (ll == icol)
                continue;
            const double dum = a[ll][icol];
            a[ll][icol] = 0.0;
            for (int l = 1; l <= n; ++l)
                a[ll][l] -= a[icol][l] * dum;
            for (int l = 1; l <= m; ++l)
                b[ll][l] -= b[icol][l] * dum;
        }
    }
    // Row swaps on the way in leave the inverse's columns permuted. They are undone last to first,
    // since each swap acted on the result of the earlier ones.
    for (int l = n; l >= 1; --l) {
        if (indxr[l] != indxc[l])
            for (int k = 1; k <= n; ++k)
                std::swap(a[k][indxr[l]], a[k][indxc[l]]);
    }
    return true;
}

// Spreads the compact mfit x mfit block over all ma parameters, with zeros for the fixed ones. Row
// k goes to the k-th set flag in ascending order. Working down from the end keeps unplaced rows
// from being overwritten: with flags 1, 0, 1, row 2 moves to 3 and row 1 stays.
void ExpandCovariance(double** covar, int ma, const int* flags, int mfit)
{
    for (int i = mfit + 1; i <= ma; ++i)
        for (int j = 1; j <= i; ++j)
            covar[i][j] = covar[j][i] = 0.0;
    int k = mfit;
    for (int j = ma; j >= 1 && k >= 1; --j) {
        if (!flags[j])
            continue;
        for (int i = 1; i <= ma; ++i)
            std::swap(covar[i][k], covar[i][j]);
        for (int i = 1; i <= ma; ++i)
            std::swap(covar[k][i], covar[j][i]);
        --k;
    }
}

// Leaves failed alone, so a finished fit and a failed one can both be cleaned up here.
void TMrqminContext::Release()
{
    atry.clear();
    da.clear();
    beta.clear();
    oneda.clear();
    dyda.clear();
    ma = mfit = 0;
    ochisq = 0.0;
    started = false;
}

namespace {

// Clearing started through Release means that a failed fit cannot be continued, only begun again
// with a negative alamda.
bool Fail(TMrqminContext& fit)
{
    fit.Release();
    fit.failed = true;
    return false;
}

} // namespace

// A starting call also falls through to take the first trial step. True means that a step was
// tried, not that it improved the fit; the caller sees that from chisq and alamda.
bool MRQMIN(TMrqminContext& fit, const double* x, const double* y, const double* sig, int ndata, double* a, int ma,
            int* lista, int mfit, double** covar, double** alpha, double* chisq, const TFitModel& funcs,
            double* alamda)
{
    fit.failed = false;
    if (!covar || !alpha)
        return Fail(fit);
    if (*alamda < 0.0) {
        fit.Release(); // a fit that was never finished
        if (ma < 1 || mfit < 1 || mfit > ma) {
            AppendToLog("Bad LISTA permutation in MRQMIN-1");
            return Fail(fit);
        }
        try {
            fit.atry.assign(std::size_t(ma) + 1, 0.0);
            fit.da.assign(std::size_t(ma) + 1, 0.0);
            fit.beta.assign(std::size_t(ma) + 1, 0.0);
            fit.dyda.assign(std::size_t(ma) + 1, 0.0);
            fit.oneda.assign(2 * (std::size_t(mfit) + 1), 0.0);
        } catch (const std::bad_alloc&) {
            return Fail(fit);
        }
        fit.ma = ma;
        fit.mfit = mfit;
        // Parameters not being fitted are appended after the first mfit entries, so lista needs
        // room for ma of them. With ma = 3 and lista 3, 1, the missing 2 goes to lista[3] and kk
        // ends at 4.
        int kk = mfit + 1;
        for (int j = 1; j <= ma; ++j) {
            int ihit = 0;
            for (int k = 1; k <= mfit; ++k)
                if (lista[k] == j)
                    ++ihit;
            if (ihit == 0) {
                if (kk <= ma)
                    lista[kk] = j;
                ++kk;
            } else if (ihit > 1) {
                AppendToLog("Bad LISTA permutation in MRQMIN-1");
                return Fail(fit);
            }
        }
        // An entry outside 1..ma matches no j, so too many parameters count as missing and kk runs
        // past ma + 1.
        if (kk != ma + 1) {
            AppendToLog("Bad LISTA permutation in MRQMIN-2");
            return Fail(fit);
        }
        *alamda = 0.001;
        CurvatureAndGradient(x, y, sig, ndata, a, ma, lista, mfit, alpha, fit.beta.data(), chisq, funcs,
                             fit.dyda.data());
        fit.ochisq = *chisq;
        fit.started = true;
    }
    // A step without a first step, or for another parameter count.
    if (!fit.started || fit.ma != ma || fit.mfit != mfit)
        return Fail(fit);
    // oneda is an mfit x 1 matrix: row j at oneda[2j], column 1 at +1.
    double* rows[64 + 1];
    std::vector<double*> heapRows;
    double** oneda = rows;
    if (mfit > 64) {
        try {
            heapRows.resize(std::size_t(mfit) + 1);
        } catch (const std::bad_alloc&) {
            return Fail(fit);
        }
        oneda = heapRows.data();
    }
    for (int j = 1; j <= mfit; ++j)
        oneda[j] = fit.oneda.data() + 2 * j - 1;
    // The damping goes into covar only; alpha stays intact so that a rejected step can be retried
    // from it with a larger alamda.
    for (int j = 1; j <= mfit; ++j) {
        for (int k = 1; k <= mfit; ++k)
            covar[j][k] = alpha[j][k];
        covar[j][j] = alpha[j][j] * (1.0 + *alamda);
        oneda[j][1] = fit.beta[j];
    }
    if (!GaussJordan(covar, mfit, oneda, 1))
        return Fail(fit);
    for (int j = 1; j <= mfit; ++j)
        fit.da[j] = oneda[j][1];
    if (*alamda == 0.0) {
        // Fit flags in parameter order, so that a partial fit expands correctly.
        std::vector<int> flags;
        try {
            flags.assign(std::size_t(ma) + 1, 0);
        } catch (const std::bad_alloc&) {
            return Fail(fit);
        }
        for (int j = 1; j <= mfit; ++j)
            flags[lista[j]] = 1;
        ExpandCovariance(covar, ma, flags.data(), mfit);
        fit.Release();
        return true;
    }
    // Fixed parameters are copied too, because the model is given the whole array.
    for (int j = 1; j <= ma; ++j)
        fit.atry[j] = a[j];
    for (int j = 1; j <= mfit; ++j)
        fit.atry[lista[j]] = a[lista[j]] + fit.da[j];
    // covar and da now serve as outputs for the trial point's curvature and gradient. The step in
    // da has already been added to atry, so it can be overwritten.
    CurvatureAndGradient(x, y, sig, ndata, fit.atry.data(), ma, lista, mfit, covar, fit.da.data(), chisq, funcs,
                         fit.dyda.data());
    // An equal or NaN chisq counts as a rejection. From 0.001, alamda goes to 0.0001 on success
    // and 0.01 on rejection, where a, alpha and beta keep their last accepted values.
    if (*chisq < fit.ochisq) {
        *alamda *= 0.1;
        fit.ochisq = *chisq;
        for (int j = 1; j <= mfit; ++j) {
            for (int k = 1; k <= mfit; ++k)
                alpha[j][k] = covar[j][k];
            fit.beta[j] = fit.da[j];
            a[lista[j]] = fit.atry[lista[j]];
        }
    } else {
        *alamda *= 10.0;
        *chisq = fit.ochisq;
    }
    return true;
}
