// Gerchberg-Saxton against a known exit wave: Gaussian phase atoms on a
// lattice, imaged at ten foci by a Fresnel propagation written in the test,
// with noise. The phase recovered is compared with the truth up to the
// constant phase no focal series can see.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <cmath>
#include <cstring>

#include "focalseries_SeriesTestSupport.h"
#include "image/CalibrationUnit.h"
#include "image/TImage.h"
#include "reconstruction/focalseries/GerchbergSaxton.h"
#include "reconstruction/focalseries/GerchbergSaxtonRun.h"
#include "stack/TImageStack.h"
#include "stack/TStackImage.h"

namespace gerchbergsaxtontest {

using namespace focalseriestestsupport;

struct TPhaseAgreement {
    double correlation = 0, rms = 0;
};

// The recovered wave's phase against the true one, after the best constant
// phase offset.
TPhaseAgreement Agreement(const TImage& wave, const std::vector<double>& truth)
{
    const auto* c = reinterpret_cast<const std::complex<float>*>(wave.GetData());
    std::complex<double> overlap = 0;
    for (std::size_t i = 0; i < truth.size(); ++i)
        overlap += std::complex<double>(c[i]) * std::polar(1.0, -truth[i]);
    const double offset = std::arg(overlap);
    std::vector<double> phase(truth.size());
    double sum2 = 0;
    for (std::size_t i = 0; i < truth.size(); ++i) {
        const double d = std::arg(std::complex<double>(c[i]) * std::polar(1.0, -truth[i] - offset));
        phase[i] = truth[i] + d;
        sum2 += d * d;
    }
    return {Correlation(phase, truth), std::sqrt(sum2 / truth.size())};
}

} // namespace gerchbergsaxtontest

using namespace gerchbergsaxtontest;

