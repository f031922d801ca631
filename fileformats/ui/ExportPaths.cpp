/*
 * Picks the folder an export starts in and runs the save dialog. Cancel and an empty selection
 * both come back as an empty string, so callers need a single isEmpty test.
 */
#include "fileformats/ui/ExportPaths.h"

#include "app/services/RecentFiles.h"
#include "core/DefaultFolder.h"
#include "core/ui/DialogRunner.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>
#include <memory>

namespace export_paths {

QString ExportStartFolder()
{
    std::unique_ptr<QSettings> settings(NewSettings());
    const QString stored = settings->value(QStringLiteral("images/opendirectory")).toString();
    // A stored folder that has since been removed fails isDir, and the default folder is used
    // instead.
    if (!stored.isEmpty() && QFileInfo(stored).isDir())
        return stored;
    return gDefaultImageFolder;
}

QString AskSavePath(QWidget* parent, const QString& title, const QString& proposed, const QString& filter,
                    const QString& suffix)
{
    auto dialog = std::make_unique<QFileDialog>(parent, title, proposed, filter);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // Qt appends this suffix only when the typed name has none.
    if (!suffix.isEmpty())
        dialog->setDefaultSuffix(suffix);
    dialog->selectFile(proposed);
    if (RunModalDialog(dialog.get()) != QDialog::Accepted)
        return QString();
    const QStringList files = dialog->selectedFiles();
    return files.isEmpty() ? QString() : files.first();
}

} // namespace export_paths
