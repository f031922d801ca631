// The chooser a CIF reader asks when a file holds several structures: it steps
// through the candidates, takes the one on show, and gives the file up on Cancel.
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <memory>

#include "cif/CifDictionaries.h"

#include "core/ui/DialogRunner.h"
#include "crystal/model/AtFile.h"
#include "crystal/model/AtomTypes.h"
#include "crystal/model/TCrystal.h"
#include "crystal/model/TStructureFileRecord.h"
#include "crystal/ui/CrystalWindowSeams.h"
#include "crystal/ui/TChooseFromMultipleCIFStructuresDialog.h"
#include "crystal/ui/TCrystalDisplayWidget.h"
#include "simulation/engine/TSimulationDocument.h"
#include "support/TabOrder.h"
#include "support/TestSupport.h"

namespace cif_chooser_test {

std::unique_ptr<TCrystal> CifCandidate(const char* file, const char* block)
{
    TStructureFileRecord record(false);
    EXPECT_TRUE(ReadAtDocumentFile(QStringLiteral(QUOREL_SOURCE_DIR "/tests/crystal/data/") + QLatin1String(file), record));
    auto x = std::make_unique<TCrystal>(&record);
    x->SetName(QLatin1String(block));
    return x;
}

class CifChooserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LoadCovalentRadii();
        InstallCrystalWindowSeams();
        fFirst = CifCandidate("Cu-fcc.at", "block_cu");
        fSecond = CifCandidate("SrTiO3.at", "block_srtio3");
        fList = {fFirst.get(), fSecond.get()};
    }
    void TearDown() override
    {
        SetModalDialogHook({});
        ResetElementTables();
    }
    // The CIF dictionaries in the test-mode data folder; false without them.
    static bool InstallDictionaries()
    {
        const QString program = testsupport::CifDictionaryCopy();
        if (program.isEmpty())
            return false;
        QStandardPaths::setTestModeEnabled(true);
        InstallCifDictionaries(program);
        QStandardPaths::setTestModeEnabled(false);
        return true;
    }
    std::unique_ptr<TCrystal> fFirst, fSecond;
    std::vector<TCrystal*> fList;
};

TEST_F(CifChooserTest, StepsThroughTheCandidatesAndSelectsTheOneOnShow)
{
    int seen = 0;
    SetModalDialogHook([&](QDialog* d) {
        ++seen;
        d->show();
        auto* previous = d->findChild<QPushButton*>(QStringLiteral("previousStructure"));
        auto* next = d->findChild<QPushButton*>(QStringLiteral("nextStructure"));
        auto* block = d->findChild<QGroupBox*>(QStringLiteral("dataBlock"));
        auto* basis = d->findChild<QTableWidget*>(QStringLiteral("basisList"));
        auto* ops = d->findChild<QTableWidget*>(QStringLiteral("symmetryList"));
        EXPECT_FALSE(previous->isEnabled());
        EXPECT_TRUE(next->isEnabled());
        EXPECT_EQ(block->title(), QStringLiteral("block_cu"));
        // Tab pairs each length with its angle, then the lists, then ">" before "<".
        const QStringList order{"latticeParameterA", "alpha", "latticeParameterB", "beta", "latticeParameterC",
                                "gamma", "basisList", "symmetryList", "nextStructure", "previousStructure"};
        EXPECT_EQ(testsupport::TabOrderOf(d, order), order);
        EXPECT_EQ(basis->rowCount(), fFirst->basisAtomCount);
        // Small lattice fields and lists, larger basis caption and header.
        for (const char* name : {"latticeParameterA", "gamma", "basisList", "symmetryList"})
            EXPECT_EQ(d->findChild<QWidget*>(QLatin1String(name))->font().pointSize(), 9) << name;
        EXPECT_EQ(basis->horizontalHeader()->font().pointSize(), 11);
        bool captionFound = false;
        for (QLabel* l : d->findChildren<QLabel*>())
            if (l->text() == QStringLiteral("Atomic Basis"))
                captionFound = l->font().pointSize() == 11;
        EXPECT_TRUE(captionFound);
        // The preview is the embeddable crystal view, showing the candidate on show.
        auto* preview = d->findChild<TCrystalDisplayWidget*>(QStringLiteral("crystalDisplay"));
        EXPECT_TRUE(preview && preview->Crystal() == fFirst.get());
        next->click();
        EXPECT_TRUE(preview && preview->Crystal() == fSecond.get());
        EXPECT_EQ(block->title(), QStringLiteral("block_srtio3"));
        EXPECT_EQ(basis->rowCount(), 3);
        EXPECT_EQ(ops->rowCount(), fSecond->operatorCount);
        EXPECT_TRUE(previous->isEnabled());
        EXPECT_FALSE(next->isEnabled());
        auto* ok = d->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok);
        EXPECT_EQ(ok->text(), QStringLiteral(" Select "));
        ok->click();
        return d->result();
    });
    EXPECT_EQ(ChooseCifStructure(fList), 1);
    EXPECT_EQ(seen, 1);

    // " Select " at once takes the first; Cancel gives the file up.
    SetModalDialogHook([](QDialog*) { return int(QDialog::Accepted); });
    EXPECT_EQ(ChooseCifStructure(fList), 0);
    SetModalDialogHook([](QDialog*) { return int(QDialog::Rejected); });
    EXPECT_EQ(ChooseCifStructure(fList), -1);

    // One structure needs no question.
    seen = 0;
    SetModalDialogHook([&](QDialog*) {
        ++seen;
        return int(QDialog::Rejected);
    });
    EXPECT_EQ(ChooseCifStructure({fFirst.get()}), 0);
    EXPECT_EQ(ChooseCifStructure({}), -1);
    EXPECT_EQ(seen, 0);
}

