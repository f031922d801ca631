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

    // A folder in the way: reported, not silent.
    ASSERT_TRUE(QDir(f.dir.path()).mkdir("taken.at"));
    EXPECT_FALSE(sim.ExportSpecimenStructureFile("taken", error));
    EXPECT_TRUE(error.startsWith("Error opening the file taken.at")) << error.toStdString();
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

} // namespace
