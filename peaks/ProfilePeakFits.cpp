#include "peaks/ProfilePeakFits.h"

#include "image/TImage.h"
#include "peaks/TPeakList.h"

std::unique_ptr<TImage> FitPeaksOnProfile(const TImage*, const TPeakList*, std::unique_ptr<TPeakList>*, float, short,
                                          short, int, int, QString*)
{
    return nullptr;
}
