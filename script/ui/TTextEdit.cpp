/*
 * Provides the plain-text script editor with its line-number gutter, automatic indentation,
 * bracket messages and word completion. Document, cursor and scroll signals keep the gutter in
 * step with the text, and the gutter widget hands its painting back to the editor, which knows the
 * layout. Key presses pass through one handler that first serves an open completion popup, then
 * the run and stop keys, then braces and Return, and leaves the rest to completion. The indent
 * level is shared state: it is recomputed on Return and on a mouse press, and read when a closing
 * brace is typed.
 */
#include "script/ui/TTextEdit.h"
#include "core/Alerts.h"
#include "script/ui/TScriptWindow.h"

#include <QAbstractItemView>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCompleter>
#include <QFile>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStringListModel>
#include <QTextBlock>
#include <memory>

TLineNumberArea::TLineNumberArea(TTextEdit* editor) : QWidget(editor), fEditor(editor) {}

// The width comes from the editor, since it depends on the number of blocks and the editor's font.
QSize TLineNumberArea::sizeHint() const { return QSize(fEditor->LineNumberAreaWidth(), 0); }

void TLineNumberArea::paintEvent(QPaintEvent* event) { fEditor->PaintLineNumbers(event); }

TTextEdit::TTextEdit(TScriptWindow* window) : QTextEdit(window), fWindow(window)
{
    fLineNumberArea = new TLineNumberArea(this);
    setTabStopDistance(30);
    // Pasted or dropped text loses its formatting, so the document stays plain script text.
    setAcceptRichText(false);
    connect(document(), &QTextDocument::blockCountChanged, this, &TTextEdit::updateLineNumberAreaWidth);
    connect(document(), &QTextDocument::contentsChanged, this, qOverload<>(&TTextEdit::updateLineNumberArea));
    connect(this, &QTextEdit::cursorPositionChanged, this, &TTextEdit::highlightCurrentLine);
    // The gutter follows the text when it scrolls.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, qOverload<int>(&TTextEdit::updateLineNumberArea));
    // Signals report changes only, so the gutter and the current line are set up once by hand.
    updateLineNumberAreaWidth(0);
    highlightCurrentLine();
}

void TTextEdit::SetCompleter(QCompleter* completer)
{
    // The old completer may live on elsewhere; without this its activated signal would still
    // insert words here. Passing null just detaches it.
    if (fCompleter)
        fCompleter->disconnect(this);
    fCompleter = completer;
    if (!fCompleter)
        return;
    fCompleter->setWidget(this);
    fCompleter->setCompletionMode(QCompleter::PopupCompletion);
    fCompleter->setCaseSensitivity(Qt::CaseInsensitive);
    connect(fCompleter, qOverload<const QString&>(&QCompleter::activated), this, &TTextEdit::insertCompletion);
}

// Reads one word per line, trimmed and without blank lines. A file that cannot be opened gives an
// empty model, not null. The parent, if there is one, owns the result.
QStringListModel* ModelFromFile(const QString& path, QObject* parent)
{
    QStringList words;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine()).trimmed();
            if (!line.isEmpty())
                words << line;
        }
        // Override cursors are stacked, so each one set needs its restore.
        QGuiApplication::restoreOverrideCursor();
    }
    return new QStringListModel(words, parent);
}

// ---- gutter

int TTextEdit::LineNumberAreaWidth() const
{
    int digits = 1;
    // One digit is added per division by ten: 120 blocks go 120, 12, 1 and give 3 digits. The
    // width changes just when the count gains or loses a digit.
    for (int m = qMax(1, document()->blockCount()); m >= 10; m /= 10)
        ++digits;
    return 13 + digits * fontMetrics().horizontalAdvance(QLatin1Char('9'));
}

void TTextEdit::updateLineNumberAreaWidth(int)
{
    const QRect cr = contentsRect();
    fLineNumberArea->setGeometry(QRect(cr.left(), cr.top(), LineNumberAreaWidth(), cr.height()));
    // The margin keeps the text clear of the gutter, with 2 pixels between them. It must use the
    // same width as the geometry above, or the two would overlap or drift apart.
    setViewportMargins(LineNumberAreaWidth() + 2, 0, 0, 0);
}

void TTextEdit::resizeEvent(QResizeEvent* event)
{
    // The base class goes first, so that the contents rectangle read next belongs to the new size.
    // The gutter is placed by hand because it is a plain child widget outside the viewport's
    // layout.
    QTextEdit::resizeEvent(event);
    const QRect cr = contentsRect();
    fLineNumberArea->setGeometry(QRect(cr.left(), cr.top(), LineNumberAreaWidth(), cr.height()));
}

