/*
 * Turns the predicted points of a diffraction lattice into a list of measured spots, or measures
 * one spot at a given point. The pattern is copied once into a plain float grid, and the lattice
 * loops then run a per-point helper on it: a brightness criterion, a match with fixed shift
 * limits, or a measurement driven by the spot settings. The last two cut a patch, subtract its
 * background plane, correlate it with the motif and cut again if the spot lies off centre. Helpers
 * write the found position back into the caller's point, so a caller that needs the predicted
 * position must keep its own copy. Settings and the motif sum are shared global state, read at the
 * time of the call.
 */
#include "peaks/SpotMeasurement.h"

#include "peaks/LatticeFitting.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "core/Alerts.h"
#include "core/Rounding.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "peaks/BackgroundPlaneFit.h"
#include "peaks/LatticeSearch.h"
#include "peaks/MotifCorrelation.h"
#include "peaks/PeakLocation.h"
#include "peaks/PeakMotifs.h"
#include "peaks/TLattice.h"
#include "peaks/TPeak.h"
#include "peaks/TPeakList.h"

namespace {

// The order matters: MeasureSpotWithMask treats a value of kIntegration or above as an integrating
// method, so a new correlation method has to come before it.
enum TMethod { kXCF = 0, kXCFMask = 1, kXCFEstimate = 2, kIntegration = 3, kIntegrationBZM = 4, kIntegrationBZ = 5 };

// The pattern's values at displayed coordinates, read once per call.
struct TDisplayed {
    // Both stay 0 until the pixel buffer has been allocated, so a failed read leaves an object
    // that Empty() reports and whose bounds reject a patch of positive size.
    int w = 0, h = 0;
    std::vector<float> v;
    explicit TDisplayed(const TImage& image)
    {
        const TArray* a = image.GetArray();
        if (!a || !a->HasData())
            return;
        try {
            v.resize(std::size_t(a->Width()) * std::size_t(a->Height()));
        } catch (const std::bad_alloc&) {
            return; // empty: nothing is measured
        }
        w = a->Width();
        h = a->Height();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                v[std::size_t(y) * w + x] = float(GetPixelModulus(*a, x, y));
    }
    // Has no bounds check; callers test the coordinates, or a margin around them, first.
    float At(int x, int y) const { return v[std::size_t(y) * std::size_t(w) + std::size_t(x)]; }
    bool Empty() const { return v.empty(); }
    double Mean() const
    {
        double s = 0.0;
        for (float f : v)
            s += f;
        return v.empty() ? 0.0 : s / double(v.size());
    }
};

// The patch of width x height centred on (cx, cy), or an empty array when
// it would leave the pattern.
TArray Cut(const TDisplayed& d, int cx, int cy, int width, int height)
{
    // For an even size the centre is the first pixel of the second half: width 16 about cx = 50
    // covers columns 42 to 57.
    const int x0 = cx - width / 2, y0 = cy - height / 2;
    // The limit is d.w - 1, not d.w, so the last column and row never enter a patch. With d.w =
    // 100 and width 16, cx = 91 gives 83 + 16 = 99 and is cut, while cx = 92 gives 100 and is
    // refused.
    if (x0 < 0 || y0 < 0 || x0 + width > d.w - 1 || y0 + height > d.h - 1)
        return TArray::Uninitialised(0, 0, false);
    TArray patch(width, height, TArray::kReal);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            *patch.At(x, y) = d.At(x0 + x, y0 + y);
    return patch;
}

double Sum(const TArray& a)
{
    double s = 0.0;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            s += *a.At(x, y);
    return s;
}

TPlaneFitOptions PlaneOptions()
{
    return SpotPlaneFitOptions(PlaneFitIterationLimit);
}

// The integrated patch in units of the lattice motif (unscaled while no
// motif sum is known).
double Integrated(const TArray& patch)
{
    const double sum = Sum(patch);
    // A zero or non-finite motif sum would turn the result into infinity or NaN, so the plain sum
    // is returned then.
    return MotifSumNormaliser != 0.0f && std::isfinite(MotifSumNormaliser) ? sum / MotifSumNormaliser : sum;
}

// The brightest pixel of the (2s + 1)^2 window about (x, y): the first
// strictly greater one.
void LocalMaximum(const TDisplayed& d, int x, int y, int s, int& mx, int& my, float& m)
{
    // The start value lies far below ordinary pixel values, so the first pixel inside the image
    // wins whatever its sign. If the whole window is outside, the position stays (x, y) and m
    // keeps this value. Ties go to the pixel met first, row by row from the top.
    m = -1e23f;
    mx = x;
    my = y;
    for (int j = y - s; j <= y + s; ++j)
        for (int i = x - s; i <= x + s; ++i)
            if (i >= 0 && j >= 0 && i < d.w && j < d.h && d.At(i, j) > m) {
                m = d.At(i, j);
                mx = i;
                my = j;
            }
}

// Steps 4-6 of a measurement: cut, correct, correlate and follow the spot
// once. False when a patch cannot be cut or corrected.
struct TFollow {
    // Holds the patch of the last cut, already background-corrected; the integrating methods sum
    // it afterwards.
    TArray patch = TArray::Uninitialised(0, 0, false);
    TMotifCorrelation corr;
    // Total shift from the starting pixel over both correlations, with D its squared length.
    // Callers compare D with their limit, since Follow itself does not reject a large shift.
    int dx = 0, dy = 0;
    double D = 0.0;
};

// Leaves the corrected patch in `patch`, replacing what it held. After a false return its contents
// must not be used.
bool CutAndCorrect(const TDisplayed& d, int cx, int cy, const TImage& motif, const TArray& mask, int method,
                   TArray& patch)
{
    TArray cut = Cut(d, cx, cy, motif.Width(), motif.Height());
    patch.Swap(cut); // arrays of other sizes are exchanged, not assigned
    if (!patch.HasData())
        return false;
    const TPlaneFitOptions options = PlaneOptions();
    if (!SubtractBackgroundPlane(&patch, mask, options))
        return false;
    // These two methods apply a second correction, to the patch the first one has already changed,
    // so the order of the two calls matters.
    if (method == kXCFMask || method == kXCFEstimate)
        SubtractBackgroundPlaneInMask(&patch, mask, options);
    return true;
}

// Starts from pixel (x0, y0) and cuts again at most once. A false return may come after the first
// correlation, leaving f half updated, so callers drop it.
bool Follow(const TDisplayed& d, int x0, int y0, const TImage& motif, const TArray& mask, TFollow& f)
{
    const TSpotMeasurementSettings& s = SpotMeasurementSettings();
    if (!CutAndCorrect(d, x0, y0, motif, mask, s.measurementMethod, f.patch))
        return false;
    f.corr = CorrelateWithMotif(*motif.GetArray(), f.patch, true);
    f.dx = f.corr.dx;
    f.dy = f.corr.dy;
    f.D = double(f.dx) * f.dx + double(f.dy) * f.dy;
    // Shifts are whole pixels, so D is 0, 1, 2, 4, 5 and so on, and 2.1 lets a shift of one pixel
    // per axis stand: (1, 1) gives 2 and is kept, (2, 0) gives 4 and is cut again. Shifts at or
    // over the limit are left as they are for the caller to judge.
    if (2.1 < f.D && f.D < s.maxShiftSquared) {
        const double zero = f.corr.zero;
        if (!CutAndCorrect(d, x0 + f.dx, y0 + f.dy, motif, mask, s.measurementMethod, f.patch))
            return false;
        f.corr = CorrelateWithMotif(*motif.GetArray(), f.patch, true);
        f.corr.zero = zero; // the first correlation's value at the origin
        // The second correlation is relative to the moved patch, so its shift is added: (3, 0)
        // followed by (1, 0) gives dx = 4 and D = 16. The sum may now exceed the limit that the
        // first shift met.
        f.dx += f.corr.dx;
        f.dy += f.corr.dy;
        f.D = double(f.dx) * f.dx + double(f.dy) * f.dy;
    }
    return true;
}

double PatchMean(const TArray& patch)
{
    const int n = patch.Width() * patch.Height();
    return n > 0 ? Sum(patch) / n : 0.0;
}

// Measures by the method in the settings. Quality and background are written unconditionally, so
// neither pointer may be null. The point moves only once the shift has been accepted, but it also
// moves when a low quality then sets the value to 0.
float MeasureOne(const TDisplayed& d, double point[2], const TImage& motif, const TArray& mask, float threshold,
                 float* quality, float* background)
{
    const TSpotMeasurementSettings& s = SpotMeasurementSettings();
    const bool all = s.useAllPeaks != 0;
    *quality = 0.0f;
    *background = 0.0f;
    const int half = motif.Width() / 2;
    const int xr = RoundToInt(point[0]), yr = RoundToInt(point[1]);
    // Keeps a motif-sized patch about the rounded point inside the pattern. The later move to the
    // local maximum can still push it over the edge, which Cut then catches.
    if (!(half + 1 <= xr && xr <= d.w - half - 1 && half + 1 <= yr && yr <= d.h - half - 1))
        return 0.0f;
    // The search for the brightest pixel covers 3 x 3 pixels, or just the pixel itself when the
    // motif is under 4 pixels wide.
    const int sw = half >= 2 ? 1 : half / 2;
    int x0, y0;
    float m;
    LocalMaximum(d, xr, yr, sw, x0, y0, m);
    // Using all peaks lifts the lower limit only; a spot above the saturation level is refused in
    // either case.
    if ((m < 0.1f && !all) || m > s.saturationLevel)
        return 0.0f;
    TFollow f;
    if (!Follow(d, x0, y0, motif, mask, f))
        return 0.0f;
    // The correlation found its maximum too far away, probably on something else. The value at the
    // predicted place can stand in for it, serving as both intensity and quality.
    if (f.D >= s.maxShiftSquared) {
        if (all || s.measurementMethod == kXCFEstimate) {
            *quality = float(f.corr.zero);
            return float(f.corr.zero); // not moved, no background
        }
        return 0.0f;
    }
    *quality = float(f.corr.quality);
    double value = f.corr.peak;
    const TPlaneFitOptions options = PlaneOptions();
    switch (s.measurementMethod) {
    case kXCF:
    case kXCFMask:
    case kXCFEstimate:
        if (threshold > *quality && !all)
            value = 0.0;
        break;
    case kIntegrationBZM:
    case kIntegrationBZ:
    case kIntegration:
        if (*quality > threshold || all) {
            if (s.measurementMethod == kIntegrationBZM)
                SubtractBackgroundPlaneKeepPositive(&f.patch, mask, options);
            else if (s.measurementMethod == kIntegrationBZ)
                SubtractBackgroundPlaneClamped(&f.patch, mask, options);
            value = Integrated(f.patch);
        }
        break;
    }
    // The shift counts from the local maximum, not from the rounded prediction, so both moves are
    // included. The result is a whole-pixel position.
    point[0] = x0 + f.dx;
    point[1] = y0 + f.dy;
    *background = float(PatchMean(f.patch));
    return float(value);
}

// Differs from MeasureOne in using fixed shift limits, applying no saturation test, leaving an
// integrated sum undivided by the motif sum, and checking the total move against the caller's
// limit.
float MatchOne(const TDisplayed& d, double point[2], const TImage& motif, const TArray& mask, float threshold,
               float maxDisplacementSquared)
{
    const TSpotMeasurementSettings& s = SpotMeasurementSettings();
    const int half = motif.Width() / 2;
    const int xr = RoundToInt(point[0]), yr = RoundToInt(point[1]);
    if (!(half + 1 <= xr && xr <= d.w - half - 1 && half + 1 <= yr && yr <= d.h - half - 1))
        return 0.0f;
    int x0, y0;
    float m;
    LocalMaximum(d, xr, yr, std::min(1, half), x0, y0, m);
    const TPlaneFitOptions options = PlaneOptions();
    TArray patch = Cut(d, x0, y0, motif.Width(), motif.Height());
    if (!patch.HasData())
        return 0.0f;
    SubtractBackgroundPlane(&patch, mask, options);
    TMotifCorrelation c = CorrelateWithMotif(*motif.GetArray(), patch, false);
    int dx = c.dx, dy = c.dy;
    double D = double(dx) * dx + double(dy) * dy;
    // Cutting again is allowed up to a wider limit than the final one of 12, since the second
    // shift may bring the spot back. A first shift of (4, 0) has D = 16; a second of (-1, 0) makes
    // it 9 and the spot passes, while a second of (0, 0) leaves 16 and it is refused.
    if (2.1 < D && D < 20.0) {
        TArray recut = Cut(d, x0 + dx, y0 + dy, motif.Width(), motif.Height());
        patch.Swap(recut);
        if (!patch.HasData())
            return 0.0f;
        SubtractBackgroundPlane(&patch, mask, options);
        c = CorrelateWithMotif(*motif.GetArray(), patch, false);
        dx += c.dx;
        dy += c.dy;
        D = double(dx) * dx + double(dy) * dy;
    }
    if (D >= 12.0)
        return 0.0f;
    double value = c.peak;
    switch (s.measurementMethod) {
    case kXCF:
        if (threshold > c.quality)
            value = 0.0;
        break;
    case kIntegration:
    case kIntegrationBZM:
    case kIntegrationBZ:
        if (c.quality > threshold) {
            if (s.measurementMethod == kIntegrationBZM)
                SubtractBackgroundPlaneKeepPositive(&patch, mask, options);
            else if (s.measurementMethod == kIntegrationBZ)
                SubtractBackgroundPlaneClamped(&patch, mask, options);
            value = Sum(patch);
        }
        break;
    default: break;
    }
    // Saved before the point is overwritten, because the displacement below is measured from the
    // unrounded prediction.
    const double sx = float(point[0]), sy = float(point[1]);
    point[0] = x0 + dx;
    point[1] = y0 + dy;
    const double moved = (point[0] - sx) * (point[0] - sx) + (point[1] - sy) * (point[1] - sy);
    // This test covers the step to the local maximum as well as the correlation shift. The point
    // has already moved when it fails, so a result of 0 does not mean an unchanged point.
    return moved < maxDisplacementSquared ? float(value) : 0.0f;
}

// The mean is used by criterion 0 only; callers may pass 0 for the others. R sets both the border
// margin and, for criterion 1, the size of the comparison ring.
float CriterionValue(const TDisplayed& d, double mean, double point[2], float R, int criterion)
{
    // A margin of R + 1 pixels keeps the window and ring reads below inside the grid, which At
    // does not check.
    auto outside = [&](int x, int y) {
        return R + 1 > float(x) || float(x) > float(d.w) - R - 1 || R + 1 > float(y) || float(y) > float(d.h) - R - 1;
    };
    const int xr = RoundToInt(point[0]), yr = RoundToInt(point[1]);
    if (outside(xr, yr))
        return 0.0f;
    if (criterion == 0) {
        const float v = d.At(xr, yr);
        return mean > v ? 0.0f : v;
    }
    if (criterion != 1)
        return R > 0 ? d.At(xr, yr) : 0.0f;
    // The window is at most 5 x 5 and never wider than R allows: R = 1.7 gives h = 1, a 3 x 3
    // window.
    const int h = std::min(2, int(R));
    int w = 0, q = 0;
    // Only pixels above 0 can win. If there are none, w and q stay 0, and the border test after
    // the loop rejects that corner for a non-negative R.
    float u = 0.0f;
    for (int y = yr - h; y <= yr + h; ++y)
        for (int x = xr - h; x <= xr + h; ++x)
            if (d.At(x, y) > u) {
                u = d.At(x, y);
                w = x;
                q = y;
            }
    // Tested again because the maximum may lie up to h pixels nearer the border than the point
    // that passed before, and the ring is centred on it.
    if (outside(w, q))
        return 0.0f;
    // M is about R / sqrt(2), which puts the four diagonal samples at nearly the same distance as
    // the axial ones: R = 10 gives H = 10 and M = 7, a diagonal distance of 9.9.
    const int H = int(R), M = RoundToInt(R * 0.7071136);
    const float centre = float((double(d.At(w - 1, q)) + d.At(w, q) + d.At(w + 1, q) + d.At(w, q - 1) + d.At(w, q + 1)) / 5.0);
    const float ring = float(0.125 * (double(d.At(w + H, q)) + d.At(w - H, q) + d.At(w, q - H) + d.At(w, q + H)
                                      + d.At(w - M, q - M) + d.At(w - M, q + M) + d.At(w + M, q - M)
                                      + d.At(w + M, q + M)));
    // The mean of the centre cross must reach 1.4 times the ring mean. With a ring of 100, a
    // centre of 130 is rejected and one of 150 passes.
    if (1.4f * ring > centre)
        return 0.0f;
    const double sx = float(point[0]), sy = float(point[1]);
    point[0] = w;
    point[1] = q;
    return std::hypot(w - sx, q - sy) < R ? u : 0.0f;
}

void AddSpot(TPeakList& list, double x, double y, float value, int i, int j, float background, float quality)
{
    TPeak p(x, y, value);
    p.h = i;
    p.k = j;
    p.aux1 = background;
    p.aux2 = quality;
    list.AddPeak(&p);
}

std::unique_ptr<TPeakList> NullIfEmpty(std::unique_ptr<TPeakList> list)
{
    return list && list->GetCount() > 0 ? std::move(list) : nullptr;
}

// cx, cy: null for the plain lattice, else 6 (quadratic) or 13 (cubic) terms.
std::unique_ptr<TPeakList> MeasureOnLattice(const TImage& pattern, const TLattice& lattice, const TImage& motif,
                                            float threshold, const float* cx, const float* cy, int terms = 6)
{
    const TDisplayed d(pattern);
    // A model that moves the points walks every index pair of the ranges: a
    // point outside the image may be moved into it.
    std::vector<TLatticePoint> points;
    // The pattern, motif and lattice are checked before the mask is built, since the mask takes
    // its size from the motif.
    if (d.Empty() || !motif.HasPixels() || !LatticePointsInImage(lattice, d.w, d.h, points, cx && cy))
        return nullptr;
    const float radius = LatticeSearchCircleRadius(lattice, d.w, d.h);
    const TArray mask = SpotMeasuringMask(motif.Width(), motif.Height(), SpotMeasurementSettings().maskRadiusFraction);
    auto list = std::make_unique<TPeakList>();
    for (const TLatticePoint& p : points) {
        double at[2] = {p.x, p.y};
        if (cx && cy) {
            const bool cubic = terms == 13;
            at[0] = cubic ? EvaluateCubicDistortion(p.i, p.j, cx) : EvaluateQuadraticDistortion(p.i, p.j, cx);
            at[1] = cubic ? EvaluateCubicDistortion(p.i, p.j, cy) : EvaluateQuadraticDistortion(p.i, p.j, cy);
            // Written as a negated condition so that a NaN from the distortion terms is dropped
            // too.
            if (!(at[0] >= 0 && at[1] >= 0 && at[0] <= d.w && at[1] <= d.h))
                continue;
        }
        // -1 marks a point outside the search circle, which is then left out. A point that was
        // tried and rejected has value 0 and is still listed, with its indices; measured values of
        // -0.001 or less are dropped.
        float v = -1.0f, quality = 0.0f, background = 0.0f;
        if (InLatticeSearchCircle(lattice, radius, at[0], at[1]))
            v = MeasureOne(d, at, motif, mask, threshold, &quality, &background);
        if (v > -0.001f)
            AddSpot(*list, at[0], at[1], v, p.i, p.j, background, quality);
    }
    return NullIfEmpty(std::move(list));
}

} // namespace

