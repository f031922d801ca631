// A crystal written as ".at" files: re-reading gives the same crystal, failures are
// reported and keep the crystal modified, slices split the atoms along c.
#include "crystal/model/AtFile.h"
#include "crystal/model/TCrystal.h"
#include "crystal/model/TStructureFileRecord.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <vector>

namespace {

QString DataDirCrystalWriter() { return QStringLiteral(QUOREL_SOURCE_DIR "/tests/crystal/data"); }

// A file that cannot be opened only records a failed expectation and the caller goes on with an
// empty byte array. Later mismatches in the same test may therefore be mere consequences of the
// open that failed.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

// The record is a local and is destroyed on return, so the crystal handed back must not depend on
// it. A text that cannot be read fails the expectation, yet a crystal is still built from the
// record.
std::unique_ptr<TCrystal> FromText(const QByteArray& text)
{
    TStructureFileRecord rec(text, 0);
    EXPECT_TRUE(rec.readOk);
    return std::make_unique<TCrystal>(&rec);
}

// Turns atoms into a fingerprint that ignores their order but still counts duplicates. Positions
// are rounded to 1e-5 of the cell, and the remainder makes the top face equal the bottom one:
// 0.999998 rounds to 100000, which becomes 0. Negative coordinates are not wrapped, so -0.25 gives
// -25000 and does not match 0.75.
std::multiset<std::vector<long>> AtomsCrystalWriter(const TAtom* atoms, int n)
{
    std::multiset<std::vector<long>> s;
    for (int i = 0; i < n; ++i)
        s.insert({atoms[i].atomicNumber, std::lround(atoms[i].x * 1e5) % 100000, std::lround(atoms[i].y * 1e5) % 100000,
                  std::lround(atoms[i].z * 1e5) % 100000, std::lround(atoms[i].b * 1e4),
                  std::lround(atoms[i].occupancy * 1e4)});
    return s;
}

// Compares the cell and the atoms after expansion. The basis, the space group and the operators
// are left to the caller, so the same check also serves a P 1 file, whose basis is the whole cell.
void ExpectSameCrystal(const TCrystal& x, const TCrystal& y, const QString& what)
{
    const std::string w = what.toStdString();
    EXPECT_NEAR(x.a, y.a, 1e-5) << w;
    EXPECT_NEAR(x.b, y.b, 1e-5) << w;
    EXPECT_NEAR(x.c, y.c, 1e-5) << w;
    EXPECT_NEAR(x.alpha, y.alpha, 1e-6) << w;
    EXPECT_NEAR(x.beta, y.beta, 1e-6) << w;
    EXPECT_NEAR(x.gamma, y.gamma, 1e-6) << w;
    EXPECT_EQ(x.atomCount, y.atomCount) << w;
    EXPECT_EQ(AtomsCrystalWriter(x.atoms, x.atomCount), AtomsCrystalWriter(y.atoms, y.atomCount)) << w;
}

} // namespace

TEST(CrystalWriter, EveryTestStructureReadsBackTheSame)
{
    const QStringList files = QDir(DataDirCrystalWriter()).entryList({QStringLiteral("*.at")}, QDir::Files);
    // Without this an empty data folder would skip the loop and the test would pass with nothing
    // checked.
    ASSERT_FALSE(files.isEmpty());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const QString& file : files) {
        const QByteArray source = ReadAll(DataDirCrystalWriter() + QLatin1Char('/') + file);
        auto x = FromText(source);
        // The path is a variable of its own because WriteStructureFile may change it when it
        // corrects the suffix.
        QString path = dir.filePath(file);
        ASSERT_TRUE(x->WriteStructureFile(path)) << file.toStdString();
        EXPECT_FALSE(x->modified);
        const QByteArray written = ReadAll(path);
        // The title line is the program's, whatever the file had.
        EXPECT_EQ(written.left(written.indexOf('\n')), QByteArray("Quorel Structure File")) << file.toStdString();
        auto y = FromText(written);
        EXPECT_EQ(y->spaceGroup, x->spaceGroup) << file.toStdString();
        EXPECT_EQ(y->spaceGroupSetting, x->spaceGroupSetting) << file.toStdString();
        EXPECT_EQ(y->hexagonalAxes, x->hexagonalAxes) << file.toStdString();
        EXPECT_EQ(y->operatorCount, x->operatorCount) << file.toStdString();
        EXPECT_EQ(y->basisAtomCount, x->basisAtomCount) << file.toStdString();
        EXPECT_EQ(AtomsCrystalWriter(y->basisAtoms, y->basisAtomCount), AtomsCrystalWriter(x->basisAtoms, x->basisAtomCount))
            << file.toStdString();
        ExpectSameCrystal(*x, *y, file);
        // The settings of the file come back too.
        ASSERT_TRUE(x->ownRecord && y->ownRecord);
        // These lines follow both pointers, so the assertion above has to come first.
        EXPECT_FLOAT_EQ(y->ownRecord->voltage, x->ownRecord->voltage);
        EXPECT_FLOAT_EQ(y->ownRecord->thicknessStart, x->ownRecord->thicknessStart);
        EXPECT_EQ(y->ownRecord->subSliceOption, x->ownRecord->subSliceOption);
        EXPECT_STREQ(y->ownRecord->microscopeName, x->ownRecord->microscopeName);

        // The unit cell in P 1: only the group and the operators differ.
        x->expandedCell = true;
        // expandedCell changes how x is written, so this part comes after the comparisons of the
        // normal file. The prefix keeps the first file from being overwritten.
        QString p1 = dir.filePath(QStringLiteral("p1_") + file);
        ASSERT_TRUE(x->WriteStructureFile(p1));
        auto z = FromText(ReadAll(p1));
        EXPECT_EQ(z->spaceGroup, 1);
        EXPECT_EQ(z->operatorCount, 1);
        EXPECT_STREQ(z->operatorTexts[0], "x,y,z");
        // The basis of z now holds every atom of the cell, so only the expanded atoms can be
        // compared with those of x. Expanding with the identity alone must neither add nor merge
        // an atom.
        ExpectSameCrystal(*x, *z, QStringLiteral("P1 ") + file);
    }
}

