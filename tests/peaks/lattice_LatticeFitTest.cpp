// Lattice fits: plain, origin-fixed, weighted, robust and distortion fits,
// the three-spot solve and the solvers, against lattices built in the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "peaks/LatticeFitting.h"
#include "peaks/LinearSolvers.h"
#include "peaks/TLattice.h"
#include "peaks/TPeakArray.h"

namespace lattice_fit_test {

struct Truth {
    double ox, oy, ux, uy, vx, vy;
    double X(int i, int j) const { return ox + i * ux + j * vx; }
    double Y(int i, int j) const { return oy + i * uy + j * vy; }
};

// Peaks at the points of t for i, j in [0, n), value 1 unless given.
TPeakArray Points(const Truth& t, int n, float value = 1.0f)
{
    TPeakArray a(n * n);
    int k = 0;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i, ++k) {
            a.x[k] = float(t.X(i, j));
            a.y[k] = float(t.Y(i, j));
            a.value[k] = value;
        }
    return a;
}

TLattice Start(const Truth& t, double factor)
{
    return TLattice({t.ox + 0.3, t.oy - 0.2}, {t.ux * factor, t.uy * factor}, {t.vx * factor, t.vy * factor});
}

void ExpectLattice(const TLattice& l, const Truth& t, double tolerance)
{
    EXPECT_NEAR(l.origin.x, t.ox, tolerance);
    EXPECT_NEAR(l.origin.y, t.oy, tolerance);
    EXPECT_NEAR(l.u.x, t.ux, tolerance);
    EXPECT_NEAR(l.u.y, t.uy, tolerance);
    EXPECT_NEAR(l.v.x, t.vx, tolerance);
    EXPECT_NEAR(l.v.y, t.vy, tolerance);
}

} // namespace lattice_fit_test

using namespace lattice_fit_test;

TEST(LatticeFit, RecoversALatticeFromAStartHalfAPercentOff)
{
    const Truth t{10, 10, 20, 0, 0, 20};
    const TPeakArray peaks = Points(t, 10);
    TLattice l = Start(t, 1.005);
    QString error;
    const float residual = FitLatticeToPeaks(&l, &peaks, 0.1f, &error);
    EXPECT_TRUE(error.isEmpty());
    EXPECT_NEAR(residual, 0.0, 1e-4);
    ExpectLattice(l, t, 1e-4);
    EXPECT_EQ(l.handleOrigin.x, l.origin.x);
    EXPECT_NEAR(l.spanU.x, 20.0, 1e-4);
    EXPECT_NEAR(FitLatticeToPeaks(&l, &peaks, 0.1f), 0.0, 1e-4);
}

TEST(LatticeFit, ResidualIsTheRootMeanSquareDistance)
{
    // Every peak 0.3 px off its point, in alternating directions so the
    // fitted lattice stays the true one: the RMS is 0.3 whatever the count.
    const Truth t{5, 7, 12, 1, -1, 11};
    for (int n : {4, 10}) {
        TPeakArray peaks = Points(t, n);
        for (int k = 0; k < peaks.count; ++k)
            peaks.x[k] += ((k / n + k % n) % 2 ? 0.3f : -0.3f);
        TLattice l(FPoint{t.ox, t.oy}, FPoint{t.ux, t.uy}, FPoint{t.vx, t.vy});
        EXPECT_NEAR(FitLatticeToPeaks(&l, &peaks, 0.2f), 0.3, 1e-3) << n;
    }
}

