#include "image/TImage.h"
#include "imagewindow/TImageWindow.h"

void TImageWindow::doCommandSave()
{
    TImage* image = Image();
    if (!image || !CanSave())
        return;
    if (!image->HasFile() || image->GetFilePath().isEmpty()) {
        doCommandSaveAs();
        return;
    }
    // A failed write has told the user and leaves the window modified.
    if (image->Save())
        SetModified(false);
}

void TImageWindow::doCommandSaveAs()
{
    TImage* image = Image();
    if (!image || !CanSaveAs())
        return;
    if (image->SaveAs()) {
        SetModified(false);
        RetitleWithName(image->GetName());
    }
}
