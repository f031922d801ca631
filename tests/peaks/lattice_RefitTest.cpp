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
    EXPECT_EQ(once.passes, 1);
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
