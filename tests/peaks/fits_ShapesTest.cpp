// Ring, elliptical and profile fits on synthetic peaks of known parameters.
#include <gtest/gtest.h>

#include <cmath>
#include <array>
#include <functional>
#include <random>
#include <vector>
#include <memory>

#include "core/Alerts.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "peaks/DonutFits.h"
#include "peaks/EllipticalPeakFits.h"
#include "peaks/ProfilePeakFits.h"
#include "peaks/TPeakArray.h"
#include "peaks/TPeakList.h"

namespace shapefittest {

// Calls f once per pixel, row by row, so an f that draws random numbers gives the same image for
// the same seed. Pixels are written through raw pointers, hence the cache reset after the last
// write.
std::unique_ptr<TImage> ImageOf(int w, int h, const std::function<double(int, int)>& f)
{
    auto image = std::make_unique<TImage>(w, h, kPixelFloat32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            *image->GetArray()->At(x, y) = float(f(x, y));
    image->GetArray()->ResetCaches();
    return image;
}

// The cross term carries a factor 2, so q = 0.03 means 0.06 dx dy. The shape is a closed peak only
// while p * s > q * q, here 0.1 * 0.2 = 0.02 against 0.0009.
double Ellipse(double dx, double dy, double p, double q, double s)
{
    return std::exp(-p * dx * dx - 2.0 * q * dx * dy - s * dy * dy);
}

} // namespace shapefittest

using namespace shapefittest;

TEST(DonutFits, RingParametersAreRecovered)
{
    // -0.3 dx^2 - 0.25 dy^2 + 60 - 30 exp(-r^2 / 9) about (30.4, 29.7).
    const auto image = ImageOf(64, 64, [](int x, int y) {
        const double dx = x - 30.4, dy = y - 29.7;
        return -0.3 * dx * dx - 0.25 * dy * dy + 60.0 - 30.0 * std::exp(-(dx * dx + dy * dy) / 9.0);
    });
    TPeakArray peaks(2);
    peaks.x = {30.0f, 9.0f}; // the second box (half 10) leaves the image
    peaks.y = {30.0f, 30.0f};
    peaks.value = {*image->GetArray()->At(30, 30), 0.0f};
    const auto table = FitDonuts(image.get(), &peaks, 10.0f, 20, 50);
    ASSERT_TRUE(table);
    // The second peak's box would start at 9 - 10 = -1, so it yields no row, yet the call as a
    // whole still succeeds.
    ASSERT_EQ(table->Height(), 1);
    ASSERT_EQ(table->Width(), 10);
    const TArray* t = table->GetArray();
    // Columns 2 and 3 hold the centre, 4 the constant, 5 and 6 the x and y curvatures, 7 the
    // amplitude of the exponential and 8 its width.
    EXPECT_NEAR(*t->At(2, 0), 30.4, 1e-3);
    EXPECT_NEAR(*t->At(3, 0), 29.7, 1e-3);
    EXPECT_NEAR(*t->At(4, 0), 60.0, 1e-2);
    EXPECT_NEAR(*t->At(5, 0), -0.3, 1e-4);
    EXPECT_NEAR(*t->At(6, 0), -0.25, 1e-4);
    EXPECT_NEAR(*t->At(7, 0), -30.0, 1e-2);
    // The divisor 9 is the width squared, so the width is 3 with its sign left free.
    EXPECT_NEAR(std::fabs(*t->At(8, 0)), 3.0, 1e-3);

    QString message;
    EXPECT_EQ(FitDonuts(image.get(), &peaks, 10.0f, 9, 50, &message), nullptr);
    EXPECT_EQ(message, "Peak Size is too small");
}

// The start is taken from the pixels alone: a list value far above them
// (stale, or of another form of the image) changes nothing, even when the
// fit stops after a few steps.
TEST(DonutFits, TheStartIgnoresTheListValue)
{
    const auto image = ImageOf(64, 64, [](int x, int y) {
        const double dx = x - 30.4, dy = y - 29.7;
        return -0.3 * dx * dx - 0.25 * dy * dy + 60.0 - 30.0 * std::exp(-(dx * dx + dy * dy) / 9.0);
    });
    auto fitted = [&](float listValue) {
        TPeakArray peaks(1);
        peaks.x = {30.0f};
        peaks.y = {30.0f};
        peaks.value = {listValue};
        // Two steps leave the fit short of convergence, where a different start would still show
        // in the result; the huge chi-square limit keeps such an unfinished fit from being
        // rejected.
        return FitDonuts(image.get(), &peaks, 1e6f, 20, 2);
    };
    // The pixel at (30, 30) is about 30.75, so the stale value of 1e5 below is thousands of times
    // too high.
    const auto truth = fitted(*image->GetArray()->At(30, 30));
    const auto stale = fitted(1.0e5f);
    ASSERT_TRUE(truth);
    ASSERT_TRUE(stale);
    ASSERT_EQ(truth->Height(), 1);
    ASSERT_EQ(stale->Height(), 1);
    // Equality is exact: were the list value used anywhere in the start, the two unfinished fits
    // would differ.
    for (int r = 0; r < truth->Height(); ++r)
        for (int c = 0; c < truth->Width(); ++c)
            EXPECT_EQ(*truth->GetArray()->At(c, r), *stale->GetArray()->At(c, r)) << c << ", " << r;
}

TEST(EllipticalFits, CoefficientsAreRecoveredAndTheEdgeMarginHolds)
{
    // 10 + 100 exp(-0.1 dx^2 - 0.06 dx dy - 0.2 dy^2) at (40.3, 39.6), (90.8, 40.2)
    // and, 21 px from the left edge, (21.2, 90.1).
    const double centres[3][2] = {{40.3, 39.6}, {90.8, 40.2}, {21.2, 90.1}};
    const auto image = ImageOf(130, 130, [&](int x, int y) {
        double v = 10.0;
        for (const auto& c : centres)
            v += 100.0 * Ellipse(x - c[0], y - c[1], 0.1, 0.03, 0.2);
        return v;
    });
    TPeakList list;
    for (const auto& c : centres) {
        // List peaks sit on whole pixels, so (40.3, 39.6) starts from (40, 40) and the fit has to
        // find the fraction.
        TPeak p(std::lround(c[0]), std::lround(c[1]), 110.0f);
        list.AddPeak(&p);
    }
    TPeak edge(20, 60, 10.0f); // x = R = 20: too near the edge
    // Added last, this peak heads the list and is met first; row 0 must still be the centre (21.2,
    // 90.1), so a refused peak leaves no gap in the table.
    list.AddPeak(&edge);
    std::unique_ptr<TPeakList> one, all;
    // The two calls differ only in the thread count, 1 against 0, and their tables are compared
    // bit for bit, so neither values nor row order may depend on which fit finishes first.
    const auto t1 = FitEllipticalGaussians(image.get(), &list, &one, 10.0f, 25, 100, 20, nullptr, 1);
    const auto t0 = FitEllipticalGaussians(image.get(), &list, &all, 10.0f, 25, 100, 20, nullptr, 0);
    ASSERT_TRUE(t1 && t0 && one);
    ASSERT_EQ(t1->Height(), 3);
    ASSERT_EQ(t1->Width(), 10);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 10; ++c)
            EXPECT_EQ(*t1->GetArray()->At(c, r), *t0->GetArray()->At(c, r));
        const TArray* t = t1->GetArray();
        // Columns 5, 6 and 7 are p, q and s of Ellipse, with q stored without its factor 2; each
        // tolerance is 2 % of the true value.
        EXPECT_NEAR(*t->At(5, r), 0.1, 0.002);
        EXPECT_NEAR(*t->At(6, r), 0.03, 0.0006);
        EXPECT_NEAR(*t->At(7, r), 0.2, 0.004);
        EXPECT_NEAR(*t->At(4, r), 100.0, 0.5);
        EXPECT_NEAR(*t->At(8, r), 10.0, 0.5);
    }
    // Rows follow the list from its head: the last centre added comes first.
    EXPECT_NEAR(*t1->GetArray()->At(2, 0), 21.2, 1e-3);
    EXPECT_NEAR(*t1->GetArray()->At(3, 0), 90.1, 1e-3);
    EXPECT_EQ(one->GetCount(), 3);
}

