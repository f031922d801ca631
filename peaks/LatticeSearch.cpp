/*
 * Turns a lattice into a list of indexed image peaks, and measures amplitude and phase at a single
 * reflection. Two of the searches list the lattice points inside the image and test each one; the
 * tracking search instead walks row by row and lets the peaks it hits steer its next steps. Listed
 * peaks carry their lattice indices, and the caller owns the returned list, which is null when
 * nothing was found. Tracking and the reflection search look only inside a circle round the
 * lattice origin.
 */
#include "peaks/LatticeSearch.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "core/Rounding.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "peaks/PeakLocation.h"
#include "peaks/TLattice.h"
#include "peaks/TPeakList.h"

float LatticeSearchRadius = 1024.0f;

namespace lattice_search {

// Index boxes beyond this many points are refused (vectors far below a
// pixel); every real image has far fewer lattice points.
constexpr std::int64_t kMaxLatticePoints = 50'000'000;

// Complex arrays are averaged by modulus. The mean is also stored in the image as its last mean,
// so the searches that call this change the image; without data that stored mean stays as it was.
double WholeImageMean(TImage& image)
{
    const TArray* a = image.GetArray();
    if (!a || !a->HasData())
        return 0.0;
    double sum = 0.0;
    if (a->IsComplex()) {
        const float* d = a->Data();
        for (int i = 0; i < a->Count(); ++i)
            sum += std::sqrt(double(d[2 * i]) * d[2 * i] + double(d[2 * i + 1]) * d[2 * i + 1]);
    } else {
        const float* d = a->Data();
        for (int i = 0; i < a->Count(); ++i)
            sum += d[i];
    }
    const double mean = a->Count() ? sum / a->Count() : 0.0;
    image.SetLastMean(mean);
    return mean;
}

bool Inside(double x, double y, int w, int h)
{
    return x >= 0 && x <= w && y >= 0 && y <= h;
}

TPeakList* Finish(std::unique_ptr<TPeakList> list)
{
    if (!list || list->GetCount() == 0)
        return nullptr;
    return list.release();
}

void AddIndexed(TPeakList& list, double x, double y, float value, int i, int j)
{
    TPeak p(x, y, value);
    p.h = i;
    p.k = j;
    list.AddPeak(&p);
}

// The complex value (or real value, 0) at a displayed pixel, clamped into
// the array.
void ValueAt(const TArray& a, int x, int y, float* re, float* im)
{
    const int w = a.Width(), h = a.Height();
    // With nonzero storage the displayed centre maps to array index 0: at width 256, x = 128 gives
    // 0 and x = 127 gives -1, which must wrap, not clamp.
    const bool centred = a.Storage() != 0;
    const int sx = centred ? a.WrapX(x - w / 2) : std::clamp(x, 0, w - 1);
    const int sy = centred ? a.WrapY(y - h / 2) : std::clamp(y, 0, h - 1);
    const float* v = a.At(sx, sy);
    *re = v[0];
    *im = a.IsComplex() ? v[1] : 0.0f;
}

} // namespace lattice_search

// The circle stays within the image and under LatticeSearchRadius: in a 512 x 512 image with the
// origin at (200, 256) the radius is 200. An origin outside the image gives a negative radius.
float LatticeSearchCircleRadius(const TLattice& l, int w, int h)
{
    const float ox = float(l.origin.x), oy = float(l.origin.y);
    return std::min({LatticeSearchRadius, ox, float(2 * (w / 2)) - ox, oy, float(2 * (h / 2)) - oy, float(w / 2),
                     float(h / 2)});
}

// The sign of the radius is tested separately because squaring would hide a negative one. Points
// exactly on the circle are out.
bool InLatticeSearchCircle(const TLattice& l, float radius, double x, double y)
{
    const float d2 = float((x - l.origin.x) * (x - l.origin.x) + (y - l.origin.y) * (y - l.origin.y));
    return radius > 0.0f && d2 < radius * radius;
}


using namespace lattice_search;

// The borders count as inside, so x may equal w and y may equal h. On false, points is empty.
// allPairs keeps the whole index box, including points outside the image.
bool LatticePointsInImage(const TLattice& l, int w, int h, std::vector<TLatticePoint>& points, bool allPairs)
{
    points.clear();
    const double ox = l.origin.x, oy = l.origin.y, ax = l.u.x, ay = l.u.y, bx = l.v.x, by = l.v.y;
    const double det = double(float(ax * by - bx * ay));
    if (!l.HasIndependentVectors() || !(det != 0.0) || !std::isfinite(det))
        return false;
    // The corners' fractional indices bound those of every point in the image. The ranges include
    // 0, so truncating toward zero loses no whole index: -4.7 to 5.3 becomes -4 to 5.
    double iMin = 0, iMax = 0, jMin = 0, jMax = 0;
    for (auto [cx, cy] : {std::pair{0.0, 0.0}, {double(w), 0.0}, {0.0, double(h)}, {double(w), double(h)}}) {
        const double u = std::trunc(((cx - ox) * by - (cy - oy) * bx) / det);
        const double v = std::trunc(((cy - oy) * ax - (cx - ox) * ay) / det);
        iMin = std::min(iMin, u);
        iMax = std::max(iMax, u);
        jMin = std::min(jMin, v);
        jMax = std::max(jMax, v);
    }
    // Checked in double before the casts below, since converting a non-finite or huge double to
    // int is undefined.
    if (!std::isfinite(iMin + iMax + jMin + jMax) || (iMax - iMin + 1) * (jMax - jMin + 1) > double(kMaxLatticePoints))
        return false;
    for (int i = int(iMin); i <= int(iMax); ++i)
        for (int j = int(jMin); j <= int(jMax); ++j) {
            const double x = ox + i * ax + j * bx, y = oy + i * ay + j * by;
            if (allPairs || Inside(x, y, w, h))
                points.push_back({i, j, x, y});
        }
    return true;
}

