/*
 * Save As runs in one pass: a dialog is built from a fixed format table, its answer becomes a
 * format number, the name is given that format's suffix, and only then is the file written. The
 * filter text is the link between dialog and table, since the chosen filter string is searched for
 * the format names. The image takes its new path, format and kind only after the write succeeded,
 * so a cancel or failure leaves them as they were.
 */
#include "fileformats/ui/SaveImageAs.h"

#include "app/services/RecentFiles.h"
#include "core/Alerts.h"
#include "core/DefaultFolder.h"
#include "core/ui/DialogRunner.h"
#include "core/ui/QuestionDialogs.h"
#include "fileformats/save/ImageWriters.h"
#include "image/TImage.h"
#include "stack/TSectionImage.h"
#include "stack/TStackImage.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>
#include <memory>

namespace {

// The order is the chooser's order. The texts are searched again in SaveFormatForChoice and, by
// single words, in fileSaveTypeChanged, so a renamed entry must be changed there too.
const TSaveFormatEntry kEntries[] = {
    {"16 Bit GrayScale TIFF", 4, "tif", 1}, {"8 Bit GrayScale TIFF", 3, "tif", 1},
    {"Floating Point TIFF", 5, "tif", 1},   {"MRC File", 7, "mrc", 5},
    {"EBN Binary File", 8, "ebn", 4},       {"Binary Floating Point", 2, "raw", 0},
    {"MAL Input File", 6, "dat", 0},        {"ASCII", 1, "txt", 0},
};

bool IsStackOrSection(const TImage& image)
{
    return dynamic_cast<const TStackImage*>(&image) || dynamic_cast<const TSectionImage*>(&image);
}

QString StartFolder()
{
    // The settings object is owned here and freed on each way out.
    std::unique_ptr<QSettings> settings(NewSettings());
    // Never the file-system root, nor a folder the file cannot go to (a
    // read-only share the image came from, a folder removed since).
    auto usable = [](const QString& folder) {
        const QFileInfo info(folder);
        return !folder.isEmpty() && !QDir(folder).isRoot() && info.isDir() && info.isWritable();
    };
    const QString stored = settings->value(QStringLiteral("images/opendirectory")).toString();
    if (usable(stored))
        return stored;
    if (usable(gDefaultImageFolder))
        return gDefaultImageFolder;
    // The last resort is returned without the usable() test.
    return QDir::homePath();
}

} // namespace

QList<TSaveFormatEntry> SaveFormatEntries(const TImage& image)
{
    QList<TSaveFormatEntry> list;
    // For such a transform only formats 5, 7 and 2 remain. The present table already yields them
    // in that order; the sort keeps it so if the table is rearranged.
    const bool transformOfReal = image.IsTransformOfReal();
    for (const TSaveFormatEntry& e : kEntries)
        if (!transformOfReal || e.format == 5 || e.format == 7 || e.format == 2)
            list << e;
    if (transformOfReal) // "Floating Point TIFF", "MRC File", "Binary Floating Point"
        std::stable_sort(list.begin(), list.end(), [](const TSaveFormatEntry& a, const TSaveFormatEntry& b) {
            auto rank = [](int f) { return f == 5 ? 0 : f == 7 ? 1 : 2; };
            return rank(a.format) < rank(b.format);
        });
    return list;
}

// The pointer leads into the static table, so it stays valid and must not be freed. An unknown
// number, 0 included, gives null.
const TSaveFormatEntry* SaveFormatEntry(int format)
{
    for (const TSaveFormatEntry& e : kEntries)
        if (e.format == format)
            return &e;
    return nullptr;
}

QString SaveFormatFilter(const TSaveFormatEntry& entry)
{
    // The chooser's text with the files of its kind, so the folder shows them.
    const QString suffix = QLatin1String(entry.suffix);
    QString patterns = QStringLiteral("*.") + suffix;
    // Both spellings are listed because PathForSaveFormat leaves a ".tiff" name as it is.
    if (suffix == QLatin1String("tif"))
        patterns += QStringLiteral(" *.tiff");
    return QStringLiteral("%1 (%2)").arg(QLatin1String(entry.name), patterns);
}

// A suffix containing raw or wav outranks the filter: "MRC File (*.mrc)" with "a.raw" gives 2, not
// 7. Otherwise the filter text decides, and 0 means that nothing matched.
int SaveFormatForChoice(const QString& filter, const QString& suffix)
{
    auto has = [&](const char* w) { return filter.contains(QLatin1String(w), Qt::CaseInsensitive); };
    if (has("Binary Floating Point") || suffix.contains(QLatin1String("raw"), Qt::CaseInsensitive)
        || suffix.contains(QLatin1String("wav"), Qt::CaseInsensitive))
        return 2;
    if (has("ASCII")) return 1;
    if (has("16 Bit GrayScale TIFF")) return 4;
    if (has("8 Bit GrayScale TIFF")) return 3;
    if (has("Floating Point TIFF")) return 5;
    if (has("MRC File")) return 7;
    if (has("EBN Binary File")) return 8;
    if (has("MAL Input File")) return 6;
    return 0;
}

