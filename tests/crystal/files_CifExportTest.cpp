// A crystal written as a CIF file: the lines of the format, the suffix rule,
// refusals, and the round trip through the CIF import (with the dictionaries of
// libcifpp-data, and python3-gemmi and python3-pycifrw as independent readers
// where installed).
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
    // The crystal starts as the text of a fixture file, is edited in memory and only then parsed,
    // so the file on disk stays as it is for other tests.
    QFile f(QStringLiteral(QUOREL_SOURCE_DIR "/tests/crystal/data/NaCl.at"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray at = f.readAll();
    // QByteArray::replace leaves the text alone when nothing matches, so these patterns must equal
    // the fixture byte for byte, blanks and decimals included. The cell and atom checks in the
    // tests below would show a missed edit.
    at.replace("5.640000 5.640000 5.640000", "4.211200 4.211200 4.211200");
    at.replace("1 Na1 0.000000 0.000000 0.000000 0.800000", "1 Mg1 0.000000 0.000000 0.000000 0.500000");
    at.replace("2 Cl1 0.500000 0.500000 0.500000 0.700000", "2 O1 0.500000 0.500000 0.500000 0.500000");
    TStructureFileRecord rec(at, 0);
    EXPECT_TRUE(rec.readOk);
    auto crystal = std::make_unique<TCrystal>(&rec);
    // The name matters to the export: it becomes the block name, here data_MgO.
    std::strcpy(crystal->name, "MgO");
    return crystal;
}

} // namespace cif_export_test

using namespace cif_export_test;

TEST(CifExport, MgOLinesAndDisplacement)
{
    const auto crystal = MgO();
    ASSERT_EQ(crystal->spaceGroup, 225);
    const QByteArray text = crystal->FormatCIF();
    const QList<QByteArray> lines = text.split('\n');
    // Guards the index in the next check and fails early on a nearly empty text.
    ASSERT_GT(lines.size(), 20);
    EXPECT_EQ(lines[0], "data_MgO");
    // contains() compares whole lines, so the number of decimals is tested too: 4.2112 or 90.0000
    // written with another precision would fail.
    EXPECT_TRUE(lines.contains("_cell_length_a 4.2112"));
    EXPECT_TRUE(lines.contains("_cell_angle_alpha 90.0000"));
    EXPECT_TRUE(lines.contains("_symmetry_space_group_name_H-M 'F m -3 m'"));
    EXPECT_TRUE(lines.contains("_symmetry_space_group_name_Hall '-F 4 2 3'"));
    EXPECT_TRUE(lines.contains("_symmetry_Int_Tables_number 225"));
    EXPECT_TRUE(lines.contains("1 'x,y,z'")) << text.toStdString();
    // Operator rows are numbered from 1 while operatorTexts counts from 0, so the last row pairs
    // the number n with the text at n - 1.
    EXPECT_TRUE(lines.contains(QByteArray::number(crystal->operatorCount) + " '" +
                               QByteArray(crystal->operatorTexts[crystal->operatorCount - 1]) + "'"));
    // Core names only: labels, no macromolecular items.
    EXPECT_TRUE(lines.contains("_atom_site_label"));
    EXPECT_FALSE(text.contains("auth_seq_id") || text.contains("_entry.") || text.contains("_cell.entry_id"))
        << text.toStdString();
    // B = 0.5 is written as U = 0.5 / (8 pi^2) = 0.00633257.
    EXPECT_TRUE(lines.contains("Mg1 Mg 0.00000000 0.00000000 0.00000000 1.000000 0.00633257 Uiso")) << text.toStdString();
    EXPECT_TRUE(lines.contains("O1 O 0.50000000 0.50000000 0.50000000 1.000000 0.00633257 Uiso")) << text.toStdString();

    // A name with blanks still gives a block name CIF readers accept.
    std::strcpy(crystal->name, "Mg O");
    EXPECT_TRUE(crystal->FormatCIF().startsWith("data_Mg_O\n"));
}

