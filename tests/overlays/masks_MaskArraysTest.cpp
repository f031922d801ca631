// Mask weight arrays checked against values computed here from the shapes'
// definitions: radii, soft-edge profiles, lattice spot positions, line
// distances, wedge directions, centrosymmetry and storage order.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "image/TArray.h"
#include "image/TImage.h"
#include "overlays/masks/MaskArrays.h"
#include "overlays/masks/MaskDescription.h"
#include "overlays/masks/TCircleMask.h"
#include "overlays/masks/TLatticeMask.h"
#include "overlays/masks/TLineMask.h"
#include "overlays/masks/TSpotMask.h"

namespace {

// Builds masks two ways, straight from parameters through the Make...MaskArray functions and
// through mask objects attached to a TImage, then compares the weights with independently computed
// ones. Most expected values come from integer squared distances or closed formulas, so they do
// not depend on the code under test. The helper here fills the frame that the array functions
// take. In real-space order the centre is pixel (w/2, h/2) and y grows downwards, which is why a
// negative y offset lies higher on the screen. A refused parameter set yields a null array and an
// error text.
TMaskFrame Frame(int w, int h, bool realSpace = true, bool opaque = false)
{
    TMaskFrame f;
    f.width = w;
    f.height = h;
    f.realSpace = realSpace;
    f.opaque = opaque;
    return f;
}

float At(const TArray& a, int x, int y) { return *a.At(x, y); }

// Every displayed pixel of a centrosymmetric shape equals its partner
// through the centre (columns and rows whose partner lies outside skipped).
void ExpectCentrosymmetric(const TArray& a, int cx, int cy)
{
    // Counts the compared pairs, so that a centre far outside the array, which would skip all
    // pixels, cannot pass unnoticed.
    int checked = 0;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x) {
            // With width 128 and centre 64, column 0 would pair with column 128, which does not
            // exist, so it is skipped; column 1 pairs with 127.
            const int px = 2 * cx - x, py = 2 * cy - y;
            if (px < 0 || py < 0 || px >= a.Width() || py >= a.Height())
                continue;
            // A failing ASSERT in a helper returns from the helper alone; the calling test goes
            // on.
            ASSERT_FLOAT_EQ(At(a, x, y), At(a, px, py)) << x << "," << y;
            ++checked;
        }
    EXPECT_GT(checked, 0);
}

} // namespace

TEST(CircleMaskArray, SmallInnerRadiusGivesAFullDisc)
{
    QString error;
    TCircleMaskParams p;
    // Below the limit of 3 the inner radius counts as 0, so even the centre pixel must be 1.
    p.innerRadius = 2.5f;
    p.outerRadius = 20.0f;
    std::unique_ptr<TArray> a = MakeCircleMaskArray(Frame(64, 64), p, error);
    ASSERT_TRUE(a) << error.toStdString();
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            // Whole-number squared distances avoid rounding at the rim: (52, 32) gives exactly 400
            // and belongs to the disc.
            const int d2 = (x - 32) * (x - 32) + (y - 32) * (y - 32);
            ASSERT_EQ(At(*a, x, y), d2 <= 400 ? 1.0f : 0.0f) << x << "," << y;
        }
}

TEST(CircleMaskArray, SoftEdgeFollowsTheSquaredCosine)
{
    QString error;
    TCircleMaskParams p;
    p.innerRadius = 4.0f;
    p.outerRadius = 20.0f;
    p.edgeWidth = 10.0f;
    std::unique_ptr<TArray> a = MakeCircleMaskArray(Frame(128, 128), p, error);
    ASSERT_TRUE(a);
    // q is pi / (2 e) with e = 10, so the cosine falls from 1 at the edge to 0 at 10 pixels from
    // it.
    const double q = std::numbers::pi / 20.0;
    // Distance 1 lies 3 pixels inside r1 = 4, so the weight is cos^2(27 deg), about 0.79.
    EXPECT_NEAR(At(*a, 65, 64), std::pow(std::cos(3.0 * q), 2), 1e-5); // distance 1, inside the inner edge
    // The profile alone would give cos^2(36 deg), about 0.65, here; the centre is an exception to
    // it.
    EXPECT_EQ(At(*a, 64, 64), 0.0f);                                   // the centre keeps the fill
    EXPECT_EQ(At(*a, 64 + 20, 64), 1.0f);                              // exactly r2 belongs
    // Five pixels beyond r2 is half the edge width: cos^2(45 deg) = 0.5.
    EXPECT_NEAR(At(*a, 64 + 25, 64), std::pow(std::cos(5.0 * q), 2), 1e-5);
    EXPECT_EQ(At(*a, 64 + 30, 64), 0.0f); // r2 + e keeps the fill

    // Opaque is the complement everywhere.
    std::unique_ptr<TArray> b = MakeCircleMaskArray(Frame(128, 128, true, true), p, error);
    ASSERT_TRUE(b);
    for (int y = 0; y < 128; y += 3)
        for (int x = 0; x < 128; x += 3)
            ASSERT_NEAR(At(*a, x, y) + At(*b, x, y), 1.0f, 1e-6);
}

