// The repeated lattice fit of the fit-lattice commands: it settles on the
// lattice the peaks were placed on, stops when the residual stops changing,
// is bounded in passes and says why when it cannot fit.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "peaks/LatticeRefit.h"
#include "peaks/TLattice.h"
#include "peaks/TPeakArray.h"
#include "peaks/TPeakList.h"

namespace lattice_refit_test {

// Peaks on the lattice origin (10, 12), u (20, 1), v (-2, 19), moved by
// Gaussian noise of sigma (pixels).
TPeakList LatticePeaks(double sigma)
{
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0.0, sigma);
    TPeakList list;
    for (int i = 0; i < 12; ++i)
        for (int j = 0; j < 12; ++j) {
            TPeak p(10 + 20.0 * i - 2.0 * j + noise(random), 12 + 1.0 * i + 19.0 * j + noise(random), 1.0f);
            list.AddPeak(&p);
        }
    return list;
}

// The least-squares lattice of peaks whose indices are known, solved here
// from the normal equations: origin, u and v.
struct TKnownLatticeFit {
    double ox, oy, ux, uy, vx, vy, rms;
};

TKnownLatticeFit SolveKnownIndices(const TPeakArray& peaks, const std::vector<int>& is, const std::vector<int>& js)
{
    // Sums of 1, i, j, ii, ij, jj and of x, y times 1, i, j.
    long double n = 0, si = 0, sj = 0, sii = 0, sij = 0, sjj = 0;
    long double bx[3] = {0, 0, 0}, by[3] = {0, 0, 0};
    for (int k = 0; k < peaks.GetCount(); ++k) {
        const long double i = is[k], j = js[k], x = peaks.x[k], y = peaks.y[k];
        n += 1; si += i; sj += j; sii += i * i; sij += i * j; sjj += j * j;
        bx[0] += x; bx[1] += i * x; bx[2] += j * x;
        by[0] += y; by[1] += i * y; by[2] += j * y;
    }
    const long double m[3][3] = {{n, si, sj}, {si, sii, sij}, {sj, sij, sjj}};
    auto det3 = [](const long double a[3][3]) {
        return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0])
            + a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    };
    // Cramer's rule, column by column.
    auto solve = [&](const long double b[3], double out[3]) {
        const long double d = det3(m);
        for (int c = 0; c < 3; ++c) {
            long double a[3][3];
            for (int r = 0; r < 3; ++r)
                for (int q = 0; q < 3; ++q)
                    a[r][q] = q == c ? b[r] : m[r][q];
            out[c] = double(det3(a) / d);
        }
    };
    double x[3], y[3];
    solve(bx, x);
    solve(by, y);
    double sum = 0;
    for (int k = 0; k < peaks.GetCount(); ++k) {
        const double ex = peaks.x[k] - (x[0] + is[k] * x[1] + js[k] * x[2]);
        const double ey = peaks.y[k] - (y[0] + is[k] * y[1] + js[k] * y[2]);
        sum += ex * ex + ey * ey;
    }
    return {x[0], y[0], x[1], y[1], x[2], y[2], std::sqrt(sum / peaks.GetCount())};
}

} // namespace lattice_refit_test

