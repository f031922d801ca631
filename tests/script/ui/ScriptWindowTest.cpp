// The script window as a user reaches it: New Script File from the File menu,
// untitled numbers, saving and loading, and the closing rules.
#include "app/QuorelApplication.h"
#include "app/services/AppGlobals.h"
#include "app/services/RecentFiles.h"
#include "app/window/WindowRegistry.h"
#include "core/ui/DialogRunner.h"
#include "script/ui/Highlighter.h"
#include "script/ui/TScriptWindow.h"
#include "script/ui/TTextEdit.h"
#include "support/MenuWalk.h"
#include "support/TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontComboBox>
#include <QMenu>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <gtest/gtest.h>
#include <memory>

namespace script_window_test {

// Drives script windows through menu actions, key events and direct calls, then checks titles,
// modified flags, files on disk and the list of open windows. A hook answers modal dialogs in
// place of a user, so a test calls AnswerDialogs before the step that raises one; that call also
// restarts the question count. Settings and saved files live in a temporary folder. Teardown
// closes the script windows a test leaves open, because the window list is shared between tests.
class ScriptWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fDir.isValid());
        SetSettingsFileForTests(fDir.filePath(QStringLiteral("settings.ini")));
        // NewScriptFromMenu depends on this: it is the command behind the New Script File item.
        RegisterNewScriptCommand(&RunNewScriptCommand);
    }
    void TearDown() override
    {
        // The hook holds a pointer to this fixture, so it must be gone before the fixture is.
        SetModalDialogHook({});
        SetAltKeyDown(false);
        for (TScriptWindow* w : TScriptWindow::Windows()) {
            // With the dialog hook removed, a modified window would put up a real question and
            // block the run.
            w->SetModified(false);
            w->close();
        }
        // Windows that delete themselves later are destroyed here, before the settings file is
        // switched back.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SetSettingsFileForTests(QString());
    }
    // Chooses the file in every file dialog; answers message boxes with answer.
    void AnswerDialogs(const QString& file, int answer = QMessageBox::Cancel)
    {
        // Each call starts the count afresh, so fQuestions tells the questions asked since the
        // latest AnswerDialogs.
        fQuestions = 0;
        // The hook is called after this function has returned, so file and answer are captured by
        // value.
        SetModalDialogHook([this, file, answer](QDialog* d) {
            if (auto* f = qobject_cast<QFileDialog*>(d)) {
                f->selectFile(file);
                return int(QDialog::Accepted);
            }
            if (qobject_cast<QMessageBox*>(d)) {
                ++fQuestions;
                return answer;
            }
            // Any other dialog is dismissed, so that an unexpected one cannot hang the test.
            return int(QDialog::Rejected);
        });
    }
    // New Script File as the menu offers it in the front window.
    TScriptWindow* NewScriptFromMenu(TWindow& from)
    {
        for (const testsupport::TMenuItem& item : testsupport::MenuItems(&from))
            if (item.action == QLatin1String("actionNew_Script_File")) {
                // Opens the menus on the way to the item first, as a user would, before its action
                // is triggered.
                EXPECT_TRUE(testsupport::OpenMenusOf(&from, item));
                from.FindAction("actionNew_Script_File")->trigger();
                // Relies on a new window being added at the end of the list.
                return TScriptWindow::Windows().isEmpty() ? nullptr : TScriptWindow::Windows().back();
            }
        // This failure does not end the test by itself; the null result lets the caller stop with
        // its own assertion.
        ADD_FAILURE() << "no New Script File item";
        return nullptr;
    }
    QString Path(const char* name) const { return fDir.filePath(QLatin1String(name)); }

    QTemporaryDir fDir;
    int fQuestions = 0;
};

TEST_F(ScriptWindow, NewScriptFromTheMenuNumbersUntitledWindows)
{
    TScriptWindow front; // any document window offers the item
    TScriptWindow* first = NewScriptFromMenu(front);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->windowTitle(), QStringLiteral("Untitled Script"));
    TScriptWindow* second = NewScriptFromMenu(*first);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->windowTitle(), QStringLiteral("Untitled Script 1"));
    delete first; // a freed number is taken again
    // "Untitled Script 1" is still open, so this window takes the plain title that the deleted one
    // gave up, not a number after 1.
    TScriptWindow* third = NewScriptFromMenu(*second);
    EXPECT_EQ(third->windowTitle(), QStringLiteral("Untitled Script"));
    // The window's own New makes an unnumbered window.
    TScriptWindow plain;
    EXPECT_EQ(plain.windowTitle(), QStringLiteral("untitled.txt"));
    EXPECT_EQ(plain.UntitledNumber(), -1);
    EXPECT_EQ(plain.Kind(), TScriptWindow::kKind);
}

