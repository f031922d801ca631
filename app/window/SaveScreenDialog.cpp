/*
 * Asks for a picture's path and writes the picture in two separate steps, so the caller decides
 * what happens between them. An empty path means that nothing may be written.
 */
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
    TSaveScreenAsk ask;
    ask.name = name;
    return AskSaveScreenPath(parent, ask, folderKey);
}

QString AskSaveScreenPath(QWidget* parent, const TSaveScreenAsk& ask, const char* folderKey)
{
    QString folder = QSettings().value(QLatin1String(folderKey)).toString();
    if (folder.isEmpty())
        folder = QDir::homePath();
    QFileDialog dialog(parent, ask.caption, folder + QLatin1Char('/') + ask.name + ".png", ask.filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("png"));
    // The dialog's own overwrite question is off because the name can still change below;
    // AskReplaceFile then asks about the final one.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    if (RunModalDialog(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty() ||
        dialog.selectedFiles().first().isEmpty())
        return QString();
    // With pngName set, "map.v2.tif" becomes "map.v2.png": completeBaseName drops only the last
    // suffix.
    QString path = dialog.selectedFiles().first();
    // PNG data under another format's name would not open as that format.
    if (const QFileInfo chosen(path); ask.pngName && !chosen.suffix().contains(QLatin1String("png")))
        path = chosen.path() + QLatin1Char('/') + chosen.completeBaseName() + QStringLiteral(".png");
    if (QFileInfo::exists(path) && !AskReplaceFile(path))
        return QString();
    return path;
}

bool WriteScreenPicture(const QImage& picture, const QString& path, QString* error)
{
    // Lower case makes "TIF" match the writer's "tif". For "shot.xyz" the file keeps its name and
    // receives PNG data.
    const QByteArray suffix = QFileInfo(path).suffix().toLower().toLatin1();
    const QByteArray format = QImageWriter::supportedImageFormats().contains(suffix) ? suffix : QByteArray("png");
    QImageWriter writer(path, format);
    if (writer.write(picture))
        return true;
    if (error)
        *error = QStringLiteral("The picture could not be written to '%1': %2").arg(path, writer.errorString());
    return false;
}
