/*
 * Cuts square patches around peaks, subtracts a background plane from each and adds them into one
 * sum that becomes the average peak shape. Two of the averaging functions clean and normalise the
 * sum through Finish; the one working from a fitted-peak table returns a plain mean instead. The
 * last function runs the other way: it cuts a patch at each lattice point and keeps the points
 * whose patch correlates with a given motif. Patch sizes and masks follow the current spot
 * measurement settings. Returned images and lists are new objects that the caller must delete.
 */
#include "peaks/PeakMotifs.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "core/Rounding.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "peaks/BackgroundPlaneFit.h"
#include "peaks/LatticeSearch.h"
#include "peaks/MotifCorrelation.h"
#include "peaks/PeakLocation.h"
#include "peaks/TLattice.h"
#include "peaks/TPeakArray.h"
#include "peaks/TPeakList.h"

// Overwritten by each call of CreateLatticePeakMotif; the other functions here leave it as it is.
float MotifSumNormaliser = 1.0f;

namespace peak_motifs {

// The plane-fit options of the spot settings with an iteration limit.
TPlaneFitOptions PlaneOptions(int iterationLimit)
{
    return SpotPlaneFitOptions(iterationLimit);
}

// The disc mask (1 on the background, 0 on the peak disc) and the ring mask
// (0 on the disc, 1 on a 2.5-pixel ring around it, 0.5 beyond) of a motif
// of half side r; both n x n with n = 2 r.
void Masks(int r, TArray& disc, TArray& ring)
{
    // With r = 8 and a fraction of 0.75, e is 6: a pixel 6 from the centre is still on the disc,
    // one 7 away has ring weight 1, and the corner (squared distance 128, above 8.5 squared =
    // 72.25) has 0.5.
    const float e = float(r) * SpotMeasurementSettings().maskRadiusFraction;
    const float outer = float(double(e + 2.5f) * double(e + 2.5f));
    // The half-open range puts offset 0 at index r, the same pixel the callers take as the patch
    // centre.
    for (int t = -r; t < r; ++t)
        for (int u = -r; u < r; ++u) {
            const float d2 = float(u * u + t * t);
            *disc.At(u + r, t + r) = d2 > e * e ? 1.0f : 0.0f;
            *ring.At(u + r, t + r) = d2 <= e * e ? 0.0f : (d2 < outer ? 1.0f : 0.5f);
        }
}

// Half side from the shorter lattice vector.
int LatticeHalfSide(const TLattice& l)
{
    // Vectors 24 and 30 pixels long give c = 12 and, with a fraction of 0.75, a half side of 9. A
    // very short vector can round to 0, so callers apply their own minimum.
    const float c = std::min(float(std::hypot(l.u.x, l.u.y)) / 2.0f, float(std::hypot(l.v.x, l.v.y)) / 2.0f);
    return RoundFloatToInt(c * SpotMeasurementSettings().motifSizeFraction);
}

double ImageMean(TImage& image)
{
    TArray* a = image.GetArray();
    const double mean = a && a->HasData() ? a->GetMean() : 0.0;
    image.SetLastMean(mean);
    return mean;
}

float MaximumOf(const TArray& a)
{
    // A NaN pixel never replaces m, and an empty array returns the start value.
    float m = -1e30f;
    for (int i = 0; i < a.Count(); ++i)
        m = std::max(m, a.Data()[i]);
    return m;
}

// The patch of n x height pixels (n x n without a height) centred on
// (x, y), real; null outside.
std::unique_ptr<TArray> Patch(const TImage& image, float x, float y, int n, int height = 0)
{
    std::unique_ptr<TImage> cut(image.Extract(x, y, n, height > 0 ? height : n));
    if (!cut || !cut->GetArray())
        return nullptr;
    auto out = std::make_unique<TArray>(*cut->GetArray());
    // The sums and masks are real, so a complex patch is made real before it is used with them.
    if (out->IsComplex())
        out->Real(true);
    return out;
}

// The accumulated motif cleaned and normalised to unit norm and zero mean;
// normaliser, when given, receives the sum of the unit-norm motif.
TImage* Finish(TArray& sum, const TArray& disc, const TArray& ring, float* normaliser)
{
    // The passes run in sequence on the same array, each fitting what the one before left. The
    // disc mask gives the peak no weight, so the plane follows the background only.
    const TPlaneFitOptions cleaning = PlaneOptions(2 * PlaneFitIterationLimit);
    SubtractBackgroundPlane(&sum, disc, cleaning);
    SubtractBackgroundPlane(&sum, disc, cleaning);
    SubtractBackgroundPlane(&sum, ring, cleaning);
    SubtractBackgroundPlaneKeepPositive(&sum, ring, cleaning);
    SubtractBackgroundPlaneKeepPositive(&sum, disc, cleaning);
    const int n = sum.Width();
    auto normalise = [&]() {
        // A sum to which no patch was added has norm 0 and stays zero instead of turning into NaN.
        const double norm = sum.GetNorm();
        if (norm > 0.0 && std::isfinite(norm))
            sum /= float(norm);
    };
    normalise();
    double mean = 0.0;
    for (int i = 0; i < sum.Count(); ++i)
        mean += sum.Data()[i];
    mean /= std::max(1, sum.Count());
    // n * n * mean is the pixel sum, so it must be taken after the first scaling and before the
    // mean is removed: n = 4 with a mean of 0.2 gives 3.2.
    if (normaliser)
        *normaliser = float(double(n) * n * mean);
    if (mean != 0.0)
        sum -= float(mean);
    // Removing the mean changed the norm, so the motif is scaled again; scaling keeps the mean at
    // zero.
    normalise();
    sum.ResetCaches();
    return new TImage(sum, 90.0f);
}

} // namespace peak_motifs