TEST_F(ScriptWindow, SaveAsAddsTxtAndClearsTheFlagOnlyWhenWritten)
{
    // ".txt" is added unless the name already ends in it in either case. Another suffix is kept
    // and extended, so "run.s" becomes "run.s.txt".
    const struct {
        const char* chosen;
        const char* written;
    } cases[] = {{"test", "test.txt"}, {"a.TXT", "a.TXT"}, {"run.s", "run.s.txt"}};
    for (const auto& c : cases) {
        TScriptWindow w;
        w.Editor()->insertPlainText(QStringLiteral("x = 1;"));
        ASSERT_TRUE(w.IsModified());
        AnswerDialogs(Path(c.chosen));
        EXPECT_TRUE(w.fileSaveAs()) << c.chosen;
        EXPECT_EQ(w.FilePath(), Path(c.written));
        EXPECT_TRUE(QFile::exists(Path(c.written)));
        EXPECT_FALSE(w.IsModified());
        // The title shows the file name without its folder.
        EXPECT_EQ(w.windowTitle(), QLatin1String(c.written));
    }
    // A folder that does not exist: told, still modified, name unchanged.
    testsupport::AlertRecorder alerts;
    TScriptWindow w;
    w.Editor()->insertPlainText(QStringLiteral("x = 1;"));
    AnswerDialogs(Path("no/such/folder/out"));
    EXPECT_FALSE(w.fileSaveAs());
    EXPECT_TRUE(w.IsModified());
    EXPECT_TRUE(w.FilePath().isEmpty());
    EXPECT_EQ(alerts.Alerts().size(), 1);
    // A modified window that cannot be saved stays open.
    AnswerDialogs(Path("no/such/folder/out"), QMessageBox::Save);
    // Answering Save starts a save that fails, and that failure has to stop the close or the text
    // would be lost.
    EXPECT_FALSE(w.close());
}

// Qt takes a plain function as message handler, which cannot capture anything, so the messages are
// collected in a global.
QStringList gScriptWindowMessages;
void RecordScriptWindowMessage(QtMsgType, const QMessageLogContext&, const QString& text)
{
    gScriptWindowMessages << text;
}

TEST_F(ScriptWindow, TypingMarksTheWindowModifiedWithoutConsoleWarnings)
{
    gScriptWindowMessages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(&RecordScriptWindowMessage);
    {
        // The inner scope destroys the window while the recording handler is still installed, so
        // messages from its destruction are caught too.
        TScriptWindow w;
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        w.Editor()->setFocus();
        QTest::keyClicks(w.Editor(), QStringLiteral("x = 1;"));
        EXPECT_TRUE(w.isWindowModified());
        EXPECT_TRUE(w.FindAction("actionSave")->isEnabled());
        EXPECT_EQ(w.windowTitle(), QStringLiteral("untitled.txt"));
        AnswerDialogs(Path("typed"));
        EXPECT_TRUE(w.fileSaveAs());
        EXPECT_FALSE(w.isWindowModified());
    }
    qInstallMessageHandler(previous);
    // Qt prints a warning that names setWindowModified when the title lacks the "[*]" placeholder.
    // Filtering on that name keeps unrelated messages from failing the test.
    EXPECT_TRUE(gScriptWindowMessages.filter(QStringLiteral("setWindowModified")).isEmpty())
        << gScriptWindowMessages.join('\n').toStdString();
}

