#include "peaks/Peaks3D.h"

#include "image/TImage.h"
#include "stack/TImage3D.h"

TListArray<TPeak3D>* FindPeaks3D(TImage3D&, float, float, float, QString*)
{
    return nullptr;
}

TListArray<TPeak3D>* FindPeaksWithThresholds(TImage3D&, float, float, const TDoubleRect*, QString*)
{
    return nullptr;
}

TImage* GetPeakMotif(TImage3D&, float)
{
    return nullptr;
}

void KeepPeaks3DInSelection(TListArray<TPeak3D>&, const TDoubleRect&)
{
}