TEST(GerchbergSaxton, RecoversWeakAndStrongPhaseObjects)
{
    struct Case {
        const char* name;
        double peak;
        double maxRms; // 0: not checked
        int n;
        std::size_t firstCycle; // iterations the first cycle runs at least
    } cases[] = {{"weak", 0.3, 0.05, 64, 9},
                 {"strong", 1.2, 0.0, 64, 9},
                 // Rows and the comparison box not whole groups of four
                 // pixels; this series meets the fit threshold sooner.
                 {"weak, 66 pixels", 0.3, 0.05, 66, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const int n = c.n;
        const std::vector<double> phi = LatticePhase(n, 0.2, 3.2, 0.4, c.peak);
        TIERecord r = WriteSeries(dir.path(), PhaseWave(phi), n, 0.2, -2400, 20, 10, 0.005);
        TRecordingSink sink;
        TGSResult result;
        ASSERT_TRUE(GerchbergSaxtonReconstructExitWave(r, sink, result)) << sink.log.toStdString();
        ASSERT_TRUE(result.completed);
        ASSERT_NE(result.exitWave, nullptr);
        EXPECT_EQ(result.exitWave->GetName(), QStringLiteral("s__ExitWave"));
        EXPECT_TRUE(result.exitWave->IsComplex());
        EXPECT_NEAR(result.exitWave->XScale(), 0.2, 1e-6);
        const TPhaseAgreement a = Agreement(*result.exitWave, phi);
        EXPECT_GT(a.correlation, 0.95);
        if (c.maxRms > 0)
            EXPECT_LT(a.rms, c.maxRms);
        // Chi-square falls from cycle to cycle and within the first cycle.
        ASSERT_GE(sink.chis.size(), c.firstCycle);
        std::vector<float> lastOfCycle;
        for (std::size_t i = 0; i < sink.chis.size(); ++i)
            if (i + 1 == sink.chis.size() || sink.chis[i + 1].first != sink.chis[i].first + 1)
                lastOfCycle.push_back(sink.chis[i].second);
        for (std::size_t i = 1; i < c.firstCycle; ++i)
            EXPECT_LT(sink.chis[i].second, sink.chis[i - 1].second) << "iteration " << i + 1;
        for (std::size_t i = 1; i < lastOfCycle.size(); ++i)
            EXPECT_LE(lastOfCycle[i], lastOfCycle[i - 1]) << "cycle " << i + 1;
        EXPECT_EQ(r.imagesUsed, 10);
        // The parameter printout goes to its window, named beside the series;
        // the run writes no file of it.
        EXPECT_EQ(result.parameterPath, dir.filePath(QStringLiteral("s__Reconstruction.txt")));
        EXPECT_FALSE(QFile::exists(result.parameterPath));
        EXPECT_TRUE(result.parameterText.startsWith(QStringLiteral("Filepath:")));
    }
}

TEST(GerchbergSaxton, StopDuringTheCyclesStillGivesTheCurrentWave)
{
    QTemporaryDir dir;
    const int n = 32;
    const std::vector<double> phi = LatticePhase(n, 0.2, 3.2, 0.4, 0.3);
    TIERecord r = WriteSeries(dir.path(), PhaseWave(phi), n, 0.2, -2400, 20, 5, 0.0);
    struct TStopAfter : TRecordingSink {
        void ChiSquare(int i, float chi) override
        {
            TRecordingSink::ChiSquare(i, chi);
            if (chis.size() == 3)
                stop = true;
        }
    } sink;
    TGSResult result;
    ASSERT_TRUE(GerchbergSaxtonReconstructExitWave(r, sink, result));
    EXPECT_TRUE(result.stopped);
    EXPECT_EQ(sink.chis.size(), 3u);
    ASSERT_NE(result.exitWave, nullptr);
    EXPECT_TRUE(sink.log.contains(QStringLiteral("Canceled! Showing Current Exit Wave")));
    EXPECT_FALSE(sink.stop); // cleared for the next command
}

// A stop asked while the non-linear images are listed ("..1..2"): the note
// starts a line of its own, and the run still gives the current wave.
TEST(GerchbergSaxton, StopNoteDuringTheNonLinearImagesStartsALine)
{
    QTemporaryDir dir;
    const int n = 32;
    const std::vector<double> phi = LatticePhase(n, 0.2, 3.2, 0.4, 0.3);
    TIERecord r = WriteSeries(dir.path(), PhaseWave(phi), n, 0.2, -2400, 20, 4, 0.0);
    r.nonLinearImaging = true;
    struct TStopInTheList : TRecordingSink {
        void Log(const QString& text) override
        {
            TRecordingSink::Log(text);
            if (text == QStringLiteral("..1"))
                stop = true;
        }
    } sink;
    TGSResult result;
    ASSERT_TRUE(GerchbergSaxtonReconstructExitWave(r, sink, result)) << sink.log.toStdString();
    ASSERT_NE(result.exitWave, nullptr);
    EXPECT_TRUE(sink.log.contains(
        QStringLiteral("..1\nCancel Requested. Upon completion of Iteration, current Exit Wave will be shown\n")))
        << sink.log.toStdString();
}

// Aligned (measured) images: once the chi-square settles the cycle turns on
// its alignment check, and says so in the non-linear cycle as well.
TEST(GerchbergSaxton, NonLinearCycleAnnouncesItsAlignmentCheck)
{
    QTemporaryDir dir;
    const int n = 32;
    const std::vector<double> phi = LatticePhase(n, 0.2, 3.2, 0.4, 0.3);
    TIERecord r = WriteSeries(dir.path(), PhaseWave(phi), n, 0.2, -2400, 20, 4, 0.0);
    r.nonLinearImaging = true;
    r.imagesAreSimulated = false;
    r.alignImages = true;
    r.iterationsPerCycle = 4;
    r.changeInFitLimit = 1e6f; // every change counts as settled
    TRecordingSink sink;
    TGSResult result;
    ASSERT_TRUE(GerchbergSaxtonReconstructExitWave(r, sink, result)) << sink.log.toStdString();
    const int nonLinear = sink.log.indexOf(QStringLiteral("Starting Non-Linear Reconstruction Cycle"));
    ASSERT_GE(nonLinear, 0) << sink.log.toStdString();
    EXPECT_GT(sink.log.indexOf(QStringLiteral("\nChecking Alignment by comparing forward calculated images with the "
                                              "experiment...\n"),
                               nonLinear),
              nonLinear)
        << sink.log.mid(nonLinear).toStdString();
}

TEST(GerchbergSaxton, RefusesSeriesItCannotRead)
{
    QTemporaryDir dir;
    const int n = 16;
    TIERecord r = WriteSeries(dir.path(), PhaseWave(LatticePhase(n, 0.2, 3.2, 0.4, 0.3)), n, 0.2, -2400, 20, 4, 0.0);
    // More images than focus values: refused before anything is read.
    r.imageCount = 6;
    TRecordingSink sink;
    TGSResult result;
    EXPECT_FALSE(GerchbergSaxtonReconstructExitWave(r, sink, result));
    EXPECT_FALSE(sink.alerts.isEmpty());
    // A missing third file: the run names it and stops.
    r.imageCount = 4;
    r.AllocateImageArrays(4);
    QFile::remove(dir.filePath(QStringLiteral("s_003.raw")));
    TRecordingSink second;
    EXPECT_FALSE(GerchbergSaxtonReconstructExitWave(r, second, result));
    EXPECT_TRUE(second.log.contains(QStringLiteral("Canceled. Could not open file s_003.raw")));
    EXPECT_TRUE(second.log.contains(QStringLiteral("---- Canceled ----")));
}

TEST(GerchbergSaxton, ResultFilesStayInTheSeriesFolderAndAskBeforeReplacing)
{
    QTemporaryDir dir;
    const int n = 16;
    TIERecord r = WriteSeries(dir.path(), PhaseWave(LatticePhase(n, 0.2, 3.2, 0.4, 0.3)), n, 0.2, -2400, 20, 3, 0.0);
    r.numCycles = 1;
    r.iterationsPerCycle = 2;
    r.saveAlignedImages = true;
    {
        TRecordingSink sink;
        TGSResult result;
        ASSERT_TRUE(GerchbergSaxtonReconstructExitWave(r, sink, result));
        EXPECT_TRUE(sink.questions.filter(QStringLiteral("already exist")).isEmpty());
        for (const char* name : {"s__aligned_001.raw", "s__aligned_003.raw", "s__aligned_focii.txt"})
            EXPECT_TRUE(QFile::exists(dir.filePath(QLatin1String(name)))) << name;
    }
    {
        // A second run finds its files and keeps them when the user says no.
        QFile::resize(dir.filePath(QStringLiteral("s__aligned_focii.txt")), 0);
        TRecordingSink sink;
        sink.okAnswer = false;
        TGSResult result;
        ASSERT_TRUE(GerchbergSaxtonReconstructExitWave(r, sink, result));
        EXPECT_EQ(sink.questions.filter(QStringLiteral("already exist")).size(), 1);
        EXPECT_EQ(QFileInfo(dir.filePath(QStringLiteral("s__aligned_focii.txt"))).size(), 0);
    }
}

// A focus file that cannot be written is reported in the log only; the
// aligned images are saved all the same.
TEST(GerchbergSaxton, AFocusFileThatCannotBeWrittenIsOnlyLogged)
{
    QTemporaryDir dir;
    const int n = 16;
    TIERecord r = WriteSeries(dir.path(), PhaseWave(LatticePhase(n, 0.2, 3.2, 0.4, 0.3)), n, 0.2, -2400, 20, 3, 0.0);
    r.numCycles = 1;
    r.iterationsPerCycle = 2;
    r.saveAlignedImages = true;
    // A folder where the file should go.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("s__aligned_focii.txt")));
    TRecordingSink sink;
    TGSResult result;
    ASSERT_TRUE(GerchbergSaxtonReconstructExitWave(r, sink, result)) << sink.log.toStdString();
    EXPECT_TRUE(sink.log.contains(QStringLiteral("\nERROR: Trying to Save Foci File s__aligned_focii.txt\n")))
        << sink.log.toStdString();
    EXPECT_TRUE(sink.alerts.isEmpty()) << sink.alerts.join('\n').toStdString();
    for (const char* name : {"s__aligned_001.raw", "s__aligned_003.raw"})
        EXPECT_TRUE(QFile::exists(dir.filePath(QLatin1String(name)))) << name;
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("s__aligned_focii.txt"))).isDir());
}