QString PathForSaveFormat(const QString& path, int format)
{
    const TSaveFormatEntry* e = SaveFormatEntry(format);
    if (!e)
        return path;
    const QFileInfo info(path);
    // The test is "contains" and case-sensitive: for "tif", "a.tiff" stays, while "a.TIF" becomes
    // "a.tif".
    if (info.suffix().contains(QLatin1String(e->suffix)))
        return path;
    QString name = info.fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot at position 0 starts a hidden file's name and is kept: ".scan" becomes ".scan.tif".
    // Otherwise only the last suffix goes, so "a.b.png" becomes "a.b.tif".
    if (dot > 0)
        name.truncate(dot);
    return info.dir().filePath(name + QLatin1Char('.') + QLatin1String(e->suffix));
}

QFileDialog* BuildSaveImageAsDialog(const TImage& image)
{
    const QString name = image.GetName().isEmpty() ? QStringLiteral("untitled") : image.GetName();
    auto* dialog = new QFileDialog(nullptr, QStringLiteral("Save Image As"), StartFolder() + QLatin1Char('/') + name,
                                   QString());
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setViewMode(QFileDialog::Detail);
    // The name may still change its suffix: the overwrite question comes after that.
    dialog->setOption(QFileDialog::DontConfirmOverwrite, true);
    QStringList filters;
    for (const TSaveFormatEntry& e : SaveFormatEntries(image))
        filters << SaveFormatFilter(e);
    dialog->setNameFilters(filters);
    // Default suffix and preselected filter must agree: mrc with format 7, tif with format 5. Both
    // formats are also in the short list for transforms, so the filter to select is there for each
    // image.
    const bool stackLike = IsStackOrSection(image);
    dialog->setDefaultSuffix(stackLike ? QStringLiteral("mrc") : QStringLiteral("tif"));
    dialog->setLabelText(QFileDialog::FileType, QStringLiteral("Image Format"));
    dialog->selectNameFilter(SaveFormatFilter(*SaveFormatEntry(stackLike ? 7 : 5)));
    dialog->selectFile(name);
    QObject::connect(dialog, &QFileDialog::filterSelected, dialog,
                     [dialog](const QString& filter) { fileSaveTypeChanged(dialog, filter); });
    return dialog;
}

void fileSaveTypeChanged(QFileDialog* dialog, const QString& filter)
{
    if (!dialog)
        return;
    const QStringList files = dialog->selectedFiles();
    if (files.isEmpty() || files.first().isEmpty())
        return;
    // The first match wins, so EBN must stand before Binary: "EBN Binary File (*.ebn)" contains
    // both words and would otherwise get raw.
    static const struct {
        const char* type;
        const char* suffix;
    } kTypes[] = {{"TIFF", "tif"}, {"MRC", "mrc"}, {"EBN", "ebn"}, {"Binary", "raw"}, {"MAL", "dat"}, {"ASCII", "txt"}};
    for (const auto& t : kTypes)
        if (filter.contains(QLatin1String(t.type), Qt::CaseInsensitive)) {
            const QString suffix = QLatin1String(t.suffix);
            if (!QFileInfo(files.first()).suffix().contains(suffix, Qt::CaseInsensitive)) {
                // QFileDialog adds the default suffix to a name typed without one, so this takes
                // effect without touching the text.
                dialog->setDefaultSuffix(suffix);
                dialog->update();
            }
            return;
        }
}

bool SaveImageAs(TImage& image)
{
    std::unique_ptr<QFileDialog> dialog(BuildSaveImageAsDialog(image));
    if (RunModalDialog(dialog.get()) != QDialog::Accepted)
        return false;
    const QStringList files = dialog->selectedFiles();
    if (files.isEmpty() || files.first().isEmpty())
        return false;
    const QString chosen = files.first();
    // The suffix is passed along with the filter because it can override it.
    const int format = SaveFormatForChoice(dialog->selectedNameFilter(), QFileInfo(chosen).suffix());
    if (format == 0) {
        ShowAlert(QStringLiteral("No save format was chosen for %1").arg(QFileInfo(chosen).fileName()));
        return false;
    }
    // The path is settled before the existence test, so the question is about the file that will
    // really be written: "a.png" saved as MRC asks about "a.mrc".
    const QString path = PathForSaveFormat(chosen, format);
    if (QFileInfo::exists(path) && !AskReplaceFile(path))
        return false;
    if (!image.WriteFile(path, format, false))
        return false; // the writer told the user; the image keeps its file
    image.SetFilePath(path);
    image.SetSaveFormat(format);
    // The lookup cannot give null here: 0 was turned away above, and each other number
    // SaveFormatForChoice returns is in the table.
    image.SetFileKind(SaveFormatEntry(format)->fileKind);
    return true;
}

// A null image is ignored, and the result is dropped, so a caller that must know whether the file
// was written needs SaveImageAs.
void SaveImageAsWithDialog(TImage* image)
{
    if (image)
        SaveImageAs(*image);
}