TEST(LatticeRefit, SettlesOnTheLatticeOfThePeaks)
{
    struct Case {
        double sigma;
        double vectorTolerance;
    };
    // Exact peaks, then noise: 144 peaks with sigma 0.3 pin each vector to
    // about sigma / (spread of the indices) ~ 0.01 pixel.
    const Case cases[] = {{0.0, 1e-4}, {0.3, 0.03}};
    for (const Case& c : cases) {
        TPeakList list = lattice_refit_test::LatticePeaks(c.sigma);
        TPeakArray peaks(&list, nullptr);
        // A start 3 % off and a third of a cell from a lattice point.
        TLattice lattice(FPoint{10 + 6.0, 12 + 2.0}, FPoint{20.6, 0.5}, FPoint{-1.5, 19.6});
        const TLatticeFitOutcome out = RefitLattice(&lattice, &peaks, 0.4f);
        EXPECT_TRUE(out.converged) << out.error.toStdString();
        EXPECT_GE(out.passes, 2);
        EXPECT_NEAR(lattice.u.x, 20.0, c.vectorTolerance);
        EXPECT_NEAR(lattice.u.y, 1.0, c.vectorTolerance);
        EXPECT_NEAR(lattice.v.x, -2.0, c.vectorTolerance);
        EXPECT_NEAR(lattice.v.y, 19.0, c.vectorTolerance);
        // The residual is the RMS distance of the peaks from their points:
        // the noise's sqrt(2) sigma.
        EXPECT_NEAR(out.rms, std::sqrt(2.0) * c.sigma, 0.1 * c.sigma + 1e-4);
    }
}

TEST(LatticeRefit, BoundedAndSaysWhyItStops)
{
    TPeakList list = lattice_refit_test::LatticePeaks(0.0);
    TPeakArray peaks(&list, nullptr);
    TLattice lattice(FPoint{16, 14}, FPoint{20.6, 0.5}, FPoint{-1.5, 19.6});
    const TLatticeFitOutcome once = RefitLattice(&lattice, &peaks, 0.4f, 1);
    EXPECT_EQ(once.passes, once.stages); // one pass per ring of the growing fit
    EXPECT_FALSE(once.converged);
    EXPECT_FALSE(once.error.isEmpty()) << "a fit cut off by the bound says so";

    TPeakArray none(0);
    const TLatticeFitOutcome empty = RefitLattice(&lattice, &none, 0.4f);
    EXPECT_EQ(empty.passes, 0);
    EXPECT_FALSE(empty.error.isEmpty()) << "no peaks is said";

    TLattice parallel(FPoint{0, 0}, FPoint{10, 0}, FPoint{20, 0});
    const FPoint before = parallel.u;
    const TLatticeFitOutcome refused = RefitLattice(&parallel, &peaks, 0.4f);
    EXPECT_FALSE(refused.converged);
    EXPECT_FALSE(refused.error.isEmpty());
    EXPECT_EQ(parallel.u.x, before.x) << "a refused fit leaves the lattice";
}

TEST(LatticeRefit, CopyLatticeValuesTakesEveryValue)
{
    TLattice from(FPoint{1, 2}, FPoint{3, 4}, FPoint{5, 6});
    from.numLatticeVectorsU = 3;
    from.spanU = {9, 12, 0, 0};
    from.scale = 0.5;
    from.calibrationUnit = 2;
    TLattice to;
    CopyLatticeValues(from, &to);
    EXPECT_EQ(to.origin.y, 2.0);
    EXPECT_EQ(to.v.x, 5.0);
    EXPECT_EQ(to.numLatticeVectorsU, 3);
    EXPECT_EQ(to.spanU.y, 12.0);
    EXPECT_EQ(to.scale, 0.5);
    EXPECT_EQ(to.calibrationUnit, 2);
    EXPECT_EQ(to.GetType(), TLattice::kLatticeKind);
}

