// The tilt-pattern kernel (a weak periodic object under tilts) and the wave
// kept after every slice through a thickness.
#include <gtest/gtest.h>

#include <algorithm>

#include <QFile>

#include <cmath>

#include "LiveFixtures.h"
#include "image/FFTPlans.h"
#include "simulation/engine/Multislice.h"
#include "simulation/engine/TiltPattern.h"
#include "stack/TArray3D.h"

namespace {

using live_fixtures::LiveFixture;
using live_fixtures::RelativeDifference;

// A 32 x 32 cell of 8 A with a weak cosine potential along x (reflections +-1, +-2 ...).
TMultisliceSetup WeakSetup()
{
    TMultisliceSetup s;
    s.width = s.height = 32;
    s.aStar = s.bStar = 1.0 / 8.0;
    s.gMax = 1.3;
    s.sliceThickness = 2;
    s.wavelength = 0.0197;
    s.sigma = 6.5e-4;
    return s;
}

TArray WeakGrating(const TMultisliceSetup& s)
{
    TArray slice(s.width, s.height, TArray::kComplex);
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x)
            slice.At(x, y)[0] = float(2.0 * std::cos(2 * 3.14159265358979 * x / s.width));
    MakePhaseGrating(slice, s.sigma, s.sliceThickness, TAbsorptionParameters{});
    return slice;
}

TTiltPatternGeometry Geometry(const TMultisliceSetup& s)
{
    TTiltPatternGeometry g;
    g.width = g.height = 32;
    g.halfRange = 16 * s.aStar;  // one pattern pixel per reciprocal step
    return g;
}

TEST(TiltPattern, UntiltedTransmittedBeamLandsOnTheCentre)
{
    SetFFTPlanningRigor(FFTRigor::Estimate);
    const TMultisliceSetup s = WeakSetup();
    const TArray grating = WeakGrating(s);
    const TTiltPatternGeometry g = Geometry(s);
    TArray work(g.width, g.height, TArray::kComplex);
    QString error;
    ASSERT_TRUE(ComputeTiltPattern(s, grating, 10, g, TTiltPatternItem{}, work, error)) << error.toStdString();
    // Unnormalised: the transmitted beam is W H times its amplitude (about 1 for a weak object).
    const float* centre = work.At(16, 16);
    EXPECT_NEAR(std::hypot(centre[0], centre[1]) / (32.0 * 32.0), 1.0, 0.05);
    // Reflections along x go to the columns beside it; nothing beyond g-max.
    EXPECT_GT(std::hypot(work.At(17, 16)[0], work.At(17, 16)[1]), 1.0);
    for (int x = 0; x < 32; ++x) {
        const int h = x - 16;
        if (std::abs(h) * s.aStar >= s.gMax)
            EXPECT_EQ(std::hypot(work.At(x, 16)[0], work.At(x, 16)[1]), 0.0) << h;
    }
}

TEST(TiltPattern, ABeamGrowsFastestAtItsBraggTilt)
{
    SetFFTPlanningRigor(FFTRigor::Estimate);
    const TMultisliceSetup s = WeakSetup();
    const TArray grating = WeakGrating(s);
    const TTiltPatternGeometry g = Geometry(s);
    QString error;
    // Beam (2, 0) after 60 slices against the Laue-circle centre H.
    double best = -1, bestH = -1;
    for (double h : {0.0, 0.5, 1.0, 1.5, 2.0}) {
        TArray work(g.width, g.height, TArray::kComplex);
        ASSERT_TRUE(ComputeTiltPattern(s, grating, 60, g, TTiltPatternItem{h, 0, 0, 0}, work, error));
        const float* b = work.At(18, 16);
        const double intensity = double(b[0]) * b[0] + double(b[1]) * b[1];
        if (intensity > best) {
            best = intensity;
            bestH = h;
        }
    }
    EXPECT_DOUBLE_EQ(bestH, 1.0);  // g / 2
}

TEST(TiltPattern, ParallelSumEqualsTheItemsOneByOne)
{
    SetFFTPlanningRigor(FFTRigor::Estimate);
    const TMultisliceSetup s = WeakSetup();
    const TArray grating = WeakGrating(s);
    const TTiltPatternGeometry g = Geometry(s);
    std::vector<TTiltPatternItem> items;
    for (int i = -2; i <= 2; ++i)
        items.push_back({0.25 * i, 0.1 * i, i, -i});
    QString error;
    TArray parallel(1, 1, TArray::kComplex), serial(g.width, g.height, TArray::kComplex);
    ASSERT_TRUE(IntegratedTiltPattern(s, grating, 8, g, items, parallel, 3, nullptr, error)) << error.toStdString();
    for (const auto& item : items)
        ASSERT_TRUE(ComputeTiltPattern(s, grating, 8, g, item, serial, error));
    EXPECT_LT(RelativeDifference(parallel, serial), 1e-5);

    std::atomic<bool> stop{true};
    TArray untouched(2, 2, TArray::kComplex);
    TArray partial(2, 2, TArray::kComplex);
    EXPECT_FALSE(IntegratedTiltPattern(s, grating, 8, g, items, partial, 2, &stop, error));
    EXPECT_EQ(error, QStringLiteral("Calculation Canceled"));
    // A stop before any tilt leaves the pattern of no tilt: zeros of the pattern's size.
    ASSERT_EQ(partial.Width(), g.width);
    ASSERT_EQ(partial.Height(), g.height);
    EXPECT_EQ(*std::max_element(partial.Data(), partial.Data() + 2 * partial.Count()), 0.0f);
    EXPECT_EQ(*std::min_element(partial.Data(), partial.Data() + 2 * partial.Count()), 0.0f);
}

TEST(WaveThroughThickness, EverySliceKeptAndWholeCellsOnly)
{
    LiveFixture f(true);
    QString error;
    ASSERT_TRUE(f.Run(error)) << error.toStdString();
    TSimulation& sim = *f.sim;
    sim.mThicknessSlices = 2;  // two slices per cell in use
    const float dz = sim.mSliceThickness;
    auto volume = sim.PropagateWaveThroughThickness(2.5f * dz, error);  // 3 slices, cut to 2
    ASSERT_TRUE(volume) << error.toStdString();
    EXPECT_EQ(volume->Nz(), 2);
    for (int k = 0; k < 2; ++k) {
        TArray expected(1, 1, TArray::kComplex);
        ASSERT_TRUE(sim.ComputeExitWave(float(k + 1) * dz, expected, error));
        TArray section(sim.mSamplingWidth, sim.mSamplingHeight, TArray::kComplex, volume->Section(k));
        EXPECT_LT(RelativeDifference(section, expected), 1e-5) << k;
    }
    EXPECT_FALSE(sim.PropagateWaveThroughThickness(0.6f * dz, error));  // not one whole cell

    std::atomic<bool> stop{true};
    sim.mRunControl.stop = &stop;
    EXPECT_FALSE(sim.PropagateWaveThroughThickness(4 * dz, error));
    EXPECT_EQ(error, QStringLiteral("Calculation Canceled"));
    sim.mRunControl.stop = nullptr;

    // A simulation without potentials in memory and without ".pout": null and a message, not zeros.
    TSimulation fresh(nullptr, f.specimen.get(), &f.microscope, sim.CalculationState(), true, false);
    fresh.SetDocumentPath(f.dir.filePath("cell.at"));
    ASSERT_TRUE(QFile::remove(sim.ResultFilePath(".pout")));
    EXPECT_FALSE(fresh.PropagateWaveThroughThickness(4 * dz, error));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
