// A structure file the program did not write: the first calculation asks once
// whether to replace it or to save the document beside it, the log says which,
// and a document whose images are on disk points the user to them.
#include "WindowFixtures.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>

#include <unistd.h>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QAbstractButton>
#include <QLineEdit>
#include <QPushButton>

#include "app/window/ApplicationCommands.h"
#include "app/window/DocumentOpeners.h"
#include "core/Alerts.h"
#include "cif/CifDictionaries.h"
#include "core/ui/DialogRunner.h"
#include "simulation/windows/SimulationWindows.h"
#include "support/TestSupport.h"

using namespace simwin;

namespace foreign_file_test {

// Lives outside the fixture, so lines would carry over from one test to the next; SetUp empties
// it.
QStringList gLog;
void CollectLog(const QString& text) { gLog << text; }

// Every test works on a copy in its own temporary folder, answers dialogs through the modal dialog
// hook, and judges the outcome by the file's bytes, the log, the number of questions and the
// recorded alerts.
class ForeignFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        gLog.clear();
        SetLogHandler(&CollectLog);
    }
    void TearDown() override
    {
        // The hook set by AnswerQuestions holds this fixture's pointer, so it has to go before the
        // fixture is destroyed.
        SetModalDialogHook({});
        SetLogHandler(nullptr);
    }
    // The hand-written fixture, opened as the user opens it; small series.
    std::unique_ptr<TSimulationDocument> OpenHandWritten(QString& path)
    {
        path = fDir.filePath(QStringLiteral("SrTiO3.at"));
        // QFile::copy does not overwrite an existing file, so an earlier copy is removed first;
        // when there is none, the failed removal does not matter.
        QFile::remove(path);
        EXPECT_TRUE(QFile::copy(FixturePath("SrTiO3.at"), path));
        // A copy can take over read-only rights from its source, and Replace has to write into
        // this file.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        QString error;
        auto doc = TSimulationDocument::Open(path, error);
        EXPECT_TRUE(doc) << error.toStdString();
        if (doc) {
            // Start, end and step: thicknesses 3.905 and 7.81 with focus -100, 0 and 100, a series
            // of two by three that keeps the calculation short.
            doc->Simulation()->SetThicknessRange(3.905, 7.81, 3.905);
            doc->Simulation()->SetFocusRange(-100, 100, 100);
        }
        return doc;
    }
    // Answers the save question with answer and counts it.
    void AnswerQuestions(int answer)
    {
        // The returned value becomes the dialog's result: for this question Accepted means Replace
        // and Rejected means Save Beside. Every dialog is counted, and one without these two
        // buttons fails the check, so an unexpected dialog cannot pass unnoticed.
        SetModalDialogHook([this, answer](QDialog* d) {
            QStringList buttons;
            for (auto* b : d->findChildren<QPushButton*>())
                buttons << b->text();
            EXPECT_TRUE(buttons.contains(QStringLiteral("Replace")) && buttons.contains(QStringLiteral("Save Beside")))
                << buttons.join(',').toStdString();
            ++fQuestions;
            return answer;
        });
    }
    // Opens the hand-written file in a window and runs Full Calculation from the menu,
    // answering the one question; path and original tell the file and its bytes before.
    TDisplayWindow* CalculateAnswering(int answer, QString& path, QByteArray& original)
    {
        auto doc = OpenHandWritten(path);
        EXPECT_TRUE(doc && doc->foreignFile);
        // Read before the calculation starts, since that is when the file may be replaced.
        original = Bytes(path);
        auto* w = new TDisplayWindow;
        // The document is moved into the window; from here on it is reached through w->Document().
        w->SetDocument(std::move(doc));
        AnswerQuestions(answer);
        EXPECT_TRUE(TriggerItem(w, "actionFull_Calculation"));
        EXPECT_TRUE(WaitForCalculation(w));
        EXPECT_EQ(fQuestions, 1);
        EXPECT_TRUE(fAlerts.Alerts().isEmpty()) << fAlerts.Alerts().join('\n').toStdString();
        return w;
    }
    // Gives an empty array when the file cannot be opened, so a missing file and an empty one look
    // the same to the caller.
    static QByteArray Bytes(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QTemporaryDir fDir;
    int fQuestions = 0;
    testsupport::AlertRecorder fAlerts;
};

