// Output thicknesses snapped to whole slices, the output test of the
// multislice, and the beam tilt's Laue-circle centre.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <memory>
#include <limits>
#include <string>

#include "crystal/model/TCrystal.h"
#include "crystal/model/TStructureFileRecord.h"
#include "microscope/TMicroscope.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/engine/TSpecimen.h"
#include "SpecimenFixtures.h"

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

// The slice count warns once when the end falls inside a cell; a changed
// thickness (the dialogs reset the check) lets it warn again.
TEST(SimulationParameters, SliceCountWarnsOnAnIncompleteCellUntilTheCheckIsReset)
{
    ParameterFixture f;
    f.specimen->c = 8;  // 4 slices of 2 A
    f.sim->mSlicesPerCell = f.sim->mThicknessSlices = 4;
    const QString warning = QStringLiteral("Output thicknesses fall on an incomplete unit cell. Repeat in Z-Direction = 8.00");
    EXPECT_EQ(f.sim->SetThicknessRange(16, 16, 0), 8);  // two whole cells
    EXPECT_TRUE(f.alerts.isEmpty());
    EXPECT_EQ(f.sim->SetThicknessRange(10, 10, 0), 5);
    EXPECT_EQ(f.alerts, QStringList{warning});
    EXPECT_TRUE(TSimulation::ThicknessesChecked());
    EXPECT_EQ(f.sim->SetThicknessRange(10, 10, 0), 5);
    EXPECT_EQ(f.alerts.size(), 1);
    TSimulation::ResetThicknessCheck();
    EXPECT_EQ(f.sim->SetThicknessRange(10, 10, 0), 5);
    EXPECT_EQ(f.alerts.size(), 2);

    // One slice per cell in use: any count is whole cells.
    ParameterFixture one;
    one.specimen->c = 8;
    one.sim->mSlicesPerCell = 4;
    one.sim->mThicknessSlices = 1;
    EXPECT_EQ(one.sim->SetThicknessRange(10, 10, 0), 5);
    EXPECT_TRUE(one.alerts.isEmpty());

    // The count is a 16-bit slice number of the result files: it stops there.
    for (const double end : {1e9, double(std::numeric_limits<float>::infinity())}) {
        ParameterFixture big;
        big.specimen->c = 2;
        EXPECT_EQ(big.sim->SetThicknessRange(end, end, 0), 32767) << end;
    }
}

// Cell edits of the script tie the lengths the space group ties, store any
// angle, cut the specimen again and drop every result.
TEST(SimulationParameters, CellEditsFollowTheSpaceGroup)
{
    struct Case {
        int group;
        int setting;  // 1: rhombohedral axes
        char field;   // a, b, c, or A (alpha), B (beta), G (gamma)
        double a, b, c, alpha, beta, gamma;
    };
    // Start: a 4 x 5 x 6 A cell, angles 90 90 90 (or 80 for rhombohedral axes).
    const Case cases[] = {
        {1, 0, 'a', 7, 5, 6, 90, 90, 90},
        {1, 0, 'A', 4, 5, 6, 70, 90, 90},
        {123, 0, 'b', 7, 7, 6, 90, 90, 90},
        {123, 0, 'c', 4, 5, 7, 90, 90, 90},
        {123, 0, 'G', 4, 5, 6, 90, 90, 70},
        {166, 0, 'a', 7, 7, 6, 90, 90, 90},   // hexagonal axes: a = b
        {166, 1, 'c', 7, 7, 7, 80, 80, 80},   // rhombohedral axes: a = b = c
        {166, 1, 'A', 4, 5, 6, 70, 80, 80},   // its free angle is set
        {221, 0, 'b', 7, 7, 7, 90, 90, 90},
        {221, 0, 'B', 4, 5, 6, 90, 70, 90},
    };
    constexpr double kDeg = 3.14159265358979323846 / 180.0;
    for (const Case& k : cases) {
        ParameterFixture f;
        TCrystal source;
        source.spaceGroup = std::int16_t(k.group);
        source.spaceGroupSetting = std::uint8_t(k.setting);
        source.a = 4;
        source.b = 5;
        source.c = 6;
        const double angle = (k.setting ? 80 : 90) * kDeg;
        source.alpha = source.beta = source.gamma = angle;
        source.Rebuild();
        f.specimen->SetCrystal(&source);
        f.sim->SetCalculationState(kStateParameters | kStatePotentials | kStateExitWaves);
        const float value = std::isupper(k.field) ? 70.0f : 7.0f;
        switch (k.field) {
        case 'a': f.sim->SetCellA(value); break;
        case 'b': f.sim->SetCellB(value); break;
        case 'c': f.sim->SetCellC(value); break;
        case 'A': f.sim->SetCellAlpha(value); break;
        case 'B': f.sim->SetCellBeta(value); break;
        case 'G': f.sim->SetCellGamma(value); break;
        }
        const std::string label = std::to_string(k.group) + "/" + std::to_string(k.setting) + " " + k.field;
        EXPECT_DOUBLE_EQ(source.a, k.a) << label;
        EXPECT_DOUBLE_EQ(source.b, k.b) << label;
        EXPECT_DOUBLE_EQ(source.c, k.c) << label;
        EXPECT_NEAR(source.alpha / kDeg, k.alpha, 1e-4) << label;
        EXPECT_NEAR(source.beta / kDeg, k.beta, 1e-4) << label;
        EXPECT_NEAR(source.gamma / kDeg, k.gamma, 1e-4) << label;
        EXPECT_EQ(f.sim->CalculationState(), kStateParameters) << label;
        f.specimen->sourceCrystal = nullptr;
    }
}

