// The rich-text window: file names on saving, formats at the cursor, lists,
// and what closing does with changes and with the window itself.
#include "app/services/AppGlobals.h"
#include "app/services/RecentFiles.h"
#include "core/ui/DialogRunner.h"
#include "script/ui/TextEdit.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextList>
#include <gtest/gtest.h>

namespace rich_text_window_test {

// Runs the rich-text window on real files in a temporary folder, with a hook answering its dialogs
// in place of a user. The fixture gives each test a new folder and settings file, and takes the
// hook and settings path away afterwards because both outlive a test. A test that expects a dialog
// calls ChooseFile first, then acts, then looks at the written file, the document or the window.
class RichTextWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fDir.isValid());
        SetSettingsFileForTests(fDir.filePath(QStringLiteral("settings.ini")));
    }
    void TearDown() override
    {
        SetModalDialogHook({});
        SetSettingsFileForTests(QString());
    }
    // A file dialog is accepted with the given file, a message box returns the given button, and
    // other dialogs are rejected. The hook runs after this method has returned, so it copies both
    // arguments. It stays in force until the next call or TearDown.
    void ChooseFile(const QString& file, int answer = QMessageBox::Cancel)
    {
        SetModalDialogHook([file, answer](QDialog* d) {
            if (auto* f = qobject_cast<QFileDialog*>(d)) {
                f->selectFile(file);
                return int(QDialog::Accepted);
            }
            return qobject_cast<QMessageBox*>(d) ? answer : int(QDialog::Rejected);
        });
    }
    QString Path(const char* name) const { return fDir.filePath(QLatin1String(name)); }
    QTemporaryDir fDir;
};

TEST_F(RichTextWindow, SaveAsNamesAndFormats)
{
    // A name without a suffix gets ".odt", and ".HTML" counts as HTML despite its capitals.
    // "notes.txt" is not saved as text but gets ".odt" added. An ODT file is a zip archive, hence
    // the leading "PK".
    const struct {
        const char* chosen;
        const char* written;
        const char* starts;
    } cases[] = {{"report", "report.odt", "PK"}, {"page.HTML", "page.HTML", "<!DOCTYPE"}, {"notes.txt", "notes.txt.odt", "PK"}};
    for (const auto& c : cases) {
        TextEdit w;
        w.Editor()->insertPlainText(QStringLiteral("hello"));
        ChooseFile(Path(c.chosen));
        EXPECT_TRUE(w.fileSaveAs()) << c.chosen;
        QFile f(Path(c.written));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << c.written;
        EXPECT_TRUE(f.readAll().startsWith(c.starts)) << c.written;
        EXPECT_EQ(w.windowTitle(), QLatin1String(c.written) + QStringLiteral("[*] - Rich Text"));
        EXPECT_FALSE(w.isWindowModified());
        EXPECT_FALSE(w.SaveAction()->isEnabled());
    }
}

TEST_F(RichTextWindow, FailedSaveKeepsTheChangesAndTheCloseRefused)
{
    testsupport::AlertRecorder alerts;
    // Closing deletes this window, so it lives on the heap and the QPointer tells when it is gone.
    auto* w = new TextEdit;
    QPointer<TextEdit> alive(w);
    w->Editor()->insertPlainText(QStringLiteral("draft"));
    ChooseFile(Path("no/such/folder/x"), QMessageBox::Save);
    EXPECT_FALSE(w->fileSaveAs());
    EXPECT_TRUE(w->Editor()->document()->isModified());
    EXPECT_TRUE(w->DocumentPath().isEmpty());
    EXPECT_FALSE(w->close()); // Save failed: the window stays
    // One alert comes from the direct save and one from the save tried while closing.
    EXPECT_EQ(alerts.Alerts().size(), 2);
    // Discard closes it, and a closed window is deleted.
    ChooseFile(QString(), QMessageBox::Discard);
    EXPECT_TRUE(w->close());
    // No event loop runs here, so the pending deletion has to be delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
}

TEST_F(RichTextWindow, HtmlOpensAsItsTextAndPdfExportAddsTheSuffix)
{
    QFile h(Path("page.htm"));
    ASSERT_TRUE(h.open(QIODevice::WriteOnly));
    // The bytes c3 a9 are one "é" in UTF-8. Read as Latin-1 they would give two characters and the
    // comparison below would fail.
    h.write("<html><head><meta charset=\"utf-8\"></head><body><p>caf\xc3\xa9 <b>bold</b></p></body></html>");
    h.close();
    TextEdit w(Path("page.htm"), nullptr);
    EXPECT_EQ(w.Editor()->toPlainText(), QStringLiteral("caf\u00e9 bold"));
    ChooseFile(Path("out"));
    w.filePrintPdf();
    QFile pdf(Path("out.pdf"));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdf.read(4) == "%PDF");
}

TEST_F(RichTextWindow, SizesListsAndBoldAtTheCursor)
{
    TextEdit w;
    w.Editor()->insertPlainText(QStringLiteral("one word"));
    QTextCursor c = w.Editor()->textCursor();
    c.setPosition(1);
    w.Editor()->setTextCursor(c);
    const qreal before = w.Editor()->currentCharFormat().fontPointSize();
    // Sizes that are no number, zero or negative leave the format as it was.
    for (const char* bad : {"abc", "0", "-3"}) {
        w.textSize(QLatin1String(bad));
        EXPECT_EQ(w.Editor()->currentCharFormat().fontPointSize(), before) << bad;
    }
    w.textSize(QStringLiteral("10.5"));
    EXPECT_DOUBLE_EQ(w.Editor()->currentCharFormat().fontPointSize(), 10.5);
    // Bold without a selection takes the whole word under the cursor.
    w.BoldAction()->trigger();
    QTextCursor probe(w.Editor()->document());
    // A cursor reports the format of the character before it: position 3 reads the "e" of "one",
    // position 6 the "o" of "word".
    probe.setPosition(3); // after "one"
    EXPECT_EQ(probe.charFormat().fontWeight(), 700);
    probe.setPosition(6);
    EXPECT_NE(probe.charFormat().fontWeight(), 700);
    for (int index : {9, -1}) {
        w.textStyle(index);
        ASSERT_NE(w.Editor()->textCursor().currentList(), nullptr);
        EXPECT_EQ(w.Editor()->textCursor().currentList()->format().style(), QTextListFormat::ListDisc);
    }
    w.textStyle(4);
    EXPECT_EQ(w.Editor()->textCursor().currentList()->format().style(), QTextListFormat::ListDecimal);
    w.Editor()->document()->setModified(false);
}

} // namespace rich_text_window_test