TEST(MaskArrays, ReciprocalOrderStoresTheCentreAtTheOrigin)
{
    QString error;
    TSpotMaskParams p;
    p.offsetX = 5;
    p.offsetY = -3;
    p.spotRadius = 2.0f;
    p.edgeWidth = 2.0f;
    std::unique_ptr<TArray> real = MakeSpotMaskArray(Frame(40, 30, true), p, error);
    std::unique_ptr<TArray> fourier = MakeSpotMaskArray(Frame(40, 30, false), p, error);
    ASSERT_TRUE(real && fourier);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            // Moves the centre (20, 15) to (0, 0) with wrap-around. C++ % keeps the sign of the
            // dividend, hence the added size and second %: row 12 gives -3, then 27.
            const int sx = ((x - 20) % 40 + 40) % 40, sy = ((y - 15) % 30 + 30) % 30;
            ASSERT_EQ(At(*real, x, y), At(*fourier, sx, sy));
        }
    EXPECT_EQ(At(*fourier, 5, 30 - 3), 1.0f); // the spot at offset (5, -3)
    EXPECT_EQ(At(*fourier, 40 - 5, 3), 1.0f); // its partner
}

TEST(SpotMaskArray, PartnersAndOneSidedMasks)
{
    QString error;
    TSpotMaskParams p; // (16, -16), radius 8
    // With e = 3, q is 30 degrees per pixel. The pixel 10 from the spot centre is 2 beyond radius
    // 8, so it gets cos(60 deg) = 0.5; the cosine is not squared as it is for the circle mask.
    p.edgeWidth = 3.0f;
    std::unique_ptr<TArray> two = MakeSpotMaskArray(Frame(128, 128), p, error);
    ASSERT_TRUE(two);
    ExpectCentrosymmetric(*two, 64, 64);
    // Offset (16, -16) from the centre (64, 64) is (80, 48); the reflected partner is (48, 80).
    EXPECT_EQ(At(*two, 80, 48), 1.0f);
    EXPECT_EQ(At(*two, 48, 80), 1.0f);
    // Soft edge: cos((d - r) q), q = pi / (2 e).
    EXPECT_NEAR(At(*two, 80 + 10, 48), std::cos(2.0 * std::numbers::pi / 6.0), 1e-5);
    p.oneSided = true;
    std::unique_ptr<TArray> one = MakeSpotMaskArray(Frame(128, 128), p, error);
    ASSERT_TRUE(one);
    EXPECT_EQ(At(*one, 80, 48), 1.0f);
    EXPECT_EQ(At(*one, 48, 80), 0.0f);
}

// Applying settles an inner radius below 3 to 0 in the mask: it then shows
// and describes the disc that passes, and stays a disc.
TEST(CircleMask, ApplyingSettlesATinyInnerRadiusToZero)
{
    // All pixels are 1, so after the multiplication the image holds the mask weights themselves.
    TImage image(64, 64, kPixelFloat32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            image.SetPixel(x, y, 1.0f);
    TCircleMask mask(image);
    mask.Params().innerRadius = 2.5f;
    mask.Params().outerRadius = 20.0f;
    QString error;
    ASSERT_TRUE(mask.ApplyToImage(image, error)) << error.toStdString();
    EXPECT_EQ(mask.Params().innerRadius, 0.0f);
    EXPECT_EQ(mask.Description().toStdString(), "Circular Mask: \nR1 = 0.000 Px \nR2 = 20.00 Px");
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const int d2 = (x - 32) * (x - 32) + (y - 32) * (y - 32);
            ASSERT_EQ(image.GetPixelValue(x, y), d2 <= 400 ? 1.0f : 0.0f) << x << "," << y;
        }
    // A radius of 3 or more is a ring and is kept.
    mask.Params().innerRadius = 3.0f;
    ASSERT_TRUE(mask.CreateMaskArray(image));
    EXPECT_EQ(mask.Params().innerRadius, 3.0f);
}

