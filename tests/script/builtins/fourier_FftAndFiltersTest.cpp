// Fourier built-ins: the transform against a direct DFT computed here, the
// round trip, and the Butterworth gain against its formula.
#include "BuiltinTestSupport.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include <algorithm>
#include <cmath>
#include <complex>
#include <gtest/gtest.h>
#include <numbers>

namespace fourier_fft_test {

using builtin_test_support::RunBuiltinScript;

TEST(FourierBuiltins, FftEqualsADirectDft)
{
    const auto run = RunBuiltinScript(
        QStringLiteral("image img := createimage(6, 5, cos(icol*1.3 + irow*irow*0.7) + icol*0.25)\n"
                       "image f = fft(img)\nimage back = ifft(f)\nimage part = fft(img, 1, 2, 4, 6)\n"),
        {"img", "f", "back", "part"});
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    const TImage* img = run["img"]->Image();
    const TImage* f = run["f"]->Image();
    ASSERT_TRUE(f && f->IsComplex());
    const int w = img->Width(), h = img->Height();
    for (int v = 0; v < h; ++v)
        for (int u = 0; u < w; ++u) {
            std::complex<double> s = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    s += double(img->GetPixelValue(x, y)) *
                         std::polar(1.0, -2 * std::numbers::pi * (double(u * x) / w + double(v * y) / h));
            const float* got = f->GetArray()->At(u, v);
            EXPECT_NEAR(got[0], s.real(), 1e-4) << u << "," << v;
            EXPECT_NEAR(got[1], s.imag(), 1e-4) << u << "," << v;
        }
    // The inverse of a real image's transform is real and equals the image.
    const TImage* back = run["back"]->Image();
    ASSERT_FALSE(back->IsComplex());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            EXPECT_NEAR(back->GetPixelValue(x, y), img->GetPixelValue(x, y), 1e-5);
    // The region form transforms rows 1-3 and columns 2-5.
    EXPECT_EQ(run["part"]->Image()->Width(), 4);
    EXPECT_EQ(run["part"]->Image()->Height(), 3);
    double dc = 0;
    for (int y = 1; y < 4; ++y)
        for (int x = 2; x < 6; ++x)
            dc += img->GetPixelValue(x, y);
    EXPECT_NEAR(run["part"]->Image()->GetArray()->At(0, 0)[0], dc, 1e-4);
}

// The round trip of a real random image of an uneven, non-square size is real
// and returns every pixel to 1e-5 of the largest one.
TEST(FourierBuiltins, RoundTripOfARandomImage)
{
    const auto run = RunBuiltinScript(QStringLiteral("image img := random(256, 192)\nimage back = ifft(fft(img))\n"),
                                      {"img", "back"});
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    const TImage* img = run["img"]->Image();
    const TImage* back = run["back"]->Image();
    ASSERT_TRUE(img && back);
    ASSERT_FALSE(back->IsComplex());
    ASSERT_EQ(back->Width(), 256);
    ASSERT_EQ(back->Height(), 192);
    double largest = 0, worst = 0, spread = 0;
    for (int y = 0; y < 192; ++y)
        for (int x = 0; x < 256; ++x) {
            largest = std::max(largest, std::fabs(double(img->GetPixelValue(x, y))));
            worst = std::max(worst, std::fabs(double(back->GetPixelValue(x, y) - img->GetPixelValue(x, y))));
            spread = std::max(spread, std::fabs(double(img->GetPixelValue(x, y) - img->GetPixelValue(0, 0))));
        }
    ASSERT_GT(spread, 0.1); // the image is not flat
    EXPECT_LT(worst, 1e-5 * largest);
}

TEST(FourierBuiltins, ButterworthGainAndFilters)
{
    const auto run = RunBuiltinScript(
        QStringLiteral("number g1 = butterworthfilter(1, 6)\nnumber g5 = butterworthfilter(0.5, 6)\n"
                       "image bw = butterworthfilter(256)\nimage img := createimage(32, 32, cos(icol*0.9) + irow)\n"
                       "image lp = lowpass(img, 0.3)\nimage lp0 = lowpass(img, 0.3, 0)\nimage hp = highpass(img, 0.3)\n"
                       "image s = blur(img)\n"),
        {"g1", "g5", "bw", "lp", "lp0", "hp", "s"});
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    EXPECT_NEAR(run.Number("g1"), 1 / std::sqrt(2.0), 1e-7);
    EXPECT_NEAR(run.Number("g5"), 1 / std::sqrt(std::pow(0.5, 12) + 1), 1e-7);
    EXPECT_NEAR(run.Number("g5"), 0.9998780, 1e-7);
    const TImage* bw = run["bw"]->Image();
    ASSERT_EQ(bw->Width(), 256);
    EXPECT_FLOAT_EQ(bw->GetPixelValue(0, 0), 1);
    for (int x = 0; x < 32; ++x)
        EXPECT_FLOAT_EQ(run["lp"]->Image()->GetPixelValue(x, 3), run["lp0"]->Image()->GetPixelValue(x, 3));
    // The high-pass removes the mean.
    double mean = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            mean += run["hp"]->Image()->GetPixelValue(x, y);
    EXPECT_NEAR(mean / 1024, 0, 1e-3);
}

// A power spectrum already holds a transform: the filters multiply its
// values where they are. Its zero frequency sits at the centre (display
// order); once converted to reciprocal-space order it sits at the first
// pixel. A pixel-calibrated 16 x 12 image steps its spectrum's frequencies by
// 10 / 16 and 10 / 12.
TEST(FourierBuiltins, FiltersMultiplyAPowerSpectrumWhereItIs)
{
    const auto run = RunBuiltinScript(
        QStringLiteral("image img := createimage(16, 12, cos(icol*0.9) + sin(irow*1.7) + icol*irow*0.05)\n"
                       "image ps := powerspectrum(img)\nimage g = gaussianlowpassfilter(ps, 2)\n"
                       "image h = gaussianhighpassfilter(ps, 2)\n"
                       "image ordered := powerspectrum(img)\nconverttoreciprocalspace(ordered)\n"
                       "image lp = annularlowpassfilter(ordered, 3)\n"),
        {"ps", "g", "h", "ordered", "lp"});
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    const TImage* ps = run["ps"]->Image();
    const TImage* ordered = run["ordered"]->Image();
    ASSERT_TRUE(ps && ordered);
    ASSERT_FALSE(ps->IsComplex());
    const int w = 16, h = 12;
    auto k2 = [&](int u, int v) { return std::pow(10.0 * u / w, 2) + std::pow(10.0 * v / h, 2); };
    auto wrapped = [](int i, int n) { return i > n / 2 ? i - n : i; };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double gauss = std::exp(-k2(x - w / 2, y - h / 2) / 4);
            const double p = ps->GetPixelValue(x, y);
            EXPECT_NEAR(run["g"]->Image()->GetPixelValue(x, y), p * gauss, 1e-5 * std::fabs(p) + 1e-6) << x << "," << y;
            EXPECT_NEAR(run["h"]->Image()->GetPixelValue(x, y), p * (1 - gauss), 1e-5 * std::fabs(p) + 1e-6)
                << x << "," << y;
            const double kept = k2(wrapped(x, w), wrapped(y, h)) > 9 ? 0.0 : ordered->GetPixelValue(x, y);
            EXPECT_FLOAT_EQ(run["lp"]->Image()->GetPixelValue(x, y), float(kept)) << x << "," << y;
        }
    EXPECT_FALSE(run["g"]->Image()->IsComplex());
    EXPECT_EQ(run["g"]->Image()->GetCalibrationUnit(), ps->GetCalibrationUnit());
}

