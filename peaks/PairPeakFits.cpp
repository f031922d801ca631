#include "peaks/PairPeakFits.h"

#include "image/TImage.h"
#include "peaks/TPeakArray.h"

std::unique_ptr<TPeakArray> PairPeaks(const TPeakArray&, short, bool, short, short) { return nullptr; }

std::unique_ptr<TImage> FitDoublePeaks(const TImage*, const TPeakArray*, float, short, short, short, int, bool, short,
                                       short, QString*, int)
{
    return nullptr;
}

std::unique_ptr<TImage> FitDoublePeaksEqualSigma(const TImage*, const TPeakArray*, float, short, short, short, int,
                                                 bool, short, short, QString*, int)
{
    return nullptr;
}
