// The reciprocal lattice from two indexed spots, its refinement against a
// spectrum made here, the cell it describes, and the choice of the most
// symmetric plane group from residuals.
#include <gtest/gtest.h>

#include <cmath>

#include "analysis/SymmetryTestImages.h"
#include "analysis/symmetry/PlaneGroups.h"
#include "peaks/PeakLocation.h"
#include "peaks/TPeakList.h"

using namespace symmetry_images;

TEST(LatticeFromSpots, SolvesTheIndicesAndRefusesDegenerateOnes)
{
    QString error;
    // (1, 0) and (0, 1): the vectors are the spots less the centre.
    auto l = LatticeFromTwoSpots({150, 120, 1, 0}, {125, 145, 0, 1}, 256, 256, error);
    ASSERT_TRUE(l);
    EXPECT_DOUBLE_EQ(l->u.x, 22.0);
    EXPECT_DOUBLE_EQ(l->u.y, -8.0);
    EXPECT_DOUBLE_EQ(l->v.x, -3.0);
    EXPECT_DOUBLE_EQ(l->v.y, 17.0);
    EXPECT_EQ(l->origin.x, 128.0);
    // (2, 0) and (0, 1): a* is half of spot 1 less the centre.
    l = LatticeFromTwoSpots({150, 120, 2, 0}, {125, 145, 0, 1}, 256, 256, error);
    ASSERT_TRUE(l);
    EXPECT_DOUBLE_EQ(l->u.x, 11.0);
    struct TBad {
        int h1, k1, h2, k2;
        const char* message;
    };
    const TBad bad[] = {{1, 0, 2, 0, "Indices indicate co-linear vectors. Check the indices!"},
                        {1, 1, -1, -1, "Indices indicate co-linear vectors. Check the indices!"},
                        {0, 0, 0, 1, "The indices (0,0) give no lattice vector. Check the indices!"}};
    for (const TBad& b : bad) {
        error.clear();
        EXPECT_FALSE(LatticeFromTwoSpots({150, 120, b.h1, b.k1}, {125, 145, b.h2, b.k2}, 256, 256, error));
        EXPECT_EQ(error, QString::fromLatin1(b.message)) << b.h1 << b.k1 << b.h2 << b.k2;
    }
    // Spots on one line through the centre give no lattice whatever the indices.
    EXPECT_FALSE(LatticeFromTwoSpots({150, 128, 1, 0}, {106, 128, 0, 1}, 256, 256, error));
}

TEST(LatticeFromSpots, RefinementFindsTheSpectrumsSubPixelLattice)
{
    // 13.5 cycles across 256 pixels is not a whole number: the spots lie between pixels.
    auto image = CosineImage(256, 256, {{27, 0, 1.0}, {0, 27, 1.0}, {27, 27, 0.5}, {27, -27, 0.5}}, 0, 0);
    TImage spectrum(*image);
    PrepareCrystallographicTransform(spectrum);
    PeakPositionMode = 4;
    TLattice lattice({128, 128}, {27.4, 0.3}, {-0.2, 26.7});
    const TLatticeRefinement r = RefineLatticeToSignificantPeaks(spectrum, lattice);
    PeakPositionMode = 1;
    ASSERT_TRUE(r.peaksFound) << r.alert.toStdString();
    EXPECT_NEAR(lattice.u.x, 27.0, 0.05);
    EXPECT_NEAR(lattice.v.y, 27.0, 0.05);
    EXPECT_NEAR(lattice.u.y, 0.0, 0.05);
    // A blank spectrum has nothing to refine to: the lattice stays, the user is told.
    TImage blank(256, 256, kPixelFloat32);
    blank.FFT();
    TLattice stays({128, 128}, {20, 0}, {0, 20});
    const TLatticeRefinement none = RefineLatticeToSignificantPeaks(blank, stays);
    EXPECT_FALSE(none.peaksFound);
    EXPECT_EQ(none.alert, QStringLiteral("Found 0 peaks"));
    EXPECT_EQ(stays.u.x, 20.0);
    // Fringes along x only: the peaks lie on one line and cannot fix b*; the
    // user is told and the lattice keeps the spots' vectors.
    auto fringes = CosineImage(256, 256, {{27, 0, 1.0}}, 0, 0);
    TImage lineSpectrum(*fringes);
    PrepareCrystallographicTransform(lineSpectrum);
    TLattice kept({128, 128}, {27.4, 0.3}, {-0.2, 26.7});
    const TLatticeRefinement line = RefineLatticeToSignificantPeaks(lineSpectrum, kept);
    EXPECT_FALSE(line.peaksFound);
    EXPECT_FALSE(line.alert.isEmpty());
    EXPECT_EQ(kept.v.y, 26.7);
    EXPECT_EQ(kept.u.x, 27.4);
}