using namespace peak_motifs;

TImage* CreateAveragePeakMotif(TImage& image, const TLattice* lattice, const TPeakArray& peaks, std::int16_t size)
{
    int r = size != 0 ? 2 * size : (lattice ? LatticeHalfSide(*lattice) : RoundFloatToInt(10.0f * SpotMeasurementSettings().motifSizeFraction));
    // The upper limit keeps the side n at 32766 or less; the lower one gives at least a 2 x 2
    // patch.
    r = std::clamp(r, 1, 16383);
    const int n = 2 * r;
    TArray disc(n, n, TArray::kReal), ring(n, n, TArray::kReal);
    Masks(r, disc, ring);
    TArray sum(n, n, TArray::kReal);
    sum = 0.0f;
    const double mean = ImageMean(image);
    const TPlaneFitOptions collect = PlaneOptions(5);
    // The index is inclusive: 10 peaks give last = 8, so nine are used. With no peaks last is -1
    // and the loop does not run.
    const int last = std::min(RoundToInt(0.8 * peaks.count), peaks.count - 1);
    for (int k = 0; k <= last; ++k) {
        std::unique_ptr<TArray> patch = Patch(image, peaks.x[k], peaks.y[k], n);
        // The brightness test comes first because subtracting the plane changes the values
        // compared with the image mean. Its negated form also refuses a NaN mean.
        if (!patch || !(MaximumOf(*patch) > mean) || !SubtractBackgroundPlane(patch.get(), disc, collect))
            continue;
        sum += *patch;
    }
    return Finish(sum, disc, ring, nullptr);
}

TImage* CreateLatticePeakMotif(TImage& image, const TLattice& lattice, const TPeakArray& peaks, std::int16_t size)
{
    const TSpotMeasurementSettings& s = SpotMeasurementSettings();
    const int r = std::clamp(size != 0 ? 2 * size : LatticeHalfSide(lattice), 1, 16383);
    const int n = 2 * r;
    TArray disc(n, n, TArray::kReal), ring(n, n, TArray::kReal);
    Masks(r, disc, ring);
    TArray sum(n, n, TArray::kReal);
    sum = 0.0f;
    const TPlaneFitOptions collect = PlaneOptions(5);
    const int last = std::min(RoundToInt(0.8 * peaks.count), peaks.count - 1);
    for (int k = 0; k <= last; ++k) {
        std::unique_ptr<TArray> patch = Patch(image, peaks.x[k], peaks.y[k], n);
        if (!patch)
            continue;
        int mx = 0, my = 0;
        patch->FindMaximum(&mx, &my);
        float fx, fy, m;
        // The window of half size 1 covers the 3 x 3 pixels about the maximum; a peak exactly at
        // its listed place would come out at (r, r).
        FindCentreOfMass(*patch, mx, my, 1, &fx, &fy, &m);
        const float dx = fx - float(r), dy = fy - float(r);
        // The shift is compared squared: with the default limit of 24.99 a shift of (3, 4) gives
        // 25 and is refused, while (4, 2) gives 20 and passes.
        if (!(dx * dx + dy * dy < s.maxShiftSquared) || !(m < s.saturationLevel) || !(m > s.minPeakValue))
            continue;
        float top = m;
        if (std::fabs(dx) > 0.1f || std::fabs(dy) > 0.1f) {
            // The patch is cut again on the nearest whole pixel, so 100.3 with a shift of 0.4
            // becomes 101. The new window may hold other pixels, so its maximum is tested afresh
            // below.
            patch = Patch(image, float(RoundFloatToInt(peaks.x[k] + dx)), float(RoundFloatToInt(peaks.y[k] + dy)), n);
            if (!patch)
                continue;
            top = MaximumOf(*patch);
        }
        // Saturation is judged on the raw values, before the plane is taken off; the minimum must
        // hold both before and after.
        if (!(top < s.saturationLevel) || !(top > s.minPeakValue) || !SubtractBackgroundPlane(patch.get(), disc, collect)
            || !(MaximumOf(*patch) > s.minPeakValue))
            continue;
        sum += *patch;
    }
    return Finish(sum, disc, ring, &MotifSumNormaliser);
}

