/*
 * Draws line numbers beside a plain-text editor and marks the line of the cursor. The editor keeps
 * a left viewport margin of gutterWidth and the gutter widget lies over it; Qt's signals for block
 * count, updates and cursor moves keep margin, gutter and band in step. The gutter widgets only
 * forward their paint events to paintLineNumbers, which reads fCurrentLine. Each concrete editor
 * creates its gutter and passes it to SetGutter in its constructor.
 */
#include "script/ui/CodeEditor.h"
#include "app/window/WindowRegistry.h"

#include <QPainter>
#include <QTextBlock>

TNumberedPlainTextEdit::TNumberedPlainTextEdit(QWidget* parent) : QPlainTextEdit(parent)
{
    setTabStopDistance(40);
    connect(this, &QPlainTextEdit::blockCountChanged, this, &TNumberedPlainTextEdit::updateLineNumberAreaWidth);
    connect(this, &QPlainTextEdit::updateRequest, this, &TNumberedPlainTextEdit::updateLineNumberArea);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &TNumberedPlainTextEdit::highlightCurrentLine);
}

// Both editors create the gutter as their own child, so Qt deletes it with the editor and fGutter
// is a plain reference.
void TNumberedPlainTextEdit::SetGutter(QWidget* gutter)
{
    fGutter = gutter;
    setViewportMargins(gutterWidth(), 0, 0, 0);
    highlightCurrentLine();
    fCurrentLine = 0;
}

int TNumberedPlainTextEdit::gutterWidth() const
{
    // Each division by ten adds a digit: 120 blocks run through 120, 12 and 1, which makes 3
    // digits and a width of 3 pixels plus three times that of a "9".
    int digits = 1;
    for (int m = qMax(1, blockCount()); m >= 10; m /= 10)
        ++digits;
    return 3 + digits * fontMetrics().horizontalAdvance(QLatin1Char('9'));
}

void TNumberedPlainTextEdit::updateLineNumberAreaWidth(int) { setViewportMargins(gutterWidth(), 0, 0, 0); }

void TNumberedPlainTextEdit::updateLineNumberArea(const QRect& rect, int dy)
{
    if (!fGutter)
        return;
    // A nonzero dy means the text was scrolled, so the gutter's pixels move by the same amount;
    // otherwise only the strip beside the changed rectangle is repainted.
    if (dy)
        fGutter->scroll(0, dy);
    else
        fGutter->update(0, rect.y(), fGutter->width(), rect.height());
    if (rect.contains(viewport()->rect()))
        updateLineNumberAreaWidth(0);
}

void TNumberedPlainTextEdit::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    if (fGutter) {
        // The margin only leaves room. The gutter is in no layout, so it has to be placed by hand
        // at each resize.
        const QRect cr = contentsRect();
        fGutter->setGeometry(QRect(cr.left(), cr.top(), gutterWidth(), cr.height()));
    }
}

void TNumberedPlainTextEdit::highlightCurrentLine()
{
    QList<QTextEdit::ExtraSelection> extra;
    if (!isReadOnly()) {
        QTextEdit::ExtraSelection band;
        band.format.setBackground(QColor(Qt::yellow).lighter(180));
        band.format.setProperty(QTextFormat::FullWidthSelection, true);
        band.cursor = textCursor();
        // With a selection left in the cursor, the band's format would cover the selected text
        // too.
        band.cursor.clearSelection();
        extra << band;
    }
    // Kept for read-only text as well, which gets no band, since paintLineNumbers darkens this
    // number.
    fCurrentLine = textCursor().blockNumber();
    setExtraSelections(extra);
}

void TNumberedPlainTextEdit::paintLineNumbers(QPaintEvent* event)
{
    // Qt allows painting on a widget only during its own paint event, so calls must come from the
    // gutter's paintEvent.
    QPainter painter(fGutter);
    painter.fillRect(event->rect(), QColor(Qt::lightGray).lighter(120));
    QTextBlock block = firstVisibleBlock();
    int number = block.blockNumber();
    int top = int(blockBoundingGeometry(block).translated(contentOffset()).top());
    int bottom = top + int(blockBoundingRect(block).height());
    const int fontHeight = fontMetrics().height();
    while (block.isValid() && top <= event->rect().bottom()) {
        if (block.isVisible() && bottom >= event->rect().top()) {
            painter.setPen(number == fCurrentLine ? QColor(Qt::darkGray).darker(160) : QColor(Qt::gray));
            // The number stands on the paragraph's last visual line.
            painter.drawText(0, bottom - fontHeight, fGutter->width(), fontHeight, Qt::AlignRight | Qt::AlignTop,
                             QString::number(number + 1));
        }
        // Hidden blocks are not drawn but still counted, so the numbers match the document.
        block = block.next();
        top = bottom;
        bottom = top + int(blockBoundingRect(block).height());
        ++number;
    }
}

LineNumberArea::LineNumberArea(CodeEditor* editor) : QWidget(editor), fEditor(editor) {}
QSize LineNumberArea::sizeHint() const { return QSize(fEditor->gutterWidth(), 0); }
void LineNumberArea::paintEvent(QPaintEvent* event) { fEditor->paintLineNumbers(event); }

CLineNumberArea::CLineNumberArea(TCodeEditor* editor) : QWidget(editor), fEditor(editor) {}
QSize CLineNumberArea::sizeHint() const { return QSize(fEditor->gutterWidth(), 0); }
void CLineNumberArea::paintEvent(QPaintEvent* event) { fEditor->paintLineNumbers(event); }

CodeEditor::CodeEditor(QWidget* parent) : TNumberedPlainTextEdit(parent), TListener(nullptr)
{
    SetGutter(new LineNumberArea(this));
    const QPoint at = TakeCascadePositionWithoutWrap();
    setGeometry(at.x(), at.y(), 600, 400);
}

TCodeEditor::TCodeEditor(QWidget* parent) : TNumberedPlainTextEdit(parent) { SetGutter(new CLineNumberArea(this)); }