TEST(SpotMask, OneSidedMaskMakesTheInverseComplex)
{
    // A complex pixel takes two floats, real and imaginary, hence the factor 2.
    std::vector<float> pixels(64 * 64 * 2, 0.0f);
    TImage image(64, 64, kPixelComplex32, pixels.data());
    image.SetRealSpace(false);
    image.SetTransformOfReal(true);
    TSpotMask mask(image);
    // Both spots of the pair are present, so the conjugate symmetry of a real image's transform
    // survives and the flag stays set.
    EXPECT_TRUE(mask.CreateMaskArray(image));
    EXPECT_TRUE(image.IsTransformOfReal());
    mask.Params().oneSided = true;
    EXPECT_TRUE(mask.CreateMaskArray(image));
    // Without the partner spot the symmetry is lost and the inverse is complex. Creating the array
    // is enough to clear the flag; no multiplication is needed.
    EXPECT_FALSE(image.IsTransformOfReal());
    // The length is hypot(16, 16) = 22.63, and equal steps right and up give 45 degrees.
    EXPECT_EQ(mask.Description().toStdString(), "Spot Mask: \nU = 22.63 Px \nGa = 45.00 Deg");
}

TEST(LatticeMaskArray, DefaultMaskHas49SpotsOnTheGrid)
{
    std::vector<float> pixels(512 * 512, 0.0f);
    TImage image(512, 512, kPixelFloat32, pixels.data());
    TLatticeMask mask(image);
    std::unique_ptr<TArray> a = mask.CreateMaskArray(image);
    ASSERT_TRUE(a);
    // Discs of radius 5 hold 81 pixels; spots touching the border are left out.
    int ones = 0;
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x)
            ones += At(*a, x, y) == 1.0f;
    // Seven positions per axis, 256 - 3 * 64 = 64 up to 256 + 3 * 64 = 448, make 49 spots. The
    // next ones, at 0 and 512, fall on the border.
    EXPECT_EQ(ones, 49 * 81);
    // Walks the top row and the right column of the grid of spots.
    for (int k = 64; k <= 448; k += 64) {
        EXPECT_EQ(At(*a, k, 64), 1.0f);
        EXPECT_EQ(At(*a, 448, k), 1.0f);
    }
    EXPECT_EQ(At(*a, 0, 0), 0.0f);
    EXPECT_EQ(At(*a, 256, 0), 0.0f);
    EXPECT_EQ(mask.Description().toStdString(), "Lattice Mask: \nU=64.00Px V=64.00Px\nGa=90.00 Deg");
}

TEST(LatticeMaskArray, SoftEdgeProfile)
{
    QString error;
    TLatticeMaskParams p;
    p.ux = 40;
    p.vy = -40;
    p.spotRadius = 5.0f;
    p.edgeWidth = 3.0f;
    std::unique_ptr<TArray> a = MakeLatticeMaskArray(Frame(256, 256), p, error);
    ASSERT_TRUE(a);
    // One pixel beyond radius 5 with e = 3 gives cos(30 deg), about 0.87.
    EXPECT_NEAR(At(*a, 128 + 6, 128), std::cos(std::numbers::pi / 6.0), 1e-5);
    // At 5 + 3 = 8 the cosine reaches zero; the tolerance absorbs its rounding.
    EXPECT_NEAR(At(*a, 128 + 8, 128), 0.0, 1e-5);
    EXPECT_EQ(At(*a, 128 + 6, 128 + 6), 0.0f); // d^2 = 72 > L^2 = 64
}

TEST(LatticeMaskArray, IndexRangeIsSymmetricSoTheMaskIsCentrosymmetric)
{
    QString error;
    TLatticeMaskParams p;
    // Fractional vectors force the spot positions to be rounded to pixels, and opposite spots must
    // still land on reflected pixels.
    p.ux = 23.3;
    p.uy = 4.1;
    p.vx = -7.7;
    p.vy = -19.4;
    p.multiplicityU = 2;
    p.spotRadius = 2.5f;
    p.edgeWidth = 1.5f;
    std::unique_ptr<TArray> a = MakeLatticeMaskArray(Frame(200, 160), p, error);
    ASSERT_TRUE(a);
    ExpectCentrosymmetric(*a, 100, 80);
}

