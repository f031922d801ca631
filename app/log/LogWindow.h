#pragma once
// The one log window: collects the program's messages and saves them.
#include "app/window/TWindow.h"

class QTextEdit;

class TLogWindow : public TWindow {
    Q_OBJECT
public:
    TLogWindow();
    ~TLogWindow() override;
    void Append(const QString& text);
    QTextEdit* Editor() const { return fEditor; }
    const QString& FilePath() const { return fPath; }
    bool ConfirmClose() override;
public slots:
    void on_actionFileMenuAboutToShow() override;
    bool fileSave();
    bool fileSaveAs();
    void doCommandClear() override;
    void doCommandSave() override { fileSaveAs(); }
    void doCommandSaveAs() override { fileSaveAs(); }
protected:
    void closeEvent(QCloseEvent* event) override;
private:
    QTextEdit* fEditor = nullptr;
    QString fPath;
};

void ShowLogWindow();
void EmptyLogWindow(bool saveFirst);
// Writes the document as plain text; ".txt" is added when the path has no suffix.
bool WriteTextDocument(QTextEdit* editor, const QString& path);