// The centre comes from the width for both axes, so the disc is centred only in a square mask.
// Width 16 gives c = 8 and t = 16: pixels 4 or more from the centre are background. Width 10 gives
// c = 5 and 6.25 rounded to t = 6.
TArray SpotInnerDiscMask(int width, int height)
{
    TArray mask(std::max(1, width), std::max(1, height), TArray::kReal);
    const float c = float(width / 2);
    const int t = RoundFloatToInt((c * 0.5f) * (c * 0.5f));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            *mask.At(x, y) = (x - c) * (x - c) + (y - c) * (y - c) >= float(t) ? 1.0f : 0.0f;
    return mask;
}

// Like the inner disc, but with an adjustable radius and no rounding of its square. Width 16 and
// fraction 0.75 give r = 6: the offset (6, 0) is background, while (5, 3), with 34 < 36, belongs
// to the spot.
TArray SpotMeasuringMask(int width, int height, float maskRadiusFraction)
{
    TArray mask(std::max(1, width), std::max(1, height), TArray::kReal);
    const float c = float(width / 2), r = c * maskRadiusFraction;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            *mask.At(x, y) = (x - c) * (x - c) + (y - c) * (y - c) >= r * r ? 1.0f : 0.0f;
    return mask;
}

float SpotValueAtLatticePoint(const TImage& pattern, double point[2], float radius, int criterion)
{
    // Copies the whole pattern on each call, so for many points the lattice functions, which copy
    // it once, are the cheaper way.
    const TDisplayed d(pattern);
    if (d.Empty())
        return 0.0f;
    return CriterionValue(d, criterion == 0 ? d.Mean() : 0.0, point, radius, criterion);
}

