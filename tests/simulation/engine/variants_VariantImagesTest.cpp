// Frozen-phonon and incoherent image series of a simulation: the series
// shape (every thickness x focus, also for an end thickness off the grid),
// thread-count independence, the tilt disc, intensity conservation and the
// incoherent sum of one sample against the normal image series.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cmath>

#include "crystal/model/TCrystal.h"
#include "crystal/model/TStructureFileRecord.h"
#include "image/FFTPlans.h"
#include "microscope/TMicroscope.h"
#include "simulation/engine/LensModel.h"
#include "simulation/engine/SimulationImaging.h"
#include "simulation/engine/SimulationResultFile.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/engine/TSpecimen.h"
#include "simulation/engine/variants/IncoherentImages.h"
#include "simulation/engine/variants/VariantRun.h"

namespace {

struct VariantFixture {
    TCrystal crystal;
    TStructureFileRecord record;
    std::unique_ptr<TSpecimen> specimen;
    TMicroscope microscope;
    QTemporaryDir dir;
    std::unique_ptr<TSimulation> sim;

    VariantFixture()
    {
        SetFFTPlanningRigor(FFTRigor::Estimate);
        record.gMax = 2;
        record.slicesPerCell = 1;
        record.thicknessStart = 8;
        record.thicknessEnd = 20;  // off the 8 A grid: outputs at 8 and 16 A
        record.thicknessIncrement = 8;
        specimen = std::make_unique<TSpecimen>(&crystal, record);
        microscope.focus = -400;
        microscope.focusEnd = -600;
        microscope.focusIncrement = -200;
        sim = std::make_unique<TSimulation>(nullptr, specimen.get(), &microscope, kStateParameters, true, false);
        sim->SetDocumentPath(dir.filePath("copper.at"));
        sim->mRunControl.threads = 2;
        sim->mVariantRun = std::make_shared<TVariantRun>();
    }
    double Mean(const TArray& a) const
    {
        double s = 0;
        for (int i = 0; i < a.Count(); ++i)
            s += a.Data()[i];
        return s / a.Count();
    }
};

} // namespace

TEST(IncoherentImages, TiltDiscCounts)
{
    const struct {
        int radius;
        std::size_t points;
    } cases[] = {{0, 1}, {1, 1}, {2, 13}, {7, 149}};
    for (const auto& c : cases)
        EXPECT_EQ(IncoherentTiltDisc(c.radius).size(), c.points) << "N = " << c.radius;
    // v outer, w inner, both increasing.
    const auto disc = IncoherentTiltDisc(2);
    EXPECT_EQ(disc.front().v, -2);
    EXPECT_EQ(disc.front().w, 0);
    EXPECT_EQ(disc[1].v, -1);
    EXPECT_EQ(disc[1].w, -1);
}

