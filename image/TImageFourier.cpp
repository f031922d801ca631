/*
 * Moves an image between real space and Fourier space in place, derives transformed copies and
 * power spectra from it, and weights its pixels with windows, radial masks or masks collected from
 * another image. The forward and inverse transforms are mirror images: the array does the
 * arithmetic, then the image's flags, cell angle, units and display settings are brought into
 * line. fRealSpace links the two halves, because the radial masks use it to decide whether radii
 * count from the middle of the grid or from the zero frequency at its corner. Operations on an
 * image without pixels return without changing it.
 */
#include "image/TImage.h"
#include "core/numerics/MathConstants.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <new>

#include "core/Alerts.h"
#include "image/ImageSeams.h"

namespace {


} // namespace

// ------------------------------------------------------------------ transforms

void TImage::FFT() { FFTWithPlan(nullptr); }

void TImage::FFTWithPlan(fftwf_plan plan)
{
    if (!HasPixels())
        return;
    CountAsComplex();
    // This has to be read before fRealSpace is cleared below; afterwards it could only be false.
    fRealSource = fRealSpace && !fComplex;
    fTransformOfReal = fRealSource;
    fComplexDisplayMode = kShowModulusSquared;
    // A caller's plan is handed on to the array; without one the array's own transform is used.
    if (plan)
        fArray->FFTWithPlan(plan);
    else
        fArray->FFT();
    fRealSpace = false;
    // The reciprocal cell has the supplementary angle: 60 degrees becomes 120. The inverse
    // transform applies the same formula, so a round trip restores the angle.
    fCellAngle = float(180.0 - double(fCellAngle));
    SyncWithArray();
    RecountImageMemory();
    fFourier = true;
    ResetDisplayAfterTransform();
    ToggleReciprocalUnits();
}

// The pixels now hold different quantities, so cached values and levels fixed for the old data no
// longer apply. Both transform directions end with the same neutral contrast and brightness.
void TImage::ResetDisplayAfterTransform()
{
    fArray->ResetCaches();
    fContrast = 1.0f;
    fBrightness = 0.5f;
    fFixedLevels = false;
}

void TImage::IFFT(bool keepComplex) { IFFTWithPlan(nullptr, keepComplex); }

void TImage::IFFTWithPlan(fftwf_plan plan, bool keepComplex)
{
    if (!HasPixels())
        return;
    fTransformOfReal = false;
    if (plan)
        fArray->IFFTWithPlan(plan, keepComplex, true);
    else
        fArray->IFFT(keepComplex, true);
    FinishInverseTransform();
}

// Undoes the image-side changes of FFTWithPlan once the array holds real-space pixels again.
void TImage::FinishInverseTransform()
{
    fCellAngle = float(180.0 - double(fCellAngle));
    SyncWithArray();
    RecountImageMemory();
    // fFourier has its new value before the units toggle, as in the forward transform, while
    // fRealSpace is still false at that point in both directions. Keep this order if
    // ToggleReciprocalUnits is made to depend on either flag.
    fFourier = false;
    ToggleReciprocalUnits();
    ResetDisplayAfterTransform();
    fRealSpace = true;
    fComplexDisplayMode = kShowModulus;
}