std::unique_ptr<TPeakList> FindDiffractionSpotsAtLatticePoints(const TImage& pattern, const TLattice& lattice)
{
    const TDisplayed d(pattern);
    std::vector<TLatticePoint> points;
    if (d.Empty() || !LatticePointsInImage(lattice, d.w, d.h, points))
        return nullptr;
    // A third of the shorter lattice vector keeps the search and its ring clear of the
    // neighbouring spots: vectors of 30 and 24 pixels give R = 8.
    const float R = std::min(float(std::hypot(lattice.u.x, lattice.u.y)) / 3.0f,
                             float(std::hypot(lattice.v.x, lattice.v.y)) / 3.0f);
    const int criterion = SpotMeasurementSettings().measurementCriteria;
    const double mean = d.Mean();
    const float radius = LatticeSearchCircleRadius(lattice, d.w, d.h);
    auto list = std::make_unique<TPeakList>();
    for (const TLatticePoint& p : points) {
        if (!InLatticeSearchCircle(lattice, radius, p.x, p.y))
            continue;
        double at[2] = {p.x, p.y};
        const float v = CriterionValue(d, mean, at, R, criterion);
        // Rejected points are left out here, unlike in MeasureOnLattice, which lists them with
        // value 0.
        if (v > 0.0f)
            AddSpot(*list, at[0], at[1], v, p.i, p.j, 0.0f, 0.0f);
    }
    return NullIfEmpty(std::move(list));
}

