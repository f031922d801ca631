// The integrated diffraction pattern: the tilt disc's radius and count, a
// pattern of the simulation over the disc its divergence gives, the g-max check,
// a stop that still shows the tilts summed,
// and a cell of several slices against the multislice exit wave.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <vector>
#include <cmath>
#include <complex>

#include "crystal/model/TCrystal.h"
#include "crystal/model/TStructureFileRecord.h"
#include "image/FFTPlans.h"
#include "microscope/TMicroscope.h"
#include "simulation/engine/SimulationProgress.h"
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

namespace {

// The progress dialog as the engine drives it: its titles and texts in order.
class TRecordedProgress final : public TSimulationProgressDisplay {
public:
    bool IsShown() const override { return true; }
    void Restart(const char* title, int) override { Title(title); }
    void Begin(const char* title, int) override { Title(title); }
    void Advance(int, bool show, const char* text) override
    {
        if (show && text && (shown.isEmpty() || shown.last() != QLatin1String(text)))
            shown << QString::fromLatin1(text);
    }
    void Close() override {}
    void Title(const char* title)
    {
        if (title)
            titles << QString::fromLatin1(title);
    }
    QStringList titles, shown;
};

} // namespace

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
    // Without a potential file the potentials are computed first and the pattern follows.
    TIntegratedPatternSettings& p0 = sim.mVariantRun->pattern;
    p0.thickness = sim.mThicknessEnd;
    p0.gMax = sim.mGMax;
    p0.width = p0.height = 16;
    p0.divergence = 8;
    // A g-max beyond the potentials' is refused by its own alert alone.
    p0.gMax = sim.mGMax * 2;
    EXPECT_FALSE(sim.RunCommand('indp', &handled, error));
    EXPECT_EQ(error, QStringLiteral("gmax is greater than gmax for the calculated potential. Set gmax in parameters "
                                    "to the desired value and rerun the potential calculation"));
    EXPECT_FALSE(QFile::exists(sim.ResultFilePath(".pout")));
    p0.gMax = sim.mGMax;
    QStringList log;
    sim.mRunControl.log = [&log](const QString& line) { log << line; };
    ASSERT_TRUE(sim.RunCommand('indp', &handled, error)) << error.toStdString();
    sim.mRunControl.log = nullptr;
    EXPECT_TRUE(QFile::exists(sim.ResultFilePath(".pout")));
    EXPECT_EQ(sim.mVariantRun->output.images.size(), 1u);
    // The potentials made for the pattern leave the calculation state alone.
    EXPECT_EQ(sim.CalculationState(), kStateParameters);
    // One line per finished row of the disc of tilts, the last at all of them.
    const int tilts = sim.mVariantRun->patternTilts;
    ASSERT_GT(tilts, 1);
    ASSERT_FALSE(log.isEmpty());
    EXPECT_EQ(log.last(), QStringLiteral("Computed %1 Tilts of %1\n").arg(tilts));
    EXPECT_EQ(log.filter(QStringLiteral("Computed ")).size(), 2 * IntegratedPatternRadius(16, 8, sim.mGMax,
                                                                                            sim.mWavelength) + 1);
    {
        // A potential file that is there but cannot be read is reported and left alone.
        QFile bad(sim.ResultFilePath(".pout"));
        ASSERT_TRUE(bad.open(QIODevice::WriteOnly | QIODevice::Truncate));
        bad.write("not a potential");
        bad.close();
        TSimulation fresh(nullptr, &specimen, &microscope, kStateParameters, true, false);
        fresh.SetDocumentPath(dir.filePath("copper.at"));
        fresh.mVariantRun = std::make_shared<TVariantRun>();
        fresh.mVariantRun->pattern = p0;
        EXPECT_FALSE(fresh.RunCommand('indp', &handled, error));
        EXPECT_EQ(error, QStringLiteral("Error calculating the Integrated Diffraction Pattern\nUnable to read the "
                                        "Potential File. Please calculate the projected potential"));
        ASSERT_TRUE(bad.open(QIODevice::ReadOnly));
        EXPECT_EQ(bad.readAll(), QByteArray("not a potential"));
    }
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
    TRecordedProgress progress;
    TSimulationProgressDisplay* const previous = SimulationProgressDisplay();
    SetSimulationProgressDisplay(&progress);
    const bool ran = sim.RunCommand('indp', &handled, error);
    SetSimulationProgressDisplay(previous);
    ASSERT_TRUE(ran) << error.toStdString();
    // The dialog says what it does before the first tilt is summed.
    EXPECT_TRUE(progress.titles.contains(QStringLiteral("Calculating Multislice Diffraction Image")));
    ASSERT_GE(progress.shown.size(), 3) << progress.shown.join('|').toStdString();
    EXPECT_EQ(progress.shown.mid(0, 2),
              (QStringList{QStringLiteral("Initializing..."), QStringLiteral("Calculating Patterns...")}))
        << progress.shown.join('|').toStdString();
    EXPECT_TRUE(progress.shown[2].startsWith(QLatin1String("Summing Over Tilts.. #"))) << progress.shown[2].toStdString();
    EXPECT_EQ(progress.shown.last(), QStringLiteral("Summing Over Tilts.. #%1 of %1  ").arg(sim.mVariantRun->patternTilts));
    float lambda = 0, sigma = 0;
    ElectronWavelengthAndSigma(microscope.voltage, &lambda, &sigma);
    const int v = IntegratedPatternRadius(64, 3, p.gMax, lambda);
    ASSERT_GT(v, 0);
    EXPECT_EQ(sim.mVariantRun->patternTilts, int(IntegratedPatternTilts(v, 0, 0, 1, 1, 1, 0, 1).size()));

    p.gMax = sim.mGMax * 2;
    EXPECT_FALSE(sim.RunCommand('indp', &handled, error));
    EXPECT_TRUE(error.contains("gmax is greater than gmax for the calculated potential"));

    // A stop while the tilts are summed still shows the pattern summed so far
    // and is no failure.
    p.gMax = sim.mGMax;
    p.width = p.height = 32;
    std::atomic<bool> stop{false};
    std::vector<std::uint64_t> shown;
    sim.mRunControl.stop = &stop;
    sim.mRunControl.showResults = [&](std::uint64_t code) { shown.push_back(code); };
    sim.mRunControl.log = [&](const QString& line) {
        if (line.startsWith(QLatin1String("Summing over")))
            stop = true;
    };
    EXPECT_TRUE(sim.RunCommand('indp', &handled, error)) << error.toStdString();
    ASSERT_EQ(sim.mVariantRun->output.images.size(), 1u);
    EXPECT_EQ(sim.mVariantRun->output.images[0].array.Width(), 32);
    EXPECT_EQ(shown, std::vector<std::uint64_t>{'indp'});
}

