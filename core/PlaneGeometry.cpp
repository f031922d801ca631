/*
 * Builds planes and answers distance and intersection questions about points and segments. The
 * plane builders fill foot, normal and D together; the distance and intersection code then reads
 * only foot and normal, so a change to one field must be carried to the others. Two-dimensional
 * calls are lifted to z = 0 and run through the three-dimensional code. Tolerances are absolute,
 * in the units of the coordinates.
 */
#include "core/PlaneGeometry.h"
#include "core/VectorMath.h"
#include <algorithm>
#include <cmath>

namespace {
FPoint3D Sub(const FPoint3D& a, const FPoint3D& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
FPoint3D Along(const FPoint3D& a, double t, const FPoint3D& d) { return {a.x + t * d.x, a.y + t * d.y, a.z + t * d.z}; }
double Dot(const FPoint3D& a, const FPoint3D& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
TVector ToVector(const FPoint3D& p) { return {p.x, p.y, p.z, 0.0}; }

// The point of the segment nearest p; the fraction along it is taken in
// single precision.
FPoint3D NearestOnSegment(const FPoint3D& p, const FPoint3D& a, const FPoint3D& b)
{
    const FPoint3D d = Sub(b, a);
    // t is still multiplied by the squared length, so the end tests need no division, and a
    // segment of zero length returns a before 0 / 0 can arise. For a = (0,0,0), b = (4,0,0), p =
    // (1,3,0), t = 4 of 16, fraction 0.25, nearest point (1,0,0).
    const double t = Dot(Sub(p, a), d);
    if (t <= 0.0)
        return a;
    const double length2 = Dot(d, d);
    if (t >= length2)
        return b;
    return Along(a, double(float(t / length2)), d);
}

FPoint3D Lift(double x, double y) { return {x, y, 0.0}; }
TSegment3D Lift(const TSegment2D& s) { return {Lift(s.x0, s.y0), Lift(s.x1, s.y1)}; }
// No extent in x and y, where the test works.
bool IsPoint(const FPoint3D& d) { return d.x == 0.0 && d.y == 0.0; }
}

// For n = (0, 0, 0.5) the length is 0.5, the normal (0, 0, 1), the foot (0, 0, 2) and D = -2. A
// zero vector divides by zero and leaves a non-finite plane.
void PlaneFromNormal(TPlaneEquation& plane, double nx, double ny, double nz)
{
    const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
    plane.normal = {nx / length, ny / length, nz / length};
    const double l2 = length * length;
    plane.foot = {nx / l2, ny / l2, nz / l2};
    plane.D = -1.0 / length;
}

void PlaneFromThreePoints(TPlaneEquation& plane, const TVector& p0, const TVector& p1, const TVector& p2)
{
    TVector e1, e2, n;
    SubtractVectors(p1, p0, e1);
    SubtractVectors(p2, p0, e2);
    VectorCrossProduct(e1, e2, n);
    const TVector centroid{(p0.x + p1.x + p2.x) / 3.0, (p0.y + p1.y + p2.y) / 3.0, (p0.z + p1.z + p2.z) / 3.0, 0.0};
    // The centroid lies in the plane, so the sign of this product tells which side the origin is
    // on. Points (0,0,2), (1,0,2), (0,1,2) give normal (0,0,1) and D = -2 in either winding. For a
    // plane through the origin the product is about zero, and the winding decides the direction.
    if (VectorDotProduct(n, centroid) < 0.0)
        n = {-n.x, -n.y, -n.z, 0.0};
    NormalizeVector(n);
    plane.normal = {n.x, n.y, n.z};
    plane.D = -VectorDotProduct(n, p0);
    const double distance = std::fabs(plane.D);
    plane.foot = {n.x * distance, n.y * distance, n.z * distance};
}

void PlaneFromThreePoints3D(TPlaneEquation& plane, const FPoint3D& p0, const FPoint3D& p1, const FPoint3D& p2)
{
    PlaneFromThreePoints(plane, ToVector(p0), ToVector(p1), ToVector(p2));
}

// Relies on a unit normal already being set. A negative d puts the foot on the other side of the
// origin and makes D positive.
void SetPlaneDistance(TPlaneEquation& plane, double d)
{
    plane.foot = {d * plane.normal.x, d * plane.normal.y, d * plane.normal.z};
    plane.D = -d;
}

// Positive on the side the normal points to, negative on the other.
double SignedDistanceToPlane(const FPoint3D& p, const TPlaneEquation& plane)
{
    return Dot(Sub(p, plane.foot), plane.normal);
}

bool IsPointOnPlane(const FPoint3D& p, const TPlaneEquation& plane)
{
    return std::fabs(SignedDistanceToPlane(p, plane)) < 1e-5;
}

double PointSegmentDistance3D(const FPoint3D& p, const TSegment3D& segment)
{
    return VectorNorm(Sub(p, NearestOnSegment(p, segment.start, segment.end)));
}

double PointSegmentDistance2D(const FPoint& p, const TSegment2D& segment)
{
    return PointSegmentDistance3D(Lift(p.x, p.y), Lift(segment));
}

bool IsPointOnSegment3D(const FPoint3D& p, const TSegment3D& segment)
{
    return PointSegmentDistance3D(p, segment) < 0.001;
}

bool IsPointOnSegment2D(const FPoint& p, const TSegment2D& segment)
{
    return PointSegmentDistance2D(p, segment) < 0.001;
}

int IntersectSegmentPlane(const TSegment3D& segment, const TPlaneEquation& plane, FPoint3D& out)
{
    const FPoint3D d = Sub(segment.end, segment.start);
    // Solves (start + t d - foot) . normal = 0 for t. A segment from z = 0 to z = 4 against the
    // plane z = 1 with normal +z gives 1 / 4 = 0.25. Unless 1 is returned, out is left as it was.
    const double denominator = Dot(d, plane.normal);
    const double numerator = -Dot(Sub(segment.start, plane.foot), plane.normal);
    if (std::fabs(denominator) < 1e-8)
        return numerator == 0.0 ? 2 : 0;
    const double t = numerator / denominator;
    if (t < 0.0 || t > 1.0)
        return 0;
    out = Along(segment.start, double(float(t)), d);
    return 1;
}

int IntersectSegments3D(const TSegment3D& s1, const TSegment3D& s2, FPoint3D& out1, FPoint3D& out2)
{
    const FPoint3D& p1 = s1.start;
    const FPoint3D& p3 = s2.start;
    const FPoint3D r = Sub(s1.end, p1);
    const FPoint3D q = Sub(s2.end, p3);
    const FPoint3D w = Sub(p1, p3);
    // Cramer's rule on x and y. For (0,0)-(2,2) and (0,2)-(2,0), v = -8 and both numerators are
    // -4, so s = t = 0.5 and the crossing is (1,1).
    const double v = r.x * q.y - r.y * q.x;
    const double sNumerator = q.x * w.y - w.x * q.y;
    const double tNumerator = r.x * w.y - w.x * r.y;

    if (std::fabs(v) >= 1e-8) {
        const double s = sNumerator / v;
        const double t = tNumerator / v;
        if (s < 0.0 || s > 1.0 || t < 0.0 || t > 1.0)
            return 0;
        // z comes from segment 1 alone; the height of segment 2 at the crossing is not compared.
        out1 = Along(p1, s, r);
        return 1;
    }
    if (sNumerator != 0.0 || tNumerator != 0.0)
        return 0; // parallel, not collinear

    // Segments without extent in x and y are settled first, because tau below divides by q.x or
    // q.y. When just one is a point, the test against the other segment is three-dimensional, so z
    // counts there.
    const bool point1 = IsPoint(r), point2 = IsPoint(q);
    if (point1 && point2) {
        if (!EqualFPoint3D(p1, p3))
            return 0;
        out1 = p1;
        return 1;
    }
    if (point1) {
        if (!IsPointOnSegment3D(p1, s2))
            return 0;
        out1 = p1;
        return 1;
    }
    if (point2) {
        if (!IsPointOnSegment3D(p3, s1))
            return 0;
        out1 = p3;
        return 1;
    }
    // Both proper and collinear: the ends of segment 1 as parameters along 2.
    const bool useX = q.x != 0.0;
    // Maps the start of segment 2 to 0 and its end to 1. With segment 2 from x = 0 to 4 and
    // segment 1 from 6 to 2, the values 1.5 and 0.5 are swapped, then clamped to 0.5 and 1: the
    // overlap runs from x = 2 to 4, in the direction of segment 2.
    auto tau = [&](const FPoint3D& p) { return useX ? (p.x - p3.x) / q.x : (p.y - p3.y) / q.y; };
    double t1 = tau(s1.start), t2 = tau(s1.end);
    if (t1 > t2)
        std::swap(t1, t2);
    if (t1 > 1.0 || t2 < 0.0)
        return 0;
    t1 = std::clamp(t1, 0.0, 1.0);
    t2 = std::clamp(t2, 0.0, 1.0);
    out1 = Along(p3, t1, q);
    if (t1 == t2)
        return 1;
    out2 = Along(p3, t2, q);
    return 2;
}

bool IntersectSegments2D(const TSegment2D& s1, const TSegment2D& s2, FPoint& out)
{
    FPoint3D a, b;
    // A collinear overlap returns 2 and so counts as false here, with out untouched.
    if (IntersectSegments3D(Lift(s1), Lift(s2), a, b) != 1)
        return false;
    out = {a.x, a.y};
    return true;
}