TEST_F(ScriptWindow, TextKeepsEveryCharacterThroughSaveAndLoad)
{
    // Greek, Japanese and accented letters together fit no single 8-bit code page, so a save or
    // load through one would change the text.
    const QString text = QStringLiteral("s = \"\u03b1\u03b2 \u65e5\u672c \u00e9\";\n// \u2211");
    TScriptWindow w;
    w.Editor()->insertPlainText(text);
    AnswerDialogs(Path("greek"));
    ASSERT_TRUE(w.fileSaveAs());
    TScriptWindow back(Path("greek.txt"));
    EXPECT_EQ(back.Editor()->toPlainText(), text);
    // Filling the editor from the file must not count as an edit.
    EXPECT_FALSE(back.IsModified());
}

TEST_F(ScriptWindow, ScriptFilesOfOtherSuffixes)
{
    {
        // The files close at the end of this scope, which puts their buffered content on disk
        // before the windows read it.
        QFile f(Path("run.s"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x = 1;\n");
        QFile h(Path("page.htm"));
        ASSERT_TRUE(h.open(QIODevice::WriteOnly));
        h.write("<html><body><p>y = <b>2</b>;</p></body></html>");
        QFile r(Path("old.rtf"));
        ASSERT_TRUE(r.open(QIODevice::WriteOnly));
        r.write("x = 3;\n");
    }
    // A ".s" script is saved back as text.
    TScriptWindow s(Path("run.s"));
    EXPECT_EQ(s.windowTitle(), QStringLiteral("run.s"));
    s.Editor()->append(QStringLiteral("y = 2;"));
    EXPECT_TRUE(s.fileSave());
    EXPECT_FALSE(s.IsModified());
    QFile saved(Path("run.s"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The loaded text ends in a newline and so has an empty last paragraph. append() starts
    // another one after it, which gives the blank line between the two statements.
    EXPECT_EQ(saved.readAll(), QByteArray("x = 1;\n\ny = 2;"));
    // HTML shows only its text.
    TScriptWindow h(Path("page.htm"));
    EXPECT_EQ(h.Editor()->toPlainText(), QStringLiteral("y = 2;"));
    // RTF cannot be written: said so, and the script stays modified.
    testsupport::AlertRecorder alerts;
    TScriptWindow r(Path("old.rtf"));
    r.Editor()->append(QStringLiteral("z = 4;"));
    // The file already has a name, so the refusal comes from its suffix and not from a cancelled
    // dialog.
    EXPECT_FALSE(r.fileSave());
    EXPECT_TRUE(r.IsModified());
    EXPECT_EQ(alerts.Alerts().size(), 1);
}

TEST_F(ScriptWindow, MissingFileOpensAnUntitledWindowBesides)
{
    const qsizetype before = TScriptWindow::Windows().size();
    auto* w = new TScriptWindow(Path("missing.txt"));
    EXPECT_TRUE(w->FilePath().isEmpty());
    // One entry is the window built here, which stays without a path; the other is the untitled
    // window opened besides.
    EXPECT_EQ(TScriptWindow::Windows().size(), before + 2);
    // Only the window built here is deleted; TearDown closes the other one.
    delete w;
}

// Open Script File hands the chosen file to the script opener: a file it
// cannot read leaves only the untitled window the script window opened for
// it, never a second, file-less window.
TEST_F(ScriptWindow, OpeningAnUnreadableScriptLeavesOnlyTheUntitledWindow)
{
    InstallScriptWindows();
    testsupport::AlertRecorder alerts;
    ASSERT_TRUE(QDir(fDir.path()).mkdir(QStringLiteral("folder.txt"))); // there, but no file to read
    const qsizetype before = TScriptWindow::Windows().size();
    OpenScriptFromPath(Path("folder.txt"));
    // Constructing a window directly for a missing file adds two entries, as the test above shows.
    // Through the opener only the untitled one may remain.
    ASSERT_EQ(TScriptWindow::Windows().size(), before + 1);
    TScriptWindow* untitled = TScriptWindow::Windows().back();
    EXPECT_TRUE(untitled->FilePath().isEmpty());
    EXPECT_TRUE(untitled->isVisible());
    EXPECT_TRUE(untitled->Editor()->toPlainText().isEmpty());
    // A readable file opens in one shown window of its own.
    QFile script(Path("run.s"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("x = 1;\n");
    // Closed first, so that the opener finds the written text on disk.
    script.close();
    OpenScriptFromPath(Path("run.s"));
    ASSERT_EQ(TScriptWindow::Windows().size(), before + 2);
    EXPECT_EQ(TScriptWindow::Windows().back()->FilePath(), Path("run.s"));
    EXPECT_TRUE(TScriptWindow::Windows().back()->isVisible());
    // The unreadable folder raises no alert here, unlike the missing path in the command line test
    // below.
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join(" / ").toStdString();
}

TEST_F(ScriptWindow, CloseAsksAboutChangesAndCancelKeepsTheWindow)
{
    auto* w = new TScriptWindow;
    w->Editor()->insertPlainText(QStringLiteral("x = 1;"));
    AnswerDialogs(QString(), QMessageBox::Cancel);
    EXPECT_FALSE(w->close());
    EXPECT_EQ(fQuestions, 1);
    EXPECT_TRUE(w->IsModified());
    AnswerDialogs(QString(), QMessageBox::Discard);
    EXPECT_TRUE(w->close());
    // Still 1 and not 2, because the second AnswerDialogs restarted the count.
    EXPECT_EQ(fQuestions, 1);
}

TEST_F(ScriptWindow, ShiftAndAltCloseStillAskAboutEveryChangedScript)
{
    auto* a = new TScriptWindow;
    auto* b = new TScriptWindow;
    auto* clean = new TScriptWindow;
    a->Editor()->insertPlainText(QStringLiteral("a = 1;"));
    b->Editor()->insertPlainText(QStringLiteral("b = 1;"));
    // Shift-close of a closes the others too, each asked: Cancel keeps b.
    AnswerDialogs(QString(), QMessageBox::Cancel);
    // A press without its release keeps Shift down while close() runs.
    QTest::keyPress(a, Qt::Key_Shift, Qt::ShiftModifier);
    EXPECT_FALSE(a->close());
    QTest::keyRelease(a, Qt::Key_Shift);
    // Only a and b have changes. The window called clean is closed without a question.
    EXPECT_EQ(fQuestions, 2);
    // Runs the pending deletions so that the window list can be checked for what is really left.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(TScriptWindow::Windows().contains(b));
    EXPECT_FALSE(TScriptWindow::Windows().contains(clean));
    // Alt and the menu's Close: every script window goes, each asked.
    SetAltKeyDown(true);
    AnswerDialogs(QString(), QMessageBox::Discard);
    a->FindAction("actionClose")->trigger();
    // Cancel kept both a and b open earlier, so each is asked once more.
    EXPECT_EQ(fQuestions, 2);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(TScriptWindow::Windows().isEmpty());
}

TEST_F(ScriptWindow, ScriptFilesOpenFromTheCommandLineAndRecentList)
{
    InstallScriptWindows();
    QFile f(Path("demo.s"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x = 2;\n");
    f.close();
    // What File > Open, the recent list and the command line call.
    OpenImageFromPath(Path("demo.s"));
    ASSERT_FALSE(TScriptWindow::Windows().isEmpty());
    EXPECT_EQ(TScriptWindow::Windows().back()->FilePath(), Path("demo.s"));
    EXPECT_EQ(TScriptWindow::Windows().back()->Editor()->toPlainText(), QStringLiteral("x = 2;\n"));
    EXPECT_TRUE(RecentFiles(kRecentImagesKey).contains(Path("demo.s")));
    testsupport::AlertRecorder alerts;
    OpenScriptFromPath(Path("gone.s"));
    EXPECT_EQ(alerts.Alerts().size(), 1);
}

TEST_F(ScriptWindow, ContextMenuExportsThePdf)
{
    TScriptWindow w;
    w.Editor()->insertPlainText(QStringLiteral("print(1);"));
    // The caller owns the menu that BuildContextMenu returns. The action found below must not be
    // used after the menu is gone.
    std::unique_ptr<QMenu> menu(w.Editor()->BuildContextMenu());
    QAction* pdf = nullptr;
    for (QAction* a : menu->actions())
        if (a->text() == QLatin1String("Export PDF..."))
            pdf = a;
    ASSERT_NE(pdf, nullptr);
    ASSERT_TRUE(pdf->isEnabled());
    // Chosen without a suffix; the file checked below shows that the export adds ".pdf".
    AnswerDialogs(Path("script"));
    pdf->trigger();
    QFile f(Path("script.pdf"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // A PDF file starts with this signature, so the check tells a real export from an empty or
    // plain text file.
    EXPECT_EQ(f.read(4), QByteArray("%PDF"));
}

TEST_F(ScriptWindow, DarkBackgroundRecoloursTheScript)
{
    TScriptWindow w;
    w.Editor()->setPlainText(QStringLiteral("x = 1;"));
    // A syntax highlighter keeps its colours in the block's layout and not in the document's own
    // character formats, so they are read from there. Without a range at position 0 the result is
    // an invalid colour, which fails the comparisons.
    const auto plainColour = [&w] {
        const QTextBlock b = w.Editor()->document()->firstBlock();
        for (const QTextLayout::FormatRange& r : b.layout()->formats())
            if (r.start == 0)
                return r.format.foreground().color();
        return QColor();
    };
    EXPECT_EQ(plainColour(), QColor(0, 0, 0));
    // Called by name with the mode as an int: 1 turns the dark background on, 0 turns it off. The
    // text must be recoloured at once, without an edit.
    QMetaObject::invokeMethod(&w, "backgroundModeChanged", Q_ARG(int, 1));
    EXPECT_TRUE(w.TextHighlighter()->IsDark());
    EXPECT_EQ(plainColour(), QColor(255, 255, 255));
    QMetaObject::invokeMethod(&w, "backgroundModeChanged", Q_ARG(int, 0));
    EXPECT_EQ(plainColour(), QColor(0, 0, 0));
}

TEST_F(ScriptWindow, FontLockAndDefaultSize)
{
    {
        // The scope ends before the window is built, so the value is written out by the time the
        // window looks for it.
        std::unique_ptr<QSettings> s(NewSettings());
        s->setValue(QStringLiteral("Scripting/defaultTextSize"), 13);
    }
    TScriptWindow w;
    EXPECT_EQ(w.Editor()->font().pointSize(), 13);
    EXPECT_EQ(w.SizeBox()->currentIndex(), -1); // 13 is no standard size
    // The label names what a click will do, so "unlock" means that the font controls are locked
    // now.
    EXPECT_EQ(w.LockBox()->text(), QStringLiteral("unlock"));
    EXPECT_FALSE(w.FontBox()->isEnabled());
    w.show();
    EXPECT_FALSE(w.FontBox()->isVisible());
    w.LockBox()->click();
    EXPECT_EQ(w.LockBox()->text(), QStringLiteral("lock"));
    EXPECT_TRUE(w.FontBox()->isEnabled());
    w.findChild<QPushButton*>(QStringLiteral("setAsDefault"))->click();
    // A new settings object reads back what the button stored, rather than trusting the window's
    // own state.
    std::unique_ptr<QSettings> s(NewSettings());
    EXPECT_EQ(s->value(QStringLiteral("Scripting/defaultFont")).toString(), w.FontBox()->currentText());
}

TEST_F(ScriptWindow, FileMenuNamesTheScript)
{
    TScriptWindow w;
    w.Editor()->insertPlainText(QStringLiteral("x = 1;"));
    QMenu* file = w.FindMenu("menuFILE");
    ASSERT_NE(file, nullptr);
    // Emits the signal without opening the menu. Item texts and states are brought up to date on
    // it, so it is sent again after the save.
    QMetaObject::invokeMethod(file, "aboutToShow");
    EXPECT_TRUE(w.FindAction("actionSave")->isEnabled());
    EXPECT_EQ(w.FindAction("actionSave")->text(), QStringLiteral("Save untitled.txt..."));
    // A script without a file offers just Save. Once it has been saved without further changes,
    // the two items swap.
    EXPECT_FALSE(w.FindAction("actionSave_As")->isEnabled());
    AnswerDialogs(Path("named"));
    // With no path yet, Save goes through the file dialog, where the hook chooses "named", and
    // ".txt" is added.
    w.FindAction("actionSave")->trigger();
    EXPECT_TRUE(QFile::exists(Path("named.txt")));
    QMetaObject::invokeMethod(file, "aboutToShow");
    EXPECT_FALSE(w.FindAction("actionSave")->isEnabled());
    EXPECT_TRUE(w.FindAction("actionSave_As")->isEnabled());
}

} // namespace script_window_test
