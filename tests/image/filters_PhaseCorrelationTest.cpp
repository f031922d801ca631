// Phase correlation of images and of bare arrays.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

#include "image/TImage.h"
#include "tests/image/ImageTestHelpers.h"

namespace {

using imagetest::RealImage;

// Noise-like values: a single clear correlation peak.
float PatternPhaseCorrelation(int x, int y)
{
    std::uint32_t s = std::uint32_t(x * 7919 + y * 104729 + 17);
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return float(s % 1000) / 1000.0f;
}

// b's content is a's moved cyclically by (dx, dy).
TImage Moved(const TImage& a, int dx, int dy)
{
    TImage b(a);
    b.Shift(float(-dx), float(-dy));
    return b;
}

bool SamePixels(const TImage& a, const TImage& b)
{
    return a.Width() == b.Width() && a.Height() == b.Height()
           && std::memcmp(a.GetData(), b.GetData(), std::size_t(a.GetArray()->FloatCount()) * 4) == 0;
}

TEST(FiltersPhaseCorrelation, CutOffFollowsTheCalibration)
{
    // 1 A per pixel with a cut-off of 0.5 1/A, 0.1 nm per pixel with the
    // same cut-off, and pixels with a cut-off of 1 (half of 0.5 cycles per
    // pixel) all keep the same frequencies.
    TImage a = RealImage(40, 40, PatternPhaseCorrelation), b = Moved(a, -3, 2);
    std::unique_ptr<TImage> pixels(a.PhaseCorrelation(&b, static_cast<const TIntRect*>(nullptr), nullptr, 1.0f, 0.f, 0.f));
    TImage aa(a), bb(b);
    aa.SetScale(1.0f, 1.0f);
    aa.SetCalibrationUnit(kUnitAngstrom);
    std::unique_ptr<TImage> angstrom(aa.PhaseCorrelation(&bb, static_cast<const TIntRect*>(nullptr), nullptr, 0.5f, 0.f, 0.f));
    TImage an(a);
    an.SetScale(0.1f, 0.1f);
    an.SetCalibrationUnit(kUnitNanometre);
    std::unique_ptr<TImage> nanometre(an.PhaseCorrelation(&bb, static_cast<const TIntRect*>(nullptr), nullptr, 0.5f, 0.f, 0.f));
    ASSERT_TRUE(pixels && angstrom && nanometre);
    EXPECT_TRUE(SamePixels(*pixels, *angstrom));
    EXPECT_TRUE(SamePixels(*pixels, *nanometre));
    // A lower cut-off keeps fewer frequencies and changes the result.
    std::unique_ptr<TImage> lower(a.PhaseCorrelation(&b, static_cast<const TIntRect*>(nullptr), nullptr, 0.667f, 0.f, 0.f));
    EXPECT_FALSE(SamePixels(*pixels, *lower));
    int x = 0, y = 0;
    pixels->GetArray()->FindMaximum(&x, &y);
    EXPECT_EQ(x, 20 - 3); // content moved by -3 columns, +2 rows
    EXPECT_EQ(y, 20 - 2);
}

// The cross-power spectrum is whitened relative to its own size: images of
// weak contrast correlate as strongly as the same images at full contrast
// (with a fixed constant their spectra fell below it, and the correlation
// became a faint cross-correlation).
TEST(FiltersPhaseCorrelation, ResultDoesNotDependOnTheImagesScale)
{
    TImage a = RealImage(48, 48, PatternPhaseCorrelation), b = Moved(a, 5, -3);
    std::unique_ptr<TImage> full(a.PhaseCorrelation(&b, static_cast<const TIntRect*>(nullptr), nullptr, 1.0f, 0.f, 0.f));
    TImage weakA(a), weakB(b);
    *weakA.GetArray() *= 1e-4f;
    *weakB.GetArray() *= 1e-4f;
    std::unique_ptr<TImage> weak(
        weakA.PhaseCorrelation(&weakB, static_cast<const TIntRect*>(nullptr), nullptr, 1.0f, 0.f, 0.f));
    ASSERT_TRUE(full && weak);
    const float* f = full->GetData();
    const float* w = weak->GetData();
    double largest = 0.0;
    for (int i = 0; i < 48 * 48; ++i)
        largest = std::max(largest, double(std::abs(f[i] - w[i])));
    EXPECT_LT(largest, 1e-4);
    int x = 0, y = 0;
    // All kept coefficients (a disc of pi/4 of them) add up at the lag.
    EXPECT_GT(weak->GetArray()->FindMaximum(&x, &y), 0.75f);
    EXPECT_EQ(x, 24 + 5);
    EXPECT_EQ(y, 24 + 3);
}

TEST(FiltersPhaseCorrelation, ArrayFormPeaksAtTheLagAndKeepsTheSpectra)
{
    TImage a = RealImage(32, 24, PatternPhaseCorrelation), b = Moved(a, 4, 1);
    TArray first(*a.GetArray()), second(*b.GetArray());
    std::unique_ptr<TArray> c(first.PhaseCorrelation(&second));
    ASSERT_TRUE(c);
    EXPECT_FALSE(c->IsComplex());
    EXPECT_EQ(c->Storage(), 0);
    int x = 0, y = 0;
    c->FindMaximum(&x, &y);
    EXPECT_EQ(x, 16 + 4);
    EXPECT_EQ(y, 12 - 1);
    // Both inputs end as masked spectra: the mean and the corner frequency
    // (beyond a third of a cycle per pixel) are zero.
    EXPECT_TRUE(first.IsComplex() && second.IsComplex());
    EXPECT_EQ(second.Data()[0], 0.0f);
    EXPECT_EQ(second.At(16, 12)[0], 0.0f);
    EXPECT_EQ(first.At(16, 12)[1], 0.0f);
}

} // namespace
