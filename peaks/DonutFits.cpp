#include "peaks/DonutFits.h"

#include "image/TImage.h"
#include "peaks/TPeakArray.h"

std::unique_ptr<TImage> FitDonuts(const TImage*, const TPeakArray*, float, short, int, QString*, int)
{
    return nullptr;
}
