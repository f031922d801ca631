// Motif averaging at peaks and lattice cells, checked against values made
// independently in the tests: bilinear weights worked out by hand, a
// periodic image whose cell is known, Gaussian noise whose spread the
// standard deviation must recover, and the bounds and lattice tolerance.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "image/TArray.h"
#include "image/TImage.h"
#include "peaks/MotifAveraging.h"
#include "peaks/TLattice.h"
#include "peaks/TPeakArray.h"

namespace motif_averaging_test {

std::unique_ptr<TImage> MakeImage(int w, int h, const std::function<float(int, int)>& f)
{
    std::vector<float> v(std::size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            v[std::size_t(y) * w + x] = f(x, y);
    return std::make_unique<TImage>(w, h, kPixelFloat32, v.data(), 90.0f);
}

std::unique_ptr<TPeakArray> Peaks(const std::vector<std::pair<double, double>>& at)
{
    auto peaks = std::make_unique<TPeakArray>(int(at.size()));
    for (std::size_t i = 0; i < at.size(); ++i) {
        peaks->x[i] = float(at[i].first);
        peaks->y[i] = float(at[i].second);
    }
    return peaks;
}

float Pixel(TImage& image, int x, int y) { return image.GetArray()->Data()[std::size_t(y) * image.Width() + x]; }

// A crystal image: period 10 along x and y, a distinct value in every
// pixel of the cell so that a shifted cell is noticed.
float Crystal(int x, int y) { return float((x % 10) + 10 * (y % 10)) + 0.25f * float((x % 10) * (y % 10)); }

struct Averaged {
    bool ok = false;
    QString error;
    std::vector<std::unique_ptr<TImage>> images;
};

Averaged AverageAt(TImage& image, const std::unique_ptr<TPeakArray>& peaks, const TLattice* lattice, const TMotifAveragingSettings& s,
             bool complexValues = false)
{
    Averaged a;
    a.ok = AverageMotifs(image, *peaks, lattice, s, complexValues, a.images, a.error);
    return a;
}

} // namespace motif_averaging_test

using namespace motif_averaging_test;

TEST(MotifAveraging, TemplateSampleMixesFourPixelsWithBilinearWeights)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> any(-5.0f, 5.0f);
    auto image = MakeImage(200, 120, [&](int, int) { return any(random); });
    TMotifAveragingSettings s; // template 36 x 36
    Averaged a = AverageAt(*image, Peaks({{100.25, 50.5}}), nullptr, s);
    ASSERT_TRUE(a.ok) << a.error.toStdString();
    ASSERT_EQ(a.images.size(), 1u);
    TImage& t = *a.images[0];
    EXPECT_EQ(t.GetName(), QStringLiteral("Average Template"));
    ASSERT_EQ(t.Width(), 36);
    ASSERT_EQ(t.Height(), 36);
    // X0 = 100.25 - 18 = 82.25, Y0 = 50.5 - 18 = 32.5.
    const float expected = 0.375f * Pixel(*image, 82, 32) + 0.125f * Pixel(*image, 83, 32)
                           + 0.375f * Pixel(*image, 82, 33) + 0.125f * Pixel(*image, 83, 33);
    EXPECT_NEAR(Pixel(t, 0, 0), expected, 1e-5f);
}

TEST(MotifAveraging, TemplatesReachingOutsideTheImageAreLeftOut)
{
    auto image = MakeImage(40, 40, [](int x, int y) { return float(x + y); });
    TMotifAveragingSettings s;
    s.templateWidth = 5;
    s.templateHeight = 5;
    // Half width 2: x = 2.0 starts at column 0; x = 1.9 would start at -0.1
    // and read left of the image; x = 0.9 at -1.1. x = 37 ends at column
    // 39 + 1 = 40 = the width, which a bilinear read would pass.
    const struct {
        double x;
        int used;
    } cases[] = {{2.0, 1}, {1.9, 0}, {0.9, 0}, {36.5, 1}, {37.0, 0}, {20.0, 1}};
    for (const auto& c : cases) {
        Averaged a = AverageAt(*image, Peaks({{c.x, 20.0}}), nullptr, s);
        ASSERT_TRUE(a.ok);
        EXPECT_EQ(LastMotifAverageCount(), c.used) << c.x;
    }
}

