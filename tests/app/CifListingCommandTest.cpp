// "Parse CIF File..." sits beside Open Structure File, is enabled by the
// application's command, and lists a CIF file into the log.
#include "AppFixture.h"
#include "app/CifListingCommand.h"
#include "app/QuorelApplication.h"
#include "app/services/AppGlobals.h"
#include "app/log/LogWindow.h"
#include "app/log/TextWindow.h"
#include "app/window/ApplicationCommands.h"
#include "app/window/TWindow.h"
#include "cif/CifDictionaries.h"
#include "core/Alerts.h"
#include "core/ui/DialogRunner.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QMenu>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextEdit>

namespace cif_listing_command_test {

class CifListingCommand : public ShellTest {
protected:
    // The base set-up runs first, so the private settings file and the empty window registry are
    // there before the command's own wiring goes on top.
    void SetUp() override
    {
        ShellTest::SetUp();
        // Read before a test builds its AlertRecorder, so that a test can later put back the
        // handler that was in place at the start.
        fInformationBefore = CurrentInformationHandler();
        // Triggered items leave their slot's signature in fCalls, and the application's command
        // itself does not run. The lambda holds this fixture's address, so TearDown has to take it
        // out again.
        SetApplicationSlotTarget(&TQuorelApplication::staticMetaObject,
                                 [this](const char* slot) { fCalls << QString::fromLatin1(slot); });
    }
    void TearDown() override
    {
        SetApplicationSlotTarget(nullptr, {});
        // Test mode belongs to the whole process. Switching it off here also covers a test body
        // that left early through an ASSERT or a skip.
        QStandardPaths::setTestModeEnabled(false);
        ShellTest::TearDown();
    }
    QStringList fCalls;
    TInformationHandler fInformationBefore = nullptr; // the window layer's titled box
};

} // namespace cif_listing_command_test

using cif_listing_command_test::CifListingCommand;

// The neighbour is taken by its position and only then checked by name, so the test fails if the
// item moves elsewhere in the menu, even though it still exists.
TEST_F(CifListingCommand, ItemBesideOpenStructureFileRunsTheCommand)
{
    TWindow w;
    w.SetupMenuCallBacks();
    w.UpdateAllMenus();
    QMenu* file = w.FindMenu("menuFILE");
    ASSERT_NE(file, nullptr);
    const QList<QAction*> items = file->actions();
    // indexOf gives -1 for an item that is not in this menu; the two assertions keep open + 1
    // inside the list. With the item last of four, open is 3 and 4 < 4 stops the test.
    const int open = int(items.indexOf(w.FindAction("actionOpen_Structure_File")));
    ASSERT_GE(open, 0);
    ASSERT_LT(open + 1, items.size());
    QAction* parse = items[open + 1];
    EXPECT_EQ(parse->objectName(), QStringLiteral("actionParse_CIF_File"));
    EXPECT_EQ(parse->text(), QStringLiteral("Parse CIF File..."));
    EXPECT_TRUE(file->isEnabled());
    // A disabled QAction does not emit triggered, so without this the empty fCalls further down
    // would hide the real reason.
    ASSERT_TRUE(parse->isEnabled());
    parse->trigger();
    EXPECT_EQ(fCalls, QStringList{"doCommandDumpCIFFile()"});
}

