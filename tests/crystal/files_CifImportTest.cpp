// Structures from CIF files: the real files of tests/data/real/cif and small
// texts that show each import rule. Needs the dictionaries of libcifpp-data
// (installed by the set-up script); skipped where they are missing.
#include "cif/CifDictionaries.h"
#include "cif/CifFile.h"
#include "core/Alerts.h"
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

#include <array>
#include <cmath>
#include <memory>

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

public:
    // A file of its own per text: the reader caches by path and time.
    QString WriteForTest(const QByteArray& text)
    {
        return Write(text, QStringLiteral("case%1.cif").arg(++fWritten));
    }
    int fWritten = 0;

protected:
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
    EXPECT_TRUE(error.contains(QStringLiteral("LiCl-bad.cif at line 14: Unmatched '"))) << error.toStdString();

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
            EXPECT_NEAR(atom.b, eightPiSquared * 0.2, 1e-9);    // U by its definition, also at 0.1 and above
            EXPECT_DOUBLE_EQ(atom.occupancy, 0.5);
        }
    }
    ASSERT_TRUE(Import(Write(QByteArray(kHeader) + "_atom_site_label C1\n_atom_site_fract_x 0\n_atom_site_fract_y 0\n"
                                                   "_atom_site_fract_z 0\n"),
                       rec, error));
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
    const QByteArray atom = "_atom_site_label Si1\n_atom_site_fract_x 0\n_atom_site_fract_y 0\n_atom_site_fract_z 0\n";
    ASSERT_TRUE(Import(Write(QByteArray(kHeader) + "_symmetry_space_group_name_H-M 'P 21/c'\n" + atom), rec, error));
    EXPECT_EQ(rec.spaceGroup, 14);
    // Without the blank the symbol is still P 21/c, as other readers take it.
    ASSERT_TRUE(Import(Write(QByteArray(kHeader) + "_symmetry_space_group_name_H-M 'P21/c'\n" + atom), rec, error));
    EXPECT_EQ(rec.spaceGroup, 14);
    // A number outside the table, or a name nobody knows, with no operators: refused by name, never P 1.
    EXPECT_FALSE(Import(Write(QByteArray(kHeader) + "_symmetry_Int_Tables_number 231\n" + atom), rec, error));
    EXPECT_TRUE(error.contains(QStringLiteral("number 231"))) << error.toStdString();
    EXPECT_FALSE(Import(Write(QByteArray(kHeader) + "_symmetry_space_group_name_H-M 'P 7 q'\n" + atom), rec, error));
    EXPECT_TRUE(error.contains(QStringLiteral("'P 7 q'"))) << error.toStdString();
    // An empty or unknown ("?") name says nothing: the number decides.
    ASSERT_TRUE(Import(Write(QByteArray(kHeader) + "_symmetry_space_group_name_H-M ''\n_symmetry_Int_Tables_number 225\n" +
                             atom),
                       rec, error))
        << error.toStdString();
    EXPECT_EQ(rec.spaceGroup, 225);
    ASSERT_TRUE(Import(Write(QByteArray(kHeader) + "_symmetry_space_group_name_H-M ?\n" + atom), rec, error));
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
    try {
        TStructureFileRecord failed(testsupport::RealDataPath(QStringLiteral("cif/nosites.cif")), 2);
        ADD_FAILURE() << "a file without sites gave a record";
    } catch (const char* text) {
        EXPECT_STREQ(text, "Error Debug");
    }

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
    EXPECT_TRUE(error.startsWith(QStringLiteral("Encountered an error reading the file ") + bad)) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("at line 14"))) << error.toStdString();
}