TEST(EllipticalFits, ComplexPeaksFitTheSquaredModulus)
{
    // Real part 3 g1 + 1, imaginary part 2 g2 + 0.5, both about (40.4, 39.7).
    auto image = std::make_unique<TImage>(80, 80, kPixelFloat32);
    // The array is made complex and the image synchronised with it before the fill, since each
    // pixel then takes two floats, real part first.
    image->GetArray()->ToComplex();
    image->SyncWithArray();
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 80; ++x) {
            float* p = image->GetArray()->At(x, y);
            p[0] = float(3.0 * Ellipse(x - 40.4, y - 39.7, 0.1, 0.02, 0.15) + 1.0);
            p[1] = float(2.0 * Ellipse(x - 40.4, y - 39.7, 0.12, -0.01, 0.1) + 0.5);
        }
    ASSERT_TRUE(image->IsComplex());
    TPeakList list;
    // The list value 4 is the real part at the centre, 3 + 1; the squared modulus there is 16 +
    // 6.25 = 22.25.
    TPeak p(40, 40, 4.0f);
    list.AddPeak(&p);
    std::unique_ptr<TPeakList> fitted;
    QString message;
    const auto table = FitComplexEllipticalGaussians(image.get(), &list, &fitted, 10.0f, 25, 100, 30, &message);
    ASSERT_TRUE(table) << message.toStdString();
    ASSERT_EQ(table->Width(), 15);
    EXPECT_NEAR(*table->GetArray()->At(2, 0), 40.4, 1e-3);
    EXPECT_NEAR(*table->GetArray()->At(3, 0), 39.7, 1e-3);
    // A real image is refused by the complex form.
    const auto real = ImageOf(80, 80, [](int, int) { return 1.0; });
    EXPECT_EQ(FitComplexEllipticalGaussians(real.get(), &list, &fitted, 10.0f, 25, 100, 30, &message), nullptr);
}