TEST(LatticeMaskArray, RefusesParametersWithoutALattice)
{
    // Each case leaves no usable cell: the collinear pair has 10 * (-10) - 5 * (-20) = 0, a zero
    // vector also spans no area, and a multiplicity must be at least 1.
    const struct {
        const char* name;
        double ux, uy, vx, vy;
        int mu, mv;
    } cases[] = {{"collinear", 10, 5, -20, -10, 1, 1},
                 {"zero u", 0, 0, 0, 10, 1, 1},
                 {"zero v", 10, 0, 0, 0, 1, 1},
                 {"multiplicity 0", 10, 0, 0, 10, 0, 1},
                 {"negative multiplicity", 10, 0, 0, 10, 1, -2}};
    for (const auto& c : cases) {
        TLatticeMaskParams p;
        p.ux = c.ux;
        p.uy = c.uy;
        p.vx = c.vx;
        p.vy = c.vy;
        p.multiplicityU = c.mu;
        p.multiplicityV = c.mv;
        // A fresh string per case, so a message left by an earlier refusal cannot satisfy the
        // check.
        QString error;
        EXPECT_FALSE(MakeLatticeMaskArray(Frame(64, 64), p, error)) << c.name;
        EXPECT_FALSE(error.isEmpty()) << c.name;
    }
}

// A lattice image with noise: keeping only its Bragg spots in the transform
// gives back a real image that is the lattice.
TEST(LatticeMaskArray, MaskedTransformOfALatticeImageIsTheRealLattice)
{
    // The period divides n, so each wave falls exactly on a transform pixel, 128 / 16 = 8 from the
    // origin, with no leakage into its neighbours.
    const int n = 128, period = 16;
    std::vector<float> pixels(n * n), clean(n * n);
    // The fixed seed makes the noise the same from run to run.
    std::mt19937 random(7);
    std::normal_distribution<float> noise(0.0f, 0.5f);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            // A mean of 2 plus two waves, one along x and one along the diagonal; their reciprocal
            // vectors are (8, 0) and (8, 8).
            const float v = 2.0f + std::cos(2.0f * float(std::numbers::pi) * x / period)
                            + std::cos(2.0f * float(std::numbers::pi) * (x + y) / period);
            clean[std::size_t(y * n + x)] = v;
            pixels[std::size_t(y * n + x)] = v + noise(random);
        }
    TImage image(n, n, kPixelFloat32, pixels.data());
    image.FFT();
    ASSERT_FALSE(image.IsRealSpace());
    TLatticeMaskParams p; // reciprocal vectors of the two waves
    p.ux = n / period;
    p.uy = 0;
    p.vx = n / period;
    p.vy = n / period;
    p.spotRadius = 0.5f; // one pixel per spot
    QString error;
    // Reciprocal order puts the mask centre at the origin, where the transform stores its zero
    // frequency; a real-space frame would mask the wrong pixels.
    TMaskFrame f = Frame(n, n, false);
    std::unique_ptr<TArray> mask = MakeLatticeMaskArray(f, p, error);
    ASSERT_TRUE(mask) << error.toStdString();
    image.MultiplyByMask(*mask);
    image.IFFT(true); // keep the complex result to see its imaginary part
    ASSERT_TRUE(image.IsComplex());
    double maxImaginary = 0.0, error2 = 0.0, noise2 = 0.0;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            // A complex pixel is read as v[0], the real part, and v[1], the imaginary part.
            const float* v = image.GetArray()->At(x, y);
            maxImaginary = std::max(maxImaginary, double(std::abs(v[1])));
            const double c = clean[std::size_t(y * n + x)];
            error2 += std::pow(v[0] - c, 2);
            noise2 += std::pow(pixels[std::size_t(y * n + x)] - c, 2);
        }
    // The mask keeps spots in opposite pairs, so the imaginary part is just float rounding.
    EXPECT_LT(maxImaginary, 1e-3);
    // The filtered image is much closer to the lattice than the noisy one.
    EXPECT_LT(error2, 0.05 * noise2);
}