TEST_F(ForeignFile, ReplaceIsAskedOnceAndLogged)
{
    QString path;
    QByteArray original;
    TDisplayWindow* w = CalculateAnswering(QDialog::Accepted, path, original);
    EXPECT_NE(Bytes(path), original) << "the document was saved into its file";
    EXPECT_TRUE(gLog.join(QString()).contains(QStringLiteral("SrTiO3.at is replaced"))) << gLog.join('|').toStdString();

    // A second calculation asks nothing.
    ASSERT_TRUE(TriggerItem(w, "actionCalculate_Imageplane_Wavefunctions"));
    ASSERT_TRUE(WaitForCalculation(w));
    EXPECT_EQ(fQuestions, 1);
    delete w;
}

TEST_F(ForeignFile, SaveBesideKeepsTheFileAndCalculatesInTheNewOne)
{
    QString path;
    QByteArray original;
    TDisplayWindow* w = CalculateAnswering(QDialog::Rejected, path, original);
    EXPECT_EQ(Bytes(path), original) << "the user's file is left as it was";
    // SrTiO3.at is taken by the user's file, so the new one gets a number.
    const QString beside = fDir.filePath(QStringLiteral("SrTiO3-1.at"));
    ASSERT_TRUE(w->Document());
    EXPECT_EQ(w->Document()->path, beside);
    EXPECT_TRUE(Bytes(beside).startsWith("Quorel Structure File\n")) << "the program's own title line";
    // All four lowest bits must be set: a state of 7 lacks one of them and fails, while higher
    // bits are ignored.
    EXPECT_EQ(w->Simulation()->CalculationState() & 15, 15) << "the calculation ran in the new document";
    EXPECT_TRUE(gLog.join(QString()).contains(QStringLiteral("saved beside it as SrTiO3-1.at")))
        << gLog.join('|').toStdString();
    delete w;
}

TEST_F(ForeignFile, ReopenedResultsAreOfferedAndAnOpenFileComesForward)
{
    // Registers the structure opener that the test calls through gStructureOpener; the last lines
    // of the test take the registrations back, so later tests do not find them.
    InstallSimulationWindows();
    QString path;
    QByteArray original;
    TDisplayWindow* w = CalculateAnswering(QDialog::Accepted, path, original);
    SetModalDialogHook({});

    // Open again while open: the same window, no second one.
    const int count = TDisplayWindow::DisplayWindowCount();
    ASSERT_TRUE(gStructureOpener(path));
    EXPECT_EQ(TDisplayWindow::DisplayWindowCount(), count);
    // With the window gone, the next opening has to read the document and its results from disk.
    delete w;

    // Drops the lines of the calculation, so the message looked for below can only come from
    // reopening.
    gLog.clear();
    ASSERT_TRUE(gStructureOpener(path));
    TDisplayWindow* reopened = FrontDisplayWindow();
    ASSERT_TRUE(reopened && reopened->Document());
    EXPECT_FALSE(reopened->Document()->foreignFile) << "the program wrote it";
    // The results found on disk count as calculated, which leaves the full calculation nothing to
    // do.
    EXPECT_FALSE(ItemReachable(reopened, "actionFull_Calculation"));
    EXPECT_TRUE(gLog.join(QString()).contains(QStringLiteral("are calculated already")))
        << gLog.join('|').toStdString();
    delete reopened;
    RegisterStructureFileOpener({});
    RegisterApplicationCommand("actionNew_Normal_Structure", {});
}

} // namespace foreign_file_test

