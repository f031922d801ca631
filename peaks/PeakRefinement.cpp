/*
 * Moves each peak onto the largest pixel near it and, for the parabolic forms, on to the vertex of
 * a parabola along each axis. The loop helpers copy a peak into a small working record, let Snap
 * or Parabola change it, write it back and invalidate the container once at the end. Lists and
 * arrays share this path; flags select the differences between them.
 */
#include "peaks/PeakRefinement.h"

#include <cmath>
#include <vector>

#include "core/Rounding.h"
#include "image/TArray.h"
#include "peaks/TPeakArray.h"
#include "peaks/TPeakList.h"

namespace peak_refinement {

// Working copy of one peak. Positions are double here; the array form narrows them to float when
// writing back.
struct TSpot {
    double x, y;
    float value;
};

float Value(const TArray& a, int x, int y) { return *a.At(x, y); }

bool Inside3x3(const TArray& a, int cx, int cy)
{
    // On a profile 10 samples wide, cx may run from 1 to 8.
    if (a.Height() == 1)
        return cx >= 1 && cx <= a.Width() - 2;
    return cx >= 1 && cx <= a.Width() - 2 && cy >= 1 && cy <= a.Height() - 2;
}

// The largest of the 3 x 3 pixels (3 samples on a profile) about (cx, cy),
// scanned row by row; a pixel replaces the best only when strictly greater.
void Best3x3(const TArray& a, int cx, int cy, float start, TSpot& s)
{
    float best = start;
    const bool profile = a.Height() == 1;
    for (int y = profile ? 0 : cy - 1; y <= (profile ? 0 : cy + 1); ++y)
        for (int x = cx - 1; x <= cx + 1; ++x) {
            const float v = Value(a, x, y);
            // A NaN sample fails this test and is never chosen.
            if (v > best) {
                best = v;
                s.x = x;
                s.y = profile ? s.y : y;
                s.value = v;
            }
        }
}

void Snap(TSpot& s, const TArray& a, bool fromCentre)
{
    const int cx = RoundToInt(s.x), cy = a.Height() == 1 ? 0 : RoundToInt(s.y);
    if (fromCentre) {
        // The array form starts at its own rounded pixel.
        if (cx < 0 || cx >= a.Width() || cy < 0 || cy >= a.Height())
            return;
        s.x = cx;
        if (a.Height() > 1)
            s.y = cy;
        s.value = Value(a, cx, cy);
    }
    if (!Inside3x3(a, cx, cy))
        return;
    // Starting from its own value, an array peak stays put among equal neighbours; a list peak
    // takes the first of equal maxima in scan order.
    Best3x3(a, cx, cy, fromCentre ? s.value : -1e22f, s);
    // An array's entry on a profile keeps its own sample (its place in the
    // array) and takes only the largest value about it.
    if (fromCentre && a.Height() == 1)
        s.x = cx;
}

// The vertex offset of the parabola through l, m, r; 0 when it has none.
double VertexOffset(float l, float m, float r, double* gain)
{
    // For l = 1, m = 4, r = 3: d = 8, the offset is 2 / 8 = 0.25 and the gain 0.25 * 2 * 0.25 =
    // 0.125, so the vertex height is 4.125.
    const double d = 4.0 * m - 2.0 * r - 2.0 * l;
    if (d == 0.0 || !std::isfinite(d)) {
        *gain = 0.0;
        return 0.0;
    }
    const float offset = float((r - l) / d);
    *gain = 0.25 * double(r - l) * offset;
    return offset;
}

void Parabola(TSpot& s, const TArray& a, bool returnWhenFar)
{
    // Kept from before the snap, so that the far test below measures the whole move and can
    // restore position and value together.
    const TSpot start = s;
    Snap(s, a, false);
    const int x = RoundToInt(s.x), y = a.Height() == 1 ? 0 : RoundToInt(s.y);
    // A peak snapped onto a border pixel lacks a neighbour on one side and keeps its whole-pixel
    // position.
    if (!Inside3x3(a, x, y))
        return;
    double gx = 0.0, gy = 0.0;
    const float v = Value(a, x, y);
    s.x += VertexOffset(Value(a, x - 1, y), v, Value(a, x + 1, y), &gx);
    if (a.Height() > 1)
        s.y += VertexOffset(Value(a, x, y - 1), v, Value(a, x, y + 1), &gy);
    s.value = float(double(s.value) + gx + gy);
    // Each axis is tested alone: a start at 10.4 refined to 11.3 is kept, to 11.45 it is undone.
    if (returnWhenFar && (std::fabs(s.x - start.x) > 1.0 || std::fabs(s.y - start.y) > 1.0))
        s = start;
}

template <class F>
void ForEachListPeak(TPeakList& list, F f)
{
    for (int i = 0; i < list.GetCount(); ++i) {
        TPeak* p = list.GetPeak(i);
        TSpot s{p->x, p->y, p->value};
        f(s);
        p->x = s.x;
        p->y = s.y;
        p->value = s.value;
    }
    list.Invalidate();
}

template <class F>
void ForEachArrayPeak(TPeakArray& array, F f)
{
    for (std::size_t i = 0; i < std::size_t(array.GetCount()); ++i) {
        TSpot s{array.x[i], array.y[i], array.value[i]};
        f(s);
        array.x[i] = float(s.x);
        array.y[i] = float(s.y);
        array.value[i] = s.value;
    }
    array.Invalidate();
}

} // namespace peak_refinement

void SnapPeaksToPixelMaxima(TPeakList& list, const TArray& values)
{
    peak_refinement::ForEachListPeak(list, [&](peak_refinement::TSpot& s) { peak_refinement::Snap(s, values, false); });
}

void ParabolicFitPeaks(TPeakList& list, const TArray& values)
{
    peak_refinement::ForEachListPeak(list, [&](peak_refinement::TSpot& s) { peak_refinement::Parabola(s, values, true); });
    // Only the parabolic list form clears the selection; snapping leaves it.
    list.selectedIndex = -1;
}

void SnapPeaksToPixelMaxima(TPeakArray& array, const TArray& values)
{
    peak_refinement::ForEachArrayPeak(array, [&](peak_refinement::TSpot& s) { peak_refinement::Snap(s, values, true); });
}

void ParabolicFitPeaks(TPeakArray& array, const TArray& values)
{
    peak_refinement::ForEachArrayPeak(array, [&](peak_refinement::TSpot& s) { peak_refinement::Parabola(s, values, false); });
}