TEST(IncoherentImages, SumIsThreadIndependentAndConservesACentralBeam)
{
    const int w = 16, h = 16;
    TLensModel lens;
    lens.lambda = 0.0197;
    lens.focus = -300;
    lens.cs = 1.2e7;
    lens.apertureOuter = 10;
    lens.grid.aStar = lens.grid.bStar = 1.0 / 8.0;
    TBeamList beams;
    const int hk[][2] = {{0, 0}, {1, 0}, {0, 1}, {-1, 1}, {2, -1}};
    for (auto& b : hk) {
        beams.h.push_back(b[0]);
        beams.k.push_back(b[1]);
        beams.c.push_back(b[0] == 0 && b[1] == 0 ? std::complex<double>(0.8, 0.1) : std::complex<double>(0.1, -0.2));
    }
    std::mt19937_64 rng(5);
    const auto samples = IncoherentSamples(3, 4, 1e-3, lens.lambda, 30.0, 90.0, 1.0 / 8, 1.0 / 8, rng);
    ASSERT_EQ(samples.size(), 29u * 4u);
    EXPECT_EQ(samples[0].focusOffset, 0.0);  // the first focus sample is the nominal focus
    EXPECT_NE(samples[1].focusOffset, 0.0);
    TArray one(1, 1, TArray::kReal), three(1, 1, TArray::kReal);
    QString error;
    ASSERT_TRUE(IncoherentImage(beams, lens, w, h, samples, 1, nullptr, one, error)) << error.toStdString();
    ASSERT_TRUE(IncoherentImage(beams, lens, w, h, samples, 3, nullptr, three, error)) << error.toStdString();
    ASSERT_EQ(one.Count(), w * h);
    for (int i = 0; i < one.Count(); ++i)
        ASSERT_EQ(one.Data()[i], three.Data()[i]) << i;
    // Tilts spread the contrast, but the mean is the beams' total intensity (Parseval).
    double mean = 0, total = 0;
    for (int i = 0; i < one.Count(); ++i)
        mean += one.Data()[i];
    for (auto c : beams.c)
        total += std::norm(c);
    EXPECT_NEAR(mean / one.Count(), total, 1e-4);

    // The central beam alone gives |c|^2 everywhere, whatever the tilt and focus.
    TBeamList central;
    central.h = {0};
    central.k = {0};
    central.c = {std::complex<double>(0.6, -0.3)};
    ASSERT_TRUE(IncoherentImage(central, lens, w, h, samples, 2, nullptr, one, error));
    for (int i = 0; i < one.Count(); ++i)
        ASSERT_NEAR(one.Data()[i], 0.45, 1e-5);

    std::atomic<bool> stop{true};
    EXPECT_FALSE(IncoherentImage(beams, lens, w, h, samples, 2, &stop, one, error));
    EXPECT_EQ(error, "Calculation Canceled");
}

TEST(VariantImages, FrozenPhononSeriesCoversEveryThicknessAndFocus)
{
    VariantFixture f;
    TVariantRun& run = *f.sim->mVariantRun;
    run.phonons.configurations = 3;
    run.phonons.seed = 11;
    run.phonons.showAveragePotential = true;
    run.phonons.showExitWaves = true;
    std::vector<std::uint64_t> shown;
    f.sim->mRunControl.showResults = [&](std::uint64_t c) { shown.push_back(c); };
    bool handled = false;
    QString error;
    ASSERT_TRUE(f.sim->RunCommand('phni', &handled, error)) << error.toStdString();
    EXPECT_TRUE(handled);
    EXPECT_EQ(shown, std::vector<std::uint64_t>{'phni'});
    EXPECT_EQ(f.sim->CalculationState(), kStateParameters);  // no result file is touched

    // Two output thicknesses x two focus values, thickness-major, after the
    // configurations' average potentials.
    const auto& images = run.output.images;
    ASSERT_EQ(images.size(), 3u + 4u);
    EXPECT_EQ(images[0].name, "Average Potential for onfiguration 1");
    for (int i = 0; i < 4; ++i) {
        const TVariantImage& image = images[std::size_t(3 + i)];
        EXPECT_EQ(image.name, QStringLiteral("Image %1").arg(i + 1));
        ASSERT_EQ(image.array.Width(), f.sim->mSamplingWidth);
        // No absorption: the mean intensity stays near that of the plane wave.
        EXPECT_GT(f.Mean(image.array), 0.5);
        EXPECT_LT(f.Mean(image.array), 1.01);
    }
    ASSERT_EQ(run.output.stacks.size(), 2u);  // one exit-wave stack per output thickness
    EXPECT_EQ(run.output.stacks[1].name, "Exit Waves Thickness 2");
    EXPECT_EQ(run.output.stacks[1].images.size(), 3u);

    // The same seed gives the same averages with another thread count.
    std::vector<float> first(images[3].array.Data(), images[3].array.Data() + images[3].array.Count());
    f.sim->mRunControl.threads = 1;
    run.phonons.showAveragePotential = run.phonons.showExitWaves = false;
    ASSERT_TRUE(f.sim->RunCommand('phni', &handled, error)) << error.toStdString();
    ASSERT_EQ(run.output.images.size(), 4u);
    std::vector<float> again(images[0].array.Data(), images[0].array.Data() + images[0].array.Count());
    EXPECT_EQ(first, again);

    run.phonons.configurations = 0;
    EXPECT_FALSE(f.sim->RunCommand('phni', &handled, error));
    EXPECT_EQ(error, "Number of configurations cannot be 0");
    EXPECT_TRUE(run.output.images.empty());
    std::atomic<bool> stop{true};
    f.sim->mRunControl.stop = &stop;
    run.phonons.configurations = 2;
    EXPECT_FALSE(f.sim->RunCommand('phni', &handled, error));
    EXPECT_EQ(error, "Calculation Canceled");
}

