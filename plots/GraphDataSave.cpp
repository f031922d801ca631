/*
 * Asks for a target path and leaves the writing to the caller's function, so plots with different
 * data can share one dialog. Cancelling, or accepting without a file name, returns before write is
 * called. When write returns false, the text it left in error is shown as an alert.
 */
#include "plots/GraphDataSave.h"

#include "core/Alerts.h"
#include "core/ui/DialogRunner.h"
#include "core/ui/SaveFileDialog.h"

#include <QDir>
#include <QFileDialog>
#include <QSettings>
#include <memory>

void SaveGraphDataAs(const std::function<bool(const QString& path, QString& error)>& write)
{
    // The stored folder is only read here; choosing another one doesn't change the setting.
    QString folder = QSettings().value(QStringLiteral("images/opendirectory")).toString();
    if (folder.isEmpty())
        folder = QDir::homePath();
    const QString proposed = folder + QStringLiteral("/graph_data.txt");
    std::unique_ptr<QFileDialog> dialog(
        BuildSaveFileDialog("Save Graph Data as Text File:", proposed.toLocal8Bit().constData(), kFileTypeText));
    // The plot's own filter text; the other text saves keep the shared one.
    dialog->setNameFilter(QStringLiteral("Text (*.txt)"));
    if (RunModalDialog(dialog.get()) != QDialog::Accepted)
        return;
    const QStringList files = dialog->selectedFiles();
    if (files.isEmpty() || files.first().isEmpty())
        return;
    QString error;
    if (!write(files.first(), error))
        ShowAlert(error);
}
