/*
 * Turns marked spots and a diffraction image into a refined reciprocal lattice, measured spots and
 * an average spot shape, and paints a pattern from reflection values with such a shape.
 * FindDiffractionPeaks alternates between measuring spots on the current lattice and refitting the
 * lattice to them, ending at the narrowest tolerance. Refine leaves its distortion terms in the
 * two global arrays and Measure reads them there, so a measurement must follow the refinement it
 * relies on with no other distortion fit in between.
 */
#include "diffraction/SpotQuantification.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "analysis/symmetry/PlaneGroupAnalysis.h"
#include "core/Alerts.h"
#include "core/Rounding.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "peaks/LatticeSearch.h"
#include "peaks/PeakMotifs.h"
#include "peaks/SpotMeasurement.h"
#include "peaks/TLattice.h"
#include "peaks/TPeakArray.h"
#include "peaks/TPeakList.h"

// At 0.2 the widest pass, 2.5 t, accepts 0.5 of an index, which is halfway to the next lattice
// point.
float LatticeIndexTolerance = 0.2f;
float LatticeDistortionX[14] = {};
float LatticeDistortionY[14] = {};

namespace spot_quantification {

float Length(FPoint p) { return float(std::hypot(p.x, p.y)); }

// The distortion fits bound the squared distance in pixels: an index
// tolerance x of the shorter lattice vector.
float SquaredPixels(const TLattice& l, float x)
{
    // With vectors of 40 and 50 pixels and x = 0.3, d is 12 pixels and the bound 144.
    const float d = x * std::min(Length(l.u), Length(l.v));
    return d * d;
}

enum class TModel { linear, quadratic, cubic };

// Carried through all passes of one search. cubicUsable starts false, so Measure uses the
// quadratic terms until a cubic fit has succeeded.
struct TRefinement {
    TModel model = TModel::linear;
    bool cubicUsable = false; // the cubic terms of the last fit hold
};

TModel ModelOf(const TSpotMeasurementOptions& o)
{
    // The quadratic model wins when both options are set.
    return o.quadraticLattice ? TModel::quadratic : o.cubicLattice ? TModel::cubic : TModel::linear;
}

// One refinement by the lattice model: quadTol for the quadratic fit, cubicTol
// for the cubic one. A failing cubic fit falls back to the quadratic terms.
void Refine(TLattice& l, const TPeakArray& peaks, TRefinement& r, float quadTol, float cubicTol, bool* cubicFailed)
{
    switch (r.model) {
    case TModel::quadratic:
        FitLatticeDistortionQuadratic(&l, &peaks, SquaredPixels(l, quadTol), LatticeDistortionX, LatticeDistortionY);
        break;
    case TModel::cubic: {
        FitLatticeDistortionQuadratic(&l, &peaks, SquaredPixels(l, quadTol), LatticeDistortionX, LatticeDistortionY);
        // Starting at -1 makes a cubic fit that returns without setting the status count as
        // failed.
        int status = -1;
        FitLatticeDistortionCubic(&l, &peaks, SquaredPixels(l, cubicTol), LatticeDistortionX, LatticeDistortionY,
                                  &status);
        r.cubicUsable = status >= 0;
        if (!r.cubicUsable) {
            if (cubicFailed)
                *cubicFailed = true;
            // The failed cubic fit was handed the same lattice and arrays, so the quadratic fit
            // runs again to put its own terms back before Measure reads them.
            FitLatticeDistortionQuadratic(&l, &peaks, SquaredPixels(l, quadTol), LatticeDistortionX,
                                          LatticeDistortionY);
        }
        break;
    }
    case TModel::linear: {
        QString error;
        // This fit takes the tolerance in lattice indices, not in squared pixels as the distortion
        // fits do; cubicTol plays no part.
        FitLatticeToPeaksRobust(&l, &peaks, quadTol, &error);
        ShowSingularLatticeFit(error);
        break;
    }
    }
}

// The spots measured by the model; after a failed cubic fit the quadratic
// terms it fell back to. A plain lattice matches each spot to the motif and
// lets it move at most half the shorter lattice vector.
std::unique_ptr<TPeakList> Measure(TImage& p, const TLattice& l, const TImage& motif, float threshold,
                                   const TRefinement& r)
{
    if (r.model == TModel::cubic && r.cubicUsable)
        return MeasureDiffractionSpotsOnCubicLattice(p, l, motif, threshold, LatticeDistortionX, LatticeDistortionY);
    if (r.model != TModel::linear)
        return MeasureDiffractionSpotsOnDistortedLattice(p, l, motif, threshold, LatticeDistortionX,
                                                         LatticeDistortionY);
    return MatchDiffractionSpotsOnLattice(p, l, motif, threshold);
}

// A plain lattice fit that tells the user of a singular system.
float FitLattice(TLattice& l, const TPeakArray& peaks, float tolerance)
{
    QString error;
    // Callers take a residual of exactly 0 to mean that no fit was made.
    const float residual = FitLatticeToPeaks(&l, &peaks, tolerance, &error);
    ShowSingularLatticeFit(error);
    return residual;
}

} // namespace spot_quantification

