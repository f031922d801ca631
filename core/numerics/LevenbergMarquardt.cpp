#include "core/numerics/LevenbergMarquardt.h"
#include "core/Alerts.h"
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <new>

int gFitFailed = 0;

// ---------------------------------------------------------------- arrays
// Element i of a vector with bounds nl..nh is at base[i]: the base keeps nl
// unused leading entries, so no pointer ever points outside its block.

namespace {

template <class T> T* AllocateFrom(int nl, int nh)
{
    if (nl < 0 || nh < nl - 1)
        return nullptr;
    return static_cast<T*>(std::malloc(sizeof(T) * (std::size_t(nh) + 1)));
}

} // namespace

void FatalNumericalError(const char* message)
{
    std::fprintf(stderr, "Numerical Recipes run-time error...\n%s\n...the fit is abandoned...\n", message);
    gFitFailed = 1;
}

double* dvector(int nl, int nh)
{
    double* v = AllocateFrom<double>(nl, nh);
    if (!v)
        FatalNumericalError("allocation failure in dvector()");
    return v;
}

int* ivector(int nl, int nh)
{
    int* v = AllocateFrom<int>(nl, nh);
    if (!v)
        FatalNumericalError("allocation failure in ivector()");
    return v;
}

double** matrix(int nrl, int nrh, int ncl, int nch)
{
    double** m = AllocateFrom<double*>(nrl, nrh);
    if (!m) {
        FatalNumericalError("allocation failure 1 in matrix()");
        return nullptr;
    }
    const std::int64_t nrow = std::int64_t(nrh) - nrl + 1;
    const std::int64_t ncol = std::int64_t(nch) - ncl + 1;
    const std::int64_t count = ncl + nrow * ncol;   // ncl unused leading entries
    double* block = nullptr;
    if (nrow >= 1 && ncol >= 1 && ncl >= 0
        && double(count) * sizeof(double) < double(std::numeric_limits<std::ptrdiff_t>::max()))
        block = static_cast<double*>(std::malloc(sizeof(double) * std::size_t(count)));
    if (!block) {
        std::free(m);
        FatalNumericalError("allocation failure 2 in matrix()");
        return nullptr;
    }
    m[nrl] = block;
    for (int i = nrl + 1; i <= nrh; ++i)
        m[i] = m[i - 1] + ncol;
    return m;
}

void free_dvector(double* v, int, int) { std::free(v); }
void free_ivector(int* v, int, int) { std::free(v); }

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
                          const TFitModel& funcs)
{
    double* dyda = dvector(1, ma);
    if (!dyda)
        return;
    for (int j = 1; j <= mfit; ++j) {
        for (int k = 1; k <= j; ++k)
            alpha[j][k] = 0.0;
        beta[j] = 0.0;
    }
    *chisq = 0.0;
    for (int i = 1; i <= ndata; ++i) {
        double ymod = 0.0;
        funcs(x[i], a, &ymod, dyda, ma);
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
    free_dvector(dyda, 1, ma);
}

void GaussJordan(double** a, int n, double** b, int m)
{
    int* indxc = ivector(1, n);
    int* indxr = ivector(1, n);
    int* ipiv = ivector(1, n);
    const auto release = [&] {
        free_ivector(ipiv, 1, n);
        free_ivector(indxr, 1, n);
        free_ivector(indxc, 1, n);
    };
    if (!indxc || !indxr || !ipiv) {
        release();
        return;
    }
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
                    if (std::fabs(a[j][k]) >= big) {
                        big = std::fabs(a[j][k]);
                        irow = j;
                        icol = k;
                    }
                } else if (ipiv[k] > 1) {
                    gFitFailed = 1;
                    release();
                    return;
                }
            }
        }
        // Every candidate was NaN: nothing usable to pivot on.
        if (icol == 0) {
            gFitFailed = 1;
            release();
            return;
        }
        ++ipiv[icol];
        if (irow != icol) {
            for (int l = 1; l <= n; ++l)
                std::swap(a[irow][l], a[icol][l]);
            for (int l = 1; l <= m; ++l)
                std::swap(b[irow][l], b[icol][l]);
        }
        indxr[i] = irow;
        indxc[i] = icol;
        if (a[icol][icol] == 0.0) {
            gFitFailed = 1;
            release();
            return;
        }
        const double pivinv = 1.0 / a[icol][icol];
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
    for (int l = n; l >= 1; --l) {
        if (indxr[l] != indxc[l])
            for (int k = 1; k <= n; ++k)
                std::swap(a[k][indxr[l]], a[k][indxc[l]]);
    }
    release();
}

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

