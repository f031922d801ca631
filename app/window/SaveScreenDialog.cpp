#include "app/window/SaveScreenDialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QSettings>

#include "core/ui/DialogRunner.h"
#include "core/ui/QuestionDialogs.h"

QString AskSaveScreenPath(QWidget* parent, const QString& name, const char* folderKey)
{
    QString folder = QSettings().value(QLatin1String(folderKey)).toString();
    if (folder.isEmpty())
        folder = QDir::homePath();
    QFileDialog dialog(parent, QStringLiteral("Save Screen As"), folder + QLatin1Char('/') + name + ".png",
                       QStringLiteral("Image Files (*.tif *.png *.gif)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("png"));
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    if (RunModalDialog(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty() ||
        dialog.selectedFiles().first().isEmpty())
        return QString();
    const QString path = dialog.selectedFiles().first();
    if (QFileInfo::exists(path) && !AskReplaceFile(path))
        return QString();
    return path;
}

bool WriteScreenPicture(const QImage& picture, const QString& path, QString* error)
{
    const QByteArray suffix = QFileInfo(path).suffix().toLower().toLatin1();
    const QByteArray format = QImageWriter::supportedImageFormats().contains(suffix) ? suffix : QByteArray("png");
    QImageWriter writer(path, format);
    if (writer.write(picture))
        return true;
    if (error)
        *error = QStringLiteral("The picture could not be written to '%1': %2").arg(path, writer.errorString());
    return false;
}
