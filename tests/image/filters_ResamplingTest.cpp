// Resampling: Fourier and bilinear resizing, equal sampling, oblique cells,
// extraction and binning.
#include <gtest/gtest.h>

#include <thread>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>
#include <memory>

#include "image/FourierResampling.h"
#include "image/ImageCounters.h"
#include "image/TImage.h"
#include "tests/image/ImageTestHelpers.h"
#include "tests/support/TestSupport.h"

namespace {

using imagetest::RealImage;

TImage Smooth(int w, int h)
{
    return RealImage(w, h, [=](int x, int y) {
        return float(3.0 + std::cos(2 * M_PI * x / w) + 0.5 * std::sin(2 * M_PI * 2 * y / h));
    });
}

TEST(FiltersResampling, FourierResizeKeepsMeanAndBandLimitedValues)
{
    TImage a = Smooth(16, 16);
    const std::int64_t before = ImageMemory();
    ASSERT_TRUE(a.Resize(32, 32));
    EXPECT_EQ(a.Width(), 32);
    EXPECT_TRUE(a.SizeChanged());
    EXPECT_FALSE(a.IsComplex());
    EXPECT_EQ(ImageMemory() - before, (32 * 32 - 16 * 16) * 4);
    a.GetArray()->ResetCaches();
    EXPECT_NEAR(a.GetArray()->GetMean(), 3.0, 1e-5);
    // A band-limited pattern is reproduced exactly at the finer grid.
    for (int x = 0; x < 32; ++x)
        EXPECT_NEAR(a.GetPixelValue(x, 3), 3.0 + std::cos(2 * M_PI * x / 32) + 0.5 * std::sin(2 * M_PI * 2 * 3 / 32.0), 1e-4);
    EXPECT_FLOAT_EQ(a.XScale(), 0.5f);

    TImage b = Smooth(16, 16); // not square: bilinear
    ASSERT_TRUE(b.Resize(24, 20));
    EXPECT_EQ(b.Height(), 20);
    EXPECT_FLOAT_EQ(b.GetPixelValue(0, 0), Smooth(16, 16).GetPixelValue(0, 0));
}

TEST(FiltersResampling, AdjustSamplingAndOversample)
{
    TImage a = Smooth(20, 10);
    a.SetScale(1.0f, 1.0f);
    EXPECT_TRUE(a.AdjustSampling(1.0f));
    EXPECT_EQ(a.Width(), 20);
    ASSERT_TRUE(a.AdjustSampling(0.5f));
    EXPECT_EQ(a.Width(), 40);
    EXPECT_EQ(a.Height(), 20);
    EXPECT_FLOAT_EQ(a.XScale(), 0.5f);
    EXPECT_FLOAT_EQ(a.PhysicalWidth(), 20.0f);
    a.GetArray()->ResetCaches();
    EXPECT_NEAR(a.GetArray()->GetMean(), 3.0, 1e-4);

    TImage row = RealImage(8, 1, [](int x, int) { return float(1 + std::cos(2 * M_PI * x / 8)); });
    row.SetScale(2.0f, 5.0f);
    ASSERT_TRUE(row.AdjustSampling(1.0f));
    EXPECT_EQ(row.Height(), 1);
    EXPECT_FLOAT_EQ(row.YScale(), 5.0f);
    for (int x = 0; x < 16; x += 3)  // the row's values, not a row of zeros
        EXPECT_NEAR(row.GetPixelValue(x, 0), 1 + std::cos(2 * M_PI * x / 16), 1e-5) << x;

    TImage o = RealImage(8, 1, [](int x, int) { return float(1 + std::cos(2 * M_PI * x / 8)); });
    const QRect rect = o.GetRect();
    o.Oversample(2);
    EXPECT_EQ(o.Width(), 16);
    EXPECT_EQ(o.Height(), 1);
    EXPECT_EQ(o.GetRect(), rect);
    EXPECT_NEAR(o.GetPixelValue(2, 0), 1 + std::cos(2 * M_PI * 2 / 16), 1e-5);
    {
        testsupport::AlertRecorder alerts;
        o.Oversample(0);
        EXPECT_EQ(o.Width(), 16);
        EXPECT_EQ(alerts.Alerts().size(), 1);
    }

    TImage u = Smooth(10, 20);
    u.SetScale(2.0f, 1.0f); // x coarser: columns stay, rows are thinned
    ASSERT_TRUE(u.AdjustSampling());
    EXPECT_EQ(u.Height(), 10);
    EXPECT_FLOAT_EQ(u.YScale(), 2.0f);
    EXPECT_FLOAT_EQ(u.GetPixelValue(3, 4), Smooth(10, 20).GetPixelValue(3, 8));
}

// A run keeps the resampled pixels and the work arrays from one image to the
// next: the kept arrays give the bits AdjustSampling gives, whatever size or
// kind they held before, and a band-limited pattern lands on the coarser grid.
TEST(FiltersResampling, ResampledPixelsIntoKeptArraysMatchAdjustSampling)
{
    struct Case {
        int w, h;
        bool complex;
        float sampling;
        int nw, nh;
    };
    const Case cases[] = {{64, 48, false, 1.6f, 40, 30}, {64, 48, false, 0.8f, 80, 60},
                          {50, 40, true, 1.25f, 40, 32},  {64, 48, false, 1.6f, 40, 30},
                          {64, 48, false, 1.0f, 64, 48}};
    TArray pixels = TArray::Uninitialised(3, 2, false);
    TResampleWork work;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << (c.complex ? " complex" : " real") << " at "
                                        << c.sampling);
        TImage a = Smooth(c.w, c.h);
        if (c.complex)
            a.MakeComplex();
        a.SetScale(1.0f, 1.0f);
        const TImage before(a);
        for (int pass = 0; pass < 2; ++pass) {  // the second pass into warm arrays
            QString why;
            ASSERT_TRUE(ResampledPixels(a, c.sampling, pixels, work, &why)) << why.toStdString();
            ASSERT_EQ(pixels.Width(), c.nw);
            ASSERT_EQ(pixels.Height(), c.nh);
            ASSERT_EQ(pixels.IsComplex(), c.complex);
        }
        ASSERT_EQ(a.Width(), c.w);  // the image itself is left alone
        for (int i = 0; i < before.GetArray()->FloatCount(); ++i)
            ASSERT_EQ(a.GetArray()->Data()[i], before.GetArray()->Data()[i]);
        TImage b(a);
        ASSERT_TRUE(b.AdjustSampling(c.sampling));
        ASSERT_EQ(b.GetArray()->FloatCount(), pixels.FloatCount());
        for (int i = 0; i < pixels.FloatCount(); ++i)
            ASSERT_EQ(pixels.Data()[i], b.GetArray()->Data()[i]) << i;
        const int per = c.complex ? 2 : 1;
        for (int y = 0; y < c.nh; y += 7)
            for (int x = 0; x < c.nw; x += 5) {
                const double X = x * double(c.sampling), Y = y * double(c.sampling);
                const double v = 3.0 + std::cos(2 * M_PI * X / c.w) + 0.5 * std::sin(2 * M_PI * 2 * Y / c.h);
                ASSERT_NEAR(pixels.Data()[per * (y * c.nw + x)], v, 1e-4) << x << ", " << y;
            }
    }
}

