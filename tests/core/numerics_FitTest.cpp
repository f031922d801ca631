/*
 * Tests the matrix routines and the iterative least-squares fit on problems whose answers are
 * known. Data samples a model without noise, FitArrays holds the two work matrices, and MRQMIN is
 * then called again and again with the same context, arrays and damping value. A negative damping
 * value starts a fit, a positive one continues it, and zero asks for the covariance. Arrays count
 * from 1, so element 0 of each parameter list is a filler.
 */
#include "core/numerics/LevenbergMarquardt.h"
#include "core/Alerts.h"
#include <gtest/gtest.h>
#include <cmath>
#include <vector>

namespace {

// Owns 1-based fit arrays for the duration of a test.
struct FitArrays {
    int ma;
    double** covar;
    double** alpha;
    explicit FitArrays(int m) : ma(m), covar(matrix(1, m, 1, m)), alpha(matrix(1, m, 1, m)) {}
    // The matrices must be freed with the same bounds they were allocated with, which is why ma is
    // kept.
    ~FitArrays()
    {
        free_matrix(covar, 1, ma, 1, ma);
        free_matrix(alpha, 1, ma, 1, ma);
    }
};

// Straight line a1 + a2 x. A model writes the value and its derivative by each parameter, here 1
// and x, both counted from 1.
void Line(double x, const double* a, double* y, double* dyda, int)
{
    *y = a[1] + a[2] * x;
    dyda[1] = 1.0;
    dyda[2] = x;
}

// Gaussian peak on a background: a1 height, a2 centre, a3 width, a4 background.
void Peak(double x, const double* a, double* y, double* dyda, int)
{
    // Distance from the centre in units of the width. At the centre u is 0 and e is 1, so the
    // value is a1 + a4 and the derivatives by centre and width vanish.
    const double u = (x - a[2]) / a[3];
    const double e = std::exp(-0.5 * u * u);
    *y = a[1] * e + a[4];
    dyda[1] = e;
    // Chain rule: the derivative of e by u is -u e, and that of u by the centre is -1 / a3, so the
    // signs cancel. The width gives one more factor u.
    dyda[2] = a[1] * e * u / a[3];
    dyda[3] = a[1] * e * u * u / a[3];
    dyda[4] = 1.0;
}

// Noise-free samples of a model at n evenly spaced points from -5 to 5. All errors are 1, so
// chi-square is the plain sum of squared differences.
struct Data {
    std::vector<double> x, y, sig;   // index 0 unused
    Data(int n, const TFitModel& f, const double* a, int ma) : x(n + 1), y(n + 1), sig(n + 1, 1.0)
    {
        // The model insists on writing derivatives, so they get a scratch array that is then
        // dropped.
        std::vector<double> dyda(ma + 1);
        for (int i = 1; i <= n; ++i) {
            // Dividing by n - 1 puts the last point exactly on 5, and so n must be at least 2.
            // With n = 11 the step is 1, with n = 41 it is 0.25.
            x[i] = -5.0 + 10.0 * (i - 1) / (n - 1);
            f(x[i], a, &y[i], dyda.data(), ma);
        }
    }
};

// At namespace scope because the log handler is a lambda without captures.
QString gLogFit;

} // namespace

TEST(NumericsFit, GaussJordanInvertsAndSolves)
{
    double** a = matrix(1, 2, 1, 2);
    double** b = matrix(1, 2, 1, 1);
    // The determinant is 5, so the inverse is (3, -1; -1, 2) / 5. It replaces a, and the solution
    // replaces b: 0.6 * 3 - 0.2 * 5 = 0.8.
    a[1][1] = 2; a[1][2] = 1;
    a[2][1] = 1; a[2][2] = 3;
    b[1][1] = 3; b[2][1] = 5;   // solution (0.8, 1.4)
    EXPECT_TRUE(GaussJordan(a, 2, b, 1));
    EXPECT_NEAR(a[1][1], 0.6, 1e-15);
    EXPECT_NEAR(a[1][2], -0.2, 1e-15);
    EXPECT_NEAR(a[2][1], -0.2, 1e-15);
    EXPECT_NEAR(a[2][2], 0.4, 1e-15);
    EXPECT_NEAR(b[1][1], 0.8, 1e-15);
    EXPECT_NEAR(b[2][1], 1.4, 1e-15);

    // The second row is twice the first, so eliminating it leaves 0 as pivot. What b still holds
    // from above plays no part.
    a[1][1] = 1; a[1][2] = 2;
    a[2][1] = 2; a[2][2] = 4;
    EXPECT_FALSE(GaussJordan(a, 2, b, 1)); // a zero pivot is singular
    free_matrix(a, 1, 2, 1, 2);
    free_matrix(b, 1, 2, 1, 1);
}