using namespace spot_quantification;

std::unique_ptr<TLattice> LatticeFromMarkedSpots(const TLatticeSpot spots[3], QString& error)
{
    // The solver works on copies, so the caller's marked spots stay as they were.
    TLatticeSpot s1 = spots[0], s2 = spots[1], s3 = spots[2];
    if (!SolveLatticeFromThreeSpots(&s1, &s2, &s3)) {
        error = QStringLiteral("Failed to find a lattice based on the marked spots Check the indices of the reflections!");
        return nullptr;
    }
    auto lattice = std::make_unique<TLattice>(FPoint{s1.x, s1.y}, FPoint{s2.x, s2.y}, FPoint{s3.x, s3.y});
    // The 4 degrees of slack let a right angle that was measured as 92 pass;
    // PlaneGroupsAllowedByLattice grants the same slack.
    if (float(lattice->GetGamma()) > 94.0f) {
        error = QStringLiteral("Please use a reciprocal lattice with an angle <= 90 degrees");
        return nullptr;
    }
    return lattice;
}

float QuantificationLatticeRadius(int width, int height)
{
    // The halves are compared, so 1024 x 1025 ties and picks the height, which gives the same 512.
    // For 600 x 400 the radius is 0.9 * 200 = 180.
    const int m = width / 2 < height / 2 ? width : height;
    return 0.9f * float(m / 2);
}

void FitLatticeToLatticePointSpots(TImage& pattern, TLattice& lattice)
{
    const float t = LatticeIndexTolerance;
    std::unique_ptr<TPeakList> list = FindDiffractionSpotsAtLatticePoints(pattern, lattice);
    if (!list)
        return;
    const TPeakArray peaks(list.get(), nullptr);
    // The wide fit brings the lattice close enough for the narrow one to index the spots; after a
    // residual of 0 there is nothing to tighten.
    if (FitLattice(lattice, peaks, 2.5f * t) != 0.0f)
        FitLattice(lattice, peaks, t);
}

std::array<bool, 22> PlaneGroupsAllowedByLattice(const TLattice& l)
{
    const float gamma = float(l.GetGamma()), a = Length(l.u), b = Length(l.v);
    const bool rectangular = std::fabs(90.0f - gamma) < 4.0f;
    // The lengths may differ by less than 3 % of their mean: 100 and 102 give 0.0198 and pass, 100
    // and 104 give 0.039 and do not.
    const bool square = rectangular && std::fabs((a - b) / ((a + b) * 0.5f)) < 0.03f;
    const bool hexagonal = std::fabs(60.0f - gamma) < 4.0f;
    std::array<bool, 22> allowed{};
    // Groups 3 to 13 need a right angle, 14 to 17 also equal lengths, and 18 to 22 an angle near
    // 60 degrees.
    for (int n = 1; n <= 22; ++n)
        allowed[n - 1] = n <= 2 || (n <= 13 ? rectangular : n <= 17 ? square : hexagonal);
    return allowed;
}