// A caller may write a real image's pixels into the work's copy as it makes
// them: that copy serves the next resampling of those pixels once, and no
// later one, even of new pixels in the same buffer or through another path.
TEST(FiltersResampling, CopyMadeByTheCallerServesOneResamplingOnly)
{
    TImage a = Smooth(64, 48);
    a.SetScale(1.0f, 1.0f);
    const auto plain = [](const TImage& image, float sampling) {
        TImage b(image);
        EXPECT_TRUE(b.AdjustSampling(sampling));
        return std::vector<float>(b.GetData(), b.GetData() + b.GetArray()->FloatCount());
    };
    const auto same = [](const TArray& got, const std::vector<float>& want) {
        ASSERT_EQ(std::size_t(got.FloatCount()), want.size());
        for (std::size_t i = 0; i < want.size(); ++i)
            ASSERT_EQ(got.Data()[i], want[i]) << i;
    };
    TResampleWork work;
    TArray pixels = TArray::Uninitialised(0, 0, false);
    float* copy = work.SourceCopy(64, 48);
    ASSERT_NE(copy, nullptr);
    std::copy(a.GetData(), a.GetData() + 64 * 48, copy);
    work.realHolds = a.GetData();
    ASSERT_TRUE(ResampledPixels(a, 1.6f, pixels, work));
    same(pixels, plain(a, 1.6f));
    EXPECT_EQ(work.realHolds, nullptr);
    // New pixels in the same buffer: the copy is stale and must not be used.
    for (int i = 0; i < 64 * 48; ++i)
        a.GetData()[i] = float((i * 37) % 11);
    a.GetArray()->ResetCaches();
    ASSERT_TRUE(ResampledPixels(a, 1.6f, pixels, work));
    same(pixels, plain(a, 1.6f));
    // Marked, then spent by a resampling that needs no copy (the same
    // sampling), so the next one copies again.
    std::fill(copy, copy + 64 * 48, 9.0f);
    work.realHolds = a.GetData();
    ASSERT_TRUE(ResampledPixels(a, 1.0f, pixels, work));
    ASSERT_TRUE(ResampledPixels(a, 1.6f, pixels, work));
    same(pixels, plain(a, 1.6f));
}

