/*
 * Registers a callback that lets the plots ask for a new padded size through the image windows'
 * dialog, so the plot code needs no knowledge of that dialog.
 */
#include "imagewindow/dialogs/PlotPadAskerInstall.h"

#include "core/ui/DialogRunner.h"
#include "imagewindow/dialogs/TNewPaddedImageDialog.h"
#include "plots/PlotPadAsker.h"

void InstallPlotPadAsker()
{
    SetPlotPadAsker([](TPlotPadRequest& request, QWidget* parent) {
        // The dialog works on this record through a pointer, so the record is declared first and
        // outlives it.
        TPaddedImageRecord record;
        record.newWidth = request.width;
        record.newHeight = request.height;
        record.padValue = request.padValue;
        record.padWithMean = request.useMean;
        TNewPaddedImageDialog dialog(&record, parent);
        // On cancel the request keeps the values it came with.
        if (RunModalDialog(&dialog) != QDialog::Accepted)
            return false;
        request.width = record.newWidth;
        request.height = record.newHeight;
        request.padValue = record.padValue;
        request.useMean = record.padWithMean;
        return true;
    });
}
