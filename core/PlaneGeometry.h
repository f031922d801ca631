#pragma once
// Planes, segments and their intersections in three (and two) dimensions.
#include "core/ValueTypes.h"

// The plane normal . p + D = 0, with foot the point of the plane nearest the
// origin and a unit normal; D = -(normal . foot).
struct TPlaneEquation {
    FPoint3D foot;
    FPoint3D normal;
    double D = 0.0;
};

struct TSegment3D {
    FPoint3D start;
    FPoint3D end;
};

struct TSegment2D {
    double x0 = 0.0;
    double y0 = 0.0;
    double x1 = 0.0;
    double y1 = 0.0;
};

// The plane perpendicular to n at distance 1 / |n| from the origin (a
// lattice plane of reciprocal vector n).
void PlaneFromNormal(TPlaneEquation& plane, double nx, double ny, double nz);
// Through three points, the normal facing away from the origin (D <= 0).
// Collinear points give a non-finite plane.
void PlaneFromThreePoints(TPlaneEquation& plane, const TVector& p0, const TVector& p1, const TVector& p2);
void PlaneFromThreePoints3D(TPlaneEquation& plane, const FPoint3D& p0, const FPoint3D& p1, const FPoint3D& p2);
// Moves the plane along its normal to distance d.
void SetPlaneDistance(TPlaneEquation& plane, double d);
double SignedDistanceToPlane(const FPoint3D& p, const TPlaneEquation& plane);
bool IsPointOnPlane(const FPoint3D& p, const TPlaneEquation& plane); // within 1e-5

double PointSegmentDistance3D(const FPoint3D& p, const TSegment3D& segment);
double PointSegmentDistance2D(const FPoint& p, const TSegment2D& segment);
bool IsPointOnSegment3D(const FPoint3D& p, const TSegment3D& segment); // within 0.001
bool IsPointOnSegment2D(const FPoint& p, const TSegment2D& segment);

// 0 no intersection, 1 one point (in out), 2 the segment lies in the plane.
int IntersectSegmentPlane(const TSegment3D& segment, const TPlaneEquation& plane, FPoint3D& out);
// Tested on x and y (z carried along): 0 none, 1 one point (out1), 2 a
// collinear overlap from out1 to out2.
int IntersectSegments3D(const TSegment3D& s1, const TSegment3D& s2, FPoint3D& out1, FPoint3D& out2);
// True only for exactly one common point.
bool IntersectSegments2D(const TSegment2D& s1, const TSegment2D& s2, FPoint& out);
