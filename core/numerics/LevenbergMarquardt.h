#pragma once
// Levenberg-Marquardt fitting on 1-based arrays. A fit is driven by its caller:
// MRQMIN with alamda < 0 once, then repeated steps, then alamda = 0 for the
// covariance; the answer of every call (and the context's failed flag) says
// whether the step could be taken. All work state of a fit lives in its
// TMrqminContext, so fits on different threads share nothing and a fit run
// on a worker thread gives the same numbers as the same fit run alone.
#include <functional>
#include <vector>

// (x, a[1..ma], y out, dyda[1..ma] out, ma)
using TFitModel = std::function<void(double x, const double* a, double* y, double* dyda, int ma)>;

// The work arrays carried between the steps of one fit, and its failure flag
// (a singular curvature matrix, a bad parameter list, a failed allocation or
// a step without a first step). One context per fit in progress.
struct TMrqminContext {
    std::vector<double> atry, da, beta, oneda, dyda; // 1-based, element 0 unused
    int ma = 0;
    int mfit = 0;
    double ochisq = 0.0;
    bool started = false;
    bool failed = false;

    void Release();
};

bool MRQMIN(TMrqminContext& fit, const double* x, const double* y, const double* sig, int ndata, double* a, int ma,
            int* lista, int mfit, double** covar, double** alpha, double* chisq, const TFitModel& funcs,
            double* alamda);
// dyda: scratch of ma + 1 doubles.
void CurvatureAndGradient(const double* x, const double* y, const double* sig, int ndata, const double* a, int ma,
                          const int* lista, int mfit, double** alpha, double* beta, double* chisq,
                          const TFitModel& funcs, double* dyda);
// a (1..n x 1..n) becomes its inverse, b (1..n x 1..m) the solutions. False
// when the matrix is singular (a zero or unusable pivot); a and b are then
// partly reduced and must not be used.
bool GaussJordan(double** a, int n, double** b, int m);
void ExpandCovariance(double** covar, int ma, const int* flags, int mfit);

// 1-based arrays: index bounds as given, lower bounds of 0 or more. On a
// failed allocation they write a message to standard error and answer null;
// the caller gives up its fit.
double** matrix(int nrl, int nrh, int ncl, int nch);
double* dvector(int nl, int nh);
int* ivector(int nl, int nh);
void free_matrix(double** m, int nrl, int nrh, int ncl, int nch);
void free_dvector(double* v, int nl, int nh);
void free_ivector(int* v, int nl, int nh);

// Owns a 1-based ma x ma matrix for the lifetime of one fit.
class TFitMatrix {
public:
    explicit TFitMatrix(int n) : fN(n), fM(n >= 1 ? matrix(1, n, 1, n) : nullptr) {}
    ~TFitMatrix() { free_matrix(fM, 1, fN, 1, fN); }
    TFitMatrix(const TFitMatrix&) = delete;
    TFitMatrix& operator=(const TFitMatrix&) = delete;
    double** Get() const { return fM; }

private:
    int fN;
    double** fM;
};