// A bounded specimen is simulated one box thick: after a length edit the
// box is cut around the edited cell (by default it reaches one extent of the
// cell on either side of its middle) and the output thickness is its height.
TEST(SimulationParameters, CellEditOfABoundedSpecimenSetsTheThicknessToTheNewBox)
{
    ParameterFixture f;
    TCrystal source;
    source.a = source.b = source.c = 4;
    source.alpha = source.beta = source.gamma = 3.14159265358979323846 / 2;
    source.Rebuild();
    f.specimen->zoneAxis = TVector{0, 0, 1, 0};
    f.specimen->SetCrystal(&source);
    f.specimen->bounded = true;
    f.specimen->thicknessStart = 8;
    f.specimen->thicknessEnd = 40;
    f.specimen->thicknessIncrement = 8;
    f.sim->SetCellC(9);
    EXPECT_NEAR(f.specimen->c, 18, 1e-4);
    EXPECT_NEAR(f.specimen->thicknessStart, 18, 1e-4);
    EXPECT_NEAR(f.specimen->thicknessEnd, 18, 1e-4);
    EXPECT_EQ(f.specimen->thicknessIncrement, 0);
    EXPECT_NEAR(f.sim->mThicknessEnd, 18, 1e-4);
    f.specimen->sourceCrystal = nullptr;
}

// A document names its tilt by the Laue-circle centre H, K: on opening (and
// in a copy) the tilt angle and azimuth follow from them, whatever was kept.
TEST(SimulationParameters, TiltFollowsTheLaueCircleCentreOnOpening)
{
    // Relativistic wavelength at 300 kV from h, m0, e and c.
    const double h = 6.62607015e-34, m0 = 9.1093837015e-31, e = 1.602176634e-19, c = 299792458.0;
    const double eV = e * 300e3;
    const double lambda = h / std::sqrt(2.0 * m0 * eV * (1.0 + eV / (2.0 * m0 * c * c))) * 1e10;
    struct Case {
        const char* centre;
        double g;        // |H a* + K b*| of the 4 x 5 A cell, 1/A
        double azimuth;  // degrees from a
    };
    const Case cases[] = {{"1 0", 0.25, 0.0}, {"0 2", 0.4, 90.0}, {"1 1", std::hypot(0.25, 0.2), std::atan2(0.2, 0.25) * 180 / 3.14159265358979323846}};
    for (const Case& k : cases) {
        QByteArray text = specimen_fixtures::AtText(4, 5, 6, 90, 90, 90, "1", "0 0 1", 1, "1 Cu 0 0 0 0.5 1.0\n");
        text.replace("\n300\n0 0\n", QByteArray("\n300\n") + k.centre + "\n");
        QTemporaryDir dir;
        QString error;
        auto doc = specimen_fixtures::OpenDocument(dir, "tilted.at", text, error);
        ASSERT_TRUE(doc) << error.toStdString();
        const TSimulation& sim = *doc->Simulation();
        const double tilt = std::asin(k.g * lambda);
        EXPECT_NEAR(sim.mLaueCircle[2], tilt, 1e-6) << k.centre;
        EXPECT_NEAR(sim.GetCrystalTilt(), 1000 * tilt, 1e-3) << k.centre;
        EXPECT_NEAR(sim.mLaueCircle[3], k.azimuth, 1e-3) << k.centre;
        std::unique_ptr<TSimulation> copy(sim.Clone());
        EXPECT_NEAR(copy->mLaueCircle[2], tilt, 1e-6);
        EXPECT_NEAR(copy->mSpecimen->laueCircleTilt, tilt, 1e-6);
        EXPECT_NEAR(copy->mSpecimen->laueCircleAngle, k.azimuth, 1e-3);
    }
}

} // namespace