// A real image is resampled through half spectra. The values must be the
// real part of carrying the spectrum's frequencies that fit the new grid
// (each of its frequencies once: [-(n-1)/2, n/2]) into it and transforming
// back, Nyquist rows and columns included: here that is computed by direct
// sums in double precision, on rough pixels that give every frequency
// weight, for even and odd sizes, both ways, and a row (whose one row
// frequency, zero, must be kept).
TEST(FiltersResampling, RealImagesResampleAsTheFullSpectrumWindowDoes)
{
    struct Case {
        int w, h, nw, nh;
    };
    const Case cases[] = {{16, 12, 10, 8}, {16, 12, 9, 7}, {15, 11, 10, 8}, {12, 10, 16, 13},
                          {9, 7, 12, 10},  {16, 1, 10, 1}, {16, 12, 16, 9}};
    TArray pixels = TArray::Uninitialised(0, 0, false);
    TResampleWork work;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " to " << c.nw << " x " << c.nh);
        TImage a = RealImage(c.w, c.h, [](int x, int y) { return float((x * 37 + y * 91 + x * y * 13) % 23); });
        a.SetScale(float(c.nw) / float(c.w), float(c.nh) / float(c.h));  // sampling 1 gives nw x nh
        QString why;
        ASSERT_TRUE(ResampledPixels(a, 1.0f, pixels, work, &why)) << why.toStdString();
        ASSERT_EQ(pixels.Width(), c.nw);
        ASSERT_EQ(pixels.Height(), c.nh);
        ASSERT_FALSE(pixels.IsComplex());
        const auto kept = [](int f, int n, int m) {
            return -((m - 1) / 2) <= f && f <= m / 2 && -((n - 1) / 2) <= f && f <= n / 2;
        };
        std::vector<std::complex<double>> grid(std::size_t(c.nw) * c.nh);
        for (int t = -(c.h - 1 - c.h / 2); t <= c.h / 2; ++t)
            for (int r = -(c.w - 1 - c.w / 2); r <= c.w / 2; ++r) {
                if (!kept(r, c.w, c.nw) || !kept(t, c.h, c.nh))
                    continue;
                std::complex<double> sum = 0.0;
                for (int y = 0; y < c.h; ++y)
                    for (int x = 0; x < c.w; ++x)
                        sum += double(a.GetPixelValue(x, y)) *
                               std::polar(1.0, -2 * M_PI * (double(r) * x / c.w + double(t) * y / c.h));
                grid[std::size_t((t + c.nh) % c.nh) * c.nw + std::size_t((r + c.nw) % c.nw)] = sum;
            }
        const double factor = double(c.nw) / c.w * double(c.nh) / c.h / (double(c.nw) * c.nh);
        double largest = 0.0;
        for (const std::complex<double>& g : grid)
            largest = std::max(largest, std::abs(g) * factor);
        for (int y = 0; y < c.nh; ++y)
            for (int x = 0; x < c.nw; ++x) {
                double v = 0.0;
                for (int t = 0; t < c.nh; ++t)
                    for (int r = 0; r < c.nw; ++r)
                        v += (grid[std::size_t(t) * c.nw + r] *
                              std::polar(1.0, 2 * M_PI * (double(r) * x / c.nw + double(t) * y / c.nh)))
                                 .real();
                ASSERT_NEAR(pixels.Data()[y * c.nw + x], v * factor, 1e-4 * largest) << x << ", " << y;
            }
    }
}

// At sizes whose transforms run on several threads the real path still
// gives the real parts of the complex path.
TEST(FiltersResampling, LargeRealImagesMatchTheirComplexResampling)
{
    const struct {
        int w, h, nw, nh;
    } cases[] = {{512, 512, 500, 500}, {300, 260, 320, 277}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " to " << c.nw << " x " << c.nh);
        TImage a = RealImage(c.w, c.h, [](int x, int y) { return float((x * 37 + y * 91 + x * y * 13) % 23); });
        a.SetScale(float(c.nw) / float(c.w), float(c.nh) / float(c.h));
        TImage z(a);
        z.MakeComplex();
        TArray real = TArray::Uninitialised(0, 0, false), complex = TArray::Uninitialised(0, 0, true);
        TResampleWork work, complexWork;
        QString why;
        ASSERT_TRUE(ResampledPixels(a, 1.0f, real, work, &why)) << why.toStdString();
        ASSERT_TRUE(ResampledPixels(z, 1.0f, complex, complexWork, &why)) << why.toStdString();
        ASSERT_EQ(real.Width(), c.nw);
        ASSERT_EQ(complex.Width(), c.nw);
        ASSERT_EQ(real.Height(), c.nh);
        ASSERT_TRUE(complex.IsComplex());
        float worst = 0.0f;
        for (int i = 0; i < c.nw * c.nh; ++i)
            worst = std::max(worst, std::fabs(real.Data()[i] - complex.Data()[2 * i]));
        EXPECT_LT(worst, 2e-4f);  // values up to 22: float rounding of two transforms
    }
}

