/*
 * Works out the slanted edges of a projected cell and brings rectangles, points and lines within
 * them. FromRect turns gamma into a tangent, from which Shift gets the sideways offset between top
 * and bottom edge. The edge methods build segments from that offset for ClipLine, while ClampArea
 * and ClampPoint take the sides at a given height from LeftAt and RightAt.
 */
#include "crystal/model/ProjectedCell.h"

#include "core/Rounding.h"

#include <algorithm>
#include <cmath>
#include <utility>

TProjectedCell TProjectedCell::FromRect(const TIntRect& rect, double gammaDegrees)
{
    TProjectedCell c;
    c.rect = rect;
    c.tangent = gammaDegrees == 90.0 ? 0.0 : std::tan((gammaDegrees - 90.0) * M_PI / 180.0);
    return c;
}

namespace projected_cell {

double Shift(const TProjectedCell& c) { return (c.rect.bottom - c.rect.top) * c.tangent; }

TSegment2D Segment(double x0, double y0, double x1, double y1)
{
    return TSegment2D{std::trunc(x0), y0, std::trunc(x1), y1};
}

} // namespace projected_cell

using namespace projected_cell;

TSegment2D TProjectedCell::TopEdge() const
{
    return Segment(rect.left, rect.top, rect.right - Shift(*this), rect.top);
}

TSegment2D TProjectedCell::BottomEdge() const
{
    return Segment(rect.left + Shift(*this), rect.bottom, rect.right, rect.bottom);
}

TSegment2D TProjectedCell::LeftEdge() const
{
    return Segment(rect.left, rect.top, rect.left + Shift(*this), rect.bottom);
}

TSegment2D TProjectedCell::RightEdge() const
{
    return Segment(rect.right - Shift(*this), rect.top, rect.right, rect.bottom);
}

// For a rect 0 to 200 across and 0 to 100 down with tangent 1, y = 50 gives 0 + 50 = 50 here and
// 200 - 50 = 150 in RightAt.
int TProjectedCell::LeftAt(double y) const { return RoundToInt(rect.left + (y - rect.top) * tangent); }
int TProjectedCell::RightAt(double y) const { return RoundToInt(rect.right - (rect.bottom - y) * tangent); }

TIntRect TProjectedCell::ClampArea(TIntRect r) const
{
    if (r.left > r.right)
        std::swap(r.left, r.right);
    if (r.top > r.bottom)
        std::swap(r.top, r.bottom);
    // Heights come first, because the side limits below are read at the clamped top and bottom.
    r.top = std::max(r.top, rect.top);
    r.bottom = std::min(r.bottom, rect.bottom);
    r.left = std::max(r.left, LeftAt(r.top));
    r.right = std::min(r.right, RightAt(r.bottom));
    if (r.right <= r.left || r.bottom <= r.top)
        return rect;
    return r;
}

FPoint TProjectedCell::ClampPoint(FPoint p) const
{
    p.y = std::clamp(p.y, double(rect.top), double(rect.bottom));
    const int lo = LeftAt(p.y), hi = RightAt(p.y);
    // A shift larger than the rect's width puts lo above hi; std::clamp needs them in order.
    p.x = std::clamp(p.x, double(std::min(lo, hi)), double(std::max(lo, hi)));
    return p;
}

void TProjectedCell::ClipLine(FPoint& start, FPoint& end, const std::function<bool(const FPoint&)>& inside) const
{
    if (end.x < start.x)
        std::swap(start, end);
    // Taken before start moves, so the tests for the end still use the whole original line.
    const TSegment2D line{start.x, start.y, end.x, end.y};
    FPoint cross;
    // Whether the start stays on, or moves onto, this edge.
    auto startOn = [&](const TSegment2D& edge) {
        // A start already on an edge counts as well, so that the end is not matched to that same
        // top or bottom edge.
        if (IsPointOnSegment2D(start, edge))
            return true;
        if (!inside(start) && IntersectSegments2D(line, edge, cross)) {
            start = cross;
            return true;
        }
        return false;
    };
    bool startTop = false, startBottom = false;
    if (!startOn(LeftEdge())) {
        if (startOn(TopEdge()))
            startTop = true;
        else if (startOn(BottomEdge()))
            startBottom = true;
    }
    // A line through a corner crosses two edges there: the end takes a
    // crossing other than the point the start now stands on.
    auto endOn = [&](const TSegment2D& edge) {
        return IntersectSegments2D(line, edge, cross) && std::hypot(cross.x - start.x, cross.y - start.y) > 1e-6;
    };
    // The tests share cross, and || stops at the first hit, so cross still holds that edge's
    // crossing.
    if (endOn(RightEdge()) || (!startTop && endOn(TopEdge())) || (!startBottom && endOn(BottomEdge())))
        end = cross;
}
