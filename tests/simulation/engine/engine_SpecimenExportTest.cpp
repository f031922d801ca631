// The specimen written as its own structure file: where it goes, that the
// document's own file is never overwritten, that a failed write is reported,
// and that the written cell reads back as the same specimen. Progress lines
// without a progress display.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "SpecimenFixtures.h"
#include "microscope/TMicroscope.h"
#include "simulation/engine/SimulationProgress.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/engine/TSimulationDocument.h"
#include "simulation/engine/TSpecimen.h"

namespace {

struct ExportFixture {
    QTemporaryDir dir;
    QString path;
    std::unique_ptr<TSimulationDocument> doc;
    QByteArray original;

    bool Open(const char* fixture, QString& error)
    {
        path = dir.filePath(QLatin1String(fixture));
        original = specimen_fixtures::ReadEngineFixture(fixture);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(original) != original.size())
            return false;
        f.close();
        doc = TSimulationDocument::Open(path, error);
        return doc != nullptr;
    }
};

TEST(SpecimenExport, FileNamesAndTheDocumentsOwnFile)
{
    ExportFixture f;
    QString error, written;
    ASSERT_TRUE(f.Open("Si.at", error)) << error.toStdString();
    TSimulation& sim = *f.doc->Simulation();

    struct Case {
        QString name, expected;
    };
    const Case cases[] = {
        {"cell", f.dir.filePath("cell.at")},
        {"cell.xyz", f.dir.filePath("cell.at")},
        {f.dir.filePath("sub/../other.AT"), f.dir.filePath("sub/../other.AT")},
    };
    QDir(f.dir.path()).mkdir("sub");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        ASSERT_TRUE(sim.ExportSpecimenStructureFile(c.name, error, &written)) << error.toStdString();
        EXPECT_EQ(written, c.expected);
        EXPECT_TRUE(QFile::exists(c.expected));
    }
    // No name, and a name that is the document itself: the document stays as it was.
    for (const QString& name : {QString(), QStringLiteral("Si"), f.path}) {
        EXPECT_FALSE(sim.ExportSpecimenStructureFile(name, error));
        EXPECT_TRUE(error.contains("Si.at")) << error.toStdString();
    }
    QFile doc(f.path);
    ASSERT_TRUE(doc.open(QIODevice::ReadOnly));
    EXPECT_EQ(doc.readAll(), f.original);

    // A simulation without a name asks for one; a cancelled question ends the
    // export without an error text, and without anything to ask with it is told.
    {
        const QString resultPath = sim.mResultPath, baseName = sim.mBaseName;
        sim.mResultPath.clear();
        sim.mBaseName.clear();
        int asked = 0;
        sim.mRunControl.askStructureFileName = [&asked](const QString&, QString&) {
            ++asked;
            return false;
        };
        error = QStringLiteral("stale");
        EXPECT_FALSE(sim.ExportSpecimenStructureFile(QString(), error));
        EXPECT_EQ(asked, 1);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        sim.mRunControl.askStructureFileName = nullptr;
        EXPECT_FALSE(sim.ExportSpecimenStructureFile(QString(), error));
        EXPECT_EQ(error, QStringLiteral("No file name was given for the specimen"));
        sim.mResultPath = resultPath;
        sim.mBaseName = baseName;
    }

    // A folder in the way: reported, not silent.
    ASSERT_TRUE(QDir(f.dir.path()).mkdir("taken.at"));
    EXPECT_FALSE(sim.ExportSpecimenStructureFile("taken", error));
    EXPECT_TRUE(error.startsWith("Error opening the file taken.at")) << error.toStdString();
}

// The operators-and-slices line: one slice per cell carries the second
// slicing number third; more slices carry the count, the 3D flag and both.
TEST(SpecimenExport, SlicingLineByTheSlicesPerCell)
{
    ExportFixture f;
    QString error, written;
    ASSERT_TRUE(f.Open("Si.at", error)) << error.toStdString();
    TSimulation& sim = *f.doc->Simulation();
    sim.mSpecimen->subSlicing = 3;
    sim.mSpecimen->keepCellVolume = 1;
    const struct {
        int slices;
        QByteArray start;
    } cases[] = {{1, "1 1 1"}, {4, "1 4 "}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slices);
        sim.mSpecimen->slicesPerCell = std::int16_t(c.slices);
        ASSERT_TRUE(sim.ExportSpecimenStructureFile("sliced", error, &written)) << error.toStdString();
        QFile file(written);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().split('\n');
        ASSERT_GT(lines.size(), 5);
        EXPECT_TRUE(lines[5].startsWith(c.start)) << lines[5].constData();
        EXPECT_EQ(lines[5].split(' ').size(), c.slices == 1 ? 3 : 5) << lines[5].constData();
        if (c.slices > 1)
            EXPECT_TRUE(lines[5].endsWith(" 3 1")) << lines[5].constData();
    }
}

