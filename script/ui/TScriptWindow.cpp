/*
 * Gives a script an editor window with completion, syntax colours and font controls, and runs its
 * text on demand. Both constructors go through Construct, which builds the tool bar, then the
 * editor, and then ties the actions to the document's signals. StartScript marks its window as the
 * running one, waits in RunScriptOfWindow while that handles events, and afterwards closes the
 * windows whose close was put off. The window list, the untitled numbers and the running window
 * are shared by all script windows, so one of them runs a script at a time.
 */
#include "script/ui/TScriptWindow.h"
#include "app/services/RecentFiles.h"
#include "core/Alerts.h"
#include "script/interpreter/RunScript.h"
#include "script/ui/Highlighter.h"
#include "script/ui/ScriptRun.h"
#include "script/ui/TTextEdit.h"
#include "script/ui/TextDocumentFiles.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCompleter>
#include <QFontComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QStringListModel>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolBar>
#include <array>
#include <memory>

namespace {
// Holds plain pointers: the constructors add a window and the destructor takes it out, so no entry
// outlives its window.
QList<TScriptWindow*> gScriptWindowList;
// Entry n is true while an open window holds the untitled number n.
std::array<bool, 100> gUntitledScriptNumbers{};
// Set by StartScript for the length of the run, null otherwise. PutOffCloseDuringRun decides by it
// whether a close has to wait.
TScriptWindow* gRunningScriptWindow = nullptr;
} // namespace

const QList<TScriptWindow*>& TScriptWindow::Windows() { return gScriptWindowList; }
TScriptWindow* TScriptWindow::RunningWindow() { return gRunningScriptWindow; }

TScriptWindow::TScriptWindow()
{
    Construct();
    SetCurrentFileName(QString());
    fEditor->document()->setModified(false);
    gScriptWindowList.append(this);
    fFontBox->setEditable(false);
    fFontBox->setEnabled(false);
    fFontBoxAction->setVisible(false); // a tool bar shows its widgets through their actions
}

TScriptWindow::TScriptWindow(const QString& path)
{
    Construct();
    gScriptWindowList.append(this);
    fValid = LoadFile(path);
    // When the file cannot be loaded, an empty script window is shown in its place. This window
    // stays invalid, and OpenScriptWindow deletes it.
    if (!fValid)
        (new TScriptWindow)->show();
    fFontBox->setEditable(false);
    fFontBox->setEnabled(false);
    fFontBoxAction->setVisible(false); // a tool bar shows its widgets through their actions
}

TScriptWindow::~TScriptWindow()
{
    gScriptWindowList.removeAll(this);
    // The range test passes over windows that hold no number. A freed number goes to the next
    // untitled window.
    if (fUntitledNumber >= 0 && fUntitledNumber < int(gUntitledScriptNumbers.size()))
        gUntitledScriptNumbers[size_t(fUntitledNumber)] = false;
}

void TScriptWindow::Construct()
{
    SetKind(kKind);
    setToolButtonStyle(Qt::ToolButtonFollowStyle);
    // The tool bar comes before the editor, because SetupEditor ends in ApplyDefaultFont, which
    // sets the font and size boxes.
    SetupToolBar();
    SetupEditor();
    fEditor->setFocus();
    QTextDocument* doc = fEditor->document();
    // Save and the window's modified mark follow the document, which sends this signal when its
    // state flips, not at each key press.
    connect(doc, &QTextDocument::modificationChanged, this, [this](bool changed) {
        SetEnabled("actionSave", changed);
        MarkModified(changed);
    });
    connect(doc, &QTextDocument::undoAvailable, this, [this](bool yes) { SetEnabled("actionUndo", yes); });
    connect(doc, &QTextDocument::redoAvailable, this, [this](bool yes) { SetEnabled("actionRedo", yes); });
    connect(fEditor, &QTextEdit::cursorPositionChanged, fEditor, [this] { fEditor->viewport()->update(); });
    const std::pair<const char*, void (QTextEdit::*)()> edits[] = {
        {"actionUndo", &QTextEdit::undo}, {"actionRedo", &QTextEdit::redo},    {"actionCut", &QTextEdit::cut},
        {"actionCopy", &QTextEdit::copy}, {"actionPaste", &QTextEdit::paste}, {"actionSelect_All", &QTextEdit::selectAll}};
    // An action missing from the menus is passed over, so the window works without it.
    for (const auto& [name, slot] : edits)
        if (QAction* a = FindAction(name))
            connect(a, &QAction::triggered, fEditor, slot);
    connect(fEditor, &QTextEdit::copyAvailable, this, [this](bool yes) {
        SetEnabled("actionCut", yes);
        SetEnabled("actionCopy", yes);
    });
    connect(fEditor, &QTextEdit::copyAvailable, this, &TScriptWindow::setCopyMode);
    connect(doc, &QTextDocument::blockCountChanged, this, &TScriptWindow::updateCurrentTextStyle);
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, &TScriptWindow::clipboardDataChanged);
    // The signals above report changes alone, so the state at the start is set by hand: nothing
    // modified and nothing selected.
    MarkModified(false);
    SetEnabled("actionSave", false);
    SetEnabled("actionUndo", doc->isUndoAvailable());
    SetEnabled("actionRedo", doc->isRedoAvailable());
    SetEnabled("actionCut", false);
    SetEnabled("actionCopy", false);
    SetupMenuCallBacks();
    MakeFront();
}