float MatchDiffractionSpot(const TImage& pattern, double point[2], const TImage& motif, const TArray& mask,
                           float threshold, float maxDisplacementSquared)
{
    const TDisplayed d(pattern);
    if (d.Empty() || !motif.HasPixels())
        return 0.0f;
    return MatchOne(d, point, motif, mask, threshold, maxDisplacementSquared);
}

float MeasureDiffractionSpot(const TImage& pattern, double point[2], const TImage& motif, const TArray& mask,
                             float threshold, float* quality, float* background)
{
    // Local copies let callers pass null for either output; a pointer that is given receives 0
    // when nothing could be measured.
    float q = 0.0f, b = 0.0f;
    const TDisplayed d(pattern);
    float v = 0.0f;
    if (!d.Empty() && motif.HasPixels())
        v = MeasureOne(d, point, motif, mask, threshold, &q, &b);
    if (quality)
        *quality = q;
    if (background)
        *background = b;
    return v;
}

std::unique_ptr<TPeakList> MatchDiffractionSpotsOnLattice(const TImage& pattern, const TLattice& lattice,
                                                          const TImage& motif, float threshold)
{
    const TDisplayed d(pattern);
    std::vector<TLatticePoint> points;
    if (d.Empty() || !motif.HasPixels() || !LatticePointsInImage(lattice, d.w, d.h, points))
        return nullptr;
    const TArray mask = SpotInnerDiscMask(motif.Width(), motif.Height());
    const double la = lattice.u.x * lattice.u.x + lattice.u.y * lattice.u.y;
    const double lb = lattice.v.x * lattice.v.x + lattice.v.y * lattice.v.y;
    // The square of half the shorter lattice vector, as MatchOne compares squared distances.
    // Vectors of 20 and 30 pixels give 100, so a spot must stay less than 10 pixels from its
    // prediction and cannot be taken for a neighbour.
    const float allowed = float(0.25 * std::min(la, lb));
    const float L = LatticeSearchCircleRadius(lattice, d.w, d.h);
    // Margins of the box around the search circle: width 512 and L = 200 give 56, so x must lie
    // from 56 to 456. A circle larger than the image gives 0.
    const int insetX = std::max(0, RoundFloatToInt(float(d.w / 2) - L));
    const int insetY = std::max(0, RoundFloatToInt(float(d.h / 2) - L));
    auto list = std::make_unique<TPeakList>();
    for (const TLatticePoint& p : points) {
        if (p.x < insetX || p.x > d.w - insetX || p.y < insetY || p.y > d.h - insetY)
            continue;
        if (!InLatticeSearchCircle(lattice, L, p.x, p.y))
            continue;
        double at[2] = {p.x, p.y};
        // A matched spot is accepted whole: quality 1.
        const float v = MatchOne(d, at, motif, mask, threshold, allowed);
        if (v > 0.0f)
            AddSpot(*list, at[0], at[1], v, p.i, p.j, 0.0f, 1.0f);
    }
    return NullIfEmpty(std::move(list));
}