namespace foreign_file_test {

// A cubic cell with three basis atoms. The test writes this text as it stands and compares the
// file with it byte for byte at the end.
const char* kForeignCifText = "data_SrTiO3\n_cell_length_a 3.905\n_cell_length_b 3.905\n_cell_length_c 3.905\n"
                              "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n"
                              "_symmetry_space_group_name_H-M 'P m -3 m'\nloop_\n_atom_site_label\n_atom_site_type_symbol\n"
                              "_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
                              "Sr1 Sr 0 0 0\nTi1 Ti .5 .5 .5\nO1 O .5 .5 0\n";

// The dialogs are recorded in order: the question alone for kBeside, the question and then the
// file dialog for kChosen, and the file dialog alone for kReadOnly, where saving beside is not on
// offer.
TEST_F(ForeignFile, ACifDocumentIsSavedAsANewFileWhereTheUserSays)
{
    const QString program = testsupport::CifDictionaryCopy();
    if (program.isEmpty())
        GTEST_SKIP() << "libcifpp-data is not installed";
    // Switches Qt's standard locations to test folders; it comes before the dictionaries are
    // installed so that the user's own data folders stay out of it.
    QStandardPaths::setTestModeEnabled(true);
    InstallCifDictionaries(program);
    QTemporaryDir readOnly, chosenFolder;
    // Beside the CIF; in a folder chosen instead; and, where the CIF's folder
    // cannot be written (not testable as root, who writes anywhere), only chosen.
    enum Way { kBeside, kChosen, kReadOnly };
    for (const Way way : {kBeside, kChosen, kReadOnly}) {
        if (way == kReadOnly && ::geteuid() == 0)
            continue;
        SCOPED_TRACE(int(way));
        const QString folder = way == kReadOnly ? readOnly.path() : fDir.path();
        // The number keeps the rounds apart: kBeside leaves SrTiO3-0.at in the folder that kChosen
        // shares, and kChosen then looks for SrTiO3-1.at, which no earlier round has written.
        const QString cif = folder + QStringLiteral("/SrTiO3-%1.cif").arg(int(way));
        {
            // The inner block closes the file, so its text is on disk before the document is
            // opened.
            QFile f(cif);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(kForeignCifText);
        }
        // Done only after the CIF is written: without the write right on the folder no new file
        // can be created in it, though the CIF can still be read.
        if (way == kReadOnly)
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
        QString error;
        auto doc = TSimulationDocument::Open(cif, error);
        ASSERT_TRUE(doc) << error.toStdString();
        EXPECT_TRUE(doc->foreignFile) << "a calculation would write a new file beside the user's";
        doc->Simulation()->SetThicknessRange(3.905, 7.81, 3.905);
        doc->Simulation()->SetFocusRange(-100, 100, 100);
        auto* w = new TDisplayWindow;
        w->SetDocument(std::move(doc));
        QStringList asked;
        const QString chosen = chosenFolder.filePath(QStringLiteral("mine-%1.at").arg(int(way)));
        SetModalDialogHook([&](QDialog* d) {
            // The file dialog is recognised by its type; whatever else appears has to be the
            // question. Here Accepted means Save Beside and Rejected means Choose Folder, unlike
            // the question for an \".at\" file.
            if (auto* files = qobject_cast<QFileDialog*>(d)) {
                asked << QStringLiteral("folder");
                files->selectFile(chosen);
                return int(QDialog::Accepted);
            }
            QStringList buttons;
            for (auto* b : d->findChildren<QPushButton*>())
                buttons << b->text();
            EXPECT_TRUE(buttons.contains(QStringLiteral("Save Beside")) && buttons.contains(QStringLiteral("Choose Folder")))
                << buttons.join(',').toStdString();
            asked << QStringLiteral("question");
            return way == kBeside ? int(QDialog::Accepted) : int(QDialog::Rejected);
        });
        ASSERT_TRUE(TriggerItem(w, "actionFull_Calculation"));
        EXPECT_TRUE(WaitForCalculation(w));
        SetModalDialogHook({});
        const QString beside = folder + QStringLiteral("/SrTiO3-%1.at").arg(int(way));
        if (way == kBeside) {
            EXPECT_EQ(asked, QStringList{QStringLiteral("question")});
            EXPECT_EQ(w->Document()->path, beside);
        } else {
            EXPECT_EQ(asked, way == kChosen ? (QStringList{QStringLiteral("question"), QStringLiteral("folder")})
                                            : QStringList{QStringLiteral("folder")});
            EXPECT_EQ(w->Document()->path, chosen);
            // Choosing another place must not leave a second copy next to the CIF.
            EXPECT_FALSE(QFileInfo::exists(beside));
        }
        EXPECT_TRUE(QFileInfo::exists(w->Document()->path));
        EXPECT_EQ(w->Simulation()->CalculationState() & 15, 15) << "the calculation ran in the new document";
        EXPECT_EQ(Bytes(cif), QByteArray(kForeignCifText)) << "the CIF is left as it was";
        EXPECT_TRUE(fAlerts.Alerts().isEmpty()) << fAlerts.Alerts().join('\n').toStdString();
        delete w;
        // Gives the write right back, without which the temporary folder could not be emptied when
        // it is removed.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QStandardPaths::setTestModeEnabled(false);
}

// A real CIF made a bounded specimen, whose ".at" form does not read back
// byte for byte: the file the program has just written is its own, and a
// second calculation asks nothing.
TEST_F(ForeignFile, TheFileSavedBesideACifIsNotAskedAboutAgain)
{
    const QString program = testsupport::CifDictionaryCopy();
    if (program.isEmpty())
        GTEST_SKIP() << "libcifpp-data is not installed";
    QStandardPaths::setTestModeEnabled(true);
    InstallCifDictionaries(program);
    const QString cif = fDir.filePath(QStringLiteral("PbTe.cif"));
    // The calculation writes beside the CIF, so it works on a copy and leaves the source tree
    // alone.
    ASSERT_TRUE(QFile::copy(QStringLiteral(QUOREL_SOURCE_DIR "/tests/data/real/cif/PbTe.cif"), cif));
    QFile::setPermissions(cif, QFile::ReadOwner | QFile::WriteOwner);
    QString error;
    auto doc = TSimulationDocument::Open(cif, error);
    ASSERT_TRUE(doc) << error.toStdString();
    doc->Simulation()->SetThicknessRange(6.46, 12.92, 6.46);
    doc->Simulation()->SetFocusRange(-100, 100, 100);
    auto* w = new TDisplayWindow;
    w->SetDocument(std::move(doc));
    ASSERT_TRUE(TriggerItem(w, "actionUnitcell_Is_Entire_Specimen"));  // as for a tilt series
    int asked = 0;
    SetModalDialogHook([&](QDialog* d) {
        // The tilt series dialog is known by its object name and filled in like a user would. It
        // returns before the counter, so asked counts only the other dialogs.
        if (d->objectName() == QLatin1String("TCalculateTiltSeriesDialog")) {
            d->findChild<QLineEdit*>(QStringLiteral("endAngle"))->setText(QStringLiteral("20"));
            d->findChild<QAbstractButton*>(QStringLiteral("calculatePotential"))->click();
            d->accept();
            // The dialog's own result is passed on, as accept() has set it, rather than a fixed
            // value.
            return d->result();
        }
        ++asked;
        return int(QDialog::Accepted);  // Save Beside
    });
    ASSERT_TRUE(TriggerItem(w, "actionCalculate_Tomography_Series"));
    EXPECT_TRUE(WaitForCalculation(w));
    EXPECT_EQ(asked, 1);
    // No PbTe.at existed beside the CIF, so the name is used without a number.
    EXPECT_EQ(w->Document()->path, fDir.filePath(QStringLiteral("PbTe.at")));
    // The same hook still answers, so a question about the file just written would bring asked to
    // 2.
    ASSERT_TRUE(TriggerItem(w, "actionFull_Calculation"));
    EXPECT_TRUE(WaitForCalculation(w));
    EXPECT_EQ(asked, 1) << "the program's own file is not foreign";
    SetModalDialogHook({});
    EXPECT_TRUE(fAlerts.Alerts().isEmpty()) << fAlerts.Alerts().join('\n').toStdString();
    delete w;
    QStandardPaths::setTestModeEnabled(false);
}

} // namespace foreign_file_test
