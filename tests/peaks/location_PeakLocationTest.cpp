// Single-peak location: brightest pixel of a rectangle with pixel and
// interpolated positions, the extreme near a point, centre of mass, pixel
// reads at displayed coordinates and the image of fitted peaks.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "image/TArray.h"
#include "image/TImage.h"
#include "peaks/PeakLocation.h"

namespace location_test {

std::unique_ptr<TImage> Blank(int w, int h, float value = 0.0f)
{
    auto image = std::make_unique<TImage>(w, h, kPixelFloat32);
    std::fill(image->GetData(), image->GetData() + w * h, value);
    image->SetRealSpace(true);
    return image;
}

void Put(TImage& image, int x, int y, float v)
{
    image.GetData()[y * image.Width() + x] = v;
}

} // namespace location_test

using namespace location_test;

TEST(PeakLocation, InterpolatedModeFromTheNeighbours)
{
    auto image = Blank(20, 20);
    Put(*image, 10, 10, 1.0f);
    for (auto [x, y] : {std::pair{9, 10}, {11, 10}, {10, 9}, {10, 11}})
        Put(*image, x, y, 0.5f);
    double pos[2];
    const TIntRect r{7, 7, 13, 13};
    EXPECT_FLOAT_EQ(FindPeakInRectangle(*image, r, pos, false, 4), 8.0f);
    EXPECT_DOUBLE_EQ(pos[0], 10.0);
    EXPECT_DOUBLE_EQ(pos[1], 10.0);

    Put(*image, 9, 10, 0.2f);
    Put(*image, 11, 10, 0.8f);
    const float value = FindPeakInRectangle(*image, r, pos, false, 4);
    EXPECT_NEAR(pos[0], 10.0 + 1.0 / 3.0, 1e-6);
    const double d = 1.0 / 3.0, j = (1 - d * d) * M_PI * d / std::sin(M_PI * d);
    EXPECT_NEAR(value, 8.0 * j, 1e-5);
    EXPECT_EQ(FindPeakInRectangle(*image, r, pos, false, 1), 1.0f);
    EXPECT_EQ(pos[0], 10.0);

    // A neighbour outside the rectangle larger than the peak keeps the
    // offset below one pixel; at the image edge nothing is read outside.
    auto edge = Blank(8, 8);
    Put(*edge, 0, 4, 2.0f);
    Put(*edge, 1, 4, 1.0f);
    Put(*edge, 0, 3, 1.0f);
    Put(*edge, 0, 5, 1.0f);
    const TIntRect atEdge{0, 2, 2, 6};
    EXPECT_FLOAT_EQ(FindPeakInRectangle(*edge, atEdge, pos, false, 4), 16.0f);
    EXPECT_EQ(pos[0], 0.0); // no neighbour to the left: no x offset
    EXPECT_EQ(pos[1], 4.0);
}

TEST(PeakLocation, AcceptanceLimitAndRefusals)
{
    auto image = Blank(30, 30, 1.0f);
    Put(*image, 8, 8, 5.0f); // a corner of the 5 x 5 square around (10, 10)
    double pos[2];
    EXPECT_EQ(FindPeakInRectangle(*image, TIntRect{8, 8, 12, 12}, pos, false, 1), 5.0f);
    EXPECT_EQ(pos[0], 8.0);
    // 5 x 3: a 2-pixel offset in x exceeds lim 1.
    EXPECT_EQ(FindPeakInRectangle(*image, TIntRect{8, 9, 12, 11}, pos, false, 1), 0.0f);
    EXPECT_EQ(pos[0], 10.0);
    EXPECT_EQ(pos[1], 10.0);
    // Touching the last column is searched, one past it is refused.
    Put(*image, 29, 20, 6.0f);
    EXPECT_EQ(FindPeakInRectangle(*image, TIntRect{27, 18, 29, 22}, pos, false, 1), 6.0f);
    EXPECT_EQ(FindPeakInRectangle(*image, TIntRect{27, 18, 30, 22}, pos, false, 1), 0.0f);
    // The mean test refuses a dark area even with a local maximum in it.
    auto dark = Blank(30, 30, 10.0f);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            Put(*dark, x, y, 0.0f);
    Put(*dark, 3, 3, 2.0f);
    EXPECT_EQ(FindPeakInRectangle(*dark, TIntRect{1, 1, 5, 5}, pos, true, 1), 0.0f);
    EXPECT_EQ(FindPeakInRectangle(*dark, TIntRect{1, 1, 5, 5}, pos, false, 1), 2.0f);
    EXPECT_NEAR(dark->LastMean(), 10.0 * (900 - 64) / 900 + 2.0 / 900, 1e-6);
}

TEST(PeakLocation, NearAPointBrightOrDarkWithCentreOfMass)
{
    // A symmetric 3 x 3 blob centred on (12, 9) in a square around (11, 10).
    auto image = Blank(30, 30, 1.0f);
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            Put(*image, 12 + dx, 9 + dy, dx == 0 && dy == 0 ? 9.0f : 4.0f);
    double point[2] = {11.4, 10.2};
    EXPECT_EQ(FindPeakNearPoint(*image, point, 3, 1), 9.0f);
    EXPECT_EQ(point[0], 12.0);
    EXPECT_EQ(point[1], 9.0);
    point[0] = 11.4;
    point[1] = 10.2;
    EXPECT_GT(FindPeakNearPoint(*image, point, 3, 3), 0.0f);
    EXPECT_NEAR(point[0], 12.0, 1e-5);
    EXPECT_NEAR(point[1], 9.0, 1e-5);
    // Below the square's mean the minimum is sought.
    auto dip = Blank(30, 30, 5.0f);
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            Put(*dip, 16 + dx, 15 + dy, dx == 0 && dy == 0 ? 0.0f : 2.0f);
    double p2[2] = {15, 15};
    EXPECT_EQ(FindPeakNearPoint(*dip, p2, 2, 1), 0.0f);
    EXPECT_EQ(p2[0], 16.0);
    // A square leaving the image: 0, point unchanged.
    double p3[2] = {1.5, 15};
    EXPECT_EQ(FindPeakNearPoint(*dip, p3, 3, 1), 0.0f);
    EXPECT_EQ(p3[0], 1.5);
}

