#include "peaks/BackgroundPlaneFit.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "image/TArray.h"

namespace {

constexpr double kInMask = 0.001;
constexpr double kKeepBelow = 0.9;

bool SameSize(const TArray& a, const TArray& b)
{
    return a.HasData() && b.HasData() && a.Width() == b.Width() && a.Height() == b.Height();
}

// Solves the 3 x 3 normal equations by Cramer's rule; false when the
// determinant is zero or negligible against the matrix's scale.
bool SolvePlaneSystem(const double m[3][3], const double r[3], double out[3])
{
    auto det3 = [](const double a[3][3]) {
        return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0])
               + a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    };
    const double d = det3(m);
    const double scale = std::fabs(m[0][0]) * std::fabs(m[1][1]) * std::fabs(m[2][2]);
    if (!std::isfinite(d) || d == 0.0 || std::fabs(d) <= 1e-13 * scale)
        return false;
    for (int c = 0; c < 3; ++c) {
        double t[3][3];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                t[i][j] = j == c ? r[i] : m[i][j];
        out[c] = det3(t) / d;
    }
    return std::isfinite(out[0]) && std::isfinite(out[1]) && std::isfinite(out[2]);
}

// Weighted normal equations over the mask pixels; weights null means 1.
bool SolveWeighted(const TArray& patch, const TArray& mask, const float* weights, TBackgroundPlane* plane)
{
    double sw = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0, sv = 0, sxv = 0, syv = 0;
    const int w = patch.Width(), h = patch.Height();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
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
    const double m[3][3] = {{sxx, sxy, sx}, {sxy, syy, sy}, {sx, sy, sw}};
    const double r[3] = {sxv, syv, sv};
    double p[3];
    if (!SolvePlaneSystem(m, r, p))
        return false;
    plane->p0 = float(p[0]);
    plane->p1 = float(p[1]);
    plane->p2 = float(p[2]);
    return true;
}

enum class TRemoval { InMask, Clamped, KeepPositive };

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
        const double o = b > 0.000001 ? a / b : 0.5;
        *plane = p;
        const float centreSlope = float(h / 2) * p.p1 + float(w / 2) * p.p0;
        if (options.useAllPeaks && centreSlope > p.p2)
            plane->p2 = centreSlope;
        if (0.001 > std::fabs(q - o) || !options.robustFit)
            break;
        q = o;
        const double s = std::max(0.05, o);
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
    if (top > options.saturationLevel)
        return false;
    TBackgroundPlane plane;
    if (!FitBackgroundPlaneToPatch(*patch, mask, options, &plane))
        return false;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            *patch->At(x, y) -= plane.At(x, y);
    patch->ResetCaches();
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
