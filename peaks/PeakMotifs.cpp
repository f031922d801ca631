#include "peaks/PeakMotifs.h"

#include "image/TImage.h"
#include "peaks/TLattice.h"
#include "peaks/TPeakArray.h"
#include "peaks/TPeakList.h"

float MotifSumNormaliser = 1.0f;

TImage* CreateAveragePeakMotif(TImage&, const TLattice*, const TPeakArray&, std::int16_t)
{
    return nullptr;
}

TImage* CreateLatticePeakMotif(TImage&, const TLattice&, const TPeakArray&, std::int16_t)
{
    return nullptr;
}

TImage* AveragePeakFromFittedPeaks(TImage&, const TImage&, const TLattice*)
{
    return nullptr;
}

TPeakList* FindPeaksAlongLatticeWithMotif(TImage&, const TLattice&, const TImage&, float)
{
    return nullptr;
}
