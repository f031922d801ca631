/*
 * Measures how far the images of a series or pair are displaced and moves them in place to match.
 * The plain series and the pair functions take each shift from FindShiftByCrossCorrelation or
 * FindShiftByPhaseCorrelation; the focal series uses transfer-weighted measurements on regions cut
 * beforehand. AlignImageSeries compares with a neighbour that was already moved, so its measured
 * shift is the total one, while AlignFocalSeries compares unmoved copies and has to add the shifts
 * up. InstallAlignmentSeams registers the entry points through which stacks and image windows
 * reach this code.
 */
#include "analysis/alignment/ImageSeriesAlignment.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>

#include "analysis/alignment/ShiftEstimation.h"
#include "core/Alerts.h"
#include "core/ElectronWavelength.h"
#include "core/Rounding.h"
#include "image/ImageAlignmentSeam.h"
#include "image/TImage.h"
#include "stack/StackSeams.h"

TIntRect DefaultAlignmentRegion(int width, int height)
{
    const int w = std::int16_t(width), h = std::int16_t(height);
    const int s = std::int16_t(int(0.8 * std::min(w, h)));
    // Halving in integers keeps the square symmetric about (w / 2, h / 2): a 100 x 300 image gives
    // s = 80 and half = 40, so 10..90 across and 110..190 down.
    const int half = s / 2;
    return TIntRect{w / 2 - half, h / 2 - half, w / 2 + half, h / 2 + half};
}

std::vector<FPoint> AlignImageSeries(TImage** images, short count, int method, float cutoff, float focusStep,
                                     float wavelength, const TIntRect* region, bool wholePixels)
{
    Q_UNUSED(wavelength); // the search runs without focus weighting
    const int n = std::max<int>(count, 0);
    std::vector<FPoint> shifts(static_cast<std::size_t>(n));
    if (n == 0 || !images || !images[0] || !images[0]->HasPixels())
        return shifts;
    const TIntRect area = region ? *region : DefaultAlignmentRegion(images[0]->Width(), images[0]->Height());
    AppendToLog(QString::asprintf("Shift of image # %d is (%.3f , %.3f) pixels\n", 1, 0.0, 0.0));
    if (method != 0 && method != 1)
        return shifts;
    const char* label = method == 1 ? "AlignByPhaseCorrelation" : "AlignByCrossCorrelation";
    for (int i = 1; i < n; ++i) {
        ProcessEvents();
        // A pair with a missing image is passed over, and its entry stays (0, 0).
        if (!images[i] || !images[i - 1])
            continue;
        // Image i - 1 was moved in the previous pass, so d is already the total shift. If image 1
        // was moved by 2 pixels and image 2 needs 1.5 more, 3.5 is measured here; adding the
        // earlier shift would count it twice.
        FPoint d = method == 1
                       ? FindShiftByPhaseCorrelation(images[i - 1], images[i], &area, &area, cutoff, focusStep, 0.0f)
                       : FindShiftByCrossCorrelation(images[i - 1], images[i], &area, &area, true);
        // Rounding comes before the move, so that the applied, returned and logged shifts are the
        // same.
        if (wholePixels) {
            d.x = RoundToInt(d.x);
            d.y = RoundToInt(d.y);
        }
        if (d.x != 0.0 || d.y != 0.0) {
            images[i]->Shift(float(d.x), float(d.y));
            images[i]->RebuildDisplay(true);
        }
        shifts[std::size_t(i)] = d;
        AppendToLog(QString::asprintf("%s: Shift of image # %d is (%.3f , %.3f) pixels\n", label, i + 1, d.x, d.y));
    }
    return shifts;
}

