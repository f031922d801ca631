// Absorption on the way from the sub-slice potentials to the exit wave: a
// percentage of the elastic potential damps the wave exactly once. The
// truth is built here: the electron's interaction constant from physical
// constants, and the transmission exp(i s dz V) exp(-(p/100) s dz V) of the
// slice's elastic potential V.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cmath>
#include <complex>
#include <numbers>

#include "crystal/model/TCrystal.h"
#include "crystal/model/TStructureFileRecord.h"
#include "image/FFTPlans.h"
#include "microscope/TMicroscope.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/engine/TSpecimen.h"

namespace {

// rad/(V A) at a voltage in kV.
double InteractionConstant(double kV)
{
    const double h = 6.62607015e-34, m = 9.1093837015e-31, e = 1.602176634e-19, c = 299792458.0, V = kV * 1e3;
    const double p = std::sqrt(2.0 * m * e * V * (1.0 + e * V / (2.0 * m * c * c)));
    const double lambda = h / p;
    return 2.0 * std::numbers::pi * m * (1.0 + e * V / (m * c * c)) * e * lambda / (h * h) * 1e-10;
}

} // namespace

// One thin sub-slice of the copper cell at the program's defaults, 10 percent
// absorption: the central beam of the exit wave after that slice is the mean
// of the slice's transmission function, damped once by the absorptive part
// (twice or not at all would change it by about 1e-3).
TEST(SliceAbsorption, APercentageOfThePotentialDampsTheWaveOnce)
{
    SetFFTPlanningRigor(FFTRigor::Estimate);
    TCrystal crystal;
    TStructureFileRecord record;
    record.gMax = 2;
    record.slicesPerCell = 2;
    record.subSlicing = 1;
    record.thicknessStart = record.thicknessEnd = 8;
    record.thicknessIncrement = 0;
    record.absorptionType = 2;
    record.absorptionPercentage = 10;
    record.lenzModel = false;
    TSpecimen specimen(&crystal, record);
    TMicroscope microscope;
    QTemporaryDir dir;
    TSimulation sim(nullptr, &specimen, &microscope, kStateParameters, true, false);
    sim.SetDocumentPath(dir.filePath("copper.at"));
    bool handled = false;
    QString error;
    ASSERT_TRUE(sim.RunCommand('clpp', &handled, error)) << error.toStdString();
    ASSERT_EQ(sim.Potentials().slices.size(), 2u);
    const TArray& V = *sim.Potentials().slices[0];
    const double dz = sim.mSliceThickness;
    ASSERT_GT(dz, 0.0);

    TArray wave(1, 1, TArray::kComplex);
    ASSERT_TRUE(sim.ComputeExitWave(float(dz), wave, error)) << error.toStdString();
    ASSERT_EQ(wave.Width(), V.Width());
    ASSERT_EQ(wave.Height(), V.Height());

    const double x = InteractionConstant(microscope.voltage) * dz, m = 0.10;
    std::complex<double> expected = 0, got = 0;
    double phase = 0;
    const int n = V.Width() * V.Height();
    for (int i = 0; i < n; ++i) {
        const double v = V.Data()[2 * i];
        expected += std::exp(-m * x * v) * std::polar(1.0, x * v);
        got += std::complex<double>(wave.Data()[2 * i], wave.Data()[2 * i + 1]);
        phase += x * v;
    }
    expected /= n;
    got /= n;
    phase /= n;
    // The absorption is large enough to tell once from twice or never.
    ASSERT_GT(m * phase, 1e-3);
    EXPECT_NEAR(std::abs(got), std::abs(expected), 0.02 * m * phase);
    EXPECT_NEAR(std::arg(got), std::arg(expected), 1e-4);
}