// The image member applies the default cutoff of pixel-calibrated images: a
// cutoff below 16 becomes width * 0.665 * 0.5 = 21.28 for a width of 64, so a
// cosine of 0.25 cycles per pixel keeps its gain 1 / sqrt(1 + (0.25 / 21.28)^12)
// (1 to float precision) instead of the 0.004 that a cutoff of 0.1 would give.
TEST(FourierBuiltins, ButterworthMemberUsesTheDefaultCutoffOfPixelImages)
{
    const auto run = RunBuiltinScript(
        QStringLiteral("image img := createimage(64, 64, 1 + cos(2 * pi() * 16 * icol / 64))\nimg.butterworth(0.1)\n"),
        {"img"});
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    const TImage* img = run["img"]->Image();
    ASSERT_TRUE(img);
    const double gain = 1 / std::sqrt(1 + std::pow(0.25 / (64 * 0.665 * 0.5), 12));
    for (int x = 0; x < 8; ++x)
        EXPECT_NEAR(img->GetPixelValue(x, 5), 1 + gain * std::cos(2 * std::numbers::pi * 16 * x / 64), 1e-4) << x;
}

TEST(FourierBuiltins, BadArgumentsAreRefused)
{
    const builtin_test_support::TStopCase cases[] = {
        {"image b = fft(3)", "Argument arg to FFT is not an image"},
        {"image a := createimage(4, 4, 0)\nimage b = fft(a, 1, 2)", "Wrong number of arguments to fft"},
        {"image a := createimage(4, 4, 0)\nimage b = fft(a, 3, 3, 3, 3)", "holds no pixel"},
        {"image a := createimage(8, 1, 0)\nimage b = lowpass(a, 0.3)", "AnnularLowPassFilter is not implemented on a 1D image"},
        {"image a := createimage(8, 8, 0)\nimage b = lowpass(a, -1)", "the cutoff must be above 0"},
        {"image a := createcompleximage(8, 8)\nimage b = laplacian(a)", "The Image a does not exist"},
        {"image b = sobel(3)", "The Image arg does not exist"},
        {"image a := createimage(8, 1, 0)\nimage b = sobel(a)", "Sobel is not implemented on a 1D image"},
        {"image e\nimage b = powerspectrum(e)", "The Image e does not exist"},
        {"image e\nimage b = lowpass(e, 0.3)", "The Image e does not exist"},
        {"image e\nimage b = blur(e)", "The Image e does not exist"},
    };
    builtin_test_support::ExpectScriptsStop(cases);
    // Shown first in an alert, then the run stops.
    const char* const alerted[][2] = {
        {"image e\nimage b = fft(e)", "The Image e does not exist"},
        {"image e\nimage b = ifft(e)", "The Image e does not exist"},
        {"image e\nimage b = butterworthfilter(e, 0.5)", "The Image e does not exist"},
        {"image e\nimage b = wf(e)", "The Image e does not exist"},
        {"image b = butterworthfilter(16)", "The Image requested is too small ( size >= 32 )"},
    };
    for (const auto& c : alerted) {
        const auto run = builtin_test_support::RunBuiltinScript(QString::fromLatin1(c[0]));
        EXPECT_FALSE(run.completed) << c[0];
        ASSERT_GE(run.alerts.size(), 2) << c[0];
        EXPECT_EQ(run.alerts[0], QLatin1String(c[1])) << c[0];
        EXPECT_TRUE(run.alerts[1].contains(QLatin1String("Script Execution Error"))) << c[0];
    }
    // A type other than 0 to 2: an image value holding no image.
    const auto other = builtin_test_support::RunBuiltinScript(
        QStringLiteral("image a := createimage(8, 8, 1)\nimage b := noisespectrum(a, 3)\nnumber after = 1\n"), {"b", "after"});
    ASSERT_TRUE(other.completed) << other.FirstAlert().toStdString();
    EXPECT_FLOAT_EQ(other.Number("after"), 1.0f);
    ASSERT_TRUE(other["b"]);
    EXPECT_EQ(other["b"]->Image(), nullptr);
}

} // namespace fourier_fft_test
