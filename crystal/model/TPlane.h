#pragma once
// A flat polygon in a crystal's fractional frame: ordered corners, a unit
// normal and the foot point, a colour and an opacity. Faces of coordination
// polyhedra and the crystal's section plane are planes.
#include <vector>

#include "core/TObject.h"
#include "core/ValueTypes.h"

struct TPlaneEquation;

// Orders the points right-handed about n (from the first point toward
// n x first), the first point staying first. Points closer than 1e-6 to an
// earlier one are dropped first, since a plane through a cell corner meets
// several edges at one point. Fewer than two points, or a zero normal,
// leave the order as it is.
void SortCornersAboutNormal(std::vector<FPoint3D>& points, const FPoint3D& normal);

class TPlane : public TObject {
public:
    TPlane();
    explicit TPlane(const TPlaneEquation& plane);
    // Corners, colour, opacity, normal and foot point; facing and normal valid start false.
    TPlane(const TPlane& source);
    TPlane& operator=(const TPlane&) = delete;
    ~TPlane() override;

    void AddCorner(const FPoint3D& point);
    void SortCorners();

    std::vector<FPoint3D> corners;
    TRGBAColor color{1, 0, 0, 1};
    bool facing = false;
    bool normalValid = false;
    TVector normal;
    FPoint3D foot;
    float opacity = 1.0f;
};

// (p - foot) . normal: signed distance for a unit normal, positive on the side it points to.
double PointPlaneDistance3D(const FPoint3D& p, const TPlane& plane);
