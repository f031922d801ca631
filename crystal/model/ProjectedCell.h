#pragma once
// The first cell of a crystal view projected on the screen: a parallelogram
// over its bounding rectangle (whole pixels, y down) whose top edge is shifted
// left of the bottom edge by height x tan(gamma - 90). The region markers of
// the crystal view are confined to it when the user lets go of them.
#include "core/PlaneGeometry.h"
#include "core/ValueTypes.h"

#include <functional>

struct TProjectedCell {
    TIntRect rect;      // bounds of the parallelogram
    double tangent = 0; // tan(gamma - 90), 0 for a rectangular cell

    // gamma in degrees.
    static TProjectedCell FromRect(const TIntRect& rect, double gammaDegrees);

    // Edges between corners whose abscissas are truncated to whole pixels.
    TSegment2D TopEdge() const;
    TSegment2D BottomEdge() const;
    TSegment2D LeftEdge() const;
    TSegment2D RightEdge() const;
    // The left and right edges at height y (rounded to whole pixels).
    int LeftAt(double y) const;
    int RightAt(double y) const;

    // Top and bottom brought inside the cell, then the sides inside the
    // slanted edges at those heights. A rectangle that keeps no area (it lay
    // wholly beside the cell) becomes the whole cell.
    TIntRect ClampArea(TIntRect r) const;
    // y between top and bottom, then x between the slanted edges at that y.
    FPoint ClampPoint(FPoint p) const;
    // Orders the ends left to right, then moves each end lying outside the
    // cell onto the edge the line crosses: the start onto the left, else the
    // top, else the bottom edge; the end onto the right, else the top, else
    // the bottom edge (never the edge the start ended on, nor the point the
    // start now stands on, as at a corner). An end inside, or a line that
    // misses the cell, stays. inside answers for the cell region.
    void ClipLine(FPoint& start, FPoint& end, const std::function<bool(const FPoint&)>& inside) const;
};