TEST_F(CifListingCommand, ListsTheBlocksIntoTheLogOrAlerts)
{
    testsupport::AlertRecorder alerts;
    // Switched on before any folder is asked for, so that QStandardPaths answers with its test
    // locations and not the user's own.
    QStandardPaths::setTestModeEnabled(true);
    const QString graphite = testsupport::RealDataPath(QStringLiteral("cif/graphite.cif"));
    // Taken only while the dictionary is absent. When it is already installed, the alert for
    // missing dictionaries is not exercised and the test goes straight to the listing.
    if (!QFileInfo::exists(CifDictionaryFolder() + QStringLiteral("/ddl_core"))) {
        // Without the dictionaries the command says so and lists nothing.
        QFile::remove(CifDictionaryFolder() + QStringLiteral("/ddl_core"));
        DumpCIFFileToLog(graphite);
        ASSERT_EQ(alerts.Alerts().size(), 1);
        EXPECT_EQ(alerts.Alerts()[0], QStringLiteral("The CIF Dictionary File is not installed!"));
        // The recorder accumulates, so it is emptied after each expected alert; the later checks
        // count from zero.
        alerts.Clear();
        const QString program = testsupport::CifDictionaryCopy();
        if (program.isEmpty())
            GTEST_SKIP() << "libcifpp-data is not installed";
        EXPECT_TRUE(InstallCifDictionaries(program).isEmpty());
    }
    DumpCIFFileToLog(graphite);
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join(QLatin1Char('\n')).toStdString();
    ASSERT_NE(gLogWindow, nullptr);
    const QString log = gLogWindow->Editor()->toPlainText();
    EXPECT_TRUE(log.contains(QStringLiteral("Number of data blocks: 1"))) << log.left(300).toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Block Data Name: 9008569")));
    EXPECT_TRUE(log.contains(QStringLiteral("itemKeyWord: _cell.length_a")));
    // The dictionaries' notes about themselves are told here, where asked for,
    // as not the file's.
    EXPECT_TRUE(log.contains(QStringLiteral("The file reads correctly. (The installed CIF dictionaries carry ")));
    EXPECT_TRUE(log.contains(QStringLiteral("they do not concern graphite.cif.)")));

    // A file that does not parse: the alert names it, the reader's errors and
    // warnings go to standard output.
    const QString bad = testsupport::RealDataPath(QStringLiteral("cif/LiCl-bad.cif"));
    // Capture covers just this one call and is ended before the assertions, so a failing ASSERT
    // cannot leave standard output redirected.
    testing::internal::CaptureStdout();
    DumpCIFFileToLog(bad);
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_EQ(alerts.Alerts().size(), 1);
    // The alert carries the full path, whereas the note in the log above gives only the file's
    // name.
    EXPECT_EQ(alerts.Alerts()[0], QStringLiteral("Parse error in file ") + bad);
    EXPECT_NE(printed.find("errors in block"), std::string::npos) << printed.substr(0, 300);
    alerts.Clear();
    DumpCIFFileToLog(fDir.filePath(QStringLiteral("gone.cif")));
    ASSERT_EQ(alerts.Alerts().size(), 1);
    EXPECT_EQ(alerts.Alerts()[0], QStringLiteral("The file ") + fDir.filePath(QStringLiteral("gone.cif")) +
                                      QStringLiteral(" is not found"));
    // The log window and its handler outlive the command, so the test removes both itself.
    delete gLogWindow;
    SetLogHandler(nullptr);
}

// Parse CIF File... asks for the file in its own dialog; a file that cannot be
// opened is told in an information box titled "Unable to open file" with the
// system's reason, and nothing is listed.
TEST_F(CifListingCommand, AFileThatCannotBeOpenedIsToldInATitledBox)
{
    const QString gone = fDir.filePath(QStringLiteral("gone.cif"));
    QString expected;
    {
        // A failed open of the same path supplies the expected reason, so the test does not depend
        // on the system's wording or language.
        QFile probe(gone);
        ASSERT_FALSE(probe.open(QIODevice::ReadOnly));
        expected = probe.errorString();
    }
    QStringList dialogs, boxes;
    // One hook serves both dialogs in turn: it picks the missing file in the first and records
    // what the second says. The exact lists compared below also prove that each appeared once.
    SetModalDialogHook([&](QDialog* d) {
        if (auto* f = qobject_cast<QFileDialog*>(d)) {
            dialogs << f->windowTitle() << f->nameFilters().join(QLatin1Char(';'));
            f->selectFile(gone);
            return int(QDialog::Accepted);
        }
        if (auto* box = qobject_cast<QMessageBox*>(d)) {
            boxes << box->windowTitle() << box->text();
            EXPECT_EQ(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
            EXPECT_EQ(box->icon(), QMessageBox::Information);
        }
        return int(QDialog::Accepted);
    });
    testsupport::AlertRecorder alerts;
    // Set after the recorder is built, so that nothing the recorder installs stands in for the
    // titled box this test wants to see.
    SetInformationHandler(fInformationBefore);
    DumpCIFFileFromDialog();
    // The hook refers to local variables and has to be gone before they are.
    SetModalDialogHook({});
    EXPECT_EQ(dialogs, (QStringList{QStringLiteral("Open CIF File"), QStringLiteral("Text Files (*.cif)")}));
    EXPECT_EQ(boxes, (QStringList{QStringLiteral("Unable to open file"), expected}));
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join(QLatin1Char('\n')).toStdString();
}
