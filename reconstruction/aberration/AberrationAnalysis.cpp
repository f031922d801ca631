/*
 * Finds peaks in a complex wave, builds a symmetrized reference from such peaks, and picks a
 * default square to analyse. The peak vector filled by FindWavePeaks is the kind
 * SymmetrizedReference takes. The functions keep no state between calls, and the two that can fail
 * explain it through message, which must not be null.
 */
#include "reconstruction/aberration/AberrationAnalysis.h"

#include "image/TArray.h"
#include "image/TImage.h"
#include "peaks/PeakSearch.h"
#include "peaks/TPeakList.h"

#include <algorithm>
#include <cmath>
#include <complex>

bool FindWavePeaks(const TImage& region, const TWavePeakSearch& search, std::vector<TPeak>& peaks, QString* message)
{
    peaks.clear();
    if (!region.HasPixels() || !region.IsComplex()) {
        *message = QStringLiteral("The Image is not Complex");
        return false;
    }
    // The display mode is set on a copy, since it decides which values are searched and the region
    // must stay unchanged.
    TImage shown(region);
    shown.SetComplexDisplayMode(std::clamp(search.mode, 1, 5));
    const TArray values = RealValuesForSearch(shown);
    const int n = values.Count();
    float lo = 0, hi = 0;
    for (int i = 0; i < n; ++i) {
        const float v = values.Data()[i];
        lo = i == 0 ? v : std::min(lo, v);
        hi = i == 0 ? v : std::max(hi, v);
    }
    const float t = std::clamp(search.threshold, 0.0f, 1.0f);
    TPeakFindParameters p;
    if (search.findMinima) {
        p.lowerThreshold = lo - 1.0f;
        // With values from -1 to 3 and t = 0.25, minima are sought between -2 and 2, maxima
        // between 0 and 4. The extra 1 on the open side keeps the extreme value itself inside the
        // window.
        p.upperThreshold = hi - t * (hi - lo);
    } else {
        p.lowerThreshold = lo + t * (hi - lo);
        p.upperThreshold = hi + 1.0f;
    }
    // Clamped before the narrowing, as 40000 would not fit in 16 bits.
    p.minDistance = std::int16_t(std::clamp(search.minDistance, 0, 1000));
    p.edgeDistance = std::int16_t(std::clamp(search.edgeDistance, 0, 1000));
    p.cmRadius = 0;
    p.findMaxima = search.findMinima ? 0 : 1;
    return FindPeaksInArray(values, p, nullptr, peaks, message);
}

std::unique_ptr<TImage> SymmetrizedReference(const TImage& region, const std::vector<TPeak>& peaks,
                                             const std::vector<TPeakGroup>& groups, int maxRadius, QString* message)
{
    if (peaks.empty()) {
        *message = QStringLiteral("There is no peak list associated with the image");
        return nullptr;
    }
    TPeakList list;
    for (const TPeak& p : peaks)
        list.AddPeak(&p);
    TAtomicShapeModel model(region, &list, nullptr);
    model.maxRadius = maxRadius;
    // The shapes are solved only once the distance matrix stands, and a failure in either step
    // leaves its own message.
    if (!model.BuildDistanceMatrix(groups, message) || !model.SolveShapeFunctions(message))
        return nullptr;
    if (!model.BuildMotif() || !model.Motif()) {
        *message = QStringLiteral("The reference could not be built");
        return nullptr;
    }
    // Copied because the model, a local object, ends with this function.
    auto reference = std::make_unique<TImage>(*model.Motif());
    reference->SetScale(region.XScale(), region.YScale());
    reference->SetCalibrationUnit(region.GetCalibrationUnit());
    reference->UpdateUnitStrings();
    reference->SetName(QStringLiteral("Symmetrized Wave"));
    return reference;
}

TIntRect DefaultAnalysisRegion(int W, int H)
{
    // A 512 x 300 wave gives side 128 at (192, 86); a 200 x 100 wave gives side 100 at (50, 0).
    const int s = W < 129 || H < 129 ? std::min(W, H) : 128;
    const int left = (W - s) / 2, top = (H - s) / 2;
    return {left, top, left + s, top + s};
}
