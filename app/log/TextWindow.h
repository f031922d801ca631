#pragma once
// A plain text document window: opened from a file or empty, saved as text.
#include "app/window/TWindow.h"

class QTextEdit;

class TTextWindow : public TWindow {
    Q_OBJECT
public:
    explicit TTextWindow(const QString& path = QString());
    QTextEdit* Editor() const { return fEditor; }
    const QString& FilePath() const { return fPath; }
    bool ConfirmClose() override;
    bool IsModified() const override;
    void SetModified(bool modified) override;
public slots:
    void on_actionFileMenuAboutToShow() override;
    void doCommandSave() override { fileSave(); }
    void doCommandSaveAs() override { fileSaveAs(); }
    void doCommandPrint() override { filePrint(); }
    virtual bool fileSave();
    virtual bool fileSaveAs();
    // Prints the text (or its selection), not the window's picture.
    virtual void filePrint();
protected:
    void closeEvent(QCloseEvent* event) override;
    QTextEdit* fEditor = nullptr;
    QString fPath;
};

// Adds text at the end of the document (the reader's cursor stays) and marks
// the window modified.
void AppendToTextWindow(TTextWindow* window, const QString& text);