// The caller owns the result and must delete it. Null means that memory ran out or there were no
// pixels.
TImage* CreateTransformedImage(const TImage& image)
{
    TImage* copy = nullptr;
    try {
        copy = new TImage(image);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    // FFT does nothing on an image without pixels, so without this test the caller would receive
    // an untransformed copy as if it were a spectrum.
    if (!copy->HasPixels()) {
        delete copy;
        return nullptr;
    }
    copy->FFT();
    return copy;
}

TImage* PowerSpectrum(const TImage& image)
{
    TImage* copy = nullptr;
    try {
        copy = new TImage(image);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    if (!copy->HasPixels()) {
        delete copy;
        return nullptr;
    }
    // Transform, centre and square; the copy keeps its cell angle and flags.
    const float angle = copy->CellAngle();
    // FFT overwrites these values, for example turning a 60 degree cell angle into 120, so they
    // are saved here and put back after the conversion.
    const int mode = copy->GetComplexDisplayMode();
    const bool realSource = copy->IsRealSource(), transformOfReal = copy->IsTransformOfReal();
    copy->FFT(); // counted as complex, reciprocal units
    copy->GetArray()->ConvertToRealSpaceStorage();
    ConvertImageToModulusSquare(copy); // counted as real again
    copy->SetCellAngle(angle);
    // Real space and Fourier are both set on purpose: the data is a spectrum, but stored with its
    // zero frequency in the middle. Radial masks applied later then measure from the centre.
    copy->SetRealSpace(true);
    copy->SetFourier(true);
    copy->SetComplexDisplayMode(mode);
    copy->SetRealSource(realSource);
    copy->SetTransformOfReal(transformOfReal);
    return copy;
}

// Works in place and, unlike the function above, keeps the cell angle and source flags that FFT
// leaves behind.
void TImage::PowerSpectrum()
{
    if (!HasPixels())
        return;
    FFT();
    fArray->ConvertToRealSpaceStorage();
    fRealSpace = true;
    ConvertImageToModulusSquare(this);
    fComplex = false;
    fFourier = true;
}

// ------------------------------------------------------------------ masks

namespace {

// Squared distance of a pixel from the zero frequency or the display centre.
struct TRadius {
    int w, h;
    bool realSpace;
    // For w = 8 in real space the centre is 4, so x = 6 lies at dx = 2. In Fourier order the
    // second half holds negative frequencies, so x = 6 means 6 - 8 = -2, while x = 4 stays 4.
    double Squared(int x, int y) const
    {
        double dx, dy;
        if (realSpace) {
            dx = x - w / 2;
            dy = y - h / 2;
        } else {
            dx = x > w / 2 ? x - w : x;
            dy = y > h / 2 ? y - h : y;
        }
        return dx * dx + dy * dy;
    }
};

// Complex pixels have both parts scaled by the same weight, which keeps their phase. A weight of
// exactly 1 skips the write.
template <class Weight> void MultiplyPixels(TArray& a, Weight weight)
{
    const int w = a.Width(), h = a.Height();
    const int per = a.IsComplex() ? 2 : 1;
    float* d = a.Data();
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const float f = weight(x, y);
            if (f == 1.0f)
                continue;
            float* p = d + (std::size_t(y) * w + x) * per;
            for (int k = 0; k < per; ++k)
                p[k] *= f;
        }
    }
}

} // namespace

// The two window types fade the whole image towards its mean, and the soft circular mask fades to
// zero outside a radius. Any other type leaves the pixels alone.
void TImage::Mask(int type, std::int16_t radius, std::int16_t edgeWidth)
{
    if (!HasPixels())
        return;
    const int w = fWidth, h = fHeight;
    TArray& a = *fArray;
    if (type == kCosineMask || type == kHanningMask) {
        // Rows or columns of one pixel have no window along that axis.
        auto weight = [&](int x, int y) -> float {
            // The cosine window divides by w - 1 and so reaches 0 at both edges: for w = 5 the
            // weights are 0 at x = 0 and 4, and 1 at x = 2. The Hanning window below divides by w,
            // so it is periodic and its last pixel is not 0.
            if (type == kCosineMask) {
                const double wx = w > 1 ? std::sin(x * kPi / (w - 1)) : 1.0;
                const double wy = h > 1 ? std::sin(y * kPi / (h - 1)) : 1.0;
                return float(wx * wy);
            }
            return float(0.25 * (1.0 - std::cos(2.0 * kPi * x / w)) * (1.0 - std::cos(2.0 * kPi * y / h)));
        };
        const int per = a.IsComplex() ? 2 : 1;
        float mean[2] = {0.0f, 0.0f};
        if (a.IsComplex()) {
            a.GetComplexMean(mean);
        } else {
            // The cache is cleared first so that the mean comes from the present pixels and not
            // from an earlier state.
            a.ResetCaches();
            mean[0] = float(a.GetMean());
            fMean = mean[0];
        }
        float* d = a.Data();
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const float f = weight(x, y);
                // Only the deviation from the mean is weighted: with mean 10 and weight 0.5 a
                // pixel of 14 becomes 12, and weight 0 gives 10. The border thus fades to the
                // mean, not to black.
                float* p = d + (std::size_t(y) * w + x) * per;
                for (int k = 0; k < per; ++k)
                    p[k] = (p[k] - mean[k]) * f + mean[k];
            }
        }
        return;
    }
    if (type != kSoftCircularMask)
        return;
    const TRadius r{w, h, fRealSpace};
    const double a2 = double(radius) * radius;
    const double outer = double(radius) + edgeWidth;
    const double b2 = outer * outer;
    MultiplyPixels(a, [&](int x, int y) -> float {
        const double r2 = r.Squared(x, y);
        if (r2 > b2)
            return 0.0f;
        // Squared cosine taper: with radius 10 and edge 4 the weight is 1 up to 10, 0.5 at 12 and
        // 0 at 14. The edge test also keeps a zero width out of the division.
        if (r2 > a2 && edgeWidth > 0) {
            const double c = std::cos((std::sqrt(r2) - radius) * kPi / (2.0 * edgeWidth));
            return float(c * c);
        }
        return 1.0f;
    });
}

