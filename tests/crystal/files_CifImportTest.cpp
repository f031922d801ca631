// Structures from CIF files: the real files of tests/data/real/cif and small
// texts that show each import rule. Needs the dictionaries of libcifpp-data
// (installed by the set-up script); skipped where they are missing.
#include "cif/CifDictionaries.h"
#include "cif/CifFile.h"
#include "crystal/model/CifStructureImport.h"
#include "crystal/model/StructureFileForDisplay.h"
#include "crystal/model/TCrystal.h"
#include "crystal/model/TStructureFileRecord.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

namespace cif_import_test {

class CifImport : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString program = testsupport::CifDictionaryCopy();
        if (program.isEmpty())
            GTEST_SKIP() << "libcifpp-data is not installed";
        // The user's data folder of a test run, filled as a start of the program fills it.
        QStandardPaths::setTestModeEnabled(true);
        EXPECT_TRUE(InstallCifDictionaries(program).isEmpty());
        ASSERT_TRUE(QFileInfo::exists(CifDictionaryFolder() + QStringLiteral("/cif_mm.dic")));
    }
    void TearDown() override { QStandardPaths::setTestModeEnabled(false); }

    QString Write(const QByteArray& text, const QString& name = QStringLiteral("t.cif"))
    {
        const QString path = fDir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return path;
    }

    // Reads block `which` of the structure blocks into a record.
    bool Import(const QString& path, TStructureFileRecord& rec, QString& error, int which = 0)
    {
        CifFile cif;
        if (!ReadCifStructureFile(path, cif, error))
            return false;
        const std::vector<int> blocks = CifStructureBlocks(cif);
        if (int(blocks.size()) <= which) {
            error = QStringLiteral("no block");
            return false;
        }
        return FillRecordFromCifBlock(cif, blocks[std::size_t(which)], rec, error);
    }

    QTemporaryDir fDir;
};

const char* kHeader = "data_t\n_cell_length_a 10\n_cell_length_b 10\n_cell_length_c 10\n"
                      "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n";

} // namespace cif_import_test

using namespace cif_import_test;

