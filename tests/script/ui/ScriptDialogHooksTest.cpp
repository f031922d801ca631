// The script language's questions and dialogs as the window layer answers
// them, and the selection a script sets on a shown image.
#include "app/services/RecentFiles.h"
#include "core/DefaultFolder.h"
#include "core/ui/DialogRunner.h"
#include "image/PixelDataType.h"
#include "image/TImage.h"
#include "imagewindow/TImageWindow.h"
#include "overlays/selections/TSelection.h"
#include "script/interpreter/ScriptDialogs.h"
#include "core/Alerts.h"
#include "script/builtins/SimulationScriptFixture.h"
#include "script/interpreter/ScriptHarness.h"
#include "script/ui/TScriptWindow.h"
#include "script/ui/TTextEdit.h"

#include <QAction>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileDialog>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace script_dialog_hooks_test {

// Checks the selections, questions and file dialogs that scripts ask for, partly by calling the
// services directly and partly by running short scripts. The dialog tests point the settings at a
// temporary file, install the script windows, set a hook that plays the user, and then compare
// what the hook noted with what the caller got back. Hook, settings path, log handler, default
// image folder and simulation path are shared by the whole program, so a test that changes one
// resets it before it ends.
TEST(ScriptDialogHooks, SelectionIsLimitedToTheImage)
{
    TImage image(512, 512, kPixelFloat32);
    image.SetName("sel");
    auto* w = new TImageWindow(&image);
    // The rectangle sticks out by 5 at the top left and by 88 at the bottom right, and is cut to
    // 0..512 on both axes.
    SetWindowSelection(&image, TIntRect{-5, -5, 600, 600});
    // The window keeps it once the script's window services are installed.
    TSelection* s = ShownSelection(&image);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->ObjectRect().left, 0);
    EXPECT_EQ(s->ObjectRect().top, 0);
    EXPECT_EQ(s->ObjectRect().right, 512);
    EXPECT_EQ(s->ObjectRect().bottom, 512);
    // A second call moves the same selection.
    SetWindowSelection(&image, TIntRect{10, 20, 30, 40});
    EXPECT_EQ(ShownSelection(&image), s);
    // Four different numbers also pin down the order of the edges: left comes first and bottom
    // last.
    EXPECT_EQ(s->ObjectRect().left, 10);
    EXPECT_EQ(s->ObjectRect().bottom, 40);
    // The image is a local variable of this test, so the window has to let go of it before being
    // deleted.
    w->ReleaseImage();
    delete w;
}

TEST(ScriptDialogHooks, QuestionsAndDialogsOfScripts)
{
    QTemporaryDir dir;
    SetSettingsFileForTests(dir.filePath(QStringLiteral("settings.ini")));
    InstallScriptWindows();

    QString continueLabel, cancelLabel;
    int dialogs = 0;
    // The hook writes to local variables by reference, so it must be replaced or removed before
    // they go out of scope.
    SetModalDialogHook([&](QDialog* d) {
        ++dialogs;
        // A dialog without these buttons leaves the labels as they were. That is why cancelLabel
        // is cleared before the second question.
        if (auto* box = d->findChild<QDialogButtonBox*>()) {
            if (QPushButton* b = box->button(QDialogButtonBox::Ok))
                continueLabel = b->text();
            if (QPushButton* b = box->button(QDialogButtonBox::Cancel))
                cancelLabel = b->text();
        }
        return int(QDialog::Rejected);
    });
    EXPECT_FALSE(AskContinueOrStop(QStringLiteral("Go on?")));
    EXPECT_EQ(continueLabel, QStringLiteral("Continue"));
    EXPECT_EQ(cancelLabel, QStringLiteral("Stop"));
    // The script's own ContinueCancelDialog keeps the plain Cancel button.
    cancelLabel.clear();
    // Rejecting this dialog gives the script a 0 and does not stop it: the print on the next
    // script line still runs.
    const TScriptRunCapture asked =
        RunScriptCapturing(QStringLiteral("number c = continuecanceldialog(\"Continue?\")\nprint(\"c=\" + c)\n"));
    EXPECT_TRUE(asked.completed) << asked.alerts.join('\n').toStdString();
    EXPECT_TRUE(asked.log.contains(QStringLiteral("c=0"))) << asked.log.toStdString();
    EXPECT_EQ(continueLabel, QStringLiteral("Continue"));
    EXPECT_EQ(cancelLabel, QStringLiteral("Cancel"));
    // A cancelled file question returns false and must leave the caller's path alone.
    QString path = QStringLiteral("/keep/me.txt");
    EXPECT_FALSE(GetOpenTextFileName(&path));
    EXPECT_EQ(path, QStringLiteral("/keep/me.txt"));
    // The three are the direct question, the script's own dialog and the text file dialog.
    EXPECT_EQ(dialogs, 3); // all were asked through the window layer
    SetModalDialogHook([&](QDialog* d) {
        if (auto* f = qobject_cast<QFileDialog*>(d)) {
            f->selectFile(dir.filePath(QStringLiteral("out.dat")));
            return int(QDialog::Accepted);
        }
        return int(QDialog::Accepted);
    });
    EXPECT_TRUE(AskTwoButtons(QStringLiteral("Which?"), QStringLiteral("One"), QStringLiteral("Two")));
    QString saved;
    EXPECT_TRUE(AskScriptSaveFileName(QStringLiteral("Save the table"), QStringLiteral("t.txt"), &saved, 'TEXT'));
    // The file picked in the dialog wins over the suggested "t.txt", and its own suffix is kept.
    EXPECT_EQ(saved, dir.filePath(QStringLiteral("out.dat")));
    SetModalDialogHook({});
    SetSettingsFileForTests(QString());
}

