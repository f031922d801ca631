/*
 * Runs the command in two steps: a dialog function fills a fresh TIERecord, and the accepted
 * record is then read, aligned and shown in a window. The dialog step goes through the function
 * pointer gRunner, with the two stack builder dialogs as the fallback while it is null. The
 * alignment step takes any filled record, so it can also run without the dialogs.
 */
#include "analysis/ui/alignment/ImageSeriesAlignmentCommand.h"

#include <QPushButton>

#include "analysis/alignment/ImageSeriesReading.h"
#include "analysis/ui/alignment/TAlignedImagesWindow.h"
#include "core/Alerts.h"
#include "core/ui/DialogRunner.h"
#include "fileformats/open/TIERecord.h"
#include "image/TImage.h"
#include "imagewindow/dialogs/TRunAlignImageStackDialog.h"
#include "imagewindow/dialogs/TRunCreateImageStackDialog.h"

namespace image_series_alignment_command {

// The series as the stack builder's dialog names it, then the alignment
// options of the stack alignment.
bool RunSeriesAndOptionDialogs(TIERecord& record, QWidget* parent)
{
    {
        // The inner block destroys the series dialog before the options dialog is built on the
        // same record. The button is found by its caption, so the relabelling depends on that
        // exact text.
        TRunCreateImageStackDialog series(&record, parent);
        series.setWindowTitle(QStringLiteral("Align Image Series"));
        for (QPushButton* b : series.findChildren<QPushButton*>())
            if (b->text() == QLatin1String("Create Stack"))
                b->setText(QStringLiteral("Next..."));
        if (RunModalDialog(&series) != QDialog::Accepted)
            return false;
    }
    TRunAlignImageStackDialog options(&record, parent);
    options.setWindowTitle(QStringLiteral("Align Image Series"));
    return RunModalDialog(&options) == QDialog::Accepted;
}

TImageSeriesDialogRunner gRunner = nullptr;

} // namespace image_series_alignment_command

void SetImageSeriesDialogRunner(TImageSeriesDialogRunner runner) { image_series_alignment_command::gRunner = runner; }

TAlignedImagesWindow* RunImageSeriesAlignment(TIERecord* record)
{
    if (!record)
        return nullptr;
    // Without a chosen file the series would be looked for as " -0".
    if (!record->imageStack && record->folderPath.isEmpty()) {
        ShowAlert(QStringLiteral("No image series has been chosen.\nSelect the first image of the series."));
        return nullptr;
    }
    TAlignedImageSeries series = ReadAndAlignImageSeries(record);
    if (series.images.empty())
        return nullptr;
    auto* window = new TAlignedImagesWindow(*record, std::move(series.images));
    window->show();
    window->raise();
    return window;
}

void DoAlignImageSeries()
{
    using namespace image_series_alignment_command;
    TIERecord record;
    // The pointer is read at each call, so a runner installed later serves the next use of the
    // command.
    const TImageSeriesDialogRunner run = gRunner ? gRunner : &RunSeriesAndOptionDialogs;
    if (run(record, nullptr))
        RunImageSeriesAlignment(&record);
}
