/*
 * Asks for an image file and passes the choice to the opener, or returns just the path for a
 * series. The dialogs start in the remembered folder, and a successful choice updates it. Cancel
 * ends each path early with an empty string or a null pointer.
 */
#include "fileformats/ui/OpenImageFileDialog.h"
#include "app/services/AppGlobals.h"
#include "app/services/RecentFiles.h"
#include "core/ui/DialogRunner.h"
#include "fileformats/open/OpenImageFile.h"
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QSettings>
#include <memory>

QString AskImageFileName(const QString& title, const QString& folder, const QString& filter)
{
    auto dialog = std::make_unique<QFileDialog>(nullptr, title, folder, filter);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    // The flag must enclose exactly the modal run, since other code can execute in the dialog's
    // event loop meanwhile.
    gFileDialogOpen = true;
    const int result = RunModalDialog(dialog.get());
    gFileDialogOpen = false;
    const QStringList files = dialog->selectedFiles();
    // The result is tested as well as the list, because a cancelled dialog may still report a
    // selection.
    if (result != QDialog::Accepted || files.isEmpty())
        return QString();
    return files.first();
}

QString AskSeriesFirstFile(const QString& folder, const QString& filter)
{
    QString start = folder;
    if (start.isEmpty()) {
        std::unique_ptr<QSettings> settings(NewSettings());
        start = settings->value(QStringLiteral("images/opendirectory")).toString();
    }
    const QString path = AskImageFileName(QStringLiteral("Open Image File"), start, filter);
    if (!path.isEmpty())
        RememberImageFolder(path);
    return path;
}

TImage* OpenImageFileWithDialog(int)
{
    std::unique_ptr<QSettings> settings(NewSettings());
    const QString folder = settings->value(QStringLiteral("images/opendirectory")).toString();
    settings.reset();
    const QString path = AskImageFileName(
        QStringLiteral("Open Image File"), folder,
        QStringLiteral("Image Files (*.dat *.ebn *.tif *.tiff *.mrc *.dm3 *.dm4 *.raw *.ser *.wav *.bin)"));
    if (path.isEmpty())
        return nullptr;
    // Opening the file once beforehand lets the user see the system's own reason for a failure.
    QFile probe(path);
    if (!probe.open(QIODevice::ReadOnly)) {
        QMessageBox box(QMessageBox::Information, QStringLiteral("Unable to open file"), probe.errorString(),
                        QMessageBox::Ok);
        RunModalDialog(&box);
        return nullptr;
    }
    probe.close();
    // Reached only after the file could be opened, so an unreadable choice leaves the remembered
    // folder unchanged.
    RememberImageFolder(path);
    return OpenImageFile(path);
}

TImage* ChooseAndOpenImageFile() { return OpenImageFileWithDialog(1); }