namespace cif_import_test {

// The unit cell a crystal builds from a CIF text, as sorted positions in [0,1).
std::vector<std::array<double, 3>> CellOfCif(CifImport& test, const QByteArray& text, QString& error, int* group = nullptr)
{
    CifFile cif;
    if (!ReadCifStructureFile(test.WriteForTest(text), cif, error))
        return {};
    TStructureFileRecord rec(false);
    if (!FillRecordFromCifBlock(cif, CifStructureBlocks(cif).front(), rec, error))
        return {};
    if (group)
        *group = rec.spaceGroup;
    const TCrystal crystal(&rec);
    std::vector<std::array<double, 3>> out;
    for (int i = 0; i < crystal.unitCellAtomCount; ++i) {
        std::array<double, 3> p = {crystal.atoms[i].x, crystal.atoms[i].y, crystal.atoms[i].z};
        for (double& v : p)
            v = std::fmod(std::fmod(v, 1.0) + 1.0, 1.0);
        out.push_back(p);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The same positions written out by hand: site (x, y, z) under operators given as
// functions, reduced to [0,1) and sorted.
std::vector<std::array<double, 3>> Images(const std::array<double, 3>& s,
                                          const std::vector<std::array<double, 3> (*)(double, double, double)>& ops)
{
    std::vector<std::array<double, 3>> out;
    for (auto op : ops) {
        std::array<double, 3> p = op(s[0], s[1], s[2]);
        for (double& v : p)
            v = std::fmod(std::fmod(v, 1.0) + 1.0, 1.0);
        out.push_back(p);
    }
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace cif_import_test

TEST_F(CifImport, GroupsNamedWithoutOperatorsExpandInTheirOwnSetting)
{
    // P 1 21/n 1 (the n-glide setting of group 14), from International Tables:
    // x,y,z; -x+1/2,y+1/2,-z+1/2; -x,-y,-z; x+1/2,-y+1/2,z+1/2.
    const std::array<double, 3> site = {0.1, 0.2, 0.3};
    const auto expected = Images(site, {[](double x, double y, double z) { return std::array<double, 3>{x, y, z}; },
                                        [](double x, double y, double z) {
                                            return std::array<double, 3>{0.5 - x, 0.5 + y, 0.5 - z};
                                        },
                                        [](double x, double y, double z) { return std::array<double, 3>{-x, -y, -z}; },
                                        [](double x, double y, double z) {
                                            return std::array<double, 3>{0.5 + x, 0.5 - y, 0.5 + z};
                                        }});
    const QByteArray cell = "data_n\n_cell_length_a 5\n_cell_length_b 6\n_cell_length_c 7\n_cell_angle_alpha 90\n"
                            "_cell_angle_beta 100\n_cell_angle_gamma 90\n";
    const QByteArray atoms = "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
                             "Si1 0.1 0.2 0.3\n";
    const char* ways[] = {
        "_symmetry_space_group_name_H-M 'P 1 21/n 1'\n_symmetry_space_group_name_Hall '-P 2yn'\n",
        "_symmetry_space_group_name_H-M 'P 1 21/n 1'\n",
        "_symmetry_space_group_name_H-M P21/n\n",
        "_space_group_name_H-M_alt 'P 21/n'\n",
        "_symmetry_space_group_name_Hall '-P 2yn'\n",
        // The number alone would be P 21/c; the name says otherwise.
        "_symmetry_space_group_name_H-M 'P 21/n'\n_symmetry_Int_Tables_number 14\n",
        "_space_group_IT_number 14\n_space_group_name_H-M_alt 'P 1 21/n 1'\n",
        "_symmetry_space_group_name_H-M 'P 21/c:b2'\n",
    };
    for (const char* way : ways) {
        SCOPED_TRACE(way);
        QString error;
        int group = 0;
        const auto got = CellOfCif(*this, cell + way + atoms, error, &group);
        EXPECT_EQ(group, 14) << error.toStdString();
        ASSERT_EQ(got.size(), expected.size()) << error.toStdString();
        for (std::size_t i = 0; i < got.size(); ++i)
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(got[i][std::size_t(k)], expected[i][std::size_t(k)], 1e-6);
    }
    // The number alone is the standard setting, P 1 21/c 1: x,y,z; -x,y+1/2,-z+1/2; ...
    QString error;
    const auto standard = CellOfCif(*this, cell + "_symmetry_Int_Tables_number 14\n" + atoms, error);
    const auto c = Images(site, {[](double x, double y, double z) { return std::array<double, 3>{x, y, z}; },
                                 [](double x, double y, double z) { return std::array<double, 3>{-x, 0.5 + y, 0.5 - z}; },
                                 [](double x, double y, double z) { return std::array<double, 3>{-x, -y, -z}; },
                                 [](double x, double y, double z) { return std::array<double, 3>{x, 0.5 - y, 0.5 + z}; }});
    ASSERT_EQ(standard.size(), c.size()) << error.toStdString();
    for (std::size_t i = 0; i < c.size(); ++i)
        EXPECT_NEAR(standard[i][0], c[i][0], 1e-6);
}

TEST_F(CifImport, NamesSettingsAndConflicts)
{
    const QByteArray cubic = "data_c\n_cell_length_a 4\n_cell_length_b 4\n_cell_length_c 4\n_cell_angle_alpha 90\n"
                             "_cell_angle_beta 90\n_cell_angle_gamma 90\n";
    const QByteArray one = "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
                           "Cu1 0 0 0\n";
    struct Case {
        QByteArray text;
        int group;
        std::size_t cellAtoms;
    } cases[] = {
        // A name item of the newer dictionary.
        {cubic + "_space_group_name_H-M_ref 'F m -3 m'\n" + one, 225, 4},
        {cubic + "_symmetry_space_group_name_H-M 'F M -3 M'\n" + one, 225, 4},
        {cubic + "_symmetry_space_group_name_H-M 'F 4/m -3 2/m'\n" + one, 225, 4},
        {cubic + "_symmetry_space_group_name_H-M 'I m -3 m'\n" + one, 229, 2},
        // Origin choice 2 of F d -3 m: Cu at 1/8,1/8,1/8 of choice 2 is the 8a site, 8 atoms.
        {cubic + "_symmetry_space_group_name_H-M 'F d -3 m:2'\n" +
             "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\nSi1 .125 .125 .125\n",
         227, 8},
        {cubic + "_symmetry_space_group_name_H-M 'F d -3 m Z'\n" +
             "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\nSi1 .125 .125 .125\n",
         227, 8},
        // C 2 with unique axis b, cell choice 1: C 1 2 1, a general site gives 4.
        {cubic + "_symmetry_space_group_name_H-M C2:b1\n" +
             "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\nC1 .1 .2 .3\n",
         5, 4},
        // R -3 m on rhombohedral axes (a = b = c, equal angles) has no centring: 12 images of a general site.
        {QByteArray("data_r\n_cell_length_a 5\n_cell_length_b 5\n_cell_length_c 5\n_cell_angle_alpha 70\n"
                    "_cell_angle_beta 70\n_cell_angle_gamma 70\n_symmetry_space_group_name_H-M 'R -3 m'\n") +
             "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\nC1 .1 .2 .3\n",
         166, 12},
        // ... and on hexagonal axes three times as many ((.1, .2, z) would lie on a mirror).
        {QByteArray("data_h\n_cell_length_a 5\n_cell_length_b 5\n_cell_length_c 12\n_cell_angle_alpha 90\n"
                    "_cell_angle_beta 90\n_cell_angle_gamma 120\n_symmetry_space_group_name_H-M 'R -3 m'\n") +
             "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\nC1 .1 .3 .35\n",
         166, 36},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        QString error;
        int group = 0;
        const auto got = CellOfCif(*this, c.text, error, &group);
        EXPECT_EQ(group, c.group) << error.toStdString();
        EXPECT_EQ(got.size(), c.cellAtoms) << error.toStdString();
    }
    // Two readings of the group that disagree are refused, naming both.
    TStructureFileRecord rec(false);
    QString error;
    EXPECT_FALSE(Import(Write(cubic + "_symmetry_space_group_name_H-M 'F m -3 m'\n_symmetry_Int_Tables_number 221\n" + one),
                        rec, error));
    EXPECT_TRUE(error.contains(QStringLiteral("'F m -3 m' (number 225)")) && error.contains(QStringLiteral("221")))
        << error.toStdString();
    // A Hall symbol that cannot be read, with no name and no operators.
    EXPECT_FALSE(Import(Write(cubic + "_symmetry_space_group_name_Hall '-Q 9'\n" + one), rec, error));
    EXPECT_TRUE(error.contains(QStringLiteral("'-Q 9'"))) << error.toStdString();
}

TEST_F(CifImport, DamagedLoopsAreRefusedNamingTheLine)
{
    const QByteArray head = QByteArray(kHeader) + "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n"
                                                  "_atom_site_fract_y\n_atom_site_fract_z\n_atom_site_occupancy\n";
    // Line 15 is the first row: the header has 14 lines.
    struct Case {
        QByteArray text;
        int line;
        const char* says;
    } cases[] = {
        // A row that lost its occupancy shifts every later value (In with occupancy 48).
        {head + "Sn1 Sn 0 0 0 1\nIn1 In .5 .5 .5\nO1 O .5 0 0 1\nO2 O 0 .5 0 1\n", 16, "Number of item values"},
        // A row with a value too many.
        {head + "Sn1 Sn 0 0 0 1\nIn1 In .5 .5 .5 1 1\nO1 O .5 0 0 1\n", 16, "Number of item values"},
        // Cut inside the last row.
        {head + "Sn1 Sn 0 0 0 1\nIn1 In .5 .5", 16, "Number of item values"},
        // An unterminated text field or quote.
        {head + "Sn1 Sn 0 0 0 1\n;\nnever closed\n", 16, "not terminated"},
        {head + "Sn1 'Sn 0 0 0 1\n", 15, "Unmatched '"},
        // A byte no CIF holds, between rows.
        {head + "Sn1 Sn 0 0 0 1\n" + QByteArray("\x01", 1) + "\nIn1 In .5 .5 .5 1\n", 16, "0x01"},
        {head + "Sn1 Sn 0 0 0 1\n" + QByteArray("\0", 1) + "\nIn1 In .5 .5 .5 1\n", 16, "0x00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        TStructureFileRecord rec(false);
        QString error;
        EXPECT_FALSE(Import(Write(c.text), rec, error));
        EXPECT_TRUE(error.contains(QStringLiteral(" at line %1: ").arg(c.line))) << error.toStdString();
        EXPECT_TRUE(error.contains(QLatin1String(c.says))) << error.toStdString();
    }
    // An atom row with an unknown coordinate is refused by the atom's name.
    TStructureFileRecord rec(false);
    QString error;
    EXPECT_FALSE(Import(Write(head + "Sn1 Sn 0 0 0 1\nIn1 In .5 ? .5 1\n"), rec, error));
    EXPECT_TRUE(error.contains(QStringLiteral("'In1'")) && error.contains(QStringLiteral("no y coordinate")))
        << error.toStdString();
    // The whole file opens, and a second reading (from the cache) refuses the damaged one again.
    const QString damaged = Write(head + "Sn1 Sn 0 0 0 1\nIn1 In .5 .5 .5\nO1 O .5 0 0 1\n", QStringLiteral("d.cif"));
    for (int twice = 0; twice < 2; ++twice) {
        CifFile cif;
        EXPECT_FALSE(ReadCifStructureFile(damaged, cif, error));
    }
    EXPECT_TRUE(Import(Write(head + "Sn1 Sn 0 0 0 1\nIn1 In .5 .5 .5 1\n"), rec, error)) << error.toStdString();
}

TEST_F(CifImport, AnisotropicDisplacementsGiveTheEquivalentB)
{
    // A monoclinic cell and a site with only U^ij. U_eq computed here through the
    // Cartesian tensor U_c = A N U N A^T (A: columns a, b, c in Cartesian form; N:
    // diag(a*, b*, c*)), U_eq = trace(U_c) / 3.
    const double a = 5.1, b = 6.3, c = 7.7, beta = 104.0 * M_PI / 180.0;
    const double U[3][3] = {{0.011, 0.002, 0.003}, {0.002, 0.017, -0.001}, {0.003, -0.001, 0.023}};
    const double A[3][3] = {{a, 0, c * std::cos(beta)}, {0, b, 0}, {0, 0, c * std::sin(beta)}};
    // Reciprocal lengths of a monoclinic (b-unique) cell.
    const double N[3] = {1 / (a * std::sin(beta)), 1 / b, 1 / (c * std::sin(beta))};
    double trace = 0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                trace += A[i][j] * N[j] * U[j][k] * N[k] * A[i][k];
    const double expectedB = 8 * M_PI * M_PI * trace / 3;

    const QByteArray text =
        "data_m\n_cell_length_a 5.1\n_cell_length_b 6.3\n_cell_length_c 7.7\n_cell_angle_alpha 90\n"
        "_cell_angle_beta 104\n_cell_angle_gamma 90\nloop_\n_atom_site_label\n_atom_site_type_symbol\n"
        "_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n_atom_site_U_iso_or_equiv\n"
        "Fe1 Fe 0.1 0.2 0.3 ?\nO1 O 0.4 0.1 0.2 0.01\nO2 O 0.3 0.3 0.3 ?\n"
        "loop_\n_atom_site_aniso_label\n_atom_site_aniso_U_11\n_atom_site_aniso_U_22\n_atom_site_aniso_U_33\n"
        "_atom_site_aniso_U_12\n_atom_site_aniso_U_13\n_atom_site_aniso_U_23\n"
        "Fe1 0.011 0.017 0.023 0.002 0.003 -0.001\nO1 0.5 0.5 0.5 0 0 0\n";
    TStructureFileRecord rec(false);
    QString error;
    ASSERT_TRUE(Import(Write(text), rec, error)) << error.toStdString();
    for (int k = 0; k < rec.numberOfAtoms; ++k) {
        const TAtom& atom = rec.atoms->atoms[k];
        if (atom.atomicNumber == 26)
            EXPECT_NEAR(atom.b, expectedB, 1e-9);
        else if (atom.x > 0.35)   // O1: its isotropic value wins over its anisotropic row
            EXPECT_NEAR(atom.b, 8 * M_PI * M_PI * 0.01, 1e-9);
        else                      // O2: nothing given
            EXPECT_DOUBLE_EQ(atom.b, 0.5);
    }
}

namespace cif_import_test {
QStringList gCifImportLog;
void RecordCifImportLog(const QString& text)
{
    gCifImportLog << text;
}
} // namespace cif_import_test

TEST_F(CifImport, DictionaryMessagesStayOffTheConsoleAndTheLog)
{
    // The dictionaries hold thousands of complaints about themselves: none reaches
    // the log when a structure opens, for a good file or a damaged one (a count of
    // them there reads as a fault of the user's file), nor standard output when the
    // file parses; a file that fails to parse prints the error lists there.
    gCifImportLog.clear();
    const TLogHandler previous = CurrentLogHandler();
    SetLogHandler(&RecordCifImportLog);
    for (const char* file : {"PbTe.cif", "LiCl-bad.cif", "PbTe.cif", "nosites.cif"}) {
        testing::internal::CaptureStdout();
        TStructureFileRecord rec(false);
        QString error;
        Import(testsupport::RealDataPath(QStringLiteral("cif/") + QLatin1String(file)), rec, error);
        const std::string console = testing::internal::GetCapturedStdout();
        if (error.startsWith(QStringLiteral("Parse error")))
            EXPECT_NE(console.find(" errors in block "), std::string::npos) << file;
        else
            EXPECT_TRUE(console.empty()) << file << "\n" << console.substr(0, 400);
    }
    SetLogHandler(previous);
    for (const QString& line : gCifImportLog)
        EXPECT_FALSE(line.contains(QStringLiteral("dictionar"), Qt::CaseInsensitive)) << line.toStdString();
}

// Which sites of a file the crystal keeps. A site listed twice with the same element
// at the same place (to 1e-7) is one atom; the same place with another element stays
// (a mixed site). Symmetry images that fall on one another are one atom (a special
// position), and a site within 0.1 A of an atom of its element is taken. With a single
// operator and more than 1000 sites none of this is compared but the exact repeat, so
// every distinct site of a large P 1 file is an atom, as many as the file lists.
TEST_F(CifImport, RepeatedSitesAndSpecialPositionsMergeOtherSitesStay)
{
    const QByteArray loop = "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n"
                            "_atom_site_fract_y\n_atom_site_fract_z\n";
    auto crystalOf = [this](const QByteArray& text, QString& error) -> std::unique_ptr<TCrystal> {
        CifFile cif;
        if (!ReadCifStructureFile(WriteForTest(text), cif, error))
            return nullptr;
        TStructureFileRecord rec(false);
        if (!FillRecordFromCifBlock(cif, CifStructureBlocks(cif).front(), rec, error))
            return nullptr;
        return std::make_unique<TCrystal>(&rec);
    };
    struct Case {
        const char* what;
        QByteArray group, sites;
        int atoms;
    };
    const QByteArray p1 = "_symmetry_space_group_name_H-M 'P 1'\n";
    const QByteArray pBar1 = "_symmetry_space_group_name_H-M 'P -1'\n";
    const Case cases[] = {
        {"repeat of one site", p1, "O1 O 0.1 0.2 0.3\nO2 O 0.1 0.2 0.3\n", 1},
        {"mixed site", p1, "O1 O 0.1 0.2 0.3\nSi1 Si 0.1 0.2 0.3\n", 2},
        // A site within 0.1 A of one of the same element is taken; 0.2 A away it is not.
        {"site 0.05 A away", p1, "O1 O 0.1 0.2 0.3\nO2 O 0.105 0.2 0.3\n", 1},
        {"site 0.2 A away", p1, "O1 O 0.1 0.2 0.3\nO2 O 0.12 0.2 0.3\n", 2},
        {"general position of P -1", pBar1, "O1 O 0.1 0.2 0.3\n", 2},
        {"special position of P -1 (inversion centre)", pBar1, "O1 O 0 0 0\n", 1},
        {"special position 1/2 0 1/2 of P -1", pBar1, "O1 O 0.5 0 0.5\n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QString error;
        const auto crystal = crystalOf(QByteArray(kHeader) + c.group + loop + c.sites, error);
        ASSERT_TRUE(crystal) << error.toStdString();
        EXPECT_EQ(crystal->unitCellAtomCount, c.atoms);
    }

    // A large P 1 file: 1200 distinct sites 0.01 A apart, and one of them listed again.
    QByteArray many = QByteArray(kHeader) + p1 + loop;
    int sites = 0;
    for (int i = 0; i < 1200; ++i, ++sites)
        many += QString::asprintf("O%d O %.4f 0.5 0.5\n", i, 0.001 * i).toLatin1();
    QString error;
    auto crystal = crystalOf(many, error);
    ASSERT_TRUE(crystal) << error.toStdString();
    EXPECT_EQ(crystal->unitCellAtomCount, sites);
    crystal = crystalOf(many + "O1200 O 0.1000 0.5 0.5\n", error);
    ASSERT_TRUE(crystal) << error.toStdString();
    EXPECT_EQ(crystal->unitCellAtomCount, sites);
}

namespace cif_import_test {

QString gCifLog;
void CaptureCifLog(const QString& text) { gCifLog += text; }

// The import reports each category count, allocation and item it reads, in the
// log's own words: the record importer (the display-only open) and the crystal
// built from a block (the structure chooser's candidates) spell the occupancy
// item differently.
TEST_F(CifImport, LogNamesEveryItemRead)
{
    const QString path = Write(QByteArray(kHeader) + "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n"
                                                     "_atom_site_fract_z\n_atom_site_occupancy\n"
                                                     "Si1 0 0 0 1\nO1 .5 .5 .5 0.5\n");
    const TLogHandler saved = CurrentLogHandler();
    SetLogHandler(&CaptureCifLog);
    gCifLog.clear();
    TStructureFileRecord rec(false);
    const bool read = rec.ReadCIF(path);
    const QString recordLog = gCifLog;
    gCifLog.clear();
    CifFile cif;
    QString error;
    ASSERT_TRUE(ReadCifStructureFile(path, cif, error)) << error.toStdString();
    const std::vector<int> blocks = CifStructureBlocks(cif);
    ASSERT_FALSE(blocks.empty());
    const TCrystal crystal(cif, blocks.front());
    const QString crystalLog = gCifLog;
    SetLogHandler(saved);
    ASSERT_TRUE(read);
    EXPECT_EQ(crystal.basisAtomCount, 2);
    for (const QString& log : {recordLog, crystalLog})
        for (const char* line : {"Number of Categories in CIF File:\t", "Allocating Space for Atoms in CIF File:\t2\n",
                                 "Reading Atomic Number for 2 Atoms in CIF File...\n",
                                 "Reading fract_x for 2 Atoms in CIF File...\n"})
            EXPECT_TRUE(log.contains(QLatin1String(line))) << line << "\n" << log.toStdString();
    EXPECT_TRUE(recordLog.contains(QLatin1String("Reading occupancy for 2 Atoms in CIF File...\n")))
        << recordLog.toStdString();
    EXPECT_TRUE(crystalLog.contains(QLatin1String("Reading Occupancy for 2 Atoms in CIF File...\n")))
        << crystalLog.toStdString();
}


// A file that fails to parse: the alert names the first failure, and the error
// lists of every block (the two dictionaries and the file) go to standard output.
TEST_F(CifImport, ParseFailurePrintsTheErrorLists)
{
    const QString path = Write(QByteArray(kHeader) + "loop_\n_atom_site_label\n_atom_site_fract_x\n'Si1 0\n");
    QStringList alerts;
    static QStringList* gAlerts = nullptr;
    gAlerts = &alerts;
    const TAlertHandler saved = CurrentAlertHandler();
    SetAlertHandler([](const QString& text) { gAlerts->append(text); });
    testing::internal::CaptureStdout();
    TStructureFileRecord rec(false);
    const bool read = rec.ReadCIF(path);
    const std::string printed = testing::internal::GetCapturedStdout();
    SetAlertHandler(saved);
    EXPECT_FALSE(read);
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts.front().startsWith(QStringLiteral("Parse error in file "))) << alerts.front().toStdString();
    EXPECT_NE(printed.find("Unmatched '"), std::string::npos) << printed;
    for (const char* line : {" errors in block t [2]\n\n", " warnings in block t [2]\n\n", " errors in block ", " [0]\n\n"})
        EXPECT_NE(printed.find(line), std::string::npos) << line << "\n" << printed;
}

} // namespace cif_import_test