TSpotSearchResult FindDiffractionPeaks(TImage& pattern, TLattice& lattice, const TSpotMeasurementOptions& options,
                                       float threshold)
{
    // Each early return hands back null peaks, but the caller's lattice may already have been
    // refitted by then.
    TSpotSearchResult result;
    AppendToLog("\nFinding Diffraction Peaks.....\n");
    ApplySpotMeasurementOptions(options);
    const float t = LatticeIndexTolerance, t15 = 1.5f * t, t25 = 2.5f * t;
    TRefinement r;
    r.model = ModelOf(options);

    std::unique_ptr<TPeakList> list = FindDiffractionSpotsAtLatticePoints(pattern, lattice);
    if (!list)
        return result;
    AppendToLog("First pass through 'FindDiffractionSpotsAtLatticePoints(mImage,mEDDLattice)'\n");
    auto peaks = std::make_unique<TPeakArray>(list.get(), nullptr);
    peaks->PrintPeaks();
    if (FitLattice(lattice, *peaks, t25) == 0.0f)
        return result;
    if (r.model == TModel::linear) {
        // Fitting again from the improved lattice indexes the spots anew before the robust fit
        // takes over.
        FitLattice(lattice, *peaks, t25);
        Refine(lattice, *peaks, r, t25, t25, nullptr);
    } else {
        Refine(lattice, *peaks, r, t25, t15, nullptr);
    }
    // The motif is built from the peaks in intensity order, so the sort has to come before it,
    // here and in the last pass.
    peaks->SortByIntensity(1);
    std::unique_ptr<TImage> motif(CreateLatticePeakMotif(pattern, lattice, *peaks, 0));
    if (!motif)
        return result;

    // The first motif's spots, matched on the undistorted lattice.
    list = MatchDiffractionSpotsOnLattice(pattern, lattice, *motif, threshold);
    if (!list)
        return result;
    peaks = std::make_unique<TPeakArray>(list.get(), nullptr);
    // A cubic failure is not reported here, because the last refinement may still succeed and only
    // that one decides the result's flag.
    Refine(lattice, *peaks, r, t15, t15, nullptr);

    list = Measure(pattern, lattice, *motif, threshold, r);
    if (!list)
        return result;
    peaks = std::make_unique<TPeakArray>(list.get(), nullptr);
    Refine(lattice, *peaks, r, t, t, &result.cubicFitFailed);
    peaks->SortByIntensity(1);

    motif.reset(CreateLatticePeakMotif(pattern, lattice, *peaks, 0));
    if (!motif)
        return result;
    // The peaks can still be null here although the motif is set, so callers must check them
    // separately.
    result.peaks = Measure(pattern, lattice, *motif, threshold, r);
    result.motif = std::move(motif);
    return result;
}

int CenteredExtractionSide(double originX, double originY, int width, int height)
{
    // For an origin at (500, 510) in a 1024 x 1024 image the smallest distance is 500 and the side
    // 998. The result is always even.
    const int rx = RoundToInt(originX), ry = RoundToInt(originY);
    return 2 * std::min({rx, width - rx, ry, height - ry}) - 2;
}

std::unique_ptr<TImage> PaintSymmetrizedPattern(const TPlaneGroupAnalysisData& data, const TLattice& lattice,
                                                TImage& motif, int width, int height, bool centred)
{
    auto pattern = std::make_unique<TImage>(width, height, kPixelFloat32);
    TArray* p = pattern->GetArray();
    *p = 0.0f;
    // Without this the motif's background, scaled by the reflection value, would show as a
    // rectangle around each spot. The caller's motif is changed.
    TArray* m = motif.GetArray();
    *m -= m->GetMinimum();
    m->ResetCaches();
    const int mw = motif.Width(), mh = motif.Height();
    // A side of 64 gives 31, so h and k run from -31 to 30.
    const int hmax = data.Side() / 2 - 1, kmax = data.Side() / 2 - 1;
    const float ax = float(lattice.u.x), ay = float(lattice.u.y), bx = float(lattice.v.x), by = float(lattice.v.y);
    const float cx = centred ? float(width / 2) : float(lattice.origin.x);
    const float cy = centred ? float(height / 2) : float(lattice.origin.y);
    // Half the motif's size moves the position from the lattice point to the motif's top left
    // corner.
    const float hw = 0.5f * float(mw), hh = 0.5f * float(mh);
    for (int k = -kmax; k < kmax; ++k)
        for (int h = -hmax; h < hmax; ++h) {
            const int x = RoundFloatToInt(float(h) * ax + cx + float(k) * bx - hw);
            const int y = RoundFloatToInt(float(h) * ay + cy + float(k) * by - hh);
            // For width 512 and a motif 15 wide, x may be 1 to 495, so the last column painted is
            // at most 509.
            if (!(0 < x && x < width - mw - 1 && 0 < y && y < height - mh - 1))
                continue;
            const float v = data.Value(h, k);
            // Pixels are set, not added: where rectangles overlap, the reflection painted later
            // replaces the earlier one.
            for (int j = 0; j < mh; ++j)
                for (int i = 0; i < mw; ++i)
                    *p->At(x + i, y + j) = *m->At(i, j) * v;
        }
    // The pixels were written directly through At, so anything cached from the zeroed image must
    // go.
    p->ResetCaches();
    return pattern;
}