TEST(CrystalWriter, CrystalsWithoutAFileWriteTheDefaults)
{
    TCrystal x;
    const QByteArray text = x.FormatStructureFile();
    // This fixes the first three lines byte for byte, including the six decimals of the cell line.
    EXPECT_TRUE(text.startsWith("Quorel Structure File\n1\n4.000000 4.000000 4.000000 90.000000 90.000000 90.000000\n"));
    auto y = FromText(text);
    ExpectSameCrystal(x, *y, QStringLiteral("default"));
    // Without a document: one g-max value, "operators 1 0", and a settings
    // line that is not bounded and boxes the cell.
    const QList<QByteArray> lines = text.split('\n');
    // Guards the fixed indices below, since indexing a list past its end is not allowed.
    ASSERT_GT(lines.size(), 7);
    EXPECT_EQ(lines[3], QByteArray("2.000000"));
    EXPECT_EQ(lines[4], QByteArray("0 0 1"));
    EXPECT_EQ(lines[5], QByteArray::number(x.operatorCount) + " 1 0");
    EXPECT_TRUE(text.contains("\n0 1.000000 0.000000 0.000000 0.000000 1.000000 0.000000 0.000000 0.000000 1.000000 0 "
                              "4.000000 4.000000 4.000000\n"))
        << text.constData();
    // On hexagonal axes the zone has four whole indices.
    TCrystal hexagonal;
    hexagonal.hexagonalAxes = true;
    const QList<QByteArray> hexLines = hexagonal.FormatStructureFile().split('\n');
    ASSERT_GT(hexLines.size(), 4);
    EXPECT_EQ(hexLines[4], QByteArray("0 0 1 0"));

    // Zero-occupancy atoms are left out of the unit cell written in P 1.
    x.atoms[0].occupancy = 0.0;
    // The occupancy was changed on the atom of the expanded cell, not on the basis, because this
    // form is written from the expanded atoms. The default cell holds one atom, so the count line
    // starts with 0 once it is left out.
    x.expandedCell = true;
    const QByteArray p1 = x.FormatStructureFile();
    EXPECT_TRUE(p1.contains("\n0 1\n")) << p1.constData();
}

// A crystal read from a document that had results writes a file that claims
// none: reopened as a document, nothing counts as computed.
TEST(CrystalWriter, ACrystalsFileClaimsNoResults)
{
    TCrystal x;
    // Going through the text gives y a record of its own, whose state can then be altered as if
    // results had been computed.
    auto y = FromText(x.FormatStructureFile());
    ASSERT_TRUE(y->ownRecord);
    y->ownRecord->calculationState = 31;
    // The state is set to 31 in memory only. Reading the text back and finding 1 shows that the
    // writer does not copy the value from the record.
    TStructureFileRecord reread(y->FormatStructureFile(), 0);
    ASSERT_TRUE(reread.readOk);
    EXPECT_EQ(reread.calculationState, 1);
}