TEST_F(CifImport, RealFilesGiveCellGroupAndSites)
{
    struct Case {
        const char* file;
        double a, c;
        int group;
        int atoms;
        int operators;   // 1: the group's own operators are used
    } cases[] = {
        {"1011031.cif", 4.358, 4.358, 216, 2, 1},
        {"2013551.cif", 4.1537, 6.862, 164, 2, 12},
        {"PbTe.cif", 6.461, 6.461, 225, 2, 192},
        {"graphite.cif", 2.456, 6.696, 186, 2, 12},
        {"customsg.cif", 2.456, 6.696, 1, 2, 6},
        {"TeI.cif", 15.383, 11.999, 12, 4, 1},          // "C 1 2/m 1", the full form of C 2/m
        {"curlybrackets.cif", 3.13774, 7.45875, 63, 4, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TStructureFileRecord rec(false);
        QString error;
        ASSERT_TRUE(Import(testsupport::RealDataPath(QStringLiteral("cif/") + QLatin1String(c.file)), rec, error))
            << error.toStdString();
        EXPECT_NEAR(rec.a, c.a, 1e-4);
        EXPECT_NEAR(rec.c, c.c, 1e-4);
        EXPECT_EQ(rec.spaceGroup, c.group);
        EXPECT_EQ(rec.numberOfAtoms, c.atoms);
        if (c.operators > 1)
            EXPECT_EQ(rec.numberOfOperators, c.operators);
    }
}

TEST_F(CifImport, DamagedAndEmptyFilesAreRefusedWithTheLine)
{
    TStructureFileRecord rec(false);
    QString error;
    EXPECT_FALSE(Import(testsupport::RealDataPath(QStringLiteral("cif/LiCl-bad.cif")), rec, error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Parse error in file "))) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("LiCl-bad.cif(line 14)"))) << error.toStdString();

    EXPECT_FALSE(Import(testsupport::RealDataPath(QStringLiteral("cif/nosites.cif")), rec, error));
    EXPECT_TRUE(error.contains(QStringLiteral("holds no atom sites"))) << error.toStdString();

    EXPECT_FALSE(Import(fDir.filePath(QStringLiteral("missing.cif")), rec, error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("The file "))) << error.toStdString();
}

TEST_F(CifImport, ElementsComeFromTheFirstItemThatNamesThemAll)
{
    TStructureFileRecord rec(false);
    QString error;
    // Labels name elements: type_symbol is passed over.
    ASSERT_TRUE(Import(Write(QByteArray(kHeader) + "loop_\n_atom_site_label\n_atom_site_type_symbol\n"
                                                   "_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
                                                   "Fe1 O2- 0 0 0\nO1 Fe3+ .5 .5 .5\n"),
                       rec, error))
        << error.toStdString();
    ASSERT_EQ(rec.numberOfAtoms, 2);
    std::vector<int> z = {rec.atoms->atoms[0].atomicNumber, rec.atoms->atoms[1].atomicNumber};
    std::sort(z.begin(), z.end());
    EXPECT_EQ(z, (std::vector<int>{8, 26}));

    // A label that is no element leaves the choice to type_symbol.
    ASSERT_TRUE(Import(Write(QByteArray(kHeader) + "loop_\n_atom_site_label\n_atom_site_type_symbol\n"
                                                   "_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
                                                   "Xx1 Si 0 0 0\n"),
                       rec, error));
    EXPECT_EQ(rec.atoms->atoms[0].atomicNumber, 14);

    // With no item naming it, the atom is refused by name, never made copper.
    EXPECT_FALSE(Import(Write(QByteArray(kHeader) + "loop_\n_atom_site_label\n_atom_site_fract_x\n"
                                                    "_atom_site_fract_y\n_atom_site_fract_z\nSi1 0 0 0\nQq2 .5 .5 .5\n"),
                        rec, error));
    EXPECT_TRUE(error.contains(QStringLiteral("'Qq2'"))) << error.toStdString();
}

TEST_F(CifImport, DisplacementOccupancyAndPlaceholders)
{
    TStructureFileRecord rec(false);
    QString error;
    ASSERT_TRUE(Import(Write(QByteArray(kHeader) + "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n"
                                                   "_atom_site_fract_z\n_atom_site_U_iso_or_equiv\n_atom_site_occupancy\n"
                                                   "Si1 0 0 0 0.05 ?\nO1 .5 .5 .5 0.2 0.5\n"),
                       rec, error))
        << error.toStdString();
    const double eightPiSquared = 8.0 * std::acos(-1.0) * std::acos(-1.0);
    for (int k = 0; k < 2; ++k) {
        const TAtom& atom = rec.atoms->atoms[k];
        if (atom.atomicNumber == 14) {
            EXPECT_NEAR(atom.b, eightPiSquared * 0.05, 1e-9);   // 3.9478
            EXPECT_DOUBLE_EQ(atom.occupancy, 1.0);               // "?" keeps the default
        } else {
            EXPECT_NEAR(atom.b, eightPiSquared * 0.2, 1e-9);    // U, even at 0.1 and above
            EXPECT_DOUBLE_EQ(atom.occupancy, 0.5);
        }
    }
    ASSERT_TRUE(Import(Write(QByteArray(kHeader) + "_atom_site_label C1\n_atom_site_fract_x 0\n"), rec, error));
    EXPECT_DOUBLE_EQ(rec.atoms->atoms[0].b, 0.5);
    EXPECT_EQ(rec.numberOfOperators, 1);
    EXPECT_STREQ(rec.operators[0], "x,y,z");
}

TEST_F(CifImport, CartesianPositionsUseTheCellAngles)
{
    // Hexagonal cell: a = b = 3, c = 5, gamma = 120. The points of fractional
    // (0, 0, 0) and (1/3, 2/3, 1/2) are at Cartesian (0, 0, 0) and
    // (a/3 + 2b/3 cos(120), 2b/3 sin(120), c/2).
    const double a = 3, c = 5;
    const double x2 = a / 3 + 2 * a / 3 * std::cos(2 * M_PI / 3), y2 = 2 * a / 3 * std::sin(2 * M_PI / 3);
    const QByteArray text = QByteArray("data_h\n_cell_length_a 3\n_cell_length_b 3\n_cell_length_c 5\n"
                                       "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 120\n"
                                       "loop_\n_atom_site_type_symbol\n_atom_site_Cartn_x\n_atom_site_Cartn_y\n"
                                       "_atom_site_Cartn_z\nC 0 0 0\nN ") +
                            QByteArray::number(x2, 'g', 15) + ' ' + QByteArray::number(y2, 'g', 15) + ' ' +
                            QByteArray::number(c / 2, 'g', 15) + '\n';
    TStructureFileRecord rec(false);
    QString error;
    ASSERT_TRUE(Import(Write(text), rec, error)) << error.toStdString();
    const TAtom* carbon = rec.atoms->atoms[0].atomicNumber == 6 ? &rec.atoms->atoms[0] : &rec.atoms->atoms[1];
    const TAtom* nitrogen = carbon == &rec.atoms->atoms[0] ? &rec.atoms->atoms[1] : &rec.atoms->atoms[0];
    // The fractional separation is (1/3, 2/3, 1/2); the pair is centred in the cell.
    EXPECT_NEAR(nitrogen->x - carbon->x, 1.0 / 3, 1e-9);
    EXPECT_NEAR(nitrogen->y - carbon->y, 2.0 / 3, 1e-9);
    EXPECT_NEAR(nitrogen->z - carbon->z, 0.5, 1e-9);
    EXPECT_NEAR((nitrogen->x + carbon->x) / 2, 0.5, 1e-9);

    // In a 10 A cubic cell, x of 2 and 4 become 0.4 and 0.6.
    ASSERT_TRUE(Import(Write(QByteArray(kHeader) + "loop_\n_atom_site_type_symbol\n_atom_site_Cartn_x\n"
                                                   "_atom_site_Cartn_y\n_atom_site_Cartn_z\nC 2 5 5\nC 4 5 5\n"),
                       rec, error));
    std::vector<double> xs = {rec.atoms->atoms[0].x, rec.atoms->atoms[1].x};
    std::sort(xs.begin(), xs.end());
    EXPECT_NEAR(xs[0], 0.4, 1e-9);
    EXPECT_NEAR(xs[1], 0.6, 1e-9);
}

TEST_F(CifImport, SpaceGroupsAndOperatorLimits)
{
    TStructureFileRecord rec(false);
    QString error;
    const QByteArray atom = "_atom_site_label Si1\n_atom_site_fract_x 0\n";
    ASSERT_TRUE(Import(Write(QByteArray(kHeader) + "_symmetry_space_group_name_H-M 'P 21/c'\n" + atom), rec, error));
    EXPECT_EQ(rec.spaceGroup, 14);
    // Without the blank the symbol is not a known one: P1.
    TStructureFileRecord unknown(false);
    ASSERT_TRUE(Import(Write(QByteArray(kHeader) + "_symmetry_space_group_name_H-M 'P21/c'\n" + atom), unknown, error));
    EXPECT_EQ(unknown.spaceGroup, 1);
    ASSERT_TRUE(Import(Write(QByteArray(kHeader) + "_symmetry_Int_Tables_number 231\n" + atom), rec, error));
    EXPECT_EQ(rec.spaceGroup, 1);
    // An empty symbol decides P1 even when a number item follows with a symbol.
    ASSERT_TRUE(Import(Write(QByteArray(kHeader) + "_symmetry_space_group_name_H-M ''\n" + atom), rec, error));
    EXPECT_EQ(rec.spaceGroup, 1);

    QByteArray many = QByteArray(kHeader) + atom + "loop_\n_symmetry_equiv_pos_as_xyz\n";
    for (int k = 0; k < 201; ++k)
        many += "'x,y,z'\n";
    EXPECT_FALSE(Import(Write(many), rec, error));
    EXPECT_TRUE(error.contains(QStringLiteral("201 symmetry operators"))) << error.toStdString();

    const QByteArray longText = QByteArray(kHeader) + atom + "loop_\n_symmetry_equiv_pos_as_xyz\n'x,y,z'\n'" +
                                QByteArray(70, 'x') + "'\n";
    EXPECT_FALSE(Import(Write(longText), rec, error));
    EXPECT_TRUE(error.contains(QStringLiteral("longer than 63 characters"))) << error.toStdString();
}

TEST_F(CifImport, RecordImporterAndCrystalFromABlock)
{
    const QString path = testsupport::RealDataPath(QStringLiteral("cif/1011031.cif"));
    TStructureFileRecord rec(path, 2);
    EXPECT_TRUE(rec.readOk);
    EXPECT_EQ(rec.spaceGroup, 216);
    EXPECT_EQ(rec.numberOfAtoms, 2);

    testsupport::AlertRecorder alerts;
    EXPECT_THROW(TStructureFileRecord(testsupport::RealDataPath(QStringLiteral("cif/nosites.cif")), 2), const char*);

    CifFile cif;
    QString error;
    ASSERT_TRUE(ReadCifStructureFile(path, cif, error));
    const TCrystal crystal(cif, CifStructureBlocks(cif).front());
    EXPECT_NEAR(crystal.a, 4.358, 1e-6);
    EXPECT_EQ(crystal.spaceGroup, 216);
    EXPECT_EQ(crystal.basisAtomCount, 2);
    // F -4 3 m: 24 operators; Si and C on 4a and 4c give 8 atoms in the cell.
    EXPECT_EQ(crystal.operatorCount, 96);
    EXPECT_EQ(crystal.unitCellAtomCount, 8);
    EXPECT_THROW(TCrystal(cif, 0), const char*);     // the dictionary block has no atoms
    EXPECT_THROW(TCrystal(cif, 99), const char*);
}

TEST_F(CifImport, StructureFileForDisplayReadsCifFiles)
{
    QString error;
    const auto crystal = ReadStructureFileForDisplay(testsupport::RealDataPath(QStringLiteral("cif/PbTe.cif")), error);
    ASSERT_TRUE(crystal) << error.toStdString();
    EXPECT_EQ(crystal->spaceGroup, 225);
    EXPECT_EQ(crystal->unitCellAtomCount, 8);
    EXPECT_STREQ(crystal->name, "PbTe");
    EXPECT_TRUE(crystal->fileFlag);

    const QString bad = testsupport::RealDataPath(QStringLiteral("cif/LiCl-bad.cif"));
    EXPECT_FALSE(ReadStructureFileForDisplay(bad, error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Encoutered an error reading the file ") + bad)) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("(line 14)"))) << error.toStdString();
}
