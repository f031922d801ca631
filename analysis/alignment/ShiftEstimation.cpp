/*
 * Measures the shift between two images from the peak of their cross- or phase correlation, to a
 * fraction of a pixel where the peak can be fitted. For a phase correlation both images are cut,
 * freed of their mean and tapered by RegionCopy, then correlated, and PeakOf reads the peak.
 * RefineShift moves a copy of the second image by the result and measures what is left. Whole
 * images may get a last correction from UntaperedShiftNear, because the taper can itself pull the
 * peak. Shifts are in pixels with y upwards, while storage rows run downwards.
 */
#include "analysis/alignment/ShiftEstimation.h"

#include <QRect>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "core/Rounding.h"
#include "image/EdgeContinuity.h"
#include "image/FourierIndex.h"
#include "image/ImageSeams.h"
#include "image/PhaseCorrelationSpectrum.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "peaks/SinglePeakFits.h"
#include "peaks/TPeak.h"

namespace {

// The images of a phase correlation, shown when its peak cannot be fitted.
struct TAlignmentImages {
    const TImage* first = nullptr;
    const TImage* second = nullptr;
};

// Set by the first failed peak fit of the program's run: only that one shows its images.
std::atomic<bool> gFailedFitShown{false};

void ShowCopyNamed(const TImage& image, const char* name)
{
    // Without image windows the copy would have no owner.
    if (!ImageWindowHooks().openWindow)
        return;
    auto copy = std::make_unique<TImage>(image);
    copy->SetName(name);
    copy.release()->Display();
}

// Integer maximum, then the fitted centre when the peak is clear of the
// edges and the fit succeeds; converted from storage to lag.
FPoint ShiftFromCorrelation(TImage* correlation, bool fitPeak, float maxChiSquare,
                            const TAlignmentImages& shown = {})
{
    const int w = correlation->Width(), h = correlation->Height();
    int ix = 0, iy = 0;
    const float top = correlation->GetArray()->FindMaximum(&ix, &iy);
    double x = ix, y = iy;
    // A peak close to the edge keeps its integer position. At a width of 256 the columns 11 to 245
    // can be fitted; an image less than 22 pixels wide or high is never fitted.
    if (fitPeak && 10 < ix && ix < w - 10 && 10 < iy && iy < h - 10) {
        TPeak peak(ix, iy, top);
        // x and y change only on success, so a failed fit costs the fraction of a pixel and not
        // the shift. The shown images are tested before the exchange, so that a call without them
        // does not use up the single display.
        if (FitGaussianToPeak(&peak, correlation, maxChiSquare, 25, 100, 10, 0)) {
            x = peak.x;
            y = peak.y;
        } else if (shown.first && shown.second && !gFailedFitShown.exchange(true)) {
            ShowCopyNamed(*shown.first, "First Image in Alignment");
            ShowCopyNamed(*shown.second, "Second Image in Alignment");
            ShowCopyNamed(*correlation, "Corresponding PhaseCorrelation Image");
        }
    }
    // Zero lag is stored at (w / 2, h / 2) and y is turned upwards: in a 256 x 256 correlation a
    // peak at (131, 120) is the shift (3, 8).
    return FPoint{x - w / 2, h / 2 - y};
}

QRect ToQRect(const TIntRect& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

// Raised-cosine ramp from 0 at pixel 0 to 1 at `border` pixels from either
// edge, symmetric about pixel n / 2 as the transform is (pixel i pairs with
// n - i): a window centred half a pixel off would pull shifts by as much.
std::vector<float> TaperProfile(int n)
{
    // For n = 256 the ramp is 32 pixels wide: weight 0 at pixel 0, 0.5 at pixels 16 and 240, and 1
    // from 32 to 224. For n = 1 the border is 0, so the pixel keeps weight 1 and the division by
    // border is never reached.
    const int border = std::min(n / 2, std::max(2, n / 8));
    std::vector<float> t(std::size_t(std::max(0, n)), 1.0f);
    for (int i = 0; i < n; ++i) {
        const int j = std::min(i, n - i);
        if (j < border)
            t[std::size_t(i)] = float(0.5 - 0.5 * std::cos(3.14159265358979323846 * j / border));
    }
    return t;
}

// The shift at a correlation image's peak and the peak's height over the
// image's standard deviation.
TCorrelationShift PeakOf(TImage* c, const TAlignmentImages& shown = {})
{
    TCorrelationShift out;
    if (!c || !c->HasPixels())
        return out;
    const float* v = c->GetData();
    const std::size_t n = std::size_t(c->Width()) * std::size_t(c->Height());
    double sum = 0.0, sum2 = 0.0, top = -1e300;
    for (std::size_t i = 0; i < n; ++i) {
        sum += v[i];
        sum2 += double(v[i]) * v[i];
        top = std::max(top, double(v[i]));
    }
    const double mean = sum / double(n), sd = std::sqrt(std::max(0.0, sum2 / double(n) - mean * mean));
    // A flat correlation has no spread and gets ratio 0, which a caller's threshold rejects. With
    // mean 0, deviation 0.01 and a top of 0.08 the ratio is 8.
    out.peakToNoise = sd > 0.0 && std::isfinite(sd) ? (top - mean) / sd : 0.0;
    out.shift = ShiftFromCorrelation(c, true, 100.0f, shown);
    // Says that there was a correlation to read, not that its peak is reliable; that is for the
    // caller to judge by peakToNoise.
    out.ok = true;
    return out;
}

} // namespace

namespace {

std::unique_ptr<TImage> RegionCopy(const TImage& image, const TIntRect* region, bool taper)
{
    if (!image.HasPixels() || !image.IsRealSpace())
        return nullptr;
    const QRect whole(0, 0, image.Width(), image.Height());
    // A region reaching beyond the image is trimmed: 200..300 in a 256 pixel wide image leaves 56
    // columns. Two regions of equal size can thus give cuts of different size, which callers have
    // to compare.
    const QRect r = region ? ToQRect(*region).intersected(whole) : whole;
    if (r.width() < 1 || r.height() < 1)
        return nullptr;
    // The copy constructor takes right() and bottom() as exclusive edges.
    const QRect cut(r.topLeft(), QPoint(r.left() + r.width(), r.top() + r.height()));
    auto out = std::make_unique<TImage>(image, &cut);
    if (!out->HasPixels() || out->Width() != r.width() || out->Height() != r.height())
        return nullptr;
    const int w = out->Width(), h = out->Height(), per = out->IsComplex() ? 2 : 1;
    float* d = out->GetData();
    const std::size_t cells = std::size_t(w) * std::size_t(h);
    // Real and imaginary parts lie interleaved, and each part has its own mean removed.
    for (int part = 0; part < per; ++part) {
        double sum = 0.0;
        for (std::size_t i = 0; i < cells; ++i)
            sum += d[i * per + part];
        const float mean = float(sum / double(cells));
        const std::vector<float> tx = TaperProfile(w), ty = TaperProfile(h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                float& v = d[(std::size_t(y) * w + x) * per + part];
                // The mean goes before the taper is applied. Otherwise a constant background would
                // take on the shape of the window, which is the same in both images and would draw
                // the peak towards zero shift.
                v = taper ? (v - mean) * tx[std::size_t(x)] * ty[std::size_t(y)] : v - mean;
            }
    }
    // The pixels were changed through the raw pointer, so whatever the array had cached from the
    // old ones must go.
    out->GetArray()->ResetCaches();
    return out;
}

} // namespace

std::unique_ptr<TImage> TaperedRegion(const TImage& image, const TIntRect* region)
{
    return RegionCopy(image, region, true);
}

std::unique_ptr<TImage> UntaperedImage(const TImage& image)
{
    return RegionCopy(image, nullptr, false);
}

std::optional<FPoint> UntaperedShiftNear(const TImage& first, const TImage& second, FPoint estimate,
                                         const TCorrelationMaker& correlate)
{
    // The estimate comes back unchanged if either image does not continue across its edges:
    // untapered, such edges would add structure of their own to the correlation. An empty answer,
    // in contrast, means that the check was made and failed.
    if (!ContinuesAcrossEdges(first) || !ContinuesAcrossEdges(second))
        return estimate;
    std::unique_ptr<TImage> a = UntaperedImage(first), b = UntaperedImage(second);
    if (!a || !b || a->Width() != b->Width() || a->Height() != b->Height())
        return std::nullopt;
    std::unique_ptr<TImage> c = correlate(*a, *b);
    if (!c || !c->HasPixels())
        return std::nullopt;
    // The largest value within a few pixels of the estimate (zero lag at
    // (w/2, h/2), y upwards), then its fitted centre. The taper moved the
    // estimate by up to 2.5 pixels; a crystal's correlation peaks again a
    // lattice vector away.
    const int w = c->Width(), h = c->Height(), radius = 5;
    // The estimate is turned back into storage coordinates. In a 256 x 256 correlation (3.4, -2)
    // gives the centre (131, 130), and the search covers columns 126..136 and rows 125..135; a
    // maximum on the outermost of these is refused.
    const int cx = w / 2 + RoundToInt(estimate.x), cy = h / 2 - RoundToInt(estimate.y);
    const float* v = c->GetData();
    int bx = -1, by = -1;
    float top = -std::numeric_limits<float>::max();
    for (int y = cy - radius; y <= cy + radius; ++y)
        for (int x = cx - radius; x <= cx + radius; ++x)
            if (x >= 0 && x < w && y >= 0 && y < h && v[std::size_t(y) * w + x] > top) {
                top = v[std::size_t(y) * w + x];
                bx = x;
                by = y;
            }
    // A maximum on the rim of the window: the untapered images do not
    // correlate where the tapered ones did.
    if (bx < 0 || std::abs(bx - cx) == radius || std::abs(by - cy) == radius)
        return std::nullopt;
    double x = bx, y = by;
    if (10 < bx && bx < w - 10 && 10 < by && by < h - 10) {
        TPeak peak(bx, by, top);
        // The fitted centre is taken only within a pixel of the maximum found, so that the fit
        // cannot wander off to a neighbouring peak; otherwise the integer position stands.
        if (FitGaussianToPeak(&peak, c.get(), 100.0f, 25, 100, 10, 0) && std::abs(peak.x - bx) <= 1.0 &&
            std::abs(peak.y - by) <= 1.0) {
            x = peak.x;
            y = peak.y;
        }
    }
    return FPoint{x - w / 2, h / 2 - y};
}

TCorrelationMaker PhaseCorrelationMaker(float cutoff, float focusShift, float wavelength)
{
    // Captures by value, since the returned function is used after this call has ended.
    return [=](const TImage& first, const TImage& second) {
        return std::unique_ptr<TImage>(first.PhaseCorrelation(&second, static_cast<const TIntRect*>(nullptr), nullptr,
                                                              cutoff, focusShift, wavelength));
    };
}

TCorrelationShift MeasurePhaseCorrelationShift(const TImage& first, const TImage& second, float cutoff,
                                               float focusShift, float wavelength, const TImage* shownFirst,
                                               const TImage* shownSecond)
{
    // The temporary correlation lives until the end of the full expression, so the pointer stays
    // valid throughout PeakOf. The shown images are handed on for display only and do not enter
    // the measurement.
    return PeakOf(PhaseCorrelationMaker(cutoff, focusShift, wavelength)(first, second).get(),
                  TAlignmentImages{shownFirst, shownSecond});
}

std::unique_ptr<TImage> TransferWeightedPhaseCorrelation(const TImage& first, const TImage& second, float cutoff,
                                                         const std::vector<float>& firstTransfer,
                                                         const std::vector<float>& secondTransfer)
{
    const int w = first.Width(), h = first.Height();
    const std::size_t n = std::size_t(w) * std::size_t(h);
    // Each transfer needs one value per pixel, as the loops below use one index for both. A
    // mismatch gives null, which PeakOf turns into a result without a measurement.
    if (!first.HasPixels() || !second.HasPixels() || second.Width() != w || second.Height() != h ||
        first.IsComplex() || second.IsComplex() || firstTransfer.size() != n || secondTransfer.size() != n)
        return nullptr;
    // Works on copies, because the transforms replace the data in place and the caller uses its
    // images again.
    TArray s1(*first.GetArray()), s2(*second.GetArray());
    s1.FFT();
    s2.FFT();
    if (!s1.HasData() || !s2.HasData())
        return nullptr;
    const TCorrelationFrequencies f = CorrelationFrequencies(w, h, first.GetCalibrationUnit(), first.XScale(),
                                                             second.GetCalibrationUnit(), second.XScale(), cutoff);
    const float r2max = f.radius * f.radius;
    float* a = s1.Data();
    const float* b = s2.Data();
    float largest = 0.0f;
    for (std::size_t i = 0; i < n; ++i)
        largest = std::max(largest, std::fabs(firstTransfer[i] * secondTransfer[i]));
    // conj(S1) S2 within the cut-off, the mean dropped.
    for (int y = 0; y < h; ++y) {
        const float ky = float(SignedFrequencyIndex(y, h)) * f.dy;
        for (int x = 0; x < w; ++x) {
            const float kx = float(SignedFrequencyIndex(x, w)) * f.dx;
            const std::size_t i = std::size_t(y) * w + x;
            float* z = a + 2 * i;
            // Squares are compared, which saves a root per pixel. Index 0 is the zero frequency,
            // which holds the mean.
            if (i == 0 || kx * kx + ky * ky > r2max) {
                z[0] = z[1] = 0.0f;
                continue;
            }
            // Both lines need the old z, so the results wait in re and im. For S1 = 1 + 2i and S2
            // = 3 + 4i they give 11 - 2i.
            const float re = z[0] * b[2 * i] + z[1] * b[2 * i + 1];
            const float im = z[0] * b[2 * i + 1] - z[1] * b[2 * i];
            z[0] = re;
            z[1] = im;
        }
    }
    // The pointer a was taken before this call and is used after it, so the call has to leave the
    // data of s1 where it is.
    WhitenCrossPower(s1);
    // Scales the weights to -1..1. If the transfers are zero throughout, norm is 0 instead of a
    // division by zero, and nothing of the spectrum is left.
    const float norm = largest > 0.0f ? 1.0f / largest : 0.0f;
    for (std::size_t i = 0; i < n; ++i) {
        // The product is negative where just one of the images has reversed contrast, and its sign
        // turns that frequency back so that it adds to the peak. Transfers 0.5 and -0.8 with a
        // largest product of 0.8 give the weight -0.5.
        const float weight = firstTransfer[i] * secondTransfer[i] * norm;
        a[2 * i] *= weight;
        a[2 * i + 1] *= weight;
    }
    s1.IFFT(false, true);
    auto c = std::make_unique<TImage>(s1, 90.0f);
    if (!c->HasPixels())
        return nullptr;
    c->GetArray()->ConvertStorage(1);
    c->GetArray()->SetStorage(0);
    // Drops what was cached before the storage was changed.
    c->GetArray()->ResetCaches();
    return c;
}

TCorrelationShift MeasureTransferWeightedShift(const TImage& first, const TImage& second, float cutoff,
                                               const std::vector<float>& firstTransfer,
                                               const std::vector<float>& secondTransfer)
{
    std::unique_ptr<TImage> c = TransferWeightedPhaseCorrelation(first, second, cutoff, firstTransfer, secondTransfer);
    return PeakOf(c.get());
}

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
    // A null region is passed on as null and not as the empty rectangle a or b.
    std::unique_ptr<TImage> c(
        first->CrossCorrelateRegions(second, firstRegion ? &a : nullptr, secondRegion ? &b : nullptr));
    if (!c || !c->HasPixels())
        return {};
    // Uses a tighter chi-square limit than the phase correlation (10 against 100) and passes no
    // images to show, so a failed fit quietly leaves the integer peak.
    return ShiftFromCorrelation(c.get(), fitPeak, 10.0f);
}