// The average damping |T| of the series: 1 at the zero frequency (no
// envelope reaches it). As an image it is calibrated in 1/A when shown
// beside an undamped wave, and keeps its pixels when the wave was damped by
// it; as a graph it runs over k = j / (width x sampling).
TEST(GerchbergSaxton, AverageDampingShownAsImageOrGraph)
{
    struct Case {
        const char* name;
        bool postFilter, applyDamping, image;
        int unit; // of the image
    } cases[] = {{"shown, wave not damped", false, false, true, kUnitReciprocalAngstrom},
                 {"wave damped by it", true, true, true, kUnitPixels},
                 {"as a graph", false, false, false, 0}};
    const int n = 16;
    const double sampling = 0.2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        TIERecord r = WriteSeries(dir.path(), PhaseWave(LatticePhase(n, sampling, 3.2, 0.4, 0.3)), n, sampling, -2400,
                                  20, 3, 0.0);
        r.numCycles = 1;
        r.iterationsPerCycle = 2;
        r.postFilter = c.postFilter;
        r.postLowFrequencyFilter = false;
        r.applyCTFDamping = c.applyDamping;
        r.showAverageCTF = true;
        r.showAverage2DCTF = c.image;
        TRecordingSink sink;
        TGSResult result;
        ASSERT_TRUE(GerchbergSaxtonReconstructExitWave(r, sink, result)) << sink.log.toStdString();
        if (!c.image) {
            EXPECT_EQ(result.damping2D, nullptr);
            ASSERT_EQ(result.dampingX.size(), std::size_t(n / 2));
            EXPECT_NEAR(result.dampingX[1], 1.0 / (n * sampling), 1e-6);
            EXPECT_NEAR(result.dampingY[0], 1.0, 1e-5);
            continue;
        }
        ASSERT_NE(result.damping2D, nullptr);
        const TImage& d = *result.damping2D;
        EXPECT_EQ(d.GetName(), QStringLiteral("Average CTF Frequency Damping Function"));
        EXPECT_EQ(d.GetCalibrationUnit(), c.unit);
        if (c.unit == kUnitReciprocalAngstrom)
            EXPECT_NEAR(d.XScale(), 1.0 / (n * sampling), 1e-6);
        else
            EXPECT_FLOAT_EQ(d.XScale(), 1.0f);
        EXPECT_NEAR(d.GetPixelValue(n / 2, n / 2), 1.0, 1e-5) << "the zero frequency, centred";
    }
}

