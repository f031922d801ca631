#include "analysis/alignment/ShiftEstimation.h"

#include <QRect>
#include <memory>

#include "peaks/PeakFitting.h"
#include "image/TImage.h"

namespace {

// Integer maximum, then the fitted centre when the peak is clear of the
// edges and the fit succeeds; converted from storage to lag.
FPoint ShiftFromCorrelation(TImage* correlation, bool fitPeak, float maxChiSquare)
{
    const int w = correlation->Width(), h = correlation->Height();
    int ix = 0, iy = 0;
    const float top = correlation->GetArray()->FindMaximum(&ix, &iy);
    double x = ix, y = iy;
    if (fitPeak && 10 < ix && ix < w - 10 && 10 < iy && iy < h - 10) {
        TPeak peak(ix, iy, top);
        if (FitGaussianToPeak(&peak, correlation, maxChiSquare, 25, 100, 10, 0)) {
            x = peak.x;
            y = peak.y;
        }
    }
    return FPoint{x - w / 2, h / 2 - y};
}

QRect ToQRect(const TIntRect& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

} // namespace

FPoint FindShiftByCrossCorrelation(const TImage* first, const TImage* second, const TIntRect* firstRegion,
                                   const TIntRect* secondRegion, bool fitPeak)
{
    if (!first || !second)
        return {};
    QRect a, b;
    if (firstRegion)
        a = ToQRect(*firstRegion);
    if (secondRegion)
        b = ToQRect(*secondRegion);
    std::unique_ptr<TImage> c(
        first->CrossCorrelateRegions(second, firstRegion ? &a : nullptr, secondRegion ? &b : nullptr));
    if (!c || !c->HasPixels())
        return {};
    return ShiftFromCorrelation(c.get(), fitPeak, 10.0f);
}

FPoint FindShiftByPhaseCorrelation(const TImage* first, const TImage* second, const TIntRect* firstRegion,
                                   const TIntRect* secondRegion, float cutoff, float focusShift, float wavelength)
{
    if (!first || !second)
        return {};
    std::unique_ptr<TImage> c(first->PhaseCorrelation(second, firstRegion, secondRegion, cutoff, focusShift,
                                                      wavelength));
    if (!c || !c->HasPixels())
        return {};
    return ShiftFromCorrelation(c.get(), true, 100.0f);
}