namespace {

// Work state carried between the steps of the one fit in progress.
struct TFitState {
    double** oneda = nullptr;
    double* atry = nullptr;
    double* da = nullptr;
    double* beta = nullptr;
    int mfit = 0;
    int ma = 0;
    double ochisq = 0.0;

    bool Ready() const { return oneda && atry && da && beta; }
    void Release()
    {
        free_dvector(beta, 1, ma);
        free_dvector(da, 1, ma);
        free_dvector(atry, 1, ma);
        free_matrix(oneda, 1, mfit, 1, 1);
        *this = TFitState();
    }
};

TFitState gFit;

} // namespace

void MRQMIN(const double* x, const double* y, const double* sig, int ndata, double* a, int ma, int* lista,
            int mfit, double** covar, double** alpha, double* chisq, const TFitModel& funcs, double* alamda)
{
    gFitFailed = 0;
    if (*alamda < 0.0) {
        gFit.Release();   // a fit that was never finished
        if (ma < 1 || mfit < 1 || mfit > ma) {
            AppendToLog("Bad LISTA permutation in MRQMIN-1");
            gFitFailed = 1;
            return;
        }
        gFit.ma = ma;
        gFit.mfit = mfit;
        gFit.oneda = matrix(1, mfit, 1, 1);
        gFit.atry = dvector(1, ma);
        gFit.da = dvector(1, ma);
        gFit.beta = dvector(1, ma);
        if (!gFit.Ready()) {
            gFit.Release();
            gFitFailed = 1;
            return;
        }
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
                gFit.Release();
                gFitFailed = 1;
                return;
            }
        }
        if (kk != ma + 1) {
            AppendToLog("Bad LISTA permutation in MRQMIN-2");
            gFit.Release();
            gFitFailed = 1;
            return;
        }
        *alamda = 0.001;
        CurvatureAndGradient(x, y, sig, ndata, a, ma, lista, mfit, alpha, gFit.beta, chisq, funcs);
        if (gFitFailed) {
            gFit.Release();
            return;
        }
        gFit.ochisq = *chisq;
    }
    // A step without a first step, or for another parameter count.
    if (!gFit.Ready() || gFit.ma != ma || gFit.mfit != mfit) {
        gFitFailed = 1;
        return;
    }
    double** oneda = gFit.oneda;
    for (int j = 1; j <= mfit; ++j) {
        for (int k = 1; k <= mfit; ++k)
            covar[j][k] = alpha[j][k];
        covar[j][j] = alpha[j][j] * (1.0 + *alamda);
        oneda[j][1] = gFit.beta[j];
    }
    GaussJordan(covar, mfit, oneda, 1);
    if (gFitFailed)
        return;
    for (int j = 1; j <= mfit; ++j)
        gFit.da[j] = oneda[j][1];
    if (*alamda == 0.0) {
        // Fit flags in parameter order, so that a partial fit expands correctly.
        int* flags = ivector(1, ma);
        if (flags) {
            for (int j = 1; j <= ma; ++j)
                flags[j] = 0;
            for (int j = 1; j <= mfit; ++j)
                flags[lista[j]] = 1;
            ExpandCovariance(covar, ma, flags, mfit);
            free_ivector(flags, 1, ma);
        }
        gFit.Release();
        return;
    }
    for (int j = 1; j <= ma; ++j)
        gFit.atry[j] = a[j];
    for (int j = 1; j <= mfit; ++j)
        gFit.atry[lista[j]] = a[lista[j]] + gFit.da[j];
    CurvatureAndGradient(x, y, sig, ndata, gFit.atry, ma, lista, mfit, covar, gFit.da, chisq, funcs);
    if (gFitFailed)
        return;
    if (*chisq < gFit.ochisq) {
        *alamda *= 0.1;
        gFit.ochisq = *chisq;
        for (int j = 1; j <= mfit; ++j) {
            for (int k = 1; k <= mfit; ++k)
                alpha[j][k] = covar[j][k];
            gFit.beta[j] = gFit.da[j];
            a[lista[j]] = gFit.atry[lista[j]];
        }
    } else {
        *alamda *= 10.0;
        *chisq = gFit.ochisq;
    }
}