// Every form repaints the whole gutter: numbers are placed from the layout,
// so a scroll or an edit anywhere is shown right.
void TTextEdit::updateLineNumberArea(const QRect&, int) { updateLineNumberArea(); }
void TTextEdit::updateLineNumberArea(int) { updateLineNumberArea(); }
void TTextEdit::updateLineNumberArea()
{
    updateLineNumberAreaWidth(0);
    fLineNumberArea->update();
}

// Walks the blocks from the start until one meets the viewport, so the cost grows with the
// distance scrolled. Block positions are in document coordinates; subtracting the scroll value
// turns them into viewport ones. If no block meets the view, the answer is 0.
int TTextEdit::FirstVisibleBlock() const
{
    const QRect view = viewport()->rect();
    const int scroll = verticalScrollBar()->sliderPosition();
    QAbstractTextDocumentLayout* layout = document()->documentLayout();
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next()) {
        const QRect r = layout->blockBoundingRect(b).translated(0, -scroll).toRect();
        if (r.bottom() >= view.top() && r.top() <= view.bottom())
            return b.blockNumber();
    }
    return 0;
}

void TTextEdit::PaintLineNumbers(QPaintEvent* event)
{
    QPainter painter(fLineNumberArea);
    painter.fillRect(event->rect(), QColor(192, 192, 192));
    painter.setFont(font());
    const int scroll = verticalScrollBar()->sliderPosition();
    // Offset from the viewport's top to the gutter's top, as the gutter starts at the contents
    // rectangle. Numbers would sit off their lines without it.
    const int top0 = viewport()->geometry().top() - contentsRect().top();
    QAbstractTextDocumentLayout* layout = document()->documentLayout();
    const int current = textCursor().blockNumber();
    const int lineHeight = fontMetrics().height();
    for (QTextBlock b = document()->findBlockByNumber(FirstVisibleBlock()); b.isValid(); b = b.next()) {
        const QRectF r = layout->blockBoundingRect(b);
        const int top = top0 + int(r.top()) - scroll;
        // Blocks come in order from top to bottom, so nothing further down can need painting.
        if (top > event->rect().bottom())
            break;
        if (!b.isVisible() || top + int(r.height()) < event->rect().top())
            continue;
        painter.setPen(b.blockNumber() == current ? QColor(0, 0, 0) : QColor(120, 120, 120));
        // There is one number per block, at its top, so a wrapped line is numbered once. The
        // rectangle starts at -5 and is as wide as the gutter, which leaves 5 pixels free at the
        // right. Block numbers count from 0, hence the + 1.
        painter.drawText(-5, top, fLineNumberArea->width(), lineHeight, Qt::AlignRight,
                         QString::number(b.blockNumber() + 1));
    }
}

void TTextEdit::highlightCurrentLine()
{
    QList<QTextEdit::ExtraSelection> extra;
    if (!isReadOnly()) {
        QTextEdit::ExtraSelection line;
        line.format.setProperty(QTextFormat::FullWidthSelection, true);
        line.cursor = textCursor();
        line.cursor.clearSelection();
        extra << line;
    }
    setExtraSelections(extra);
}

// ---- indentation and brackets

void TTextEdit::updateCurrentIndentLevel()
{
    static const QRegularExpression opening(QStringLiteral("[A-Za-z{]"));
    static const QRegularExpression closing(QStringLiteral("[A-Za-z}]"));
    // The level is rebuilt from the first block through the cursor's block, so edits further up
    // are taken into account.
    fIndentLevel = 0;
    const int last = textCursor().blockNumber();
    for (QTextBlock b = document()->begin(); b.isValid() && b.blockNumber() <= last; b = b.next()) {
        const QString line = b.text();
        for (QChar ch : line) {
            if (ch == QLatin1Char('{')) {
                // The first letter or opening brace marks where the code starts, and the tabs
                // before it set the level, whatever was counted so far. For "\tif (x) {" p is 1,
                // one tab is found, level 1 is stored and the level then becomes 2.
                const int p = int(line.indexOf(opening));
                fIndentLevel = int(line.left(p).count(QLatin1Char('\t')));
                auto* info = static_cast<BracketInfo*>(b.userData());
                if (!info) {
                    info = new BracketInfo;
                    // The block takes ownership of its user data and deletes it, so the pointer
                    // must not be deleted here.
                    b.setUserData(info);
                }
                *info = BracketInfo();
                info->kind = 0;
                info->column = p;
                info->level = fIndentLevel;
                ++fIndentLevel;
            } else if (ch == QLatin1Char('}')) {
                // Surplus closing braces can take the level below 0, which is why keyPressEvent
                // tests its sign before using it.
                --fIndentLevel;
                auto* info = static_cast<BracketInfo*>(b.userData());
                if (!info) {
                    info = new BracketInfo;
                    b.setUserData(info);
                }
                // A block has one record, so on a line with several braces the last one decides
                // what is kept.
                info->kind = 1;
                info->column = int(line.indexOf(closing));
                info->level = fIndentLevel;
            }
        }
    }
}

