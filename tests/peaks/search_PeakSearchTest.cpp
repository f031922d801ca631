// Peak search in images: extremes, plateaus, edge band, merge, minimum
// distance and centre of mass, the fast form against the plain serial one,
// and the list the image search returns.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "image/TArray.h"
#include "image/TImage.h"
#include "peaks/PeakSearch.h"
#include "peaks/TPeakList.h"

namespace search_test {

TArray Flat(int w, int h, float value)
{
    TArray a(w, h, TArray::kReal);
    for (int i = 0; i < a.Count(); ++i)
        a.Data()[i] = value;
    return a;
}

void Set(TArray& a, int x, int y, float v)
{
    *a.At(x, y) = v;
}

TPeakFindParameters Window(float lower, float upper)
{
    TPeakFindParameters p;
    p.lowerThreshold = lower;
    p.upperThreshold = upper;
    return p;
}

std::vector<TPeak> Search(const TArray& a, const TPeakFindParameters& p, const TIntRect* rect = nullptr)
{
    std::vector<TPeak> fast, serial;
    QString error;
    EXPECT_TRUE(FindPeaksInArray(a, p, rect, fast, &error)) << error.toStdString();
    EXPECT_TRUE(FindPeaksInArraySerial(a, p, rect, serial, &error)) << error.toStdString();
    EXPECT_EQ(fast.size(), serial.size());
    for (std::size_t i = 0; i < std::min(fast.size(), serial.size()); ++i) {
        EXPECT_EQ(fast[i].x, serial[i].x);
        EXPECT_EQ(fast[i].y, serial[i].y);
    }
    return fast;
}

} // namespace search_test

using namespace search_test;

TEST(PeakSearch, FlatTopsReduceToTheirRoundedCentre)
{
    // A 2 x 2 block of equal maxima at x 10..11, y 20..21: mean (10.5, 20.5).
    TArray a = Flat(40, 40, 0.0f);
    for (int y = 20; y <= 21; ++y)
        for (int x = 10; x <= 11; ++x)
            Set(a, x, y, 5.0f);
    std::vector<TPeak> peaks = Search(a, Window(1.0f, 10.0f));
    ASSERT_EQ(peaks.size(), 1u);
    EXPECT_EQ(peaks[0].x, 11.0);
    EXPECT_EQ(peaks[0].y, 21.0);

    // A constant 100 x 50 image is one plateau: (49.5, 24.5) rounds to (50, 25).
    peaks = Search(Flat(100, 50, 3.0f), Window(0.0f, 10.0f));
    ASSERT_EQ(peaks.size(), 1u);
    EXPECT_EQ(peaks[0].x, 50.0);
    EXPECT_EQ(peaks[0].y, 25.0);
}

TEST(PeakSearch, ThresholdsAreWidenedBySinglePrecisionConstant)
{
    TArray a = Flat(20, 20, 0.0f);
    Set(a, 5, 5, 2.0001f);  // exactly upper + 0.0001 in single precision
    Set(a, 14, 14, 2.001f); // above it
    const std::vector<TPeak> peaks = Search(a, Window(1.0f, 2.0f));
    ASSERT_EQ(peaks.size(), 1u);
    EXPECT_EQ(peaks[0].x, 5.0);
}

TEST(PeakSearch, EdgeBandOnlyBelowHalfTheSize)
{
    // A maximum on every 3rd pixel of a 100 x 100 image.
    TArray a = Flat(100, 100, 0.0f);
    for (int y = 0; y < 100; y += 3)
        for (int x = 0; x < 100; x += 3)
            Set(a, x, y, 1.0f);
    TPeakFindParameters p = Window(0.5f, 2.0f);
    p.edgeDistance = 5;
    for (const TPeak& peak : Search(a, p)) {
        EXPECT_GE(peak.x, 5.0);
        EXPECT_LE(peak.x, 94.0);
        EXPECT_GE(peak.y, 5.0);
        EXPECT_LE(peak.y, 94.0);
    }
    p.edgeDistance = 50; // not below half the size: no band
    EXPECT_EQ(Search(a, p).size(), 34u * 34u);
}