void TImage::ApplyAnnularMask(std::int16_t innerRadius, std::int16_t outerRadius, std::int16_t edgeWidth, bool opaque)
{
    if (!HasPixels())
        return;
    const int w = fWidth;
    const double a = innerRadius, b = outerRadius, e = edgeWidth;
    // Clamped before squaring: with a = 2 and e = 5 the inner limit would be -3, whose square 9
    // would wrongly lie beyond a2 = 4.
    const double am = std::max(0.0, a - e);
    const double bp = b + e >= double(w) ? double(w - 1) : b + e;
    const double a2 = a * a, b2 = b * b, am2 = am * am, bp2 = bp * bp;
    // The taper reaches 0 (or 1) over the whole edge width.
    const double k = e > 0 ? kPi / (2.0 * e) : 0.0;
    const TRadius rad{fWidth, fHeight, fRealSpace};
    MultiplyPixels(*fArray, [&](int x, int y) -> float {
        const double r2 = rad.Squared(x, y);
        if (opaque) {
            if (r2 > a2 && r2 < b2)
                return 0.0f;
            if (r2 > b2 && r2 < bp2) {
                const double c = std::cos(k * (std::sqrt(r2) - b));
                return float(1.0 - c * c);
            }
            if (r2 > am2 && r2 < a2) {
                const double c = std::cos(k * (a - std::sqrt(r2)));
                return float(1.0 - c * c);
            }
            return 1.0f;
        }
        // For a = 10, b = 20 and e = 4 the ring passes fully from 10 to 20, falls to 0.5 at 8 and
        // 22, and is 0 below 6 and above 24.
        if (r2 > bp2 || r2 < am2)
            return 0.0f;
        if (r2 > b2) {
            const double c = std::cos(k * (std::sqrt(r2) - b));
            return float(c * c);
        }
        if (r2 < a2) {
            const double c = std::cos(k * (a - std::sqrt(r2)));
            return float(c * c);
        }
        return 1.0f;
    });
}

void TImage::MultiplyByMask(const TArray& mask)
{
    // A mask of another size is ignored silently; it is neither scaled nor cropped.
    if (!HasPixels() || mask.Width() != fWidth || mask.Height() != fHeight || !mask.HasData())
        return;
    *fArray *= mask;
    SyncWithArray();
    RecountImageMemory();
    fArray->ResetCaches();
    if (fShown)
        RebuildDisplay(true);
}

void TImage::ApplyMasksFromImage(TImage* source)
{
    if (!source || !HasPixels() || !source->GetWindow() || source->Width() != fWidth || source->Height() != fHeight)
        return;
    const TMaskCollector collect = MaskCollector();
    if (!collect)
        return;
    std::vector<TMaskWeights> masks = collect(source, *this);
    // Sums per mask kind; masks that give no weights are left out.
    std::map<int, TArray> sums;
    int used = 0;
    const TArray* single = nullptr;
    for (const TMaskWeights& m : masks) {
        if (!m.weights || !m.weights->HasData() || m.weights->Width() != fWidth || m.weights->Height() != fHeight)
            continue;
        ++used;
        // Points into masks, which keeps the weights alive until the function returns.
        single = m.weights.get();
        auto it = sums.find(m.kind);
        if (it == sums.end())
            sums.emplace(m.kind, TArray(*m.weights));
        else
            it->second += *m.weights;
    }
    if (used == 0)
        return;
    // A lone mask is applied directly, so its weights do not pass through the limit of 1 set
    // below.
    if (used == 1) {
        *fArray *= *single;
    } else {
        // Starting from all ones caps the result: two overlapping spots of 0.7 and 0.6 add to 1.3
        // but count as 1. A wedge weight of 0.2 at the same pixel then lowers it to 0.2.
        TArray combined(fWidth, fHeight, TArray::kReal);
        combined = 1.0f;
        enum { kCircle = 0, kSpot = 1, kLattice = 2, kWedge = 3, kLine = 4 };
        const bool hasSpot = sums.count(kSpot), hasLattice = sums.count(kLattice);
        // Spots and lattices both select what may pass, so they are added before the minimum is
        // taken. Taking the minimum of the two would keep only the places where they overlap.
        if (hasSpot || hasLattice) {
            TArray spots = hasSpot ? sums.at(kSpot) : sums.at(kLattice);
            if (hasSpot && hasLattice)
                spots += sums.at(kLattice);
            combined.ElementwiseMinimum(spots);
        }
        for (int kind : {int(kWedge), int(kCircle), int(kLine)})
            if (sums.count(kind))
                combined.ElementwiseMinimum(sums.at(kind));
        *fArray *= combined;
    }
    SyncWithArray();
    RecountImageMemory();
}
