// The scale marker command of the image window.
#include "imagewindow/TImageWindow.h"

#include <cstdint>
#include <memory>

#include "image/TImage.h"
#include "overlays/annotations/TScaleMarker.h"

bool TImageWindow::CanAddScaleBar() const
{
    if (!fImage || !fImage->HasPixels())
        return false;
    QString error;
    std::unique_ptr<TScaleMarker> marker(TScaleMarker::ForImage(*fImage, error));
    return marker != nullptr;
}

void TImageWindow::AddScaleBar()
{
    if (!CanAddScaleBar())
        return;
    QString error;
    TScaleMarker* marker = TScaleMarker::ForImage(*fImage, error);
    if (!marker)
        return;
    DeselectAll();
    AddDisplayObject(marker);
    marker->SetSelected(true);
    fSelectedObject = marker;
    // Numbered like the other annotations, so scripts can tell the bars apart.
    marker->SetUserData(reinterpret_cast<void*>(std::intptr_t(DisplayObjects()->GetCount())));
    update();
}
