// The script editor as typed into: indentation, the bracket check of a
// finished line, completion, the keypad Enter and the gutter.
#include "app/services/RecentFiles.h"
#include "core/Alerts.h"
#include "script/ui/TScriptWindow.h"
#include "script/ui/TTextEdit.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <gtest/gtest.h>

namespace script_editor_test {

// Sends simulated key events to an editor inside a real script window, then compares the text
// blocks, the captured log and the state of the completer. The fixture points the settings at a
// temporary file and collects log text in one global string, so a test that expects an exact log
// has to clear what earlier lines left there. The bracket table calls the static check directly
// and needs no window.
QString gEditorLog;
void RecordEditorLog(const QString& text) { gEditorLog += text; }

class ScriptEditor : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fDir.isValid());
        // Set before the window is built, so that settings read during its construction come from
        // the temporary folder.
        SetSettingsFileForTests(fDir.filePath(QStringLiteral("settings.ini")));
        gEditorLog.clear();
        SetLogHandler(&RecordEditorLog);
        fWindow = new TScriptWindow;
        fEditor = fWindow->Editor();
    }
    void TearDown() override
    {
        fWindow->SetModified(false);
        // Deleted while the log handler is still installed, so text logged during destruction
        // still reaches RecordEditorLog.
        delete fWindow;
        SetLogHandler(nullptr);
        SetSettingsFileForTests(QString());
    }
    // Types a line of text and ends it with Return.
    void TypeLine(const QString& text)
    {
        QTest::keyClicks(fEditor, text);
        QTest::keyClick(fEditor, Qt::Key_Return);
    }
    // Block numbers start at 0. A number past the end gives an invalid block with empty text, so
    // an empty result does not prove that the line exists.
    QString Line(int n) const { return fEditor->document()->findBlockByNumber(n).text(); }

    QTemporaryDir fDir;
    TScriptWindow* fWindow = nullptr;
    // Borrowed from fWindow, so TearDown deletes only the window.
    TTextEdit* fEditor = nullptr;
};

TEST(ScriptEditorBrackets, CheckOfOneLine)
{
    // A wrong closing bracket still uses up the open one. In "f(a[1)]" the ")" meets "[" and is
    // reported, then "]" meets the remaining "(" and is reported too. In "f(a]) ]" the "]" uses up
    // "(", which leaves both later closers with nothing to match.
    const struct {
        const char* line;
        const char* message;
    } cases[] = {
        {"x = a[b)", "Expected \"x = a[b]\" instead of \"x = a[b)\"\n"},
        {"f(a[1)]", "Expected \"f(a[1]\" instead of \"f(a[1)\"\nExpected \"f(a[1))\" instead of \"f(a[1)]\"\n"},
        {"f(a", "Missing Parenthesis\n"},
        {"a)", "Too Many Parentheseses\n"},
        {"f(a) // (", ""},
        {"s = \"(\"", "Missing Parenthesis\n"}, // brackets in strings count
        {"if (a[i] > 2) {", ""},
        // The scan goes on after a problem: each one is told.
        {"a) (b", "Too Many Parentheseses\nMissing Parenthesis\n"},
        {"f(a]) ]", "Expected \"f(a)\" instead of \"f(a]\"\nToo Many Parentheseses\nToo Many Parentheseses\n"},
    };
    // Each message ends in its own newline, so joining with an empty string gives the same text
    // that the log receives.
    for (const auto& c : cases)
        EXPECT_EQ(TTextEdit::CheckBrackets(QString::fromLatin1(c.line)).join(QString()), QString::fromLatin1(c.message)) << c.line;
}

TEST_F(ScriptEditor, ReturnChecksTheFinishedLineAndIndentsByTheBraces)
{
    TypeLine(QStringLiteral("x = a[b)"));
    EXPECT_EQ(gEditorLog, QStringLiteral("Expected \"x = a[b]\" instead of \"x = a[b)\"\n"));
    EXPECT_EQ(Line(0), QStringLiteral("x = a[b)")); // the text is left as typed
    // Cleared so that the next check speaks for "main() {" alone: its open curly brace must raise
    // no message.
    gEditorLog.clear();
    TypeLine(QStringLiteral("main() {"));
    EXPECT_TRUE(gEditorLog.isEmpty());
    EXPECT_EQ(Line(2), QStringLiteral("\t"));
    // Two tabs of real indentation and an opening brace give three.
    QTest::keyClicks(fEditor, QStringLiteral("\tif (a) {"));
    // The automatic tab and the typed one add up, which gives the next Return a line with two tabs
    // to start from.
    EXPECT_EQ(Line(2), QStringLiteral("\t\tif (a) {"));
    QTest::keyClick(fEditor, Qt::Key_Return);
    EXPECT_EQ(Line(3), QStringLiteral("\t\t\t"));
}

