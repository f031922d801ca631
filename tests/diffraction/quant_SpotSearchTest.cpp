/*
 * Draws diffraction patterns from known cells and checks that the search gets those cells back.
 * For a parameterised cell, the drawn image gives three marked spots, these give a starting
 * lattice, the lattice is fitted to the image, and the peak search then works from it; the cell
 * that drew the image serves as the reference at the end. The search radius, the peak position
 * mode and the distortion terms are globals shared with the code under test, so they are set
 * before the calls that follow and the radius is put back afterwards. Smaller tests check the
 * lattice from marked spots, the plane groups it allows and the size helpers without an image.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "diffraction/SpotQuantification.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "peaks/LatticeSearch.h"
#include "peaks/PeakLocation.h"
#include "peaks/TLattice.h"
#include "peaks/TPeakList.h"

namespace spot_search_test {

// The true lattice of a pattern, in pixels: a spot with indices h, k lies at origin + h a + k b.
// The name becomes the suffix of the test's name.
struct TCell {
    const char* name;
    FPoint origin, a, b;
};

// Cells are turned off the pixel axes: spots are measured at whole pixels, so
// only a lattice that samples many sub-pixel offsets can be fitted finely.
// Gaussian spots (sigma 1.6 px) at origin + h a + k b on a flat background of
// 2, heights varying with the indices so the spots are not all alike.
std::unique_ptr<TImage> Pattern(const TCell& c, int size = 512)
{
    auto image = std::make_unique<TImage>(size, size, kPixelFloat32);
    TArray* a = image->GetArray();
    *a = 2.0f;
    for (int k = -14; k <= 14; ++k)
        for (int h = -14; h <= 14; ++h) {
            const double x0 = c.origin.x + h * c.a.x + k * c.b.x, y0 = c.origin.y + h * c.a.y + k * c.b.y;
            // A centre up to 8 px outside the image is kept, because the flank of its spot can
            // still reach the border pixels.
            if (x0 < -8 || y0 < -8 || x0 > size + 8 || y0 > size + 8)
                continue;
            // Heights run from 60 to 180, while the origin spot gets 120 + 60 + 200 = 380 and is
            // clearly the brightest.
            const double height = 120.0 + 60.0 * std::cos(0.9 * h + 0.4 * k) + (h == 0 && k == 0 ? 200.0 : 0.0);
            // The window reaches at least 7 px to each side, where the Gaussian has dropped to
            // exp(-49 / 5.12), about 0.00007 of its height, so cutting it off leaves no visible
            // step. Spots are added up, so overlapping flanks sum.
            for (int y = std::max(0, int(y0) - 7); y <= std::min(size - 1, int(y0) + 8); ++y)
                for (int x = std::max(0, int(x0) - 7); x <= std::min(size - 1, int(x0) + 8); ++x)
                    *a->At(x, y) += float(height * std::exp(-((x - x0) * (x - x0) + (y - y0) * (y - y0)) / (2 * 1.6 * 1.6)));
        }
    a->ResetCaches();
    return image;
}

// The three spots a user would mark: (4, 0), (0, 4), (-4, -4), each clicked
// 0.7 px off and refined to the brightest pixel as the view does.
void MarkSpots(TImage& image, const TCell& c, TLatticeSpot spots[3])
{
    // The three index pairs add up to zero, so the mean of the marked positions is the origin.
    // Four steps from it, a marking error enters a and b at only about a quarter of its size.
    const int index[3][2] = {{4, 0}, {0, 4}, {-4, -4}};
    for (int i = 0; i < 3; ++i) {
        const double x = c.origin.x + index[i][0] * c.a.x + index[i][1] * c.b.x + 0.7;
        const double y = c.origin.y + index[i][0] * c.a.y + index[i][1] * c.b.y - 0.7;
        double at[2] = {x, y};
        // The box of about 3 px each way holds the true centre, 0.7 px off, but no neighbour, the
        // closest being about 18 px away. ASSERT_GT is also why this helper returns void.
        ASSERT_GT(FindPeakInRectangle(image, {int(x - 3), int(y - 3), int(x + 3), int(y + 3)}, at, true), 0.0f);
        spots[i] = {at[0], at[1], double(index[i][0]), double(index[i][1])};
    }
}

class SpotSearch : public ::testing::TestWithParam<TCell> {
protected:
    // The radius is a global that the test overwrites, so it is kept here for the tests that run
    // later in the same process.
    void SetUp() override { fSavedRadius = LatticeSearchRadius; }
    void TearDown() override
    {
        LatticeSearchRadius = fSavedRadius;
        PeakPositionMode = 1;
    }
    float fSavedRadius = 0;
};

TEST_P(SpotSearch, FindsTheLatticeOfASyntheticPatternWithinATenthOfAPixel)
{
    const TCell c = GetParam();
    std::unique_ptr<TImage> image = Pattern(c);
    PeakPositionMode = 4;
    TLatticeSpot spots[3];
    MarkSpots(*image, c, spots);
    QString error;
    std::unique_ptr<TLattice> lattice = LatticeFromMarkedSpots(spots, error);
    ASSERT_TRUE(lattice) << error.toStdString();
    // Set before both the fit and the search; for this image it is 0.9 * 256 = 230.4 px.
    LatticeSearchRadius = QuantificationLatticeRadius(512, 512);
    FitLatticeToLatticePointSpots(*image, *lattice);
    const float toleranceBefore = LatticeIndexTolerance;
    TSpotMeasurementOptions options;
    // The brightest pixel belongs to the origin spot. The other spots peak at about 182 with the
    // background, far below this limit.
    options.peakSaturation = 0.99f * image->GetArray()->GetMaximum();
    TSpotSearchResult found = FindDiffractionPeaks(*image, *lattice, options, 0.75f);
    ASSERT_TRUE(found.peaks);
    ASSERT_TRUE(found.motif);
    // A loose floor: a circle of 230.4 px holds about 306 lattice points even for the largest
    // cell, the oblique one.
    EXPECT_GT(found.peaks->GetCount(), 40);
    EXPECT_EQ(LatticeIndexTolerance, toleranceBefore); // the tolerance does not grow per search
    EXPECT_NEAR(lattice->origin.x, c.origin.x, 0.1);
    EXPECT_NEAR(lattice->origin.y, c.origin.y, 0.1);
    // An error in a lattice vector grows with the index, so a seventh of the tolerance keeps a
    // spot seven steps out within 0.1 px.
    EXPECT_NEAR(lattice->u.x, c.a.x, 0.1 / 7);
    EXPECT_NEAR(lattice->u.y, c.a.y, 0.1 / 7);
    EXPECT_NEAR(lattice->v.x, c.b.x, 0.1 / 7);
    EXPECT_NEAR(lattice->v.y, c.b.y, 0.1 / 7);
    // Every spot found sits on its lattice point.
    for (int i = 0; i < found.peaks->GetCount(); ++i) {
        const TPeak* p = found.peaks->GetPeak(i);
        // Rounding to whole pixels alone can move a spot by 0.5 px; the rest allows for the error
        // of the lattice.
        EXPECT_NEAR(p->x, c.origin.x + p->h * c.a.x + p->k * c.b.x, 0.6) << p->h << "," << p->k;
        EXPECT_NEAR(p->y, c.origin.y + p->h * c.a.y + p->k * c.b.y, 0.6) << p->h << "," << p->k;
    }
}

// The cells have angles of about 66, 90, 90 and 60 degrees. The square one, for example, has sides
// of 20 px turned by 10 degrees: 20 cos 10 = 19.696 and 20 sin 10 = 3.473.
INSTANTIATE_TEST_SUITE_P(Cells, SpotSearch,
                         ::testing::Values(TCell{"oblique", {255.4, 257.3}, {22.37, 3.19}, {7.23, 25.41}},
                                           TCell{"rectangular", {256.6, 254.8}, {23.61, 4.17}, {-3.13, 17.72}},
                                           TCell{"square", {255.2, 256.3}, {19.696, 3.473}, {-3.473, 19.696}},
                                           TCell{"hexagonal", {256.3, 255.6}, {23.83, 1.25}, {10.833, 21.262}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MarkedSpotLattice, AngleLimitAndDependentIndices)
{
    // a* along x, b* at gamma from it: 94 degrees is accepted, 94.01 refused.
    for (const auto& [gamma, accepted] : {std::pair{94.0, true}, std::pair{94.01, false}, std::pair{57.0, true}}) {
        const double g = gamma * M_PI / 180.0;
        const FPoint o{200, 200}, a{20, 0}, b{20 * std::cos(g), 20 * std::sin(g)};
        // The origin itself is not marked; it has to follow from the three spots together with a
        // and b.
        TLatticeSpot spots[3] = {{o.x + a.x, o.y + a.y, 1, 0}, {o.x + b.x, o.y + b.y, 0, 1}, {o.x - a.x - b.x, o.y - a.y - b.y, -1, -1}};
        QString error;
        EXPECT_EQ(LatticeFromMarkedSpots(spots, error) != nullptr, accepted) << gamma;
        if (!accepted)
            EXPECT_EQ(error, "Please use a reciprocal lattice with an angle <= 90 degrees");
    }
    // These indices lie on one row: the steps (1, 1) and (2, 2) have determinant 1 * 2 - 1 * 2 =
    // 0, so a and b cannot be told apart.
    TLatticeSpot collinear[3] = {{10, 10, 1, 1}, {20, 20, 2, 2}, {30, 30, 3, 3}};
    QString error;
    EXPECT_FALSE(LatticeFromMarkedSpots(collinear, error));
    EXPECT_EQ(error, "Failed to find a lattice based on the marked spots Check the indices of the reflections!");
}

TEST(MarkedSpotLattice, PlaneGroupsFollowTheMetric)
{
    auto allowed = [](double gamma, double la, double lb) {
        const double g = gamma * M_PI / 180.0;
        return PlaneGroupsAllowedByLattice(TLattice({0, 0}, {la, 0}, {lb * std::cos(g), lb * std::sin(g)}));
    };
    // The two near-square cells differ only in b, 2.9 and 3.1 percent longer than a, and so
    // bracket the limit for equal sides. The angles are 1 degree off 90 and 3 degrees off 60,
    // which must still pass.
    const auto square = allowed(89, 100, 102.9), notSquare = allowed(89, 100, 103.1), hexagonal = allowed(57, 50, 50);
    // Group n is stored at index n - 1.
    for (int n = 14; n <= 17; ++n) {
        EXPECT_TRUE(square[n - 1]) << n;
        EXPECT_FALSE(notSquare[n - 1]) << n;
    }
    EXPECT_TRUE(notSquare[8]); // p2mm still fits
    for (int n = 1; n <= 22; ++n)
        EXPECT_EQ(hexagonal[n - 1], n <= 2 || n >= 18) << n;
}

TEST(MarkedSpotLattice, SearchRadiusAndCentredSide)
{
    // The shorter side decides: 0.9 * 400 / 2 = 180.
    EXPECT_FLOAT_EQ(QuantificationLatticeRadius(512, 400), 180.0f);
    EXPECT_FLOAT_EQ(QuantificationLatticeRadius(512, 512), 0.9f * 256);
    // The left edge is nearest, 200.4 px away, and its whole pixels set the side: 398.
    EXPECT_EQ(CenteredExtractionSide(200.4, 300.6, 512, 512), 2 * 200 - 2);
    // A centre this close to the edge leaves no room for a square, which shows as a side of zero
    // or less.
    EXPECT_LE(CenteredExtractionSide(0.2, 100, 512, 512), 0);
}

} // namespace spot_search_test

namespace spot_search_test {

// The distortion models measure every spot of an undistorted pattern where the
// plain lattice does: the fitted terms stay those of the lattice.
TEST(SpotSearchModels, QuadraticAndCubicModelsMeasureTheSameSpots)
{
    const TCell c{"square", {255.2, 256.3}, {19.696, 3.473}, {-3.473, 19.696}};
    std::unique_ptr<TImage> image = Pattern(c);
    const float savedRadius = LatticeSearchRadius;
    LatticeSearchRadius = QuantificationLatticeRadius(512, 512);
    for (const auto& [quadratic, cubic] : {std::pair{true, false}, std::pair{false, true}}) {
        // A new lattice for each model, started 0.4 px off in x, so that neither pass profits from
        // the other and the origin has to be found again.
        TLattice lattice(c.origin, c.a, c.b);
        lattice.origin.x += 0.4;
        TSpotMeasurementOptions options;
        options.peakSaturation = 0.99f * image->GetArray()->GetMaximum();
        options.quadraticLattice = quadratic;
        options.cubicLattice = cubic;
        TSpotSearchResult found = FindDiffractionPeaks(*image, lattice, options, 0.75f);
        ASSERT_TRUE(found.peaks) << quadratic;
        EXPECT_FALSE(found.cubicFitFailed);
        EXPECT_GT(found.peaks->GetCount(), 40);
        // Term 0 is the origin, terms 1 and 2 are the factors of h and k, and term 3 is the first
        // beyond the plain lattice, so it must vanish here.
        EXPECT_NEAR(LatticeDistortionX[0], c.origin.x, 0.1) << quadratic;
        EXPECT_NEAR(LatticeDistortionY[0], c.origin.y, 0.1) << quadratic;
        EXPECT_NEAR(LatticeDistortionX[1], c.a.x, 0.02) << quadratic;
        EXPECT_NEAR(LatticeDistortionY[2], c.b.y, 0.02) << quadratic;
        EXPECT_NEAR(LatticeDistortionX[3], 0.0, 0.005) << quadratic;
        for (int i = 0; i < found.peaks->GetCount(); ++i) {
            const TPeak* p = found.peaks->GetPeak(i);
            EXPECT_NEAR(p->x, c.origin.x + p->h * c.a.x + p->k * c.b.x, 0.6);
            EXPECT_NEAR(p->y, c.origin.y + p->h * c.a.y + p->k * c.b.y, 0.6);
        }
    }
    LatticeSearchRadius = savedRadius;
}

} // namespace spot_search_test