TEST(EllipticalFits, NoisyPeaksStayWithinTheirStatistics)
{
    // SNR 20: height 100 over Gaussian noise of sigma 5, one peak per cell.
    std::mt19937 rng(5);
    std::normal_distribution<double> noise(0.0, 5.0);
    std::vector<std::array<double, 2>> centres;
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i)
            centres.push_back({30.0 + 25 * i + 0.3 * i, 30.0 + 25 * j - 0.2 * j});
    const auto image = ImageOf(140, 140, [&](int x, int y) {
        // Noise is drawn once per pixel from the generator captured by reference, so the order in
        // which ImageOf visits pixels is part of what the seed reproduces.
        double v = 10.0 + noise(rng);
        for (const auto& c : centres)
            v += 100.0 * Ellipse(x - c[0], y - c[1], 0.1, 0.03, 0.2);
        return v;
    });
    TPeakList list;
    for (const auto& c : centres) {
        TPeak p(std::lround(c[0]), std::lround(c[1]), 110.0f);
        list.AddPeak(&p);
    }
    std::unique_ptr<TPeakList> fitted;
    const auto table = FitEllipticalGaussians(image.get(), &list, &fitted, 10.0f, 25, 100, 20);
    ASSERT_TRUE(table);
    // All 16 must be accepted before rows are matched to centres: one missing row would shift
    // every later pair.
    ASSERT_EQ(table->Height(), 16);
    const TArray* t = table->GetArray();
    double xx = 0, xy = 0, yy = 0;
    for (int r = 0; r < 16; ++r) {
        const auto& c = centres[std::size_t(15 - r)]; // rows follow the list from its head
        EXPECT_NEAR(*t->At(2, r), c[0], 0.15);
        EXPECT_NEAR(*t->At(3, r), c[1], 0.15);
        // Averaging 16 independent peaks cuts the random scatter by about 4, which allows a tight
        // limit on the coefficients that single noisy peaks might not meet.
        xx += *t->At(5, r) / 16;
        xy += *t->At(6, r) / 16;
        yy += *t->At(7, r) / 16;
    }
    // The mean coefficients over 16 peaks within 5 %.
    EXPECT_NEAR(xx, 0.1, 0.005);
    EXPECT_NEAR(xy, 0.03, 0.0015);
    EXPECT_NEAR(yy, 0.2, 0.01);
}