// The script's save commands ask with the program's save dialog: the file
// type from the suggested name (else the command's), with its filter and
// default suffix, in the default image folder, and structure files in the
// folder of the current simulation.
TEST(ScriptDialogHooks, SaveCommandsAskWithTheProgramsSaveDialog)
{
    QTemporaryDir dir, simulation;
    SetSettingsFileForTests(dir.filePath(QStringLiteral("settings.ini")));
    InstallScriptWindows();
    const QString images = QDir(dir.filePath(QStringLiteral("images"))).absolutePath();
    ASSERT_TRUE(QDir().mkpath(images));
    const QString keptFolder = gDefaultImageFolder;
    gDefaultImageFolder = images;
    struct Seen {
        QString title, folder, filter, suffix;
    } seen;
    SetModalDialogHook([&](QDialog* d) {
        auto* f = qobject_cast<QFileDialog*>(d);
        if (!f)
            return int(QDialog::Rejected);
        // Each file dialog overwrites these values, so they have to be checked before the next
        // script runs.
        seen = {f->windowTitle(), f->directory().absolutePath(), f->nameFilters().join(QStringLiteral(";;")),
                f->defaultSuffix()};
        // The bare name is taken relative to the dialog's folder and gets the default suffix, so
        // the first script writes "a.txt" in the images folder.
        f->selectFile(QStringLiteral("a")); // the user types "a"
        return int(QDialog::Accepted);
    });
    const TScriptRunCapture factors = RunScriptCapturing(QStringLiteral("calculateatomicscatteringfactors()\n"));
    EXPECT_TRUE(factors.completed) << factors.alerts.join('\n').toStdString();
    EXPECT_EQ(seen.title, QStringLiteral("Save Scattering Factors as "));
    EXPECT_EQ(seen.folder, images);
    EXPECT_EQ(seen.filter, QStringLiteral("Text Files (*.txt)"));
    EXPECT_EQ(seen.suffix, QStringLiteral("txt"));
    EXPECT_TRUE(QFileInfo::exists(QDir(images).filePath(QStringLiteral("a.txt"))));

    // The file "si.at" is never created; the dialog needs only the folder part of its path.
    const QString simulationFile = simulation.filePath(QStringLiteral("si.at"));
    SetCurrentSimulationPathProvider([simulationFile] { return simulationFile; });
    const TScriptRunCapture xyz = RunScriptCapturing(QStringLiteral("file f\nf.createxyzfile()\n"));
    EXPECT_TRUE(xyz.completed) << xyz.alerts.join('\n').toStdString();
    EXPECT_EQ(seen.title, QStringLiteral("Save File as"));
    // The default image folder is still set to the images folder here, so this shows that the
    // simulation's folder goes first for structure files.
    EXPECT_EQ(seen.folder, QDir(simulation.path()).absolutePath());
    EXPECT_EQ(seen.filter, QStringLiteral("Text Files (*.at *.lay *.xyz)"));
    // The script suggests no name, and the suffix is the first one in the filter.
    EXPECT_EQ(seen.suffix, QStringLiteral("at"));
    SetCurrentSimulationPathProvider({});
    gDefaultImageFolder = keptFolder;
    SetModalDialogHook({});
    SetSettingsFileForTests(QString());
}

TEST(ScriptDialogHooks, WorkingFolderDialogShowsFoldersOnly)
{
    QTemporaryDir dir;
    SetSettingsFileForTests(dir.filePath(QStringLiteral("settings.ini")));
    InstallScriptWindows();
    const QString chosen = dir.filePath(QStringLiteral("data"));
    ASSERT_TRUE(QDir().mkpath(chosen));
    QString title, start;
    bool foldersOnly = false;
    SetModalDialogHook([&](QDialog* d) {
        auto* f = qobject_cast<QFileDialog*>(d);
        if (!f)
            return int(QDialog::Rejected);
        title = f->windowTitle();
        start = f->directory().absolutePath();
        // Directory mode makes the dialog return a folder, and ShowDirsOnly keeps files out of the
        // list. Both are needed.
        foldersOnly = f->fileMode() == QFileDialog::Directory && f->testOption(QFileDialog::ShowDirsOnly);
        f->selectFile(chosen);
        return int(QDialog::Accepted);
    });
    QString folder;
    ASSERT_TRUE(AskScriptFolder(QStringLiteral("Choose Working Directory"), dir.path(), &folder));
    // Both sides pass through QDir so that a different spelling of the same path, such as a
    // trailing slash, does not count as a difference.
    EXPECT_EQ(QDir(folder).absolutePath(), QDir(chosen).absolutePath());
    EXPECT_EQ(title, QStringLiteral("Choose Working Directory"));
    EXPECT_EQ(start, QDir(dir.path()).absolutePath());
    EXPECT_TRUE(foldersOnly);
    // Cancelling chooses nothing.
    SetModalDialogHook([](QDialog*) { return int(QDialog::Rejected); });
    QString untouched = QStringLiteral("/keep");
    EXPECT_FALSE(AskScriptFolder(QStringLiteral("Choose Working Directory"), dir.path(), &untouched));
    EXPECT_EQ(untouched, QStringLiteral("/keep"));
    SetModalDialogHook({});
    SetSettingsFileForTests(QString());
}

