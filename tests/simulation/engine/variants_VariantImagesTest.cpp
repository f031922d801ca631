// Frozen-phonon and incoherent image series of a simulation: the series
// shape (every thickness x focus, also for an end thickness off the grid),
// thread-count independence, the tilt disc, intensity conservation, the
// incoherent sum of one sample against the normal image series, and the
// phase plate that moves with the tilt.
#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <atomic>
#include <cmath>
#include <mutex>

#include "core/numerics/Random.h"
#include "crystal/model/TCrystal.h"
#include "crystal/model/TStructureFileRecord.h"
#include "image/FFTPlans.h"
#include "microscope/PhasePlateImage.h"
#include "microscope/TMicroscope.h"
#include "simulation/engine/LensImages.h"
#include "simulation/engine/LensModel.h"
#include "simulation/engine/LiveImage.h"
#include "simulation/engine/SimulationImaging.h"
#include "simulation/engine/SimulationResultFile.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/engine/TSpecimen.h"
#include "simulation/engine/variants/IncoherentImages.h"
#include "simulation/engine/variants/SimulationPhasePlate.h"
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

// The focus samples after the first add the spread times the x component of a
// Gaussian displacement of width 1: a length |g| with g normal of standard
// deviation 1/sqrt(ln 2), in a direction uniform in angle. So their standard
// deviation is spread / sqrt(2 ln 2) (about 0.85 spread: that of the focus
// distribution behind the temporal envelope), and their kurtosis
// <g^4><cos^4> / (<g^2><cos^2>)^2 = (3 * 3/8) / (1/2)^2 = 4.5, not a normal 3.
TEST(IncoherentImages, FocusSamplesFollowTheGaussianDisplacement)
{
    SeedRan1(31);
    ForgetStoredGaussianDeviates();
    const int focusPoints = 40001;
    const double spread = 30.0;
    const auto samples = IncoherentSamples(1, focusPoints, 0.0, 0.0197, spread, 90.0, 0.125, 0.125);
    ASSERT_EQ(samples.size(), std::size_t(focusPoints));
    EXPECT_EQ(samples[0].focusOffset, 0.0);
    double m1 = 0, m2 = 0, m4 = 0;
    const int n = focusPoints - 1;
    for (int i = 1; i <= n; ++i)
        m1 += samples[std::size_t(i)].focusOffset / spread;
    m1 /= n;
    for (int i = 1; i <= n; ++i) {
        const double d = samples[std::size_t(i)].focusOffset / spread - m1;
        m2 += d * d;
        m4 += d * d * d * d;
    }
    m2 /= n;
    m4 /= n;
    const double sigma = 1.0 / std::sqrt(2.0 * std::log(2.0));
    EXPECT_NEAR(m1, 0.0, 0.015);
    EXPECT_NEAR(std::sqrt(m2), sigma, 0.015);
    EXPECT_NEAR(m4 / (m2 * m2), 4.5, 0.4);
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
    SeedRan1(5);
    const auto samples = IncoherentSamples(3, 4, 1e-3, lens.lambda, 30.0, 90.0, 1.0 / 8, 1.0 / 8);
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
    // Each configuration reports its slices and its images.
    QStringList log;
    f.sim->mRunControl.log = [&log](const QString& line) { log << line; };
    ASSERT_TRUE(f.sim->RunCommand('phni', &handled, error)) << error.toStdString();
    f.sim->mRunControl.log = nullptr;
    const QStringList slices = log.filter(QStringLiteral("MSLICE["));
    ASSERT_FALSE(slices.isEmpty());
    const int perRun = slices.first().section(' ', -1).toInt();
    EXPECT_EQ(slices.size(), 3 * perRun);
    EXPECT_TRUE(slices.contains(QStringLiteral("MSLICE[3]: slice #%1 of %1").arg(perRun)));
    const QStringList made = log.filter(QStringLiteral(" - Calc. image #"));
    EXPECT_EQ(made.size(), 3 * 4);
    EXPECT_TRUE(made.contains(QStringLiteral("Config #2 - Calc. image #4 of 4")));
    EXPECT_EQ(log.last(), QStringLiteral("IDLE"));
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
    ASSERT_TRUE(f.sim->CalculateImages(error)) << error.toStdString();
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

namespace {

// The incoherent settings (one focus sample), the exit waves made by a first 'ichi'.
TVariantRun& IncoherentRunWithExitWaves(VariantFixture& f, int beamPoints)
{
    TVariantRun& run = *f.sim->mVariantRun;
    run.incoherent.beamPoints = beamPoints;
    run.incoherent.focusPoints = 1;
    bool handled = false;
    QString error;
    EXPECT_TRUE(f.sim->RunCommand('ichi', &handled, error)) << error.toStdString();
    return run;
}

} // namespace

// Each image of the series sums focus samples drawn for it alone: the
// second image is the average over the second draw after the seed, not a
// reuse of the first image's offsets.
TEST(VariantImages, IncoherentImagesDrawTheirOwnFocusSamples)
{
    VariantFixture f;
    TVariantRun& run = IncoherentRunWithExitWaves(f, 1);
    f.microscope.focusSpread = 60.0f;
    run.incoherent.focusPoints = 3;
    run.incoherent.seed = 17;
    bool handled = false;
    QString error;
    ASSERT_TRUE(f.sim->RunCommand('ichi', &handled, error)) << error.toStdString();
    ASSERT_EQ(run.output.images.size(), 4u);

    TResultFileReader reader;
    ASSERT_TRUE(reader.Open(f.sim->ResultFilePath(".mout"), f.sim->ResultExpectation(), true, error));
    TArray wave(1, 1, TArray::kComplex);
    ASSERT_TRUE(reader.ReadItem(0, wave, error)) << error.toStdString();
    wave.FFT();
    SeedRan1(std::int32_t(17 % 2147483646u) + 1);
    ForgetStoredGaussianDeviates();
    const TSpecimen& cell = *f.specimen;
    auto draw = [&] {
        return IncoherentSamples(1, 3, f.microscope.divergence, f.sim->LensModel(f.sim->mFocusStart).lambda,
                                 f.microscope.focusSpread, cell.GetCellAngle(), cell.aStar, cell.bStar);
    };
    const auto first = draw(), second = draw();
    ASSERT_NE(first[1].focusOffset, second[1].focusOffset);
    const float focus = f.sim->FocusValues()[1];
    TArray own(1, 1, TArray::kReal), reused(1, 1, TArray::kReal);
    ASSERT_TRUE(CalculateTiltAveragedImage(*f.sim, wave, focus, 1, 3, second, own, error)) << error.toStdString();
    ASSERT_TRUE(CalculateTiltAveragedImage(*f.sim, wave, focus, 1, 3, first, reused, error));
    const TArray& shown = run.output.images[1].array;
    ASSERT_EQ(shown.Count(), own.Count());
    double offOwn = 0, offReused = 0;
    for (int p = 0; p < shown.Count(); ++p) {
        offOwn = std::max(offOwn, double(std::fabs(shown.Data()[p] - own.Data()[p])));
        offReused = std::max(offReused, double(std::fabs(shown.Data()[p] - reused.Data()[p])));
    }
    EXPECT_LT(offOwn, 1e-5);
    EXPECT_GT(offReused, 1e-4);
}

// The tilts of the sum are the optic-axis centre itself: with one tilt at
// (0, 0) the user's centre plays no part, and the images are the normal ones
// of a centred optic axis, not those of the user's centre.
TEST(VariantImages, IncoherentTiltsReplaceTheUsersOpticAxisCentre)
{
    VariantFixture f;
    TVariantRun& run = IncoherentRunWithExitWaves(f, 1);
    bool handled = false;
    QString error;
    auto normalImages = [&](double h0, double k0) {
        f.microscope.opticAxisHK[0] = h0;
        f.microscope.opticAxisHK[1] = k0;
        TResultFileContents images;
        EXPECT_TRUE(f.sim->CalculateImages(error)) << error.toStdString();
        EXPECT_TRUE(ReadResultFileItems(f.sim->ResultFilePath(".iout"), images, error)) << error.toStdString();
        return images;
    };
    const TResultFileContents centred = normalImages(0, 0);
    const TResultFileContents offCentre = normalImages(1.5, -0.5);
    ASSERT_TRUE(f.sim->RunCommand('ichi', &handled, error)) << error.toStdString();
    ASSERT_EQ(run.output.images.size(), centred.items.size());
    ASSERT_EQ(offCentre.items.size(), centred.items.size());
    double fromCentred = 0, fromOffCentre = 0;
    for (std::size_t i = 0; i < centred.items.size(); ++i) {
        const TArray& a = run.output.images[i].array;
        ASSERT_EQ(a.Count(), centred.items[i].Count());
        for (int p = 0; p < a.Count(); ++p) {
            fromCentred = std::max(fromCentred, double(std::fabs(a.Data()[p] - centred.items[i].Data()[p])));
            fromOffCentre = std::max(fromOffCentre, double(std::fabs(a.Data()[p] - offCentre.items[i].Data()[p])));
        }
    }
    EXPECT_LT(fromCentred, 1e-4);
    EXPECT_GT(fromOffCentre, 1e-2) << "the user's centre must change the normal images for this test to tell";
}

// Each image is handed over as it is made; an exit wave that cannot be read
// skips its thickness (the images keep counting as shown), and a stop keeps
// the images made before it.
TEST(VariantImages, IncoherentImagesAreHandedOverAsMadeSkipUnreadableWavesAndStayOnStop)
{
    VariantFixture f;
    TVariantRun& run = IncoherentRunWithExitWaves(f, 2);
    bool handled = false;
    QString error;
    QStringList log;
    int handedOver = 0;
    std::size_t seen = 0;
    f.sim->mRunControl.log = [&log](const QString& line) { log << line; };
    f.sim->mRunControl.partialResults = [&](std::uint64_t code) {
        EXPECT_EQ(code, std::uint64_t('ichi'));
        ++handedOver;
        const std::lock_guard<std::mutex> hold(run.outputLock);
        EXPECT_EQ(run.output.images.size(), seen + 1) << "one image at a time";
        seen = run.output.images.size();
    };

    // The second thickness's wave is cut off the end of the file.
    QFile mout(f.sim->ResultFilePath(".mout"));
    const qint64 record = qint64(f.sim->mSamplingWidth) * f.sim->mSamplingHeight * 8;
    ASSERT_TRUE(mout.resize(mout.size() - record));
    ASSERT_TRUE(f.sim->RunCommand('ichi', &handled, error)) << error.toStdString();
    ASSERT_EQ(run.output.images.size(), 2u);  // two focus values of the first thickness
    EXPECT_EQ(run.output.images[1].name, "Image 2");
    EXPECT_EQ(handedOver, 2);
    EXPECT_EQ(log.filter(QStringLiteral("Reading File...")).size(), 2);
    EXPECT_EQ(log.filter(QStringLiteral("could not be read")).size(), 1);
    EXPECT_EQ(log.back(), QStringLiteral("IDLE"));
    // Each image names its tilts and, under each tilt, its focus samples.
    const QStringList tiltLines = log.filter(QStringLiteral("IMAGE:Tilt "));
    ASSERT_FALSE(tiltLines.isEmpty());
    const int tilts = tiltLines.first().section(' ', 3, 3).toInt();
    EXPECT_GT(tilts, 1);
    EXPECT_EQ(tiltLines.first(), QStringLiteral("IMAGE:Tilt 1 of %1 image #1 of 4").arg(tilts));
    EXPECT_EQ(tiltLines.at(1), QStringLiteral("IMAGE:Tilt 1(%1), Focus 1(1),  Image #1 of 4").arg(tilts));
    EXPECT_EQ(tiltLines.last(), QStringLiteral("IMAGE:Tilt %1(%1), Focus 1(1),  Image #2 of 4").arg(tilts));
    EXPECT_EQ(tiltLines.size(), 2 * tilts * 2);

    // Stop once the first image is made: it stays, the run says why it ended.
    std::atomic<bool> stop{false};
    f.sim->mRunControl.stop = &stop;
    f.sim->mRunControl.progress = [&stop](int done, int) {
        if (done == 1)
            stop = true;
    };
    handedOver = 0;
    seen = 0;
    log.clear();
    EXPECT_FALSE(f.sim->RunCommand('ichi', &handled, error));
    EXPECT_EQ(error, QStringLiteral("Calculation Canceled"));
    ASSERT_EQ(run.output.images.size(), 1u);
    EXPECT_EQ(run.output.images[0].name, "Image 1");
    EXPECT_EQ(handedOver, 1);
    EXPECT_EQ(log.back(), QStringLiteral("IDLE"));
}

// The plate of the sum: centred, it is the plate the live image multiplies in
// (Fourier order); a centre moved by one sample along x moves every value by
// one column.
TEST(IncoherentImages, PhasePlateMovesWithTheTilt)
{
    TPhasePlate plate(0.5f, 0.12f, 0.23f, 1, 0.02f);  // no sample on an edge
    const int w = 32, h = 16;
    const double du = 0.05, dv = 0.07;
    std::unique_ptr<TArray> centred = CreatePhasePlateImage(w, h, float(du), float(dv), 90.0f, plate);
    ASSERT_TRUE(centred);
    centred->ConvertToReciprocalSpaceStorage();
    TArray ours(1, 1, TArray::kReal), moved(1, 1, TArray::kReal);
    ASSERT_TRUE(SimulationPhasePlate(w, h, du, dv, 90.0f, plate, 0, 0, ours));
    ASSERT_TRUE(ours.IsComplex());
    for (int p = 0; p < 2 * w * h; ++p)
        ASSERT_EQ(ours.Data()[p], centred->Data()[p]) << p;
    EXPECT_FLOAT_EQ(ours.AtWrapped(0, 0)[1], 1.0f);  // exp(+i pi / 2) at the centre

    ASSERT_TRUE(SimulationPhasePlate(w, h, du, dv, 90.0f, plate, 3 * du, -2 * dv, moved));
    for (int j = -h / 2; j < h / 2 - 2; ++j)  // the plate is not periodic: samples that stay on the grid
        for (int i = -w / 2 + 3; i < w / 2; ++i) {
            const float* a = moved.AtWrapped(i, j);
            const float* b = ours.AtWrapped(i - 3, j + 2);
            ASSERT_NEAR(a[0], b[0], 1e-6) << i << " " << j;
            ASSERT_NEAR(a[1], b[1], 1e-6) << i << " " << j;
        }

    // The plate centre of a tilt is its optic axis in 1/A.
    const TIncoherentSample s = TiltSample(TTiltPoint{2, -1}, 0.01, 90.0, 0.25, 0.5);
    EXPECT_NEAR(s.plateX, 0.02, 1e-12);
    EXPECT_NEAR(s.plateY, -0.01, 1e-12);
    EXPECT_NEAR(s.plateX, s.h0 * 0.25, 1e-12);
    EXPECT_NEAR(s.plateY, s.k0 * 0.5, 1e-12);
}

// With an active plate, one tilt and one focus sample give the ordinary
// (live) image with that plate, which differs from the image without it; an
// inactive plate is not applied; tilts over a divergence give the same sum
// for any thread count.
TEST(VariantImages, IncoherentSeriesAppliesTheActivePhasePlate)
{
    VariantFixture f;
    TVariantRun& run = *f.sim->mVariantRun;
    run.incoherent.beamPoints = 1;
    run.incoherent.focusPoints = 1;
    bool handled = false;
    QString error;
    ASSERT_TRUE(f.sim->RunCommand('ichi', &handled, error)) << error.toStdString();  // exit waves
    ASSERT_TRUE(f.sim->RunCommand('ichi', &handled, error)) << error.toStdString();
    std::vector<TArray> plain;
    for (const TVariantImage& image : run.output.images)
        plain.push_back(image.array);
    ASSERT_EQ(plain.size(), 4u);

    // A Zernike plate: a quarter wave on the central beam alone.
    f.microscope.phasePlate = std::make_unique<TPhasePlate>(0.5f, 0.05f, 0.05f, 0, 0.0f);
    ASSERT_TRUE(f.sim->RunCommand('ichi', &handled, error)) << error.toStdString();
    ASSERT_EQ(run.output.images.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        const TArray& withPlate = run.output.images[std::size_t(i)].array;
        TLiveImage live;
        live.SetThreads(2);
        ASSERT_TRUE(live.Prepare(*f.sim, TLiveSource{kRecordImage, i + 1, 0, kLiveImage}, error)) << error.toStdString();
        ASSERT_EQ(live.Result().Count(), withPlate.Count());
        double change = 0, peak = 0;
        for (int p = 0; p < withPlate.Count(); ++p) {
            ASSERT_NEAR(withPlate.Data()[p], live.Result().Data()[p], 1e-5) << "image " << i << " pixel " << p;
            change = std::max(change, double(std::abs(withPlate.Data()[p] - plain[std::size_t(i)].Data()[p])));
            peak = std::max(peak, double(std::abs(plain[std::size_t(i)].Data()[p])));
        }
        EXPECT_GT(change, 0.01 * peak) << "image " << i;  // the plate shows
    }

    f.microscope.phasePlate->active = false;
    ASSERT_TRUE(f.sim->RunCommand('ichi', &handled, error)) << error.toStdString();
    for (int i = 0; i < 4; ++i)
        for (int p = 0; p < plain[0].Count(); ++p)
            ASSERT_EQ(run.output.images[std::size_t(i)].array.Data()[p], plain[std::size_t(i)].Data()[p]);

    f.microscope.phasePlate->active = true;
    f.microscope.divergence = 2e-3f;
    run.incoherent.beamPoints = 3;
    run.incoherent.focusPoints = 2;
    run.incoherent.seed = 17;
    ASSERT_TRUE(f.sim->RunCommand('ichi', &handled, error)) << error.toStdString();
    const TArray first = run.output.images[0].array;
    f.sim->mRunControl.threads = 3;
    ASSERT_TRUE(f.sim->RunCommand('ichi', &handled, error)) << error.toStdString();
    for (int p = 0; p < first.Count(); ++p)
        ASSERT_EQ(run.output.images[0].array.Data()[p], first.Data()[p]) << p;
}

// The image series with an active plate averages each image over the tilts
// the plate follows: without divergence the single untilted image, the live
// image with the plate (and the intensity of the image-plane wave with the
// plate); with divergence the incoherent sum of the 7-point disc (149 tilts)
// and one focus sample.
TEST(VariantImages, ImageSeriesWithAnActivePlateIsTiltAveraged)
{
    VariantFixture f;
    f.microscope.divergence = 0;
    TVariantRun& run = *f.sim->mVariantRun;
    bool handled = false;
    QString error;
    ASSERT_TRUE(f.sim->RunCommand('ichi', &handled, error)) << error.toStdString();  // exit waves
    f.microscope.phasePlate = std::make_unique<TPhasePlate>(0.5f, 0.05f, 0.05f, 0, 0.0f);
    QStringList log;
    f.sim->mRunControl.log = [&log](const QString& line) { log << line; };
    ASSERT_TRUE(f.sim->CalculateImages(error)) << error.toStdString();
    f.sim->mRunControl.log = nullptr;
    // Without divergence each image is its one tilt, and says so.
    EXPECT_EQ(log.filter(QStringLiteral("IMAGE:Tilt ")),
              QStringList({"IMAGE:Tilt 1 of 1 image #1 of 4", "IMAGE:Tilt 1 of 1 image #2 of 4",
                           "IMAGE:Tilt 1 of 1 image #3 of 4", "IMAGE:Tilt 1 of 1 image #4 of 4"}));
    EXPECT_EQ(log.last(), QStringLiteral("IDLE"));
    TResultFileContents series;
    ASSERT_TRUE(ReadResultFileItems(f.sim->ResultFilePath(".iout"), series, error)) << error.toStdString();
    ASSERT_EQ(series.items.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        TLiveImage live;
        ASSERT_TRUE(live.Prepare(*f.sim, TLiveSource{kRecordImage, i + 1, 0, kLiveImage}, error)) << error.toStdString();
        for (int p = 0; p < live.Result().Count(); ++p)
            ASSERT_NEAR(series.items[std::size_t(i)].Data()[p], live.Result().Data()[p], 1e-5) << i << " " << p;
    }
    // The image-plane waves take the plate centred: their intensities are these images.
    ASSERT_TRUE(f.sim->CalculateImagePlaneWaves(error)) << error.toStdString();
    TResultFileContents waves;
    ASSERT_TRUE(ReadResultFileItems(f.sim->ResultFilePath(".hout"), waves, error)) << error.toStdString();
    ASSERT_EQ(waves.items.size(), series.items.size());
    for (std::size_t i = 0; i < waves.items.size(); ++i)
        for (int p = 0; p < waves.items[i].Count(); ++p) {
            const float* v = waves.items[i].Data() + 2 * p;
            ASSERT_NEAR(v[0] * v[0] + v[1] * v[1], series.items[i].Data()[p], 1e-5) << i << " " << p;
        }

    f.microscope.divergence = 1e-3f;
    ASSERT_TRUE(f.sim->CalculateImages(error)) << error.toStdString();
    ASSERT_TRUE(ReadResultFileItems(f.sim->ResultFilePath(".iout"), series, error)) << error.toStdString();
    run.incoherent.beamPoints = 7;
    run.incoherent.focusPoints = 1;
    ASSERT_TRUE(f.sim->RunCommand('ichi', &handled, error)) << error.toStdString();
    ASSERT_EQ(run.output.images.size(), series.items.size());
    for (std::size_t i = 0; i < series.items.size(); ++i)
        for (int p = 0; p < series.items[i].Count(); ++p)
            ASSERT_NEAR(series.items[i].Data()[p], run.output.images[i].array.Data()[p], 1e-6) << i << " " << p;
}

// Frozen-phonon images form with the active phase plate: the image of one
// configuration is the lens image of its exit wave with the plate (the
// image-from-wave functions, another path), and differs from the image
// formed without the plate.
TEST(VariantImages, FrozenPhononImagesApplyTheActivePhasePlate)
{
    VariantFixture f;
    f.microscope.phasePlate = std::make_unique<TPhasePlate>(0.5f, 0.05f, 0.05f, 0, 0.0f);
    TVariantRun& run = *f.sim->mVariantRun;
    run.phonons.configurations = 1;
    run.phonons.seed = 5;
    run.phonons.showExitWaves = true;
    bool handled = false;
    QString error;
    ASSERT_TRUE(f.sim->RunCommand('phni', &handled, error)) << error.toStdString();
    ASSERT_EQ(run.output.images.size(), 4u);
    ASSERT_EQ(run.output.stacks.size(), 2u);
    ASSERT_EQ(run.output.stacks[0].images.size(), 1u);
    const TArray withPlate = run.output.images[0].array;  // first thickness, focus -400 A
    ASSERT_FLOAT_EQ(f.microscope.focus, -400.0f);
    ASSERT_EQ(f.sim->mSamplingWidth, f.sim->mSamplingHeight);
    const float sampling = float(1.0 / (f.specimen->aStar * f.sim->mSamplingWidth));
    TArray expected(1, 1, TArray::kReal);
    ASSERT_TRUE(CalculateImageFromWave(run.output.stacks[0].images[0].array, f.microscope, sampling, expected, true,
                                       error))
        << error.toStdString();
    ASSERT_EQ(expected.Count(), withPlate.Count());
    for (int p = 0; p < withPlate.Count(); ++p)
        ASSERT_NEAR(withPlate.Data()[p], expected.Data()[p], 1e-5) << p;

    f.microscope.phasePlate->active = false;
    ASSERT_TRUE(f.sim->RunCommand('phni', &handled, error)) << error.toStdString();
    double change = 0;
    for (int p = 0; p < withPlate.Count(); ++p)
        change = std::max(change, double(std::abs(run.output.images[0].array.Data()[p] - withPlate.Data()[p])));
    EXPECT_GT(change, 1e-3);
}