TEST(GerchbergSaxton, ABaseNameLeavingTheFolderWritesNoFiles)
{
    // The images are found through "../sub/", but no result file is written
    // under a name that could leave the series folder.
    QTemporaryDir dir;
    QDir(dir.path()).mkdir(QStringLiteral("sub"));
    const QString folder = dir.filePath(QStringLiteral("sub"));
    const int n = 16;
    TIERecord r = WriteSeries(folder, PhaseWave(LatticePhase(n, 0.2, 3.2, 0.4, 0.3)), n, 0.2, -2400, 20, 3, 0.0);
    r.baseName = QStringLiteral("../sub/s_");
    r.numCycles = 1;
    r.iterationsPerCycle = 2;
    r.saveAlignedImages = true;
    TRecordingSink sink;
    TGSResult result;
    ASSERT_TRUE(GerchbergSaxtonReconstructExitWave(r, sink, result)) << sink.log.toStdString();
    EXPECT_EQ(sink.alerts.size(), 1);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 3); // the series only
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 0);
}

TEST(GerchbergSaxton, AShownStackAsksForNoFilesAndGetsNoneNorAWarning)
{
    // The series as the stack of a simulation's images, named as such a stack is.
    QTemporaryDir dir;
    const int n = 16, count = 3;
    TIERecord r = WriteSeries(dir.path(), PhaseWave(LatticePhase(n, 0.2, 3.2, 0.4, 0.3)), n, 0.2, -2400, 20, count, 0.0);
    auto stack = std::make_unique<TImageStack>();
    for (int k = 0; k < count; ++k) {
        QFile f(dir.filePath(QStringLiteral("s_%1.raw").arg(k + 1, 3, 10, QLatin1Char('0'))));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        ASSERT_EQ(bytes.size(), qsizetype(sizeof(float)) * n * n);
        auto* image = new TStackImage(stack.get(), n, n, kPixelFloat32);
        std::memcpy(image->GetData(), bytes.constData(), std::size_t(bytes.size()));
        image->GetArray()->ResetCaches();
        ASSERT_TRUE(stack->Add(image));
        f.remove();
    }
    r.imageStack = std::move(stack);
    r.seriesInOneFile = true;
    r.firstNumber = 0;
    r.lastNumber = count - 1;
    r.folderPath.clear();
    r.baseName = QStringLiteral("A0 : Calculated Images");
    r.numCycles = 1;
    r.iterationsPerCycle = 2;
    // Where the run looks for a folder when the series has none.
    QSettings().setValue(QStringLiteral("images/opendirectory"), dir.path());
    TRecordingSink sink;
    TGSResult result;
    ASSERT_TRUE(GerchbergSaxtonReconstructExitWave(r, sink, result)) << sink.log.toStdString();
    ASSERT_NE(result.exitWave, nullptr);
    EXPECT_TRUE(sink.alerts.isEmpty()) << sink.alerts.join('\n').toStdString();
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty()) << QDir(dir.path()).entryList(QDir::Files).join(" ").toStdString();
    EXPECT_TRUE(result.parameterText.startsWith(QStringLiteral("Filepath:"))) << "kept for the log window";
    QSettings().remove(QStringLiteral("images/opendirectory"));
}

