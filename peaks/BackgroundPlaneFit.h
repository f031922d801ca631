#pragma once
// Background planes v = p0 x + p1 y + p2 fitted to the pixels of a patch that
// a mask selects (mask value above 0.001), refined by iteratively re-weighted
// least squares with Tukey's biweight, and removed from the patch in four
// ways. Used before peak patches are averaged into motifs or measured, and on
// whole images by the ramp-removal commands. Sums are kept in double
// precision so that large images get the same plane as small ones.
//
// Patches and masks are real arrays of equal size (a complex patch is read
// through its real parts). Nothing here is shared between calls: the options
// are passed in and the plane handed back.
class TArray;

struct TBackgroundPlane {
    float p0 = 0.0f; // slope along x
    float p1 = 0.0f; // slope along y
    float p2 = 0.0f; // constant

    float At(int x, int y) const { return p0 * float(x) + p1 * float(y) + p2; }
};

struct TPlaneFitOptions {
    int iterationLimit = 15;          // last re-weighting pass (passes 0 .. limit)
    float saturationLevel = 65534.1f; // SubtractBackgroundPlane refuses brighter patches
    float biweightConstant = 4.685f;  // c of the weights (1 - u^2 / c^2)^2
    bool robustFit = true;            // off: one plain fit
    bool useAllPeaks = false;         // raises the constant to the slope part at the centre
};

// The last re-weighting pass of the spot measurement's plane fits,
// process-wide (15 to start with); the motif builders clean with twice it.
extern int PlaneFitIterationLimit;

// Least squares with unit weights; false when the system is singular (no
// mask pixel, or all on one line) or the arrays differ in size.
bool FitPlaneWithUnitWeights(const TArray& patch, const TArray& mask, TBackgroundPlane* plane);
// The re-weighted refinement; false when no pass could be solved (plane unchanged).
bool RefineBackgroundPlane(const TArray& patch, const TArray& mask, const TPlaneFitOptions& options,
                           TBackgroundPlane* plane);
// The plane the patch operations remove: the unit-weight fit, refined unless
// all three coefficients are below 1e-6. False when it cannot be solved.
bool FitBackgroundPlaneToPatch(const TArray& patch, const TArray& mask, const TPlaneFitOptions& options,
                               TBackgroundPlane* plane);

// Every pixel becomes v - plane. False, with the patch unchanged, when the
// patch is saturated (a pixel above options.saturationLevel), so callers drop
// such patches; a plane that cannot be solved leaves the patch unchanged and
// answers true.
bool SubtractBackgroundPlane(TArray* patch, const TArray& mask, const TPlaneFitOptions& options,
                             TBackgroundPlane* planeOut = nullptr);
// v - plane where the mask is below 0.9, 0 elsewhere.
bool SubtractBackgroundPlaneInMask(TArray* patch, const TArray& mask, const TPlaneFitOptions& options);
// v - plane where positive, else 0.
bool SubtractBackgroundPlaneClamped(TArray* patch, const TArray& mask, const TPlaneFitOptions& options);
// v - plane where positive and the mask is below 0.9, else 0.
bool SubtractBackgroundPlaneKeepPositive(TArray* patch, const TArray& mask, const TPlaneFitOptions& options);
// The three variants above, when the plane cannot be solved, keep v where it
// is positive (and, but for the clamped form, the mask below 0.9), 0
// elsewhere, and answer false.

// Whole image: writes p0 x + p1 y into every pixel of plane (same size as
// image, real) and the constant into *constant. False, with plane and
// constant unchanged, when the fit cannot be solved.
bool FitBackgroundPlane(const TArray& image, const TArray& mask, TArray* plane, float* constant,
                        const TPlaneFitOptions& options = {});