TEST(NumericsFit, OneBasedArraysAndAllocationFailure)
{
    double** m = matrix(1, 3, 1, 2);
    ASSERT_NE(m, nullptr);
    // The rows lie one after another in a single block, two elements apart here.
    EXPECT_EQ(m[2], m[1] + 2);
    EXPECT_EQ(m[3], m[1] + 4);
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 2; ++j)
            m[i][j] = i * 10 + j;
    EXPECT_EQ(m[1][1] + m[3][2], 11 + 32);
    free_matrix(m, 1, 3, 1, 2);

    // A failed allocation reports and hands back null; the process goes on.
    EXPECT_EQ(matrix(1, 1 << 30, 1, 1 << 30), nullptr);
    EXPECT_EQ(dvector(-1, 4), nullptr);
}

TEST(NumericsFit, StraightLineStepsAndCovariance)
{
    const double truth[] = {0, 1.5, -0.5};
    Data d(11, Line, truth, 2);
    FitArrays f(2);
    double a[] = {0, 0.0, 0.0};
    // Lists the numbers of the parameters to be fitted, from element 1 on.
    int lista[] = {0, 1, 2};
    double chisq = 0, alamda = -1;
    TMrqminContext fit;
    MRQMIN(fit, d.x.data(), d.y.data(), d.sig.data(), 11, a, 2, lista, 2, f.covar, f.alpha, &chisq, Line, &alamda);
    ASSERT_FALSE(fit.failed);
    // The first call starts at 0.001 and takes a step, which is accepted.
    EXPECT_DOUBLE_EQ(alamda, 0.0001);
    // With both parameters 0 the model is 0 everywhere, so the starting chi-square is the sum of
    // the squared data.
    double start = 0;
    for (int i = 1; i <= 11; ++i)
        start += (d.y[i]) * (d.y[i]);
    EXPECT_LT(chisq, 1e-3 * start);
    EXPECT_NEAR(a[1], 1.5, 1e-2);
    EXPECT_NEAR(a[2], -0.5, 1e-2);
    // The model is linear in its parameters, so once the damping has become small each step lands
    // almost on the exact solution.
    for (int step = 0; step < 5; ++step)
        MRQMIN(fit, d.x.data(), d.y.data(), d.sig.data(), 11, a, 2, lista, 2, f.covar, f.alpha, &chisq, Line, &alamda);
    EXPECT_NEAR(a[1], 1.5, 1e-12);
    EXPECT_NEAR(a[2], -0.5, 1e-12);
    // Zero must be set by hand before the closing call, which fills covar.
    alamda = 0;
    MRQMIN(fit, d.x.data(), d.y.data(), d.sig.data(), 11, a, 2, lista, 2, f.covar, f.alpha, &chisq, Line, &alamda);
    EXPECT_FALSE(fit.failed);
    // Unit errors: covariance = (X^T X)^-1; x symmetric about 0, so diagonal.
    double sxx = 0;
    for (int i = 1; i <= 11; ++i)
        sxx += d.x[i] * d.x[i];
    // The sum of x is 0 and that of x squared is 110, so the matrix to invert is diagonal with 11
    // and 110.
    EXPECT_NEAR(f.covar[1][1], 1.0 / 11, 1e-12);
    EXPECT_NEAR(f.covar[2][2], 1.0 / sxx, 1e-12);
    EXPECT_NEAR(f.covar[1][2], 0.0, 1e-12);
}

