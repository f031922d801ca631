/*
 * Works out where a save dialog opens and what it offers, then shows it and hands back the chosen
 * path. PrepareSaveFileDialog makes the decisions as plain data, BuildSaveFileDialog turns them
 * into a QFileDialog, and AskSaveFileName runs that dialog and reads the result. A recognised
 * suffix in the suggested name outranks the type the caller passes.
 */
#include "core/ui/SaveFileDialog.h"
#include "core/DefaultFolder.h"
#include "core/ui/DialogRunner.h"
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <memory>

TSaveFileSetup PrepareSaveFileDialog(const QString& defaultName, std::uint32_t type)
{
    TSaveFileSetup s;
    // The tests below look for a substring, so "scan.TIFF" counts as TIFF through "tif". A name
    // without a suffix, or one like "cell.cif" that matches no test, falls back to the caller's
    // type.
    const QString suffix = QFileInfo(defaultName).suffix();
    auto has = [&](const char* t) { return suffix.contains(QLatin1String(t), Qt::CaseInsensitive); };
    if (has("at") || has("lay") || has("xyz"))
        s.type = kFileTypeStructure;
    else if (has("tif"))
        s.type = kFileTypeTIFF;
    else if (has("mrc"))
        s.type = kFileTypeMRC;
    else if (has("txt"))
        s.type = kFileTypeText;
    else
        s.type = type;

    // A name with a slash is used as a path as it stands; the default folders below apply to bare
    // names.
    if (defaultName.contains(QLatin1Char('/'))) {
        s.startPath = defaultName;
    } else {
        QString folder = gDefaultImageFolder;
        if (s.type == kFileTypeStructure) {
            const QString simPath = CurrentSimulationDocumentPath();
            if (!simPath.isEmpty())
                folder = QFileInfo(simPath).absolutePath();
        }
        s.startPath = folder + QLatin1Char('/') + (defaultName.isEmpty() ? QStringLiteral("untitled") : defaultName);
    }
    // A folder the user cannot write to (a read-only share, a deleted
    // folder) would only fail at the write: start at home instead.
    const QFileInfo start(s.startPath);
    const QFileInfo folder(start.absolutePath());
    // The file name survives the change of folder: "/gone/a.mrc" becomes "a.mrc" in the home
    // folder.
    if (!folder.isDir() || !folder.isWritable())
        s.startPath = QDir::homePath() + QLatin1Char('/') + start.fileName();

    switch (s.type) {
    case kFileTypeBinary: s.filter = QStringLiteral("Image Files (*)"); s.defaultSuffix = QStringLiteral("raw"); break;
    case kFileTypeMRC: s.filter = QStringLiteral("Image Files (*.mrc)"); s.defaultSuffix = QStringLiteral("mrc"); break;
    case kFileTypeStructure: s.filter = QStringLiteral("Text Files (*.at *.lay *.xyz)"); s.defaultSuffix = QStringLiteral("at"); break;
    case kFileTypeText: s.filter = QStringLiteral("Text Files (*.txt)"); s.defaultSuffix = QStringLiteral("txt"); break;
    case kFileTypeTIFF: s.filter = QStringLiteral("Image Files (*.tif)"); s.defaultSuffix = QStringLiteral("tif"); break;
    case kFileTypeCIF: s.filter = QStringLiteral("CIF Files (*.cif)"); s.defaultSuffix = QStringLiteral("cif"); break;
    // Any other type leaves filter and suffix empty, and BuildSaveFileDialog then sets no default
    // suffix.
    default: break;
    }
    return s;
}

QFileDialog* BuildSaveFileDialog(const char* prompt, const char* defaultName, std::uint32_t type)
{
    const TSaveFileSetup s = PrepareSaveFileDialog(QString::fromUtf8(defaultName ? defaultName : ""), type);
    // Created without a parent, so nothing but the caller will delete it.
    auto* dialog = new QFileDialog(nullptr, QString::fromUtf8(prompt ? prompt : ""), s.startPath, s.filter);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    if (!s.defaultSuffix.isEmpty())
        dialog->setDefaultSuffix(s.defaultSuffix);
    return dialog;
}

// On a cancelled dialog or an empty choice the result is false and *path keeps its old value. path
// may be null.
bool AskSaveFileName(const char* prompt, const char* defaultName, QString* path, std::uint32_t type)
{
    std::unique_ptr<QFileDialog> dialog(BuildSaveFileDialog(prompt, defaultName, type));
    if (RunModalDialog(dialog.get()) != QDialog::Accepted)
        return false;
    const QStringList files = dialog->selectedFiles();
    if (files.isEmpty() || files.first().isEmpty())
        return false;
    if (path)
        *path = files.first();
    return true;
}

bool AskSaveStructureFileName(const char* prompt, const char* defaultName, QString* path)
{
    return AskSaveFileName(prompt, defaultName, path, kFileTypeStructure);
}
