#include "image/ImageFileSeams.h"
#include "image/TImage.h"
#include "imagewindow/TImageWindow.h"

void TImageWindow::doCommandSave()
{
    TImage* image = Image();
    // The menu offers Save for a modified image only; the command itself
    // writes the file again whatever the flag says.
    if (!image || !image->HasPixels() || !ImageFileWriters().save)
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