TEST(NumericsFit, RejectedStepRaisesDampingAndKeepsChiSquare)
{
    const double truth[] = {0, 1.5, -0.5};
    Data d(11, Line, truth, 2);
    FitArrays f(2);
    double a[] = {0, 1.5, -0.5};   // exact: no step can improve
    int lista[] = {0, 1, 2};
    double chisq = 0, alamda = -1;
    TMrqminContext fit;
    MRQMIN(fit, d.x.data(), d.y.data(), d.sig.data(), 11, a, 2, lista, 2, f.covar, f.alpha, &chisq, Line, &alamda);
    // A rejected step multiplies the damping by ten: 0.001 becomes 0.01, and the next call makes
    // it 0.1.
    EXPECT_DOUBLE_EQ(alamda, 0.01);
    EXPECT_EQ(chisq, 0.0);
    // Spoils the caller's value to show that the call restores it from the state of the fit
    // instead of reading it.
    chisq = 123.0;
    MRQMIN(fit, d.x.data(), d.y.data(), d.sig.data(), 11, a, 2, lista, 2, f.covar, f.alpha, &chisq, Line, &alamda);
    EXPECT_DOUBLE_EQ(alamda, 0.1);
    EXPECT_EQ(chisq, 0.0);   // the accepted chi-square comes back
    EXPECT_EQ(a[1], 1.5);
    alamda = 0;
    MRQMIN(fit, d.x.data(), d.y.data(), d.sig.data(), 11, a, 2, lista, 2, f.covar, f.alpha, &chisq, Line, &alamda);
}

TEST(NumericsFit, RecoversTheParametersOfAGaussianPeak)
{
    const double truth[] = {0, 3.0, 0.7, 1.2, 0.25};
    Data d(41, Peak, truth, 4);
    FitArrays f(4);
    double a[] = {0, 2.0, 0.2, 1.8, 0.0};
    int lista[] = {0, 1, 2, 3, 4};
    double chisq = 0, alamda = -1;
    TMrqminContext fit;
    MRQMIN(fit, d.x.data(), d.y.data(), d.sig.data(), 41, a, 4, lista, 4, f.covar, f.alpha, &chisq, Peak, &alamda);
    // Without noise chi-square can fall almost to 0, so a tiny value ends the loop early. The
    // limit of 60 keeps a fit that stalls from running on.
    for (int step = 0; step < 60 && chisq > 1e-24 && !fit.failed; ++step)
        MRQMIN(fit, d.x.data(), d.y.data(), d.sig.data(), 41, a, 4, lista, 4, f.covar, f.alpha, &chisq, Peak, &alamda);
    ASSERT_FALSE(fit.failed);
    for (int k = 1; k <= 4; ++k)
        EXPECT_NEAR(a[k], truth[k], 1e-8) << k;
    alamda = 0;
    MRQMIN(fit, d.x.data(), d.y.data(), d.sig.data(), 41, a, 4, lista, 4, f.covar, f.alpha, &chisq, Peak, &alamda);
    for (int k = 1; k <= 4; ++k)
        EXPECT_GT(f.covar[k][k], 0.0);
}

TEST(NumericsFit, PartialFitExpandsTheCovarianceInParameterOrder)
{
    const double truth[] = {0, 3.0, 0.7, 1.2, 0.25};
    Data d(41, Peak, truth, 4);
    FitArrays f(4);
    double a[] = {0, 2.5, 0.7, 1.2, 0.0};   // centre and width held
    // Two parameters are fitted, 1 and 4. The trailing zeros are room for the call to enter the
    // held ones, 2 and 3.
    int lista[] = {0, 1, 4, 0, 0};
    double chisq = 0, alamda = -1;
    TMrqminContext fit;
    MRQMIN(fit, d.x.data(), d.y.data(), d.sig.data(), 41, a, 4, lista, 2, f.covar, f.alpha, &chisq, Peak, &alamda);
    ASSERT_FALSE(fit.failed);
    EXPECT_EQ(lista[3], 2);
    EXPECT_EQ(lista[4], 3);
    for (int step = 0; step < 10; ++step)
        MRQMIN(fit, d.x.data(), d.y.data(), d.sig.data(), 41, a, 4, lista, 2, f.covar, f.alpha, &chisq, Peak, &alamda);
    EXPECT_NEAR(a[1], 3.0, 1e-9);
    EXPECT_NEAR(a[4], 0.25, 1e-9);
    // Compared exactly, because a held parameter must not change even by rounding.
    EXPECT_EQ(a[2], 0.7);
    alamda = 0;
    MRQMIN(fit, d.x.data(), d.y.data(), d.sig.data(), 41, a, 4, lista, 2, f.covar, f.alpha, &chisq, Peak, &alamda);
    ASSERT_FALSE(fit.failed);
    // The fit yields a 2 by 2 covariance, which is spread over the full matrix by parameter
    // number. The variance of the background therefore belongs in [4][4], and the rows of held
    // parameters are 0.
    EXPECT_GT(f.covar[1][1], 0.0);
    EXPECT_GT(f.covar[4][4], 0.0);
    EXPECT_EQ(f.covar[2][2], 0.0);
    EXPECT_EQ(f.covar[3][3], 0.0);
    EXPECT_EQ(f.covar[1][2], 0.0);
    EXPECT_EQ(f.covar[1][4], f.covar[4][1]);
    // Height and background are fitted to the same points and depend on each other, so their
    // covariance cannot vanish.
    EXPECT_NE(f.covar[1][4], 0.0);
}