TEST(LatticeFit, DegenerateInputIsRefusedAndLeavesTheLattice)
{
    const Truth t{10, 10, 20, 0, 0, 20};
    struct Case {
        const char* what;
        FPoint u, v;
        std::vector<int> rows; // the j of the peaks used
        const char* message;
    };
    const Case cases[] = {
        {"peaks on one lattice line", {20, 0}, {0, 20}, {3}, "\nDeterminant = 0 in Solve3LinearEquation"},
        {"zero vector", {0, 0}, {0, 20}, {0, 1, 2}, "The lattice vectors are zero or parallel"},
        {"parallel vectors", {20, 0}, {40, 0}, {0, 1, 2}, "The lattice vectors are zero or parallel"},
    };
    for (const Case& c : cases) {
        TPeakArray peaks(0);
        for (int j : c.rows)
            for (int i = 0; i < 6; ++i) {
                peaks.Resize(peaks.count + 1);
                peaks.x[peaks.count - 1] = float(t.X(i, j));
                peaks.y[peaks.count - 1] = float(t.Y(i, j));
                peaks.value[peaks.count - 1] = 1.0f;
            }
        TLattice l({10, 10}, c.u, c.v);
        QString error;
        EXPECT_EQ(FitLatticeToPeaks(&l, &peaks, 0.1f, &error), 0.0f) << c.what;
        EXPECT_EQ(error, QString::fromLatin1(c.message)) << c.what;
        EXPECT_EQ(l.u.x, c.u.x);
        EXPECT_EQ(l.v.x, c.v.x);
        EXPECT_EQ(l.origin.x, 10.0);
    }
    // Empty array, and one peak: nothing to fit.
    TLattice l({10, 10}, {20, 0}, {0, 20});
    TPeakArray none(0);
    QString error;
    EXPECT_EQ(FitLatticeToPeaks(&l, &none, 0.1f, &error), 0.0f);
    EXPECT_FALSE(error.isEmpty());
}

TEST(LatticeFit, ToleranceIsStrict)
{
    // One extra peak at fractional index 0.25 along u: used with tolerance
    // 0.3 (and pulls the fit), not with 0.25.
    const Truth t{0, 0, 10, 0, 0, 10};
    TPeakArray peaks = Points(t, 5);
    peaks.Resize(peaks.count + 1);
    peaks.x[peaks.count - 1] = 22.5f;
    peaks.y[peaks.count - 1] = 20.0f;
    peaks.value[peaks.count - 1] = 1.0f;
    TLattice exact({0, 0}, {10, 0}, {0, 10});
    EXPECT_NEAR(FitLatticeToPeaks(&exact, &peaks, 0.25f), 0.0, 1e-5);
    TLattice loose({0, 0}, {10, 0}, {0, 10});
    EXPECT_GT(FitLatticeToPeaks(&loose, &peaks, 0.3f), 0.1);
}

TEST(LatticeFit, OneDimensionalAlongTheVectorWithACount)
{
    TPeakArray peaks(6);
    for (int i = 0; i < 6; ++i) {
        peaks.x[i] = float(3.0 + 7.5 * i);
        peaks.y[i] = float(4.0 + 0.5 * i);
        peaks.value[i] = 1.0f;
    }
    TLattice l({3.2, 4.1}, {7.4, 0.5}, {0, 0});
    l.numLatticeVectorsV = 0;
    QString error;
    EXPECT_NEAR(FitLatticeToPeaks(&l, &peaks, 0.2f, &error), 0.0, 1e-4);
    EXPECT_NEAR(l.u.x, 7.5, 1e-4);
    EXPECT_NEAR(l.u.y, 0.5, 1e-4);
    EXPECT_NEAR(l.origin.x, 3.0, 1e-4);

    // Two peaks on one index: no line through them.
    TPeakArray same(2);
    same.x = {3.0f, 3.1f};
    same.y = {4.0f, 4.0f};
    TLattice m({3, 4}, {7.5, 0.5}, {0, 0});
    m.numLatticeVectorsV = 0;
    EXPECT_EQ(FitLatticeToPeaks(&m, &same, 0.2f, &error), 0.0f);
    EXPECT_EQ(error, QStringLiteral("\nDeteminant = 0 in Solve2LinearEquation"));
    EXPECT_EQ(m.u.x, 7.5);
}