std::vector<FPoint> AlignFocalSeries(TImage** images, int count, float cutoff, const TIntRect& region,
                                     bool wholePixels, const std::vector<std::vector<float>>& transfers)
{
    const int n = std::max(count, 0);
    std::vector<FPoint> shifts(static_cast<std::size_t>(n));
    // The loop indexes transfers by image number, so a list shorter than the series is turned away
    // before anything is moved.
    if (n == 0 || !images || transfers.size() < std::size_t(n))
        return shifts;
    AppendToLog(QString::asprintf("Shift of image # %d is (%.3f , %.3f) pixels\n", 1, 0.0, 0.0));
    // Every region is cut once; the shifts add up along the chain. Whole
    // images are also kept as they are, for UntaperedShiftNear.
    std::vector<std::unique_ptr<TImage>> parts(static_cast<std::size_t>(n)), originals(static_cast<std::size_t>(n));
    // The region counts as whole when it covers image 0; the sizes of the other images are not
    // looked at here.
    const bool whole = images[0] && region.left <= 0 && region.top <= 0 && region.right >= images[0]->Width() &&
                       region.bottom >= images[0]->Height();
    // Cutting has to finish before the loop below moves the first image: the relative shifts are
    // measured between unmoved images.
    for (int i = 0; i < n; ++i)
        if (images[i]) {
            parts[std::size_t(i)] = TaperedRegion(*images[i], &region);
            if (whole)
                originals[std::size_t(i)] = std::make_unique<TImage>(*images[i]);
        }
    // Index of the last image whose shift was measured, with image 0 as the start of the chain.
    int reference = 0;
    for (int i = 1; i < n; ++i) {
        ProcessEvents();
        const TImage* a = parts[std::size_t(reference)].get();
        const TImage* b = parts[std::size_t(i)].get();
        TCorrelationShift m;
        if (a && b)
            m = MeasureTransferWeightedShift(*a, *b, cutoff, transfers[std::size_t(reference)], transfers[std::size_t(i)]);
        // Starts from the reference's total shift, to which the relative one is added: reference
        // (2, 1) and relative (0.5, -1) give (2.5, 0). Without a measurement d stays at the
        // reference's shift.
        FPoint d = shifts[std::size_t(reference)];
        bool measured = m.ok && m.peakToNoise >= kFocalSeriesReliablePeak;
        if (measured) {
            // images[i] has not been moved yet at this point, as RefineShift needs; the move
            // further down must stay behind this call. It is not null here, since a measurement
            // needs b, which was cut from it.
            std::optional<FPoint> relative = RefineShift(*images[i], &region, m.shift, [&](const TImage& moved) {
                return MeasureTransferWeightedShift(*a, moved, cutoff, transfers[std::size_t(reference)],
                                                    transfers[std::size_t(i)]);
            });
            // Takes the kept originals because images[reference] may have been moved in an earlier
            // pass.
            if (whole)
                relative = UntaperedShiftNear(*originals[std::size_t(reference)], *originals[std::size_t(i)], *relative,
                                              [&](const TImage& x, const TImage& y) {
                                                  return TransferWeightedPhaseCorrelation(
                                                      x, y, cutoff, transfers[std::size_t(reference)],
                                                      transfers[std::size_t(i)]);
                                              });
            // Without an untapered peak near the estimate the pair counts as unmeasured, however
            // high its tapered peak was.
            measured = relative.has_value();
            if (measured) {
                d.x += relative->x;
                d.y += relative->y;
            }
        }
        if (wholePixels) {
            d.x = RoundToInt(d.x);
            d.y = RoundToInt(d.y);
        }
        // An unmeasured image is moved as well, by its reference's shift, so that it stays in line
        // with its neighbours.
        if (images[i] && (d.x != 0.0 || d.y != 0.0)) {
            images[i]->Shift(float(d.x), float(d.y));
            images[i]->RebuildDisplay(true);
        }
        shifts[std::size_t(i)] = d;
        if (measured) {
            AppendToLog(QString::asprintf("AlignByPhaseCorrelation: Shift of image # %d is (%.3f , %.3f) pixels "
                                          "[peak %.1f]\n", i + 1, d.x, d.y, m.peakToNoise));
            // Advances on a measured pair only. If image index 2 fails against index 1, index 3 is
            // compared with index 1 again.
            reference = i;
        } else {
            AppendToLog(QString::asprintf("AlignByPhaseCorrelation: image # %d shares too little contrast with image "
                                          "# %d to measure a shift [peak %.1f]; it keeps that image's shift (%.3f , "
                                          "%.3f) pixels\n", i + 1, reference + 1, m.peakToNoise, d.x, d.y));
        }
    }
    return shifts;
}

FPoint AlignImagePair(TImage* first, TImage* second, int method, float cutoff, float focusShift)
{
    // Passes a wavelength of 0, as AlignImageSeries does for its phase correlation.
    return AlignImagePairAt(first, second, method, cutoff, focusShift, 0.0f);
}

FPoint AlignImagePairAt(TImage* first, TImage* second, int method, float cutoff, float focusShift, float wavelength)
{
    if (!first || !second)
        return {};
    FPoint d;
    // Null regions mean the whole images. The cut-off, focus shift and wavelength have a part in
    // method 1 only.
    if (method == 0)
        d = FindShiftByCrossCorrelation(first, second, nullptr, nullptr, true);
    else if (method == 1)
        d = FindShiftByPhaseCorrelation(first, second, nullptr, nullptr, cutoff, focusShift, wavelength);
    else
        return {};
    if (d.x != 0.0 || d.y != 0.0) {
        second->Shift(float(d.x), float(d.y));
        second->RebuildDisplay(true);
    }
    return d;
}

float AlignmentWavelength(float kilovolts)
{
    return float(ElectronWavelength(kilovolts, kAnalysisWavelengthCoefficient));
}

namespace {

std::vector<FPoint> AlignForStack(const std::vector<TImage*>& images, int method, float cutoff, float focusStep,
                                  float wavelength)
{
    // The copied list supplies the non-const pointer array AlignImageSeries asks for; the pointers
    // lead to the caller's own images, which are moved in place.
    std::vector<TImage*> list(images);
    // The count is a short there, so a longer list is limited to its first 32767 images, and as
    // many shifts come back.
    const short count = short(std::min<std::size_t>(list.size(), 32767));
    return AlignImageSeries(list.data(), count, method, cutoff, focusStep, wavelength, nullptr, false);
}

} // namespace

void InstallAlignmentSeams()
{
    SetImageSeriesAligner(&AlignForStack);
    SetImagePairAligner(&AlignImagePairAt);
}