TEST(MotifAveraging, OnlyPeaksNearLatticePointsCountWhenAsked)
{
    auto image = MakeImage(400, 400, [](int, int) { return 1.0f; });
    TLattice lattice(FPoint{100.0, 100.0}, FPoint{20.0, 0.0}, FPoint{0.0, 20.0});
    TMotifAveragingSettings s;
    s.templateWidth = s.templateHeight = 8;
    s.latticePeaksOnly = true;
    // Lattice coordinates (3.04, -1.96) and (3.06, 2.0).
    const struct {
        double fa, fb;
        int used;
    } cases[] = {{3.04, -1.96}, {3.06, 2.0}, {-2.0, 4.95}, {1.5, 1.0}};
    const int expected[] = {1, 0, 1, 0};
    for (int i = 0; i < 4; ++i) {
        Averaged a = AverageAt(*image, Peaks({{100.0 + 20.0 * cases[i].fa, 100.0 + 20.0 * cases[i].fb}}), &lattice, s);
        ASSERT_TRUE(a.ok);
        EXPECT_EQ(LastMotifAverageCount(), expected[i]) << cases[i].fa << "," << cases[i].fb;
    }
    s.latticePeaksOnly = false;
    AverageAt(*image, Peaks({{100.0 + 20.0 * 1.5, 120.0}}), &lattice, s);
    EXPECT_EQ(LastMotifAverageCount(), 1);
}

TEST(MotifAveraging, AverageOfNoisyCopiesApproachesTheMotifAndSigmaTheNoise)
{
    // Gaussian spots of height 50 on a 16-pixel square lattice plus noise of
    // sigma 2: the average of n copies carries noise 2 / sqrt(n), the
    // standard deviation image the noise itself.
    const float amplitude = 50.0f, width = 2.0f, noise = 2.0f;
    std::mt19937 random(11);
    std::normal_distribution<float> gauss(0.0f, noise);
    auto spot = [&](double dx, double dy) { return amplitude * std::exp(-(dx * dx + dy * dy) / (2.0 * width * width)); };
    auto image = MakeImage(256, 256, [&](int x, int y) {
        const double dx = std::remainder(x - 8.0, 16.0), dy = std::remainder(y - 8.0, 16.0);
        return float(spot(dx, dy)) + gauss(random);
    });
    std::vector<std::pair<double, double>> at;
    for (int j = 1; j < 15; ++j)
        for (int i = 1; i < 15; ++i)
            at.push_back({8.0 + 16.0 * i, 8.0 + 16.0 * j});
    TMotifAveragingSettings s;
    s.templateWidth = s.templateHeight = 15;
    s.sigma = true;
    Averaged a = AverageAt(*image, Peaks(at), nullptr, s);
    ASSERT_TRUE(a.ok);
    ASSERT_EQ(a.images.size(), 2u);
    const int n = LastMotifAverageCount();
    ASSERT_EQ(n, 196);
    TImage& average = *a.images[0];
    TImage& sigma = *a.images[1];
    EXPECT_EQ(sigma.GetName(), QStringLiteral("Standard Deviation of Template"));
    const double allowed = 4.0 * noise / std::sqrt(double(n));
    double sigmaMean = 0.0;
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 15; ++x) {
            // The peak sits at column and row 15 div 2 = 7.
            EXPECT_NEAR(Pixel(average, x, y), spot(x - 7, y - 7), allowed) << x << "," << y;
            sigmaMean += Pixel(sigma, x, y);
        }
    EXPECT_NEAR(sigmaMean / 225.0, noise, 0.05 * noise);
}

TEST(MotifAveraging, OneCopyHasZeroSpreadAndNoCopyGivesZeros)
{
    auto image = MakeImage(64, 64, [](int x, int y) { return float(x * y); });
    TMotifAveragingSettings s;
    s.templateWidth = s.templateHeight = 6;
    s.sigma = true;
    Averaged one = AverageAt(*image, Peaks({{30.0, 30.0}}), nullptr, s);
    ASSERT_TRUE(one.ok);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) {
            EXPECT_FLOAT_EQ(Pixel(*one.images[0], x, y), float((27 + x) * (27 + y)));
            EXPECT_EQ(Pixel(*one.images[1], x, y), 0.0f);
        }
    Averaged none = AverageAt(*image, Peaks({{1.0, 1.0}}), nullptr, s);
    ASSERT_TRUE(none.ok);
    EXPECT_EQ(LastMotifAverageCount(), 0);
    EXPECT_EQ(Pixel(*none.images[0], 3, 3), 0.0f);
}