TEST(LatticeRefit, DescriptionGivesTheResidualAndThePeaksItWasTakenOver)
{
    // 144 exact lattice peaks and 3 half a cell away: the fit uses the 144,
    // with no residual; Gaussian noise gives the residual sqrt(2) sigma.
    struct Case {
        double sigma;
        int used, offered;
    };
    for (const Case c : {Case{0.0, 144, 147}, Case{0.3, 144, 144}}) {
        TPeakList list = lattice_refit_test::LatticePeaks(c.sigma);
        for (int n = 0; n < c.offered - 144; ++n) {
            const double i = n + 2.5, j = 5.5; // the middle of a cell
            TPeak stray(10 + 20.0 * i - 2.0 * j, 12 + 1.0 * i + 19.0 * j, 1.0f);
            list.AddPeak(&stray);
        }
        TPeakArray peaks(&list, nullptr);
        TLattice lattice(FPoint{10.5, 11.5}, FPoint{20.2, 1.0}, FPoint{-2.0, 19.2});
        const TLatticeFitOutcome out = RefitLattice(&lattice, &peaks, 0.3f);
        ASSERT_TRUE(out.error.isEmpty()) << out.error.toStdString();
        EXPECT_EQ(out.peaksUsed, c.used);
        EXPECT_EQ(out.peaksOffered, c.offered);
        const double rms = std::sqrt(2.0) * c.sigma;
        EXPECT_NEAR(out.rms, rms, 0.1 * c.sigma + 1e-4);
        EXPECT_EQ(DescribeLatticeFit(out).toStdString(),
                  QStringLiteral("Lattice fit: RMS residual %1 pixels over %2 of %3 peaks after %4 passes")
                      .arg(double(out.rms), 0, 'f', 3)
                      .arg(c.used)
                      .arg(c.offered)
                      .arg(out.passes)
                      .toStdString());
    }
    // A fit that failed has nothing to describe.
    TPeakArray none(0);
    TLattice lattice(FPoint{0, 0}, FPoint{10, 0}, FPoint{0, 10});
    EXPECT_TRUE(DescribeLatticeFit(RefitLattice(&lattice, &none, 0.3f)).isEmpty());
}

// 41 000 noisy peaks (205 x 200 lattice points, sigma 0.3 pixel) and a start
// 1 % off: at index 100 that is a whole lattice point, so fitting all peaks
// at once settles on a wrong lattice. Grown from the origin the fit must
// find the least-squares lattice of the true indices, solved here.
TEST(LatticeRefit, ALargeLatticeFromAStartOnePercentOff)
{
    using namespace lattice_refit_test;
    const double ox = 1100.4, oy = 1050.7, ux = 10.3, uy = 0.4, vx = -0.25, vy = 9.8;
    std::mt19937 random(41);
    std::normal_distribution<double> noise(0.0, 0.3);
    TPeakArray peaks(205 * 200);
    std::vector<int> is, js;
    int k = 0;
    for (int i = -102; i <= 102; ++i)
        for (int j = -100; j <= 99; ++j, ++k) {
            peaks.x[k] = float(ox + i * ux + j * vx + noise(random));
            peaks.y[k] = float(oy + i * uy + j * vy + noise(random));
            peaks.value[k] = 1.0f;
            is.push_back(i);
            js.push_back(j);
        }
    // The least-squares lattice of the peaks that lie within the tolerance of
    // their own lattice points, as the fit uses them: solved over all, then
    // again over those within 0.1 of the first solution.
    const TKnownLatticeFit all = SolveKnownIndices(peaks, is, js);
    TPeakArray kept(0);
    std::vector<int> keptI, keptJ;
    {
        const double det = all.ux * all.vy - all.vx * all.uy;
        std::vector<int> keep;
        for (int n = 0; n < peaks.GetCount(); ++n) {
            const double dx = peaks.x[n] - all.ox, dy = peaks.y[n] - all.oy;
            const double fi = (dx * all.vy - dy * all.vx) / det, fj = (dy * all.ux - dx * all.uy) / det;
            if (std::fabs(fi - is[n]) < 0.1 && std::fabs(fj - js[n]) < 0.1)
                keep.push_back(n);
        }
        kept.Resize(int(keep.size()));
        for (std::size_t m = 0; m < keep.size(); ++m) {
            kept.x[m] = peaks.x[keep[m]];
            kept.y[m] = peaks.y[keep[m]];
            keptI.push_back(is[keep[m]]);
            keptJ.push_back(js[keep[m]]);
        }
    }
    const TKnownLatticeFit best = SolveKnownIndices(kept, keptI, keptJ);
    // 1 % longer and 0.3 degrees turned, the origin 0.4 pixel off.
    const double c = std::cos(0.3 * M_PI / 180), s = std::sin(0.3 * M_PI / 180);
    TLattice lattice(FPoint{ox + 0.4, oy - 0.3}, FPoint{1.01 * (c * ux - s * uy), 1.01 * (s * ux + c * uy)},
                     FPoint{0.99 * (c * vx - s * vy), 0.99 * (s * vx + c * vy)});
    const TLatticeFitOutcome out = RefitLattice(&lattice, &peaks, 0.1f);
    ASSERT_TRUE(out.error.isEmpty()) << out.error.toStdString();
    EXPECT_TRUE(out.converged);
    EXPECT_GT(out.stages, 2) << "grown in rings";
    EXPECT_EQ(out.peaksUsed, kept.GetCount());
    EXPECT_GT(kept.GetCount(), 40900); // 3 sigma of the noise is 0.09 of a lattice point
    EXPECT_NEAR(lattice.u.x, best.ux, 1e-5);
    EXPECT_NEAR(lattice.u.y, best.uy, 1e-5);
    EXPECT_NEAR(lattice.v.x, best.vx, 1e-5);
    EXPECT_NEAR(lattice.v.y, best.vy, 1e-5);
    EXPECT_NEAR(lattice.origin.x, best.ox, 1e-4);
    EXPECT_NEAR(lattice.origin.y, best.oy, 1e-4);
    EXPECT_NEAR(out.rms, best.rms, 1e-4);
    EXPECT_NEAR(all.rms, std::sqrt(2.0) * 0.3, 0.01); // the noise drawn
    // The true vectors, to the statistics of 41 000 peaks (~3e-5 pixel).
    EXPECT_NEAR(lattice.u.x, ux, 2e-4);
    EXPECT_NEAR(lattice.v.y, vy, 2e-4);
}

