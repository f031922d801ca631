// Output thicknesses snapped to whole slices, the output test of the
// multislice, and the beam tilt's Laue-circle centre.
#include <gtest/gtest.h>

#include <cmath>

#include "crystal/model/TCrystal.h"
#include "crystal/model/TStructureFileRecord.h"
#include "microscope/TMicroscope.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/engine/TSpecimen.h"

namespace {

struct ParameterFixture {
    TCrystal crystal;
    TStructureFileRecord record;
    std::unique_ptr<TSpecimen> specimen;
    TMicroscope microscope;
    std::unique_ptr<TSimulation> sim;
    QStringList alerts;

    ParameterFixture()
    {
        specimen = std::make_unique<TSpecimen>(&crystal, record);
        sim = std::make_unique<TSimulation>(nullptr, specimen.get(), &microscope, kStateParameters, true, false);
        sim->mRunControl.alert = [this](const QString& m) { alerts << m; };
        TSimulation::ResetThicknessCheck();
    }
};

TEST(SimulationParameters, ThicknessesSnapToWholeSlicesAndWarnOnce)
{
    ParameterFixture f;
    f.sim->mThicknessSlices = 4;  // c = 8 A in 4 slices of 2 A
    EXPECT_EQ(f.sim->SetOutputThicknessesSnapped(5, 41, 5, 8.0), 7);
    EXPECT_FLOAT_EQ(f.sim->mThicknessStart, 6.0f);
    EXPECT_FLOAT_EQ(f.sim->mThicknessIncrement, 6.0f);
    EXPECT_FLOAT_EQ(f.sim->mThicknessEnd, 42.0f);
    EXPECT_EQ(f.alerts, QStringList{"One of the output thicknesses fall on an incomplete unit cell"});
    // Checked once per process: no snapping, no second warning.
    EXPECT_EQ(f.sim->SetOutputThicknessesSnapped(5, 41, 5, 8.0), 8);
    EXPECT_EQ(f.alerts.size(), 1);

    TSimulation::ResetThicknessCheck();
    EXPECT_EQ(f.sim->SetOutputThicknessesSnapped(8, 8.4, 4, 8.0), 1);  // start = end: one thickness, step 0
    EXPECT_FLOAT_EQ(f.sim->mThicknessIncrement, 0.0f);

    ParameterFixture one;  // one slice per cell in use: nothing snapped, nothing shown
    one.sim->mThicknessSlices = 1;
    one.sim->SetOutputThicknessesSnapped(5, 41, 5, 8.0);
    EXPECT_FLOAT_EQ(one.sim->mThicknessStart, 5.0f);
    EXPECT_TRUE(one.alerts.isEmpty());
}

// A document's thicknesses are taken whole slices thick when the simulation
// refreshes from it: 100 A in slices of 6.461 A is computed, and named, at 15 slices.
TEST(SimulationParameters, RefreshSnapsTheDocumentThicknessesToTheSlicesComputed)
{
    struct Case {
        std::int16_t subSlicing;
        double start, end, step;
        float wantStart, wantEnd;
        bool warned;
    };
    const double slice = 6.461;
    const Case cases[] = {
        {1, 100, 100, 0, float(15 * slice), 100.0f, true},  // 15 slices, half a cell; with no step the end stays
        {1, 103, 205, 50, float(16 * slice), float(32 * slice), false},  // 16, 8 and 32 slices: whole cells
        {0, 100, 100, 0, 100.0f, 100.0f, false},                         // one slice per cell in use: as given
    };
    for (const Case& k : cases) {
        ParameterFixture f;
        f.specimen->c = 2 * slice;
        f.specimen->slicesPerCell = 2;
        f.specimen->subSlicing = k.subSlicing;
        f.specimen->thicknessStart = k.start;
        f.specimen->thicknessEnd = k.end;
        f.specimen->thicknessIncrement = k.step;
        TSimulation::ResetThicknessCheck();
        f.sim->RefreshParameters();
        EXPECT_NEAR(f.sim->mThicknessStart, k.wantStart, 1e-3) << k.start;
        EXPECT_NEAR(f.sim->mThicknessEnd, k.wantEnd, 1e-3) << k.end;
        EXPECT_NEAR(f.specimen->thicknessStart, k.wantStart, 1e-3);  // the document shows what is computed
        EXPECT_NEAR(f.sim->GetImageThickness(0), k.wantStart, 1e-3);
        EXPECT_EQ(f.alerts.size(), k.warned ? 1 : 0);
    }
}

TEST(SimulationParameters, OutputThicknessReportedOncePerThickness)
{
    ParameterFixture f;
    f.sim->mThicknessSlices = 1;
    f.sim->SetThicknessRange(10, 30, 10);
    f.sim->mSliceThickness = 3;
    EXPECT_FALSE(f.sim->IsOutputThickness(6));
    EXPECT_TRUE(f.sim->IsOutputThickness(9));
    EXPECT_FALSE(f.sim->IsOutputThickness(11));  // within half a slice of 10 again
    EXPECT_TRUE(f.sim->IsOutputThickness(21));
    f.sim->SetThicknessRange(30, 30, 0);
    EXPECT_TRUE(f.sim->IsOutputThickness(29));
    EXPECT_FALSE(f.sim->IsOutputThickness(27));
}

TEST(SimulationParameters, BeamTiltGivesTheLaueCircleCentre)
{
    ParameterFixture f;
    f.sim->SetBeamTiltAzimuth(0);
    f.sim->SetBeamTilt(10);
    float lambda = 0, sigma = 0;
    ElectronWavelengthAndSigma(f.microscope.voltage, &lambda, &sigma);
    const TSpecimen& s = *f.specimen;
    const double h0 = s.a * std::sin(0.01) / lambda;
    const double gamma = s.GetCellAngle() * 3.14159265358979323846 / 180.0;
    EXPECT_NEAR(f.sim->mLaueCircle[0], h0, 1e-9);
    EXPECT_NEAR(f.sim->mLaueCircle[1], h0 * s.aStar * std::cos(gamma) / s.bStar, 1e-9);
    EXPECT_NEAR(f.sim->mLaueCircle[2], 0.01, 1e-12);
    f.sim->SetBeamTiltAzimuth(90);  // the same tilt towards b
    EXPECT_NEAR(f.sim->mLaueCircle[0], 0.0, 1e-9);
    EXPECT_NEAR(f.sim->mLaueCircle[1], std::sin(0.01) / lambda / s.bStar, 1e-6);
}

TEST(SimulationParameters, RefreshTakesTheSpecimensValuesAndKeepsTheState)
{
    ParameterFixture f;
    f.sim->SetCalculationState(kStateParameters | kStatePotentials);
    const int before = f.sim->mSamplingWidth;
    f.specimen->gMax *= 2;
    f.specimen->thicknessStart = f.specimen->thicknessEnd = 3 * f.specimen->c;
    f.specimen->thicknessIncrement = 0;
    f.sim->RefreshParameters();
    EXPECT_EQ(f.sim->mSamplingWidth, 2 * before);
    EXPECT_FLOAT_EQ(f.sim->mThicknessEnd, float(3 * f.specimen->c));
    EXPECT_EQ(f.sim->CalculationState(), kStateParameters | kStatePotentials);
}

} // namespace
