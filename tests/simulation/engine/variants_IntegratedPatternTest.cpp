// The integrated diffraction pattern: the tilt disc's radius and count, a
// pattern of the simulation over the disc its divergence gives, and the g-max check.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "crystal/model/TCrystal.h"
#include "crystal/model/TStructureFileRecord.h"
#include "image/FFTPlans.h"
#include "microscope/TMicroscope.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/engine/TSpecimen.h"
#include "simulation/engine/variants/IntegratedPattern.h"
#include "simulation/engine/variants/VariantRun.h"

TEST(IntegratedPattern, TiltDiscRadiusAndCount)
{
    // 512 samples, 1 mrad, e = 2 / A, lambda 0.02 A: v = 6.4 -> 6, 113 tilts.
    const int v = IntegratedPatternRadius(512, 1.0, 2.0, 0.02);
    EXPECT_EQ(v, 6);
    EXPECT_EQ(IntegratedPatternTilts(v, 0, 0, 2.0 * 2 / 512, 0.25, 0.25, 0, 1).size(), 113u);
    EXPECT_EQ(IntegratedPatternRadius(512, 0.0, 2.0, 0.02), 0);
    const auto one = IntegratedPatternTilts(0, 0.1, -0.2, 0.01, 0.25, 0.25, 0, 1);
    ASSERT_EQ(one.size(), 1u);  // no divergence: the untilted pattern
    EXPECT_DOUBLE_EQ(one[0].tiltH, 0.1);
    EXPECT_DOUBLE_EQ(one[0].tiltK, -0.2);
    // A tilt of one pattern sample along x moves the Laue centre by O / (a* sin g*).
    const auto disc = IntegratedPatternTilts(1, 0, 0, 0.01, 0.25, 0.5, 0, 1);
    ASSERT_EQ(disc.size(), 5u);
    EXPECT_EQ(disc[2].offsetI, 0);
    EXPECT_NEAR(disc[3].tiltH, 0.04, 1e-12);
    EXPECT_NEAR(disc[4].tiltK, 0.02, 1e-12);
}

TEST(IntegratedPattern, SimulationPatternRunsOverTheDiscOfItsDivergence)
{
    SetFFTPlanningRigor(FFTRigor::Estimate);
    TCrystal crystal;
    TStructureFileRecord record;
    record.gMax = 2;
    record.slicesPerCell = 1;
    record.thicknessStart = record.thicknessEnd = 8;
    record.thicknessIncrement = 0;
    TSpecimen specimen(&crystal, record);
    TMicroscope microscope;
    QTemporaryDir dir;
    TSimulation sim(nullptr, &specimen, &microscope, kStateParameters, true, false);
    sim.SetDocumentPath(dir.filePath("copper.at"));
    sim.mVariantRun = std::make_shared<TVariantRun>();
    bool handled = false;
    QString error;
    // Without potentials nothing can be read.
    TIntegratedPatternSettings& p0 = sim.mVariantRun->pattern;
    p0.thickness = sim.mThicknessEnd;
    p0.gMax = sim.mGMax;
    EXPECT_FALSE(sim.RunCommand('indp', &handled, error));
    EXPECT_TRUE(error.startsWith("Error calculating the Integrated Diffraction Pattern")) << error.toStdString();
    ASSERT_TRUE(sim.RunCommand('clpp', &handled, error)) << error.toStdString();
    TIntegratedPatternSettings& p = sim.mVariantRun->pattern;
    p.thickness = sim.mThicknessEnd;
    p.gMax = sim.mGMax;
    p.divergence = 0;
    p.width = p.height = 64;
    ASSERT_TRUE(sim.RunCommand('indp', &handled, error)) << error.toStdString();
    ASSERT_EQ(sim.mVariantRun->output.images.size(), 1u);
    double single = 0;
    const TArray& a = sim.mVariantRun->output.images[0].array;
    for (int i = 0; i < a.Count(); ++i)
        single += a.Data()[i];
    EXPECT_GT(single, 0.0);
    EXPECT_EQ(sim.mVariantRun->patternTilts, 1);

    p.divergence = 3;
    ASSERT_TRUE(sim.RunCommand('indp', &handled, error)) << error.toStdString();
    float lambda = 0, sigma = 0;
    ElectronWavelengthAndSigma(microscope.voltage, &lambda, &sigma);
    const int v = IntegratedPatternRadius(64, 3, p.gMax, lambda);
    ASSERT_GT(v, 0);
    EXPECT_EQ(sim.mVariantRun->patternTilts, int(IntegratedPatternTilts(v, 0, 0, 1, 1, 1, 0, 1).size()));

    p.gMax = sim.mGMax * 2;
    EXPECT_FALSE(sim.RunCommand('indp', &handled, error));
    EXPECT_TRUE(error.contains("gmax is greater than gmax for the calculated potential"));
}