TEST(LineMaskArray, DefaultMaskAndItsDescription)
{
    std::vector<float> pixels(512 * 512, 0.0f);
    TImage image(512, 512, kPixelFloat32, pixels.data());
    TLineMask mask(image);
    // The offset runs along (-1, -2), at right angles to lines rising by atan(1/2) = 26.57
    // degrees, and its length is 51.2, a tenth of the image width.
    EXPECT_NEAR(mask.Params().offsetX, -22.90, 0.01);
    EXPECT_NEAR(mask.Params().offsetY, -45.79, 0.01);
    EXPECT_NEAR(mask.LineDistance(), 51.2, 1e-9);
    EXPECT_EQ(mask.Description().toStdString(), "Line Mask: \nSpacing = 51.20 Px \nGa = 26.57 Deg");
}

TEST(LineMaskArray, HorizontalLinesMarkOneRowOrTwoWhenHalfway)
{
    QString error;
    TLineMaskParams p;
    p.directionX = 1;
    p.offsetY = 10;
    std::unique_ptr<TArray> a = MakeLineMaskArray(Frame(64, 64), p, error);
    ASSERT_TRUE(a);
    // Horizontal lines look alike in all columns, so one column is enough. Lines pass through row
    // 32 and each tenth row from it: 2, 12, 22 and so on.
    for (int y = 0; y < 64; ++y)
        EXPECT_EQ(At(*a, 17, y), (y - 32) % 10 == 0 ? 1.0f : 0.0f) << y;
    p.offsetY = 10.5; // lines halfway between rows
    a = MakeLineMaskArray(Frame(64, 64), p, error);
    ASSERT_TRUE(a);
    // The line lies at 32 + 10.5 = 42.5, so rows 42 and 43 are both exactly half a pixel away and
    // both count; row 44 is 1.5 away.
    EXPECT_EQ(At(*a, 5, 32 + 10), 1.0f);
    EXPECT_EQ(At(*a, 5, 32 + 11), 1.0f);
    EXPECT_EQ(At(*a, 5, 32 + 12), 0.0f);
}

// The direct nearest-line distance agrees with testing every line.
TEST(LineMaskArray, AgreesWithATestOfEveryLine)
{
    QString error;
    TLineMaskParams p;
    p.directionX = 7.3;
    p.directionY = -3.1;
    p.offsetX = -5.2;
    p.offsetY = -12.9;
    p.multiplicity = 2;
    p.lineWidth = 1.7f;
    const int w = 96, h = 80, cx = 48, cy = 40;
    std::unique_ptr<TArray> a = MakeLineMaskArray(Frame(w, h), p, error);
    ASSERT_TRUE(a);
    // The multiplicity divides the offset: here neighbouring lines are (-2.6, -6.45) apart.
    const double sx = p.offsetX / p.multiplicity, sy = p.offsetY / p.multiplicity;
    // Enough lines to reach the corners: 62.5 / 6.95 + 1 rounds to 10. This count holds because
    // the step is nearly at right angles to the lines.
    const int B = int(std::lround(std::hypot(cx, cy) / std::hypot(sx, sy) + 1.0));
    const double l = std::hypot(p.directionX, p.directionY);
    // The squared half width, 1.7^2 / 4 = 0.7225, to be compared with a squared distance.
    const double r = p.lineWidth * p.lineWidth * 0.25;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            bool in = false;
            for (int k = -B; k <= B && !in; ++k) {
                // Distance from the line through centre + k s along the direction.
                const double px = x - (cx + k * sx), py = y - (cy + k * sy);
                // The cross product with the direction, divided by its length, is the signed
                // distance from the line; squaring drops the sign.
                const double d = (px * p.directionY - py * p.directionX) / l;
                in = d * d <= r;
            }
            ASSERT_EQ(At(*a, x, y), in ? 1.0f : 0.0f) << x << "," << y;
        }
}

