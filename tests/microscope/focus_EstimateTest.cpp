#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "image/FFTPlans.h"
#include "image/TImage.h"
#include "microscope/FocusEstimate.h"
#include "microscope/FocusSearchRecord.h"
#include "microscope/TMicroscope.h"
#include "support/TestSupport.h"
#include "tests/support/AmorphousFilm.h"

namespace focusestimatetest {

std::unique_ptr<TImage> AmorphousImage(int N, float pixel, double focus, unsigned seed, double cs = 6e6)
{
    return AmorphousFilmImage(N, pixel, focus, seed, cs);
}

// Peaks closer than 0.04 1/A merge: the noise of a 512 or 1024 pixel film puts
// ripples on the broad first rings, which the default 0.02 lets through.
TFocusWorkingValues Values300(float csMm = 0.6f)
{
    TFocusWorkingValues v;
    FocusWavelength(300, &v.wavelength);
    v.cs = csMm;
    v.exclusionRadius = 0.04f;
    return v;
}

}  // namespace focusestimatetest

TEST(FocusEstimate, SyntheticAmorphousImagesGiveTheirFocusWithinTwoPercent)
{
    using namespace focusestimatetest;
    // At -300 A a Cs of 0.6 mm turns chi back before its first ring (no ring of
    // order -1 exists), so the small focus is imaged with a small Cs, where its
    // rings are the ordinary ones.
    struct Case {
        double focus;
        float csMm;
        int size;
    } cases[] = {{-1000, 0.6f, 1024}, {-300, 0.05f, 512}};
    for (const Case& c : cases) {
        auto image = AmorphousImage(c.size, 0.4f, c.focus, 7, c.csMm * 1e7);
        TFocusWorkingValues v = Values300(c.csMm);
        TFocusEstimate e;
        QString error;
        ASSERT_TRUE(EstimateFocus(*image, v, e, error)) << c.focus << ": " << error.toStdString();
        EXPECT_NEAR(e.focus, c.focus, 0.02 * std::fabs(c.focus)) << c.focus << " A, Cs " << c.csMm << " mm";
        EXPECT_NEAR(v.frequencyStep, 1 / (c.size * 0.4), 1e-7);
        EXPECT_FLOAT_EQ(v.lastFocus, e.focus);
        EXPECT_FALSE(e.positive);
        EXPECT_GE(e.ringsUsed, 2);
    }
}

TEST(FocusEstimate, ImagesInNanometresAndTransformsGiveTheSameStep)
{
    using namespace focusestimatetest;
    auto image = AmorphousImage(512, 0.5f, -1200, 3);
    image->SetCalibrationUnit(kUnitNanometre);
    image->SetScale(0.05f, 0.05f);
    TFocusWorkingValues v = Values300();
    TFocusEstimate e;
    QString error;
    ASSERT_TRUE(EstimateFocus(*image, v, e, error)) << error.toStdString();
    EXPECT_FLOAT_EQ(v.pixelSizeX, 0.5f);
    EXPECT_NEAR(e.focus, -1200, 40);

    // An uncalibrated real image takes the working pixel size.
    auto plain = AmorphousImage(512, 0.5f, -1200, 3);
    plain->SetCalibrationUnit(kUnitPixels);
    plain->SetScale(1, 1);
    TFocusWorkingValues w = Values300();
    w.pixelSizeX = w.pixelSizeY = 0.5f;
    ASSERT_TRUE(EstimateFocus(*plain, w, e, error)) << error.toStdString();
    EXPECT_NEAR(w.frequencyStep, 1 / 256.0, 1e-7);
    EXPECT_NEAR(e.focus, -1200, 40);
}

TEST(FocusEstimate, SpectrumBackgroundRemovalEqualsTheImageFilter)
{
    // The direct route: filter the image, subtract, shift to non-negative, transform.
    auto image = focusestimatetest::AmorphousImage(128, 0.4f, -800, 9);
    std::unique_ptr<TImage> background(image->CreateBGSFilteredImage(1.0f));
    ASSERT_TRUE(background);
    const int n = 128 * 128;
    std::vector<float> direct(2 * n, 0.0f);
    float minimum = INFINITY;
    for (int p = 0; p < n; ++p) {
        direct[2 * p] = image->GetArray()->Data()[p] - background->GetArray()->Data()[p];
        minimum = std::min(minimum, direct[2 * p]);
    }
    for (int p = 0; p < n; ++p)
        direct[2 * p] -= minimum;
    ForwardFFTOfBuffer(direct.data(), 128, 128);

    std::vector<float> spectral;
    QString error;
    ASSERT_TRUE(BackgroundFreeTransform(*image, spectral, error)) << error.toStdString();
    float largest = 0;
    for (float v : direct)
        largest = std::max(largest, std::fabs(v));
    for (int i = 0; i < 2 * n; ++i)
        ASSERT_NEAR(spectral[std::size_t(i)], direct[std::size_t(i)], 1e-4f * largest) << i;

    std::vector<float> flat(2 * 64, 0.0f);  // 8 x 8 complex pixels
    TImage complex(8, 8, kPixelComplex32, flat.data(), 90.0f);
    EXPECT_FALSE(BackgroundFreeTransform(complex, spectral, error));
}

