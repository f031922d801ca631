/*
 * Builds a lattice from two indexed spots in a centred spectrum, tightens it against the peaks
 * found there, and turns it into a real-space cell. PrepareCrystallographicTransform makes the
 * spectrum in place of the image and records its mean in a global that the next prepared image
 * overwrites. LatticeFromTwoSpots supplies the starting lattice; either refinement then changes
 * that lattice in place and returns the peaks, the fit error and a message. CellOfSpectrumLattice
 * works from the vectors alone, so it can be called before or after refinement.
 */
#include "analysis/symmetry/LatticeDefinition.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/Rounding.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "peaks/LatticeSearch.h"
#include "peaks/PeakLocation.h"
#include "peaks/TPeak.h"
#include "peaks/TLattice.h"
#include "peaks/TPeakArray.h"
#include "peaks/TPeakList.h"

float TransformedImageMean = 0.0f;

float PrepareCrystallographicTransform(TImage& image)
{
    TArray* array = image.GetArray();
    // An image without data returns 0 and leaves TransformedImageMean at its previous value.
    if (!array || !array->HasData())
        return 0.0f;
    const float mean = float(array->GetMean());
    TransformedImageMean = mean;
    image.Mask(1, 0, 0);
    image.FFT();
    float* zero = image.GetArray()->Data(); // the zero frequency is stored first
    zero[0] = 0.0f;
    zero[1] = 0.0f;
    // The two writes went through a raw pointer, so whatever the array cached from its old values
    // has to be dropped here.
    image.GetArray()->ResetCaches();
    return mean;
}

std::unique_ptr<TLattice> LatticeFromTwoSpots(const TLatticeSpot& s1, const TLatticeSpot& s2, int width, int height,
                                              QString& error)
{
    const float h1 = float(s1.h), k1 = float(s1.k), h2 = float(s2.h), k2 = float(s2.k);
    const float n1 = std::sqrt(h1 * h1 + k1 * k1), n2 = std::sqrt(h2 * h2 + k2 * k2);
    if (n1 == 0.0f || n2 == 0.0f) {
        error = QStringLiteral("The indices (0,0) give no lattice vector. Check the indices!");
        return nullptr;
    }
    // Rounding can push the quotient just past 1, where acos gives NaN; the clamp prevents that.
    const float cosine = std::clamp((h1 * h2 + k1 * k2) / (n1 * n2), -1.0f, 1.0f);
    // This is the angle between the index pairs on square axes, not between the spots. (100,1) and
    // (101,1) have D = -1 but lie about 0.006 degrees apart, so they round to 0 and are refused.
    const int angle = RoundToInt(std::acos(double(cosine)) * 180.0 / std::numbers::pi);
    const float D = k2 * h1 - h2 * k1;
    if (angle == 0 || angle == 180 || angle == -180 || D == 0.0f) {
        error = QStringLiteral("Indices indicate co-linear vectors. Check the indices!");
        return nullptr;
    }
    const double cx = width / 2, cy = height / 2;
    const double d1x = s1.x - cx, d1y = s1.y - cy, d2x = s2.x - cx, d2y = s2.y - cy;
    // Cramer's rule on the two index equations. Spots (1,0) at offset (10,0) and (1,1) at offset
    // (10,12) have D = 1 and give a = (10,0), b = (0,12).
    const FPoint a{(k2 * d1x - k1 * d2x) / D, (k2 * d1y - k1 * d2y) / D};
    const FPoint b{(h1 * d2x - h2 * d1x) / D, (h1 * d2y - h2 * d1y) / D};
    auto lattice = std::make_unique<TLattice>(FPoint{cx, cy}, a, b);
    // Independent indices do not ensure independent spots, so the resulting vectors need their own
    // test.
    if (!lattice->HasIndependentVectors()) {
        error = QStringLiteral("The marked spots give no lattice: they lie on one line through the centre.");
        return nullptr;
    }
    return lattice;
}