TEST(NumericsFit, BadParameterListsAndStrayStepsFail)
{
    const double truth[] = {0, 1.0, 2.0};
    Data d(5, Line, truth, 2);
    FitArrays f(2);
    double a[] = {0, 0, 0};
    // Parameter 1 appears twice and parameter 2 not at all, so this is no permutation.
    int lista[] = {0, 1, 1};
    double chisq = 0, alamda = -1;
    TMrqminContext fit;
    gLogFit.clear();
    SetLogHandler([](const QString& t) { gLogFit += t; });
    MRQMIN(fit, d.x.data(), d.y.data(), d.sig.data(), 5, a, 2, lista, 2, f.covar, f.alpha, &chisq, Line, &alamda);
    SetLogHandler(nullptr);
    EXPECT_TRUE(fit.failed);
    EXPECT_EQ(gLogFit, "Bad LISTA permutation in MRQMIN-1");

    // A step with no first step has no work arrays: it fails instead of crashing.
    alamda = 0.001;
    // The list is valid this time, so the failure cannot be blamed on it.
    int good[] = {0, 1, 2};
    MRQMIN(fit, d.x.data(), d.y.data(), d.sig.data(), 5, a, 2, good, 2, f.covar, f.alpha, &chisq, Line, &alamda);
    EXPECT_TRUE(fit.failed);
}

TEST(NumericsFit, InterleavedFitsKeepTheirOwnState)
{
    // Two fits stepped alternately must end exactly where each ends alone:
    // nothing of one fit's work state may leak into the other.
    const double peakTruth[] = {0, 3.0, 0.7, 1.2, 0.25};
    const double lineTruth[] = {0, 1.5, -0.5};
    Data peakData(41, Peak, peakTruth, 4);
    Data lineData(11, Line, lineTruth, 2);
    // Runs both fits for six steps each with contexts, matrices and damping of their own. The
    // results come back through pa and la, which also hold the start values.
    auto run = [&](bool interleave, double* pa, double* la) {
        FitArrays fp(4), fl(2);
        int lp[] = {0, 1, 2, 3, 4}, ll[] = {0, 1, 2};
        double cp = 0, cl = 0, lamp = -1, laml = -1;
        TMrqminContext ctxP, ctxL;
        auto stepP = [&] {
            MRQMIN(ctxP, peakData.x.data(), peakData.y.data(), peakData.sig.data(), 41, pa, 4, lp, 4, fp.covar,
                   fp.alpha, &cp, Peak, &lamp);
        };
        auto stepL = [&] {
            MRQMIN(ctxL, lineData.x.data(), lineData.y.data(), lineData.sig.data(), 11, la, 2, ll, 2, fl.covar,
                   fl.alpha, &cl, Line, &laml);
        };
        if (interleave) {
            for (int s = 0; s < 6; ++s) {
                stepP();
                stepL();
            }
        } else {
            for (int s = 0; s < 6; ++s)
                stepP();
            for (int s = 0; s < 6; ++s)
                stepL();
        }
        EXPECT_FALSE(ctxP.failed);
        EXPECT_FALSE(ctxL.failed);
    };
    // Both runs need equal start values, and each needs its own copy, since the fit overwrites
    // them.
    double pa1[] = {0, 2.0, 0.2, 1.8, 0.0}, la1[] = {0, 0.0, 0.0};
    double pa2[] = {0, 2.0, 0.2, 1.8, 0.0}, la2[] = {0, 0.0, 0.0};
    run(false, pa1, la1);
    run(true, pa2, la2);
    // Exact equality is right here: with separate states both runs carry out the same arithmetic
    // in the same order.
    for (int k = 1; k <= 4; ++k)
        EXPECT_EQ(pa1[k], pa2[k]) << k;
    for (int k = 1; k <= 2; ++k)
        EXPECT_EQ(la1[k], la2[k]) << k;
    EXPECT_NE(pa1[1], 2.0); // the fit did move
}
