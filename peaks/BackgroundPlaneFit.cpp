/*
 * Fits a plane p0*x + p1*y + p2 to the masked pixels of a patch and removes it. SolveWeighted does
 * one least-squares solve; FitBackgroundPlaneToPatch calls it with unit weights, then lets
 * RefineBackgroundPlane repeat it with weights that fade out outliers. The subtracting functions
 * share this fit and differ in how they treat negative results, strongly masked pixels and a
 * failed fit. Patch and mask must hold data and be equal in size, otherwise the result is false.
 */
#include "peaks/BackgroundPlaneFit.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "image/TArray.h"
#include "peaks/LinearSolvers.h"

namespace {

// The two limits overlap: a pixel with mask 0.5 takes part in the fit and is also kept by Remove,
// while one with 0.95 is fitted but set to 0 in two of Remove's three modes.
constexpr double kInMask = 0.001;
constexpr double kKeepBelow = 0.9;

bool SameSize(const TArray& a, const TArray& b)
{
    return a.HasData() && b.HasData() && a.Width() == b.Width() && a.Height() == b.Height();
}

// Weighted normal equations over the mask pixels; weights null means 1.
bool SolveWeighted(const TArray& patch, const TArray& mask, const float* weights, TBackgroundPlane* plane)
{
    double sw = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0, sv = 0, sxv = 0, syv = 0;
    const int w = patch.Width(), h = patch.Height();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Negated so that a NaN in the mask is skipped as well.
            if (!(double(*mask.At(x, y)) > kInMask))
                continue;
            const double wt = weights ? weights[std::size_t(y) * w + x] : 1.0;
            const double v = *patch.At(x, y);
            sw += wt;
            sx += wt * x;
            sy += wt * y;
            sxx += wt * x * x;
            syy += wt * y * y;
            sxy += wt * x * y;
            sv += wt * v;
            sxv += wt * x * v;
            syv += wt * y * v;
        }
    // The unknowns are p0, p1 and p2 in that order; the fourth row and column only pad the matrix
    // to 4x4. Mask pixels that all lie on one line make the system singular.
    const double m[4][4] = {{sxx, sxy, sx, 0}, {sxy, syy, sy, 0}, {sx, sy, sw, 0}, {0, 0, 0, 1}};
    FPoint3D p;
    if (!Solve3LinearEquation(m, FPoint3D{sxv, syv, sv}, p))
        return false;
    plane->p0 = float(p.x);
    plane->p1 = float(p.y);
    plane->p2 = float(p.z);
    return true;
}

enum class TRemoval { InMask, Clamped, KeepPositive };

// Changes the patch even when no plane was found: the raw values then go through the same clamping
// and masking, and the result is false. A false result therefore does not mean an untouched patch.
bool Remove(TArray* patch, const TArray& mask, const TPlaneFitOptions& options, TRemoval how)
{
    if (!patch || !SameSize(*patch, mask))
        return false;
    TBackgroundPlane plane;
    const bool solved = FitBackgroundPlaneToPatch(*patch, mask, options, &plane);
    const int w = patch->Width(), h = patch->Height();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float& v = *patch->At(x, y);
            const bool keep = double(*mask.At(x, y)) < kKeepBelow;
            const float d = solved ? v - plane.At(x, y) : v;
            // With value 5, plane 7 and mask 0.5 the difference is -2: InMask stores -2, the other
            // two store 0. With value 9, plane 7 and mask 0.95 it is 2: only Clamped keeps it.
            // Without a plane InMask drops negative values too.
            switch (how) {
            case TRemoval::InMask: v = keep && (solved || d > 0.0f) ? d : 0.0f; break;
            case TRemoval::Clamped: v = d > 0.0f ? d : 0.0f; break;
            case TRemoval::KeepPositive: v = keep && d > 0.0f ? d : 0.0f; break;
            }
        }
    patch->ResetCaches();
    return solved;
}

} // namespace

bool FitPlaneWithUnitWeights(const TArray& patch, const TArray& mask, TBackgroundPlane* plane)
{
    if (!plane || !SameSize(patch, mask))
        return false;
    return SolveWeighted(patch, mask, nullptr, plane);
}

int PlaneFitIterationLimit = 15;

