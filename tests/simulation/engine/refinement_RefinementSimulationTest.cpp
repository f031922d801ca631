// The refinement's working simulation: in-memory potentials and exit waves
// that match the ordinary multislice, trials undone by revert, a stop that
// leaves it usable, and a source document that is never touched.
#include <gtest/gtest.h>

#include <atomic>

#include "LiveFixtures.h"
#include "simulation/engine/TSimulationDocument.h"
#include "simulation/engine/TSpecimen.h"
#include "simulation/engine/refinement/TRefinementSimulation.h"

namespace {

using live_fixtures::LiveFixture;
using live_fixtures::RelativeDifference;

// The wave back in real space.
TArray RealSpace(const TArray& reciprocal)
{
    TArray w(reciprocal);
    w.IFFT(true, true);
    return w;
}

TEST(RefinementSimulation, ExitWaveMatchesTheMultisliceAndTrialsAreUndone)
{
    LiveFixture f(true);  // two 2 A slices per 4 A cell
    QString error;
    ASSERT_TRUE(f.Run(error)) << error.toStdString();
    const TArray& plain = f.waves.items[0];  // the 8 A exit wave of the ordinary run

    TRefinementSimulation r(*f.sim);
    EXPECT_NE(&r.Specimen(), f.specimen.get());
    ASSERT_TRUE(r.InitialisePotentials(error)) << error.toStdString();
    EXPECT_EQ(r.SlicesPerCell(), int(f.sim->Potentials().slices.size()));
    r.mThickness = 8.0f;
    ASSERT_TRUE(r.CalculateInitialExitWaveFunction(error)) << error.toStdString();
    EXPECT_LT(RelativeDifference(RealSpace(*r.Wave()), plain), 1e-4);
    const TArray first(*r.SavedWave());

    // A trial: one atom moved in the refinement's own specimen.
    ASSERT_GT(r.Specimen().atomCount, 0);
    const double x0 = r.Specimen().atoms[0].x;
    r.Specimen().atoms[0].x = x0 + 0.13;
    ASSERT_TRUE(r.CalculateNewPotential(error)) << error.toStdString();
    ASSERT_TRUE(r.CalculateNewExitWaveFunction(error));
    EXPECT_GT(RelativeDifference(*r.Wave(), first), 1e-3);
    EXPECT_DOUBLE_EQ(f.specimen->atoms[0].x, x0);  // the source keeps its structure

    // Refused: the accepted potentials give the first wave again.
    r.RevertPotential();
    r.Specimen().atoms[0].x = x0;
    ASSERT_TRUE(r.CalculateNewExitWaveFunction(error));
    EXPECT_LT(RelativeDifference(*r.Wave(), first), 1e-6);
    // A second initial wave keeps the first saved one.
    r.mThickness = 4.0f;
    ASSERT_TRUE(r.CalculateInitialExitWaveFunction(error));
    EXPECT_LT(RelativeDifference(*r.SavedWave(), first), 1e-7);

    // Accepted: the moved atom's potentials stay after a revert.
    r.Specimen().atoms[0].x = x0 + 0.13;
    ASSERT_TRUE(r.CalculateNewPotential(error));
    r.AcceptPotential();
    r.RevertPotential();
    r.mThickness = 8.0f;
    ASSERT_TRUE(r.CalculateNewExitWaveFunction(error));
    EXPECT_GT(RelativeDifference(*r.Wave(), first), 1e-3);
}

TEST(RefinementSimulation, StopLeavesItUsableAndParametersRestore)
{
    LiveFixture f(true);
    QString error;
    TRefinementSimulation r(*f.sim);
    ASSERT_TRUE(r.InitialisePotentials(error)) << error.toStdString();
    r.mThickness = 8.0f;
    ASSERT_TRUE(r.CalculateNewExitWaveFunction(error));
    const TArray before(*r.Wave());

    std::atomic<bool> stop{true};
    r.mRunControl.stop = &stop;
    EXPECT_FALSE(r.CalculateNewExitWaveFunction(error));
    EXPECT_EQ(r.Wave(), nullptr);  // the work arrays went with the stop
    stop = false;
    ASSERT_TRUE(r.CalculateNewExitWaveFunction(error)) << error.toStdString();
    EXPECT_LT(RelativeDifference(*r.Wave(), before), 1e-6);

    // Zero thickness still runs one slice; the initial wave then is the plane wave.
    r.mThickness = 0.0f;
    ASSERT_TRUE(r.CalculateInitialExitWaveFunction(error));
    const TArray plane = RealSpace(*r.Wave());
    EXPECT_NEAR(plane.Data()[0], 1.0, 1e-5);
    EXPECT_NEAR(plane.Data()[1], 0.0, 1e-5);

    // Tilt, thickness, focus and microscope come back exactly.
    r.mThickness = 8.0f;
    r.SaveParameters();
    const double tilt[4] = {r.mLaueCircle[0], r.mLaueCircle[1], r.mLaueCircle[2], r.mLaueCircle[3]};
    const float focus = r.mMicroscope->focus;
    r.mLaueCircle[0] = 0.25;
    r.mLaueCircle[1] = -0.5;
    r.mThickness = 12.0f;
    r.mMicroscope->focus = focus + 55.0f;
    ASSERT_TRUE(r.CalculateNewExitWaveFunction(error));
    EXPECT_GT(RelativeDifference(*r.Wave(), before), 1e-3);
    r.RestoreParameters();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(r.mLaueCircle[i], tilt[i]);
    EXPECT_EQ(r.mThickness, 8.0f);
    EXPECT_EQ(r.mMicroscope->focus, focus);
    ASSERT_TRUE(r.CalculateNewExitWaveFunction(error));
    EXPECT_LT(RelativeDifference(*r.Wave(), before), 1e-6);  // the propagator was made again
}

TEST(RefinementSimulation, NeverTouchesTheDocument)
{
    QString error;
    auto doc = TSimulationDocument::Open(QStringLiteral(QUOREL_SOURCE_DIR "/tests/simulation/engine/data/SrTiO3.at"),
                                         error);
    ASSERT_TRUE(doc) << error.toStdString();
    TSpecimen* specimen = doc->Specimen();
    TSimulation* sim = doc->Simulation();
    {
        TRefinementSimulation r(*sim);
        EXPECT_EQ(r.mDocument, nullptr);
        EXPECT_NE(r.mSpecimen, specimen);
        ASSERT_TRUE(r.InitialisePotentials(error)) << error.toStdString();
    }
    // The document's own specimen is still its simulation's, and usable.
    EXPECT_EQ(doc->Specimen(), specimen);
    EXPECT_EQ(sim->mSpecimen, specimen);
    EXPECT_EQ(specimen->simulation, sim);
    EXPECT_GT(specimen->atomCount, 0);
}

} // namespace