TEST(SpecimenExport, TheWrittenCellReadsBackAsTheSpecimen)
{
    ExportFixture f;
    QString error, written;
    ASSERT_TRUE(f.Open("Si.at", error)) << error.toStdString();
    TSimulation& sim = *f.doc->Simulation();
    sim.SetCalculationState(kStateParameters | kStatePotentials);
    ASSERT_TRUE(sim.ExportSpecimenStructureFile("cut", error, &written)) << error.toStdString();
    EXPECT_EQ(sim.CalculationState(), kStateParameters);
    QFile file(written);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.startsWith("Quorel Structure File\n1\n"));
    EXPECT_TRUE(text.contains("\nx,y,z\n1\n"));

    auto cut = TSimulationDocument::Open(written, error);
    ASSERT_TRUE(cut) << error.toStdString();
    const TSpecimen& a = *f.doc->Specimen();
    const TSpecimen& b = *cut->Specimen();
    EXPECT_NEAR(b.a, a.a, 1e-5);
    EXPECT_NEAR(b.b, a.b, 1e-5);
    EXPECT_NEAR(b.c, a.c, 1e-5);
    EXPECT_NEAR(b.gamma, a.gamma, 1e-6);
    EXPECT_EQ(b.atomCount, a.atomCount);
    // The cut cell along its own [001] samples like the original along [110].
    EXPECT_EQ(cut->Simulation()->mSamplingWidth, sim.mSamplingWidth);
    EXPECT_EQ(cut->Simulation()->mSamplingHeight, sim.mSamplingHeight);
    EXPECT_FLOAT_EQ(cut->Microscope()->voltage, f.doc->Microscope()->voltage);
}

TEST(SimulationProgress, PercentLinesWithoutADisplay)
{
    TSimulation sim(nullptr);
    QStringList lines;
    sim.mRunControl.log = [&](const QString& line) { lines << line; };
    sim.StartProgress("Potentials", 200);
    sim.AdvanceProgress(30, true, nullptr);
    sim.AdvanceProgress(30, true, "Slice");
    sim.AdvanceProgress(10, false, nullptr);
    EXPECT_EQ(lines, (QStringList{"15 percent Completed\n", "Slice  30 percent Completed\n"}));
    EXPECT_EQ(sim.ProgressCount(), 70);
    sim.EndProgress();
    EXPECT_EQ(sim.ProgressCount(), 0);
    EXPECT_GE(sim.mLastElapsedTime, 0);
    // A target of 0 logs nothing rather than dividing by it.
    lines.clear();
    sim.StartProgress(nullptr, 0);
    sim.AdvanceProgress(5, true, nullptr);
    EXPECT_TRUE(lines.isEmpty());
}

// A display that records what it is told, shown or not.
struct RecordingDisplay : TSimulationProgressDisplay {
    bool shown = true;
    QStringList calls;
    bool IsShown() const override { return shown; }
    void Restart(const char* title, int target) override
    {
        calls << QStringLiteral("restart %1 %2").arg(title ? title : "-").arg(target);
    }
    void Begin(const char* title, int target) override
    {
        calls << QStringLiteral("begin %1 %2").arg(title ? title : "-").arg(target);
    }
    void Advance(int step, bool show, const char* text) override
    {
        calls << QStringLiteral("advance %1 %2 %3").arg(step).arg(show).arg(text ? text : "-");
    }
    void Close() override { calls << QStringLiteral("close"); }
};

struct DisplayGuard {
    ~DisplayGuard() { SetSimulationProgressDisplay(nullptr); }
};

TEST(SimulationProgress, AShownDialogTakesTheCountInsteadOfTheLog)
{
    DisplayGuard guard;
    RecordingDisplay display;
    SetSimulationProgressDisplay(&display);
    TSimulation sim(nullptr);
    QStringList lines;
    sim.mRunControl.log = [&](const QString& line) { lines << line; };
    std::vector<std::pair<int, int>> counted;
    sim.mRunControl.progress = [&](int done, int total) { counted.emplace_back(done, total); };
    sim.BeginProgress("Potentials", 4);
    sim.AdvanceProgress(1, true, "Slice");
    sim.StartProgress("Exit Waves", 10);
    sim.AdvanceProgress(3, false, nullptr);
    sim.EndProgress();
    EXPECT_TRUE(lines.isEmpty()) << lines.join('|').toStdString();
    EXPECT_EQ(display.calls, (QStringList{"begin Potentials 4", "advance 1 1 Slice", "restart Exit Waves 10",
                                          "advance 3 0 -", "close"}));
    EXPECT_EQ(counted, (std::vector<std::pair<int, int>>{{1, 4}, {3, 10}}));

    // Without a shown dialog nothing reaches it but the close.
    display.shown = false;
    display.calls.clear();
    sim.StartProgress("Images", 2);
    sim.AdvanceProgress(1, true, nullptr);
    sim.EndProgress();
    EXPECT_EQ(display.calls, QStringList{"close"});
    EXPECT_EQ(lines, QStringList{"50 percent Completed\n"});
}

// A calculation's own counts (from several threads, so sometimes out of
// order) become steps of the shared count: a new total or a count from 0
// starts a new step, a count that a faster thread overtook is passed over.
TEST(SimulationProgress, CountsOfACalculationBecomeStepsOfTheSharedCount)
{
    DisplayGuard guard;
    RecordingDisplay display;
    SetSimulationProgressDisplay(&display);
    TSimulation sim(nullptr);
    const auto report = sim.ProgressReporter("Slices");
    report(2, 5);
    report(4, 5);
    report(3, 5); // overtaken
    report(5, 5);
    report(1, 5); // a second pass of the same size
    report(1, 3); // another step
    EXPECT_EQ(display.calls,
              (QStringList{"restart Slices 5", "advance 2 1 -", "advance 2 1 -", "advance 1 1 -", "restart Slices 5",
                           "advance 1 1 -", "restart Slices 3", "advance 1 1 -"}));
    EXPECT_EQ(sim.ProgressCount(), 1);
    EXPECT_EQ(sim.ProgressTarget(), 3);
}

} // namespace