QStringList TTextEdit::CheckBrackets(const QString& line)
{
    static const QRegularExpression comment(QStringLiteral("//[^\n]*"));
    const QRegularExpressionMatch m = comment.match(line);
    // Brackets after "//" are ignored.
    const QString part = m.hasMatch() ? line.left(m.capturedStart()) : line;
    QStringList messages;
    QString stack;
    for (int i = 0; i < part.size(); ++i) {
        const QChar ch = part.at(i);
        if (ch == QLatin1Char('(') || ch == QLatin1Char('[')) {
            stack += ch;
        } else if (ch == QLatin1Char(')') || ch == QLatin1Char(']')) {
            // With nothing open there is no bracket to pop, so the scan goes on with the next
            // character.
            if (stack.isEmpty()) {
                messages << QStringLiteral("Too Many Parentheseses\n");
                continue;
            }
            const QChar open = stack.back();
            stack.chop(1);
            const QChar expected = open == QLatin1Char('(') ? QLatin1Char(')') : QLatin1Char(']');
            // For "(a]" the popped "(" expects ")", and the message reads: Expected "(a)" instead
            // of "(a]". The opening bracket is used up even on a mismatch, so one slip does not
            // raise further messages for the same pair.
            if (expected != ch)
                messages << QStringLiteral("Expected \"") + part.left(i) + expected + QStringLiteral("\" instead of \"") +
                                part.left(i + 1) + QStringLiteral("\"\n");
        }
    }
    // One message covers all the brackets left open on the line.
    if (!stack.isEmpty())
        messages << QStringLiteral("Missing Parenthesis\n");
    return messages;
}

void TTextEdit::checkParenthesisClosure()
{
    // Called after Return has split the line, so the finished line is the block above the cursor.
    // In the first block there is none.
    const QTextBlock above = textCursor().block().previous();
    if (!above.isValid())
        return;
    for (const QString& message : CheckBrackets(above.text())) {
        AppendToLog(message);
        QApplication::beep();
    }
}

// ---- keys and completion

void TTextEdit::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (fCompleter && fCompleter->popup()->isVisible()) {
        switch (key) {
        case Qt::Key_Escape:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // An ignored event goes back to the completer, which then accepts the entry or closes
            // the popup. Handling these keys here would change the text instead.
            event->ignore();
            return;
        default: break;
        }
    }
    // True only with a window, so the branches below that test it may use fWindow without a check
    // of their own.
    const bool running = fWindow && fWindow->IsRunning();
    if (key == Qt::Key_Enter) {
        // The keypad's Enter runs the script and never breaks the line.
        if (fWindow && !running)
            fWindow->StartScript();
        return;
    }
    if (running && (event->modifiers() & Qt::ControlModifier)) {
        if (key == Qt::Key_Period) {
            fWindow->StopScript();
            return;
        }
        if (key == Qt::Key_P) {
            fWindow->filePrint();
            return;
        }
        if (key == Qt::Key_S) {
            fWindow->fileSave();
            return;
        }
    }
    if (key == Qt::Key_BraceLeft) {
        QTextEdit::keyPressEvent(event);
        viewport()->update();
        return;
    }
    if (key == Qt::Key_BraceRight) {
        QTextCursor c = textCursor();
        // Return has already indented the new line for the block's inside, so one tab is taken
        // back: a line of two tabs becomes one tab and the brace.
        if (c.block().text().endsWith(QLatin1Char('\t')) && fIndentLevel >= 0)
            c.deletePreviousChar();
        QTextEdit::keyPressEvent(event);
        viewport()->update();
        return;
    }
    if (key == Qt::Key_Return) {
        // The order matters: the line is split first, so the scan covers the finished line and the
        // bracket check finds it above the cursor. The tabs go in last, at the level just
        // computed; after "{" without indentation that is one tab.
        QTextEdit::keyPressEvent(event);
        updateCurrentIndentLevel();
        checkParenthesisClosure();
        if (fIndentLevel > 0)
            insertPlainText(QString(fIndentLevel, QLatin1Char('\t')));
        viewport()->update();
        return;
    }
    CompleteWord(event);
}

