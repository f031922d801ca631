// The calculation commands over a real specimen: state bits, result files,
// and a damaged exit-wave file reported instead of skipped.
#include <gtest/gtest.h>

#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <cmath>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include "crystal/model/TCrystal.h"
#include "crystal/model/TStructureFileRecord.h"
#include "image/FFTPlans.h"
#include "microscope/TMicroscope.h"
#include "simulation/engine/PotentialDriver.h"
#include "simulation/engine/PotentialWorkers.h"
#include "simulation/engine/SimulationProgress.h"
#include "simulation/engine/SimulationResultFile.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/engine/TSpecimen.h"

namespace {

struct CommandFixture {
    TCrystal crystal;
    TStructureFileRecord record;
    std::unique_ptr<TSpecimen> specimen;
    TMicroscope microscope;
    QTemporaryDir dir;
    std::unique_ptr<TSimulation> sim;

    CommandFixture()
    {
        record.gMax = 2;
        record.slicesPerCell = 1;
        record.thicknessStart = 8;
        record.thicknessEnd = 24;
        record.thicknessIncrement = 8;
        specimen = std::make_unique<TSpecimen>(&crystal, record);
        microscope.focus = -400;
        microscope.focusEnd = -600;
        microscope.focusIncrement = -200;
        sim = std::make_unique<TSimulation>(nullptr, specimen.get(), &microscope, kStateParameters, false, false);
        sim->SetDocumentPath(dir.filePath("copper.at"));
        sim->mRunControl.threads = 2;
    }
};

class SimulationCommandsTest : public ::testing::Test {
protected:
    void SetUp() override { SetFFTPlanningRigor(FFTRigor::Estimate); }
};

// An image series whose exit waves cannot be read still ends its log with "IDLE".
TEST_F(SimulationCommandsTest, ImagesWithoutExitWavesFailAndLogIdle)
{
    CommandFixture f;
    f.sim->SetCalculationState(kStateParameters | kStatePotentials | kStateExitWaves);
    QStringList log;
    f.sim->mRunControl.log = [&log](const QString& line) { log << line; };
    bool handled = false;
    QString error;
    EXPECT_FALSE(f.sim->RunCommand('clim', &handled, error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(log.filter(QStringLiteral("IDLE")).size(), 1) << log.join('|').toStdString();
}

// The serial (Alt) potentials of a complete cell sampled finer than its
// slices are each slice's pseudo-3D potential; the concurrent run averages
// the planes of the volume.
TEST_F(SimulationCommandsTest, SerialPotentialsOfACompleteCellArePseudo3DSlices)
{
    CommandFixture f;
    f.record.slicesPerCell = 2;
    f.record.threeDPotential = 1;
    f.specimen = std::make_unique<TSpecimen>(&f.crystal, f.record);
    f.sim = std::make_unique<TSimulation>(nullptr, f.specimen.get(), &f.microscope, kStateParameters, false, false);
    f.sim->SetDocumentPath(f.dir.filePath("copper.at"));
    ASSERT_TRUE(f.specimen->completeCell);
    const bool concurrent = gConcurrentSimulation.load();
    QStringList log;
    auto slicesOf = [&](bool serial) {
        gConcurrentSimulation = !serial;
        log.clear();
        f.sim->mRunControl.log = [&log](const QString& line) { log << line; };
        bool handled = false;
        QString error;
        EXPECT_TRUE(f.sim->RunCommand('clpp', &handled, error)) << error.toStdString();
        return f.sim->Potentials();
    };
    const TPotentialResult serial = slicesOf(true);
    // The serial run reports each sub-slice in tenths of its rows.
    EXPECT_EQ(log.filter(QStringLiteral("Starting... Potential: 0 Perc. completed")).size(), 2);
    EXPECT_TRUE(log.contains(QStringLiteral("Potential(1): 100 Perc. completed")));
    EXPECT_TRUE(log.contains(QStringLiteral("Potential(2): 100 Perc. completed")));
    EXPECT_EQ(log.filter(QStringLiteral("IDLE")).size(), 2);
    {
        // The report holds each sub-slice's strong reflections by |g| and its
        // first values. The (0,0) row is the mean of the slice (the inverse
        // transform is unnormalised), summed here from the slice itself.
        QFile file(f.sim->ResultFilePath(".p_prnt"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromLocal8Bit(file.readAll());
        const QString header = QStringLiteral("\n\n     (hkl)       (h'k')    u[A-1]    d[A]     Real     Imag     Mag\n");
        ASSERT_EQ(text.count(header), 2) << text.right(600).toStdString();
        const QStringList parts = text.split(header);
        for (int s = 0; s < 2; ++s) {
            const TArray& slice = *serial.slices[std::size_t(s)];
            const QStringList lines = parts[s + 1].split(QStringLiteral("\n\n Potential:\n"));
            ASSERT_EQ(lines.size(), 2);
            QStringList rows = lines[0].split('\n', Qt::SkipEmptyParts);
            ASSERT_GT(rows.size(), 1);
            double last = 0;
            for (const QString& row : rows) {
                const QStringList v = row.simplified().split(' ');
                ASSERT_EQ(v.size(), 10) << row.toStdString();
                EXPECT_GE(v[5].toDouble(), last);  // sorted by |g|
                last = v[5].toDouble();
                EXPECT_NEAR(v[9].toDouble(), std::hypot(v[7].toDouble(), v[8].toDouble()), 0.02);
                EXPECT_GT(v[9].toDouble(), 0.1 - 0.005);
            }
            const QStringList origin = rows.first().simplified().split(' ');
            ASSERT_EQ(origin[3], "0");
            ASSERT_EQ(origin[4], "0");
            double mean = 0;
            for (int i = 0; i < slice.Count(); ++i)
                mean += slice.Data()[2 * i];
            mean /= slice.Count();
            EXPECT_NEAR(origin[7].toDouble(), mean, 0.01);
            const QStringList first = lines[1].split('\n').first().simplified().split(' ');
            ASSERT_EQ(first.size(), 10);
            for (int i = 0; i < 10; ++i)
                EXPECT_NEAR(first[i].toDouble(), slice.Data()[i], 1e-4 * (1 + std::fabs(slice.Data()[i])));
        }
    }
    const TPotentialResult parallel = slicesOf(false);
    gConcurrentSimulation = concurrent;
    ASSERT_GT(f.sim->mSamplingDepth, 2);
    TPotentialRequest request;
    request.width = f.sim->mSamplingWidth;
    request.height = f.sim->mSamplingHeight;
    request.depth = f.sim->mSamplingDepth;
    request.thicknessSlices = 2;
    request.method = TSliceMethod::kPseudo3D;
    TPotentialResult expected;
    QString error;
    ASSERT_TRUE(CalculateSlicePotentials(*f.specimen, &f.microscope, request, TPotentialRunControl{}, expected, error))
        << error.toStdString();
    ASSERT_EQ(serial.slices.size(), 2u);
    ASSERT_EQ(parallel.slices.size(), 2u);
    double fromVolume = 0;
    for (int s = 0; s < 2; ++s) {
        const TArray& a = *serial.slices[s];
        const TArray& b = *expected.slices[s];
        ASSERT_EQ(a.Count(), b.Count());
        for (int i = 0; i < 2 * a.Count(); ++i)
            ASSERT_NEAR(a.Data()[i], b.Data()[i], 1e-4) << s << ' ' << i;
        for (int i = 0; i < 2 * a.Count(); ++i)
            fromVolume = std::max(fromVolume, double(std::abs(a.Data()[i] - parallel.slices[s]->Data()[i])));
    }
    EXPECT_GT(fromVolume, 1e-3) << "the concurrent run takes the volume's planes";
}

// What a shown progress dialog is told.
struct PotentialProgressRecorder : TSimulationProgressDisplay {
    QStringList calls;
    bool IsShown() const override { return true; }
    void Restart(const char* title, int) override { calls << QStringLiteral("title %1").arg(title ? title : "-"); }
    void Begin(const char* title, int) override { calls << QStringLiteral("title %1").arg(title ? title : "-"); }
    void Advance(int, bool, const char* text) override
    {
        if (text)
            calls << QStringLiteral("text %1").arg(text);
    }
    void Close() override {}
    ~PotentialProgressRecorder() override { SetSimulationProgressDisplay(nullptr); }
};

// The potentials' progress names the way the slices are made: the cores of
// the concurrent single slice, the slice count of the concurrent sub-slices,
// each serial sub-slice in turn, the threads of the 3D potential.
TEST_F(SimulationCommandsTest, PotentialProgressNamesHowTheSlicesAreMade)
{
    const bool concurrent = gConcurrentSimulation.load();
    struct Row {
        int slices, subSlicing, threeD;
        bool serial;
        std::vector<QString> expected;
    };
    const Row rows[] = {
        {1, 0, 0, false, {"title Calculating Potential(s)", "text Using 2 cores to calculate the projected potential..."}},
        {2, 1, 0, false, {"title Calculating Potential(s)", "text Calculating 2 projected potentials..."}},
        {2, 1, 0, true, {"title Calculating Potential # 1 of 2", "text Setting up for Sub-Slicing"}},
        {1, 0, 0, true, {"title Calculating Single Potential", "text Setting up for single slice Potential"}},
        {2, 0, 1, false, {"title Calculating Full 3D Potentials using 2 Threads", "text Setting up Concurrent Threads"}},
        {2, 0, 1, true, {"title Calculating 3D Potential(s)", "text Non-Concurrent Calculation"}},
    };
    for (const Row& row : rows) {
        CommandFixture f;
        f.record.slicesPerCell = row.slices;
        f.record.subSlicing = row.subSlicing;
        f.record.threeDPotential = row.threeD;
        f.specimen = std::make_unique<TSpecimen>(&f.crystal, f.record);
        f.sim = std::make_unique<TSimulation>(nullptr, f.specimen.get(), &f.microscope, kStateParameters, false, false);
        f.sim->SetDocumentPath(f.dir.filePath("copper.at"));
        f.sim->mRunControl.threads = 2;
        f.sim->mRunControl.log = [](const QString&) {};
        PotentialProgressRecorder display;
        SetSimulationProgressDisplay(&display);
        gConcurrentSimulation = !row.serial;
        bool handled = false;
        QString error;
        EXPECT_TRUE(f.sim->RunCommand('clpp', &handled, error)) << error.toStdString();
        gConcurrentSimulation = concurrent;
        for (const QString& call : row.expected)
            EXPECT_TRUE(display.calls.contains(call)) << call.toStdString() << " in "
                                                      << display.calls.join('|').left(600).toStdString();
    }
}

// A serial sub-sliced run logs every slice in tenths of its rows, also a
// slice whose atoms repeat an earlier slice's (one copper atom at z 0 and one
// at z 1/2, two slices), and "IDLE" after the last.
TEST_F(SimulationCommandsTest, SubSlicedPotentialsLogEverySliceAndIdleAfterTheLast)
{
    CommandFixture f;
    f.record.slicesPerCell = 2;
    f.record.subSlicing = 1;
    f.specimen = std::make_unique<TSpecimen>(&f.crystal, f.record);
    ASSERT_GE(f.specimen->atomCount, 1);
    TAtom* atoms = new TAtom[2];
    atoms[0] = atoms[1] = f.specimen->atoms[0];
    atoms[0].z = 0.0;
    atoms[1].z = 0.5;
    f.specimen->ReplaceUnitCellAtoms(atoms, 2);
    f.sim = std::make_unique<TSimulation>(nullptr, f.specimen.get(), &f.microscope, kStateParameters, false, false);
    f.sim->SetDocumentPath(f.dir.filePath("copper.at"));
    QStringList log;
    f.sim->mRunControl.log = [&log](const QString& line) { log << line; };
    struct Restore {
        ~Restore() { gConcurrentSimulation = true; }
    } restore;
    gConcurrentSimulation = false;
    bool handled = false;
    QString error;
    ASSERT_TRUE(f.sim->RunCommand('clpp', &handled, error)) << error.toStdString();
    ASSERT_EQ(f.sim->Potentials().slices.size(), 2u);
    EXPECT_EQ(log.filter(QStringLiteral("Starting... Potential: 0 Perc. completed")).size(), 2);
    const QStringList tables = log.filter(QStringLiteral("\n\n\th\tk\tl\th'\tk'"));
    ASSERT_EQ(tables.size(), 2);
    EXPECT_EQ(tables[0], tables[1]);
    QStringList first = log.filter(QStringLiteral("Potential [1 of 2]: ")),
                second = log.filter(QStringLiteral("Potential [2 of 2]: "));
    ASSERT_FALSE(first.isEmpty());
    EXPECT_EQ(first.back(), QStringLiteral("Potential [1 of 2]: 100 Perc. completed"));
    EXPECT_EQ(second, first.replaceInStrings(QStringLiteral("[1 of 2]"), QStringLiteral("[2 of 2]")));
    EXPECT_EQ(log.filter(QStringLiteral("IDLE")).size(), 1);
    ASSERT_FALSE(log.isEmpty());
    EXPECT_EQ(log.back(), QStringLiteral("IDLE"));
}

// A reported potential of a specimen cut along [110] names its reflections by the
// crystal's own indices: each lies in the zone (h + k = 0), and some have l != 0.
TEST_F(SimulationCommandsTest, ReportedPotentialTableNamesTheCrystalsIndices)
{
    CommandFixture f;
    QString error;
    std::unique_ptr<TSpecimen> cut = SpecimenAlongZone(*f.specimen, TVector{1, 1, 0, 0}, error);
    ASSERT_TRUE(cut) << error.toStdString();
    f.sim = std::make_unique<TSimulation>(nullptr, cut.get(), &f.microscope, kStateParameters, false, false);
    f.sim->SetDocumentPath(f.dir.filePath("copper.at"));
    QStringList log;
    f.sim->mRunControl.log = [&log](const QString& line) { log << line; };
    struct Restore {
        ~Restore() { gConcurrentSimulation = true; }
    } restore;
    gConcurrentSimulation = false; // the run with Alt held
    bool handled = false;
    ASSERT_TRUE(f.sim->RunCommand('clpp', &handled, error)) << error.toStdString();
    const QStringList tables = log.filter(QStringLiteral("\n\n\th\tk\tl\th'\tk'"));
    ASSERT_EQ(tables.size(), 1);
    int rows = 0, withL = 0;
    for (const QString& line : tables[0].split(QLatin1Char('\n'))) {
        const QStringList c = line.split(QLatin1Char('\t'), Qt::SkipEmptyParts);
        bool okH = false, okK = false, okL = false;
        if (c.size() < 5)
            continue;
        const int h = c[0].toInt(&okH), k = c[1].toInt(&okK), l = c[2].toInt(&okL);
        if (!okH || !okK || !okL)
            continue;
        ++rows;
        EXPECT_EQ(h + k, 0) << line.toStdString();
        withL += l != 0;
    }
    EXPECT_GT(rows, 3);
    EXPECT_GT(withL, 0) << tables[0].toStdString();
}

// An image of more than 1000 beams logs each tenth of its beams where its
// beams are told: the one-thread non-linear sum and strong-central-beam imaging.
TEST_F(SimulationCommandsTest, LongImagesLogTheirTenths)
{
    CommandFixture f;
    f.record.gMax = 6;
    f.record.thicknessEnd = 8;
    f.specimen = std::make_unique<TSpecimen>(&f.crystal, f.record);
    f.microscope.focusEnd = f.microscope.focus;
    f.microscope.objectiveApertureOuter = 100;
    f.microscope.minimumLensIntensity = 30;  // every beam counts
    f.sim = std::make_unique<TSimulation>(nullptr, f.specimen.get(), &f.microscope, kStateParameters, false, false);
    f.sim->SetDocumentPath(f.dir.filePath("copper.at"));
    bool handled = false;
    QString error;
    ASSERT_TRUE(f.sim->RunCommand('clpp', &handled, error)) << error.toStdString();
    ASSERT_TRUE(f.sim->RunCommand('clxw', &handled, error)) << error.toStdString();
    QStringList log;
    f.sim->mRunControl.log = [&log](const QString& line) { log << line; };
    ASSERT_TRUE(f.sim->RunCommand('clim', &handled, error)) << error.toStdString();
    // The concurrent non-linear sum tells neither its beams nor their tenths.
    EXPECT_TRUE(log.filter(QStringLiteral("Percent)")).isEmpty()) << log.join('|').left(400).toStdString();
    EXPECT_TRUE(log.filter(QStringLiteral("Calc. Image")).isEmpty()) << log.join('|').left(400).toStdString();
    EXPECT_EQ(log.filter(QStringLiteral("Calculating: image # 1 of 1...")).size(), 1);
    {
        // Started with Alt (one thread): the beam count, then a line after every
        // first beam at a tenth of the beams, 100 i / n rounded, one blank.
        struct Restore {
            ~Restore() { gConcurrentSimulation = true; }
        } restore;
        gConcurrentSimulation = false;
        log.clear();
        ASSERT_TRUE(f.sim->RunCommand('clim', &handled, error)) << error.toStdString();
        const QStringList counted =
            log.filter(QRegularExpression(QStringLiteral("^Calc\\. Image 1 of 1 \\(\\d+ beams\\)$")));
        ASSERT_EQ(counted.size(), 1) << log.join('|').left(400).toStdString();
        const int n = counted.first().section('(', 1).section(' ', 0, 0).toInt();
        ASSERT_GT(n, 1000);
        QStringList expected;
        for (int i = 0; i < n; i += n / 10)
            expected << QStringLiteral("IMAGE: image #1 of 1 (%1 Percent)").arg(std::lround(100.0 * i / n));
        EXPECT_EQ(log.filter(QStringLiteral("Percent)")), expected);
    }

    // Strong central beam: a line at every beam index that is a multiple of
    // a tenth of the beams, 100 i / n percent, two blanks before "Percent".
    f.sim->mStrongCentralBeam = true;
    log.clear();
    ASSERT_TRUE(f.sim->RunCommand('clim', &handled, error)) << error.toStdString();
    const QStringList counted = log.filter(QRegularExpression(QStringLiteral("^Calc\\. Image 1 of 1 \\(\\d+ beams\\)$")));
    ASSERT_EQ(counted.size(), 1) << log.join('|').left(400).toStdString();
    const int n = counted.first().section('(', 1).section(' ', 0, 0).toInt();
    ASSERT_GT(n, 1000);
    QStringList expected;
    for (int i = 0; i < n; i += n / 10)
        expected << QStringLiteral("IMAGE: image #1 of 1 (%1  Percent)").arg(100 * i / n);
    EXPECT_EQ(log.filter(QStringLiteral("Percent)")), expected);
}

TEST_F(SimulationCommandsTest, CalcFromPotentialsComputesExitWavesAndImages)
{
    CommandFixture f;
    bool handled = false;
    QString error;
    ASSERT_TRUE(f.sim->RunCommand('clpp', &handled, error)) << error.toStdString();
    EXPECT_EQ(f.sim->CalculationState(), 3);
    bool enabled = false;
    EXPECT_TRUE(f.sim->GetCommandStatus('calc', &enabled, nullptr));
    EXPECT_TRUE(enabled);
    std::vector<std::uint64_t> shown;
    f.sim->mRunControl.showResults = [&](std::uint64_t c) { shown.push_back(c); };
    ASSERT_TRUE(f.sim->RunCommand('calc', &handled, error)) << error.toStdString();
    EXPECT_TRUE(handled);
    EXPECT_EQ(f.sim->CalculationState(), 15);
    EXPECT_EQ(shown, std::vector<std::uint64_t>{'clim'});
    EXPECT_TRUE(f.sim->GetCommandStatus('calc', &enabled, nullptr));
    EXPECT_FALSE(enabled);

    // Three thicknesses, two focus values: three waves, six images.
    TResultFileContents waves, images;
    ASSERT_TRUE(ReadResultFileItems(f.sim->ResultFilePath(".mout"), waves, error)) << error.toStdString();
    ASSERT_TRUE(ReadResultFileItems(f.sim->ResultFilePath(".iout"), images, error)) << error.toStdString();
    EXPECT_EQ(waves.items.size(), 3u);
    EXPECT_EQ(images.items.size(), 6u);
    EXPECT_TRUE(waves.header.complex);
    EXPECT_FALSE(images.header.complex);
    EXPECT_FLOAT_EQ(f.sim->mLiveThickness, 24.0f);
    // Without absorption only what is scattered beyond g-max leaves the wave.
    const TArray& w = waves.items.back();
    double sum = 0;
    for (int i = 0; i < w.FloatCount(); ++i)
        sum += double(w.Data()[i]) * w.Data()[i];
    EXPECT_NEAR(sum / w.Count(), 1.0, 5e-3);

    // At 15 'calc' computes nothing and shows nothing.
    shown.clear();
    ASSERT_TRUE(f.sim->RunCommand('calc', &handled, error));
    EXPECT_TRUE(shown.empty());
    // New exit waves make the images invalid.
    ASSERT_TRUE(f.sim->ComputeExitWaves(error));
    EXPECT_EQ(f.sim->CalculationState() & (kStateImages | kStateImagePlaneWaves), 0);
    EXPECT_NE(f.sim->CalculationState() & kStateExitWaves, 0);
}

TEST_F(SimulationCommandsTest, DamagedExitWaveFileIsReportedNotSkipped)
{
    CommandFixture f;
    bool handled = false;
    QString error;
    ASSERT_TRUE(f.sim->RunCommand('clpp', &handled, error));
    ASSERT_TRUE(f.sim->RunCommand('clxw', &handled, error)) << error.toStdString();
    EXPECT_EQ(f.sim->CalculationState(), 7);
    QFile mout(f.sim->ResultFilePath(".mout"));
    ASSERT_TRUE(mout.open(QIODevice::ReadWrite));
    mout.resize(mout.size() - 100);
    mout.close();
    EXPECT_FALSE(f.sim->RunCommand('clim', &handled, error));
    EXPECT_TRUE(error.contains("An Error occurred while calculating the Images"));
    EXPECT_EQ(f.sim->CalculationState(), 7);
}

// 'calc' writes the potential file beside the multislice: the file must be
// whole when the command returns, and a file that cannot be written must
// still fail the calculation as the potential step's error.
TEST_F(SimulationCommandsTest, CalcWritesThePotentialFileBeforeReturningAndReportsItsFailure)
{
    {
        CommandFixture f;
        bool handled = false;
        QString error;
        ASSERT_TRUE(f.sim->RunCommand('calc', &handled, error)) << error.toStdString();
        EXPECT_EQ(f.sim->CalculationState(), 15);
        TResultFileContents potentials;
        ASSERT_TRUE(ReadResultFileItems(f.sim->ResultFilePath(".pout"), potentials, error)) << error.toStdString();
        const auto& slices = f.sim->Potentials().slices;
        ASSERT_EQ(potentials.items.size(), slices.size());
        for (std::size_t i = 0; i < slices.size(); ++i) {
            const TArray& read = potentials.items[i];
            ASSERT_EQ(read.FloatCount(), slices[i]->FloatCount());
            EXPECT_TRUE(std::equal(read.Data(), read.Data() + read.FloatCount(), slices[i]->Data())) << "slice " << i;
        }
        EXPECT_EQ(potentials.header.width, slices.front()->Width());
        EXPECT_FLOAT_EQ(potentials.header.gMax, f.sim->mGMax);
    }
    {
        CommandFixture f;
        ASSERT_TRUE(QDir().mkpath(f.sim->ResultFilePath(".pout"))); // a folder where the file should go
        bool handled = false;
        QString error;
        EXPECT_FALSE(f.sim->RunCommand('calc', &handled, error));
        EXPECT_TRUE(error.startsWith("An Error occurred while calculating the Potential")) << error.toStdString();
        EXPECT_TRUE(error.contains(".pout")) << error.toStdString();
        EXPECT_EQ(f.sim->CalculationState(), kStateParameters);
    }
}

TEST_F(SimulationCommandsTest, UnknownCodeIsNotHandledAndStopIsCleared)
{
    CommandFixture f;
    std::atomic<bool> stop{true};
    f.sim->mRunControl.stop = &stop;
    bool handled = true, enabled = true;
    f.sim->DoCommand('zzzz', &handled);
    EXPECT_FALSE(handled);
    EXPECT_FALSE(stop.load());
    EXPECT_FALSE(f.sim->GetCommandStatus('zzzz', &enabled, nullptr));
    EXPECT_FALSE(enabled);
}

TEST_F(SimulationCommandsTest, RangeCountsToleratePoorlyRepresentedSteps)
{
    CommandFixture f;
    f.sim->mThicknessStart = 0.1f;
    f.sim->mThicknessEnd = 0.7f;
    f.sim->mThicknessIncrement = 0.1f;
    EXPECT_EQ(f.sim->OutputThicknesses().size(), 7u);
    f.sim->mFocusStart = 0;
    f.sim->mFocusEnd = -30;
    f.sim->mFocusIncrement = 10;  // pointed the wrong way
    EXPECT_EQ(f.sim->FocusValues().size(), 4u);
    EXPECT_FLOAT_EQ(f.sim->FocusValues().back(), -30.0f);
}

// The commands write their text reports beside the document: the potential
// run ".p_prnt", the exit-wave run ".m_prnt", each opening with the zone-axis
// cell. A report that cannot be written is noted; the run goes on.
TEST_F(SimulationCommandsTest, CommandsWriteTheirReportsBesideTheDocument)
{
    CommandFixture f;
    QStringList notes;
    f.sim->mRunControl.alert = [&](const QString& m) { notes << m; };
    bool handled = false;
    QString error;
    ASSERT_TRUE(f.sim->RunCommand('clpp', &handled, error)) << error.toStdString();
    ASSERT_TRUE(f.sim->RunCommand('clxw', &handled, error)) << error.toStdString();
    EXPECT_TRUE(notes.isEmpty()) << notes.join(' ').toStdString();
    auto read = [&](const char* suffix) {
        QFile file(f.sim->ResultFilePath(QLatin1String(suffix)));
        return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
    };
    const QString potential = read(".p_prnt"), multislice = read(".m_prnt");
    const QString cell = QString::asprintf("A = %.4f A,   B = %.4f A,   C = %.4f A\n", f.specimen->a, f.specimen->b,
                                           f.specimen->c);
    EXPECT_TRUE(potential.startsWith(QStringLiteral("Zone Axis = [0,0,1]\n"))) << potential.left(80).toStdString();
    EXPECT_TRUE(potential.contains(cell)) << potential.toStdString();
    EXPECT_TRUE(multislice.startsWith(QStringLiteral("Zone Axis = [0,0,1]\n")));
    EXPECT_TRUE(multislice.contains(QStringLiteral("This is output from the multislice calculation for copper")));
    EXPECT_TRUE(multislice.contains(QStringLiteral("Through Thickness series : t1,t2,dt = (8.00,24.00,8.00)")));

    // A report that cannot be created is named in the note; the run goes on.
    QFile::remove(f.sim->ResultFilePath(".p_prnt"));
    ASSERT_TRUE(QDir().mkpath(f.sim->ResultFilePath(".p_prnt")));  // a folder where the report should go
    ASSERT_TRUE(f.sim->RunCommand('clpp', &handled, error)) << error.toStdString();
    EXPECT_EQ(notes, QStringList{QStringLiteral("Error creating the file copper.p_prnt")});
    EXPECT_EQ(f.sim->CalculationState(), 3);
}

// Result files the user may not touch are told by name: a write-protected
// ".pout" is neither emptied nor replaced, an unreadable one is not read, a
// missing one is named. A headerless ".pout" holds complex slices.
TEST_F(SimulationCommandsTest, ProtectedMissingAndHeaderlessPotentialFiles)
{
    CommandFixture f;
    bool handled = false;
    QString error;
    ASSERT_TRUE(f.sim->RunCommand('clpp', &handled, error)) << error.toStdString();
    ASSERT_TRUE(f.sim->RunCommand('clxw', &handled, error)) << error.toStdString();
    const QString pout = f.sim->ResultFilePath(".pout");
    TResultFileContents written, waves;
    ASSERT_TRUE(ReadResultFileItems(pout, written, error)) << error.toStdString();
    ASSERT_TRUE(ReadResultFileItems(f.sim->ResultFilePath(".mout"), waves, error)) << error.toStdString();
    QFile file(pout);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();

    struct Restore {
        QString path;
        ~Restore() { QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner); }
    } restore{pout};
    QFile::setPermissions(pout, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    EXPECT_FALSE(f.sim->RunCommand('clpp', &handled, error));
    EXPECT_TRUE(error.contains(QStringLiteral("You do not have the permission to modify existing file ") + pout))
        << error.toStdString();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    file.close();

    // A simulation of the same document without the potentials in memory reads the file.
    auto fresh = [&] {
        auto s = std::make_unique<TSimulation>(nullptr, f.specimen.get(), &f.microscope,
                                               std::int16_t(kStateParameters | kStatePotentials), false, false);
        s->SetDocumentPath(f.dir.filePath("copper.at"));
        s->mRunControl.threads = 2;
        return s;
    };
    QFile::setPermissions(pout, QFile::WriteOwner);
    auto unreadable = fresh();
    EXPECT_FALSE(unreadable->RunCommand('clxw', &handled, error));
    EXPECT_TRUE(error.contains(QStringLiteral("You do not have the permission to read the file ") + pout))
        << error.toStdString();
    QFile::setPermissions(pout, QFile::ReadOwner | QFile::WriteOwner);
    ASSERT_TRUE(QFile::remove(pout));
    auto missing = fresh();
    EXPECT_FALSE(missing->RunCommand('clxw', &handled, error));
    EXPECT_TRUE(error.contains(QStringLiteral("Input File does not exist ") + pout)) << error.toStdString();

    // The slices as bare complex samples: the same exit waves as from the file with its header.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    for (const TArray& slice : written.items)
        for (int i = 0; i < slice.Count(); ++i) {
            const float sample[2] = {slice.IsComplex() ? slice.Data()[2 * i] : slice.Data()[i],
                                     slice.IsComplex() ? slice.Data()[2 * i + 1] : 0.0f};
            file.write(reinterpret_cast<const char*>(sample), sizeof sample);
        }
    file.close();
    auto headerless = fresh();
    ASSERT_TRUE(headerless->RunCommand('clxw', &handled, error)) << error.toStdString();
    TResultFileContents again;
    ASSERT_TRUE(ReadResultFileItems(f.sim->ResultFilePath(".mout"), again, error)) << error.toStdString();
    ASSERT_EQ(again.items.size(), waves.items.size());
    for (std::size_t n = 0; n < waves.items.size(); ++n)
        for (int i = 0; i < waves.items[n].FloatCount(); ++i)
            ASSERT_NEAR(again.items[n].Data()[i], waves.items[n].Data()[i], 1e-4) << "wave " << n << " float " << i;
}

} // namespace

namespace {

QByteArray FileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// The exit-wave command with its report: one "MSLICE: slice #n of N" per
// slice in order, then "IDLE". When ".mout" cannot be made the run still
// ends with "IDLE" and the last run's ".aout", which goes with the last
// ".mout", stays as it was; a stop ends without "IDLE".
TEST_F(SimulationCommandsTest, ExitWaveRunLogsEverySliceAndEndsIdle)
{
    CommandFixture f;
    f.sim->mStoreAmplitudes = true;
    f.sim->mReflections = {{0, 0, 0, 0}, {1, 0, 0, 0}};
    bool handled = false;
    QString error;
    ASSERT_TRUE(f.sim->RunCommand('clpp', &handled, error)) << error.toStdString();
    QStringList log;
    f.sim->mRunControl.log = [&log](const QString& line) { log << line; };
    ASSERT_TRUE(f.sim->RunCommand('clxw', &handled, error)) << error.toStdString();
    const int slices = int(std::lround(24.0 / f.sim->mSliceThickness));
    ASSERT_GT(slices, 1);
    const QStringList passed = log.filter(QStringLiteral("MSLICE: "));
    ASSERT_EQ(passed.size(), slices);
    for (int k = 0; k < slices; ++k)
        EXPECT_EQ(passed[k], QStringLiteral("MSLICE: slice #%1 of %2").arg(k + 1).arg(slices));
    EXPECT_EQ(log.back(), QStringLiteral("IDLE"));
    const QByteArray amplitudes = FileBytes(f.sim->ResultFilePath(".aout"));
    ASSERT_FALSE(amplitudes.isEmpty());

    const QString mout = f.sim->ResultFilePath(".mout");
    ASSERT_TRUE(QFile::remove(mout));
    ASSERT_TRUE(QDir().mkdir(mout));  // a folder in its place: the file cannot be made
    ASSERT_TRUE(QFile::remove(f.sim->ResultFilePath(".m_prnt")));
    log.clear();
    EXPECT_FALSE(f.sim->RunCommand('clxw', &handled, error));
    EXPECT_TRUE(error.contains(QStringLiteral("Exit Waves"))) << error.toStdString();
    ASSERT_FALSE(log.isEmpty());
    // The report's header is logged and written before the file is tried.
    EXPECT_EQ(log.front(), QStringLiteral("\nThis is output from the multislice calculation for copper"));
    EXPECT_TRUE(log.contains(QStringLiteral("\n The A-Axis is divided into %1 intervals").arg(f.sim->mSamplingWidth)));
    EXPECT_TRUE(FileBytes(f.sim->ResultFilePath(".m_prnt")).contains("This is output from the multislice calculation"));
    EXPECT_EQ(log.back(), QStringLiteral("IDLE"));
    EXPECT_EQ(FileBytes(f.sim->ResultFilePath(".aout")), amplitudes);
    ASSERT_TRUE(QDir().rmdir(mout));

    std::atomic<bool> stop{false};
    f.sim->mRunControl.stop = &stop;
    f.sim->mRunControl.progress = [&stop](int done, int) { stop = stop || done == 2; };
    log.clear();
    EXPECT_FALSE(f.sim->RunCommand('clxw', &handled, error));
    EXPECT_EQ(log.filter(QStringLiteral("MSLICE: ")).size(), 2);
    EXPECT_FALSE(log.contains(QStringLiteral("IDLE")));
}

// A potential run started with Alt (the concurrency switch off) works
// through the rows one by one and reports them: tenths of the rows, the
// reflection table, "IDLE". Its potential is the parallel run's; the
// parallel run reports nothing.
TEST_F(SimulationCommandsTest, SerialPotentialRunReportsItsRowsAndTableAndMatchesTheParallelOne)
{
    CommandFixture f;
    bool handled = false;
    QString error;
    QStringList log;
    f.sim->mRunControl.log = [&log](const QString& line) { log << line; };
    ASSERT_TRUE(f.sim->RunCommand('clpp', &handled, error)) << error.toStdString();
    EXPECT_TRUE(log.filter(QStringLiteral("Perc. completed")).isEmpty());
    EXPECT_FALSE(log.contains(QStringLiteral("IDLE")));
    ASSERT_FALSE(f.sim->Potentials().slices.empty());
    const TArray parallel = *f.sim->Potentials().slices.front();

    struct Restore {
        ~Restore() { gConcurrentSimulation = true; }
    } restore;
    gConcurrentSimulation = false;
    log.clear();
    ASSERT_TRUE(f.sim->RunCommand('clpp', &handled, error)) << error.toStdString();
    ASSERT_GE(log.size(), 4);
    EXPECT_EQ(log.front(), QStringLiteral("Starting... Potential: 0 Perc. completed"));
    const QStringList tenths = log.filter(QStringLiteral("Perc. completed")).mid(1);
    ASSERT_FALSE(tenths.isEmpty());
    EXPECT_LE(tenths.size(), 10);
    EXPECT_EQ(tenths.back(), QStringLiteral("Potential: 100 Perc. completed"));
    const QString table = log[log.size() - 2];
    EXPECT_TRUE(table.startsWith(QStringLiteral("\n\n\th\tk\tl\th'\tk'\tu[A-1]\td[A]\tReal\tImag\tElas\tPhonon\tInEl\n")))
        << table.left(80).toStdString();
    EXPECT_GT(table.count(QStringLiteral("\n\t")), 2) << "reflections listed";
    EXPECT_EQ(log.back(), QStringLiteral("IDLE"));
    const TArray serial = *f.sim->Potentials().slices.front();

    // A sub-sliced cell keeping its volume reports in the slice form, even as one slice.
    f.sim->mSpecimen->subSlicing = 1;
    f.sim->mSpecimen->slicesPerCell = 1;
    f.sim->mSpecimen->keepCellVolume = 1;
    log.clear();
    ASSERT_TRUE(f.sim->RunCommand('clpp', &handled, error)) << error.toStdString();
    ASSERT_FALSE(log.filter(QStringLiteral("Perc. completed")).isEmpty());
    EXPECT_EQ(log.filter(QStringLiteral("Perc. completed")).back(),
              QStringLiteral("Potential [1 of 1]: 100 Perc. completed"));

    ASSERT_EQ(serial.Width(), parallel.Width());
    ASSERT_EQ(serial.Height(), parallel.Height());
    double largest = 0.0, difference = 0.0;
    const std::size_t n = 2 * std::size_t(serial.Width()) * std::size_t(serial.Height());
    for (std::size_t i = 0; i < n; ++i) {
        largest = std::max(largest, double(std::abs(parallel.Data()[i])));
        difference = std::max(difference, double(std::abs(serial.Data()[i] - parallel.Data()[i])));
    }
    EXPECT_GT(largest, 0.0);
    EXPECT_LE(difference, 1e-5 * largest);
}

// The image run says what it does: per thickness the wave read, transformed
// and its beams sorted, per image "Calculating: image # n of N...", then
// "IDLE"; image-plane waves announce themselves and count their images.
TEST_F(SimulationCommandsTest, ImageRunsLogTheirStepsAndEndIdle)
{
    CommandFixture f;
    bool handled = false;
    QString error;
    ASSERT_TRUE(f.sim->RunCommand('clpp', &handled, error)) << error.toStdString();
    ASSERT_TRUE(f.sim->RunCommand('clxw', &handled, error)) << error.toStdString();
    const int thicknesses = int(f.sim->OutputThicknesses().size()), focus = int(f.sim->FocusValues().size());
    ASSERT_EQ(thicknesses, 3);
    ASSERT_EQ(focus, 2);
    QStringList log;
    f.sim->mRunControl.log = [&log](const QString& line) { log << line; };
    ASSERT_TRUE(f.sim->RunCommand('clim', &handled, error)) << error.toStdString();
    EXPECT_EQ(log.filter(QStringLiteral("Reading File...")).size(), thicknesses);
    EXPECT_EQ(log.filter(QStringLiteral("-IMAGE- FFT on the WaveFunction..")).size(), thicknesses);
    EXPECT_EQ(log.filter(QStringLiteral(": Sorting Reflections")),
              (QStringList{QStringLiteral("Image# 1 (6): Sorting Reflections"),
                           QStringLiteral("Image# 3 (6): Sorting Reflections"),
                           QStringLiteral("Image# 5 (6): Sorting Reflections")}));
    const QStringList images = log.filter(QStringLiteral("Calculating: image # "));
    ASSERT_EQ(images.size(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(images[i], QStringLiteral("Calculating: image # %1 of 6...").arg(i + 1));
    EXPECT_TRUE(log.filter(QStringLiteral("Calc. Image")).isEmpty()) << "the concurrent sum counts no beams";
    EXPECT_EQ(log.back(), QStringLiteral("IDLE"));

    log.clear();
    ASSERT_TRUE(f.sim->RunCommand('ipwf', &handled, error)) << error.toStdString();
    ASSERT_FALSE(log.isEmpty());
    EXPECT_EQ(log.front(), QStringLiteral("Calculating Image Plane XWF"));
    EXPECT_EQ(log.filter(QStringLiteral("IMAGE: Calc. image #")).size(), 6);
    EXPECT_TRUE(log.contains(QStringLiteral("IMAGE: Calc. image #6 of 6")));
    EXPECT_EQ(log.filter(QRegularExpression(QStringLiteral("^Calc\\. Image \\d of 6 \\(\\d+ beams\\)$"))).size(), 6);
    EXPECT_EQ(log.back(), QStringLiteral("IDLE"));

    // Averaged over the tilts of an active phase plate the images count no
    // beams, also on one thread.
    f.microscope.phasePlate = std::make_unique<TPhasePlate>(0.5f, 0.0f, 0.01f, std::int16_t(0), 0.0f);
    f.microscope.phasePlate->active = true;
    struct Restore {
        ~Restore() { gConcurrentSimulation = true; }
    } restore;
    gConcurrentSimulation = false;
    log.clear();
    ASSERT_TRUE(f.sim->RunCommand('clim', &handled, error)) << error.toStdString();
    EXPECT_EQ(log.filter(QStringLiteral("Calculating: image # ")).size(), 6);
    EXPECT_TRUE(log.filter(QStringLiteral("Calc. Image")).isEmpty()) << log.join('|').left(400).toStdString();
    EXPECT_EQ(log.back(), QStringLiteral("IDLE"));
}

// Records follow the output thicknesses one to one, as the readers of
// ".mout" count on: a thickness under half a slice still runs one slice and
// writes it, and two thicknesses that round to one slice get a record each.
// Each record is the wave after its own number of slices.
TEST_F(SimulationCommandsTest, ExitWaveRecordsFollowTheOutputThicknesses)
{
    CommandFixture f;
    bool handled = false;
    QString error;
    ASSERT_TRUE(f.sim->RunCommand('clpp', &handled, error)) << error.toStdString();
    const float dz = f.sim->mSliceThickness;
    struct Case {
        const char* what;
        float start, end, step;
        std::vector<int> slices;
    } cases[] = {
        {"no thickness", 0, 0, 0, {1}},
        {"two on one slice", dz, 1.25f * dz, 0.25f * dz, {1, 1}},
        {"one and two slices", dz, 2 * dz, dz, {1, 2}},
    };
    for (const Case& c : cases) {
        f.sim->mThicknessStart = c.start;
        f.sim->mThicknessEnd = c.end;
        f.sim->mThicknessIncrement = c.step;
        ASSERT_TRUE(f.sim->ComputeExitWaves(error)) << c.what << ": " << error.toStdString();
        TResultFileContents waves;
        ASSERT_TRUE(ReadResultFileItems(f.sim->ResultFilePath(".mout"), waves, error)) << error.toStdString();
        ASSERT_EQ(waves.items.size(), c.slices.size()) << c.what;
        for (std::size_t j = 0; j < c.slices.size(); ++j) {
            TArray expected(1, 1, TArray::kComplex);
            ASSERT_TRUE(f.sim->ComputeExitWave(float(c.slices[j]) * dz, expected, error)) << error.toStdString();
            ASSERT_EQ(expected.FloatCount(), waves.items[j].FloatCount());
            double worst = 0;
            for (int i = 0; i < expected.FloatCount(); ++i)
                worst = std::max(worst, double(std::fabs(expected.Data()[i] - waves.items[j].Data()[i])));
            EXPECT_LT(worst, 1e-5) << c.what << ", record " << j;
        }
    }
}