FPoint FindShiftByPhaseCorrelation(const TImage* first, const TImage* second, const TIntRect* firstRegion,
                                   const TIntRect* secondRegion, float cutoff, float focusShift, float wavelength)
{
    if (!first || !second)
        return {};
    std::unique_ptr<TImage> a = TaperedRegion(*first, firstRegion), b = TaperedRegion(*second, secondRegion);
    // Reached for example with an image in reciprocal space, for which RegionCopy gives null, or
    // with regions trimmed to different sizes. The original images are then correlated directly,
    // without taper or refinement.
    if (!a || !b || a->Width() != b->Width() || a->Height() != b->Height()) {
        // The correlation itself says what is wrong.
        std::unique_ptr<TImage> refused(
            first->PhaseCorrelation(second, firstRegion, secondRegion, cutoff, focusShift, wavelength));
        if (!refused || !refused->HasPixels())
            return {};
        return ShiftFromCorrelation(refused.get(), true, 100.0f, TAlignmentImages{first, second});
    }
    FPoint d = MeasurePhaseCorrelationShift(*a, *b, cutoff, focusShift, wavelength, first, second).shift;
    // The first image keeps its tapered cut a, while the second is cut anew from its moved copy,
    // so both windows then lie over nearly the same content.
    d = RefineShift(*second, secondRegion, d, [&](const TImage& moved) {
        return MeasurePhaseCorrelationShift(*a, moved, cutoff, focusShift, wavelength, first, second);
    });
    // The untapered check correlates whole images, so it is made only when neither region was
    // given.
    if (firstRegion || secondRegion)
        return d;
    // Without an untapered peak close by, the refined tapered shift is kept. AlignFocalSeries
    // treats the same answer as an unmeasured pair.
    return UntaperedShiftNear(*first, *second, d, PhaseCorrelationMaker(cutoff, focusShift, wavelength)).value_or(d);
}

FPoint RefineShift(const TImage& second, const TIntRect* region, FPoint shift,
                   const std::function<TCorrelationShift(const TImage&)>& measure)
{
    // Below half a pixel on both axes the two windows already cover nearly the same content, so a
    // second measurement is spared.
    if (std::abs(shift.x) < 0.5 && std::abs(shift.y) < 0.5)
        return shift;
    // The move is made on a copy of the full image and the region is cut afterwards, so that
    // content from outside the region can move in under the window.
    TImage moved(second);
    moved.Shift(float(shift.x), float(shift.y));
    std::unique_ptr<TImage> part = TaperedRegion(moved, region);
    if (!part)
        return shift;
    const TCorrelationShift rest = measure(*part);
    // After a correct first shift only a small rest should remain. More than a pixel on either
    // axis means that another peak was found, and the first shift stands.
    if (!rest.ok || std::abs(rest.shift.x) > 1.0 || std::abs(rest.shift.y) > 1.0)
        return shift;
    // The rest was measured on the moved copy, so it adds to the shift: (4, -2) with a rest of
    // (0.3, -0.1) gives (4.3, -2.1). There is one such pass and no iteration.
    return FPoint{shift.x + rest.shift.x, shift.y + rest.shift.y};
}