// The ways a run can start and replace amplitudes: from the true exit wave
// it stays at the truth; keeping the computed amplitudes for display
// changes nothing in the result; non-linear passes after the linear ones
// still give the phase.
TEST(GerchbergSaxton, StartingWaveKeptAmplitudesAndNonLinearPassesKeepTheResult)
{
    const int n = 64;
    const std::vector<double> phi = LatticePhase(n, 0.2, 3.2, 0.4, 0.3);
    const auto truth = PhaseWave(phi);
    auto run = [&](bool fromTruth, bool keep, bool nonLinear, TGSResult& result) {
        QTemporaryDir dir;
        TIERecord r = WriteSeries(dir.path(), truth, n, 0.2, -2400, 20, 10, 0.0);
        r.showImagePlaneWaveFunctions = keep;
        r.nonLinearImaging = nonLinear;
        if (fromTruth) {
            auto start = std::make_unique<TImage>(n, n, kPixelComplex32);
            auto* c = reinterpret_cast<std::complex<float>*>(start->GetData());
            for (std::size_t i = 0; i < truth.size(); ++i)
                c[i] = std::complex<float>(truth[i]);
            r.referenceExitWave = std::move(start);
            r.exitWaveChosen = true;
        }
        TRecordingSink sink;
        ASSERT_TRUE(GerchbergSaxtonReconstructExitWave(r, sink, result)) << sink.log.toStdString();
        ASSERT_NE(result.exitWave, nullptr);
    };
    {
        SCOPED_TRACE("from the true wave");
        TGSResult result;
        run(true, false, false, result);
        if (HasFailure())
            return;
        const TPhaseAgreement a = Agreement(*result.exitWave, phi);
        EXPECT_GT(a.correlation, 0.999);
        EXPECT_LT(a.rms, 0.01);
    }
    {
        SCOPED_TRACE("kept amplitudes");
        TGSResult plain, keeping;
        run(false, false, false, plain);
        run(false, true, false, keeping);
        if (HasFailure())
            return;
        const float* a = plain.exitWave->GetData();
        const float* b = keeping.exitWave->GetData();
        double worst = 0;
        for (std::size_t i = 0; i < 2 * truth.size(); ++i)
            worst = std::max(worst, double(std::abs(a[i] - b[i])));
        EXPECT_LT(worst, 1e-5);
        ASSERT_EQ(keeping.keptAmplitudes.size(), 10u);
        // Kept amplitudes are |computed image wave|, near the measured ones.
        const std::vector<double> image = FresnelIntensity(truth, n, 0.2, WavelengthFromConstants(300), -2400);
        const float* kept = keeping.keptAmplitudes[0]->GetData();
        double err = 0;
        for (std::size_t i = 0; i < image.size(); ++i)
            err += std::abs(double(kept[i]) - std::sqrt(image[i]));
        EXPECT_LT(err / double(image.size()), 0.02);
    }
    {
        SCOPED_TRACE("non-linear passes");
        TGSResult result;
        run(false, false, true, result);
        if (HasFailure())
            return;
        EXPECT_GT(Agreement(*result.exitWave, phi).correlation, 0.9);
    }
}