TEST(PeakSearch, MinimumDistanceKeepsTheStrongestOrTheFirstOfEqualOnes)
{
    TArray a = Flat(40, 20, 0.0f);
    Set(a, 10, 10, 3.0f);
    Set(a, 15, 10, 4.0f);
    TPeakFindParameters p = Window(1.0f, 10.0f);
    p.minDistance = 8;
    std::vector<TPeak> peaks = Search(a, p);
    ASSERT_EQ(peaks.size(), 1u);
    EXPECT_EQ(peaks[0].x, 15.0);
    Set(a, 15, 10, 3.0f);
    peaks = Search(a, p);
    ASSERT_EQ(peaks.size(), 1u);
    EXPECT_EQ(peaks[0].x, 10.0);
}

TEST(PeakSearch, MergeThenCentreOfMass)
{
    // Two single-pixel maxima 5 apart merge 3 pixels right of the left one
    // (mean offset 2.5 away from zero); the centre of mass of the disc
    // around it lies half-way between them.
    TArray a = Flat(60, 30, 0.0f);
    Set(a, 20, 15, 1.0f);
    Set(a, 25, 15, 1.0f);
    TPeakFindParameters p = Window(0.5f, 2.0f);
    p.cmRadius = 5;
    const std::vector<TPeak> peaks = Search(a, p);
    ASSERT_EQ(peaks.size(), 1u);
    EXPECT_DOUBLE_EQ(peaks[0].x, 22.5);
    EXPECT_DOUBLE_EQ(peaks[0].y, 15.0);
}

TEST(PeakSearch, CentreOfMassOnlyWhereTheDiscFitsTheRegion)
{
    // Lopsided peaks: the refined x moves off the integer pixel.
    struct Case {
        int x;
        bool refined;
    };
    for (const Case c : {Case{2, false}, Case{3, true}, Case{97, true}, Case{98, false}}) {
        TArray a = Flat(100, 20, 0.0f);
        Set(a, c.x, 10, 4.0f);
        Set(a, c.x + (c.x < 50 ? 1 : -1), 10, 2.0f);
        TPeakFindParameters p = Window(3.0f, 5.0f);
        p.cmRadius = 3;
        const std::vector<TPeak> peaks = Search(a, p);
        ASSERT_EQ(peaks.size(), 1u) << c.x;
        EXPECT_EQ(peaks[0].x != double(c.x), c.refined) << c.x;
    }
}

TEST(PeakSearch, CentreOfMassWeighsAboveTheLocalBaseline)
{
    // A Gaussian dip centred at (30.3, 20) on a pedestal of -100 (all data
    // negative). Raw negative weights would pull the centre to the disc's
    // middle; weights below the baseline find the dip.
    TArray a(64, 40, TArray::kReal);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 64; ++x) {
            const double r2 = (x - 30.3) * (x - 30.3) + (y - 20.0) * (y - 20.0);
            Set(a, x, y, float(-100.0 - 50.0 * std::exp(-r2 / 4.0)));
        }
    TPeakFindParameters p = Window(-200.0f, -120.0f);
    p.findMaxima = 0;
    p.cmRadius = 4;
    const std::vector<TPeak> peaks = Search(a, p);
    ASSERT_EQ(peaks.size(), 1u);
    EXPECT_NEAR(peaks[0].x, 30.3, 0.1);
    EXPECT_NEAR(peaks[0].y, 20.0, 0.1);
}

