#include "image/TImage.h"

// The colour-index table (LookupTable) was edited directly, e.g. reordered
// from the image-control window: only the picture bytes change, the levels
// and the histogram stay.
void TImage::RemapDisplayColors()
{
    // Painting through the level table reads the index table afresh.
    ApplyLevelTable();
}
