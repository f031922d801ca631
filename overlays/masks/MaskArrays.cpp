/*
 * Builds the pixel arrays of circle, spot, lattice, line and wedge masks. Each maker checks its
 * parameters and derives its constants; the lattice mask then stamps precomputed spots into the
 * rows, while the others give MaskFillPerPixel a function that rates one pixel. Shapes are worked
 * out in displayed coordinates, and MaskLayout turns these into storage positions. Rows are filled
 * by several threads at once, each owning its own band. A failure returns null and leaves a
 * message in error.
 */
#include "overlays/masks/MaskArrays.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <new>
#include <numbers>
#include <thread>
#include <vector>

#include "core/platform/ProcessorCount.h"
#include "image/TArray.h"

namespace mask_arrays {

// Halves go away from zero on both sides, so 2.5 gives 3 and -2.5 gives -3. Mirrored offsets thus
// stay mirrored after rounding, which floor(v + 0.5) alone would break by giving -2.
int MaskRoundAway(double v) { return int(v < 0.0 ? std::ceil(v - 0.5) : std::floor(v + 0.5)); }

// Runs body(y0, y1) over bands of rows on all cores.
void MaskForRowBands(int height, const std::function<void(int, int)>& body)
{
    const int cores = UsableThreadCount();
    // A thread is worth starting only for about 16 rows or more: 100 rows use at most 6 bands, and
    // fewer than 32 rows run in the calling thread.
    const int bands = std::min(cores, std::max(1, height / 16));
    if (bands <= 1) {
        body(0, height);
        return;
    }
    // The body runs in several threads at once and must not throw, because an exception leaving a
    // std::thread ends the program.
    std::vector<std::thread> threads;
    threads.reserve(bands);
    for (int b = 0; b < bands; ++b) {
        // One band's end is the next one's start, so no row is left out or written twice: 100 rows
        // in 6 bands start at 0, 16, 33, 50, 66 and 83. The product is formed in 64 bits so that
        // it can't overflow.
        const int y0 = int(std::int64_t(height) * b / bands), y1 = int(std::int64_t(height) * (b + 1) / bands);
        threads.emplace_back(body, y0, y1);
    }
    for (std::thread& t : threads)
        t.join();
}

int MaskWrap(int v, int n)
{
    // The remainder takes the sign of v in C++: -3 % 8 is -3, which becomes 5. n must be greater
    // than 0.
    const int r = v % n;
    return r < 0 ? r + n : r;
}

// Where the shape point of displayed row y / column x lives in the array.
struct MaskLayout {
    int width, height, cx, cy;
    bool realSpace;
    // Outside real space the centre is stored at index 0 and what lies before it wraps to the end:
    // with a height of 8 and cy = 4, row 4 goes to 0 and row 3 to 7.
    int Row(int y) const { return realSpace ? y : MaskWrap(y - cy, height); }
    int Column(int x) const { return realSpace ? x : MaskWrap(x - cx, width); }
};

// The array is filled by the kernels' row bands (no separate pass).
std::unique_ptr<TArray> MaskNewArray(const TMaskFrame& f, QString& error)
{
    if (f.width <= 0 || f.height <= 0) {
        error = QStringLiteral("The mask needs an image with pixels.");
        return nullptr;
    }
    std::unique_ptr<TArray> a;
    try {
        // The memory has no defined content, so a kernel must write every pixel, including those
        // outside its shape.
        a = std::make_unique<TArray>(TArray::Uninitialised(f.width, f.height, false));
    } catch (const std::bad_alloc&) {
        a.reset();
    }
    // Catches both the failed allocation above and an array that came back without data.
    if (!a || !a->HasData()) {
        error = QStringLiteral("Not enough memory for a mask of %1 x %2 pixels.").arg(f.width).arg(f.height);
        return nullptr;
    }
    return a;
}

// Runs pass(x, y) -> p (0 outside the shape, 1 inside) for every displayed
// pixel and stores p, or 1 - p for an opaque mask.
template <class Pass>
std::unique_ptr<TArray> MaskFillPerPixel(const TMaskFrame& f, QString& error, const Pass& pass, int scanWidth = -1,
                                     int scanHeight = -1)
{
    std::unique_ptr<TArray> a = MaskNewArray(f, error);
    if (!a)
        return nullptr;
    const MaskLayout lay{f.width, f.height, f.CenterX(), f.CenterY(), f.realSpace};
    // Columns and rows from the scan size on count as outside the shape; a negative size means the
    // whole frame. They still have to be written, as p = 0.
    const int w = scanWidth < 0 ? f.width : std::min(scanWidth, f.width);
    const int h = scanHeight < 0 ? f.height : std::min(scanHeight, f.height);
    float* data = a->Data();
    const bool opaque = f.opaque;
    const float fill = opaque ? 1.0f : 0.0f;
    // pass is shared by the threads and may only read what it captures. Distinct displayed rows
    // map to distinct stored rows, so the bands never write to the same place.
    MaskForRowBands(f.height, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            float* row = data + std::int64_t(lay.Row(y)) * f.width;
            if (y >= h) {
                std::fill(row, row + f.width, fill);
                continue;
            }
            for (int x = 0; x < f.width; ++x) {
                const float p = x < w ? pass(x, y) : 0.0f;
                row[lay.Column(x)] = opaque ? 1.0f - p : p;
            }
        }
    });
    return a;
}

} // namespace mask_arrays

