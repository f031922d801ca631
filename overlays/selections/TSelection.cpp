#include "overlays/selections/TSelection.h"

#include <algorithm>

TSelection::TSelection(const TDoubleRect& objectRect) : fObjectRect(objectRect)
{
    SetType(kRectKind);
}

bool TSelection::ContainsPixel(int x, int y) const
{
    const double cx = x + 0.5, cy = y + 0.5;
    return cx >= fObjectRect.left && cx <= fObjectRect.right && cy >= fObjectRect.top && cy <= fObjectRect.bottom;
}

TOvalSelection::TOvalSelection(const TDoubleRect& objectRect) : TSelection(objectRect)
{
    SetType(kOvalKind);
}

bool TOvalSelection::ContainsPixel(int x, int y) const
{
    const double rx = 0.5 * (fObjectRect.right - fObjectRect.left);
    const double ry = 0.5 * (fObjectRect.bottom - fObjectRect.top);
    if (rx <= 0.0 || ry <= 0.0)
        return false;
    const double dx = (x + 0.5 - (fObjectRect.left + rx)) / rx;
    const double dy = (y + 0.5 - (fObjectRect.top + ry)) / ry;
    return dx * dx + dy * dy <= 1.0;
}

namespace {
TDoubleRect Bounds(const std::vector<QPointF>& v)
{
    TDoubleRect r;
    if (v.empty())
        return r;
    r.left = r.right = v.front().x();
    r.top = r.bottom = v.front().y();
    for (const QPointF& p : v) {
        r.left = std::min(r.left, p.x());
        r.right = std::max(r.right, p.x());
        r.top = std::min(r.top, p.y());
        r.bottom = std::max(r.bottom, p.y());
    }
    return r;
}
} // namespace

TPolygonSelection::TPolygonSelection(const std::vector<QPointF>& vertices)
    : TSelection(Bounds(vertices)), fVertices(vertices)
{
    SetType(kPolygonKind);
}

bool TPolygonSelection::ContainsPixel(int x, int y) const
{
    // Even-odd rule at the pixel's centre.
    const double px = x + 0.5, py = y + 0.5;
    bool inside = false;
    const std::size_t n = fVertices.size();
    for (std::size_t i = 0, j = n ? n - 1 : 0; i < n; j = i++) {
        const QPointF& a = fVertices[i];
        const QPointF& b = fVertices[j];
        if ((a.y() > py) != (b.y() > py)
            && px < (b.x() - a.x()) * (py - a.y()) / (b.y() - a.y()) + a.x())
            inside = !inside;
    }
    return inside;
}