TEST(LatticeFit, RefineKeepsTheOriginWeightedAndRobustFitsRecoverTheLattice)
{
    const Truth t{31.5, 27.25, 17.3, 2.1, -3.4, 19.8};
    TPeakArray peaks = Points(t, 8, 5.0f);
    TLattice refine({t.ox, t.oy}, {t.ux * 1.01, t.uy}, {t.vx, t.vy * 0.99});
    EXPECT_NEAR(refine.RefineToPeaks(&peaks, 0.2f), 0.0, 1e-4);
    ExpectLattice(refine, t, 1e-4);

    TLattice weighted = Start(t, 0.995);
    EXPECT_NEAR(weighted.FitToWeightedPeaks(&peaks, 0.2f), 0.0, 1e-4);
    ExpectLattice(weighted, t, 1e-4);

    // Every peak on its point: the weighted deviation is 0 and the weights
    // stay defined.
    TLattice exact = Start(t, 1.002);
    QString none;
    EXPECT_LT(FitLatticeToPeaksRobust(&exact, &peaks, 0.2f, &none), 1e-5f);
    EXPECT_TRUE(none.isEmpty());
    ExpectLattice(exact, t, 1e-4);

    // One outlier 0.25 of a period off (inside the tolerance): the plain fit
    // follows it, the robust fit gives it weight 0.
    peaks.x[20] += float(0.25 * t.ux);
    TLattice plain = Start(t, 1.0);
    FitLatticeToPeaks(&plain, &peaks, 0.3f);
    EXPECT_GT(std::abs(plain.origin.x - t.ox), 0.01);
    TLattice robust = Start(t, 1.0);
    QString error;
    FitLatticeToPeaksRobust(&robust, &peaks, 0.3f, &error);
    EXPECT_TRUE(error.isEmpty());
    ExpectLattice(robust, t, 1e-3);
}

TEST(LatticeFit, DistortionFitsRecoverPolynomialPositions)
{
    // x = 20 + 15 i - 2 j + 0.04 i^2 - 0.03 j^2 + 0.02 i j, y likewise.
    const double cx[6] = {20, 15, -2, 0.04, -0.03, 0.02};
    const double cy[6] = {25, 1.5, 14, -0.02, 0.05, 0.01};
    TPeakArray peaks(0);
    for (int j = 0; j < 12; ++j)
        for (int i = 0; i < 12; ++i) {
            peaks.Resize(peaks.count + 1);
            const double t[6] = {1.0, double(i), double(j), double(i * i), double(j * j), double(i * j)};
            double x = 0, y = 0;
            for (int n = 0; n < 6; ++n) {
                x += cx[n] * t[n];
                y += cy[n] * t[n];
            }
            peaks.x[peaks.count - 1] = float(x);
            peaks.y[peaks.count - 1] = float(y);
            peaks.value[peaks.count - 1] = 2.0f;
        }
    TLattice l({20.5, 24.6}, {15.2, 1.4}, {-2.1, 14.3});
    float fx[6], fy[6];
    QString error;
    ASSERT_TRUE(FitLatticeDistortionQuadratic(&l, &peaks, 9.0f, fx, fy, &error)) << error.toStdString();
    for (int n = 0; n < 6; ++n) {
        EXPECT_NEAR(fx[n], cx[n], 2e-4 * std::max(1.0, std::abs(cx[n]))) << n;
        EXPECT_NEAR(fy[n], cy[n], 2e-4 * std::max(1.0, std::abs(cy[n]))) << n;
    }
    EXPECT_NEAR(l.u.x, 15.0, 1e-3);
    // The higher model holds the quadratic one with zero higher terms.
    float gx[13], gy[13];
    int status = 0;
    TLattice m({20.5, 24.6}, {15.2, 1.4}, {-2.1, 14.3});
    ASSERT_TRUE(FitLatticeDistortionCubic(&m, &peaks, 9.0f, gx, gy, &status, &error));
    EXPECT_EQ(status, 1);
    EXPECT_NEAR(EvaluateCubicDistortion(7, 3, gx), EvaluateQuadraticDistortion(7, 3, fx), 1e-3);
    // Negative peak values carry no weight: all negative is "too few".
    for (float& v : peaks.value)
        v = -1.0f;
    EXPECT_FALSE(FitLatticeDistortionCubic(&m, &peaks, 9.0f, gx, gy, &status, &error));
    EXPECT_EQ(status, -1);

    const float c[6] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(EvaluateQuadraticDistortion(2, -1, c), 11.0f);
}