void TScriptWindow::SetupToolBar()
{
    QToolBar* bar = addToolBar(QStringLiteral("Control"));
    fRunAction = new QAction(QIcon(QStringLiteral(":/Images/runScript.png")), QStringLiteral("&Run"), this);
    fRunAction->setPriority(QAction::LowPriority);
    fRunAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    connect(fRunAction, &QAction::triggered, this, &TScriptWindow::startStop);
    bar->addAction(fRunAction);

    fFontBox = new QFontComboBox(bar);
    connect(fFontBox, &QComboBox::textActivated, this, &TScriptWindow::textFamily);
    fFontBoxAction = bar->addWidget(fFontBox);

    fLockBox = new QCheckBox(QStringLiteral("unlock"), bar);
    fLockBox->setObjectName(QStringLiteral("lockFonts"));
    fLockBox->setChecked(fFontsLocked);
    // The signal is clicked, not toggled, so setting the box from code does not run the slot.
    connect(fLockBox, &QCheckBox::clicked, this, &TScriptWindow::setFontLockState);
    bar->addWidget(fLockBox);
    UpdateLockIcon();

    fSizeBox = MakePointSizeBox(bar);
    connect(fSizeBox, &QComboBox::textActivated, this, &TScriptWindow::textSize);
    bar->addWidget(fSizeBox);

    fDefaultButton = new QPushButton(QStringLiteral("Set as Default"), bar);
    fDefaultButton->setObjectName(QStringLiteral("setAsDefault"));
    connect(fDefaultButton, &QPushButton::clicked, this, &TScriptWindow::setAsTextDefault);
    bar->addWidget(fDefaultButton);
}

void TScriptWindow::SetupEditor()
{
    fEditor = new TTextEdit(this);
    fCompleter = new QCompleter(this);
    fCompleter->setModel(ModelFromFile(QStringLiteral(":/resources/wordlist.txt"), fCompleter));
    // Lets the completer search by halves, which requires a list sorted without regard to case,
    // the order BuildScriptWordList makes. In a list out of order some completions would not be
    // found.
    fCompleter->setModelSorting(QCompleter::CaseInsensitivelySortedModel);
    fCompleter->setCaseSensitivity(Qt::CaseInsensitive);
    fCompleter->setWrapAround(false);
    fEditor->SetCompleter(fCompleter);
    setCentralWidget(fEditor);
    ApplyDefaultFont();
}

void TScriptWindow::ApplyDefaultFont()
{
    std::unique_ptr<QSettings> s(NewSettings());
    s->beginGroup(QStringLiteral("Scripting"));
    const QString family = s->value(QStringLiteral("defaultFont"), QStringLiteral("Monaco")).toString();
    const int size = s->value(QStringLiteral("defaultTextSize"), 11).toInt();
    s->endGroup();
    QFont font(family);
    font.setFixedPitch(true);
    font.setStyleHint(QFont::Monospace);
    // A stored size that is zero, negative or not a number is ignored and the font keeps its own
    // size.
    if (size > 0)
        font.setPointSize(size);
    fEditor->setFont(font);
    fEditor->document()->setDefaultFont(font);
    fHighlighter = new Highlighter(fEditor->document());
    // Shows the family the system really found, which may differ from the one asked for. A family
    // or size missing from its box gives index -1 and an empty text, which updateCurrentTextStyle
    // allows for.
    fFontBox->setCurrentIndex(fFontBox->findText(QFontInfo(font).family()));
    fSizeBox->setCurrentIndex(fSizeBox->findText(QString::number(font.pointSize())));
}

void TScriptWindow::UpdateLockIcon()
{
    const bool dark = fBackgroundMode == 1;
    const char* name = fFontsLocked ? (dark ? ":/Images/lockIconLockedBlack.png" : ":/Images/lockIconLockedWhite.png")
                                    : (dark ? ":/Images/lockIconUnlockedBlack.png" : ":/Images/lockIconUnlockedWhite.png");
    fLockBox->setIcon(QIcon(QString::fromLatin1(name)));
}

