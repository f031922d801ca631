// The script window's files: reading, saving, printing, PDF export and the
// closing rules with their save question.
#include "app/services/AppGlobals.h"
#include "app/services/RecentFiles.h"
#include "app/window/DocumentOpeners.h"
#include "core/Alerts.h"
#include "core/ui/DialogRunner.h"
#include "script/ui/ScriptRun.h"
#include "script/ui/TScriptWindow.h"
#include "script/ui/TTextEdit.h"
#include "script/ui/TextDocumentFiles.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPrinter>
#include <QSettings>
#include <QTextDocument>
#include <QTextDocumentWriter>
#include <memory>

namespace {
QString StoredScriptFolder(const char* key)
{
    // The unique_ptr owns the settings object and deletes it on return. A key that was never
    // stored gives an empty string.
    std::unique_ptr<QSettings> s(NewSettings());
    return s->value(QLatin1String(key)).toString();
}

// Writes the document by the file's suffix: the writer's own formats for
// ".txt", ".htm", ".html" and ".odt"; any other name but ".rtf" is a script
// and is written as plain UTF-8 text, so no character is lost.
bool WriteScriptDocument(QTextDocument* doc, const QString& path, QString* error)
{
    // Just the part after the last dot counts, in lower case: "Demo.v2.TXT" gives "txt".
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("rtf")) {
        *error = QStringLiteral("Rich text (.rtf) cannot be written; use Save As to save the script as text.");
        return false;
    }
    const bool known = suffix == QLatin1String("txt") || suffix == QLatin1String("htm") ||
                       suffix == QLatin1String("html") || suffix == QLatin1String("odt");
    // An empty format lets the writer choose by suffix. The others must name "plaintext", because
    // for "demo.s" the writer would find no format it knows and the write would fail.
    QTextDocumentWriter writer(path, known ? QByteArray() : QByteArray("plaintext"));
    if (!writer.write(doc)) {
        *error = QStringLiteral("The script could not be written to ") + QDir::toNativeSeparators(path);
        return false;
    }
    return true;
}
} // namespace

// The text and the path are replaced after the read has succeeded, so on false the window keeps
// its old text, name and modified state.
bool TScriptWindow::LoadFile(const QString& path)
{
    QString text;
    if (!ReadFileAsPlainText(path, &text))
        return false;
    fEditor->setPlainText(text);
    fEditor->document()->setModified(false);
    SetCurrentFileName(path);
    return true;
}

// Binds the window to a path and declares its text unmodified, so the text must already match the
// file. An empty path stands for a script without a file, which sends fileSave on to Save As.
void TScriptWindow::SetCurrentFileName(const QString& path)
{
    fFilePath = path;
    fEditor->document()->setModified(false);
    SetTitle(path.isEmpty() ? QStringLiteral("untitled.txt") : QFileInfo(path).fileName());
    MarkModified(false);
}

bool TScriptWindow::fileSave()
{
    if (fFilePath.isEmpty())
        return fileSaveAs();
    QString error;
    // A failed write leaves the document marked as modified, so MaybeSave still asks about it, and
    // a close waiting for this save is refused.
    if (!WriteScriptDocument(fEditor->document(), fFilePath, &error)) {
        ShowAlert(error);
        return false;
    }
    fEditor->document()->setModified(false);
    SetTitle(windowTitle());
    return true;
}

bool TScriptWindow::fileSaveAs()
{
    const QString folder = StoredScriptFolder("images/opendirectory");
    QString name = AskSaveTextFileName(this, QStringLiteral("Save as..."),
                                       folder + QLatin1Char('/') + windowTitle() + QStringLiteral(".txt"),
                                       QStringLiteral("Text files (*.txt)"));
    // Cancel ends here, before the settings or the document are touched.
    if (name.isEmpty())
        return false;
    {
        // The folder is remembered before the write is tried, so it is kept even when the write
        // fails. fileOpen starts from the same key.
        std::unique_ptr<QSettings> s(NewSettings());
        s->setValue(QStringLiteral("images/opendirectory"), QFileInfo(name).absolutePath());
    }
    // "demo" becomes "demo.txt", while "demo.TXT" stays as it is because the test ignores case.
    if (!name.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive))
        name += QStringLiteral(".txt");
    // The new name is taken, and the text counts as saved, only once written.
    QString error;
    if (!WriteScriptDocument(fEditor->document(), name, &error)) {
        ShowAlert(error);
        return false;
    }
    SetCurrentFileName(name);
    return true;
}

