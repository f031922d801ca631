#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "core/Alerts.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "peaks/SinglePeakFits.h"
#include "peaks/TPeak.h"
#include "peaks/TPeakArray.h"
#include "peaks/TPeakList.h"

namespace singlefittest {

struct TTruePeak {
    double x, y;
};

// baseline + height exp(-r^2 / w^2) at every peak, plus Gaussian noise.
std::unique_ptr<TImage> GaussianImage(int w, int h, const std::vector<TTruePeak>& peaks, double width, double height,
                                      double baseline, double noise, unsigned seed = 3)
{
    auto image = std::make_unique<TImage>(w, h, kPixelFloat32);
    std::mt19937 rng(seed);
    std::normal_distribution<double> gauss(0.0, 1.0);
    TArray* a = image->GetArray();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            *a->At(x, y) = float(baseline + noise * gauss(rng));
    const int reach = int(std::ceil(width * 4));
    for (const TTruePeak& p : peaks)
        for (int y = int(p.y) - reach; y <= int(p.y) + reach; ++y)
            for (int x = int(p.x) - reach; x <= int(p.x) + reach; ++x)
                if (x >= 0 && y >= 0 && x < w && y < h)
                    *a->At(x, y) += float(height * std::exp(-((x - p.x) * (x - p.x) + (y - p.y) * (y - p.y)) / (width * width)));
    a->ResetCaches();
    return image;
}

// Peaks on a square grid with sub-pixel offsets that vary from peak to peak.
std::vector<TTruePeak> Grid(int nx, int ny, double spacing, double margin)
{
    std::vector<TTruePeak> peaks;
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i)
            peaks.push_back({margin + spacing * i + 0.37 * std::sin(1.3 * i + 0.7 * j),
                             margin + spacing * j + 0.29 * std::cos(0.9 * i - 1.1 * j)});
    return peaks;
}

TPeakArray ArrayOf(const std::vector<TTruePeak>& peaks, const TImage& image)
{
    TPeakArray array(int(peaks.size()));
    for (std::size_t i = 0; i < peaks.size(); ++i) {
        array.x[i] = float(std::lround(peaks[i].x));
        array.y[i] = float(std::lround(peaks[i].y));
        array.value[i] = *image.GetArray()->At(int(array.x[i]), int(array.y[i]));
    }
    return array;
}

QString gFitLog;
void RecordFitLog(const QString& text) { gFitLog += text; }

} // namespace singlefittest

using namespace singlefittest;

TEST(SinglePeakFits, OnePeakRecoversCentreHeightAndBaseline)
{
    // 10 + 100 exp(-r^2 / 9) about (64.3, 60.7).
    const auto image = GaussianImage(128, 128, {{64.3, 60.7}}, 3.0, 100.0, 10.0, 0.0);
    TPeak peak(64, 61, *image->GetArray()->At(64, 61));
    ASSERT_TRUE(FitGaussianToPeak(&peak, image.get(), 10.0f, 25, 100, 10));
    EXPECT_NEAR(peak.x, 64.3, 0.02);
    EXPECT_NEAR(peak.y, 60.7, 0.02);
    EXPECT_NEAR(peak.value, 100.0, 0.5);
    EXPECT_NEAR(peak.aux1, 10.0, 0.5);
    EXPECT_LT(peak.aux2, 1.0);

    // Only a peak whose whole box lies inside the image is fitted: with a box
    // of 25 (half 12) one at x = 13 is, one at x = 12 is left alone without a
    // message, as is one outside the image.
    const auto nearEdge = GaussianImage(64, 64, {{13.2, 30.0}, {12.2, 50.4}, {45.0, 30.0}}, 3.0, 100.0, 10.0, 0.0);
    TPeak inside(13, 30, 110.0f), onMargin(12, 50, 100.0f), outside(-1, 30, 100.0f);
    QString message;
    EXPECT_TRUE(FitGaussianToPeak(&inside, nearEdge.get(), 10.0f, 25, 100, 10, 0, &message));
    EXPECT_NEAR(inside.x, 13.2, 0.02);
    EXPECT_NEAR(inside.y, 30.0, 0.02);
    for (TPeak* left : {&onMargin, &outside}) {
        const double x = left->x;
        EXPECT_FALSE(FitGaussianToPeak(left, nearEdge.get(), 10.0f, 25, 100, 10, 0, &message));
        EXPECT_TRUE(message.isEmpty());
        EXPECT_EQ(left->x, x);
    }

    // Size limits: 4 and 10 pass, 3 and 9 are refused with the messages.
    TPeak small(64, 61, 100.0f);
    EXPECT_TRUE(FitGaussianToPeak(&small, image.get(), 10.0f, 4, 10, 10, 0, &message));
    EXPECT_FALSE(FitGaussianToPeak(&small, image.get(), 10.0f, 25, 100, 10, 7, &message));
    EXPECT_EQ(message, "Unknown peak model 7");
    // A box of 32767 would take 32767^3 spiral steps: refused at once.
    EXPECT_FALSE(FitGaussianToPeak(&small, image.get(), 10.0f, 32767, 100, 10, 0, &message));
    EXPECT_EQ(message, "Peak Size is too large (at most 256 pixels)");
}

