/*
 * Orders the corners of flat polygons and measures distances from their planes. Corners are
 * gathered one at a time with AddCorner, in any order; SortCorners then arranges them around the
 * normal and derives the foot point from the first of them. The normal must therefore be set
 * before sorting, and PointPlaneDistance3D needs a current foot point to give a meaningful result.
 */
#include "crystal/model/TPlane.h"

#include <cmath>

#include "core/PlaneGeometry.h"

namespace {

FPoint3D PlaneCross(const FPoint3D& a, const FPoint3D& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

double PlaneDot(const FPoint3D& a, const FPoint3D& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

} // namespace

void SortCornersAboutNormal(std::vector<FPoint3D>& points, const FPoint3D& n)
{
    std::vector<FPoint3D> unique;
    for (const FPoint3D& p : points) {
        bool seen = false;
        for (const FPoint3D& q : unique)
            seen = seen || (std::fabs(p.x - q.x) < 1e-6 && std::fabs(p.y - q.y) < 1e-6 && std::fabs(p.z - q.z) < 1e-6);
        if (!seen)
            unique.push_back(p);
    }
    points = unique;
    if (points.size() < 2 || PlaneDot(n, n) == 0.0)
        return;
    // Angles are measured about the centroid, so it is subtracted here and added back at the end.
    FPoint3D c;
    for (const FPoint3D& p : points)
        c += p;
    c.x /= double(points.size());
    c.y /= double(points.size());
    c.z /= double(points.size());
    for (FPoint3D& p : points)
        p -= c;
    const FPoint3D r = PlaneCross(points[0], n);
    const double lr = std::sqrt(PlaneDot(r, r));
    std::vector<FPoint3D> result{points[0]};
    std::vector<FPoint3D> work(points.begin() + 1, points.end());
    // Repeatedly takes the remaining point with the largest key, which is the next one round the
    // normal.
    while (!work.empty()) {
        std::size_t best = 0;
        // Starts below the smallest key, -3, so that a point is picked in each pass.
        float bestKey = -3.01f;
        for (std::size_t i = 0; i < work.size(); ++i) {
            const FPoint3D k = PlaneCross(work[i], n);
            const double lk = std::sqrt(PlaneDot(k, k));
            // A point on the axis (or a first point at the centre) has no angle: it goes last.
            float key = -3.0f;
            if (lr > 0.0 && lk > 0.0) {
                const float cosine = float(PlaneDot(r, k) / (lr * lk));
                // The key falls steadily from 1 to -3 over a full turn without computing an angle:
                // 90 degrees gives 0, 180 gives -1 and 270 gives -2. The sign test tells the two
                // halves of the turn apart.
                key = float(PlaneDot(PlaneCross(r, k), n)) < 0.0f ? -2.0f - cosine : cosine;
            }
            if (key > bestKey) {
                bestKey = key;
                best = i;
            }
        }
        result.push_back(work[best]);
        work.erase(work.begin() + std::ptrdiff_t(best));
    }
    for (FPoint3D& p : result)
        p += c;
    points = result;
}

TPlane::TPlane() = default;

TPlane::TPlane(const TPlaneEquation& plane) : normalValid(true), foot(plane.foot)
{
    normal = {plane.normal.x, plane.normal.y, plane.normal.z, 0.0};
}

// The base is default-constructed, so the source's TObject state is not copied.
TPlane::TPlane(const TPlane& source)
    : TObject(), corners(source.corners), color(source.color), normal(source.normal), foot(source.foot),
      opacity(source.opacity)
{
}

TPlane::~TPlane() = default;

void TPlane::AddCorner(const FPoint3D& point) { corners.push_back({point.x, point.y, point.z}); }

void TPlane::SortCorners()
{
    const FPoint3D n{normal.x, normal.y, normal.z};
    SortCornersAboutNormal(corners, n);
    const double nn = PlaneDot(n, n);
    if (corners.empty() || nn == 0.0)
        return;
    const float t = float(PlaneDot(n, corners.front()));
    // The foot is the origin projected onto the plane; dividing by nn makes it right for a normal
    // of any length. For n = (0, 0, 2) and a corner at z = 0.5, t is 1, nn is 4 and the foot lies
    // at z = 0.5.
    foot = {n.x * t / nn, n.y * t / nn, n.z * t / nn};
}

double PointPlaneDistance3D(const FPoint3D& p, const TPlane& plane)
{
    const FPoint3D& f = plane.foot;
    const TVector& n = plane.normal;
    return (p.y - f.y) * n.y + (p.x - f.x) * n.x + (p.z - f.z) * n.z;
}
