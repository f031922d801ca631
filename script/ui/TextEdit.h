#pragma once
// A free-standing window for one text document with character formatting:
// its own File, Edit, Format and Help menus; reads HTML and text files as
// plain text; saves ODF, HTML or plain text; prints, previews and exports PDF.
// It is not a document window of the program and deletes itself on close.
#include <QMainWindow>
#include <QTextCharFormat>
#include <cstdint>

class QAction;
class QComboBox;
class QFontComboBox;
class QPrinter;
class QTextEdit;

class TextEdit : public QMainWindow {
    Q_OBJECT
public:
    static constexpr std::uint32_t kKind = 'edit';

    explicit TextEdit(QWidget* parent = nullptr);
    TextEdit(const QString& path, QWidget* parent);

    QTextEdit* Editor() const { return fEditor; }
    const QString& DocumentPath() const { return fPath; }
    QAction* SaveAction() const { return fActionSave; }
    QAction* BoldAction() const { return fActionBold; }
    QAction* AlignAction(int i) const { return fAlign[i]; } // Left, Center, Right, Justify

public slots:
    void fileNew();
    void fileOpen();
    bool fileSave();
    bool fileSaveAs();
    void filePrint();
    void filePrintPreview();
    void filePrintPdf();
    void textBold();
    void textUnderline();
    void textItalic();
    void textFamily(const QString& family);
    void textSize(const QString& size);
    void textStyle(int index);
    void textColor();
    void textAlign(QAction* action);
    void currentCharFormatChanged(const QTextCharFormat& format);
    void cursorPositionChanged();
    void clipboardDataChanged();
    void about();
    void printPreview(QPrinter* printer);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Build(const QString& path);
    void buildFileActions();
    void buildEditActions();
    void buildFormatActions();
    void setDocumentFile(const QString& path);
    bool readDocumentFile(const QString& path);
    bool writeDocument(const QString& path);
    void showFontState(const QFont& font);
    void showColorState(const QColor& colour);
    void showAlignmentState(Qt::Alignment alignment);
    void applyCharFormat(const QTextCharFormat& format);

    QString fPath;
    QTextEdit* fEditor = nullptr;
    QAction* fActionSave = nullptr;
    QAction *fActionBold = nullptr, *fActionUnderline = nullptr, *fActionItalic = nullptr;
    QAction* fActionColor = nullptr;
    QAction* fAlign[4] = {};
    QAction *fActionUndo = nullptr, *fActionRedo = nullptr, *fActionCut = nullptr, *fActionCopy = nullptr,
            *fActionPaste = nullptr;
    QComboBox* fStyleBox = nullptr;
    QFontComboBox* fFontBox = nullptr;
    QComboBox* fSizeBox = nullptr;
};