// The square's mean leaves out its last row and column, and the centre of
// mass looks twice the half size about the best pixel.
TEST(PeakLocation, NearAPointMeanAndCentreOfMassWindows)
{
    auto image = Blank(16, 16, 0.0f); // sixteenths: fractions exact in float
    for (int y = 0; y < 16; ++y)
        Put(*image, 8, y, 90.0f); // the last column of the square {4, 4, 8, 8}
    EXPECT_DOUBLE_EQ(GetMeanInRect(*image, TIntRect{4, 4, 8, 8}), 0.0);
    EXPECT_DOUBLE_EQ(GetMeanInRect(*image, TIntRect{5, 4, 9, 8}), 90.0 / 4);

    // Half size 2 about the bright pixel (10, 10) of a profile symmetric
    // about 11.5: the window of 2 x 2 holds all of it (11.5, value 6), one of
    // 2 only its left part.
    auto pair = Blank(30, 30, 0.0f);
    Put(*pair, 10, 10, 10.0f);
    Put(*pair, 11, 10, 6.0f);
    Put(*pair, 12, 10, 6.0f);
    Put(*pair, 13, 10, 10.0f);
    double point[2] = {10.0, 10.0};
    EXPECT_NEAR(FindPeakNearPoint(*pair, point, 2, 3), 6.0f, 1e-5);
    EXPECT_NEAR(point[0], 11.5, 1e-5);
    EXPECT_NEAR(point[1], 10.0, 1e-5);
}

TEST(PeakLocation, CentreOfMassClipsAtTheBorder)
{
    TArray a(10, 10, TArray::kReal);
    for (int i = 0; i < 100; ++i)
        a.Data()[i] = 0.0f;
    *a.At(0, 0) = 3.0f;
    *a.At(1, 0) = 1.0f;
    float x, y, v;
    FindCentreOfMass(a, 0, 0, 2, &x, &y, &v);
    EXPECT_NEAR(x, 0.25f, 1e-6);
    EXPECT_NEAR(y, 0.0f, 1e-6);
    EXPECT_EQ(v, 3.0f); // not interpolated at the border
    // A flat window: its centre, value 0.
    TArray flat(10, 10, TArray::kReal);
    for (int i = 0; i < 100; ++i)
        flat.Data()[i] = 2.0f;
    FindCentreOfMass(flat, 5, 5, 2, &x, &y, &v);
    EXPECT_EQ(x, 5.0f);
    EXPECT_EQ(v, 0.0f);
}

TEST(PeakLocation, PixelsAreReadAtDisplayedCoordinates)
{
    TArray a(8, 6, TArray::kReal);
    for (int i = 0; i < 48; ++i)
        a.Data()[i] = float(i);
    EXPECT_EQ(GetPixelModulus(a, 3, 2), 2 * 8 + 3);
    a.SetStorage(1); // FFT order: displayed (4, 3) is stored at (0, 0)
    EXPECT_EQ(GetPixelModulus(a, 4, 3), 0.0);
    EXPECT_EQ(GetPixelModulus(a, 0, 0), 3 * 8 + 4);
    TArray c(4, 4, TArray::kComplex);
    std::fill(c.Data(), c.Data() + 32, 0.0f);
    c.At(1, 1)[0] = 3.0f;
    c.At(1, 1)[1] = 4.0f;
    EXPECT_EQ(GetPixelModulus(c, 1, 1), 5.0);
}

TEST(PeakLocation, FittedPeaksImageDrawsGaussiansOnTheMeanBaseline)
{
    auto image = Blank(64, 48);
    // Columns: 0, 1, x, y, amplitude, sigma, baseline, chi-square.
    const std::vector<std::vector<double>> rows = {
        {0, 0, 20.0, 20.0, 10.0, 3.0, 2.0, 0.5},
        {0, 0, 40.0, 30.0, 6.0, 2.0, 4.0, 1.0},
        {0, 0, 10.0, 40.0, 50.0, 2.0, 0.0, 5.0}, // chi-square too large
        {0, 0, 50.0, 10.0, 50.0, 0.0, 0.0, 0.1}, // zero width: left out
    };
    TImage table(rows);
    std::unique_ptr<TImage> out(CreateFittedPeaksImage(*image, table, 2.0f));
    ASSERT_TRUE(out);
    const float* d = out->GetData();
    EXPECT_FLOAT_EQ(d[0], 3.0f); // mean baseline of the two used rows
    EXPECT_NEAR(d[20 * 64 + 21], 3.0f + 10.0f * std::exp(-1.0f / 9.0f) + 2.0f - 3.0f, 1e-5);
    EXPECT_FLOAT_EQ(d[40 * 64 + 10], 3.0f);
    // One row: drawn whatever its chi-square.
    TImage one(std::vector<std::vector<double>>{{0, 0, 10.0, 10.0, 5.0, 2.0, 1.0, 99.0}});
    std::unique_ptr<TImage> single(CreateFittedPeaksImage(*image, one, 2.0f));
    EXPECT_FLOAT_EQ(single->GetData()[10 * 64 + 10], 6.0f);
}