TEST_F(ScriptEditor, ReturnTellsEveryBracketProblemOfTheLine)
{
    // The table above covers the returned messages; this covers Return passing all of them on to
    // the log.
    TypeLine(QStringLiteral("a) (b"));
    EXPECT_EQ(gEditorLog, QStringLiteral("Too Many Parentheseses\nMissing Parenthesis\n"));
}

TEST_F(ScriptEditor, ClosingBraceTakesBackOneTab)
{
    TypeLine(QStringLiteral("main() {"));
    QTest::keyClicks(fEditor, QStringLiteral("x = 1;"));
    QTest::keyClick(fEditor, Qt::Key_Return);
    EXPECT_EQ(fEditor->IndentLevel(), 1);
    EXPECT_EQ(Line(2), QStringLiteral("\t"));
    QTest::keyClick(fEditor, Qt::Key_BraceRight, Qt::NoModifier);
    // The line held just the automatic tab, so one tab less puts the brace in the first column.
    EXPECT_EQ(Line(2), QStringLiteral("}"));
}

TEST_F(ScriptEditor, UndoTakesBackALineBreakInOneStep)
{
    QTest::keyClicks(fEditor, QStringLiteral("x = 1;"));
    QTest::keyClick(fEditor, Qt::Key_Return);
    ASSERT_EQ(fEditor->document()->blockCount(), 2);
    fEditor->undo();
    EXPECT_EQ(fEditor->document()->blockCount(), 1);
    // The typed text has to survive, so the line break must be an undo step apart from the typing.
    EXPECT_EQ(Line(0), QStringLiteral("x = 1;"));
}

TEST_F(ScriptEditor, KeypadEnterNeverBreaksTheLine)
{
    QTest::keyClicks(fEditor, QStringLiteral("x = 1;"));
    // Qt reports the keypad key as Key_Enter, not Key_Return, so TypeLine does not exercise this
    // path.
    QTest::keyClick(fEditor, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(fEditor->document()->blockCount(), 1);
    EXPECT_FALSE(fWindow->IsRunning()); // the run has ended
}

TEST_F(ScriptEditor, CompletionFromTheThirdLetterAndOnControlE)
{
    QCompleter* c = fEditor->Completer();
    ASSERT_NE(c, nullptr);
    ASSERT_GT(c->model()->rowCount(), 0); // the embedded word list was read
    fWindow->show();
    QTest::keyClicks(fEditor, QStringLiteral("wh"));
    EXPECT_FALSE(c->popup()->isVisible());
    QTest::keyClicks(fEditor, QStringLiteral("i"));
    EXPECT_TRUE(c->popup()->isVisible());
    EXPECT_EQ(c->completionPrefix(), QStringLiteral("whi"));
    EXPECT_EQ(c->currentCompletion(), QStringLiteral("while"));
    // Accepting inserts the rest of the word; typed letters keep their case.
    fEditor->insertCompletion(QStringLiteral("while"));
    EXPECT_EQ(Line(0), QStringLiteral("while"));
    QTest::keyClicks(fEditor, QStringLiteral("("));
    EXPECT_FALSE(c->popup()->isVisible());

    fEditor->clear();
    QTest::keyClicks(fEditor, QStringLiteral("W"));
    EXPECT_FALSE(c->popup()->isVisible());
    // One letter is below the three that open the list by themselves; Control+E asks for it
    // regardless.
    QTest::keyClick(fEditor, Qt::Key_E, Qt::ControlModifier);
    EXPECT_TRUE(c->popup()->isVisible());
    fEditor->insertCompletion(QStringLiteral("while"));
    // Only the part after the typed prefix is inserted: "W" plus "hile".
    EXPECT_EQ(Line(0), QStringLiteral("While"));
    // The completion was inserted by a direct call rather than through the list, so the list is
    // closed by hand.
    c->popup()->hide();
}

TEST_F(ScriptEditor, GutterWidensWithTheDigitsOfTheLineCount)
{
    const int nine = fEditor->fontMetrics().horizontalAdvance(QLatin1Char('9'));
    fEditor->setPlainText(QStringLiteral("1\n2\n3\n4\n5\n6\n7\n8\n9"));
    // Nine lines need one digit; the tenth, appended next, makes it two.
    EXPECT_EQ(fEditor->LineNumberAreaWidth(), 13 + nine);
    fEditor->append(QStringLiteral("10"));
    EXPECT_EQ(fEditor->LineNumberAreaWidth(), 13 + 2 * nine);
    // The text area starts 2 pixels to the right of the gutter, so its margin must grow along with
    // the gutter's width.
    EXPECT_EQ(fEditor->viewport()->geometry().left() - fEditor->contentsRect().left(), 13 + 2 * nine + 2);
    EXPECT_EQ(fEditor->LineNumberArea()->width(), 13 + 2 * nine);
}

} // namespace script_editor_test