// A cell cut into two different slices (the copper atom in the first, the
// second empty): every tilt walks both, whole cells only, and the untilted
// pattern is the multislice exit wave's diffraction intensities.
TEST(IntegratedPattern, CellOfSeveralSlicesMatchesTheMultisliceExitWave)
{
    SetFFTPlanningRigor(FFTRigor::Estimate);
    TCrystal crystal;
    TStructureFileRecord record;
    record.gMax = 2;
    record.slicesPerCell = 2;
    record.subSlicing = 1;
    record.thicknessStart = record.thicknessEnd = 8;
    record.thicknessIncrement = 0;
    TSpecimen specimen(&crystal, record);
    TMicroscope microscope;
    QTemporaryDir dir;
    TSimulation sim(nullptr, &specimen, &microscope, kStateParameters, true, false);
    sim.SetDocumentPath(dir.filePath("copper.at"));
    sim.mRunControl.threads = 2;
    sim.mVariantRun = std::make_shared<TVariantRun>();
    bool handled = false;
    QString error;
    ASSERT_TRUE(sim.RunCommand('clpp', &handled, error)) << error.toStdString();
    ASSERT_EQ(sim.Potentials().slices.size(), 2u);
    ASSERT_NE(sim.Potentials().slices[0], sim.Potentials().slices[1]);
    ASSERT_FLOAT_EQ(sim.mGMax, 2.0f);
    ASSERT_FLOAT_EQ(sim.mSliceThickness, 2.0f);

    // 16 pattern samples over 2 e = 4 / A: one sample per a* = 1/4 A, so beam
    // (h, k) lies at column h + 8, row 8 - k.
    TIntegratedPatternSettings& p = sim.mVariantRun->pattern;
    p.gMax = 2;
    p.divergence = 0;
    p.width = p.height = 16;
    const struct {
        float thickness;  // asked for
        float walked;     // whole cells of it
    } cases[] = {{8, 8}, {6, 4}, {12, 12}};
    for (const auto& c : cases) {
        p.thickness = c.thickness;
        ASSERT_TRUE(sim.RunCommand('indp', &handled, error)) << error.toStdString();
        ASSERT_EQ(sim.mVariantRun->output.images.size(), 1u);
        const TArray& pattern = sim.mVariantRun->output.images[0].array;
        ASSERT_EQ(pattern.Width(), 16);
        TArray wave(1, 1, TArray::kComplex);
        ASSERT_TRUE(sim.ComputeExitWave(c.walked, wave, error)) << error.toStdString();
        wave.FFT();  // unnormalised, as the pattern holds it
        double peak = 0, worst = 0, scattered = 0;
        for (int k = -7; k <= 7; ++k)
            for (int h = -7; h <= 7; ++h)
                peak = std::max(peak, double(std::norm(std::complex<float>(wave.AtWrapped(h, k)[0], wave.AtWrapped(h, k)[1]))));
        for (int k = -7; k <= 7; ++k)
            for (int h = -7; h <= 7; ++h) {
                const float* v = wave.AtWrapped(h, k);
                const double expected = double(v[0]) * v[0] + double(v[1]) * v[1];
                worst = std::max(worst, std::abs(pattern.At(h + 8, 8 - k)[0] - expected));
                if (h != 0 || k != 0)
                    scattered += expected;
            }
        EXPECT_LT(worst, 1e-4 * peak) << "thickness " << c.thickness;
        EXPECT_GT(scattered, 1e-3 * peak) << "thickness " << c.thickness;  // the atom diffracts
    }

    p.thickness = 2;  // one slice: half a cell
    EXPECT_FALSE(sim.RunCommand('indp', &handled, error));
    EXPECT_TRUE(error.contains("holds no whole unit cell of 2 slices")) << error.toStdString();
}