std::unique_ptr<TPeakList> MeasureDiffractionSpotsOnLattice(const TImage& pattern, const TLattice& lattice,
                                                            const TImage& motif, float threshold)
{
    return MeasureOnLattice(pattern, lattice, motif, threshold, nullptr, nullptr);
}

std::unique_ptr<TPeakList> MeasureDiffractionSpotsOnDistortedLattice(const TImage& pattern, const TLattice& lattice,
                                                                     const TImage& motif, float threshold,
                                                                     const float cx[6], const float cy[6])
{
    // Has to be refused here, because MeasureOnLattice reads a null array as the plain lattice and
    // would return undistorted positions.
    if (!cx || !cy)
        return nullptr;
    return MeasureOnLattice(pattern, lattice, motif, threshold, cx, cy);
}

std::unique_ptr<TPeakList> MeasureDiffractionSpotsOnCubicLattice(const TImage& pattern, const TLattice& lattice,
                                                                 const TImage& motif, float threshold,
                                                                 const float cx[13], const float cy[13])
{
    if (!cx || !cy)
        return nullptr;
    // The term count selects the cubic model; without it the arrays would be read as six quadratic
    // terms.
    return MeasureOnLattice(pattern, lattice, motif, threshold, cx, cy, 13);
}

std::unique_ptr<TPeak> MeasureSpotWithMask(const TImage& pattern, const double point[2], const TImage& motif,
                                           const TArray& mask, const TLattice& lattice)
{
    const TDisplayed d(pattern);
    if (d.Empty() || !motif.HasPixels())
        return nullptr;
    const TSpotMeasurementSettings& s = SpotMeasurementSettings();
    const bool all = s.useAllPeaks != 0;
    // The coordinates are truncated, not rounded, and there is no step to the local maximum: 10.9
    // starts at pixel 10, and the correlation alone finds the shift.
    const int x0 = int(point[0]), y0 = int(point[1]), half = motif.Width() / 2;
    if (!(half + 1 <= x0 && x0 <= d.w - half - 1 && half + 1 <= y0 && y0 <= d.h - half - 1))
        return nullptr;
    TFollow f;
    if (!Follow(d, x0, y0, motif, mask, f))
        return nullptr;
    double c = f.corr.peak, quality = f.corr.quality;
    // Falls back to the starting pixel. D is cleared so that the shift test after the log entry
    // lets the spot through.
    if (f.D >= s.maxShiftSquared && (all || s.measurementMethod == kXCFEstimate)) {
        f.dx = f.dy = 0;
        c = quality = f.corr.zero;
        f.D = 0.0;
    }
    // A signed root, so that a negative correlation is logged as a number and not as NaN: -4 gives
    // -2.
    auto root = [](double v) { return v < 0 ? -std::sqrt(-v) : std::sqrt(v); };
    AppendLineToLog(QString::asprintf("Origin %.2f Max %.2f Rfactor %.2f\nX shift %d Y shift %d", root(f.corr.zero),
                                      root(c), quality, f.dx, f.dy));
    if (f.D >= s.maxShiftSquared)
        return nullptr;
    double value = c;
    const TPlaneFitOptions options = PlaneOptions();
    if (s.measurementMethod >= kIntegration) {
        // The quality limit is fixed at 0.01 here, where the lattice functions take a threshold
        // from their caller.
        if (quality > 0.01 || all) {
            if (s.measurementMethod == kIntegrationBZM)
                SubtractBackgroundPlaneKeepPositive(&f.patch, mask, options);
            else if (s.measurementMethod == kIntegrationBZ)
                SubtractBackgroundPlaneClamped(&f.patch, mask, options);
            value = Integrated(f.patch);
        }
    } else if (quality < 0.01 && !all) {
        return nullptr;
    }
    if (value == 0.0)
        return nullptr;
    const float ax = float(lattice.u.x), ay = float(lattice.u.y), bx = float(lattice.v.x), by = float(lattice.v.y);
    // The determinant for solving X = h a + k b. It is 0 for parallel or zero vectors, when no
    // indices exist.
    const float det = ax * by - ay * bx;
    if (det == 0.0f || !std::isfinite(det))
        return nullptr;
    auto peak = std::make_unique<TPeak>(x0 + f.dx, y0 + f.dy, float(value));
    const float X = float(peak->x - lattice.origin.x), Y = float(peak->y - lattice.origin.y);
    // Indices come from the measured position, not the clicked one, rounded to the nearest lattice
    // point. With a = (10, 0), b = (0, 20) and an offset of (21, 39), det is 200, h = 420 / 200 =
    // 2.1 and k = 390 / 200 = 1.95, so both become 2.
    peak->h = RoundToInt((X * by - Y * bx) / det);
    peak->k = RoundToInt((Y * ax - X * ay) / det);
    peak->aux1 = float(PatchMean(f.patch));
    peak->aux2 = float(quality);
    return peak;
}

std::unique_ptr<TPeak> MeasureSpotAtPoint(double x, double y, const TImage& pattern, const TLattice& lattice,
                                          const TImage& motif)
{
    // Uses the fixed inner disc, so the mask radius fraction of the settings has no effect on this
    // path.
    const TArray mask = SpotInnerDiscMask(motif.Width(), motif.Height());
    const double point[2] = {x, y};
    return MeasureSpotWithMask(pattern, point, motif, mask, lattice);
}
