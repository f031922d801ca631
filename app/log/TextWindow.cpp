/*
 * Holds one text document in an editor, from loading through changes to saving, printing and
 * closing. Whether it is modified depends on two flags, the window's fModified and the document's
 * own. closeEvent leaves the decision to ConfirmClose, which may lead through fileSave to the file
 * dialog; a cancel or a failed write on that way keeps the window open.
 */
#include "app/log/TextWindow.h"
#include "app/services/AppGlobals.h"
#include "app/services/RecentFiles.h"
#include "app/log/LogWindow.h"
#include "app/log/TextTail.h"
#include "app/window/WindowRegistry.h"
#include "core/Alerts.h"
#include "core/ui/DialogRunner.h"
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QSettings>
#include <QTextEdit>
#include <memory>

TTextWindow::TTextWindow(const QString& path) : fPath(path)
{
    fEditor = new QTextEdit(this);
    setCentralWidget(fEditor);
    if (!path.isEmpty()) {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            fEditor->setPlainText(QString::fromUtf8(f.read(64 * 1024 * 1024)));
        // Loading does not count as an edit, so a window just opened closes without a question.
        fEditor->document()->setModified(false);
    }
    SetTitle(path.isEmpty() ? QStringLiteral("Text Window") : QFileInfo(path).fileName());
    const QPoint at = PeekCascadePosition();
    setGeometry(at.x(), at.y(), 600, 300);
    SetupMenuCallBacks();
}

// Typing sets the document's flag, while callers of SetModified(true) set the window's; either one
// makes the text unsaved.
bool TTextWindow::IsModified() const { return fModified || fEditor->document()->isModified(); }

void TTextWindow::SetModified(bool modified)
{
    fModified = modified;
    // Only clearing reaches the document. Setting leaves its flag alone, and the Save menu item
    // looks at that flag, not at fModified.
    if (!modified)
        fEditor->document()->setModified(false);
}

void TTextWindow::on_actionFileMenuAboutToShow()
{
    TWindow::on_actionFileMenuAboutToShow();
    SetEnabled("actionSave", fEditor->document()->isModified() && !fEditor->document()->isEmpty());
    SetActionText("actionSave", QStringLiteral("Save \"") + windowTitle() + QStringLiteral("\"..."));
    // Without a path Save already asks for a file name, so a separate Save As is offered only once
    // there is one.
    SetEnabled("actionSave_As", !fPath.isEmpty());
    SetActionText("actionSave_As", QStringLiteral("Save As..."));
}

bool TTextWindow::fileSave()
{
    if (fPath.isEmpty())
        return fileSaveAs();
    // The document counts as saved only once the write succeeded.
    if (!WriteTextDocument(fEditor, fPath)) {
        ShowAlert(QStringLiteral("The text could not be written to ") + fPath);
        return false;
    }
    SetModified(false);
    return true;
}

bool TTextWindow::fileSaveAs()
{
    // The dialog starts in the folder kept in the settings, or in the home folder when none is
    // stored; the inner block frees the settings object before the dialog opens.
    QString folder;
    {
        std::unique_ptr<QSettings> s(NewSettings());
        folder = s->value(QStringLiteral("simulation/opendirectory")).toString();
    }
    if (folder.isEmpty())
        folder = QDir::homePath();
    auto dialog = std::make_unique<QFileDialog>(nullptr, QStringLiteral("Save as..."), folder + QStringLiteral("/untitled"),
                                                QStringLiteral("*.txt"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    if (RunModalDialog(dialog.get()) != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return false;
    // Set before fileSave, which returns here as long as the path is empty.
    fPath = dialog->selectedFiles().first();
    return fileSave();
}

void TTextWindow::filePrint()
{
    QPrinter printer(QPrinter::HighResolution);
    auto dialog = std::make_unique<QPrintDialog>(&printer, this);
    dialog->setWindowTitle(QStringLiteral("Print Document"));
    // Printing just the selection is offered only when there is one.
    if (fEditor->textCursor().hasSelection())
        dialog->setOption(QAbstractPrintDialog::PrintSelection);
    if (RunModalDialog(dialog.get()) != QDialog::Accepted)
        return;
    fEditor->print(&printer);
}

bool TTextWindow::ConfirmClose()
{
    // While Alt is down, a window that is not in front refuses to close before any question is
    // asked.
    if (IsAltKeyDown() && gFrontWindow != this)
        return false;
    if (!IsModified())
        return true;
    // Paths beginning with ":/" are Qt resources, which cannot be written, so edits to them are
    // dropped without asking.
    if (fPath.startsWith(QLatin1String(":/")))
        return true;
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Application"),
                    QStringLiteral("The document has been modified.\nDo you want to save your changes?"),
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
    switch (RunModalDialog(&box)) {
    // A cancelled file dialog or a failed write returns false here, and the window stays open with
    // its text.
    case QMessageBox::Save: return fileSave();
    case QMessageBox::Discard: SetModified(false); return true;
    default: return false;
    }
}

void TTextWindow::closeEvent(QCloseEvent* event)
{
    if (ConfirmClose()) {
        // A changed resource document arrives with its flags still set; clear them before it
        // closes.
        SetModified(false);
        event->accept();
    } else {
        event->ignore();
    }
}

void AppendToTextWindow(TTextWindow* window, const QString& text)
{
    if (!window)
        return;
    AppendTextAtEnd(window->Editor(), text);
    // Inserting text marks the document; this sets the window's own flag too.
    window->SetModified(true);
}
