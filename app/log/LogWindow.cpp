/*
 * Shows and saves the program's messages in one window reached through gLogWindow, which the
 * constructor sets and the destructor clears. Messages pass from LogHandler to Append and on to
 * the end of the editor's text. Saving without a path goes from fileSave to fileSaveAs and back
 * once a file is chosen. WriteTextDocument does the writing and serves the text document window as
 * well.
 */
#include "app/log/LogWindow.h"
#include "app/log/TextTail.h"
#include "app/services/AppGlobals.h"
#include "app/floating/ToolWindow.h"
#include "app/window/MenuBarWidth.h"
#include "app/window/WindowsMenus.h"
#include "core/Alerts.h"
#include "core/ui/DialogRunner.h"
#include <QBuffer>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QSaveFile>
#include <QScrollBar>
#include <QTextDocumentWriter>
#include <QTextEdit>
#include <memory>

TLogWindow::TLogWindow()
{
    fEditor = new QTextEdit(this);
    setCentralWidget(fEditor);
    fEditor->setFont(QFont(QStringLiteral("Courier"), 10));
    fEditor->setTabStopDistance(40);
    SetKind('logW');
    // Sits 2 pixels right of the tool window while that is near the left edge: at x 0 and 150 wide
    // its right() is 149, below 300, so x becomes 151. With the tool window further right, 156
    // stays.
    int x = 156;
    if (gToolWindow) {
        const QRect g = gToolWindow->geometry();
        if (g.right() < 2 * g.width())
            x = g.right() + 2;
    }
    setGeometry(x, 30, 800, 100);
    gLogWindow = this;
    SetupMenuCallBacks();
    // The log is one line of text high but carries the whole menu bar: keep every title in view.
    KeepMenuTitlesInView(*this);
    SetTitle(QStringLiteral("Log Window"));
    UpdateWindowsMenus(this);
}

TLogWindow::~TLogWindow()
{
    StopListening();
    // Clears the pointer only if it still names this window, so destroying another instance does
    // no harm to it.
    if (gLogWindow == this)
        gLogWindow = nullptr;
}

void TLogWindow::Append(const QString& text)
{
    AppendTextAtEnd(fEditor, text);
}

// Outside of quitting the log refuses to close, so messages keep a place to go.
bool TLogWindow::ConfirmClose() { return gQuitInProgress; }

void TLogWindow::closeEvent(QCloseEvent* event) { AcceptCloseOnlyWhileQuitting(event); }

void TLogWindow::on_actionFileMenuAboutToShow()
{
    // The base handler runs first, so the states and texts set here have the last word.
    TWindow::on_actionFileMenuAboutToShow();
    SetEnabled("actionClose", false);
    SetEnabled("actionSave", fEditor->document()->isModified() && !fEditor->document()->isEmpty());
    SetActionText("actionSave", QStringLiteral("Save \"") + windowTitle() + QStringLiteral("\"..."));
    SetEnabled("actionSave_As", !fPath.isEmpty());
    SetActionText("actionSave_As", QStringLiteral("Save As..."));
}

// The suffix is what follows the last dot: "notes" is written as notes.txt, "notes.HTML" as HTML,
// and "log.v2" as plain text under its own name. Only the local target gains ".txt"; the caller's
// path stays as it was.
bool WriteTextDocument(QTextEdit* editor, const QString& path)
{
    QString target = path;
    if (QFileInfo(target).suffix().isEmpty())
        target += QStringLiteral(".txt");
    // The suffix picks the document format the toolkit can write; any other
    // name gets the plain text.
    const QString suffix = QFileInfo(target).suffix().toLower();
    QByteArray format;
    if (suffix == QLatin1String("html") || suffix == QLatin1String("htm"))
        format = "HTML";
    else if (suffix == QLatin1String("odt"))
        format = "ODF";
    else if (suffix == QLatin1String("md"))
        format = "markdown";
    // The whole content is built in memory before the file is opened, so a failed conversion
    // leaves the disk untouched.
    QByteArray bytes;
    if (format.isEmpty()) {
        bytes = editor->toPlainText().toUtf8();
    } else {
        // The writer may close its device, which a save file must not be.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QTextDocumentWriter writer(&buffer, format);
        if (!writer.write(editor->document()))
            return false;
    }
    // QSaveFile replaces an existing file only at commit(), which also reports an earlier write
    // error; after a failure the old file is still there.
    QSaveFile file(target);
    // Text mode is for plain text only, since newline translation could damage the zipped bytes of
    // an ODF file.
    if (!file.open(format.isEmpty() ? QIODevice::WriteOnly | QIODevice::Text : QIODevice::WriteOnly))
        return false;
    file.write(bytes);
    return file.commit();
}

bool TLogWindow::fileSave()
{
    if (fPath.isEmpty())
        return fileSaveAs();
    // Marked saved only once the text is on disk.
    if (!WriteTextDocument(fEditor, fPath)) {
        ShowAlert(QStringLiteral("The log could not be written to ") + fPath);
        return false;
    }
    // The document and the window each keep a modified flag, and both have to be cleared.
    fEditor->document()->setModified(false);
    SetModified(false);
    return true;
}

bool TLogWindow::fileSaveAs()
{
    auto dialog = std::make_unique<QFileDialog>(nullptr, QStringLiteral("Save as..."), QStringLiteral("Log.txt"),
                                                QStringLiteral("*.txt"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    if (RunModalDialog(dialog.get()) != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return false;
    // Must be set before fileSave, which would otherwise find no path and open the dialog again.
    fPath = dialog->selectedFiles().first();
    return fileSave();
}

void TLogWindow::doCommandClear()
{
    fEditor->clear();
    fEditor->viewport()->update();
}

namespace {
void LogHandler(const QString& text)
{
    // The handler stays installed after the window is gone; text arriving then is dropped.
    if (gLogWindow)
        gLogWindow->Append(text);
}
}

void ShowLogWindow()
{
    if (!gLogWindow) {
        // The constructor stores the new window in gLogWindow, which the calls below rely on.
        new TLogWindow;
        SetLogHandler(&LogHandler);
    }
    gLogWindow->show();
    gLogWindow->raise();
    UpdateWindowsMenus(gLogWindow);
}

void EmptyLogWindow(bool saveFirst)
{
    if (!gLogWindow)
        return;
    if (saveFirst)
        gLogWindow->doCommandSave();
    gLogWindow->doCommandClear();
}