TEST(MotifAveraging, CellsOfAPeriodicImageResampleToItsCell)
{
    auto image = MakeImage(100, 100, &Crystal);
    TLattice lattice(FPoint{5.0, 5.0}, FPoint{10.0, 0.0}, FPoint{0.0, 10.0});
    std::vector<std::pair<double, double>> at;
    for (int j = 1; j < 9; ++j)
        for (int i = 1; i < 9; ++i)
            at.push_back({5.0 + 10.0 * i, 5.0 + 10.0 * j});
    TMotifAveragingSettings s;
    s.mode = 1;
    s.motifWidth = s.motifHeight = 10;
    s.sigma = true;
    Averaged a = AverageAt(*image, Peaks(at), &lattice, s);
    ASSERT_TRUE(a.ok) << a.error.toStdString();
    ASSERT_EQ(a.images.size(), 2u);
    EXPECT_GT(LastMotifAverageCount(), 40);
    TImage& cell = *a.images[0];
    EXPECT_EQ(cell.GetName(), QStringLiteral("Resampled Average Unit Cell"));
    EXPECT_EQ(a.images[1]->GetName(), QStringLiteral("Resampled Sigma Unit Cell"));
    EXPECT_FLOAT_EQ(cell.CellAngle(), 90.0f);
    // The cell starts half a cell before the peak: sample (l, k) is pixel
    // (x - 5 + l, y - 5 + k) of any copy; every copy is the same.
    for (int k = 0; k < 10; ++k)
        for (int l = 0; l < 10; ++l) {
            EXPECT_NEAR(Pixel(cell, l, k), Crystal(l, k), 1e-4f) << l << "," << k;
            EXPECT_NEAR(Pixel(*a.images[1], l, k), 0.0f, 1e-4f);
        }
}

TEST(MotifAveraging, ResampledCellAngleFollowsTheDirectionNormalisedVectors)
{
    auto image = MakeImage(120, 120, [](int x, int y) { return float(x - y); });
    TLattice lattice(FPoint{60.0, 60.0}, FPoint{-10.0, 0.0}, FPoint{3.0, 10.0});
    TMotifAveragingSettings s;
    s.mode = 1;
    Averaged a = AverageAt(*image, Peaks({{60.0, 60.0}}), &lattice, s);
    ASSERT_TRUE(a.ok);
    // a becomes (10, 0), b stays: acos(30 / (10 sqrt(109))) = 73.30 degrees.
    EXPECT_NEAR(a.images[0]->CellAngle(), std::acos(30.0 / (10.0 * std::sqrt(109.0))) * 180.0 / M_PI, 1e-3);
    EXPECT_NEAR(a.images[0]->CellAngle(), 73.3, 0.05);
}

TEST(MotifAveraging, TiledCellsRepeatWithoutSeams)
{
    auto image = MakeImage(100, 100, &Crystal);
    TLattice lattice(FPoint{5.0, 5.0}, FPoint{10.0, 0.0}, FPoint{0.0, 10.0});
    TMotifAveragingSettings s;
    s.mode = 1;
    s.resampleCell = false;
    Averaged one = AverageAt(*image, Peaks({{45.0, 45.0}}), &lattice, s);
    ASSERT_TRUE(one.ok);
    EXPECT_EQ(one.images[0]->GetName(), QStringLiteral("1 by 1 Average Unit Cells"));
    EXPECT_EQ(one.images[0]->Width(), 10);
    EXPECT_EQ(one.images[0]->Height(), 10);
    s.cellsX = 3;
    s.cellsY = 2;
    Averaged tiled = AverageAt(*image, Peaks({{45.0, 45.0}}), &lattice, s);
    ASSERT_TRUE(tiled.ok);
    TImage& t = *tiled.images[0];
    EXPECT_EQ(t.GetName(), QStringLiteral("3 by 2 Average Unit Cells"));
    ASSERT_EQ(t.Width(), 30);
    ASSERT_EQ(t.Height(), 20);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            EXPECT_NEAR(Pixel(t, x + 10, y), Pixel(t, x, y), 1e-4f) << x << "," << y;
}

