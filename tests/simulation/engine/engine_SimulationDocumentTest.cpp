// Simulation documents: opening ".at" files into crystal, specimen, microscope and
// simulation, writing them back, copies, and refusal of files that cannot be read.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <cmath>
#include <memory>

#include "core/Alerts.h"
#include "crystal/model/TCrystal.h"
#include "microscope/TMicroscope.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/engine/TSimulationDocument.h"
#include "simulation/engine/TSpecimen.h"
#include "simulation/engine/ZoneAxisCell.h"
#include "tests/simulation/engine/SpecimenFixtures.h"

namespace SimulationDocumentTest {

QStringList gAlerts;
void CollectAlert(const QString& text) { gAlerts << text; }

class SimulationDocument : public ::testing::Test {
protected:
    void SetUp() override
    {
        gAlerts.clear();
        SetAlertHandler(&CollectAlert);
        ASSERT_TRUE(fDir.isValid());
    }
    void TearDown() override { SetAlertHandler(nullptr); }

    QString Write(const char* name, const QByteArray& bytes)
    {
        const QString path = fDir.filePath(QLatin1String(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    static QByteArray Read(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir fDir;
};

// Everything the file holds, as the opened objects hold it.
void ExpectSameDocument(const TSimulationDocument& a, const TSimulationDocument& b)
{
    const TCrystal& x = *a.Crystal();
    const TCrystal& y = *b.Crystal();
    EXPECT_EQ(x.spaceGroup, y.spaceGroup);
    EXPECT_EQ(x.hexagonalAxes, y.hexagonalAxes);
    EXPECT_EQ(x.operatorCount, y.operatorCount);
    for (double TCrystal::*m : {&TCrystal::a, &TCrystal::b, &TCrystal::c, &TCrystal::alpha, &TCrystal::beta,
                                &TCrystal::gamma})
        EXPECT_NEAR(x.*m, y.*m, 1e-6);
    ASSERT_EQ(x.basisAtomCount, y.basisAtomCount);
    for (int i = 0; i < x.basisAtomCount; ++i) {
        const TAtom& p = x.basisAtoms[i];
        const TAtom& q = y.basisAtoms[i];
        EXPECT_EQ(p.atomicNumber, q.atomicNumber) << i;
        EXPECT_EQ(p.type, q.type) << i;
        EXPECT_NEAR(p.x, q.x, 1e-6);
        EXPECT_NEAR(p.y, q.y, 1e-6);
        EXPECT_NEAR(p.z, q.z, 1e-6);
        EXPECT_NEAR(p.b, q.b, 1e-6);
        EXPECT_NEAR(p.occupancy, q.occupancy, 1e-6);
    }
    const TSpecimen& s = *a.Specimen();
    const TSpecimen& t = *b.Specimen();
    EXPECT_FLOAT_EQ(s.gMax, t.gMax);
    EXPECT_EQ(s.zoneAxis.x, t.zoneAxis.x);
    EXPECT_EQ(s.zoneAxis.y, t.zoneAxis.y);
    EXPECT_EQ(s.zoneAxis.z, t.zoneAxis.z);
    EXPECT_EQ(s.slicesPerCell, t.slicesPerCell);
    EXPECT_EQ(s.unitCellAtomCount, t.unitCellAtomCount);
    EXPECT_NEAR(s.c, t.c, 1e-6);
    EXPECT_DOUBLE_EQ(s.thicknessStart, t.thicknessStart);
    EXPECT_EQ(s.absorption.type, t.absorption.type);
    const TMicroscope& m = *a.Microscope();
    const TMicroscope& n = *b.Microscope();
    EXPECT_EQ(m.name, n.name);
    EXPECT_FLOAT_EQ(m.voltage, n.voltage);
    EXPECT_FLOAT_EQ(m.cs3, n.cs3);
    EXPECT_FLOAT_EQ(m.divergence, n.divergence);
    EXPECT_FLOAT_EQ(m.focusSpread, n.focusSpread);
    EXPECT_FLOAT_EQ(m.focus, n.focus);
    EXPECT_FLOAT_EQ(m.objectiveApertureOuter, n.objectiveApertureOuter);
    EXPECT_EQ(a.Simulation()->mSamplingWidth, b.Simulation()->mSamplingWidth);
}

TEST_F(SimulationDocument, FixturesSurviveSaveAndReopen)
{
    // The fixtures are hand-written: five values per atom line, no colours, a
    // hexagonal zone as four numbers. The writer always spells every value
    // (colours, radii, "%f" numbers), so the first save cannot equal the
    // fixture byte for byte. What must hold: the reopened document has the
    // same fields, and a second save of it gives exactly the bytes of the first.
    for (const char* name : {"SrTiO3.at", "Si.at", "GaN.at"}) {
        SCOPED_TRACE(name);
        const QString original = Write(name, specimen_fixtures::ReadEngineFixture(name));
        QString error;
        auto doc = TSimulationDocument::Open(original, error);
        ASSERT_TRUE(doc) << error.toStdString();
        EXPECT_TRUE(doc->valid);
        EXPECT_FALSE(doc->modified);
        EXPECT_EQ(doc->baseName, QFileInfo(original).completeBaseName());
        EXPECT_EQ(doc->Specimen()->sourceCrystal, doc->Crystal());
        EXPECT_EQ(doc->Simulation()->mSpecimen, doc->Specimen());
        EXPECT_TRUE(doc->foreignFile) << "saving would rewrite the hand-written file";

        // Save onto its own file, reopen, compare.
        ASSERT_TRUE(doc->Save(error)) << error.toStdString();
        const QByteArray first = Read(original);
        // A file's own title is never written back: the save writes the program's.
        EXPECT_FALSE(specimen_fixtures::ReadEngineFixture(name).startsWith("Quorel Structure File\n"));
        EXPECT_TRUE(first.startsWith("Quorel Structure File\n")) << first.left(60).toStdString();
        EXPECT_EQ(doc->title, QStringLiteral("Quorel Structure File"));
        auto again = TSimulationDocument::Open(original, error);
        ASSERT_TRUE(again) << error.toStdString();
        ExpectSameDocument(*doc, *again);
        EXPECT_FALSE(doc->foreignFile);
        EXPECT_FALSE(again->foreignFile) << "a file the program wrote is its own";

        const QString copyPath = fDir.filePath(QStringLiteral("copy-") + QLatin1String(name));
        ASSERT_TRUE(again->SaveAs(copyPath, false, error)) << error.toStdString();
        const QList<QByteArray> second = Read(copyPath).split('\n'), firstLines = first.split('\n');
        ASSERT_EQ(second.size(), firstLines.size());
        // Colours are stored in 16 bits and written as 6-decimal fractions; the
        // reader rounds them back, so a second save repeats every byte.
        for (int i = 0; i < second.size(); ++i)
            EXPECT_EQ(second[i].toStdString(), firstLines[i].toStdString()) << "line " << i + 1;
        EXPECT_EQ(again->path, copyPath);
    }
    EXPECT_TRUE(gAlerts.isEmpty()) << gAlerts.join('\n').toStdString();
}

TEST_F(SimulationDocument, HexagonalZoneKeepsItsFourIndices)
{
    const QString path = Write("GaN.at", specimen_fixtures::ReadEngineFixture("GaN.at"));
    QString error;
    auto doc = TSimulationDocument::Open(path, error);
    ASSERT_TRUE(doc) << error.toStdString();
    const QList<QByteArray> lines = doc->FormatText(false).split('\n');
    ASSERT_GT(lines.size(), 5);
    EXPECT_EQ(lines[1], "186-h");
    EXPECT_EQ(lines[4], "1.000000 0.000000 0.000000 0.000000");
}

// Blank lines never count in a structure file: one before the title, one
// after it and one of blanks and a carriage return before the cell leave
// the same document as the file without them.
TEST_F(SimulationDocument, BlankLinesAmongTheFirstLinesDoNotCount)
{
    const QByteArray good = specimen_fixtures::ReadEngineFixture("SrTiO3.at");
    ASSERT_FALSE(good.isEmpty());
    QList<QByteArray> lines = good.split('\n');
    ASSERT_GT(lines.size(), 3);
    lines.insert(2, "  \r");
    lines.insert(1, "");
    lines.insert(0, "");
    QString error;
    const auto plain = TSimulationDocument::Open(Write("plain.at", good), error);
    ASSERT_TRUE(plain) << error.toStdString();
    const auto spaced = TSimulationDocument::Open(Write("spaced.at", lines.join('\n')), error);
    ASSERT_TRUE(spaced) << error.toStdString();
    EXPECT_NEAR(spaced->Crystal()->a, 3.905, 1e-5);
    ExpectSameDocument(*plain, *spaced);
    EXPECT_TRUE(gAlerts.isEmpty()) << gAlerts.join('\n').toStdString();
}

TEST_F(SimulationDocument, UnreadableFilesGiveAMessageAndNoDocument)
{
    const QByteArray good = specimen_fixtures::ReadEngineFixture("SrTiO3.at");
    ASSERT_FALSE(good.isEmpty());
    QList<QByteArray> lines = good.split('\n');
    QByteArray truncated;
    for (int i = 0; i < 8; ++i)
        truncated += lines[i] + '\n'; // ends inside the atom list
    QByteArray shortCell = good;
    shortCell.replace("3.905000 3.905000 3.905000 90.000000 90.000000 90.000000", "3.905000 3.905000");
    QByteArray flatCell = good;
    flatCell.replace("90.000000 90.000000 90.000000", "90.000000 90.000000 180.000000");
    QByteArray noAtoms = good;
    noAtoms.replace("\n3 3\n", "\n0 3\n");
    struct Case {
        const char* file;
        QByteArray bytes;
        bool create;
    };
    const Case cases[] = {
        {"missing.at", {}, false},
        {"truncated.at", truncated, true},
        {"shortcell.at", shortCell, true},
        {"noatoms.at", noAtoms, true},
        {"flatcell.at", flatCell, true},
        {"empty.at", QByteArray(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = c.create ? Write(c.file, c.bytes) : fDir.filePath(QLatin1String(c.file));
        QString error;
        auto doc = TSimulationDocument::Open(path, error);
        EXPECT_FALSE(doc);
        EXPECT_TRUE(error.contains(QLatin1String(c.file))) << error.toStdString();
        if (c.bytes == shortCell)
            EXPECT_TRUE(error.contains(QLatin1String("needs six values"))) << error.toStdString();
    }
    // The reader's own report is part of the one message, not a second alert.
    EXPECT_TRUE(gAlerts.isEmpty()) << gAlerts.join('\n').toStdString();
    QString error;
    EXPECT_FALSE(TSimulationDocument::Open(Write("truncated2.at", truncated), error));
    EXPECT_TRUE(error.startsWith(QLatin1String("Error reading the file truncated2.at: "))) << error.toStdString();
    EXPECT_TRUE(error.contains(QLatin1String("(line "))) << error.toStdString();
}

// A lattice that repeats in under an angstrom, or packs atoms denser than any
// solid, is a damaged number: refused at once, naming the number, where opening
// it would search bonds between every atom and thousands of overlapping copies.
TEST_F(SimulationDocument, ImpossibleCellsAreRefusedNamingTheirNumbers)
{
    const QByteArray strontium = specimen_fixtures::ReadEngineFixture("SrTiO3.at");
    const QByteArray silicon = specimen_fixtures::ReadEngineFixture("Si.at");
    ASSERT_FALSE(strontium.isEmpty());
    ASSERT_FALSE(silicon.isEmpty());
    const QByteArray cubic = "3.905000 3.905000 3.905000 90.000000 90.000000 90.000000";
    const auto withCell = [&](const QByteArray& cell) { return QByteArray(strontium).replace(cubic, cell); };
    struct Case {
        const char* file;
        QByteArray bytes;
        const char* message; // empty: the file opens
    };
    const Case cases[] = {
        // c = 0.116 A, as the fuzzed file that took minutes had it.
        {"thin.at", withCell("3.905000 3.905000 0.116000 90.000000 90.000000 90.000000"), "repeats after 0.116 Angstrom"},
        // Every edge long, but a + b nearly vanishes: |a + b| = 2 a sin(0.005 deg).
        {"oblique.at", withCell("3.905000 3.905000 3.905000 90.000000 90.000000 179.990000"), "repeats after 0.00068"},
        // Five atoms in 8 cubic angstrom: repeats of 2 A, 0.625 atoms per cubic angstrom.
        {"dense.at", withCell("2.000000 2.000000 2.000000 90.000000 90.000000 90.000000"),
         "holds 5 atoms in 8 cubic Angstrom, more than 0.5 per cubic Angstrom"},
        // Diamond's cell: the densest solid, 0.176 atoms per cubic angstrom, opens.
        {"diamond.at", QByteArray(silicon).replace("5.430700 5.430700 5.430700", "3.567000 3.567000 3.567000"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        QString error;
        auto doc = TSimulationDocument::Open(Write(c.file, c.bytes), error);
        if (*c.message) {
            EXPECT_FALSE(doc);
            EXPECT_TRUE(error.contains(QLatin1String(c.file))) << error.toStdString();
            EXPECT_TRUE(error.contains(QLatin1String(c.message))) << error.toStdString();
        } else {
            ASSERT_TRUE(doc) << error.toStdString();
            EXPECT_EQ(doc->Crystal()->atomCount, 8);
        }
    }
}

TEST_F(SimulationDocument, CopyIsDeepAndCutsFromItsOwnCrystal)
{
    const QString path = Write("Si.at", specimen_fixtures::ReadEngineFixture("Si.at"));
    QString error;
    auto doc = TSimulationDocument::Open(path, error);
    ASSERT_TRUE(doc) << error.toStdString();
    const QByteArray before = doc->FormatText(false);
    auto copy = std::make_unique<TSimulationDocument>(*doc);
    ASSERT_TRUE(copy->valid);
    EXPECT_NE(copy->Crystal(), doc->Crystal());
    EXPECT_NE(copy->Specimen(), doc->Specimen());
    EXPECT_NE(copy->Microscope(), doc->Microscope());
    EXPECT_EQ(copy->Specimen()->sourceCrystal, copy->Crystal());
    EXPECT_EQ(copy->Simulation()->mSpecimen, copy->Specimen());
    EXPECT_EQ(copy->Simulation()->mMicroscope, copy->Microscope());
    EXPECT_EQ(copy->FormatText(false), before);
    copy->Specimen()->gMax = 3.5f;
    copy->Microscope()->SetVoltage(200);
    EXPECT_EQ(doc->FormatText(false), before);
    copy.reset(); // must leave the original whole
    EXPECT_EQ(doc->FormatText(false), before);
}

// A specimen cut along [1 1 0] whose atoms were moved and taken back into the
// crystal (as the script's optimisers do): the copy keeps the specimen as it
// is and refers to its own crystal.
TEST_F(SimulationDocument, CopyKeepsAMovedSpecimenAsItIs)
{
    const QString path = Write("SrTiO3.at", specimen_fixtures::ReadEngineFixture("SrTiO3.at"));
    QString error;
    auto doc = TSimulationDocument::Open(path, error);
    ASSERT_TRUE(doc) << error.toStdString();
    TSpecimen& s = *doc->Specimen();
    SetZoneAxisAndRebuild(s, TVector{1, 1, 0, 0});
    ASSERT_EQ(s.atomCount, 5);
    s.atoms[0].x += 0.01;
    s.ResetToP1Basis();
    doc->Crystal()->AdoptUnitCellAsBasis(s);
    auto copy = std::make_unique<TSimulationDocument>(*doc);
    const TSpecimen& t = *copy->Specimen();
    EXPECT_EQ(t.sourceCrystal, copy->Crystal());
    EXPECT_DOUBLE_EQ(t.a, s.a);
    EXPECT_DOUBLE_EQ(t.b, s.b);
    EXPECT_DOUBLE_EQ(t.c, s.c);
    ASSERT_EQ(t.atomCount, s.atomCount);
    for (int i = 0; i < t.atomCount; ++i) {
        EXPECT_DOUBLE_EQ(t.atoms[i].x, s.atoms[i].x) << i;
        EXPECT_DOUBLE_EQ(t.atoms[i].y, s.atoms[i].y) << i;
        EXPECT_DOUBLE_EQ(t.atoms[i].z, s.atoms[i].z) << i;
    }
}

TEST_F(SimulationDocument, SaveAsResetsStateAndFailedWriteKeepsTheDocument)
{
    const QString path = Write("SrTiO3.at", specimen_fixtures::ReadEngineFixture("SrTiO3.at"));
    QString error;
    auto doc = TSimulationDocument::Open(path, error);
    ASSERT_TRUE(doc) << error.toStdString();
    doc->SetCalculationState(kStateParameters | kStatePotentials);
    EXPECT_EQ(doc->Simulation()->CalculationState(), 3);

    // A folder that does not exist: nothing written, file and state kept.
    const QString bad = fDir.filePath(QStringLiteral("no/such/folder/x.at"));
    EXPECT_FALSE(doc->SaveAs(bad, false, error));
    EXPECT_TRUE(error.contains(QLatin1String("x.at"))) << error.toStdString();
    EXPECT_EQ(doc->path, path);
    EXPECT_EQ(doc->calculationState, 3);
    EXPECT_EQ(doc->Simulation()->CalculationState(), 3);

    // Another suffix becomes ".at"; the state written is 1.
    ASSERT_TRUE(doc->SaveAs(fDir.filePath(QStringLiteral("renamed.txt")), false, error)) << error.toStdString();
    EXPECT_EQ(doc->path, fDir.filePath(QStringLiteral("renamed.at")));
    EXPECT_EQ(doc->baseName, "renamed");
    EXPECT_EQ(doc->Simulation()->CalculationState(), 1);
    auto reopened = TSimulationDocument::Open(doc->path, error);
    ASSERT_TRUE(reopened) << error.toStdString();
    EXPECT_EQ(reopened->calculationState, 1);
    ExpectSameDocument(*doc, *reopened);
}

TEST_F(SimulationDocument, ExpandedFormListsTheUnitCellInP1)
{
    const QString path = Write("Si.at", specimen_fixtures::ReadEngineFixture("Si.at"));
    QString error;
    auto doc = TSimulationDocument::Open(path, error);
    ASSERT_TRUE(doc) << error.toStdString();
    const QString expanded = fDir.filePath(QStringLiteral("Si-P1.at"));
    ASSERT_TRUE(doc->SaveAs(expanded, true, error)) << error.toStdString();
    auto p1 = TSimulationDocument::Open(expanded, error);
    ASSERT_TRUE(p1) << error.toStdString();
    EXPECT_EQ(p1->Crystal()->spaceGroup, 1);
    EXPECT_EQ(p1->Crystal()->basisAtomCount, doc->Crystal()->atomCount);
    EXPECT_EQ(p1->Specimen()->unitCellAtomCount, doc->Specimen()->unitCellAtomCount);
}

TEST_F(SimulationDocument, NewDocumentIsWrittenAtOnceAndOpensAgain)
{
    QString error;
    auto doc = TSimulationDocument::New(fDir.filePath(QStringLiteral("untitled")), error);
    ASSERT_TRUE(doc) << error.toStdString();
    EXPECT_EQ(doc->path, fDir.filePath(QStringLiteral("untitled.at")));
    EXPECT_FALSE(doc->modified);
    EXPECT_TRUE(doc->parametersChanged);
    auto opened = TSimulationDocument::Open(doc->path, error);
    ASSERT_TRUE(opened) << error.toStdString();
    ExpectSameDocument(*doc, *opened);
    EXPECT_FALSE(TSimulationDocument::New(fDir.filePath(QStringLiteral("no/folder/new.at")), error));
}

// What a save writes, an open reads back, however often: the divergence
// (kept in rad, written in mrad) at sizes whose product with 1000 and back
// is not exact in single precision, and the thickness of a specimen cut to a
// box (applying the box on opening made the box height the thickness).
TEST_F(SimulationDocument, SavedValuesReadBackAsWrittenEveryTime)
{
    const QString path = Write("SrTiO3.at", specimen_fixtures::ReadEngineFixture("SrTiO3.at"));
    QString error;
    const float divergences[] = {3.0f, 0.35e-3f, 0.15e-3f, 3.51234567e-4f, 1.23456789e-2f, 7.7777e-6f};
    for (const float divergence : divergences) {
        SCOPED_TRACE(divergence);
        auto doc = TSimulationDocument::Open(path, error);
        ASSERT_TRUE(doc) << error.toStdString();
        doc->Microscope()->divergence = divergence;
        const QString saved = fDir.filePath(QStringLiteral("divergence.at"));
        ASSERT_TRUE(doc->SaveAs(saved, false, error)) << error.toStdString();
        for (int round = 0; round < 3; ++round) {
            auto back = TSimulationDocument::Open(saved, error);
            ASSERT_TRUE(back) << error.toStdString();
            EXPECT_EQ(back->Microscope()->divergence, divergence) << "after " << round + 1 << " saves";
            ASSERT_TRUE(back->Save(error)) << error.toStdString();
        }
    }
    // A value typed in mrad keeps its text: 3000 mrad is written 3000.0000.
    auto doc = TSimulationDocument::Open(path, error);
    ASSERT_TRUE(doc) << error.toStdString();
    doc->Microscope()->divergence = float(3000.0 * 0.001); // as the microscope dialog takes it
    ASSERT_TRUE(doc->Save(error)) << error.toStdString();
    EXPECT_TRUE(Read(path).contains(" 3000.0000 ")) << Read(path).toStdString();

    // A specimen cut to a fixed box of 8.156 A height, its thickness 37 A.
    QByteArray text = specimen_fixtures::ReadEngineFixture("SrTiO3.at");
    const QString boxed = Write("boxed.at", text);
    doc = TSimulationDocument::Open(boxed, error);
    ASSERT_TRUE(doc) << error.toStdString();
    TSpecimen& s = *doc->Specimen();
    s.bounded = true;
    s.fixedBounds = true;
    s.boundsSize[0] = s.boundsSize[1] = 11.715f;
    s.boundsSize[2] = 8.156f;
    s.ApplyBounds();
    ASSERT_NEAR(s.c, 8.156, 1e-4);
    s.thicknessStart = s.thicknessEnd = 37.0;
    s.thicknessIncrement = 0.0;
    ASSERT_TRUE(doc->Save(error)) << error.toStdString();
    for (int round = 0; round < 2; ++round) {
        auto back = TSimulationDocument::Open(boxed, error);
        ASSERT_TRUE(back) << error.toStdString();
        EXPECT_TRUE(back->Specimen()->bounded);
        EXPECT_NEAR(back->Specimen()->c, 8.156, 1e-4); // the box is applied
        EXPECT_DOUBLE_EQ(back->Specimen()->thicknessStart, 37.0) << "after " << round + 1 << " saves";
        EXPECT_DOUBLE_EQ(back->Specimen()->thicknessEnd, 37.0);
        ASSERT_TRUE(back->Save(error)) << error.toStdString();
    }
}

} // namespace SimulationDocumentTest