// The passes a run picks by itself (on several threads each image's next
// wave formed during the back-propagation; without astigmatism only half
// the rows of the transfer functions read), and the one-thread passes,
// against one buffer for all images, whole tables and four-pixel rows: the
// same wave and chi-squares within rounding.
TEST(GerchbergSaxton, FastPassesGiveTheWaveOfTheReferencePasses)
{
    struct Case {
        const char* name;
        int n;
        float astigmatism; // two-fold, Angstrom
    } cases[] = {{"mirror-symmetric lens, even size", 48, 0.0f},
                 {"mirror-symmetric lens, odd size", 45, 0.0f},
                 {"two-fold astigmatism", 48, 30.0f}};
    struct TRun {
        TGSResult result;
        std::vector<float> chis;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<double> phi = LatticePhase(c.n, 0.2, 3.2, 0.4, 0.5);
        QTemporaryDir dir;
        const TIERecord series = WriteSeries(dir.path(), PhaseWave(phi), c.n, 0.2, -300, 25, 10, 0.01);
        auto run = [&](bool oneBuffer, bool wholeTables, TRun& out) {
            TIERecord r = series;
            // A lens with every envelope, an aperture and, for the last case,
            // astigmatism: no pixel of a transfer function is trivial.
            r.microscope.cs3 = 0.01f;
            r.microscope.divergence = 0.3f;
            r.microscope.focusSpread = 30;
            r.microscope.objectiveApertureOuter = 2.0f;
            r.microscope.astigmatism2FoldMagnitude = c.astigmatism;
            r.microscope.astigmatism2FoldAngle = 30;
            r.changeInFitLimit = 0;
            r.numCycles = 1;
            r.iterationsPerCycle = 8;
            TRecordingSink sink;
            sink.continueAnswer = false;
            TGerchbergSaxtonRun gs(r, sink, out.result);
            gs.UsePaths(oneBuffer, wholeTables);
            ASSERT_TRUE(gs.Run()) << sink.log.toStdString();
            ASSERT_NE(out.result.exitWave, nullptr);
            for (const auto& [iteration, chi] : sink.chis)
                out.chis.push_back(chi);
        };
        TRun reference, fast, oneThread;
        run(true, true, reference);
        run(false, false, fast);
        run(true, false, oneThread);
        if (HasFailure())
            continue;
        const std::size_t floats = 2 * std::size_t(c.n) * std::size_t(c.n);
        const float* b = reference.result.exitWave->GetData();
        double largest = 0;
        for (std::size_t i = 0; i < floats; ++i)
            largest = std::max(largest, double(std::abs(b[i])));
        EXPECT_GT(largest, 0.1);
        EXPECT_GE(reference.chis.size(), 7u);
        for (const auto& [name, other] : {std::pair{"fast", &fast}, std::pair{"one thread", &oneThread}}) {
            SCOPED_TRACE(name);
            ASSERT_EQ(other->chis.size(), reference.chis.size());
            for (std::size_t i = 0; i < reference.chis.size(); ++i)
                EXPECT_NEAR(other->chis[i], reference.chis[i], 1e-5 * std::abs(reference.chis[i]))
                    << "iteration " << i + 1;
            const float* a = other->result.exitWave->GetData();
            double worst = 0;
            for (std::size_t i = 0; i < floats; ++i)
                worst = std::max(worst, double(std::abs(a[i] - b[i])));
            EXPECT_LE(worst, 1e-5 * largest);
        }
    }
}

