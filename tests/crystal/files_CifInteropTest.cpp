// Every real CIF file of tests/data/real/cif opens with the cell, space group and
// atom sites that an independent reader (python3-gemmi) finds in it. Where gemmi
// or the dictionaries are missing the test says so and skips.
#include "cif/CifDictionaries.h"
#include "cif/CifFile.h"
#include "crystal/model/CifStructureImport.h"
#include "crystal/model/TStructureFileRecord.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace cif_interop_test {

// gemmi's reading of each file, one line per fact:
//   cell a b c alpha beta gamma / group n (0 when gemmi names none) / site Z x y z;
// an empty list where gemmi refuses the file. One Python reads every file
// (Debian's python3-gemmi installs gemmi for /usr/bin/python3): a process per
// file cost most of the test. Empty when no Python imports gemmi.
std::map<QString, QStringList> GemmiReadings(const QStringList& paths)
{
    const QString script = QStringLiteral(
        "import sys, gemmi\n"
        "for path in sys.argv[1:]:\n"
        "    print('file', path)\n"
        "    try:\n"
        "        b = gemmi.cif.read(path).sole_block()\n"
        "        s = gemmi.make_small_structure_from_block(b)\n"
        "        c = s.cell\n"
        "        out = ['cell %r %r %r %r %r %r' % (c.a, c.b, c.c, c.alpha, c.beta, c.gamma)]\n"
        "        g = gemmi.find_spacegroup_by_name(s.spacegroup_hm) if s.spacegroup_hm else None\n"
        "        n = b.find_value('_symmetry_Int_Tables_number') or b.find_value('_space_group_IT_number')\n"
        "        out.append('group %d' % (g.number if g else (int(n) if n else 0)))\n"
        "        for a in s.sites:\n"
        "            out.append('site %d %r %r %r' % (a.element.atomic_number, a.fract.x, a.fract.y, a.fract.z))\n"
        "        print('\\n'.join(out))\n"
        "    except Exception:\n"
        "        pass\n");
    for (const QString& python : {QStringLiteral("/usr/bin/python3"), QStringLiteral("python3")}) {
        QProcess p;
        p.start(python, QStringList{QStringLiteral("-c"), script} + paths);
        if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            continue;
        std::map<QString, QStringList> readings;
        QStringList* current = nullptr;
        for (const QString& line :
             QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            if (line.startsWith(QLatin1String("file ")))
                current = &readings[line.mid(5)];
            else if (current)
                *current << line;
        }
        return readings;
    }
    return {};
}

} // namespace cif_interop_test

TEST(CifInterop, RealFilesMatchAnIndependentReading)
{
    using namespace cif_interop_test;
    const QDir folder(testsupport::RealDataPath(QStringLiteral("cif")));
    const QStringList names = folder.entryList({QStringLiteral("*.cif")}, QDir::Files, QDir::Name);
    QStringList paths;
    for (const QString& name : names)
        paths << folder.filePath(name);
    const std::map<QString, QStringList> readings = GemmiReadings(paths);
    if (readings.empty())
        GTEST_SKIP() << "python3-gemmi is not installed: the independent reading is skipped";
    const QString dictionaries = testsupport::CifDictionaryCopy();
    if (dictionaries.isEmpty())
        GTEST_SKIP() << "libcifpp-data is not installed";
    int compared = 0;
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const QString path = folder.filePath(name);
        ASSERT_EQ(readings.count(path), 1u) << "gemmi was not asked about " << name.toStdString();
        const QStringList& reading = readings.at(path);
        CifFile cif;
        QString error;
        const bool read = ReadCifStructureFile(path, cif, error, dictionaries);
        if (reading.isEmpty()) {
            // gemmi refuses it: so must we, with the line.
            EXPECT_FALSE(read) << name.toStdString();
            EXPECT_TRUE(error.contains(QStringLiteral(" at line "))) << error.toStdString();
            continue;
        }
        ASSERT_TRUE(read) << error.toStdString();
        TStructureFileRecord rec(false);
        const std::vector<int> blocks = CifStructureBlocks(cif);
        ASSERT_FALSE(blocks.empty());
        const bool filled = FillRecordFromCifBlock(cif, blocks.front(), rec, error);
        std::vector<std::array<double, 4>> theirs;
        int group = 0;
        for (const QString& line : reading) {
            const QStringList w = line.split(QLatin1Char(' '));
            if (w[0] == QLatin1String("cell")) {
                if (!filled)
                    continue;
                const double ours[6] = {rec.a, rec.b, rec.c, rec.alpha, rec.beta, rec.gamma};
                for (int i = 0; i < 6; ++i)
                    EXPECT_NEAR(ours[i], w[i + 1].toDouble(), 1e-4 * std::max(1.0, std::fabs(ours[i])));
            } else if (w[0] == QLatin1String("group")) {
                group = w[1].toInt();
            } else if (w[0] == QLatin1String("site") && w[1].toInt() > 0) {
                theirs.push_back({w[1].toDouble(), w[2].toDouble(), w[3].toDouble(), w[4].toDouble()});
            }
        }
        if (theirs.empty()) {
            // No atom that names an element (nosites.cif): refused, not made up.
            EXPECT_FALSE(filled);
            continue;
        }
        ASSERT_TRUE(filled) << error.toStdString();
        // badspacegroup.cif names "C2:b1", a setting this gemmi does not read (we do: C 1 2 1).
        if (group > 0)
            EXPECT_EQ(rec.spaceGroup, group);
        std::vector<std::array<double, 4>> ours;
        for (int k = 0; k < rec.numberOfAtoms; ++k) {
            const TAtom& a = rec.atoms->atoms[k];
            ours.push_back({double(a.atomicNumber), a.x, a.y, a.z});
        }
        std::sort(ours.begin(), ours.end());
        std::sort(theirs.begin(), theirs.end());
        ASSERT_EQ(ours.size(), theirs.size());
        for (std::size_t i = 0; i < ours.size(); ++i)
            for (int j = 0; j < 4; ++j)
                EXPECT_NEAR(ours[i][std::size_t(j)], theirs[i][std::size_t(j)], 1e-6) << "site " << i;
        ++compared;
    }
    EXPECT_GE(compared, 9);
}
