#include "peaks/PeakSearch.h"

#include "image/TArray.h"
#include "image/TImage.h"
#include "peaks/TPeakList.h"

bool FindPeaksInArraySerial(const TArray&, const TPeakFindParameters&, const TIntRect*, std::vector<TPeak>& peaks,
                            QString*, std::vector<float>*)
{
    peaks.clear();
    return true;
}

bool FindPeaksInArray(const TArray& values, const TPeakFindParameters& p, const TIntRect* rect,
                      std::vector<TPeak>& peaks, QString* error, std::vector<float>* binary)
{
    return FindPeaksInArraySerial(values, p, rect, peaks, error, binary);
}

TArray RealValuesForSearch(const TImage& image)
{
    return TArray(image.GetArray());
}

TPeakList* FindPeaks(TImage*, const TPeakFindParameters&, const TIntRect*, QString*)
{
    return nullptr;
}
