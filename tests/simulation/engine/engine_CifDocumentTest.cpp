// A ".cif" opens as a simulation document that simulates like an ".at" one:
// the same crystal comes back from the ".at" it saves; several structures go
// through the chooser seam. Needs the dictionaries of libcifpp-data.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "cif/CifDictionaries.h"
#include "cif/CifFile.h"
#include "core/Alerts.h"
#include "crystal/model/CifStructureImport.h"
#include "crystal/model/TCrystal.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/engine/TSimulationDocument.h"
#include "simulation/engine/TSpecimen.h"
#include "support/TestSupport.h"

namespace cif_document_test {

// The tests write CIF text into a temporary folder, open it through TSimulationDocument::Open and
// inspect the crystal, the log or the error that results. The fixture installs the dictionaries
// and a log handler before each test and takes handler and chooser away afterwards. Both are
// shared by the whole process, as is this list of log lines, so a test that left them in place
// would influence the next one. Without the dictionaries the tests are skipped rather than failed.
QStringList gLog;
void CollectLog(const QString& text) { gLog << text; }

class CifDocument : public ::testing::Test {
protected:
    // The order matters: test mode is switched on before the dictionaries are installed, so that
    // standard paths asked for during installation are already the test ones.
    void SetUp() override
    {
        const QString program = testsupport::CifDictionaryCopy();
        // Skipping here leaves SetUp at once and the test body does not run, but TearDown still
        // does. It must therefore cope with a handler that was never installed.
        if (program.isEmpty())
            GTEST_SKIP() << "libcifpp-data is not installed";
        QStandardPaths::setTestModeEnabled(true);
        InstallCifDictionaries(program);
        // The list outlives each fixture object, so lines from an earlier test would otherwise
        // still be in it.
        gLog.clear();
        SetLogHandler(&CollectLog);
    }
    void TearDown() override
    {
        SetLogHandler(nullptr);
        // A chooser may hold references to locals of the finished test, such as the list of
        // offered names; an empty one drops them.
        SetCifStructureChooser({});
        QStandardPaths::setTestModeEnabled(false);
    }
    // Uses EXPECT because ASSERT returns without a value and cannot stand in a function that
    // returns a QString. The local QFile closes on return, so the text is complete on disk before
    // the path is opened.
    QString Write(const char* name, const QByteArray& text)
    {
        const QString path = fDir.filePath(QLatin1String(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return path;
    }
    QTemporaryDir fDir;
};

// Two listed sites with different B values, so that a mix-up of the atoms shows. The trailing
// newline lets another data block be appended directly.
const char* kSiC = "data_SiC\n_cell_length_a 4.358\n_cell_length_b 4.358\n_cell_length_c 4.358\n"
                   "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n"
                   "_symmetry_space_group_name_H-M 'F -4 3 m'\n"
                   "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
                   "_atom_site_B_iso_or_equiv\nSi1 0 0 0 0.4\nC1 0.25 0.25 0.25 0.6\n";

} // namespace cif_document_test

using namespace cif_document_test;

TEST_F(CifDocument, OpensLikeTheAtFileItSaves)
{
    QString error;
    auto doc = TSimulationDocument::Open(Write("SiC.cif", kSiC), error);
    ASSERT_TRUE(doc) << error.toStdString();
    const TCrystal& crystal = *doc->Crystal();
    EXPECT_EQ(crystal.spaceGroup, 216);
    EXPECT_EQ(crystal.basisAtomCount, 2);
    EXPECT_EQ(crystal.atomCount, 8);   // 4 Si on 4a, 4 C on 4c
    ASSERT_TRUE(doc->Specimen());
    ASSERT_TRUE(doc->Simulation());

    ASSERT_TRUE(doc->SaveAs(fDir.filePath(QStringLiteral("SiC.at")), false, error)) << error.toStdString();
    auto at = TSimulationDocument::Open(fDir.filePath(QStringLiteral("SiC.at")), error);
    ASSERT_TRUE(at) << error.toStdString() << "\n" << doc->FormatText(false).toStdString();
    const TCrystal& again = *at->Crystal();
    EXPECT_EQ(again.spaceGroup, crystal.spaceGroup);
    EXPECT_EQ(again.atomCount, crystal.atomCount);
    ASSERT_EQ(again.basisAtomCount, crystal.basisAtomCount);
    // Atoms are compared index by index, so saving and reopening must also keep their order.
    for (int i = 0; i < crystal.basisAtomCount; ++i) {
        EXPECT_EQ(again.basisAtoms[i].atomicNumber, crystal.basisAtoms[i].atomicNumber);
        EXPECT_NEAR(again.basisAtoms[i].x, crystal.basisAtoms[i].x, 1e-6);
        EXPECT_NEAR(again.basisAtoms[i].b, crystal.basisAtoms[i].b, 1e-6);
    }
    EXPECT_EQ(at->Specimen()->unitCellAtomCount, doc->Specimen()->unitCellAtomCount);
}

TEST_F(CifDocument, SeveralStructuresGoThroughTheChooser)
{
    // The second block names no space group and gives its single atom without a loop. Its edge of
    // 5 against 4.358 tells later which structure was opened.
    const QByteArray two = QByteArray(kSiC) + "data_second\n_cell_length_a 5\n_cell_length_b 5\n_cell_length_c 5\n"
                                              "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n"
                                              "_atom_site_label Cu1\n_atom_site_fract_x 0\n_atom_site_fract_y 0\n_atom_site_fract_z 0\n";
    const QString path = Write("two.cif", two);
    QString error;
    // No chooser installed: the first structure, and the log says so.
    auto first = TSimulationDocument::Open(path, error);
    ASSERT_TRUE(first) << error.toStdString();
    EXPECT_EQ(first->Crystal()->spaceGroup, 216);
    ASSERT_FALSE(gLog.isEmpty());
    EXPECT_TRUE(gLog.join(QString()).contains(QStringLiteral("holds 2 structures; the first, SiC, is opened")));

    QStringList offered;
    SetCifStructureChooser([&offered](const CifFile& cif, const std::vector<int>& blocks) {
        for (int b : blocks)
            offered << CifBlockName(cif, b);
        // The chooser answers with one of the block numbers it was given, here the last.
        return blocks.back();
    });
    auto second = TSimulationDocument::Open(path, error);
    ASSERT_TRUE(second) << error.toStdString();
    EXPECT_EQ(offered, (QStringList{"SiC", "second"}));
    EXPECT_NEAR(second->Crystal()->a, 5.0, 1e-6);

    // A negative answer stands for a dismissed choice.
    SetCifStructureChooser([](const CifFile&, const std::vector<int>&) { return -1; });
    // Filled beforehand so that an empty string afterwards proves that Open cleared it.
    error = QStringLiteral("stale");
    EXPECT_FALSE(TSimulationDocument::Open(path, error));
    EXPECT_TRUE(error.isEmpty());   // a dismissed choice is no error
}

TEST_F(CifDocument, BadFilesGiveAMessageAndNoDocument)
{
    QString error;
    EXPECT_FALSE(TSimulationDocument::Open(Write("bad.cif", "data_b\n_cell_length_a 'open\nword word\n"), error));
    EXPECT_TRUE(error.contains(QStringLiteral("bad.cif at line 2"))) << error.toStdString();
    EXPECT_FALSE(TSimulationDocument::Open(Write("cell.cif", "data_c\n_cell_length_a 4\n"), error));
    EXPECT_TRUE(error.contains(QStringLiteral("no atom sites"))) << error.toStdString();
    // With alpha and beta at 90 and gamma at 0 the a and b edges are parallel: the volume factor 1
    // - cos² gamma is 1 - 1 = 0.
    EXPECT_FALSE(TSimulationDocument::Open(Write("flat.cif", QByteArray(kSiC).replace("_cell_angle_gamma 90",
                                                                                       "_cell_angle_gamma 0")),
                                           error));
    EXPECT_TRUE(error.contains(QStringLiteral("spans no volume"))) << error.toStdString();
}
