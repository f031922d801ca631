#pragma once
// The text control of a script window: a line-number gutter, tab indentation
// that follows the braces, a check of round and square brackets of each
// finished line (messages in the log), word completion from the embedded word
// list, and the keys that run, stop, print and save while a script runs.
#include <QStringList>
#include <QTextBlockUserData>
#include <QTextEdit>
#include <QWidget>

class QCompleter;
class QMenu;
class QStringListModel;
class TScriptWindow;
class TTextEdit;

class TLineNumberArea : public QWidget {
public:
    explicit TLineNumberArea(TTextEdit* editor);
    QSize sizeHint() const override;
protected:
    void paintEvent(QPaintEvent* event) override;
private:
    TTextEdit* fEditor;
};

// Kept with each line holding a brace: 0 opening, 1 closing; the column of
// the line's first letter or brace and the indent level there.
struct BracketInfo : public QTextBlockUserData {
    int kind = 0;
    int column = 0;
    int level = 0;
};

class TTextEdit : public QTextEdit {
    Q_OBJECT
public:
    explicit TTextEdit(TScriptWindow* window);

    void SetCompleter(QCompleter* completer);
    QCompleter* Completer() const { return fCompleter; }
    TLineNumberArea* LineNumberArea() const { return fLineNumberArea; }
    int IndentLevel() const { return fIndentLevel; }

    int LineNumberAreaWidth() const;
    int FirstVisibleBlock() const;
    void PaintLineNumbers(QPaintEvent* event);

    // The bracket check of one line: each problem's message as written to
    // the log, in the order met; empty when the round and square brackets close.
    static QStringList CheckBrackets(const QString& line);

    // The editor's context menu: the standard edit items, then Print,
    // Print Preview and Export PDF of the script (caller owns it).
    QMenu* BuildContextMenu();

public slots:
    void resizeEvent(QResizeEvent* event) override;
    void highlightCurrentLine();
    void insertCompletion(const QString& completion);
    void updateLineNumberAreaWidth(int);
    void updateLineNumberArea(const QRect&, int);
    void updateLineNumberArea(int);
    void updateLineNumberArea();
    void updateCurrentIndentLevel();
    void checkParenthesisClosure();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void CompleteWord(QKeyEvent* event);
    QString TextUnderCursor() const;

    QCompleter* fCompleter = nullptr;
    TScriptWindow* fWindow = nullptr;
    TLineNumberArea* fLineNumberArea = nullptr;
    int fIndentLevel = 0;
};

// The words of a list file, one a line, blank lines skipped; empty when the
// file cannot be read.
QStringListModel* ModelFromFile(const QString& path, QObject* parent);
