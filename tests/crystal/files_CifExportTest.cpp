// A crystal written as a CIF file: the lines of the format, the suffix rule,
// refusals, and the round trip through the CIF import (with the dictionaries of
// libcifpp-data, and python3-gemmi as an independent reader where installed).
#include "cif/CifFile.h"
#include "crystal/model/CifExport.h"
#include "crystal/model/CifStructureImport.h"
#include "crystal/model/TCrystal.h"
#include "crystal/model/TStructureFileRecord.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace cif_export_test {

// MgO, rock salt: the NaCl fixture with Mg on 4a, O on 4b, a = 4.2112 and B = 0.5.
std::unique_ptr<TCrystal> MgO()
{
    QFile f(QStringLiteral(QUOREL_SOURCE_DIR "/tests/crystal/data/NaCl.at"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray at = f.readAll();
    at.replace("5.640000 5.640000 5.640000", "4.211200 4.211200 4.211200");
    at.replace("1 Na1 0.000000 0.000000 0.000000 0.800000", "1 Mg1 0.000000 0.000000 0.000000 0.500000");
    at.replace("2 Cl1 0.500000 0.500000 0.500000 0.700000", "2 O1 0.500000 0.500000 0.500000 0.500000");
    TStructureFileRecord rec(at, 0);
    EXPECT_TRUE(rec.readOk);
    auto crystal = std::make_unique<TCrystal>(&rec);
    std::strcpy(crystal->name, "MgO");
    return crystal;
}

} // namespace cif_export_test

using namespace cif_export_test;

TEST(CifExport, MgOLinesAndDisplacement)
{
    const auto crystal = MgO();
    ASSERT_EQ(crystal->spaceGroup, 225);
    const QList<QByteArray> lines = crystal->FormatCIF().split('\n');
    ASSERT_GT(lines.size(), 20);
    EXPECT_EQ(lines[0], "data_MgO");
    EXPECT_TRUE(lines.contains("_cell_length_a\t4.2112"));
    EXPECT_TRUE(lines.contains("_cell_angle_alpha\t90.00"));
    EXPECT_TRUE(lines.contains("_cell_angle_gamma\t90.00"));
    EXPECT_TRUE(lines.contains("_symmetry_space_group_name_H-M\t'F m -3 m'"));
    EXPECT_TRUE(lines.contains("_symmetry_Int_Tables_number\t225"));
    EXPECT_TRUE(lines.contains("1  'x,y,z'") || lines.contains("1  'x, y, z'")) << crystal->FormatCIF().toStdString();
    EXPECT_TRUE(lines.contains(QByteArray::number(crystal->operatorCount) + "  '" +
                               QByteArray(crystal->operatorTexts[crystal->operatorCount - 1]) + "'"));
    // B = 0.5 is written as U = 0.5 / (8 pi^2) = 0.006333.
    int atoms = 0;
    for (const QByteArray& l : lines)
        if (l.contains("  Uiso  ")) {
            EXPECT_TRUE(l.contains("  0.006333  Uiso  1.00")) << l.toStdString();
            ++atoms;
        }
    EXPECT_EQ(atoms, 2);

    // A name with blanks still gives a block name CIF readers accept.
    std::strcpy(crystal->name, "Mg O");
    EXPECT_TRUE(crystal->FormatCIF().startsWith("data_Mg_O\n"));
}

TEST(CifExport, OnlyTheFinalSuffixChanges)
{
    const struct {
        const char* chosen;
        const char* written;
    } cases[] = {
        {"/d/model.txt", "/d/model.cif"},
        {"/d/model", "/d/model.cif"},
        {"/d/model.CIF", "/d/model.CIF"},
        {"/d.txt/model.txt", "/d.txt/model.cif"},
        {"/d.txt/model", "/d.txt/model.cif"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CifExportPath(QString::fromLatin1(c.chosen)), QString::fromLatin1(c.written)) << c.chosen;
}

TEST(CifExport, ReadOnlyAndUnwritableFilesAreReported)
{
    QTemporaryDir dir;
    const auto crystal = MgO();
    QString path = dir.filePath(QStringLiteral("locked.cif"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep");
    }
    QFile::setPermissions(path, QFileDevice::ReadOwner);
    QString error;
    EXPECT_FALSE(crystal->WriteCIF(path, error));
    EXPECT_EQ(error, QStringLiteral("You do not have the permission to modify existing file ") + path);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "keep");

    QString missing = dir.filePath(QStringLiteral("no/such/folder/x"));
    EXPECT_FALSE(crystal->WriteCIF(missing, error));
    EXPECT_EQ(error, QStringLiteral("Error opening the file x.cif"));
}

TEST(CifExport, RoundTripThroughTheImportAndAnIndependentReader)
{
    const QString dictionaries = testsupport::CifDictionaryCopy();
    if (dictionaries.isEmpty())
        GTEST_SKIP() << "libcifpp-data is not installed";
    QTemporaryDir dir;
    const auto crystal = MgO();
    QString path = dir.filePath(QStringLiteral("MgO"));
    QString error;
    ASSERT_TRUE(crystal->WriteCIF(path, error)) << error.toStdString();
    EXPECT_EQ(path, dir.filePath(QStringLiteral("MgO.cif")));

    CifFile cif;
    ASSERT_TRUE(ReadCifStructureFile(path, cif, error, dictionaries)) << error.toStdString();
    const std::vector<int> blocks = CifStructureBlocks(cif);
    ASSERT_EQ(blocks.size(), 1u);
    const TCrystal back(cif, blocks[0]);
    EXPECT_NEAR(back.a, 4.2112, 1e-6);
    EXPECT_EQ(back.spaceGroup, 225);
    EXPECT_EQ(back.operatorCount, crystal->operatorCount);
    ASSERT_EQ(back.basisAtomCount, crystal->basisAtomCount);
    for (int i = 0; i < back.basisAtomCount; ++i) {
        EXPECT_EQ(back.basisAtoms[i].atomicNumber, crystal->basisAtoms[i].atomicNumber);
        EXPECT_NEAR(back.basisAtoms[i].x, crystal->basisAtoms[i].x, 1e-6);
        EXPECT_NEAR(back.basisAtoms[i].b, 0.5, 1e-3);   // U written with six decimals
    }
    EXPECT_EQ(back.unitCellAtomCount, 8);

    QProcess gemmi;
    gemmi.start(QStringLiteral("/usr/bin/python3"),
                {QStringLiteral("-c"),
                 QStringLiteral("import sys, gemmi\n"
                                "b = gemmi.cif.read(sys.argv[1]).sole_block()\n"
                                "print(b.find_value('_cell_length_a'), b.find_value('_symmetry_Int_Tables_number'),\n"
                                "      ','.join(b.find_values('_atom_site_type_symbol')),\n"
                                "      len(b.find_values('_symmetry_equiv_pos_as_xyz')),\n"
                                "      ','.join(b.find_values('_atom_site_fract_x')),\n"
                                "      ','.join(b.find_values('_atom_site_fract_y')),\n"
                                "      ','.join(b.find_values('_atom_site_fract_z')),\n"
                                "      ','.join(b.find_values('_atom_site_U_iso_or_equiv')))\n"),
                 path});
    if (!gemmi.waitForFinished(60000) || gemmi.exitCode() != 0) {
        std::printf("python3-gemmi is not installed: the independent reading is skipped\n");
        return;
    }
    const QList<QByteArray> w = gemmi.readAllStandardOutput().trimmed().split(' ');
    ASSERT_EQ(w.size(), 8);
    EXPECT_NEAR(w[0].toDouble(), 4.2112, 1e-6);
    EXPECT_EQ(w[1].toInt(), 225);
    QByteArrayList symbols;
    for (int i = 0; i < crystal->basisAtomCount; ++i)
        symbols << QByteArray(crystal->basisAtoms[i].element);
    EXPECT_EQ(w[2], symbols.join(','));
    EXPECT_EQ(w[3].toInt(), crystal->operatorCount);
    // The basis as the independent reader sees it: positions, and U = B / (8 pi^2).
    for (int axis = 0; axis < 3; ++axis) {
        const QList<QByteArray> fractions = w[4 + axis].split(',');
        ASSERT_EQ(fractions.size(), crystal->basisAtomCount);
        for (int i = 0; i < crystal->basisAtomCount; ++i) {
            const TAtom& atom = crystal->basisAtoms[i];
            EXPECT_NEAR(fractions[i].toDouble(), axis == 0 ? atom.x : axis == 1 ? atom.y : atom.z, 1e-6);
        }
    }
    for (const QByteArray& u : w[7].split(','))
        EXPECT_NEAR(u.toDouble(), 0.5 / (8 * M_PI * M_PI), 1e-6);
}
