// Create Table / Line Plots / Argand Plot / Surface Plot From Image: a copy of
// the window's image in another kind of window; the window's own image and
// window stay as they are (View as moves the image instead).
#include "imagewindow/TImageWindow.h"

#include "image/TImage.h"
#include "imagewindow/ImageCommandRows.h"
#include "imagewindow/ImageViewCopies.h"

#include <QAction>

namespace image_create_views {

const TImageCommandRow kCreateViewRows[] = {
    {'TBLE', "actionCreateTable", &TImageWindow::doCommandCreateTable, &TImageWindow::CanCreateTable},
    {'LPLT', "actionCreateLine_Plot", &TImageWindow::doCommandCreateLinePlot, &TImageWindow::CanCreateTable},
    {'ARGN', "actionCreateArgand_Plot", &TImageWindow::doCommandCreateArgandPlot, &TImageWindow::CanCreateArgand},
    {'SURF', "actionCreateSurfacePlot", &TImageWindow::doCommandCreateSurfacePlot, &TImageWindow::CanCreateSurface},
};

} // namespace image_create_views

bool TImageWindow::CanCreateTable() const { return fImage && fImage->HasPixels() && IsSingleImage(); }

bool TImageWindow::CanCreateArgand() const { return CanCreateTable() && CanShowArgandCopyOfImage(*fImage); }

bool TImageWindow::CanCreateSurface() const { return fImage && fImage->HasPixels(); }

void TImageWindow::ConnectCreateViewCommands()
{
    ConnectCommandRows(image_create_views::kCreateViewRows);
    // Raster Image acts on this window, not on whichever window is active;
    // the other view-as items stay with the application.
    if (QAction* a = FindAction("actionViewAsRaster_Image")) {
        disconnect(a, &QAction::triggered, this, nullptr);
        connect(a, &QAction::triggered, this, &TImageWindow::doCommandViewAsRasterImage);
    }
}

bool TImageWindow::CreateViewCommandStatus(std::uint32_t code, bool* enabled)
{
    return CommandRowStatus(image_create_views::kCreateViewRows, code, enabled);
}

void TImageWindow::RefreshCreateViewMenuItems()
{
    for (const TImageCommandRow& r : image_create_views::kCreateViewRows)
        CreateViewCommandStatus(r.code, nullptr);
}

bool TImageWindow::RunCreateViewCommand(int code) { return RunCommandRow(image_create_views::kCreateViewRows, code); }

void TImageWindow::doCommandCreateTable()
{
    if (CanCreateTable())
        ShowTableCopyOfImage(*fImage);
}

void TImageWindow::doCommandCreateLinePlot()
{
    if (CanCreateTable())
        ShowLinePlotCopyOfImage(*fImage);
}

void TImageWindow::doCommandCreateArgandPlot()
{
    if (fImage && fImage->HasPixels())
        ShowArgandCopyOfImage(*fImage);
}

void TImageWindow::doCommandCreateSurfacePlot()
{
    if (CanCreateSurface())
        ShowSurfaceCopyOfImage(*fImage);
}

void TImageWindow::doCommandViewAsRasterImage() { ViewWindowImageAs(this, kRasterDisplay); }