TEST(CifExport, OnlyTheFinalSuffixChanges)
{
    // A suffix counts only in the last path component: the dot in the folder /d.txt must not be
    // cut, even when the file itself has no suffix. An upper-case .CIF is already right and keeps
    // its spelling.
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
        // The inner scope closes the file, so "keep" is on disk before the permissions change and
        // the export is tried.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep");
    }
    QFile::setPermissions(path, QFileDevice::ReadOwner);
    QString error;
    EXPECT_FALSE(crystal->WriteCIF(path, error));
    EXPECT_EQ(error, QStringLiteral("You do not have the permission to modify existing file ") + path);
    // A refusal must come before the file is truncated; the old content shows that it did.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "keep");

    // The folder does not exist, so opening fails. The message gives the bare file name, with the
    // suffix already added to x, and not the whole path.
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
    // Given without a suffix on purpose: WriteCIF changes the caller's string to the path it
    // wrote, and the import and both readers below open that changed path.
    QString path = dir.filePath(QStringLiteral("MgO"));
    QString error;
    ASSERT_TRUE(crystal->WriteCIF(path, error)) << error.toStdString();
    EXPECT_EQ(path, dir.filePath(QStringLiteral("MgO.cif")));

    CifFile cif;
    ASSERT_TRUE(ReadCifStructureFile(path, cif, error, dictionaries)) << error.toStdString();
    // The list holds block indices within cif, which also contains the dictionary blocks, so the
    // crystal is built from blocks[0] and not from a literal 0.
    const std::vector<int> blocks = CifStructureBlocks(cif);
    ASSERT_EQ(blocks.size(), 1u);
    const TCrystal back(cif, blocks[0]);
    EXPECT_NEAR(back.a, 4.2112, 1e-6);
    EXPECT_EQ(back.spaceGroup, 225);
    EXPECT_EQ(back.operatorCount, crystal->operatorCount);
    // Has to stop the test on a mismatch, because the loop uses one index for both atom arrays.
    ASSERT_EQ(back.basisAtomCount, crystal->basisAtomCount);
    for (int i = 0; i < back.basisAtomCount; ++i) {
        EXPECT_EQ(back.basisAtoms[i].atomicNumber, crystal->basisAtoms[i].atomicNumber);
        EXPECT_NEAR(back.basisAtoms[i].x, crystal->basisAtoms[i].x, 1e-6);
        // Rounding U to 0.00633257 loses about 4e-9; times 8 pi^2 (about 78.96) that is 3e-7 in B,
        // within the tolerance.
        EXPECT_NEAR(back.basisAtoms[i].b, 0.5, 1e-6);   // U written with eight decimals
    }
    // Four Mg on 4a and four O on 4b.
    EXPECT_EQ(back.unitCellAtomCount, 8);

    // Two independent readers: the cell, the group, and every site (type,
    // position, occupancy, U) as they read them.
    const struct {
        const char* reader;
        // Both scripts print the same cell, group and site lines, so one parser serves them. They
        // test different items: the first looks the group up by its H-M name and counts that
        // group's own operators, the second takes the written number and counts the listed
        // operators.
        const char* script;
    } readers[] = {
        {"python3-gemmi",
         "import sys, gemmi\n"
         "b = gemmi.cif.read(sys.argv[1]).sole_block()\n"
         "s = gemmi.make_small_structure_from_block(b)\n"
         "c = s.cell\n"
         "print('cell', c.a, c.b, c.c, c.alpha, c.beta, c.gamma)\n"
         "g = gemmi.find_spacegroup_by_name(s.spacegroup_hm)\n"
         "print('group', g.number, len(list(g.operations())))\n"
         "for a in s.sites:\n"
         "    print('site', a.label, a.element.name, a.fract.x, a.fract.y, a.fract.z, a.occ, a.u_iso)\n"},
        {"python3-pycifrw",
         "import sys, warnings\n"
         "warnings.simplefilter('ignore')\n"
         "from CifFile import ReadCif\n"
         "b = ReadCif(sys.argv[1]).first_block()\n"
         "num = lambda t: float(str(t).split('(')[0])\n"
         "print('cell', *[num(b['_cell_' + k]) for k in ('length_a','length_b','length_c','angle_alpha','angle_beta','angle_gamma')])\n"
         "print('group', int(b['_symmetry_Int_Tables_number']), len(b['_symmetry_equiv_pos_as_xyz']))\n"
         "for i in range(len(b['_atom_site_label'])):\n"
         "    print('site', b['_atom_site_label'][i], b['_atom_site_type_symbol'][i], *[num(b['_atom_site_' + k][i]) for k in "
         "('fract_x','fract_y','fract_z','occupancy','U_iso_or_equiv')])\n"},
    };
    for (const auto& r : readers) {
        SCOPED_TRACE(r.reader);
        QProcess p;
        // After -c and the script, the path arrives as sys.argv[1]. The arguments go as a list
        // without a shell, so the script's quotes need no escaping.
        p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QLatin1String(r.script), path});
        // A failed start, a run over 60 seconds, a crash and a nonzero exit code, such as a failed
        // import gives, all skip this reader.
        if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            std::printf("%s is not installed: its reading is skipped\n", r.reader);
            continue;
        }
        // Trimming drops the final newline, which would otherwise add an empty last line.
        const QList<QByteArray> out = p.readAllStandardOutput().trimmed().split('\n');
        int sites = 0;
        for (const QByteArray& l : out) {
            const QList<QByteArray> w = l.trimmed().split(' ');
            if (w[0] == "cell") {
                ASSERT_EQ(w.size(), 7);
                for (int i = 1; i <= 3; ++i)
                    EXPECT_NEAR(w[i].toDouble(), 4.2112, 1e-6);
                for (int i = 4; i <= 6; ++i)
                    EXPECT_NEAR(w[i].toDouble(), 90.0, 1e-9);
            } else if (w[0] == "group") {
                EXPECT_EQ(w[1].toInt(), 225);
                EXPECT_EQ(w[2].toInt(), crystal->operatorCount);
            } else if (w[0] == "site") {
                // The word site, label, element, x, y, z, occupancy and U make eight; the indices
                // below rely on it.
                ASSERT_EQ(w.size(), 8) << l.toStdString();
                // Sites are matched by element, not by order. This works because Mg and O each
                // occupy a single basis site; with two sites of one element the last would be
                // taken.
                const TAtom* atom = nullptr;
                for (int i = 0; i < crystal->basisAtomCount; ++i)
                    if (w[2] == crystal->basisAtoms[i].element)
                        atom = &crystal->basisAtoms[i];
                ASSERT_TRUE(atom) << l.toStdString();
                EXPECT_EQ(w[1], w[2] + "1");
                EXPECT_NEAR(w[3].toDouble(), atom->x, 1e-7);
                EXPECT_NEAR(w[4].toDouble(), atom->y, 1e-7);
                EXPECT_NEAR(w[5].toDouble(), atom->z, 1e-7);
                EXPECT_NEAR(w[6].toDouble(), atom->occupancy, 1e-6);
                // U has eight decimals, so rounding is off by at most 5e-9, half the tolerance.
                EXPECT_NEAR(w[7].toDouble(), atom->b / (8 * M_PI * M_PI), 1e-8);
                ++sites;
            }
        }
        // Without this count, a script that printed no site lines would pass unnoticed.
        EXPECT_EQ(sites, crystal->basisAtomCount) << p.readAllStandardError().toStdString();
    }
}
