// The external simulator's ".xyz" file: a gold cell extended to 40.8 A,
// every atom line ending in the thermal value, the end mark, and a
// write-protected file kept as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "microscope/TMicroscope.h"
#include "simulation/engine/PotentialDriver.h"
#include "simulation/engine/TSpecimen.h"
#include "simulation/stemcbed/ExternalSTEMFile.h"
#include "tests/simulation/engine/SpecimenFixtures.h"

namespace external_stem_file_test {

// Builds the face-centred cubic gold cell: four atoms of atomic number 79 at fractions of a 4.08 A
// cube, with the angles in radians. The first test's counts rest on these four atoms, so 10
// repeats along c must give 40 atom lines.
TPotentialModel GoldCell()
{
    TPotentialModel m;
    m.a = m.b = m.c = 4.08;
    m.alpha = m.beta = m.gamma = std::numbers::pi / 2;
    const double f[4][3] = {{0, 0, 0}, {0.5, 0.5, 0}, {0.5, 0, 0.5}, {0, 0.5, 0.5}};
    for (const auto& p : f)
        m.atoms.push_back(TPotentialAtom{1, 79, p[0], p[1], p[2], 0.5, 1.0});
    return m;
}

} // namespace external_stem_file_test

using namespace external_stem_file_test;

TEST(ExternalSTEMFile, GoldExtendedToTheThickness)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("gold.xyz"));
    QString error;
    // 40.8 / 4.08 is 10 whole cells. In the next check 1.0 / 4.08 is about 0.245, which would
    // round to no cell at all, so the count has a floor of 1.
    EXPECT_EQ(ExternalFileCellRepeats(40.8, 4.08), 10);
    EXPECT_EQ(ExternalFileCellRepeats(1.0, 4.08), 1) << "below half a cell: still the one cell";
    ASSERT_TRUE(WriteExternalSTEMFile(GoldCell(), 1, 1, 10, path, error)) << error.toStdString();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    // Two header lines, 4 x 10 atoms, the end mark and the empty piece. The fixed indices below
    // depend on this, which is why it is an ASSERT.
    ASSERT_EQ(lines.size(), 2 + 40 + 1 + 1);  // the last split after the final line end is empty
    EXPECT_EQ(lines[0], path.toUtf8());
    EXPECT_EQ(lines[1], QByteArray("\t4.080000\t4.080000\t40.800000"));
    EXPECT_EQ(lines[42], QByteArray("-1"));
    int perRepeat[10] = {};
    for (int i = 2; i < 42; ++i) {
        EXPECT_TRUE(lines[i].startsWith("\t79\t"));
        EXPECT_TRUE(lines[i].endsWith("\t1.000000\t0.075000"));
        const double z = lines[i].split('\t')[4].toDouble();
        // The small addend keeps an atom on a cell boundary in its own repeat, should the quotient
        // of a decimal z and 4.08 fall just under a whole number and be truncated to the repeat
        // below.
        const int k = int(z / 4.08 + 1e-9);
        // Both bounds must hold before k is used as an index into perRepeat.
        ASSERT_GE(k, 0);
        ASSERT_LT(k, 10);
        ++perRepeat[k];
    }
    // A total of 40 lines would also fit a layer written twice and another left out; four atoms in
    // each repeat rules that out.
    for (int n : perRepeat)
        EXPECT_EQ(n, 4);
}

TEST(ExternalSTEMFile, WriteProtectedFileIsKept)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kept.xyz"));
    {
        // The inner scope closes the file, so its text is on disk before the permissions change.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old\n");
    }
    QFile::setPermissions(path, QFile::ReadOwner);
    if (QFileInfo(path).isWritable())
        GTEST_SKIP() << "the user may write any file (root)";
    QString error;
    EXPECT_FALSE(WriteExternalSTEMFile(GoldCell(), 2, 2, 0, path, error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("You do not have the permission to modify existing file "))) << error.toStdString();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("old\n"));
    // Write permission is given back so that the temporary directory can also be removed on
    // platforms that refuse to delete read-only files.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

// Other programs read the atom lines in the order of the specimen's own
// supercell: the lines follow the atom list of MakeSupercell one by one.
TEST(ExternalSTEMFile, AtomLinesFollowTheSupercellsList)
{
    QTemporaryDir dir;
    QString error;
    auto doc = specimen_fixtures::OpenDocument(dir, "SrTiO3.at", specimen_fixtures::ReadEngineFixture("SrTiO3.at"),
                                               error);
    ASSERT_TRUE(doc) << error.toStdString();
    const TSimulation& sim = *doc->Simulation();
    const TSpecimen& specimen = *sim.mSpecimen;
    // MakeSupercell changes the object it is called on, so it works on a copy; the writer below
    // still gets the single cell and does its own 2 x 1 x 3 repeat.
    TSpecimen supercell(specimen);
    supercell.MakeSupercell(2, 1, 3);
    const TPotentialModel made = MakePotentialModel(supercell, sim.mMicroscope);
    // The positions expected below are a fraction times an edge length, which is the Cartesian
    // coordinate only when the cell's angles are right.
    ASSERT_NEAR(made.alpha, std::numbers::pi / 2, 1e-6);
    ASSERT_NEAR(made.gamma, std::numbers::pi / 2, 1e-6);
    const QString path = dir.filePath(QStringLiteral("SrTiO3.xyz"));
    ASSERT_TRUE(WriteExternalSTEMFile(MakePotentialModel(specimen, sim.mMicroscope), 2, 1, 3, path, error))
        << error.toStdString();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    ASSERT_EQ(lines.size(), qsizetype(made.atoms.size()) + 4);
    bool typesMixed = false;
    for (std::size_t n = 0; n < made.atoms.size(); ++n) {
        const TPotentialAtom& atom = made.atoms[n];
        const QList<QByteArray> v = lines[qsizetype(n) + 2].split('\t');
        // Each atom line starts with a tab, so v[0] is empty, v[1] is the atomic number and v[2]
        // to v[4] are the coordinates.
        ASSERT_EQ(v.size(), 7);
        EXPECT_EQ(v[1].toInt(), atom.atomicNumber) << "line " << n;
        EXPECT_NEAR(v[2].toDouble(), atom.x * made.a, 1e-4) << "line " << n;
        EXPECT_NEAR(v[3].toDouble(), atom.y * made.b, 1e-4) << "line " << n;
        EXPECT_NEAR(v[4].toDouble(), atom.z * made.c, 1e-4) << "line " << n;
        // Neighbouring atoms of different elements must occur at least once; in a list of a single
        // element the atomic numbers could not reveal a changed order.
        typesMixed = typesMixed || (n > 0 && atom.atomicNumber != made.atoms[n - 1].atomicNumber);
    }
    EXPECT_TRUE(typesMixed);
}