TEST(CrystalWriter, SuffixIsPutRight)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TCrystal x;
    struct Case {
        const char* given;
        const char* written;
    };
    // Three cases: a foreign suffix is replaced, a missing one is added, and a right one is
    // accepted in capitals and left as typed.
    for (const Case& t : {Case{"x.cif", "x.at"}, Case{"y", "y.at"}, Case{"z.AT", "z.AT"}}) {
        QString path = dir.filePath(QLatin1String(t.given));
        ASSERT_TRUE(x.WriteStructureFile(path));
        // The path is changed in place, so the caller learns the name really used. The next check
        // makes sure that a file exists under that name and not under the one given.
        EXPECT_EQ(QFileInfo(path).fileName(), QLatin1String(t.written));
        EXPECT_TRUE(QFileInfo::exists(path));
    }
    // A folder whose name has a dot keeps it.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("d.cif")));
    QString nested = dir.filePath(QStringLiteral("d.cif/w.cif"));
    ASSERT_TRUE(x.WriteStructureFile(nested));
    EXPECT_EQ(nested, dir.filePath(QStringLiteral("d.cif/w.at")));
}

TEST(CrystalWriter, AFailedWriteKeepsTheCrystalModified)
{
    testsupport::AlertRecorder alerts;
    TCrystal x;
    ASSERT_TRUE(x.modified);
    QTemporaryDir dir;
    // The parent folders do not exist, so opening the file fails whatever the rights of the user.
    QString path = dir.filePath(QStringLiteral("missing/folder/x.at"));
    EXPECT_FALSE(x.WriteStructureFile(path));
    EXPECT_TRUE(x.modified);
    ASSERT_EQ(alerts.Alerts().size(), 1);
    EXPECT_TRUE(alerts.Alerts()[0].startsWith(QStringLiteral("Error opening the file "))) << alerts.Alerts()[0].toStdString();

    // An existing file is left as it was.
    QString good = dir.filePath(QStringLiteral("keep.at"));
    ASSERT_TRUE(x.WriteStructureFile(good));
    const QByteArray before = ReadAll(good);
    // A folder already has the name of the target, so it cannot be opened as a file. This is a
    // second way to fail, with the parent folder in place.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("blocked.at")));
    QString blocked = dir.filePath(QStringLiteral("blocked.at"));
    // The successful write of keep.at cleared the flag. It is set again so that the check after
    // the failed write means something.
    x.modified = true;
    EXPECT_FALSE(x.WriteStructureFile(blocked));
    EXPECT_TRUE(x.modified);
    EXPECT_EQ(ReadAll(good), before);
}