QString gStructureDialogLog;
// Text is appended because a run may log in several pieces. The test therefore empties the string
// before it installs this handler.
void RecordStructureDialogLog(const QString& text) { gStructureDialogLog += text; }

// A structure refinement's open() without a name, run from the script
// window: the structure-file dialog in the folder structures were last opened
// from, and the file chosen there is opened.
TEST(ScriptDialogHooks, RefinementOpenAsksForAStructureFile)
{
    QTemporaryDir dir;
    SetSettingsFileForTests(dir.filePath(QStringLiteral("settings.ini")));
    const QString folder = dir.filePath(QStringLiteral("structures"));
    ASSERT_TRUE(QDir().mkpath(folder));
    {
        // The block destroys the settings object before the script runs, and with that the value
        // is written to the file where other settings objects find it.
        std::unique_ptr<QSettings> settings(NewSettings());
        settings->setValue(QStringLiteral("simulation/opendirectory"), folder);
    }
    const QString structure = folder + QStringLiteral("/cu.at");
    {
        // Leaving this block closes the file, so its whole text is on disk before the script opens
        // it.
        QFile file(structure);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(simulation_script_fixture::CubicCopperText());
    }
    InstallScriptWindows();
    gStructureDialogLog.clear();
    SetLogHandler(&RecordStructureDialogLog);
    QString title, start;
    QStringList filters;
    SetModalDialogHook([&](QDialog* d) {
        auto* f = qobject_cast<QFileDialog*>(d);
        if (!f)
            return int(QDialog::Rejected);
        title = f->windowTitle();
        start = f->directory().absolutePath();
        filters = f->nameFilters();
        f->selectFile(structure);
        return int(QDialog::Accepted);
    });
    // The window is deleted through its close() below, so it is created on the heap and not held
    // by a smart pointer.
    auto* w = new TScriptWindow;
    w->Editor()->setPlainText(QStringLiteral("structurerefinement r\nnumber ok = r.open()\nprint(\"ok = \" + ok)\n"));
    w->show();
    // Triggering a disabled action does nothing, so the checks after the run would fail without
    // showing the cause.
    ASSERT_TRUE(w->RunAction()->isEnabled());
    // The script and its dialog are finished when this returns, which is why the hook and log
    // handler can be removed right away.
    w->RunAction()->trigger();
    SetModalDialogHook({});
    SetLogHandler(nullptr);
    EXPECT_EQ(title, QStringLiteral("Open Structure File"));
    EXPECT_EQ(start, QDir(folder).absolutePath());
    // All structure formats share a single filter entry, so the user sees them together without
    // switching.
    ASSERT_EQ(filters.size(), 1);
    for (const char* suffix : {"*.at", "*.cif", "*.xyz", "*.lay", "*.ems"})
        EXPECT_TRUE(filters.front().contains(QLatin1String(suffix))) << filters.front().toStdString();
    // The script's open() returns 1 once the chosen file has been read.
    EXPECT_TRUE(gStructureDialogLog.contains(QStringLiteral("ok = 1"))) << gStructureDialogLog.toStdString();
    // With the changed mark cleared, closing has no edits to ask about. The hook is already gone
    // and could not answer a question.
    w->SetModified(false);
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Nothing stored yet: the dialog starts in the home folder; a script
    // without a folder of its own takes that one.
    {
        std::unique_ptr<QSettings> settings(NewSettings());
        settings->remove(QStringLiteral("simulation/opendirectory"));
    }
    const QString kept = gDefaultImageFolder;
    // Both sources of a start folder are now empty, the stored one and the default image folder,
    // which leaves the home folder.
    gDefaultImageFolder.clear();
    start.clear();
    SetModalDialogHook([&](QDialog* d) {
        if (auto* f = qobject_cast<QFileDialog*>(d))
            start = f->directory().absolutePath();
        return int(QDialog::Rejected);
    });
    // The dialog is rejected this time, and the script still completes.
    EXPECT_TRUE(RunScriptCapturing(QStringLiteral("structurerefinement r\nr.open()\n")).completed);
    SetModalDialogHook({});
    EXPECT_EQ(start, QDir::home().absolutePath());
    // The run also fills in the empty default image folder, so the value kept above has to be put
    // back.
    EXPECT_EQ(gDefaultImageFolder, QDir::homePath());
    gDefaultImageFolder = kept;
    SetSettingsFileForTests(QString());
}

} // namespace script_dialog_hooks_test