TPeakList* FindPeaksAlongLattice(TImage& image, const TLattice& lattice, std::int16_t maxDeviation)
{
    std::vector<TLatticePoint> points;
    if (!LatticePointsInImage(lattice, image.Width(), image.Height(), points))
        return nullptr;
    auto list = std::make_unique<TPeakList>();
    const double threshold = WholeImageMean(image);
    for (const TLatticePoint& p : points) {
        double at[2] = {p.x, p.y};
        // The listed position is whatever this call leaves in at, while the indices stay those of
        // the lattice point.
        const float value = FindPeakNearPoint(image, at, maxDeviation, 1);
        if (value > threshold)
            AddIndexed(*list, at[0], at[1], value, p.i, p.j);
    }
    return Finish(std::move(list));
}

// Each row starts near a multiple of u from the origin and is followed along v both ways. Stepping
// on from the found peaks keeps a slightly wrong vector from adding up its error over many steps.
TPeakList* TrackPeaksAlongLattice(TImage& image, const TLattice& lattice, bool rejectBelowMean)
{
    if (!lattice.HasIndependentVectors())
        return nullptr;
    const int w = image.Width(), h = image.Height();
    auto list = std::make_unique<TPeakList>();
    const float la = float(std::hypot(lattice.u.x, lattice.u.y) * 0.125);
    const float lb = float(std::hypot(lattice.v.x, lattice.v.y) * 0.125);
    // The search rectangle reaches an eighth of the shorter vector to each side, at most 3 pixels:
    // length 16 gives 2, length 3 gives 0.
    const int s = std::min(3, RoundFloatToInt(std::min(la, lb)));
    const float radius = LatticeSearchCircleRadius(lattice, w, h);
    const FPoint a = lattice.u, b = lattice.v;
    // A walk never takes more steps than the image has pixels along a line.
    const int maxSteps = 2 * (w + h) + 4;
    struct Q {
        int x, y;
    };
    auto rounded = [](double x, double y) { return Q{RoundToInt(x), RoundToInt(y)}; };
    // Leaves a usable position in found even on a miss or outside the circle, namely q itself, so
    // that rows and walks can carry on across gaps.
    auto search = [&](Q q, int i, int j, double found[2]) {
        found[0] = q.x;
        found[1] = q.y;
        if (!InLatticeSearchCircle(lattice, radius, q.x, q.y))
            return false;
        const float value = FindPeakInRectangle(image, TIntRect{q.x - s, q.y - s, q.x + s, q.y + s}, found,
                                                rejectBelowMean);
        if (value > 0.0f) {
            AddIndexed(*list, found[0], found[1], value, i, j);
            return true;
        }
        found[0] = q.x;
        found[1] = q.y;
        return false;
    };
    // k counts steps whether they hit or miss, so a missing peak does not shift the indices of
    // later ones.
    auto walk = [&](double fx, double fy, int r, double sign) {
        Q q = rounded(fx + sign * b.x, fy + sign * b.y);
        for (int k = 1, steps = 0; Inside(q.x, q.y, w, h) && steps < maxSteps; ++k, ++steps) {
            double found[2];
            const bool hit = search(q, r, int(sign) * k, found);
            const Q next = hit ? rounded(found[0] + sign * b.x, found[1] + sign * b.y)
                               : rounded(q.x + sign * b.x, q.y + sign * b.y);
            if (next.x == q.x && next.y == q.y)
                break; // no progress: the walk would never end
            q = next;
        }
    };
    // A row's walks; the next row steps on from the row's refined start F,
    // unrounded.
    struct F {
        double x, y;
    };
    auto row = [&](Q base, int r) {
        double f[2];
        search(base, r, 0, f);
        walk(f[0], f[1], r, 1.0);
        walk(f[0], f[1], r, -1.0);
        return F{f[0], f[1]};
    };
    Q base = rounded(lattice.origin.x, lattice.origin.y);
    for (int r = 0, steps = 0; Inside(base.x, base.y, w, h) && steps < maxSteps; ++r, ++steps) {
        const F f = row(base, r);
        const Q next = rounded(f.x + a.x, f.y + a.y);
        if (next.x == base.x && next.y == base.y)
            break;
        base = next;
    }
    // Row 0 is already done; the downward rows start from the given origin, not from the peak
    // found near it.
    base = rounded(lattice.origin.x - a.x, lattice.origin.y - a.y);
    for (int r = -1, steps = 0; Inside(base.x, base.y, w, h) && steps < maxSteps; --r, ++steps) {
        const F f = row(base, r);
        const Q next = rounded(f.x - a.x, f.y - a.y);
        if (next.x == base.x && next.y == base.y)
            break;
        base = next;
    }
    return Finish(std::move(list));
}