void TScriptWindow::fileNew() { (new TScriptWindow)->show(); }

void TScriptWindow::fileOpen()
{
    auto dialog = std::make_unique<QFileDialog>(this, QStringLiteral("Open Script File..."),
                                                StoredScriptFolder("images/opendirectory"),
                                                QStringLiteral("Script Files (*.txt *.s *.rtf)"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    gFileDialogOpen = true;
    const int result = RunModalDialog(dialog.get());
    gFileDialogOpen = false;
    // The chosen file gets a window of its own; the script in this window is left alone.
    if (result == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
        (new TScriptWindow(dialog->selectedFiles().first()))->show();
}

void TScriptWindow::filePrint() { PrintTextEdit(fEditor, this); }
void TScriptWindow::filePrintPreview() { PreviewTextEdit(this); }
void TScriptWindow::printPreview(QPrinter* printer) { fEditor->print(printer); }
void TScriptWindow::filePrintPdf() { ExportTextEditPdf(fEditor, this); }

// ---- closing

bool TScriptWindow::MaybeSave()
{
    // True means that closing may go on. Paths that start with ":/" are Qt resources, which are
    // read-only, so there is no file to save back to and no question is put.
    if (!fEditor->document()->isModified() || fFilePath.startsWith(QLatin1String(":/")))
        return true;
    QMessageBox box(QMessageBox::Warning, QString(),
                    QStringLiteral("The script document '") + windowTitle() +
                        QStringLiteral("'\nhas been modified.\nDo you want to save your changes?"),
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
    box.setIconPixmap(QPixmap(QStringLiteral(":/Images/Quorel48.png")));
    // Escape counts as Cancel and ends in the default branch, which keeps the window open.
    box.setEscapeButton(QMessageBox::Cancel);
    switch (RunModalDialog(&box)) {
    // The save's own result decides: a cancelled Save As or a failed write gives false, and the
    // window stays.
    case QMessageBox::Save: return fileSave();
    // Clearing the flag lets a second call pass without asking again, as when ConfirmClose is
    // followed by closeEvent.
    case QMessageBox::Discard: fEditor->document()->setModified(false); return true;
    default: return false;
    }
}

bool TScriptWindow::ConfirmClose() { return MaybeSave(); }

// Alt and Shift close more than one window, yet every modified script is
// asked about first: a changed script is never thrown away unasked.
void TScriptWindow::closeEvent(QCloseEvent* event)
{
    // A close that is put off is refused before the save question and before other windows are
    // closed.
    if (IsWindowClosePutOff(this)) {
        event->ignore();
        return;
    }
    if (!IsAltKeyDown() && fShiftHeld) {
        // Closing a window can change the live list, so the loop walks a copy and looks each
        // window up again before using its pointer. The copy holds this window too, hence the test
        // against it.
        const QList<TScriptWindow*> others = Windows();
        for (TScriptWindow* w : others)
            if (w != this && Windows().contains(w))
                w->close();
    }
    // This window asks for itself last, and a refusal by one of the others does not hold it back.
    if (MaybeSave())
        event->accept();
    else
        event->ignore();
}

void TScriptWindow::doCommandClose()
{
    if (fAltHeld || IsAltKeyDown()) {
        const QList<TScriptWindow*> all = Windows();
        for (TScriptWindow* w : all)
            if (Windows().contains(w))
                w->close();
        // This window was in the list as well and may already be closed, so nothing of it is used
        // after the loop.
        return;
    }
    close();
}