// A CIF of two structures, rocksalt then copper, in the given folder.
QString WriteTwoStructureCif(const QTemporaryDir& dir)
{
    const QString path = dir.filePath(QStringLiteral("two.cif"));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    const char* cell = "_cell_length_a 4\n_cell_length_b 4\n_cell_length_c 4\n"
                       "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n";
    f.write(QByteArray("data_rocksalt\n") + cell +
            "_atom_site_label Na1\n_atom_site_fract_x 0\n_atom_site_fract_y 0\n_atom_site_fract_z 0\n" +
            "data_copper\n" + cell +
            "_atom_site_label Cu1\n_atom_site_fract_x 0\n_atom_site_fract_y 0\n_atom_site_fract_z 0\n");
    return path;
}

// Opens the file as a simulation; the hook shows the chooser, records the block on show,
// steps once with ">" and closes the chooser with the given result.
std::unique_ptr<TSimulationDocument> OpenThroughChooser(const QString& path, int result, QStringList& titles,
                                                        QString& error)
{
    SetModalDialogHook([&titles, result](QDialog* d) {
        d->show();
        auto* block = d->findChild<QGroupBox*>(QStringLiteral("dataBlock"));
        auto* next = d->findChild<QPushButton*>(QStringLiteral("nextStructure"));
        if (!block || !next)
            return int(QDialog::Rejected);
        titles << block->title();
        next->click();
        titles << block->title();
        return result;
    });
    QStandardPaths::setTestModeEnabled(true);
    auto doc = TSimulationDocument::Open(path, error);
    QStandardPaths::setTestModeEnabled(false);
    return doc;
}

// Opening a CIF of two structures as a simulation asks the installed chooser,
// which shows each structure under the name of its data block.
TEST_F(CifChooserTest, OpeningASimulationShowsEachStructureUnderItsBlockName)
{
    if (!InstallDictionaries())
        GTEST_SKIP() << "libcifpp-data is not installed";
    QTemporaryDir dir;
    QStringList titles;
    QString error;
    auto doc = OpenThroughChooser(WriteTwoStructureCif(dir), int(QDialog::Accepted), titles, error);
    ASSERT_TRUE(doc) << error.toStdString();
    EXPECT_EQ(titles, (QStringList{"rocksalt", "copper"}));
    // The structure on show when the choice was made is the one opened.
    ASSERT_EQ(doc->Crystal()->basisAtomCount, 1);
    EXPECT_EQ(doc->Crystal()->basisAtoms[0].atomicNumber, 29);
}

// Browsing the structures of a CIF reads no structure file: the microscope of the file
// read last, which crystals without their own settings write back, stays.
TEST_F(CifChooserTest, BrowsingTheStructuresKeepsTheLastFilesMicroscope)
{
    if (!InstallDictionaries())
        GTEST_SKIP() << "libcifpp-data is not installed";

    TStructureFileRecord record(false);
    ASSERT_TRUE(ReadAtDocumentFile(QStringLiteral(QUOREL_SOURCE_DIR "/tests/crystal/data/Cu-fcc.at"), record));
    record.voltage = 123;
    record.cs = 0.7f;
    const TCrystal read(&record);
    ASSERT_TRUE(StructureFileMicroscope());
    ASSERT_FLOAT_EQ(StructureFileMicroscope()->voltage, 123);

    QTemporaryDir dir;
    QStringList titles;
    QString error;
    auto doc = OpenThroughChooser(WriteTwoStructureCif(dir), int(QDialog::Rejected), titles, error);
    EXPECT_FALSE(doc);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(titles, (QStringList{"rocksalt", "copper"}));
    ASSERT_TRUE(StructureFileMicroscope());
    EXPECT_FLOAT_EQ(StructureFileMicroscope()->voltage, 123);
    EXPECT_FLOAT_EQ(StructureFileMicroscope()->cs, 0.7f);

    // A crystal of the program's own, saved now, carries that microscope.
    TCrystal made;
    EXPECT_TRUE(made.FormatStructureFile().contains("\n123.000000\n"));
}

} // namespace cif_chooser_test