TEST(SinglePeakFits, OtherShapesFindTheCentreOfTheirPeak)
{
    // Each model on a peak of its own shape (written by the test's formula).
    struct {
        int model;
        double (*shape)(double dx, double dy);
    } cases[] = {
        {1, [](double dx, double dy) { return 10.0 + 100.0 * std::exp(-std::hypot(dx, dy) / 2.0); }},
        {2, [](double dx, double dy) { return 100.0 - 2.0 * (dx * dx + 1.5 * dy * dy); }},
        {3, [](double dx, double dy) { return 100.0 - 9.0 * std::sqrt(dx * dx + dy * dy / 1.44); }},
        {4, [](double dx, double dy) { return 10.0 + 50.0 * std::cos(0.2 * dx) * std::cos(0.25 * dy); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        auto image = std::make_unique<TImage>(64, 64, kPixelFloat32);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                *image->GetArray()->At(x, y) = float(c.shape(x - 31.6, y - 32.3));
        TPeak peak(32, 32, *image->GetArray()->At(32, 32));
        QString message;
        ASSERT_TRUE(FitGaussianToPeak(&peak, image.get(), 1e6f, 15, 60, 30, c.model, &message))
            << message.toStdString();
        EXPECT_NEAR(peak.x, 31.6, 0.05);
        EXPECT_NEAR(peak.y, 32.3, 0.05);
    }
}

TEST(SinglePeakFits, PeakArrayUnderNoiseAndParallelEqualsOneThread)
{
    // 20 x 20 peaks of width 2 in 9 x 9 boxes: clean, then height 100 over
    // noise of sigma 5 (SNR 20). Mean and worst radial errors are bounded.
    const auto truth = Grid(20, 20, 12.0, 12.0);
    const struct {
        double noise, meanError, worstError, widthTol, baseTol;
    } cases[] = {{0.0, 1e-3, 2e-3, 1e-3, 0.05}, {5.0, 0.07, 0.2, 0.4, 12.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.noise);
        const auto image = GaussianImage(256, 256, truth, 2.0, 100.0, 20.0, c.noise);
        const TPeakArray array = ArrayOf(truth, *image);
        const auto one = FitPeaksInPeakArray(image.get(), &array, 10.0f, 9, 40, 10, 0, nullptr, 1);
        const auto all = FitPeaksInPeakArray(image.get(), &array, 10.0f, 9, 40, 10, 0, nullptr, 0);
        ASSERT_TRUE(one && all);
        ASSERT_EQ(one->Height(), int(truth.size()));
        ASSERT_EQ(all->Height(), one->Height());
        ASSERT_EQ(one->Width(), 8);
        const TArray* a = one->GetArray();
        double worst = 0.0, sum = 0.0;
        for (int r = 0; r < one->Height(); ++r) {
            for (int col = 0; col < 8; ++col)
                ASSERT_EQ(*a->At(col, r), *all->GetArray()->At(col, r)) << "row " << r << " column " << col;
            const TTruePeak& t = truth[std::size_t(r)];
            const double err = std::hypot(*a->At(2, r) - t.x, *a->At(3, r) - t.y);
            worst = std::max(worst, err);
            sum += err;
            EXPECT_NEAR(*a->At(4, r), 100.0, c.baseTol);
            EXPECT_NEAR(*a->At(5, r), 2.0, c.widthTol); // width and baseline trade off in a small box
            EXPECT_NEAR(*a->At(6, r), 20.0, c.baseTol);
        }
        EXPECT_LT(sum / one->Height(), c.meanError);
        EXPECT_LT(worst, c.worstError);
    }
}

TEST(SinglePeakFits, PeakListFitMovesCopiesAndLogsRejections)
{
    const auto truth = Grid(6, 5, 20.0, 20.0);
    const auto image = GaussianImage(160, 140, truth, 3.0, 100.0, 10.0, 1.0);
    TPeakList list;
    for (const TTruePeak& t : truth) {
        TPeak p(std::lround(t.x), std::lround(t.y), *image->GetArray()->At(int(std::lround(t.x)), int(std::lround(t.y))));
        p.h = 7; // a field the fit must carry over
        list.AddPeak(&p);
    }
    // One peak whose box leaves the image: skipped silently.
    TPeak outside(3, 3, 10.0f);
    list.AddPeak(&outside);

    std::unique_ptr<TPeakList> one, all;
    const auto t1 = FitPeaksInPeakList(image.get(), &list, &one, 10.0f, 15, 100, 10, 0, nullptr, 1);
    const auto t0 = FitPeaksInPeakList(image.get(), &list, &all, 10.0f, 15, 100, 10, 0, nullptr, 0);
    ASSERT_TRUE(t1 && t0 && one && all);
    ASSERT_EQ(one->GetCount(), int(truth.size()));
    ASSERT_EQ(all->GetCount(), one->GetCount());
    for (int i = 0; i < one->GetCount(); ++i) {
        EXPECT_EQ(one->GetPeak(i)->x, all->GetPeak(i)->x);
        EXPECT_EQ(one->GetPeak(i)->h, 7);
    }
    // The list's head is the last peak fitted: the list was walked from its
    // head, so the last fitted is the first truth peak.
    EXPECT_NEAR(one->GetPeak(0)->x, truth[0].x, 0.05);
    EXPECT_NEAR(one->GetPeak(0)->y, truth[0].y, 0.05);

    // Nothing passes a chi-square limit of 0: no table, an empty list, and
    // one log line per rejected peak.
    gFitLog.clear();
    SetLogHandler(RecordFitLog);
    std::unique_ptr<TPeakList> none;
    const auto t = FitPeaksInPeakList(image.get(), &list, &none, 0.0f, 15, 100, 10, 0);
    SetLogHandler(nullptr);
    EXPECT_EQ(t, nullptr);
    ASSERT_TRUE(none);
    EXPECT_EQ(none->GetCount(), 0);
    EXPECT_EQ(gFitLog.count("NOT FITTED - Chi-square"), int(truth.size()));

    // Bad sizes: a message, no table, the output untouched.
    QString message;
    std::unique_ptr<TPeakList> untouched;
    EXPECT_EQ(FitPeaksInPeakList(image.get(), &list, &untouched, 10.0f, 25, 9, 10, 0, &message), nullptr);
    EXPECT_EQ(message, "Number pf pixels per Peak is too small");
    EXPECT_EQ(untouched, nullptr);
}

TEST(SinglePeakFits, ScanWithoutAListFitsTheLocalMinima)
{
    // Two dark Gaussian dips on a bright flat background: the scan of the
    // whole image (minimum form) finds and fits them.
    const auto image = GaussianImage(80, 60, {{25.4, 30.2}, {55.7, 29.6}}, 3.0, -80.0, 100.0, 0.0);
    std::unique_ptr<TPeakList> fitted;
    QString message;
    const auto table = FitPeaksInPeakList(image.get(), nullptr, &fitted, 10.0f, 15, 60, 20, 0, &message);
    ASSERT_TRUE(table && fitted);
    ASSERT_EQ(fitted->GetCount(), 2);
    // Last fitted at the head: the scan goes row by row, so the second dip
    // (row 30) comes after the first (row 30 too, further left)...
    const TPeak* a = fitted->GetPeak(1);
    const TPeak* b = fitted->GetPeak(0);
    EXPECT_NEAR(a->x, 25.4, 0.02);
    EXPECT_NEAR(a->y, 30.2, 0.02);
    EXPECT_NEAR(b->x, 55.7, 0.02);
    EXPECT_NEAR(a->value, -80.0, 1.0); // the amplitude, negative for a dip
    EXPECT_NEAR(a->aux3, 3.0, 0.05);   // the width
}