// A fit the peaks do not bear out says it failed, and the lattice stays
// where the user put it: a start far off, and a list whose peaks lie near
// the lattice points no more often than peaks thrown at random.
TEST(LatticeRefit, AFailedFitIsReportedAndUndone)
{
    TPeakList far = lattice_refit_test::LatticePeaks(0.2);
    TPeakList mostlyStrays = lattice_refit_test::LatticePeaks(0.2);
    std::mt19937 random(3);
    std::uniform_real_distribution<double> place(0.0, 240.0);
    for (int n = 0; n < 5000; ++n) {
        TPeak stray(place(random), place(random), 1.0f);
        mostlyStrays.AddPeak(&stray);
    }
    struct Case {
        TPeakList* list;
        TLattice start;
        bool judged; // the fit ran and was judged, rather than refused
    };
    Case cases[] = {
        // Vectors a third too long: the peaks land anywhere in their cells.
        {&far, TLattice(FPoint{10, 12}, FPoint{26.6, 1.3}, FPoint{-2.7, 25.3}), false},
        {&mostlyStrays, TLattice(FPoint{10.3, 12.2}, FPoint{20.1, 1.0}, FPoint{-2.0, 19.1}), true},
    };
    for (Case& c : cases) {
        TPeakArray peaks(c.list, nullptr);
        TLattice lattice(c.start);
        const TLatticeFitOutcome out = RefitLattice(&lattice, &peaks, 0.1f);
        EXPECT_FALSE(out.converged);
        EXPECT_FALSE(out.error.isEmpty());
        if (c.judged)
            EXPECT_TRUE(out.error.startsWith(QStringLiteral("The lattice fit failed: only ")))
                << out.error.toStdString();
        EXPECT_TRUE(DescribeLatticeFit(out).isEmpty());
        EXPECT_EQ(lattice.u.x, c.start.u.x);
        EXPECT_EQ(lattice.v.y, c.start.v.y);
        EXPECT_EQ(lattice.origin.x, c.start.origin.x);
    }
}