TEST(PeakSearch, RectangleGivesImageCoordinatesAndOneRowUsesTheRowWindow)
{
    TArray a = Flat(50, 50, 0.0f);
    Set(a, 30, 35, 1.0f);
    Set(a, 5, 5, 1.0f);
    const TIntRect rect{20, 30, 40, 45};
    const std::vector<TPeak> peaks = Search(a, Window(0.5f, 2.0f), &rect);
    ASSERT_EQ(peaks.size(), 1u);
    EXPECT_EQ(peaks[0].x, 30.0);
    EXPECT_EQ(peaks[0].y, 35.0);

    // One row: refined along it although the disc reaches past the row.
    TArray row = Flat(40, 1, 0.0f);
    Set(row, 10, 0, 4.0f);
    Set(row, 11, 0, 2.0f);
    TPeakFindParameters p = Window(3.0f, 5.0f);
    p.cmRadius = 2;
    const std::vector<TPeak> along = Search(row, p);
    ASSERT_EQ(along.size(), 1u);
    EXPECT_NEAR(along[0].x, 10.0 + 2.0 / 6.0, 1e-6);
    EXPECT_EQ(along[0].y, 0.0);
}

TEST(PeakSearch, NaNAndComplexAndEmptyInput)
{
    TArray a = Flat(10, 10, 0.0f);
    Set(a, 4, 4, std::nanf(""));
    Set(a, 7, 7, 1.0f);
    EXPECT_EQ(Search(a, Window(0.5f, 2.0f)).size(), 1u);

    std::vector<TPeak> peaks;
    QString error;
    TArray complex(8, 8, TArray::kComplex);
    EXPECT_FALSE(FindPeaksInArray(complex, Window(0, 1), nullptr, peaks, &error));
    EXPECT_FALSE(error.isEmpty());
    const TIntRect empty{5, 5, 5, 9};
    EXPECT_FALSE(FindPeaksInArray(a, Window(0, 1), &empty, peaks, &error));
}

TEST(PeakSearch, FastFormEqualsSerialFormOnNoisyPlateaus)
{
    // Quantised noise: many plateaus, equal neighbours, merges and
    // minimum-distance contests in every combination of the options.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> level(0, 4);
    TArray a(97, 83, TArray::kReal);
    for (int i = 0; i < a.Count(); ++i)
        a.Data()[i] = float(level(random));
    for (int maxima = 0; maxima <= 1; ++maxima)
        for (int cm : {0, 2, 4})
            for (int md : {0, 3, 6})
                for (int edge : {0, 4}) {
                    TPeakFindParameters p = maxima ? Window(2.0f, 4.0f) : Window(0.0f, 2.0f);
                    p.findMaxima = std::uint8_t(maxima);
                    p.cmRadius = std::int16_t(cm);
                    p.minDistance = std::int16_t(md);
                    p.edgeDistance = std::int16_t(edge);
                    SCOPED_TRACE(testing::Message() << maxima << cm << md << edge);
                    Search(a, p);
                }
}

TEST(PeakSearch, ImageSearchListsPeaksInScanOrderAndHandlesManyPeaks)
{
    // 200 x 200 isolated maxima: 40 000 peaks, more than a 16-bit count.
    const int n = 200;
    TImage image(2 * n, 2 * n, kPixelFloat32);
    float* d = image.GetData();
    for (int y = 0; y < 2 * n; ++y)
        for (int x = 0; x < 2 * n; ++x)
            d[y * 2 * n + x] = (x % 2 == 0 && y % 2 == 0) ? 1.0f + 0.001f * float(x + y) : 0.0f;
    TPeakFindParameters p = Window(0.5f, 100.0f);
    std::unique_ptr<TPeakList> list(FindPeaks(&image, p, nullptr));
    ASSERT_TRUE(list);
    ASSERT_EQ(list->GetCount(), n * n);
    EXPECT_EQ(list->minima, 0);
    // Added in scan order, so the newest (index 0) is the last pixel.
    EXPECT_EQ(list->GetPeak(0)->x, 2.0 * n - 2);
    EXPECT_EQ(list->GetPeak(0)->y, 2.0 * n - 2);
    EXPECT_EQ(list->GetPeak(n * n - 1)->x, 0.0);

    // Nothing inside the thresholds: null.
    EXPECT_EQ(FindPeaks(&image, Window(200.0f, 300.0f), nullptr), nullptr);
}