TImage* AveragePeakFromFittedPeaks(TImage& image, const TImage& fittedPeaks, const TLattice* lattice)
{
    const int n = lattice ? std::max(2, 2 * LatticeHalfSide(*lattice)) : 36;
    TArray sum(n, n, TArray::kReal);
    sum = 0.0f;
    const TArray* table = fittedPeaks.GetArray();
    int count = 0;
    // Column 7 is read below, so a narrower table contributes no rows.
    if (table && table->HasData() && table->Width() >= 8)
        for (int row = 0; row < table->Height(); ++row) {
            if (!(*table->At(7, row) < 2.0f))
                continue;
            std::unique_ptr<TArray> patch = Patch(image, *table->At(2, row), *table->At(3, row), n);
            if (!patch)
                continue;
            sum += *patch;
            ++count;
        }
    // Without a usable row the image returned is all zeros, not null.
    if (count > 0)
        sum /= float(count);
    sum.ResetCaches();
    return new TImage(sum, 90.0f);
}

TPeakList* FindPeaksAlongLatticeWithMotif(TImage& image, const TLattice& lattice, const TImage& motif, float threshold)
{
    const TArray* m = motif.GetArray();
    if (!m || !m->HasData() || m->IsComplex())
        return nullptr;
    const int w = m->Width(), h = m->Height();
    std::vector<TLatticePoint> points;
    if (!LatticePointsInImage(lattice, image.Width(), image.Height(), points))
        return nullptr;
    // The disc mask of the motif.
    TArray disc(w, h, TArray::kReal);
    const float c = float(w) * 0.5f, radius = c * SpotMeasurementSettings().maskRadiusFraction;
    for (int i = 0; i < h; ++i)
        for (int j = 0; j < w; ++j) {
            const int dx = int(float(j) - c), dy = int(float(i) - c);
            *disc.At(j, i) = float(dx * dx + dy * dy) > radius * radius ? 1.0f : 0.0f;
        }
    const double mean = ImageMean(image);
    const TPlaneFitOptions collect = PlaneOptions(5);
    auto list = std::make_unique<TPeakList>();
    for (const TLatticePoint& p : points) {
        std::unique_ptr<TImage> cut(image.Extract(float(p.x), float(p.y), w, h));
        if (!cut)
            continue;
        std::unique_ptr<TArray> patch = std::make_unique<TArray>(*cut->GetArray());
        if (patch->IsComplex())
            patch->Real(true);
        int mx = 0, my = 0;
        patch->FindMaximum(&mx, &my);
        float fx, fy, top;
        FindCentreOfMass(*patch, mx, my, 1, &fx, &fy, &top);
        const float dx = fx - float(w / 2), dy = fy - float(h / 2);
        float value;
        // The limit is on the squared distance: a motif 16 wide allows a shift of less than 2
        // pixels. Beyond it the patch stays centred on the lattice point.
        if (dx * dx + dy * dy < float(w) * 0.25f) {
            if (!(top > mean))
                continue;
            if (std::fabs(dx) > 0.1f || std::fabs(dy) > 0.1f) {
                // The height is passed too, so that the new patch keeps the motif's size for the
                // correlation.
                patch = Patch(image, float(p.x + dx), float(p.y + dy), w, h);
                if (!patch)
                    continue;
            }
            value = MaximumOf(*patch);
        } else {
            value = top;
        }
        if (!(value > mean) || !SubtractBackgroundPlane(patch.get(), disc, collect))
            continue;
        // The plain correlation sum with the plane-corrected patch: with a
        // unit-norm motif the threshold is in the image's intensity units, so
        // weak peaks of the right shape stay below it.
        if (!(CorrelateWithMotif(*m, *patch, false).peak > threshold))
            continue;
        // The peak takes the lattice point's position, not the shifted one, and its value from
        // before the plane was subtracted.
        TPeak peak(p.x, p.y, value);
        peak.h = p.i;
        peak.k = p.j;
        list->AddPeak(&peak);
    }
    if (list->GetCount() == 0)
        return nullptr;
    return list.release();
}