// Iteratively reweighted least squares: solve, measure the residuals, turn them into weights,
// solve again. The plane is written after each successful solve, so it holds the last good pass,
// or the caller's values when none succeeded. The limit is inclusive: 15 allows 16 passes.
bool RefineBackgroundPlane(const TArray& patch, const TArray& mask, const TPlaneFitOptions& options,
                           TBackgroundPlane* plane)
{
    if (!plane || !SameSize(patch, mask))
        return false;
    const int w = patch.Width(), h = patch.Height();
    std::vector<float> weights;
    try {
        weights.assign(std::size_t(w) * std::size_t(h), 1.0f);
    } catch (const std::bad_alloc&) {
        return false;
    }
    const float c = options.biweightConstant;
    const float k = float(1.0 / double(c * c));
    double q = 1e8;
    bool solvedOnce = false;
    for (int it = 0; it <= options.iterationLimit; ++it) {
        TBackgroundPlane p;
        if (!SolveWeighted(patch, mask, weights.data(), &p))
            continue;
        solvedOnce = true;
        double a = 0.0, b = 0.0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // The slot holds this pass's weight until the sums have used it, then the
                // residual, which the loop further down turns into the next weight.
                float& slot = weights[std::size_t(y) * w + x];
                if (double(*mask.At(x, y)) > kInMask) {
                    const float e = std::fabs(*patch.At(x, y) - p.At(x, y));
                    a += double(e) * slot;
                    b += slot;
                    slot = e;
                } else {
                    slot = 10000.0f;
                }
            }
        // The weighted mean of the absolute residuals, the scale for judging outliers; 0.5 stands
        // in when the weights sum to almost nothing.
        const double o = b > 0.000001 ? a / b : 0.5;
        *plane = p;
        // The plane's rise from pixel (0, 0) to the centre. On a 64 by 64 patch with both slopes
        // 0.5 it is 32, so with useAllPeaks a p2 of 20 is raised to 32. The residuals came from
        // the unraised plane, so the weights are not affected.
        const float centreSlope = float(h / 2) * p.p1 + float(w / 2) * p.p0;
        if (options.useAllPeaks && centreSlope > p.p2)
            plane->p2 = centreSlope;
        // Stops once the mean residual has settled, or after one solve when robustFit is off.
        if (0.001 > std::fabs(q - o) || !options.robustFit)
            break;
        q = o;
        const double s = std::max(0.05, o);
        // With a biweightConstant of 6 and a scale of 0.5, a residual of 1.5 gives u = 3 and
        // weight 0.5625; from a residual of 3 on the weight is 0. The floor of 0.05 on the scale
        // prevents a division by almost zero on a near-perfect fit.
        for (float& slot : weights) {
            const double u = slot / s;
            slot = u < c ? float((1.0 - u * u * k) * (1.0 - u * u * k)) : 0.0f;
        }
    }
    return solvedOnce;
}

bool FitBackgroundPlaneToPatch(const TArray& patch, const TArray& mask, const TPlaneFitOptions& options,
                               TBackgroundPlane* plane)
{
    TBackgroundPlane p;
    if (!FitPlaneWithUnitWeights(patch, mask, &p))
        return false;
    // A plane that is practically zero is not refined. The refinement's result can be ignored,
    // because when it fails the unit-weight plane is still in p.
    if (std::fabs(p.p0) > 0.000001f || std::fabs(p.p1) > 0.000001f || std::fabs(p.p2) > 0.000001f)
        RefineBackgroundPlane(patch, mask, options, &p);
    *plane = p;
    return true;
}

bool SubtractBackgroundPlane(TArray* patch, const TArray& mask, const TPlaneFitOptions& options,
                             TBackgroundPlane* planeOut)
{
    if (!patch || !SameSize(*patch, mask))
        return false;
    float top = -100000.0f;
    const int w = patch->Width(), h = patch->Height();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            top = std::max(top, *patch->At(x, y));
    // The maximum runs over the whole patch, not just the mask, so one bright pixel outside the
    // mask is enough to refuse it.
    if (top > options.saturationLevel)
        return false;
    TBackgroundPlane plane;
    // A plane that cannot be fitted leaves the patch as it is; only a
    // saturated patch is refused.
    if (!FitBackgroundPlaneToPatch(*patch, mask, options, &plane))
        return true;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            *patch->At(x, y) -= plane.At(x, y);
    patch->ResetCaches();
    // Written only when a plane was subtracted; after a failed fit the result is still true but
    // planeOut keeps its old content.
    if (planeOut)
        *planeOut = plane;
    return true;
}

bool SubtractBackgroundPlaneInMask(TArray* patch, const TArray& mask, const TPlaneFitOptions& options)
{
    return Remove(patch, mask, options, TRemoval::InMask);
}

bool SubtractBackgroundPlaneClamped(TArray* patch, const TArray& mask, const TPlaneFitOptions& options)
{
    return Remove(patch, mask, options, TRemoval::Clamped);
}

bool SubtractBackgroundPlaneKeepPositive(TArray* patch, const TArray& mask, const TPlaneFitOptions& options)
{
    return Remove(patch, mask, options, TRemoval::KeepPositive);
}

// Splits the fit in two: the image gets only the sloping part, 0 at pixel (0, 0), and the constant
// is returned apart, so the background is their sum. The output image must already have the
// input's size; after a failed fit neither output is written.
bool FitBackgroundPlane(const TArray& image, const TArray& mask, TArray* plane, float* constant,
                        const TPlaneFitOptions& options)
{
    if (!plane || !constant || !SameSize(image, mask) || !SameSize(image, *plane))
        return false;
    TBackgroundPlane p;
    if (!FitBackgroundPlaneToPatch(image, mask, options, &p))
        return false;
    for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width(); ++x)
            *plane->At(x, y) = p.p0 * float(x) + p.p1 * float(y);
    plane->ResetCaches();
    *constant = p.p2;
    return true;
}