using namespace mask_arrays;

std::unique_ptr<TArray> MakeCircleMaskArray(const TMaskFrame& f, const TCircleMaskParams& p, QString& error)
{
    // Written as negations so that NaN is refused as well.
    if (!(p.outerRadius >= 0.0f) || !(p.innerRadius >= 0.0f) || !(p.edgeWidth >= 0.0f)) {
        error = QStringLiteral("The circle mask needs radii and an edge width of 0 or more.");
        return nullptr;
    }
    // With r1 = 0 the test for the ring includes distance 0, so the centre pixel passes too.
    const float r1 = p.innerRadius < kMinimumInnerRadius ? 0.0f : p.innerRadius;
    const float r2 = p.outerRadius, e = p.edgeWidth;
    // Scales the edge so that the cosine falls from 1 to 0 across its width. With an outer radius
    // of 10 and an edge of 4, a distance of 12 gives an angle of 45 degrees and, squared, a value
    // of 0.5.
    const float q = e > 0.0f ? float(std::numbers::pi / (2.0 * e)) : 0.0f;
    const float a = std::max(0.0f, r1 - e), b = r2 + e;
    // Comparing squares leaves the square root to pixels within the soft edges.
    const float r1s = r1 * r1, r2s = r2 * r2, as = a * a, bs = b * b;
    const float cx = float(f.CenterX()), cy = float(f.CenterY());
    return MaskFillPerPixel(f, error, [=](int x, int y) -> float {
        const float dx = float(x) - cx, dy = float(y) - cy;
        const float d2 = dx * dx + dy * dy;
        if (d2 >= r1s && d2 <= r2s)
            return 1.0f;
        if (e <= 0.0f)
            return 0.0f;
        if (d2 > as && d2 < r1s) {
            const float c = std::cos((r1 - std::sqrt(d2)) * q);
            return c * c;
        }
        if (d2 > r2s && d2 < bs) {
            const float c = std::cos((std::sqrt(d2) - r2) * q);
            return c * c;
        }
        return 0.0f;
    });
}

std::unique_ptr<TArray> MakeSpotMaskArray(const TMaskFrame& f, const TSpotMaskParams& p, QString& error)
{
    // The offsets must be finite because they are rounded to int below.
    if (!(p.spotRadius >= 0.0f) || !(p.edgeWidth >= 0.0f) || !std::isfinite(p.offsetX) || !std::isfinite(p.offsetY)) {
        error = QStringLiteral("The spot mask needs a radius and an edge width of 0 or more.");
        return nullptr;
    }
    // The reach of a spot in whole pixels, beyond which its value is 0: a radius of 5 with an edge
    // of 2.4 gives 7.
    const int L = std::max(0, MaskRoundAway(double(p.edgeWidth) + double(p.spotRadius)));
    const float q = p.edgeWidth > 0.0f ? float(std::numbers::pi / (2.0 * p.edgeWidth)) : 0.0f;
    const int cx = f.CenterX(), cy = f.CenterY();
    // The spot's pixel is its exact centre rounded (half away from zero),
    // its partner that pixel reflected through the centre.
    const int sx = MaskRoundAway(cx + p.offsetX), sy = MaskRoundAway(cy + p.offsetY);
    const float r = p.spotRadius, r2 = r * r;
    const bool twoSided = !p.oneSided;
    // Pass value of one spot at integer offset (dx, dy) from its centre.
    auto spot = [=](int dx, int dy) -> float {
        if (std::abs(dx) > L || std::abs(dy) > L)
            return 0.0f;
        const int d2 = dx * dx + dy * dy;
        if (float(d2) <= r2)
            return 1.0f;
        // The edge is a plain cosine, not squared as in the circle mask: radius 5 and edge 4 give
        // 0.71 at distance 7. Where L was rounded up, the distance can exceed radius plus edge and
        // the cosine turn negative, hence the lower bound of 0.
        if (p.edgeWidth > 0.0f && d2 <= L * L)
            return std::max(0.0f, std::cos((std::sqrt(float(d2)) - r) * q));
        return 0.0f;
    };
    // The partner sits at the point reflection through the centre. Where
    // spot and partner overlap the stronger value stays, so one's soft edge
    // never cuts into the other's core.
    return MaskFillPerPixel(f, error, [=](int x, int y) -> float {
        float v = spot(x - sx, y - sy);
        // The offset to the partner has its sign reversed, which makes no difference because spot
        // depends on magnitudes alone.
        if (twoSided)
            v = std::max(v, spot((2 * cx - sx) - x, (2 * cy - sy) - y));
        return v;
    });
}

