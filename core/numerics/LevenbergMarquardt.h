#pragma once
// Levenberg-Marquardt fitting on 1-based arrays. A fit is driven by its caller:
// MRQMIN with alamda < 0 once, then repeated steps, then alamda = 0 for the
// covariance; gFitFailed is tested after every call. One fit at a time,
// interface thread only.
#include <functional>

// Set by a singular curvature matrix, a bad parameter list or a failed
// allocation; cleared by MRQMIN on entry.
extern int gFitFailed;

// (x, a[1..ma], y out, dyda[1..ma] out, ma)
using TFitModel = std::function<void(double x, const double* a, double* y, double* dyda, int ma)>;

void MRQMIN(const double* x, const double* y, const double* sig, int ndata, double* a, int ma, int* lista,
            int mfit, double** covar, double** alpha, double* chisq, const TFitModel& funcs, double* alamda);
void CurvatureAndGradient(const double* x, const double* y, const double* sig, int ndata, const double* a, int ma,
                          const int* lista, int mfit, double** alpha, double* beta, double* chisq,
                          const TFitModel& funcs);
// a (1..n x 1..n) becomes its inverse, b (1..n x 1..m) the solutions.
void GaussJordan(double** a, int n, double** b, int m);
void ExpandCovariance(double** covar, int ma, const int* flags, int mfit);

// 1-based arrays: index bounds as given, lower bounds of 0 or more. On failure
// they report through FatalNumericalError and answer null.
double** matrix(int nrl, int nrh, int ncl, int nch);
double* dvector(int nl, int nh);
int* ivector(int nl, int nh);
void free_matrix(double** m, int nrl, int nrh, int ncl, int nch);
void free_dvector(double* v, int nl, int nh);
void free_ivector(int* v, int nl, int nh);

// Writes the message to standard error and sets gFitFailed; the caller returns.
void FatalNumericalError(const char* message);