// Each pass assigns the peaks with the lattice the last pass left: from a
// start 5 % short, whose own rounding is two cells off at indices 30 to 32,
// the fit ends where a start on the truth ends. The peaks of columns 30 to 32
// sit 2 px to the right (inside the tolerance), so the fit shows whether they
// were used; indices 13 to 29, where the short start's points would fall on
// the wrong peaks, hold none.
TEST(LatticeFit, DistortionPassesAssignPeaksWithTheLatestLattice)
{
    std::vector<int> indices;
    for (int i = 0; i <= 32; ++i)
        if (i <= 12 || i >= 30)
            indices.push_back(i);
    const int n = int(indices.size());
    TPeakArray peaks(n * n);
    int k = 0;
    for (const int j : indices)
        for (const int i : indices) {
            peaks.x[k] = float(3.0 + 21.0 * i + (i >= 30 ? 2.0 : 0.0));
            peaks.y[k] = float(4.0 + 21.0 * j);
            peaks.value[k++] = 1.0f;
        }
    float ref[2][6], got[2][6];
    TLattice truth({3.0, 4.0}, {21.0, 0.0}, {0.0, 21.0});
    ASSERT_TRUE(FitLatticeDistortionQuadratic(&truth, &peaks, 25.0f, ref[0], ref[1]));
    TLattice shortStart({3.0, 4.0}, {20.0, 0.0}, {0.0, 20.0});
    ASSERT_TRUE(FitLatticeDistortionQuadratic(&shortStart, &peaks, 25.0f, got[0], got[1]));
    EXPECT_GT(ref[0][3], 1e-4f) << "the shifted columns bend the x model";
    for (int axis = 0; axis < 2; ++axis)
        for (int c = 0; c < 6; ++c)
            EXPECT_NEAR(got[axis][c], ref[axis][c], 1e-5f * std::max(1.0f, std::abs(ref[axis][c])))
                << axis << " " << c;
}

TEST(LatticeFit, ThreeSpotsGiveOriginAndVectorsUnlessCollinearInIndexSpace)
{
    TLatticeSpot a{100, 50, 0, 0}, b{130, 52, 1, 0}, c{98, 80, 0, 1};
    ASSERT_TRUE(SolveLatticeFromThreeSpots(&a, &b, &c));
    EXPECT_NEAR(a.x, 100, 1e-9);
    EXPECT_NEAR(a.y, 50, 1e-9);
    EXPECT_NEAR(b.x, 30, 1e-9);
    EXPECT_NEAR(b.y, 2, 1e-9);
    EXPECT_NEAR(c.x, -2, 1e-9);
    EXPECT_NEAR(c.y, 30, 1e-9);

    // Spots further out: origin + 2U + V and so on.
    TLatticeSpot d{100 + 60 - 2, 50 + 4 + 30, 2, 1}, e{100 - 30, 50 - 2, -1, 0}, f{100 + 30 - 6, 50 + 2 + 90, 1, 3};
    ASSERT_TRUE(SolveLatticeFromThreeSpots(&d, &e, &f));
    EXPECT_NEAR(d.x, 100, 1e-9);
    EXPECT_NEAR(e.x, 30, 1e-9);
    EXPECT_NEAR(f.y, 30, 1e-9);

    // Collinear index pairs, also those not through (0, 0), write nothing.
    for (auto [h1, k1, h2, k2, h3, k3] : {std::array<int, 6>{1, 0, 2, 0, -1, 0}, std::array<int, 6>{0, 1, 1, 1, 2, 1}}) {
        TLatticeSpot p{1, 2, double(h1), double(k1)}, q{3, 4, double(h2), double(k2)}, r{5, 6, double(h3), double(k3)};
        EXPECT_FALSE(SolveLatticeFromThreeSpots(&p, &q, &r));
        EXPECT_EQ(p.x, 1.0);
        EXPECT_EQ(q.x, 3.0);
    }
}

TEST(LatticeFit, LinearSystemsRefuseSingularMatrices)
{
    float a[9] = {2, 1, 0, 1, 3, 1, 0, 1, 4};
    float b[3] = {3, 5, 5};
    ASSERT_EQ(SolveLinearSystem(a, 3, b), 1);
    EXPECT_NEAR(b[0], 1, 1e-6);
    EXPECT_NEAR(b[1], 1, 1e-6);
    EXPECT_NEAR(b[2], 1, 1e-6);
    // A zero pivot after elimination means singular: no huge "solution".
    float s[9] = {1, 2, 3, 2, 4, 6, 1, 0, 1};
    float r[3] = {1, 2, 3};
    EXPECT_EQ(SolveLinearSystem(s, 3, r), 0);
    EXPECT_EQ(r[0], 1.0f);
    float zero[4] = {0, 0, 1, 1};
    float z[2] = {1, 1};
    EXPECT_EQ(SolveLinearSystem(zero, 2, z), 0);
}