bool CheckLatticeMaskParams(const TLatticeMaskParams& p, QString& error)
{
    // Tested first because the steps below are divided by these numbers.
    if (p.multiplicityU < 1 || p.multiplicityV < 1) {
        error = QStringLiteral("The number of lattice vectors must be 1 or more.");
        return false;
    }
    const double ux = p.ux / p.multiplicityU, uy = p.uy / p.multiplicityU;
    const double vx = p.vx / p.multiplicityV, vy = p.vy / p.multiplicityV;
    const double lu = std::hypot(ux, uy), lv = std::hypot(vx, vy);
    // Besides refusing NaN, this keeps the division by lu * lv below away from zero.
    if (!(lu >= 0.5) || !(lv >= 0.5)) {
        error = QStringLiteral("The lattice vectors must be at least half a pixel long.");
        return false;
    }
    const double sine = std::fabs(ux * vy - uy * vx) / (lu * lv);
    // The sine of the angle between the vectors; 1e-3 is about 0.06 degrees. LatticeIndexRange
    // divides by the same sine and relies on this test.
    if (!(sine > 1e-3)) {
        error = QStringLiteral("The lattice vectors must not be parallel.");
        return false;
    }
    if (!(p.spotRadius >= 0.0f) || !(p.edgeWidth >= 0.0f)) {
        error = QStringLiteral("The lattice mask needs a spot radius and an edge width of 0 or more.");
        return false;
    }
    return true;
}

bool LatticeIndexRange(const TMaskFrame& f, const TLatticeMaskParams& p, int* nu, int* nv, QString& error)
{
    if (!CheckLatticeMaskParams(p, error))
        return false;
    const double ux = p.ux / p.multiplicityU, uy = p.uy / p.multiplicityU;
    const double vx = p.vx / p.multiplicityV, vy = p.vy / p.multiplicityV;
    const double lu = std::hypot(ux, uy), lv = std::hypot(vx, vy);
    const double s = std::fabs(ux * vy - uy * vx) / (lu * lv);
    // D is the distance from the centre to the corner at (0, 0). Lattice lines of constant i lie s
    // * lu apart, so D / (s * lu) of them reach that far: a centre of (128, 128) and perpendicular
    // steps of 20 give 181 / 20, rounded to 9. The cap of 1e8 keeps the conversion to int in
    // range.
    const double D = std::hypot(double(f.CenterX()), double(f.CenterY()));
    *nu = MaskRoundAway(std::min(1e8, D / (s * lu)));
    *nv = MaskRoundAway(std::min(1e8, D / (s * lv)));
    return true;
}