// Lists the lattice point's own position, not a refined one, with the modulus at its rounded
// pixel. message is written only when nothing is found.
TPeakList* FindReflectionsAtLatticePoints(TImage& image, const TLattice& lattice, QString* message)
{
    const TArray* array = image.GetArray();
    std::vector<TLatticePoint> points;
    if (!array || !array->HasData() || !LatticePointsInImage(lattice, image.Width(), image.Height(), points)) {
        if (message)
            *message = QStringLiteral("Found 0 peaks");
        return nullptr;
    }
    const int w = array->Width(), h = array->Height();
    const float radius = LatticeSearchCircleRadius(lattice, w, h);
    const double mean = WholeImageMean(image);
    auto list = std::make_unique<TPeakList>();
    for (const TLatticePoint& p : points) {
        if (!InLatticeSearchCircle(lattice, radius, p.x, p.y))
            continue;
        const int xr = RoundToInt(p.x), yr = RoundToInt(p.y);
        const float v = float(GetPixelModulus(*array, xr, yr));
        double s = 0.0, s2 = 0.0;
        int n = 0;
        // Local statistics over at most 16 x 16 pixels, clipped at the edges and including the
        // point's own pixel.
        for (int y = std::max(0, yr - 8); y <= std::min(h - 1, yr + 7); ++y)
            for (int x = std::max(0, xr - 8); x <= std::min(w - 1, xr + 7); ++x, ++n) {
                const double m = GetPixelModulus(*array, x, y);
                s += m;
                s2 += m * m;
            }
        const double mu = n ? s / n : 0.0;
        // Rounding can push the variance just below zero, which would make the root NaN.
        const double sigma = n ? std::sqrt(std::max(0.0, s2 / n - mu * mu)) : 0.0;
        // With mu 10 and sigma 4 the value must reach 16, and the image mean as well. The negated
        // last test also drops NaN.
        if (mean > v || mu + 1.5 * sigma > v || !(v > 0.0f))
            continue;
        AddIndexed(*list, p.x, p.y, v, p.i, p.j);
    }
    if (list->GetCount() == 0 && message)
        *message = QStringLiteral("Found 0 peaks");
    return Finish(std::move(list));
}

// Takes the strongest of the 3 x 3 pixels round (x, y), estimates how far the maximum lies between
// pixels, and corrects amplitude and phase for that offset.
void GetReflectionAmplitudeAndPhase(const TArray& array, int x, int y, float* amplitude, float* phase)
{
    *amplitude = 0.0f;
    *phase = 0.0f;
    if (!array.HasData())
        return;
    const int w = array.Width(), h = array.Height();
    auto modulus = [&](int cx, int cy) {
        return float(GetPixelModulus(array, std::clamp(cx, 0, w - 1), std::clamp(cy, 0, h - 1)));
    };
    float m = -1e10f;
    int c = x, r = y;
    for (int yy = y - 1; yy <= y + 1; ++yy)
        for (int xx = x - 1; xx <= x + 1; ++xx) {
            const float v = modulus(xx, yy);
            if (v > m) {
                m = v;
                c = std::clamp(xx, 0, w - 1);
                r = std::clamp(yy, 0, h - 1);
            }
        }
    // With m = 10 and neighbours 4 and 6 the offset is (12 - 10) / 16 = 0.125, negated if the
    // larger neighbour comes first. The clamp keeps factor off the zero of its sine at 1.
    auto delta = [&](float before, float after) {
        const float big = std::max(before, after);
        if (!(big + m != 0.0f))
            return 0.0f;
        const float d = (2.0f * big - m) / (big + m);
        return std::clamp(before > after ? -d : d, -0.999f, 0.999f);
    };
    const float dx = delta(modulus(c - 1, r), modulus(c + 1, r));
    const float dy = delta(modulus(c, r - 1), modulus(c, r + 1));
    const float pi = float(2.0 * std::asin(1.0));
    // At 0 the quotient is 0 / 0, so tiny offsets use its limit, 1. An offset of 0.5 gives about
    // 1.18.
    auto factor = [&](float d) { return std::fabs(d) > 0.0001f ? (1.0f - d * d) * pi * d / std::sin(pi * d) : 1.0f; };
    *amplitude = 8.0f * m * factor(dx) * factor(dy);
    float re, im;
    // The phase comes from the strongest pixel, less pi per pixel of offset, and is not wrapped,
    // so it can leave the range -pi to pi.
    ValueAt(array, c, r, &re, &im);
    *phase = (array.IsComplex() ? std::atan2(im, re) : 0.0f) - pi * (dx + dy);
}
