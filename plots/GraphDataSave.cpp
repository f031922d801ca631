#include "plots/GraphDataSave.h"

#include "core/Alerts.h"
#include "core/ui/SaveFileDialog.h"

#include <QDir>
#include <QSettings>

void SaveGraphDataAs(const std::function<bool(const QString& path, QString& error)>& write)
{
    QString folder = QSettings().value(QStringLiteral("images/opendirectory")).toString();
    if (folder.isEmpty())
        folder = QDir::homePath();
    const QString proposed = folder + QStringLiteral("/graph_data.txt");
    QString path;
    if (!AskSaveFileName("Save Graph Data as Text File:", proposed.toLocal8Bit().constData(), &path, kFileTypeText))
        return;
    QString error;
    if (!write(path, error))
        ShowAlert(error);
}
