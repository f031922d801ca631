// Weak-phase-object series: the limits it steps through, its ends (all
// reflections in, a zero step, an end above the start) and the images it
// forms against values computed here.
#include <gtest/gtest.h>

#include <QStringList>
#include <QTemporaryDir>
#include <atomic>
#include <cmath>

#include "crystal/model/TCrystal.h"
#include "crystal/model/TStructureFileRecord.h"
#include "image/FFTPlans.h"
#include "microscope/TMicroscope.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/engine/TSpecimen.h"
#include "simulation/engine/variants/VariantRun.h"
#include "simulation/engine/variants/WPOImages.h"

TEST(WPOImages, LimitsStepAndEndAsAsked)
{
    // Shells at |g|^2 = 0, 0.04 (5 A), 0.16 (2.5 A) and 1 (1 A).
    const std::vector<TWPOReflection> list = {
        {2.0f, 0, 0.0f, 0, 0}, {0.5f, 0, 0.04f, 1, 0}, {0.5f, 0, 0.04f, -1, 0}, {0.3f, 0, 0.16f, 2, 0},
        {0.3f, 0, 0.16f, -2, 0}, {0.1f, 0, 1.0f, 0, 3}};
    const double kappa = -0.01;
    auto limits = [](const std::vector<TWPOImage>& s) {
        std::vector<float> out;
        for (const auto& i : s)
            out.push_back(std::round(i.limit * 100) / 100);
        return out;
    };
    // By value: 6, 4, 2 and then every reflection is in at 1? 0 is below the end.
    EXPECT_EQ(limits(WPOImageSeries(list, 8, 8, kappa, 6, 1, 2, false)), (std::vector<float>{6, 4, 2}));
    EXPECT_EQ(limits(WPOImageSeries(list, 8, 8, kappa, 3, 1, 0.5f, false)), (std::vector<float>{3, 2.5f, 2, 1.5f, 1}));
    // By reflections: each image admits the next shell.
    EXPECT_EQ(limits(WPOImageSeries(list, 8, 8, kappa, 6, 1, 0, true)), (std::vector<float>{6, 5, 2.5f, 1}));
    EXPECT_EQ(WPOImageSeries(list, 8, 8, kappa, 3, 1, 0, false).size(), 1u);  // a zero step ends
    EXPECT_TRUE(WPOImageSeries(list, 8, 8, kappa, 1, 3, 0.2f, false).empty());
    // A stop ends the series before the next limit.
    std::atomic<bool> stop{true};
    EXPECT_TRUE(WPOImageSeries(list, 8, 8, kappa, 6, 1, 2, false, &stop).empty());
    stop = false;
    EXPECT_EQ(WPOImageSeries(list, 8, 8, kappa, 6, 1, 2, false, &stop).size(), 3u);

    // Only the central beam: (1 - V0 kappa)^2 everywhere. With the (+-1, 0)
    // pair: |c0 + 2 kappa V1 cos(2 pi x / 8)|^2, computed here.
    const auto series = WPOImageSeries(list, 8, 8, kappa, 6, 1, 0, true);
    const double c0 = 1.0 - 2.0 * kappa;
    for (int p = 0; p < 64; ++p)
        ASSERT_NEAR(series[0].image.Data()[p], c0 * c0, 1e-5);
    for (int x = 0; x < 8; ++x) {
        const double a = c0 + 2 * kappa * 0.5 * std::cos(2 * M_PI * x / 8);
        EXPECT_NEAR(series[1].image.Data()[x + 8 * 3], a * a, 1e-5) << x;
    }
}

TEST(WPOImages, SimulationSeriesOfCopperKeepsTheSimulationSampling)
{
    SetFFTPlanningRigor(FFTRigor::Estimate);
    TCrystal crystal;
    TStructureFileRecord record;
    record.gMax = 2;
    TSpecimen specimen(&crystal, record);
    TMicroscope microscope;
    QTemporaryDir dir;
    TSimulation sim(nullptr, &specimen, &microscope, kStateParameters, true, false);
    sim.SetDocumentPath(dir.filePath("copper.at"));
    const int w = sim.mSamplingWidth, sw = specimen.sampleWidth;
    sim.mVariantRun = std::make_shared<TVariantRun>();
    TWPOSettings& s = sim.mVariantRun->wpo;
    // Above every spacing of the cell: the first image admits the mean only.
    s.startLimit = float(1.5 * std::max(specimen.a, specimen.b));
    s.endLimit = 0.5f;
    s.byReflections = true;
    bool handled = false;
    QString error;
    QStringList log;
    sim.mRunControl.log = [&log](const QString& line) { log << line; };
    ASSERT_TRUE(sim.RunCommand('cwpo', &handled, error)) << error.toStdString();
    const auto& images = sim.mVariantRun->output.images;
    ASSERT_GE(images.size(), 2u);
    // The log: the potential in tenths of its rows, "IDLE" once it is made,
    // then for each image "FFT to get image intensities" and its limit.
    QStringList expected;
    for (int p = 10; p <= 100; p += 10)
        expected << QString::asprintf("Potential: %d Perc. completed", p);
    expected << QStringLiteral("IDLE");
    for (const auto& image : images) {
        const double limit = image.name.mid(QStringLiteral("WPO: Resolution=").size()).toDouble();
        expected << QStringLiteral("FFT to get image intensities") << QString::asprintf("WPO: Res = %4.2f", limit);
    }
    EXPECT_EQ(log, expected);
    EXPECT_EQ(images[0].name, QString::asprintf("WPO: Resolution=%.2f", double(s.startLimit)));
    EXPECT_TRUE(images[0].inDisplayWindow);
    // The first image holds the mean potential only: flat, and darker or
    // brighter than 1 by the projected mean potential.
    const TArray& first = images[0].array;
    for (int p = 1; p < first.Count(); ++p)
        ASSERT_NEAR(first.Data()[p], first.Data()[0], 1e-4);
    EXPECT_NE(first.Data()[0], 1.0f);
    // Later images have contrast.
    const TArray& last = images.back().array;
    float lo = last.Data()[0], hi = lo;
    for (int p = 0; p < last.Count(); ++p) {
        lo = std::min(lo, last.Data()[p]);
        hi = std::max(hi, last.Data()[p]);
    }
    EXPECT_GT(hi - lo, 1e-3);
    EXPECT_EQ(sim.mSamplingWidth, w);
    EXPECT_EQ(specimen.sampleWidth, sw);
}