TEST(LatticeFromSpots, CellOfCalibratedAndNonSquareSpectra)
{
    // A 256 x 128 image of 0.2 Å pixels: spectrum pixels of 1/51.2 and 1/25.6 1/Å.
    TLattice l({128, 64}, {16, 0}, {0, 8});
    const TReciprocalCell c = CellOfSpectrumLattice(l, 1.0 / 51.2, 1.0 / 25.6);
    ASSERT_TRUE(c.valid);
    EXPECT_NEAR(c.aStar, 0.3125, 1e-9);
    EXPECT_NEAR(c.bStar, 0.3125, 1e-9);
    EXPECT_NEAR(c.a, 3.2, 1e-9);
    EXPECT_NEAR(c.gammaStar, 90.0, 1e-9);
    // A hexagonal reciprocal cell (60 degrees): a = 1 / (a* sin 60).
    TLattice hex({0, 0}, {10, 0}, {5, 5 * std::sqrt(3.0)});
    const TReciprocalCell h = CellOfSpectrumLattice(hex, 0.01, 0.01);
    EXPECT_NEAR(h.gammaStar, 60.0, 1e-9);
    EXPECT_NEAR(h.gamma, 120.0, 1e-9);
    EXPECT_NEAR(h.a, 1.0 / (0.1 * std::sin(M_PI / 3)), 1e-9);
    EXPECT_FALSE(CellOfSpectrumLattice(TLattice({0, 0}, {10, 0}, {20, 0}), 1, 1).valid);
}

TEST(MostSymmetricGroup, HighestOrderWithinTheLimits)
{
    // 22 settings: p4mm within the limits, p4gm's glides refused by the amplitudes.
    float phase[22], amplitude[22];
    for (int i = 0; i < 22; ++i)
        phase[i] = amplitude[i] = -1.0f;
    auto set = [&](int s, float p, float a) {
        phase[s - 1] = p;
        amplitude[s - 1] = a;
    };
    set(1, 0, 0);
    set(2, 6.0f, 0.0f);
    set(9, 6.1f, 0.08f);
    set(14, 6.4f, 0.17f);
    set(15, 6.5f, 0.18f);
    set(17, 4.9f, 0.40f);
    EXPECT_EQ(MostSymmetricFittingGroup(phase, amplitude, kNumbering22), 15);
    // Without amplitudes the glide group's lower phase residual wins the tie of orders.
    EXPECT_EQ(MostSymmetricFittingGroup(phase, nullptr, kNumbering22), 17);
    // A stricter phase limit leaves p2mm; nothing within it leaves p1.
    EXPECT_EQ(MostSymmetricFittingGroup(phase, amplitude, kNumbering22, 6.2f), 9);
    EXPECT_EQ(MostSymmetricFittingGroup(phase, amplitude, kNumbering22, 1.0f), 1);
    // 17 groups: p6m has the highest order.
    float p17[17], a17[17];
    for (int i = 0; i < 17; ++i) {
        p17[i] = 3.0f;
        a17[i] = 0.1f;
    }
    EXPECT_EQ(MostSymmetricFittingGroup(p17, a17, kNumbering17), 17);
    EXPECT_EQ(PlaneGroupOrder(11, kNumbering17), 8);
    EXPECT_EQ(PlaneGroupOrder(22), 12);
}