TEST(FocusEstimate, FlatImagesFailWithAMessageAndNoValues)
{
    std::vector<float> flat(128 * 128, 0.0f);  // no signal at all
    TImage image(128, 128, kPixelFloat32, flat.data(), 90.0f);
    TFocusWorkingValues v = focusestimatetest::Values300();
    TFocusEstimate e;
    e.focus = 123;
    QString error;
    EXPECT_FALSE(EstimateFocus(image, v, e, error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(e.focus, 123.0f);
}

TEST(FocusSeries, FollowsTheSeriesFlagsFailuresAndRejectsJumps)
{
    using namespace focusestimatetest;
    TFocusSearchRecord record;
    record.focusStart = -1000;
    record.focusStep = -40;
    record.focusVariance = 75;
    record.numRecordedImages = 5;
    record.calibration = 0.4f;
    // Image 2 is far off (a jump), image 3 is flat (nothing found).
    const double foci[] = {-1000, -1040, -1500, 0, -1160};
    auto source = [&](int l, QString&) -> std::unique_ptr<TImage> {
        if (l == 3) {
            std::vector<float> flat(512 * 512, 0.0f);
            return std::make_unique<TImage>(512, 512, kPixelFloat32, flat.data(), 90.0f);
        }
        return AmorphousImage(512, 0.4f, foci[l], unsigned(11 + l));
    };
    TFocusWorkingValues v = Values300();
    std::vector<TFocusSeriesEntry> entries;
    QString error;
    QStringList log;
    TFocusSeriesHooks hooks;
    hooks.log = [&log](const QString& s) { log << s; };
    int progressed = 0;
    hooks.progress = [&progressed](int done, int) { progressed = done; };
    testsupport::AlertRecorder alerts;
    ASSERT_TRUE(RunFocusSeries(record, v, source, entries, error, hooks)) << error.toStdString();
    ASSERT_EQ(entries.size(), 5u);
    // The image without a focus is told, once, and the series goes on.
    ASSERT_EQ(alerts.Alerts().size(), 1) << alerts.Alerts().join("; ").toStdString();
    EXPECT_EQ(alerts.Alerts()[0], entries[3].problem);
    EXPECT_EQ(alerts.Alerts()[0].count(QStringLiteral("Failed in FindAverageNoiseSpectrum")), entries[3].problem.startsWith("Failed in") ? 1 : 0);
    EXPECT_EQ(progressed, 5);
    EXPECT_TRUE(entries[0].found);
    EXPECT_NEAR(entries[0].focus, -1000, 40);
    EXPECT_NEAR(entries[1].focus, -1040, 40);
    EXPECT_TRUE(entries[2].jumpRejected);
    EXPECT_EQ(entries[2].focus, entries[1].focus);
    EXPECT_FALSE(entries[3].found);
    EXPECT_EQ(entries[3].focus, entries[2].focus);
    EXPECT_FALSE(entries[3].problem.isEmpty());
    EXPECT_TRUE(entries[4].found);
    EXPECT_TRUE(log.first().startsWith(QStringLiteral("Suggested Focus value for Image # 1 : ")));
    ASSERT_EQ(log.size(), 5);
    EXPECT_EQ(log[3], QStringLiteral("Suggested Focus value for Image # 4 : -600; Sigma : 10.00\n"));

    // An image that cannot be read ends the run with its message.
    auto broken = [&](int l, QString& e) -> std::unique_ptr<TImage> {
        if (l == 1) {
            e = QStringLiteral("Unable to open the Image File 'x_1.tif'");
            return nullptr;
        }
        return AmorphousImage(512, 0.4f, -1000, 5);
    };
    EXPECT_FALSE(RunFocusSeries(record, v, broken, entries, error));
    EXPECT_EQ(error, QStringLiteral("Unable to open the Image File 'x_1.tif'"));
    EXPECT_EQ(entries.size(), 1u);

    // A stop ends it early without error; a bad record is refused before any image.
    std::atomic<bool> stop{true};
    TFocusSeriesHooks stopping;
    stopping.stop = &stop;
    EXPECT_TRUE(RunFocusSeries(record, v, source, entries, error, stopping));
    EXPECT_TRUE(entries.empty());
    record.voltage = 0;
    EXPECT_FALSE(RunFocusSeries(record, v, source, entries, error));
    EXPECT_TRUE(error.contains(QStringLiteral("Voltage")));
}