QString TTextEdit::TextUnderCursor() const
{
    QTextCursor c = textCursor();
    c.select(QTextCursor::WordUnderCursor);
    return c.selectedText();
}

void TTextEdit::CompleteWord(QKeyEvent* event)
{
    // Ctrl+E asks for completion and is kept from the text edit; without a completer it is passed
    // on like other keys.
    const bool shortcut = (event->modifiers() & Qt::ControlModifier) && event->key() == Qt::Key_E;
    if (!fCompleter || !shortcut)
        QTextEdit::keyPressEvent(event);
    const bool ctrlOrShift = event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier);
    // A bare Shift or Ctrl press carries no text and returns here, which leaves an open popup as
    // it is.
    if (!fCompleter || (ctrlOrShift && event->text().isEmpty()))
        return;
    static const QString endOfWord = QStringLiteral("~!@#$%^&*()_+{}|:\"\u201C\u201D<>?,./;'[]\\-=");
    const bool otherModifier = event->modifiers() != Qt::NoModifier && !ctrlOrShift;
    const QString prefix = TextUnderCursor();
    // Unasked, the popup needs a word of at least 3 characters and a last key that does not end a
    // word: "pr" hides it, "pri" may show it. Ctrl+E skips these tests and so works on shorter
    // words.
    if (!shortcut && (otherModifier || event->text().isEmpty() || prefix.size() < 3 ||
                      endOfWord.contains(event->text().right(1)))) {
        fCompleter->popup()->hide();
        return;
    }
    // The first row is selected again only when the prefix has changed, so repeating Ctrl+E on the
    // same word keeps the row.
    if (prefix != fCompleter->completionPrefix()) {
        fCompleter->setCompletionPrefix(prefix);
        fCompleter->popup()->setCurrentIndex(fCompleter->completionModel()->index(0, 0));
    }
    QRect cr = cursorRect();
    // The completer takes the popup's width from this rectangle, so it must hold the longest entry
    // and the scroll bar.
    cr.setWidth(fCompleter->popup()->sizeHintForColumn(0) + fCompleter->popup()->verticalScrollBar()->sizeHint().width());
    fCompleter->complete(cr);
}

void TTextEdit::insertCompletion(const QString& completion)
{
    // A completer serves one widget at a time, so a choice meant for another editor is not
    // inserted here. focusInEvent claims it for the editor that has the focus.
    if (!fCompleter || fCompleter->widget() != this)
        return;
    QTextCursor c = textCursor();
    // Just the missing tail is inserted: prefix "pri" and completion "print" give 2, so "nt" is
    // added. The typed letters keep their case.
    const int extra = int(completion.size() - fCompleter->completionPrefix().size());
    // Stepping left puts the cursor inside the typed word, so that EndOfWord stops at the end of
    // that word and not of a following one.
    c.movePosition(QTextCursor::Left);
    c.movePosition(QTextCursor::EndOfWord);
    c.insertText(completion.right(extra));
    setTextCursor(c);
}

void TTextEdit::focusInEvent(QFocusEvent* event)
{
    if (fCompleter)
        fCompleter->setWidget(this);
    QTextEdit::focusInEvent(event);
}

QMenu* TTextEdit::BuildContextMenu()
{
    // Qt hands this menu to the caller, who must delete it; contextMenuEvent does so through its
    // unique_ptr. Without a window it stays the standard menu.
    QMenu* menu = createStandardContextMenu();
    if (!fWindow)
        return menu;
    menu->addSeparator();
    menu->addAction(QStringLiteral("Print..."), fWindow, &TScriptWindow::filePrint);
    menu->addAction(QStringLiteral("Print Preview..."), fWindow, &TScriptWindow::filePrintPreview);
    menu->addAction(QStringLiteral("Export PDF..."), fWindow, &TScriptWindow::filePrintPdf);
    return menu;
}

void TTextEdit::contextMenuEvent(QContextMenuEvent* event)
{
    std::unique_ptr<QMenu> menu(BuildContextMenu());
    menu->exec(event->globalPos());
}

void TTextEdit::mousePressEvent(QMouseEvent* event)
{
    // The base class moves the cursor to the click first; the level is then computed for the new
    // position, ready for a closing brace typed there.
    QTextEdit::mousePressEvent(event);
    updateCurrentIndentLevel();
}