TEST(ProfileFits, GaussiansAlongAProfileAndTheWindowRules)
{
    // 10 + 50 exp(-(x - c)^2 / 16) at 50.3 and 120.6 on 200 samples.
    const auto profile = ImageOf(200, 1, [](int x, int) {
        return 10.0 + 50.0 * std::exp(-std::pow(x - 50.3, 2) / 16.0) + 50.0 * std::exp(-std::pow(x - 120.6, 2) / 16.0);
    });
    TPeakList list;
    for (double c : {50.3, 120.6}) {
        TPeak p(std::lround(c), 0, 60.0f);
        list.AddPeak(&p);
    }
    std::unique_ptr<TPeakList> fitted;
    QString message;
    const auto table = FitPeaksOnProfile(profile.get(), &list, &fitted, 10.0f, 25, 10, 20, 0, &message);
    ASSERT_TRUE(table) << message.toStdString();
    ASSERT_EQ(table->Height(), 2);
    ASSERT_EQ(table->Width(), 8);
    const TArray* t = table->GetArray();
    // Rows in list order: the head (120.6) first.
    EXPECT_NEAR(*t->At(2, 0), 120.6, 0.01);
    EXPECT_NEAR(*t->At(2, 1), 50.3, 0.01);
    EXPECT_NEAR(*t->At(5, 0), 4.0, 0.01);  // width
    EXPECT_NEAR(*t->At(4, 0), 50.0, 0.1);  // amplitude
    EXPECT_NEAR(*t->At(6, 0), 10.0, 0.1);  // baseline
    ASSERT_EQ(fitted->GetCount(), 2);
    // The fitted list runs opposite to the table: the source is walked from its head and each
    // result is put at the new head, so 50.3, fitted last, comes first here but in row 1 of the
    // table.
    EXPECT_NEAR(fitted->GetPeak(0)->x, 50.3, 0.01);

    // Two peaks 3 samples apart leave no window; one peak takes the
    // arguments, and fewer than 10 samples are refused.
    TPeakList close;
    for (int x : {60, 63}) {
        TPeak p(x, 0, 1.0f);
        close.AddPeak(&p);
    }
    std::unique_ptr<TPeakList> untouched;
    EXPECT_EQ(FitPeaksOnProfile(profile.get(), &close, &untouched, 10.0f, 25, 10, 20, 0, &message), nullptr);
    EXPECT_EQ(message, "Peak Size is too small");
    TPeakList single;
    TPeak p(50, 0, 60.0f);
    single.AddPeak(&p);
    EXPECT_EQ(FitPeaksOnProfile(profile.get(), &single, &untouched, 10.0f, 25, 9, 20, 0, &message), nullptr);
    EXPECT_EQ(message, "Number pf pixels per Peak is too small");
    // Both refusals come before the output list is created, so the pointer is still null.
    EXPECT_EQ(untouched, nullptr);
    const auto one = FitPeaksOnProfile(profile.get(), &single, &untouched, 10.0f, 25, 10, 20, 0, &message);
    ASSERT_TRUE(one);
    EXPECT_NEAR(*one->GetArray()->At(2, 0), 50.3, 0.01);

    // A flat profile has no peak to fit: nothing accepted, no crash; the
    // failed fit is logged all the same.
    const auto flat = ImageOf(200, 1, [](int, int) { return 5.0; });
    // A lambda without captures can reach this string only because it is static; being static it
    // also outlives the test, so it is cleared before use.
    static QString logged;
    logged.clear();
    SetLogHandler([](const QString& text) { logged += text; });
    EXPECT_EQ(FitPeaksOnProfile(flat.get(), &single, &untouched, 10.0f, 25, 10, 20, 0, &message), nullptr);
    // The handler is removed before the checks, so that later messages do not end up in this
    // string.
    SetLogHandler(nullptr);
    EXPECT_TRUE(logged.contains(QStringLiteral("Fitted Peak #1 (chisq="))) << logged.toStdString();
    // The same pointer was passed to the successful fit above, so a count of 0 shows that a run
    // with nothing accepted replaces the list with an empty one, unlike a refused call.
    ASSERT_TRUE(untouched);
    EXPECT_EQ(untouched->GetCount(), 0);
}