TEST(LineMaskArray, RefusesZeroSpacing)
{
    // The spacing is the part of the offset across the lines. For (10, 5) and (20, 10) that is
    // zero, since 10 * 10 - 5 * 20 = 0.
    const struct {
        const char* name;
        double dx, dy, ox, oy;
        int m;
    } cases[] = {{"offset along the lines", 10, 5, 20, 10, 1},
                 {"no offset", 10, 5, 0, 0, 1},
                 {"no direction", 0, 0, 0, 10, 1},
                 {"multiplicity 0", 10, 0, 0, 10, 0}};
    for (const auto& c : cases) {
        TLineMaskParams p;
        p.directionX = c.dx;
        p.directionY = c.dy;
        p.offsetX = c.ox;
        p.offsetY = c.oy;
        p.multiplicity = c.m;
        QString error;
        EXPECT_FALSE(MakeLineMaskArray(Frame(64, 64), p, error)) << c.name;
        EXPECT_FALSE(error.isEmpty()) << c.name;
    }
    std::vector<float> pixels(64 * 64, 0.0f);
    TImage image(64, 64, kPixelFloat32, pixels.data());
    TLineMask mask(image);
    EXPECT_FALSE(mask.SetLineDistance(0.0));
    EXPECT_FALSE(mask.SetMultiplicity(0));
    // The refused setters must leave the mask with its former, usable values.
    EXPECT_TRUE(mask.CreateMaskArray(image));
}

TEST(WedgeMaskArray, DirectionsBetweenTheVectorsAndTheirOpposites)
{
    QString error;
    TWedgeMaskParams p;
    p.e1x = 10;
    p.e1y = 0;
    p.e2x = 10;
    p.e2y = -10; // 0 to 45 degrees up the screen
    for (bool opaque : {false, true}) {
        std::unique_ptr<TArray> a = MakeWedgeMaskArray(Frame(64, 64, true, opaque), p, error);
        ASSERT_TRUE(a);
        // An opaque wedge swaps the two weights, so the same positions serve both passes.
        const float in = opaque ? 0.0f : 1.0f, out = 1.0f - in;
        EXPECT_EQ(At(*a, 32, 32), out); // the centre never belongs
        // (10, -4) points 21.8 degrees up, between 0 and 45; (4, -10) below points 68.2 degrees up
        // and is outside.
        EXPECT_EQ(At(*a, 32 + 10, 32 - 4), in);
        EXPECT_EQ(At(*a, 32 - 10, 32 + 4), in); // the reflection
        EXPECT_EQ(At(*a, 32 + 4, 32 - 10), out);
        // This is the wedge pixel mirrored left to right, not through the centre, so it stays
        // outside.
        EXPECT_EQ(At(*a, 32 - 10, 32 - 4), out);
        ExpectCentrosymmetric(*a, 32, 32);
    }
    // A zero vector has no direction and cannot bound a wedge.
    p.e2x = p.e2y = 0;
    EXPECT_FALSE(MakeWedgeMaskArray(Frame(64, 64), p, error));
}

TEST(MaskDescription, DecimalsFollowTheSize)
{
    EXPECT_EQ(DescriptionDecimals(12.3), 2);
    EXPECT_EQ(DescriptionDecimals(0.05), 4);
    EXPECT_EQ(DescriptionDecimals(2500.0), 0);
    EXPECT_EQ(DescriptionDecimals(0.0), 3); // a cleared inner radius
    EXPECT_EQ(DescriptionDecimals(-1.0), 3);
    // The same text as the settled inner radius in the circle mask's description.
    EXPECT_EQ(FormatLength(0.0).toStdString(), "0.000");
}

