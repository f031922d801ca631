// The whole chain (potentials, exit waves) on SrTiO3 [001] and Si [110] at
// 300 kV: the strong beams at several thicknesses are kept in a table so that
// later changes that move them are seen. The table's plausibility is checked
// independently: without absorption the beam intensities sum to about 1, a
// centrosymmetric crystal on zone gives Friedel pairs of equal amplitude, and
// halving the slice thickness moves the strong beams of Si [110] at 200 A by
// less than 1 %.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <complex>
#include <cstring>

#include "SpecimenFixtures.h"
#include "image/FFTPlans.h"
#include "microscope/TMicroscope.h"
#include "simulation/engine/SimulationResultFile.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/engine/TSimulationDocument.h"
#include "simulation/engine/TSpecimen.h"

namespace {

struct Beam {
    int h, k;  // indices in the simulation cell
};

struct Chain {
    QTemporaryDir dir;
    std::unique_ptr<TSimulationDocument> doc;
    std::vector<TArray> spectra;  // per output thickness, normalised: a plane wave's central beam is 1

    // text: the ".at" file; thicknesses start, end, step in A.
    bool Run(const QByteArray& text, double start, double end, double step, QString& error)
    {
        SetFFTPlanningRigor(FFTRigor::Estimate);
        const QString path = dir.filePath("crystal.at");
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
            return false;
        f.close();
        doc = TSimulationDocument::Open(path, error);
        if (!doc)
            return false;
        TSimulation& sim = *doc->Simulation();
        sim.mSaveAfterCommands = false;
        sim.mRunControl.threads = 2;
        if (sim.mMicroscope->voltage != 300.0f)
            return false;
        sim.SetThicknessRange(start, end, step);
        if (sim.mSpecimen->absorption.type != 1)
            return false;  // the intensity checks assume no absorption
        bool handled = false;
        if (!sim.RunCommand('clpp', &handled, error) || !sim.RunCommand('clxw', &handled, error))
            return false;
        TResultFileContents waves;
        if (!ReadResultFileItems(sim.ResultFilePath(".mout"), waves, error))
            return false;
        for (TArray& w : waves.items) {
            w.FFT();
            w *= 1.0f / float(w.Count());
            spectra.push_back(std::move(w));
        }
        return true;
    }

    std::complex<double> At(std::size_t thickness, Beam b) const
    {
        const float* c = spectra[thickness].AtWrapped(b.h, b.k);
        return {c[0], c[1]};
    }

