/*
 * Runs the peak commands as a dialog followed by work: choose a file or options, then save, search
 * or fit, and report failures as alerts. A null path or result ends a command early, and each
 * dialog is deleted once its answer has been read. The fits go on to PresentFit, which turns the
 * result table into a linked window or a text file before the fitted list is released to the
 * caller. Volumes and plain lists share the structure file dialog but have separate writers.
 */
#include "peaks/ui/PeakCommands.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>
#include <memory>

#include "core/Alerts.h"
#include "core/RectConversions.h"
#include "core/Rounding.h"
#include "overlays/selections/TSelection.h"
#include "core/ui/DialogRunner.h"
#include "core/ui/SaveFileDialog.h"
#include "peaks/PeakFiles.h"
#include "peaks/PeakListFits.h"
#include "peaks/PeakSearch.h"
#include "peaks/ui/TPeakFindDialog.h"
#include "peaks/ui/TFitGaussianPeaksDialogs.h"
#include "plots/TTable.h"
#include "peaks/TPeakArray.h"
#include "peaks/TPeakList.h"
#include "stack/TImage3D.h"

QString AskPeakFileToOpen(const char* title, QWidget* parent)
{
    // The folder is read but not stored back after a choice. Without a stored value it is empty,
    // and Qt then starts in the current directory.
    const QString folder = QSettings().value(QStringLiteral("images/opendirectory")).toString();
    auto* dialog = new QFileDialog(parent, QString::fromLatin1(title), folder, QStringLiteral("Text Files (*)"));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    const bool accepted = RunModalDialog(dialog) == QDialog::Accepted && !dialog->selectedFiles().isEmpty();
    // The path is copied out before the dialog that holds the selection is deleted.
    const QString path = accepted ? dialog->selectedFiles().first() : QString();
    delete dialog;
    return path;
}

namespace peak_commands {

// The folder of structure and simulation files (home when none was stored).
QString SimulationFolder()
{
    // The result carries no added slash at its end; callers put one before the file name.
    const QString folder = QSettings().value(QStringLiteral("simulation/opendirectory")).toString();
    return folder.isEmpty() ? QDir::homePath() : folder;
}

// A save dialog without a parent; the chosen file, empty after Cancel. The
// chosen folder is not stored back.
QString AskPeakSavePath(const QString& title, const QString& start, const QString& filter, const QString& suffix)
{
    auto* dialog = new QFileDialog(nullptr, title, start, filter);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    // Qt appends the suffix when the typed name has none: with "txt", "run" comes back as
    // "run.txt".
    dialog->setDefaultSuffix(suffix);
    const bool accepted = RunModalDialog(dialog) == QDialog::Accepted && !dialog->selectedFiles().isEmpty();
    const QString path = accepted ? dialog->selectedFiles().first() : QString();
    delete dialog;
    return path;
}

} // namespace peak_commands

QString AskPeakStructureFileName()
{
    using namespace peak_commands;
    return AskPeakSavePath(QStringLiteral("Save File As"), SimulationFolder() + QStringLiteral("/untitled.at"),
                           QStringLiteral("Text Files (*.at)"), QStringLiteral("at"));
}

QString VolumePeaksTextFileProposal(const TImage3D& volume)
{
    if (!volume.GetFilePath().isEmpty()) {
        const QFileInfo source(volume.GetFilePath());
        // completeBaseName drops only the last extension: /data/scan.v2.tif gives
        // /data/scan.v2-Peaks3D.txt.
        return source.absolutePath() + QLatin1Char('/') + source.completeBaseName() + QStringLiteral("-Peaks3D.txt");
    }
    // A title is a name, not a path.
    QString name = volume.GetName();
    // A slash left in the title would be read as a folder: "cell/A" becomes "cell-A". The title
    // gets no extension here; the save dialog's default suffix supplies it.
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    return peak_commands::SimulationFolder() + QLatin1Char('/')
         + (name.isEmpty() ? QStringLiteral("Peaks3D.txt") : name);
}

