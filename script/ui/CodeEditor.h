#pragma once
// Plain-text editors with a line-number gutter and a pale band on the line
// that holds the cursor. CodeEditor is also a listener and places itself in
// the window cascade; TCodeEditor leaves its place to its parent.
#include "core/TListener.h"
#include <QPlainTextEdit>
#include <cstdint>

// The gutter and the current-line band, shared by both editors.
class TNumberedPlainTextEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TNumberedPlainTextEdit(QWidget* parent);
    int gutterWidth() const;
    void paintLineNumbers(QPaintEvent* event);
    int CurrentLine() const { return fCurrentLine; }
    QWidget* Gutter() const { return fGutter; }

public slots:
    void updateLineNumberAreaWidth(int);
    void highlightCurrentLine();
    void updateLineNumberArea(const QRect& rect, int dy);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void SetGutter(QWidget* gutter);

private:
    QWidget* fGutter = nullptr;
    int fCurrentLine = 0;
};

class CodeEditor;
class TCodeEditor;

class LineNumberArea : public QWidget {
public:
    explicit LineNumberArea(CodeEditor* editor);
    QSize sizeHint() const override;
protected:
    void paintEvent(QPaintEvent* event) override;
private:
    CodeEditor* fEditor;
};

class CLineNumberArea : public QWidget {
public:
    explicit CLineNumberArea(TCodeEditor* editor);
    QSize sizeHint() const override;
protected:
    void paintEvent(QPaintEvent* event) override;
private:
    TCodeEditor* fEditor;
};

class CodeEditor : public TNumberedPlainTextEdit, public TListener {
    Q_OBJECT
public:
    static constexpr std::uint32_t kKind = 'edit';
    explicit CodeEditor(QWidget* parent = nullptr);
    std::uint32_t Kind() const { return kKind; }
};

class TCodeEditor : public TNumberedPlainTextEdit {
    Q_OBJECT
public:
    explicit TCodeEditor(QWidget* parent = nullptr);
};
