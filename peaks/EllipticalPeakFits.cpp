#include "peaks/EllipticalPeakFits.h"

#include "image/TImage.h"
#include "peaks/TPeakList.h"

std::unique_ptr<TImage> FitEllipticalGaussians(const TImage*, const TPeakList*, std::unique_ptr<TPeakList>*, float,
                                               short, short, int, QString*, int)
{
    return nullptr;
}

std::unique_ptr<TImage> FitComplexEllipticalGaussians(const TImage*, const TPeakList*, std::unique_ptr<TPeakList>*,
                                                      float, short, short, int, QString*, int)
{
    return nullptr;
}