TEST(VariantImages, IncoherentSeriesMakesMissingStepsThenMatchesTheNormalImages)
{
    VariantFixture f;
    TVariantRun& run = *f.sim->mVariantRun;
    run.incoherent.beamPoints = 1;
    run.incoherent.focusPoints = 1;
    run.incoherent.repeatX = 3;
    bool handled = false, enabled = false;
    QString error;
    EXPECT_TRUE(f.sim->GetCommandStatus('ichi', &enabled, nullptr));
    EXPECT_TRUE(enabled);
    // The first run makes the potentials and exit waves and shows nothing.
    std::vector<std::uint64_t> shown;
    f.sim->mRunControl.showResults = [&](std::uint64_t c) { shown.push_back(c); };
    ASSERT_TRUE(f.sim->RunCommand('ichi', &handled, error)) << error.toStdString();
    EXPECT_EQ(f.sim->CalculationState(), kStateParameters | kStatePotentials | kStateExitWaves);
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(run.output.images.empty());

    ASSERT_TRUE(f.sim->RunCommand('ichi', &handled, error)) << error.toStdString();
    EXPECT_EQ(shown, std::vector<std::uint64_t>{'ichi'});
    ASSERT_EQ(run.output.images.size(), 4u);
    EXPECT_EQ(run.output.images[3].name, "Image 4");
    EXPECT_EQ(run.output.images[3].repeatX, 3);

    // One tilt and one focus sample keep both envelopes: the normal
    // strong-central-beam images of the same exit waves.
    ASSERT_TRUE(f.sim->ComputeImages(error)) << error.toStdString();
    TResultFileContents normal;
    ASSERT_TRUE(ReadResultFileItems(f.sim->ResultFilePath(".iout"), normal, error)) << error.toStdString();
    ASSERT_EQ(normal.items.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        const TArray& a = run.output.images[i].array;
        const TArray& b = normal.items[i];
        ASSERT_EQ(a.Count(), b.Count());
        for (int p = 0; p < a.Count(); ++p)
            ASSERT_NEAR(a.Data()[p], b.Data()[p], 1e-4) << "image " << i << " pixel " << p;
    }

    // Tilts over a divergence blur the contrast, and the mean stays.
    f.microscope.divergence = 2e-3f;
    run.incoherent.beamPoints = 3;
    ASSERT_TRUE(f.sim->RunCommand('ichi', &handled, error)) << error.toStdString();
    const TArray& blurred = run.output.images[0].array;
    auto range = [](const TArray& a) {
        float lo = a.Data()[0], hi = lo;
        for (int p = 0; p < a.Count(); ++p) {
            lo = std::min(lo, a.Data()[p]);
            hi = std::max(hi, a.Data()[p]);
        }
        return hi - lo;
    };
    EXPECT_LT(range(blurred), range(normal.items[0]));
    EXPECT_NEAR(f.Mean(blurred), f.Mean(normal.items[0]), 0.05);

    run.incoherent.beamPoints = 0;
    EXPECT_FALSE(f.sim->RunCommand('ichi', &handled, error));
}
