// The numbered plain-text editors: gutter width by digits and the line band.
#include "script/ui/CodeEditor.h"
#include "app/window/WindowRegistry.h"

#include <QTextBlock>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace code_editor_test {

// Puts both numbered editors through their public calls and checks the margin kept for paragraph
// numbers, the placing of new windows and the band on the cursor's line. Expected widths are
// measured with each editor's own font, so the sums hold whatever font is in use. The placing test
// works on a cascade position shared by all windows, so it resets that position before and after.
TEST(CodeEditors, GutterGrowsWithTheParagraphCount)
{
    CodeEditor a;
    TCodeEditor b;
    for (TNumberedPlainTextEdit* e : {static_cast<TNumberedPlainTextEdit*>(&a), static_cast<TNumberedPlainTextEdit*>(&b)}) {
        const int nine = e->fontMetrics().horizontalAdvance(QLatin1Char('9'));
        // An empty document still has one paragraph, so there is room for one digit plus 3 pixels.
        EXPECT_EQ(e->gutterWidth(), 3 + nine); // empty
        QString text = QStringLiteral("1");
        for (int i = 2; i <= 9; ++i)
            text += QStringLiteral("\n%1").arg(i);
        e->setPlainText(text);
        EXPECT_EQ(e->gutterWidth(), 3 + nine);
        e->appendPlainText(QStringLiteral("10"));
        EXPECT_EQ(e->gutterWidth(), 3 + 2 * nine);
        for (int i = 11; i <= 100; ++i)
            e->appendPlainText(QString::number(i));
        EXPECT_EQ(e->gutterWidth(), 3 + 3 * nine);
        // The text area must really begin behind the gutter, or the numbers would cover the text.
        EXPECT_EQ(e->viewport()->geometry().left() - e->contentsRect().left(), 3 + 3 * nine);
    }
    EXPECT_EQ(a.Kind(), CodeEditor::kKind);
    EXPECT_EQ(a.size(), QSize(600, 400));
}

TEST(CodeEditors, EachEditorStandsThirtyFurtherWithoutWrapping)
{
    ResetCascadePosition();
    const QPoint first = PeekCascadePosition();
    // Twenty editors reach past the bottom where new windows would wrap back up.
    std::vector<std::unique_ptr<CodeEditor>> editors;
    for (int i = 0; i < 20; ++i) {
        editors.push_back(std::make_unique<CodeEditor>());
        EXPECT_EQ(editors.back()->geometry().topLeft(), first + QPoint(30 * i, 30 * i)) << i;
    }
    // Twenty steps of 30 make 600 both ways.
    EXPECT_EQ(PeekCascadePosition(), first + QPoint(600, 600));
    ResetCascadePosition();
}

TEST(CodeEditors, CurrentLineFollowsTheCursorAlsoWhenReadOnly)
{
    TCodeEditor e;
    e.setPlainText(QStringLiteral("a\nb\nc"));
    QTextCursor c(e.document()->findBlockByNumber(2));
    e.setTextCursor(c);
    EXPECT_EQ(e.CurrentLine(), 2);
    EXPECT_EQ(e.extraSelections().size(), 1);
    e.setReadOnly(true);
    // Block numbers count from 0, so this is the line "b".
    e.setTextCursor(QTextCursor(e.document()->findBlockByNumber(1)));
    EXPECT_EQ(e.CurrentLine(), 1);
    EXPECT_TRUE(e.extraSelections().isEmpty());
}

} // namespace code_editor_test
