#pragma once
// The window in which one script is written, opened, saved, printed and run.
// A run is synchronous on the interface thread; the interpreter lets events
// through between statements, which is how Stop and the editor's keys reach
// it. Only one script runs at a time in the program. Windows closed by the
// user during a run (this one included) close once the run has ended.
#include "app/window/TWindow.h"
#include <QList>
#include <QString>

class QAction;
class QCheckBox;
class QComboBox;
class QCompleter;
class QFontComboBox;
class QPrinter;
class QTextCharFormat;
class QPushButton;
class Highlighter;
class TTextEdit;

class TScriptWindow : public TWindow {
    Q_OBJECT
public:
    static constexpr std::uint32_t kKind = 'scrp';

    TScriptWindow();
    explicit TScriptWindow(const QString& path);
    ~TScriptWindow() override;

    TTextEdit* Editor() const { return fEditor; }
    Highlighter* TextHighlighter() const { return fHighlighter; }
    QAction* RunAction() const { return fRunAction; }
    QCompleter* WordCompleter() const { return fCompleter; }
    QComboBox* SizeBox() const { return fSizeBox; }
    QFontComboBox* FontBox() const { return fFontBox; }
    QCheckBox* LockBox() const { return fLockBox; }
    const QString& FilePath() const { return fFilePath; }
    // False when the window made from a path could not read its file.
    bool IsValid() const { return fValid; }
    int UntitledNumber() const { return fUntitledNumber; }
    bool IsRunning() const { return fRunning; }
    bool FontsLocked() const { return fFontsLocked; }

    void StartScript();
    void StopScript();
    void AssignUntitledNumber();
    bool LoadFile(const QString& path);
    void SetCurrentFileName(const QString& path);
    bool MaybeSave();

    bool IsModified() const override;
    void SetModified(bool modified) override;
    // The window-modified property. The title is the document's bare name
    // (menus, questions and Save As read it), without the placeholder Qt's
    // own setter asks for and warns about on the console when it is missing.
    void MarkModified(bool modified) { setAttribute(Qt::WA_WindowModified, modified); }
    bool ConfirmClose() override;
    void SetupMenuCallBacks() override;

    // The open script windows in the order of creation.
    static const QList<TScriptWindow*>& Windows();
    // The window whose script runs, or none.
    static TScriptWindow* RunningWindow();

public slots:
    void fileNew();
    void fileOpen();
    bool fileSave();
    bool fileSaveAs();
    void filePrint();
    void filePrintPreview();
    void filePrintPdf();
    void setFontLockState();
    void setCopyMode(bool yes) { fHasSelection = yes; }
    void setAsTextDefault();
    void updateCurrentTextStyle();
    void textFamily(const QString& family);
    void textSize(const QString& size);
    void doCommandClose() override;
    void doCommandSave() override { fileSave(); }
    void doCommandSaveAs() override { fileSaveAs(); }
    void startStop();
    void handleBackgroundChanged(int mode) override;
    void clipboardDataChanged();
    void printPreview(QPrinter* printer);
    void on_actionFileMenuAboutToShow() override;
    void on_actionEditMenuAboutToShow() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Construct();
    void SetupToolBar();
    void SetupEditor();
    void ApplyDefaultFont();
    void UpdateLockIcon();
    void SetRunIcon(bool running);

    QString fFilePath;
    TTextEdit* fEditor = nullptr;
    Highlighter* fHighlighter = nullptr;
    QAction* fRunAction = nullptr;
    QCompleter* fCompleter = nullptr;
    QFontComboBox* fFontBox = nullptr;
    QAction* fFontBoxAction = nullptr;
    QComboBox* fSizeBox = nullptr;
    QCheckBox* fLockBox = nullptr;
    QPushButton* fDefaultButton = nullptr;
    bool fValid = true;
    bool fRunning = false;
    bool fHasSelection = false;
    bool fFontsLocked = true;
    int fUntitledNumber = -1;
};

// Opens a script window for the file; when it cannot be read, the window made
// for it is deleted at once and the untitled one it opened stays (false).
bool OpenScriptWindow(const QString& path);
// The application's New Script command: an untitled, numbered window.
void RunNewScriptCommand();
// Registers the script file opener and the close guard of running scripts.
void InstallScriptWindows();