// The vibration correction multiplies the Fourier coefficients of the images
// by exp(E), E = pi^2 (a^2 qx^2 + b^2 qy^2) with a along x and b along y,
// inside the aperture and while E < 2, and leaves them alone beyond. Two
// cosines, one along x (q = 0.3125/A) and one along y (0.625/A), are seen in
// the prepared images (no normalisation, no filters).
TEST(GerchbergSaxton, VibrationCorrectionUndoesTheDampingUpToItsLimit)
{
    const int n = 64;
    const double sampling = 0.2, qx = 4 / (n * sampling), qy = 8 / (n * sampling), pi2 = M_PI * M_PI;
    struct Case {
        const char* name;
        float a, b;           // vibration widths, A
        double gainX, gainY;  // expected
    } cases[] = {{"no vibration", 0, 0, 1, 1},
                 // pi^2 qy^2 = 3.86: beyond the limit
                 {"a = b = 1 A", 1, 1, std::exp(pi2 * qx * qx), 1},
                 {"a = 1 A along x, b = 0.5 A along y", 1, 0.5f, std::exp(pi2 * qx * qx),
                  std::exp(pi2 * 0.25 * qy * qy)}};
    std::vector<float> image(std::size_t(n) * n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            image[std::size_t(y) * n + x] = float(1 + 0.05 * std::cos(2 * M_PI * qx * x * sampling) +
                                                  0.03 * std::cos(2 * M_PI * qy * y * sampling));
    // The cosine amplitude of an image along x or y at q.
    auto amplitude = [&](const float* v, double q, bool alongX) {
        double s = 0;
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
                s += v[std::size_t(y) * n + x] * std::cos(2 * M_PI * q * (alongX ? x : y) * sampling);
        return 2 * s / (double(n) * n);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        for (int k = 0; k < 2; ++k)
            WriteRawSeriesImage(dir.path(), k, image);
        TIERecord r = RawSeriesRecord(dir.path(), n, sampling, -100, 20, 2);
        r.microscope.vibrationSigmaA = c.a;
        r.microscope.vibrationSigmaB = c.b;
        r.imagesAreSimulated = true;
        r.normalizeImages = false;
        r.fadeToMean = false;
        r.searchForOptimumFocii = false;
        r.showAlignedImages = true;
        r.iterationsPerCycle = 2;
        r.numCycles = 1;
        TRecordingSink sink;
        TGSResult result;
        ASSERT_TRUE(GerchbergSaxtonReconstructExitWave(r, sink, result)) << sink.log.toStdString();
        ASSERT_EQ(result.alignedImages.size(), 2u);
        const float* prepared = result.alignedImages[0]->GetData();
        EXPECT_NEAR(amplitude(prepared, qx, true) / 0.05, c.gainX, 1e-3 * c.gainX);
        EXPECT_NEAR(amplitude(prepared, qy, false) / 0.03, c.gainY, 1e-3 * c.gainY);
    }
}
