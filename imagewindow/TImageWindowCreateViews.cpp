// Create Table / Line Plots / Argand Plot / Surface Plot From Image: a copy of
// the window's image in another kind of window; the window's own image and
// window stay as they are (View as moves the image instead).
#include "imagewindow/TImageWindow.h"

#include "image/TImage.h"
#include "imagewindow/ImageCommandRows.h"
#include "plots/TTable.h"

#include <memory>

namespace image_create_views {

const TImageCommandRow kCreateViewRows[] = {
    {'TBLE', "actionCreateTable", &TImageWindow::doCommandCreateTable, &TImageWindow::CanCreateTable},
    {'LPLT', "actionCreateLine_Plot", &TImageWindow::doCommandCreateLinePlot, &TImageWindow::CanCreateTable},
    {'ARGN', "actionCreateArgand_Plot", &TImageWindow::doCommandCreateArgandPlot, &TImageWindow::CanCreateArgand},
    {'SURF', "actionCreateSurfacePlot", &TImageWindow::doCommandCreateSurfacePlot, &TImageWindow::CanCreateSurface},
};

// A whole copy of the image under a name, shown by its display type; false
// (nothing left behind) when no window could show it.
bool ShowCopyAs(const TImage& image, const QString& name, int displayType)
{
    auto copy = std::make_unique<TImage>(image);
    if (!copy->HasPixels())
        return false;
    copy->SetName(name);
    copy->SetPaletteKind(image.GetPaletteKind());
    copy->SetDisplayType(displayType);
    TImage* shown = copy.release();
    shown->Display();
    if (!shown->GetWindow()) {
        delete shown;
        return false;
    }
    if (auto* window = shown->GetWindowAs<TWindow>())
        window->ShowAsResultWindow();
    return true;
}

} // namespace image_create_views

bool TImageWindow::CanCreateTable() const { return fImage && fImage->HasPixels() && IsSingleImage(); }

bool TImageWindow::CanCreateArgand() const
{
    return CanCreateTable() && fImage->IsComplex() && fImage->IsRealSpace();
}

bool TImageWindow::CanCreateSurface() const { return fImage && fImage->HasPixels(); }

void TImageWindow::ConnectCreateViewCommands() { ConnectCommandRows(image_create_views::kCreateViewRows); }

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
    if (!CanCreateTable())
        return;
    const QString title = QStringLiteral("Table from Image ") + fImage->GetName();
    auto copy = std::make_unique<TImage>(*fImage);
    if (!copy->HasPixels())
        return;
    copy->SetName(title);
    auto* table = new TTable(copy.release(), 60, 24);
    table->SetTitle(title);
    table->ShowAsResultWindow();
}

void TImageWindow::doCommandCreateLinePlot()
{
    if (CanCreateTable())
        image_create_views::ShowCopyAs(*fImage, QStringLiteral("Line Plots of ") + fImage->GetName(),
                                       fImage->IsComplex() ? kComplexLinePlotDisplay : kLinePlotDisplay);
}

void TImageWindow::doCommandCreateArgandPlot()
{
    if (CanCreateArgand())
        image_create_views::ShowCopyAs(*fImage, QStringLiteral("Argand Plots of ") + fImage->GetName(),
                                       kArgandDisplay);
}

void TImageWindow::doCommandCreateSurfacePlot()
{
    if (CanCreateSurface())
        image_create_views::ShowCopyAs(*fImage, fImage->GetName(), kSurfaceDisplay);
}