namespace lattice_definition {

// The lattice points whose spectrum value stands out of its box (the
// significance test of FindReflectionsAtLatticePoints), each moved to the
// maximum within a few pixels of it: peaks left at the exact points would
// leave the lattice where it is, and weak points are noise that would pull it.
std::unique_ptr<TPeakList> SignificantPeaksAtTheirMaxima(TImage& spectrum, const TLattice& lattice, QString* message)
{
    std::unique_ptr<TPeakList> list(FindReflectionsAtLatticePoints(spectrum, lattice, message));
    if (!list)
        return nullptr;
    const double shortest = std::min(std::hypot(lattice.u.x, lattice.u.y), std::hypot(lattice.v.x, lattice.v.y));
    // The search reaches an eighth of the shorter vector, held to 1 to 3 pixels so that it stays
    // well short of the neighbouring lattice point: length 16 gives 2, length 40 gives 3.
    const int s = std::clamp(RoundToInt(shortest * 0.125), 1, 3);
    for (int i = 0; i < list->GetCount(); ++i) {
        TPeak* p = list->GetPeak(i);
        const int x = RoundToInt(p->x), y = RoundToInt(p->y);
        double at[2] = {p->x, p->y};
        const float value = FindPeakInRectangle(spectrum, TIntRect{x - s, y - s, x + s, y + s}, at, false);
        // A peak whose search yields no positive value or no finite position stays at its lattice
        // point.
        if (value > 0.0f && std::isfinite(at[0]) && std::isfinite(at[1])) {
            p->x = at[0];
            p->y = at[1];
        }
    }
    return list;
}

} // namespace lattice_definition

TLatticeRefinement RefineLatticeToSignificantPeaks(TImage& spectrum, TLattice& lattice)
{
    TLatticeRefinement r;
    // The second pass searches around the lattice the first one refined. If it ends early, the
    // result still carries the first pass's peaks, rms and peaksFound, with alert set as well.
    for (int pass = 0; pass < 2; ++pass) {
        QString message;
        std::unique_ptr<TPeakList> list = lattice_definition::SignificantPeaksAtTheirMaxima(spectrum, lattice, &message);
        // Either search tells the user why it ended the refinement.
        if (!list) {
            r.alert = message.isEmpty() ? QStringLiteral("Found 0 peaks") : message;
            return r;
        }
        TPeakArray array(list.get(), nullptr);
        if (array.GetCount() == 0) {
            r.alert = QStringLiteral("Didn't succeed in creating peaks");
            return r;
        }
        QString error;
        const float rms = lattice.RefineToPeaks(&array, 0.05f, &error);
        if (!error.isEmpty()) {
            // Too few peaks to fit (all on one line): the lattice keeps the
            // spots' vectors or the first pass's, and a first fit that failed
            // is not searched again (it would fail the same way).
            r.alert = error;
            return r;
        }
        if (pass == 0) {
            r.rms = rms;
            r.peaksFound = true;
        } else {
            r.secondRms = rms;
            r.bothPassesRan = true;
        }
        r.peaks = std::move(list);
    }
    return r;
}

TLatticeRefinement RefineLatticeToWeightedPeaks(TImage& spectrum, TLattice& lattice)
{
    TLatticeRefinement r;
    std::unique_ptr<TPeakList> list(TrackPeaksAlongLattice(spectrum, lattice, true));
    if (!list)
        return r;
    TPeakArray array(list.get(), nullptr);
    // The array is still used after the list is freed, so the code below must take its peaks from
    // the array.
    list.reset();
    if (array.GetCount() == 0) {
        r.alert = QStringLiteral("Didn't succeed in creating peaks");
        return r;
    }
    QString error;
    // The rms is stored before the error is checked, so read it only when peaksFound is true.
    r.rms = lattice.FitToWeightedPeaks(&array, 0.05f, &error);
    if (!error.isEmpty()) {
        r.alert = error;
        return r;
    }
    r.peaksFound = true;
    array.SortByIntensity(1);
    r.peaks = std::make_unique<TPeakList>(&array, true);
    return r;
}

TReciprocalCell CellOfSpectrumLattice(const TLattice& lattice, double xScale, double yScale)
{
    TReciprocalCell c;
    // Written as negated comparisons so that NaN scales are rejected along with zero and negative
    // ones.
    if (!lattice.HasIndependentVectors() || !(xScale > 0.0) || !(yScale > 0.0))
        return c;
    // Scaling comes before the lengths and the angle are taken, because unequal x and y scales
    // change both.
    const double ax = lattice.u.x * xScale, ay = lattice.u.y * yScale;
    const double bx = lattice.v.x * xScale, by = lattice.v.y * yScale;
    const double A = std::hypot(ax, ay), B = std::hypot(bx, by);
    const double gamma = std::acos(std::clamp((ax * bx + ay * by) / (A * B), -1.0, 1.0));
    const double s = std::sin(gamma);
    if (!(s > 0.0))
        return c;
    c.valid = true;
    c.aStar = A;
    c.bStar = B;
    c.gammaStar = gamma * 180.0 / std::numbers::pi;
    c.gamma = 180.0 - c.gammaStar;
    // Each real-space edge is the inverse of its reciprocal length times the sine. A = 0.02 and B
    // = 0.01 at 60 degrees give a = 57.7, b = 115.5 and gamma = 120.
    c.a = 1.0 / (A * s);
    c.b = 1.0 / (B * s);
    return c;
}