// ---- running

void TScriptWindow::SetRunIcon(bool running)
{
    fRunAction->setIcon(QIcon(running ? QStringLiteral(":/Images/stopScript.png") : QStringLiteral(":/Images/runScript.png")));
    // One action serves both ways, so its shortcut changes with the icon: Ctrl+R starts and
    // Ctrl+Period stops.
    fRunAction->setShortcut(running ? QKeySequence(Qt::CTRL | Qt::Key_Period) : QKeySequence(Qt::CTRL | Qt::Key_R));
}

void TScriptWindow::StartScript()
{
    // Events are handled during a run, so this can be reached from another script window while a
    // script is still at work.
    if (gRunningScriptWindow || IsScriptRunning()) {
        ShowAlert("Script is currently running");
        return;
    }
    EnsureScriptFolder();
    fRunning = true;
    gRunningScriptWindow = this;
    SetRunIcon(true);
    // The run works on a copy of the text, so typing in the editor meanwhile does not affect it.
    QString text = fEditor->toPlainText();
    // Curly quotes, as pasted from word processors, become plain ones for the interpreter; the
    // editor keeps what was typed.
    text.replace(QChar(0x201C), QLatin1Char('"')).replace(QChar(0x201D), QLatin1Char('"'));
    text.replace(QChar(0x2018), QLatin1Char('\'')).replace(QChar(0x2019), QLatin1Char('\''));
    // The text stays Unicode (read as UTF-8): strings and file names with
    // characters beyond Latin-1 reach the script intact instead of as '?'.
    // Errors are shown by the interpreter; the window only returns to idle.
    RunScriptOfWindow(text);
    fRunning = false;
    gRunningScriptWindow = nullptr;
    SetRunIcon(false);
    // Must follow the reset of gRunningScriptWindow: while that is set, PutOffCloseDuringRun would
    // put off this window's own close again. This window may be among those closed, so nothing of
    // it is used afterwards.
    CloseWindowsPutOffDuringRun();
}

void TScriptWindow::StopScript()
{
    if (!fRunning) {
        AppendLineToLog("No Script is running\n");
        return;
    }
    AppendLineToLog("\nAborting Script...");
    fRunAction->setIcon(QIcon(QStringLiteral(":/Images/stopScript.png")));
    // This is a request: the interpreter ends the run later, and StartScript sets the window back
    // to idle when RunScriptOfWindow returns.
    RequestScriptStop();
}

void TScriptWindow::startStop()
{
    if (fRunning)
        StopScript();
    else
        StartScript();
}

// Takes the lowest free number. Number 0 adds nothing to the title; with 0 and 1 in use the next
// window gets " 2" added. When all 100 are taken the title stays without a number.
void TScriptWindow::AssignUntitledNumber()
{
    for (size_t n = 0; n < gUntitledScriptNumbers.size(); ++n)
        if (!gUntitledScriptNumbers[n]) {
            gUntitledScriptNumbers[n] = true;
            fUntitledNumber = int(n);
            if (n > 0)
                SetTitle(windowTitle() + QStringLiteral(" %1").arg(n));
            return;
        }
}

// ---- fonts

void TScriptWindow::setFontLockState()
{
    fFontsLocked = fLockBox->isChecked();
    fFontBox->setEditable(!fFontsLocked);
    fFontBox->setEnabled(!fFontsLocked);
    // The text names what the next click does, not the present state.
    fLockBox->setText(fFontsLocked ? QStringLiteral("unlock") : QStringLiteral("lock"));
    UpdateLockIcon();
}

void TScriptWindow::setAsTextDefault()
{
    std::unique_ptr<QSettings> s(NewSettings());
    s->beginGroup(QStringLiteral("Scripting"));
    s->setValue(QStringLiteral("defaultFont"), fFontBox->currentText());
    // Stored as text and read back as a number by ApplyDefaultFont. Windows already open keep
    // their font; new ones take the default.
    s->setValue(QStringLiteral("defaultTextSize"), fSizeBox->currentText());
    s->endGroup();
}

void TScriptWindow::textFamily(const QString& family)
{
    QTextCharFormat f;
    // The format holds the family alone, so size and other properties of the text are left as they
    // are.
    f.setFontFamilies({family});
    MergeFormatAtCursor(fEditor, f);
}

void TScriptWindow::textSize(const QString& size)
{
    const float points = size.toFloat();
    // Text that is no number reads as 0 and is ignored.
    if (points > 0) {
        QTextCharFormat f;
        f.setFontPointSize(points);
        MergeFormatAtCursor(fEditor, f);
    }
}