void SavePeakListWithDialog(const TPeakList* list, int type)
{
    if (!list)
        return;
    QString path;
    // Type 0 means text; other values are treated as the structure file.
    const bool text = type == 0;
    if (text) {
        if (!AskSaveFileName("Save Peaks as Tab-Delimited Text File:", "Peaks.txt", &path, kFileTypeText))
            return;
    } else {
        path = AskPeakStructureFileName();
    }
    // Catches Cancel in the structure file dialog, which is reported by an empty path and not by a
    // false return.
    if (path.isEmpty())
        return;
    QString error;
    if (!list->SavePeaks(path, text ? 0 : 1, error))
        ShowAlert(error);
}

void SaveVolumePeaksWithDialog(TImage3D* volume, int type)
{
    // Both pointers are dereferenced below, the peak list by the writers, so this check has to
    // come before the dialog.
    if (!volume || !volume->GetPeakList())
        return;
    const bool text = type == 0;
    const QString path = text ? peak_commands::AskPeakSavePath(QStringLiteral("Save Peaks As"),
                                                               VolumePeaksTextFileProposal(*volume),
                                                               QStringLiteral("Text Files (*.txt)"),
                                                               QStringLiteral("txt"))
                              : AskPeakStructureFileName();
    if (path.isEmpty())
        return;
    QString error;
    const bool written = text ? WritePeak3DTextFile(*volume->GetPeakList(), path, error)
                              : WritePeak3DStructureFile(*volume->GetPeakList(), *volume, path, error);
    if (!written)
        ShowAlert(error);
}

TPeakList* FindPeaksWithDialog(TImage* image, const TIntRect* rect, QWidget* parent)
{
    if (!image)
        return nullptr;
    // The dialog works on this record through a pointer and the search reads it after the dialog
    // is gone, so it has to live outside the dialog.
    TPeakFindParameters record;
    auto* dialog = new TPeakFindDialog(image, &record, parent);
    const bool accepted = RunModalDialog(dialog) == QDialog::Accepted;
    delete dialog;
    if (!accepted)
        return nullptr;
    QString error;
    TPeakList* list = FindPeaks(image, record, rect, &error);
    // A null list has two meanings: with an error text the search failed and an alert says so;
    // with an empty one it ran and found nothing, which only goes to the log.
    if (!list) {
        if (!error.isEmpty())
            ShowAlert(error);
        else
            AppendLineToLog("No peaks found");
    }
    return list;
}

std::unique_ptr<TPeakArray> PeaksInSelection(const TPeakList* list, TObject* selection)
{
    // A null object, or one that is not a TSelection, gives a null cast and so ends at the last
    // return with the whole list. The list itself must not be null, since the outline branch
    // copies it.
    auto* s = dynamic_cast<TSelection*>(selection);
    if (s && (s->GetType() == TOvalSelection::kOvalKind || s->GetType() == TPolygonSelection::kPolygonKind)) {
        // Peaks outside the outline are removed from a copy, so the caller's list keeps them.
        // Membership is decided by the nearest pixel: a peak at (10.4, 7.6) is inside if pixel
        // (10, 8) is.
        TPeakList inside(*list);
        inside.KeepPeaksInSelection([s](double x, double y) { return s->ContainsPixel(RoundToInt(x), RoundToInt(y)); });
        return std::make_unique<TPeakArray>(&inside, nullptr);
    }
    if (s) {
        const TIntRect r = DoubleRectToIntRect(s->ObjectRect());
        return std::make_unique<TPeakArray>(list, &r);
    }
    return std::make_unique<TPeakArray>(list, nullptr);
}

bool HasPeakShapeFits() { return true; }

TTable* ShowFitResultTable(std::unique_ptr<TImage> table, const QString& title, const QStringList& columns)
{
    if (!table)
        return nullptr;
    // The table window takes over the image here; the unique_ptr is empty afterwards.
    auto* window = new TTable(table.release(), 80, 24);
    window->SetTitle(title);
    // Column titles count from 1 while the list counts from 0, so columns[0] goes to column 1.
    for (int c = 0; c < columns.size(); ++c)
        window->SetColumnTitle(c + 1, columns[c]);
    window->ShowAsResultWindow();
    return window;
}