std::unique_ptr<TArray> MakeLatticeMaskArray(const TMaskFrame& f, const TLatticeMaskParams& p, QString& error)
{
    int nu = 0, nv = 0;
    if (!LatticeIndexRange(f, p, &nu, &nv, error))
        return nullptr;
    std::unique_ptr<TArray> a = MaskNewArray(f, error);
    if (!a)
        return nullptr;
    const double ux = p.ux / p.multiplicityU, uy = p.uy / p.multiplicityU;
    const double vx = p.vx / p.multiplicityV, vy = p.vy / p.multiplicityV;
    const int L = std::max(0, MaskRoundAway(double(p.edgeWidth) + double(p.spotRadius)));
    const int cx = f.CenterX(), cy = f.CenterY();
    // Mirrors the lower limit L about the centre, so a spot and its reflection are kept or dropped
    // together: cx = 128 and L = 7 admit 8 to 248.
    const int xmax = int(2.0 * cx - L), ymax = int(2.0 * cy - L);
    const float q = p.edgeWidth > 0.0f ? float(std::numbers::pi / (2.0 * p.edgeWidth)) : 0.0f;
    const float r = p.spotRadius, r2 = r * r;

    // Spot centres strictly inside (L, xmax) x (L, ymax): spots reaching the
    // border are left out whole. Rounded about the centre, so the set stays
    // centrosymmetric. For each i only the j that can reach the box are tried.
    std::vector<std::pair<int, int>> centres; // (py, px)
    for (int i = -nu; i <= nu; ++i) {
        double lo = -nv, hi = nv;
        auto narrow = [&](double base, double step, double from, double to) {
            // A step near zero says nothing about j along this axis, so the limits are left to the
            // other one.
            if (std::fabs(step) < 1e-12)
                return;
            // Solves for the j that put the spot between from and to, with 1 pixel to spare for
            // the rounding of its centre. For i = 0, vx = 20 and limits of -121 and 121 this gives
            // -6.1 to 6.1, widened to -7 and 7. A negative step reverses the two, hence the swap.
            double a1 = (from - 1.0 - base) / step, a2 = (to + 1.0 - base) / step;
            if (a1 > a2)
                std::swap(a1, a2);
            lo = std::max(lo, std::floor(a1));
            hi = std::min(hi, std::ceil(a2));
        };
        narrow(i * ux, vx, L - cx, xmax - cx);
        narrow(i * uy, vy, L - cy, ymax - cy);
        for (int j = int(lo); j <= int(hi) && lo <= hi; ++j) {
            const int px = cx + MaskRoundAway(i * ux + j * vx), py = cy + MaskRoundAway(i * uy + j * vy);
            if (px > L && px < xmax && py > L && py < ymax)
                centres.emplace_back(py, px);
        }
    }
    // Ordered by row, so that each band can find its first spot by binary search.
    std::sort(centres.begin(), centres.end());

    // The profile of one spot by squared integer distance.
    std::vector<float> profile(std::size_t(2 * L * L + 1), 0.0f);
    // The stamping loop goes up to L along both axes, so the index can reach 2 * L * L, or 98 for
    // L = 7. Beyond the radius and edge the entries stay 0.
    for (int d2 = 0; d2 <= 2 * L * L; ++d2) {
        if (float(d2) <= r2)
            profile[std::size_t(d2)] = 1.0f;
        else if (p.edgeWidth > 0.0f && d2 <= L * L)
            profile[std::size_t(d2)] = std::max(0.0f, std::cos((std::sqrt(float(d2)) - r) * q));
    }
    const MaskLayout lay{f.width, f.height, cx, cy, f.realSpace};
    float* data = a->Data();
    const bool opaque = f.opaque;
    const int width = f.width;
    MaskForRowBands(f.height, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            float* row = data + std::int64_t(lay.Row(y)) * width;
            // The background comes first because the stamping below combines each spot with what
            // is already stored.
            std::fill(row, row + width, opaque ? 1.0f : 0.0f);
        }
        // Starts at the first spot whose lowest reach touches y0; the smallest int as column puts
        // the search ahead of all spots in that row. A spot across a band border is visited by
        // both bands, and each writes only its own rows.
        auto it = std::lower_bound(centres.begin(), centres.end(), std::make_pair(y0 - L, std::numeric_limits<int>::min()));
        for (; it != centres.end() && it->first <= y1 - 1 + L; ++it) {
            const int py = it->first, px = it->second;
            for (int y = std::max(y0, py - L); y <= std::min(y1 - 1, py + L); ++y) {
                float* row = data + std::int64_t(lay.Row(y)) * width;
                const int ey = y - py;
                for (int x = std::max(0, px - L); x <= std::min(width - 1, px + L); ++x) {
                    const int ex = x - px;
                    const float v = profile[std::size_t(ex * ex + ey * ey)];
                    if (v <= 0.0f)
                        continue;
                    float& out = row[lay.Column(x)];
                    out = opaque ? std::min(out, 1.0f - v) : std::max(out, v); // overlaps: the stronger spot
                }
            }
        }
    });
    return a;
}

// Only the part of the offset across the lines separates them: direction (1, 0), offset (5, 12)
// and multiplicity 3 give 12 / 3 = 4. The result is 0 without a direction or with a multiplicity
// below 1.
double LineMaskSpacing(const TLineMaskParams& p)
{
    const double ld = std::hypot(p.directionX, p.directionY);
    if (!(ld > 0.0) || p.multiplicity < 1)
        return 0.0;
    const double nx = -p.directionY / ld, ny = p.directionX / ld;
    return std::fabs((nx * p.offsetX + ny * p.offsetY) / p.multiplicity);
}