TEST(CrystalWriter, SlicesAlongC)
{
    // The cell is 10 A high with atoms at 0, 2.5, 5, 7.5 and 9.9999 A. The last one lies 0.0001 A
    // below the top face, and the four slices expected below fit its being counted with the atom
    // at 0.
    QByteArray text = "Quorel Structure File\n1\n4 4 10 90 90 90\n2.0 0\n0 0 1\n1 1 0 0 0\n5 1\n"
                      "1 Si 0 0 0 0.5 1\n1 Si 0 0 0.25 0.5 1\n1 Si 0 0 0.5 0.5 1\n1 Si 0 0 0.75 0.5 1\n"
                      "1 Si 0.5 0.5 0.99999 0.5 1\n"
                      "CM300 0.6 20 0.2 0 0 0 0 0 0 0 0 0 0.01 0 0 0.01\n300\n0 0\n100\nNO\n-600\n2 0\n 0 0 0 0\nx,y,z\n";
    auto x = FromText(text);
    ASSERT_EQ(x->basisAtomCount, 5);
    EXPECT_EQ(x->DefaultSliceCount(), 4);

    QTemporaryDir dir;
    // The base is a prefix: the slice number and ".at" are added to it, which gives Si_0.at and
    // Si_1.at.
    const QString base = dir.filePath(QStringLiteral("Si_"));
    ASSERT_TRUE(x->WriteSliceFiles(base, 2));
    auto s0 = FromText(ReadAll(base + QStringLiteral("0.at")));
    auto s1 = FromText(ReadAll(base + QStringLiteral("1.at")));
    EXPECT_NEAR(s0->c, 5.0, 1e-6);
    EXPECT_NEAR(s0->a, 4.0, 1e-6);
    // 0 and 2.5 A, and the atom just below the top face, which belongs at the bottom.
    ASSERT_EQ(s0->basisAtomCount, 3);
    // Both counts are asserted because the loops below index the basis atoms with fixed limits.
    ASSERT_EQ(s1->basisAtomCount, 2);
    std::vector<double> z0, z1;
    for (int i = 0; i < 3; ++i)
        z0.push_back(s0->basisAtoms[i].z);
    for (int i = 0; i < 2; ++i)
        z1.push_back(s1->basisAtoms[i].z);
    // The order of the atoms in a slice file is not part of what is checked, so the heights are
    // sorted first.
    std::sort(z0.begin(), z0.end());
    std::sort(z1.begin(), z1.end());
    EXPECT_NEAR(z0[0], 0.0, 1e-5);
    EXPECT_NEAR(z0[1], 0.0, 1e-5);
    // Heights are fractions of the slice, not of the crystal: 2.5 A in a slice of 5 A gives 0.5.
    // In the second slice 7.5 A gives (7.5 - 5) / 5 = 0.5.
    EXPECT_NEAR(z0[2], 0.5, 1e-6);
    EXPECT_NEAR(z1[0], 0.0, 1e-6);
    EXPECT_NEAR(z1[1], 0.5, 1e-6);

    // Each slice file has the short layout: atoms without colour and radius,
    // a short microscope line, the fixed series and trailing lines.
    const QList<QByteArray> lines = ReadAll(base + QStringLiteral("1.at")).split('\n');
    ASSERT_GE(lines.size(), 23);
    EXPECT_EQ(lines[0], QByteArray("Quorel Structure File"));
    EXPECT_EQ(lines[1], QByteArray("1"));
    EXPECT_EQ(lines[2], QByteArray("4.000000 4.000000 5.000000 90.000000 90.000000 90.000000"));
    EXPECT_EQ(lines[3], QByteArray("2.0"));
    EXPECT_EQ(lines[4], QByteArray("0 0 1"));
    EXPECT_EQ(lines[5], QByteArray("1 1"));
    EXPECT_EQ(lines[6], QByteArray("2 1"));
    EXPECT_EQ(lines[7].split(' ').size(), 7) << lines[7].constData();
    EXPECT_EQ(lines[9].split(' ').size(), 14) << lines[9].constData();
    EXPECT_TRUE(lines[9].endsWith(" 0"));
    EXPECT_EQ(lines[11], QByteArray("0.0 0.0"));
    EXPECT_EQ(lines[12], QByteArray("100.00"));
    EXPECT_EQ(lines[13], QByteArray("NO"));
    const QList<QByteArray> tail = lines.mid(17, 7);
    EXPECT_EQ(tail[0], QByteArray("x,y,z"));
    EXPECT_EQ(tail[1], QByteArray("1"));
    EXPECT_EQ(tail[3], QByteArray("1"));
    EXPECT_EQ(tail[4], QByteArray("0"));

    // A slice file that cannot be made ends the export with the path named.
    {
        testsupport::AlertRecorder alerts;
        const QString blocked = dir.filePath(QStringLiteral("blocked/Si_"));
        // The folder "blocked" was not created, so the first file already fails. Exactly one alert
        // for two slices shows that the export stops there.
        EXPECT_FALSE(x->WriteSliceFiles(blocked, 2));
        ASSERT_EQ(alerts.Alerts().size(), 1);
        EXPECT_EQ(alerts.Alerts()[0], QStringLiteral("Unable to open the file %1 !").arg(blocked + QStringLiteral("0.at")));
    }

    // One height only: one slice.
    TCrystal single;
    EXPECT_EQ(single.DefaultSliceCount(), 1);
    // A slice count of zero is refused by the return value.
    EXPECT_FALSE(x->WriteSliceFiles(base, 0));
}

TEST(CrystalWriter, UnreadableOperatorIsRefusedWithItsLine)
{
    testsupport::AlertRecorder alerts;
    const QByteArray text = "Quorel Structure File\n1\n4 4 4 90 90 90\n2.0 0\n0 0 1\n2 1 0 0 0\n1 1\n"
                            "1 Cu 0 0 0 0.5 1\n"
                            "CM300 0.6 20 0.2 0 0 0 0 0 0 0 0 0 0.01 0 0 0.01\n300\n0 0\n100\nNO\n-600\n2 0\n"
                            " 0 0 0 0\nx,y,z\nx,y,q\n";
    TStructureFileRecord rec(text, 0);
    EXPECT_FALSE(rec.readOk);
    ASSERT_EQ(alerts.Alerts().size(), 1);
    EXPECT_TRUE(alerts.Alerts()[0].contains(QStringLiteral("x,y,q")));
    EXPECT_TRUE(alerts.Alerts()[0].contains(QStringLiteral("(line 18)"))) << alerts.Alerts()[0].toStdString();
}