// Refinement workers resample: a failure comes back as false and a reason,
// never as a message box raised off the interface thread.
TEST(FiltersResampling, AdjustSamplingFailsWithAReasonAndNoAlert)
{
    struct Case {
        float sampling;
        const char* reason;
    };
    const Case cases[] = {{0.0f, "must be positive"}, {-1.0f, "must be positive"}, {NAN, "must be positive"},
                          {1000.0f, "leaves no pixel"}};
    testsupport::AlertRecorder alerts;
    for (const Case& c : cases) {
        TImage a = Smooth(20, 10);
        a.SetScale(1.0f, 1.0f);
        QString why;
        bool ok = true;
        std::thread([&] { ok = a.AdjustSampling(c.sampling, &why); }).join();
        EXPECT_FALSE(ok) << c.sampling;
        EXPECT_TRUE(why.contains(QLatin1String(c.reason))) << why.toStdString();
        EXPECT_EQ(a.Width(), 20);  // unchanged
        EXPECT_FALSE(a.AdjustSampling(c.sampling));  // no reason asked for: still no alert
    }
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join(QLatin1Char('|')).toStdString();
}

TEST(FiltersResampling, AdjustAngleAndAcuteCell)
{
    TImage near = Smooth(8, 8);
    near.SetCellAngle(90.004f);
    TImage copy(near);
    EXPECT_TRUE(near.AdjustAngle());
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(near.GetData()[i], copy.GetData()[i]);

    TImage ob = RealImage(8, 4, [](int x, int) { return float(x); });
    ob.SetCellAngle(120.0f);
    ob.SetScale(1.0f, 1.0f);
    ASSERT_TRUE(ob.AdjustAngle());
    EXPECT_EQ(ob.CellAngle(), 90.0f);
    // Half a pixel per row (row i reads j + i/2), then the rows are thinned
    // to the x sampling: new row 1 lies at old row 1/sin(120).
    const float f = float(1.0 / std::sin(120.0 * M_PI / 180.0) - 1.0);
    EXPECT_EQ(ob.Height(), 3);
    EXPECT_NEAR(ob.GetPixelValue(2, 1), (1 - f) * 2.5f + f * 3.0f, 1e-5);

    TImage ac = RealImage(8, 8, [](int x, int) { return float(x); });
    ac.SetCellAngle(120.0f);
    ac.SetScale(1.0f, 1.0f);
    ac.MakeCellAcute();
    EXPECT_NEAR(ac.CellAngle(), 60.0f, 1e-4);
    TImage keep = RealImage(4, 4, [](int x, int) { return float(x); });
    keep.SetCellAngle(80.0f);
    keep.MakeCellAcute();
    EXPECT_EQ(keep.CellAngle(), 80.0f);
}

TEST(FiltersResampling, ExtractAndBin)
{
    TImage a = RealImage(10, 10, [](int x, int y) { return float(x + 10 * y); });
    std::unique_ptr<TImage> e(a.Extract(5.0f, 5.0f, 4, 4));
    ASSERT_TRUE(e);
    EXPECT_FLOAT_EQ(e->GetPixelValue(0, 0), a.GetPixelValue(3, 3));
    std::unique_ptr<TImage> half(a.Extract(5.5f, 5.0f, 2, 2));
    EXPECT_FLOAT_EQ(half->GetPixelValue(0, 0), 44.5f);
    EXPECT_EQ(a.Extract(1.0f, 5.0f, 4, 4), nullptr);

    std::unique_ptr<TImage> b(a.Bin(3));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->Width(), 3);
    double s = 0;
    for (int y = 3; y < 6; ++y)
        for (int x = 0; x < 3; ++x)
            s += x + 10 * y;
    EXPECT_FLOAT_EQ(b->GetPixelValue(0, 1), float(s));
    testsupport::AlertRecorder alerts;
    EXPECT_EQ(a.Bin(0), nullptr);
    EXPECT_EQ(alerts.Alerts().size(), 1);
}

} // namespace