void LinkPeakListWithTable(TPeakList* list, TTable* table, bool bothWays)
{
    if (!list || !table)
        return;
    // In each direction the listening side gets the code and is added to the other side's
    // listeners. This first pair lets the list follow the table; the second, only when bothWays is
    // set, lets the table follow the list.
    list->AddCommandCode('sRow');
    table->AddListener(list);
    if (!bothWays)
        return;
    list->AddListener(table);
    table->AddCommandCode('sRow');
}

namespace peak_commands {

// The fit's table shown (linked with the fitted list, row r being peak r - 1)
// or written as its record's output says.
void PresentFit(TPeakListFitResult& result, int output, int kind)
{
    if (!result.table)
        return;
    // An output value that is neither table nor file presents nothing, and the caller still gets
    // the fitted list.
    if (output == outputToTable) {
        // Kind is 0 for the single fit, 1 for the double fit and 2 for the double fit with equal
        // sigmas. Both double fits share titles here, but the file writer gets the exact kind.
        const bool single = kind == 0;
        TTable* table = ShowFitResultTable(std::move(result.table), single ? SingleFitTableTitle() : DoubleFitTableTitle(),
                                           single ? SingleFitColumnTitles() : DoubleFitColumnTitles());
        LinkPeakListWithTable(result.peaks.get(), table);
    } else if (output == outputToFile) {
        QString path;
        // Cancelling the save loses only the file: the fit stays valid and its list is still
        // returned.
        if (!AskSaveFileName("Save Fitted Peaks as", "Peaks.txt", &path, kFileTypeText) || path.isEmpty())
            return;
        QString message;
        if (!WriteFittedPeaksFile(path, *result.table, kind, &message))
            ShowAlert(message);
    }
}

} // namespace peak_commands

TPeakList* RunSingleGaussianPeakFit(TImage* image, TPeakList* list, QWidget* parent)
{
    if (!image || !list)
        return nullptr;
    // A reference to the shared settings, not a copy, so what the dialog writes is what the next
    // run starts from.
    TFitSingleGaussianPeaksRecord& record = FitSingleGaussianPeaksSettings();
    auto* dialog = new TFitSingleGaussianPeaksDialog(&record, parent);
    const bool accepted = RunModalDialog(dialog) == QDialog::Accepted;
    delete dialog;
    if (!accepted)
        return nullptr;
    TPeakListFitResult result = FitPeaksAsSingleGaussians(image, list, record);
    // Refused sizes are told; the list then comes back unfitted.
    if (!result.message.isEmpty())
        ShowAlert(result.message);
    if (!result.peaks)
        return nullptr;
    // Present before releasing: the table is linked through result.peaks, which is null after
    // release.
    peak_commands::PresentFit(result, record.output, 0);
    return result.peaks.release();
}

TPeakList* RunDoubleGaussianPeakFit(TImage* image, TPeakList* list, QWidget* parent, bool equalSigma)
{
    if (!image || !list)
        return nullptr;
    TFitDoubleGaussianPeaksRecord& record = FitDoubleGaussianPeaksSettings();
    auto* dialog = new TFitDoubleGaussianPeaksDialog(&record, parent);
    const bool accepted = RunModalDialog(dialog) == QDialog::Accepted;
    delete dialog;
    if (!accepted)
        return nullptr;
    // Either source can switch equal sigmas on, but neither can switch the other off. The stored
    // setting is not changed by the argument.
    equalSigma = equalSigma || record.equalSigma;
    TPeakListFitResult result = equalSigma ? FitPeaksAsDoubleGaussiansEqualSigma(image, list, record)
                                           : FitPeaksAsDoubleGaussians(image, list, record);
    if (!result.peaks) {
        // The fit's own reason, else word that no pair passed its fit.
        ShowAlert(result.message.isEmpty() ? QStringLiteral("No double peaks fitted") : result.message);
        return nullptr;
    }
    peak_commands::PresentFit(result, record.output, equalSigma ? 2 : 1);
    return result.peaks.release();
}