// Runs whenever the number of lines changes, so typed and pasted lines take on the family and size
// of the tool bar. It formats the whole document, which also replaces a family or size given to a
// part of it. Formatting adds no lines, so it does not call itself again.
void TScriptWindow::updateCurrentTextStyle()
{
    const QTextCursor remembered = fEditor->textCursor();
    // Merging formats is not an edit of the script: the modified flag and the
    // undo history stay as they were.
    const bool modified = fEditor->document()->isModified();
    QTextCursor all(fEditor->document());
    all.select(QTextCursor::Document);
    QTextCharFormat f;
    const QString family = fFontBox->currentText();
    // An empty font box would give an empty family name, so the editor's own font steps in.
    f.setFontFamilies({family.isEmpty() ? fEditor->font().family() : family});
    const float points = fSizeBox->currentText().toFloat();
    if (points > 0)
        f.setFontPointSize(points);
    // One undo step with the edit that changed the line count.
    all.joinPreviousEditBlock();
    all.mergeCharFormat(f);
    all.endEditBlock();
    fEditor->setTextCursor(remembered);
    fEditor->document()->setModified(modified);
}

// ---- menus and background

void TScriptWindow::on_actionFileMenuAboutToShow()
{
    // The base class goes first, so that the settings below have the last word.
    TWindow::on_actionFileMenuAboutToShow();
    SetEnabled("actionSave", fEditor->document()->isModified());
    // The dots appear while the script has no file: "Save Untitled Script..." against a plain
    // "Save" and title once there is a path.
    SetActionText("actionSave", QStringLiteral("Save ") + windowTitle() + (fFilePath.isEmpty() ? QStringLiteral("...") : QString()));
    SetEnabled("actionSave_As", !fFilePath.isEmpty());
    SetActionText("actionSave_As", QStringLiteral("Save As..."));
}

void TScriptWindow::on_actionEditMenuAboutToShow()
{
    auto set = [this](const char* name, const char* text, bool enabled) {
        // A null text leaves the wording of the action alone, as for the four ordering commands
        // below.
        if (text)
            SetActionText(name, QLatin1String(text));
        SetEnabled(name, enabled);
    };
    set("actionPasteInto", "Paste Into", false);
    set("actionDelete", "Delete", false);
    set("actionDuplicate", "Duplicate", false);
    set("actionSelect_All", "Select All", true);
    set("actionObject_Info", "Object Info...", false);
    set("actionPlace_Object_In_Window", "Show Object In Separate Window", false);
    for (const char* name : {"actionBring_To_Front", "actionBring_Forward", "actionSend_To_Back", "actionSend_Backward"})
        set(name, nullptr, false);
}

// Mode 0 is light and 1 is dark. Another mode is remembered but leaves the text colours as they
// were.
void TScriptWindow::handleBackgroundChanged(int mode)
{
    if (mode == 0 || mode == 1) {
        if (mode == 0)
            fHighlighter->SetLightColors();
        else
            fHighlighter->SetDarkColors();
        // Text already coloured keeps its old formats until it is highlighted again.
        fHighlighter->rehighlight();
    }
    // Stored before the icon is renewed, since UpdateLockIcon reads it.
    fBackgroundMode = mode;
    UpdateLockIcon();
}

void TScriptWindow::clipboardDataChanged()
{
    // Without clipboard data the Paste action keeps its present state.
    if (const QMimeData* md = QGuiApplication::clipboard()->mimeData())
        SetEnabled("actionPaste", md->hasText());
}

bool TScriptWindow::IsModified() const { return fEditor->document()->isModified(); }

void TScriptWindow::SetModified(bool modified)
{
    fModified = modified;
    // The document holds the state IsModified reads; if this changes it, its signal updates Save
    // and the window's mark.
    fEditor->document()->setModified(modified);
}

void TScriptWindow::SetupMenuCallBacks()
{
    TWindow::SetupMenuCallBacks();
    if (QAction* print = FindAction("actionPrint"))
        connect(print, &QAction::triggered, this, &TScriptWindow::filePrint);
}

// ---- the application's commands

void RunNewScriptCommand()
{
    auto* w = new TScriptWindow;
    // The title comes before the number, which AssignUntitledNumber adds to the end of it.
    w->SetTitle(QStringLiteral("Untitled Script"));
    w->AssignUntitledNumber();
    w->show();
}

bool OpenScriptWindow(const QString& path)
{
    auto* w = new TScriptWindow(path);
    if (!w->IsValid()) {
        // The destructor takes the failed window out of the list; the empty one its constructor
        // showed stays open.
        delete w;
        return false;
    }
    w->show();
    return true;
}