bool CheckLineMaskParams(const TLineMaskParams& p, QString& error)
{
    if (p.multiplicity < 1) {
        error = QStringLiteral("The number of line steps must be 1 or more.");
        return false;
    }
    if (!(std::hypot(p.directionX, p.directionY) > 0.0)) {
        error = QStringLiteral("The line direction has no length.");
        return false;
    }
    // LineMaskSpacing would return 0 for the two cases refused above as well; testing them first
    // gives each its own message.
    if (!(LineMaskSpacing(p) > 1e-6)) {
        error = QStringLiteral("The line spacing must be greater than 0.");
        return false;
    }
    if (!(p.lineWidth >= 0.0f)) {
        error = QStringLiteral("The line width must be 0 or more.");
        return false;
    }
    return true;
}

std::unique_ptr<TArray> MakeLineMaskArray(const TMaskFrame& f, const TLineMaskParams& p, QString& error)
{
    if (!CheckLineMaskParams(p, error))
        return nullptr;
    const int cx = f.CenterX(), cy = f.CenterY();
    const double lineDistance = std::hypot(p.offsetX, p.offsetY) / p.multiplicity;
    const int B = MaskRoundAway(std::hypot(double(cx), double(cy)) / lineDistance + 1.0);
    // The square of half the line width, for comparison with d * d: a width of 3 gives 2.25, so
    // pixels up to 1.5 from a line pass.
    const double r = double(p.lineWidth) * double(p.lineWidth) * 0.25;
    const double ld = std::hypot(p.directionX, p.directionY);
    const double nx = -p.directionY / ld, ny = p.directionX / ld;
    // Signed distance of line k from the centre along the normal.
    const double step = (nx * p.offsetX + ny * p.offsetY) / p.multiplicity;
    const double inverse = 1.0 / step;
    // The last two arguments put columns and rows from twice the centre on outside the shape.
    return MaskFillPerPixel(
        f, error,
        [=](int x, int y) -> float {
            // The distance from the centre along the normal. With a step of 4, t = 9 gives
            // floor(2.25 + 0.5) = 2 as the nearest line and d = 1. The step may be negative, in
            // which case k changes sign with it.
            const double t = nx * (x - cx) + ny * (y - cy);
            // The nearest line; halfway between two both are as far.
            const int k = int(std::clamp(std::floor(t * inverse + 0.5), double(-B), double(B)));
            const double d = t - k * step;
            return d * d <= r ? 1.0f : 0.0f;
        },
        int(2.0 * cx), int(2.0 * cy));
}

std::unique_ptr<TArray> MakeWedgeMaskArray(const TMaskFrame& f, const TWedgeMaskParams& p, QString& error)
{
    const double l1 = std::hypot(p.e1x, p.e1y), l2 = std::hypot(p.e2x, p.e2y);
    if (!(l1 > 0.0) || !(l2 > 0.0)) {
        error = QStringLiteral("The wedge needs two edge vectors of non-zero length.");
        return nullptr;
    }
    const double ax = p.e1x / l1, ay = p.e1y / l1, bx = p.e2x / l2, by = p.e2y / l2;
    // Rounding can push the product of two unit vectors slightly past 1 or -1.
    const double cosTheta = std::clamp(ax * bx + ay * by, -1.0, 1.0);
    // The small margin keeps pixels lying exactly on an edge vector inside in spite of rounding.
    const double limit = cosTheta - 1e-9;
    const int cx = f.CenterX(), cy = f.CenterY();
    // The wedge between the vectors and its point reflection.
    return MaskFillPerPixel(f, error, [=](int x, int y) -> float {
        const double dx = x - cx, dy = y - cy;
        const double rho2 = dx * dx + dy * dy;
        // The centre has no direction and counts as outside the wedge.
        if (rho2 == 0.0)
            return 0.0f;
        const double rho = std::sqrt(rho2);
        const double c1 = dx * ax + dy * ay, c2 = dx * bx + dy * by;
        // Comparing with cosine times distance needs no arc cosine. With edges at 0 and 90 degrees
        // the limit is about 0, so a pixel at 45 degrees passes as forward, one at 225 as
        // backward, and one at 135 fails both.
        const double m = limit * rho;
        const bool forward = c1 >= m && c2 >= m;
        const bool backward = -c1 >= m && -c2 >= m;
        return forward || backward ? 1.0f : 0.0f;
    });
}