TEST(MotifAveraging, TiledCellsOfAFractionalPeriodFollowTheImage)
{
    // Period 20.5 along x, 20 along y; the cell holds 21 samples along a.
    // The block's corners are x = -30 (truncated), 31 and 31 - 61.5 =
    // -30.5, so tile pixel (j, i) lies at (j - 0.5, i) from the cell corner
    // S = peak - a / 2 - b / 2 = (39.75, 40): the tiles reproduce the image
    // from (39.25, 40), up to interpolation (about 0.03 for these periods;
    // a lookup stretched by 20.5 / 21 is off by up to 0.15).
    auto f = [](double x, double y) { return std::sin(2.0 * M_PI * x / 20.5) + std::cos(2.0 * M_PI * y / 20.0); };
    auto image = MakeImage(100, 100, [&](int x, int y) { return float(f(x, y)); });
    TLattice lattice(FPoint{0.0, 0.0}, FPoint{20.5, 0.0}, FPoint{0.0, 20.0});
    TMotifAveragingSettings s;
    s.mode = 1;
    s.resampleCell = false;
    s.cellsX = 3;
    s.cellsY = 2;
    Averaged a = AverageAt(*image, Peaks({{50.0, 50.0}}), &lattice, s);
    ASSERT_TRUE(a.ok);
    ASSERT_EQ(LastMotifAverageCount(), 1);
    TImage& t = *a.images[0];
    ASSERT_EQ(t.Width(), 62);
    ASSERT_EQ(t.Height(), 40);
    double worst = 0.0;
    for (int i = 0; i < 40; ++i)
        for (int j = 0; j < 62; ++j)
            worst = std::max(worst, std::fabs(Pixel(t, j, i) - f(39.25 + j, 40.0 + i)));
    EXPECT_LT(worst, 0.06);
}

TEST(MotifAveraging, ComplexCopiesGiveTheModulusOfSummedSquares)
{
    // Imaginary parts zero: the complex spread is the variance, the square
    // of the real form's standard deviation.
    std::mt19937 random(3);
    std::uniform_real_distribution<float> any(0.0f, 10.0f);
    std::vector<float> values(64 * 64);
    for (float& v : values)
        v = any(random);
    auto real = std::make_unique<TImage>(64, 64, kPixelFloat32, values.data(), 90.0f);
    std::vector<float> pairs(2 * values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        pairs[2 * i] = values[i];
    auto complex = std::make_unique<TImage>(64, 64, kPixelComplex32, pairs.data(), 90.0f);
    const std::unique_ptr<TPeakArray> peaks = Peaks({{10.0, 10.0}, {30.0, 12.0}, {20.0, 40.0}, {45.0, 45.0}});
    TMotifAveragingSettings s;
    s.templateWidth = s.templateHeight = 8;
    s.sigma = true;
    Averaged r = AverageAt(*real, peaks, nullptr, s);
    Averaged c = AverageAt(*complex, peaks, nullptr, s, true);
    ASSERT_TRUE(r.ok && c.ok);
    ASSERT_TRUE(c.images[1]->IsComplex());
    const float* cs = c.images[1]->GetArray()->Data();
    const float* ca = c.images[0]->GetArray()->Data();
    for (int i = 0; i < 64; ++i) {
        const float sd = Pixel(*r.images[1], i % 8, i / 8);
        EXPECT_NEAR(cs[2 * i], sd * sd, 1e-3f * (1.0f + sd * sd));
        EXPECT_EQ(cs[2 * i + 1], 0.0f);
        EXPECT_NEAR(ca[2 * i], Pixel(*r.images[0], i % 8, i / 8), 1e-4f);
    }
    // A complex image is not averaged as if it were real.
    EXPECT_FALSE(AverageAt(*complex, peaks, nullptr, s, false).ok);
}

TEST(MotifAveraging, UnusableSizesAndLatticesAreRefusedWithAMessage)
{
    auto image = MakeImage(64, 64, [](int, int) { return 1.0f; });
    const std::unique_ptr<TPeakArray> peaks = Peaks({{32.0, 32.0}});
    TMotifAveragingSettings s;
    s.templateWidth = 0;
    Averaged a = AverageAt(*image, peaks, nullptr, s);
    EXPECT_FALSE(a.ok);
    EXPECT_FALSE(a.error.isEmpty());
    EXPECT_TRUE(a.images.empty());
    s = TMotifAveragingSettings();
    s.mode = 1;
    EXPECT_FALSE(AverageAt(*image, peaks, nullptr, s).ok); // no lattice
    const TLattice zero(FPoint{32.0, 32.0}, FPoint{0.0, 0.0}, FPoint{0.0, 10.0});
    const TLattice parallel(FPoint{32.0, 32.0}, FPoint{10.0, 5.0}, FPoint{-20.0, -10.0});
    for (const TLattice* l : {&zero, &parallel}) {
        Averaged r = AverageAt(*image, peaks, l, s);
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.error.contains(QStringLiteral("parallel")));
    }
    s.resampleCell = false;
    s.cellsX = 0;
    const TLattice good(FPoint{32.0, 32.0}, FPoint{10.0, 0.0}, FPoint{0.0, 10.0});
    EXPECT_FALSE(AverageAt(*image, peaks, &good, s).ok);
}
