#include "image/TImage.h"

// The colour-index table (LookupTable) was edited directly, e.g. reordered
// from the image-control window: only the picture bytes change, the levels
// and the histogram stay.
void TImage::RemapDisplayColors()
{
    if (!fPicture)
        BuildDisplayImage(true);
    if (!fPicture)
        return;
    if (fBlack != fWhite)
        PaintPicturePixels(false);
    else
        for (int i = 0; i < fPicture->height(); ++i)
            std::fill(fPicture->scanLine(i), fPicture->scanLine(i) + fPicture->width(), uchar(fLookup[0]));
    Repaint();
}