// Every lattice point of -N ... N stamped one by one (the stronger value
// where spots overlap) gives the same array.
TEST(LatticeMaskArray, AgreesWithStampingEveryLatticePoint)
{
    TLatticeMaskParams p;
    p.ux = 11.3;
    p.uy = 2.4;
    p.vx = -3.7;
    p.vy = -9.2;
    p.spotRadius = 2.2f;
    p.edgeWidth = 2.0f;
    for (bool opaque : {false, true}) {
        const TMaskFrame f = Frame(90, 70, true, opaque);
        QString error;
        std::unique_ptr<TArray> a = MakeLatticeMaskArray(f, p, error);
        ASSERT_TRUE(a);
        int nu = 0, nv = 0;
        // The index limits come from the library, while the positions and weights are worked out
        // here.
        ASSERT_TRUE(LatticeIndexRange(f, p, &nu, &nv, error));
        // Radius 2.2 plus edge 2.0 is 4.2, used as a reach of 4 whole pixels. The edge thus stops
        // at cos(81 deg), about 0.16, instead of running down to zero.
        const int cx = 45, cy = 35, L = 4;
        // Collects the weights of the transparent mask in both passes; the opaque complement is
        // taken at the comparison, after overlaps are merged.
        std::vector<float> pass(90 * 70, 0.0f);
        for (int i = -nu; i <= nu; ++i)
            for (int j = -nv; j <= nv; ++j) {
                // The sum is rounded, not each vector: for i = j = 1, 11.3 - 3.7 = 7.6 gives 8,
                // while rounding first would give 11 - 4 = 7.
                const int px = cx + int(std::round(i * p.ux + j * p.vx)), py = cy + int(std::round(i * p.uy + j * p.vy));
                // Admits columns 5 to 85, which mirror each other about 45. The stamped box then
                // covers at most columns 1 to 89, so the writes below stay inside the array.
                if (!(px > L && px < 2 * cx - L && py > L && py < 2 * cy - L))
                    continue;
                for (int y = py - L; y <= py + L; ++y)
                    for (int x = px - L; x <= px + L; ++x) {
                        const double d = std::hypot(x - px, y - py);
                        double v = 0.0;
                        if (d <= p.spotRadius)
                            v = 1.0;
                        else if (d <= L)
                            v = std::max(0.0, std::cos((d - p.spotRadius) * std::numbers::pi / 4.0));
                        float& o = pass[std::size_t(y * 90 + x)];
                        // Taking the larger value instead of the sum keeps overlapping spots at or
                        // below 1.
                        o = std::max(o, float(v));
                    }
            }
        for (int y = 0; y < 70; ++y)
            for (int x = 0; x < 90; ++x) {
                const float v = pass[std::size_t(y * 90 + x)];
                ASSERT_NEAR(At(*a, x, y), opaque ? 1.0f - v : v, 1e-5) << x << "," << y;
            }
    }
}

// The spot's pixel is its exact centre rounded half away from zero (so
// 64 - 16.5 gives 48, not 64 + round(-16.5) = 47); the partner is that
// pixel reflected through the centre.
TEST(SpotMaskArray, SpotCentreIsTheRoundedExactCentre)
{
    // With centre 64: 64 - 16.5 = 47.5 rounds to 48, 64 + 16.5 = 80.5 to 81, and 64 - 10.5 = 53.5
    // to 54.
    const struct {
        double ox, oy;
        int sx, sy;
    } cases[] = {{-16.5, 10.0, 48, 74}, {16.5, -10.5, 81, 54}, {-16.4, 3.6, 48, 68}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ox << "," << c.oy);
        QString error;
        TSpotMaskParams p;
        p.offsetX = c.ox;
        p.offsetY = c.oy;
        p.spotRadius = 2.0f;
        std::unique_ptr<TArray> a = MakeSpotMaskArray(Frame(128, 128), p, error);
        ASSERT_TRUE(a) << error.toStdString();
        // Exactly the pixels within radius 2 of the spot pixel or of its reflection.
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 128; ++x) {
                const int d1 = (x - c.sx) * (x - c.sx) + (y - c.sy) * (y - c.sy);
                // The reflected pixel is 128 - 48 = 80 in the first case; rounding the partner's
                // own exact centre, 80.5, would give 81.
                const int d2 = (x - (128 - c.sx)) * (x - (128 - c.sx)) + (y - (128 - c.sy)) * (y - (128 - c.sy));
                ASSERT_EQ(At(*a, x, y), d1 <= 4 || d2 <= 4 ? 1.0f : 0.0f) << x << "," << y;
            }
    }
}

// On a reciprocal-space image the lattice mask's lengths read "Px-1",
// "A-1" or "nm-1".
TEST(LatticeMask, ReciprocalUnitsInTheDescription)
{
    std::vector<float> pixels(64 * 64, 0.0f);
    TImage image(64, 64, kPixelFloat32, pixels.data());
    // Unit 2 is the contrast case: it must read plain "nm" without the inverse.
    const struct {
        int unit;
        const char* label;
    } units[] = {{3, "Px-1"}, {4, "A-1"}, {5, "nm-1"}, {2, "nm"}};
    for (const auto& u : units) {
        SCOPED_TRACE(u.label);
        image.SetCalibrationUnit(u.unit);
        TLatticeMask mask(image);
        mask.SetDescribedImage(&image);
        const QString d = mask.Description();
        // Builds the text that ends the U length, for example "A-1 V=". Including " V=" means a
        // label "nm" does not match "nm-1 V=".
        EXPECT_TRUE(d.contains(QStringLiteral("Px V=").replace(QStringLiteral("Px"), QLatin1String(u.label))))
            << d.toStdString();
    }
}