    double TotalIntensity(std::size_t thickness) const
    {
        const TArray& s = spectra[thickness];
        double sum = 0;
        for (int i = 0; i < s.FloatCount(); ++i)
            sum += double(s.Data()[i]) * s.Data()[i];
        return sum;
    }
};

QByteArray WithSlicing(QByteArray text, const char* from, const char* to)
{
    const int at = text.indexOf(from);
    return at < 0 ? QByteArray() : text.replace(at, int(std::strlen(from)), to);
}

// Si with g-max 4/A (little scattered beyond the band limit) and B = 0.47 A^2 at room temperature.
QByteArray SiliconText()
{
    QByteArray text = specimen_fixtures::ReadEngineFixture("Si.at");
    text = WithSlicing(text, "\n2.000000 0\n", "\n4.000000 0\n");
    return WithSlicing(text, "0.000000 0.000000 0.000000 0.000000 1.000000", "0.000000 0.000000 0.000000 0.470000 1.000000");
}

struct Row {
    Beam beam;
    double amplitude[3];
};

void ExpectTable(const Chain& chain, const std::vector<Row>& rows, const char* crystal)
{
    for (const Row& row : rows) {
        for (std::size_t t = 0; t < 3; ++t) {
            const double a = std::abs(chain.At(t, row.beam));
            EXPECT_NEAR(a, row.amplitude[t], 2e-4 + 2e-3 * row.amplitude[t])
                << crystal << " beam (" << row.beam.h << "," << row.beam.k << ") thickness " << t;
        }
    }
}

TEST(StrongBeamTable, SrTiO3Along001At300kV)
{
    Chain chain;
    QString error;
    // 5, 13 and 21 unit cells: 19.5, 50.8 and 82.0 A.
    // g-max 4/A: little is scattered beyond the band limit.
    const QByteArray text = WithSlicing(specimen_fixtures::ReadEngineFixture("SrTiO3.at"), "\n2.000000 0\n", "\n4.000000 0\n");
    ASSERT_TRUE(chain.Run(text, 3.905 * 5, 3.905 * 21, 3.905 * 8, error))
        << error.toStdString();
    ASSERT_EQ(chain.spectra.size(), 3u);
    const std::vector<Row> table = {
        {{0, 0}, {0.94311, 0.78380, 0.85972}},
        {{1, 0}, {0.00136, 0.00578, 0.00975}},  // 100: Sr and Ti columns nearly cancel
        {{1, 1}, {0.07338, 0.15092, 0.16992}},
        {{2, 0}, {0.09455, 0.14675, 0.04749}},
    };
    ExpectTable(chain, table, "SrTiO3");
    for (std::size_t t = 0; t < 3; ++t) {
        EXPECT_NEAR(chain.TotalIntensity(t), 1.0, 3e-3);  // only what leaves beyond the band limit
        // Friedel pairs and the fourfold axis of [001].
        for (Beam b : {Beam{1, 0}, Beam{1, 1}, Beam{2, 0}, Beam{2, 1}}) {
            const double a = std::abs(chain.At(t, b));
            EXPECT_NEAR(std::abs(chain.At(t, {-b.h, -b.k})), a, 1e-4);
            EXPECT_NEAR(std::abs(chain.At(t, {-b.k, b.h})), a, 1e-4);
        }
    }
}

TEST(StrongBeamTable, SiliconAlong110At300kV)
{
    Chain chain;
    QString error;
    // The cell: a along [001] (5.43 A), b along [1-10] (3.84 A), c along [110]; 50, 125 and 200 A.
    ASSERT_TRUE(chain.Run(SiliconText(), 50, 200, 75, error)) << error.toStdString();
    ASSERT_EQ(chain.spectra.size(), 3u);
    const std::vector<Row> table = {
        {{0, 0}, {0.84889, 0.37131, 0.58521}},
        {{1, 0}, {0, 0, 0}},                    // forbidden by the face centring
        {{0, 1}, {0, 0, 0}},
        {{1, 1}, {0.18517, 0.34033, 0.30955}},  // 111
        {{0, 2}, {0.15694, 0.30197, 0.24900}},  // 220
        {{2, 0}, {0.00915, 0.04037, 0.09381}},  // 002: kinematically forbidden, grows by double diffraction
    };
    ExpectTable(chain, table, "Si");
    for (std::size_t t = 0; t < 3; ++t) {
        EXPECT_NEAR(chain.TotalIntensity(t), 1.0, 3e-3);  // only what leaves beyond the band limit
        for (Beam b : {Beam{1, 0}, Beam{0, 1}, Beam{1, 1}, Beam{2, 0}, Beam{0, 2}, Beam{1, 2}})
            EXPECT_NEAR(std::abs(chain.At(t, {-b.h, -b.k})), std::abs(chain.At(t, b)), 1e-4);
    }
}

TEST(StrongBeamTable, HalvingTheSliceThicknessOfSiliconMovesStrongBeamsLessThanOnePercent)
{
    const QByteArray text = SiliconText();
    Chain whole, halves;
    QString error;
    ASSERT_TRUE(whole.Run(WithSlicing(text, "\n1 1 0 0 0\n", "\n1 2 0 1 0\n"), 200, 200, 0, error))
        << error.toStdString();
    ASSERT_TRUE(halves.Run(WithSlicing(text, "\n1 1 0 0 0\n", "\n1 4 0 1 0\n"), 200, 200, 0, error))
        << error.toStdString();
    const double dz = whole.doc->Simulation()->mSliceThickness;
    EXPECT_NEAR(halves.doc->Simulation()->mSliceThickness, dz / 2, 1e-4);
    int strong = 0;
    for (int h = -3; h <= 3; ++h) {
        for (int k = -3; k <= 3; ++k) {
            const double a = std::abs(whole.At(0, {h, k}));
            if (a < 0.1)
                continue;
            ++strong;
            EXPECT_NEAR(std::abs(halves.At(0, {h, k})), a, 0.01 * a) << "beam (" << h << "," << k << ")";
        }
    }
    EXPECT_GE(strong, 3);
}

} // namespace
