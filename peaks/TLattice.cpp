/*
 * Builds, edits, hit-tests and draws a lattice over an image or a line plot. Dragging changes
 * handleOrigin and the spans; DeriveVectors then divides the spans by the counts to give u and v,
 * and origin is copied from handleOrigin. Lattice lines are drawn from origin, u and v, arrows and
 * handles from handleOrigin and the spans, so both sets must be kept in step after a change. A
 * mouse press runs Contains, whose HitTestHandle call leaves the drag mode that MouseMove reads.
 * In a plot only x is dragged, and positions pass through the display hooks instead of
 * ObjectToScreen.
 */
#include "peaks/TLattice.h"

#include <QBrush>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "core/Rounding.h"
#include "core/TObjectInfo.h"
#include "image/CalibrationUnit.h"
#include "image/TImage.h"
#include "peaks/PeakDisplayHooks.h"

namespace {

const QColor kLatticeRed(255, 0, 0);
const QColor kLatticeBlue(0, 0, 255);
const QColor kLatticeGreen(0, 255, 0);

double LatticeLength(const FPoint& p)
{
    return std::hypot(p.x, p.y);
}

} // namespace

TLattice::TLattice()
{
    SetType(kLatticeKind);
    CreateInfo("latt");
}

// The vectors given are taken as spans of one spacing, so with the default counts of 1
// DeriveVectors returns the same u and v.
TLattice::TLattice(FPoint o, FPoint uu, FPoint vv)
    : TLattice()
{
    origin = o;
    handleOrigin = o;
    u = uu;
    v = vv;
    spanU = {uu.x, uu.y, 0.0, 0.0};
    spanV = {vv.x, vv.y, 0.0, 0.0};
}

// The copy points at the same owner image, which is not duplicated, and starts with no handle
// being dragged. The TCommander part is built afresh, so nothing of its state is carried over.
TLattice::TLattice(const TLattice& other)
    : TObject(other), TCommander()
{
    SetType(kLatticeKind);
    origin = other.origin;
    u = other.u;
    v = other.v;
    handleOrigin = other.handleOrigin;
    ownerImage = other.ownerImage;
    numLatticeVectorsU = other.numLatticeVectorsU;
    numLatticeVectorsV = other.numLatticeVectorsV;
    spanU = other.spanU;
    spanV = other.spanV;
    calibrationUnit = other.calibrationUnit;
    scale = other.scale;
    SetHandleMode(0);
    CreateInfo("latt");
}

TLattice::TLattice(QPoint point, TImage* image, TObjectHost* area)
    : TLattice()
{
    ownerImage = image;
    if (!image)
        return;
    scale = double(image->XScale());
    calibrationUnit = image->GetCalibrationUnit();
    // Window and drawing area must be set before InGraphWindow is asked below, because PlotHost
    // looks at both.
    SetWindow(image->GetWindow());
    SetDrawingArea(area ? area : image->GetDrawingArea());
    double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    const TPeakDisplayHooks& hooks = PeakDisplayHooks();
    if (InGraphWindow() && hooks.graphRange && hooks.graphRange(PlotHost(), &xmin, &xmax, &ymin, &ymax)) {
        double dataX = point.x(), dataY = 0.0;
        if (hooks.graphScreenToData)
            hooks.graphScreenToData(PlotHost(), point.x(), point.y(), &dataX, &dataY);
        // The click supplies only x; y is the middle of the axis range, where the handles are to
        // sit.
        origin = {dataX, (ymin + ymax) / 2.0};
        u = {(xmax - xmin - origin.x) / 8.0, 0.0};
        v = {0.0, 0.0};
        numLatticeVectorsU = 1;
        // A count of 0 makes the lattice one-dimensional: V then gets no arrow and no handle.
        numLatticeVectorsV = 0;
    } else {
        const int w = image->Width(), h = image->Height();
        const int x = point.x(), y = point.y();
        origin = {double(x), double(y)};
        // Each vector points to the side with more room, in whole pixels. In an image 512 wide a
        // click at x = 100 gives (512 - 100) / 8 = 51, and one at x = 400 gives -(400 / 8) = -50.
        u = {double(x < w / 2 ? (w - x) / 8 : -(x / 8)), 0.0};
        v = {0.0, double(y < h / 2 ? (h - y) / 8 : -(y / 8))};
    }
    // With counts of at most 1 the spans equal u and v, so the arrows start out one spacing long
    // and agree with the lines.
    handleOrigin = origin;
    spanU = {u.x, u.y, 0.0, 0.0};
    spanV = {v.x, v.y, 0.0, 0.0};
    SetHandleMode(0);
    SetSelected(true);
    if (hooks.showObjectInfo)
        hooks.showObjectInfo(this);
}

TLattice::~TLattice() = default;

// A count of 0 divides by 1, which avoids a division by zero and leaves the vector as long as its
// span. A span of (90, 0) with a count of 3 gives u = (30, 0).
void TLattice::DeriveVectors()
{
    const double cu = numLatticeVectorsU >= 1 ? numLatticeVectorsU : 1.0;
    const double cv = numLatticeVectorsV >= 1 ? numLatticeVectorsV : 1.0;
    u = {spanU.x / cu, spanU.y / cu};
    v = {spanV.x / cv, spanV.y / cv};
}

double TLattice::VectorLength(int i, int j) const
{
    // Uses the lattice's own scale, whereas GetDescription prefers that of the owner image when
    // there is one.
    return std::hypot(i * u.x + j * v.x, i * u.y + j * v.y) * scale;
}

double TLattice::GetGamma() const
{
    const double d = u.x * v.x + u.y * v.y;
    const double lengths = LatticeLength(u) * LatticeLength(v);
    // A zero dot product is answered without acos, which keeps 90 exact, and a zero length is
    // caught before the division. Otherwise asin(1) stands for 90 degrees, so a cosine of 0.5
    // comes out as 60.
    if (d == 0.0 || lengths == 0.0)
        return 90.0;
    // Rounding can take the cosine of (anti)parallel vectors past 1.
    return std::acos(std::clamp(d / lengths, -1.0, 1.0)) * 90.0 / std::asin(1.0);
}

bool TLattice::HasIndependentVectors() const
{
    const double lu = LatticeLength(u), lv = LatticeLength(v);
    const double det = u.x * v.y - u.y * v.x;
    // The determinant equals lu * lv * sin(angle), so this is a limit on the sine and does not
    // depend on how long the vectors are. Infinite or NaN components fail the isfinite test.
    return lu > 0.0 && lv > 0.0 && std::isfinite(det) && std::abs(det) > 1e-9 * lu * lv;
}

TObjectHost* TLattice::PlotHost() const
{
    // The window is asked before the drawing area, so it wins when both are plots.
    if (PeakWindowKind(GetWindow()) == 'igrf')
        return GetWindow();
    if (PeakWindowKind(GetDrawingArea()) == 'igrf')
        return GetDrawingArea();
    return nullptr;
}

bool TLattice::InGraphWindow() const
{
    return PlotHost() != nullptr;
}

// The buffer must hold 256 bytes. For a unit outside the cases below it is left as it was, so the
// caller should not count on new text.
void TLattice::GetDescription(char* text)
{
    if (!text)
        return;
    // Without an owner image the lattice's own unit and scale describe it.
    const int unit = ownerImage ? ownerImage->GetCalibrationUnit() : calibrationUnit;
    const double s = ownerImage ? double(ownerImage->XScale()) : scale;
    const double lu = LatticeLength(u) * s, lv = LatticeLength(v) * s;
    // The angle needs the unscaled lengths, since its dot product is unscaled too. A zero vector
    // has no angle, and the form without one is chosen then.
    const double nu = LatticeLength(u), nv = LatticeLength(v);
    const bool both = nu > 0.0 && nv > 0.0;
    double gamma = 0.0;
    if (both) {
        const double c = std::clamp((u.x * v.x + u.y * v.y) / (nu * nv), -1.0, 1.0);
        gamma = std::acos(c) * 180.0 / std::numbers::pi;
    }
    // Reciprocal units print the inverse of the length: 50 pixels at a scale of 0.001 are 0.05,
    // shown as 1/20.00. A zero length is shown with 0 instead of dividing by it.
    const double ru = lu > 0.0 ? 1.0 / lu : 0.0, rv = lv > 0.0 ? 1.0 / lv : 0.0;
    const char* form = nullptr;
    double a = lu, b = lv;
    switch (unit) {
    case kUnitPixels: form = both ? "Lattice: \nU=%.1fPx V=%.1fPx \nGa=%.1f Deg" : "Lattice: \nU=%.1fPx V=%.1fPx"; break;
    case kUnitAngstrom: form = both ? "Lattice: \nU=%.2f V=%.2f \nGa=%.1f Deg" : "Lattice: \nU=%.2f V=%.2f"; break;
    case kUnitNanometre: form = both ? "Lattice: \nU=%.2fnm V=%.2fnm \nGa=%.1f Deg" : "Lattice: \nU=%.2fnm V=%.2fnm"; break;
    case kUnitReciprocalPixels:
        form = both ? "Lattice: \nU=1/%.1fPx V=1/%.1fPx \nGa=%.1f Deg" : "Lattice: \nU=1/%.1fPx V=1/%.1fPx";
        a = ru;
        b = rv;
        break;
    case kUnitReciprocalAngstrom:
        form = both ? "Lattice: \nU=1/%.2f V=1/%.2f \nGa=%.1f Deg" : "Lattice: \nU=1/%.2f V=1/%.2f";
        a = ru;
        b = rv;
        break;
    case kUnitReciprocalNanometre:
        form = both ? "Lattice: \nU=1/%.2fnm V=1/%.2fnm \nGa=%.1f Deg" : "Lattice: \nU=1/%.2fnm V=1/%.2fnm";
        a = ru;
        b = rv;
        break;
    default: return; // energy axes: left untouched
    }
    // The angle is passed to the forms with two fields as well; printf ignores surplus arguments.
    std::snprintf(text, 256, form, a, b, gamma);
}

// Sets the drag mode as well as answering, so a miss clears an earlier mode. The point is in
// object coordinates over an image but in screen coordinates in a plot. Tips are tested before the
// origin, so a span that has shrunk onto the origin can still be pulled out by its tip.
bool TLattice::HitTestHandle(QPoint* point)
{
    SetHandleMode(0);
    if (!point)
        return false;
    const double px = point->x(), py = point->y();
    // The sensitive square reaches 7 units to each side, more than the 4 that are drawn. Over an
    // image the centre is rounded first, as DrawHandles does, so both agree on where the handle
    // is.
    auto near = [&](double hx, double hy, bool round) {
        if (round) {
            hx = RoundToInt(hx);
            hy = RoundToInt(hy);
        }
        return px >= hx - 7 && px <= hx + 7 && py >= hy - 7 && py <= hy + 7;
    };
    const TPeakDisplayHooks& hooks = PeakDisplayHooks();
    if (InGraphWindow()) {
        auto toScreen = [&](double x, double y, double* sx, double* sy) {
            *sx = x;
            *sy = y;
            if (hooks.graphDataToScreen)
                hooks.graphDataToScreen(PlotHost(), x, y, sx, sy);
        };
        double sx, sy;
        if (numLatticeVectorsU > 0) {
            // In a plot the tip lies at the height of the origin; spanU.y plays no part.
            toScreen(handleOrigin.x + spanU.x, handleOrigin.y, &sx, &sy);
            if (near(sx, sy, false)) {
                SetHandleMode(11);
                return true;
            }
        }
        toScreen(handleOrigin.x, handleOrigin.y, &sx, &sy);
        if (near(sx, sy, false)) {
            SetHandleMode(1);
            return true;
        }
        return false;
    }
    if (numLatticeVectorsU > 0 && near(handleOrigin.x + spanU.x, handleOrigin.y + spanU.y, true)) {
        SetHandleMode(11);
        return true;
    }
    if (numLatticeVectorsV > 0 && near(handleOrigin.x + spanV.x, handleOrigin.y + spanV.y, true)) {
        SetHandleMode(10);
        return true;
    }
    if (near(handleOrigin.x, handleOrigin.y, true)) {
        SetHandleMode(1);
        return true;
    }
    // Closer than 4 units to the line through the origin along a span.
    auto onLine = [&](const TVector& d) {
        // The squared cross product over the squared length is the squared distance to the line,
        // and 16 is 4 squared. For a span of (30, 0) and a point 3 units off, cross is 90 in size
        // and 8100 / 900 = 9, a hit. A zero span is turned away before the division.
        const float len2 = float(d.x * d.x + d.y * d.y);
        if (!(len2 > 0.0f))
            return false;
        const float cross = float((px - handleOrigin.x) * d.y - (py - handleOrigin.y) * d.x);
        return cross * cross / len2 < 16.0f;
    };
    // The line runs on past both ends of the span, and catching it moves the whole lattice just as
    // the origin handle does.
    if (onLine(spanU) || onLine(spanV)) {
        SetHandleMode(1);
        return true;
    }
    return false;
}

bool TLattice::Contains(QPoint point)
{
    // Over an image the handles are tested in object coordinates, so the point is converted first;
    // in a plot it stays in screen coordinates.
    if (!InGraphWindow()) {
        QPoint p = point;
        ScreenToObject(p);
        return HitTestHandle(&p);
    }
    if (HitTestHandle(&point))
        return true;
    const TPeakDisplayHooks& hooks = PeakDisplayHooks();
    double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    if (!hooks.graphRange || !hooks.graphDataToScreen
        || !hooks.graphRange(PlotHost(), &xmin, &xmax, &ymin, &ymax))
        return false;
    if (numLatticeVectorsU > 0) {
        // Enough steps to span the axis on either side of an origin within it: a range of 0 to 100
        // with u.x = 25 gives 100 / 25 + 1 = 5. With u.x = 0 only the line at the origin is
        // tested.
        const int n = u.x != 0.0 ? RoundToInt((xmax - xmin) / std::abs(u.x) + 1.0) : 0;
        for (int k = -n; k <= n; ++k) {
            double sx, sy;
            hooks.graphDataToScreen(PlotHost(), origin.x + k * u.x, origin.y, &sx, &sy);
            // Within 4 pixels sideways of a line. HitTestHandle has already set the mode to 0, so
            // a hit here can select the lattice but starts no drag.
            if ((sx - point.x()) * (sx - point.x()) <= 16.0)
                return true;
        }
    }
    double x0, y0, x1, y1;
    hooks.graphDataToScreen(PlotHost(), origin.x, origin.y, &x0, &y0);
    hooks.graphDataToScreen(PlotHost(), origin.x + u.x, origin.y + u.y, &x1, &y1);
    // Last, the stretch from the origin to one step of u counts, 4 pixels above and below the
    // origin's height.
    const int left = int(std::min(x0, x1)), right = int(std::max(x0, x1));
    return point.x() >= left && point.x() <= right && point.y() >= int(y0) - 4 && point.y() <= int(y0) + 4;
}

void TLattice::StepVectorCounts(QPoint objectPoint, bool decrease)
{
    auto stepCount = [&](std::int16_t& count, std::int16_t other) {
        // A count may not drop below 1 while the other is 0, so decreasing cannot switch off both
        // vectors. With a count of 1 and the other at 0, max(0, min(1, 1)) stays 1. A count
        // already at 0 stays 0, because the inner min keeps a decrease from raising it.
        const int floor = other == 0 ? 1 : 0;
        count = std::int16_t(decrease ? std::max<int>(count - 1, std::min<int>(count, floor))
                                      : std::min<int>(count + 1, 32767));
    };
    auto nearTip = [&](double tx, double ty) {
        const double dx = objectPoint.x() - tx, dy = objectPoint.y() - ty;
        // This is a squared distance, so the click must fall within about 3 units of the tip,
        // closer than the 7 HitTestHandle allows. An Alt-click farther out changes no count.
        return RoundToInt(dx * dx + dy * dy) < 10;
    };
    if (InGraphWindow()) {
        const TPeakDisplayHooks& hooks = PeakDisplayHooks();
        double sx = handleOrigin.x + spanU.x, sy = handleOrigin.y;
        if (hooks.graphDataToScreen)
            hooks.graphDataToScreen(PlotHost(), handleOrigin.x + spanU.x, handleOrigin.y, &sx, &sy);
        if (nearTip(sx, sy))
            stepCount(numLatticeVectorsU, numLatticeVectorsV);
    } else {
        // Both tips are tested, so where they coincide one click steps both. V then sees the new
        // count of U: from 1 and 1 a decrease takes U to 0 and leaves V at 1.
        if (nearTip(handleOrigin.x + spanU.x, handleOrigin.y + spanU.y))
            stepCount(numLatticeVectorsU, numLatticeVectorsV);
        if (nearTip(handleOrigin.x + spanV.x, handleOrigin.y + spanV.y))
            stepCount(numLatticeVectorsV, numLatticeVectorsU);
    }
    // The spans stay where they are, so a higher count means a shorter spacing: a span of 90 goes
    // from 30 to 22.5 when the count rises from 3 to 4.
    DeriveVectors();
}

// Returns true just for an Alt-click on the lattice. A plain click may select or deselect it and
// set the drag mode, yet still returns false.
bool TLattice::MouseDown(QMouseEvent* event, int tool)
{
    if (tool != 0 || !event)
        return false;
    const QPoint p = event->position().toPoint();
    if (!IsSelected()) {
        // Contains is needed for more than its answer: through HitTestHandle it sets the drag mode
        // for the moves that follow. The branch for a selected lattice calls it for the same
        // reason.
        if (!Contains(p))
            return false;
        SetSelected(true);
    } else if (!Contains(p)) {
        SetSelected(false);
        return false;
    }
    const TPeakDisplayHooks& hooks = PeakDisplayHooks();
    const bool alt = hooks.altKeyDown ? hooks.altKeyDown(event) : (event->modifiers() & Qt::AltModifier);
    if (!alt)
        return false;
    // StepVectorCounts compares with tips in object coordinates over an image and in screen
    // coordinates in a plot, so the point must be converted to match.
    QPoint objectPoint = p;
    if (!InGraphWindow())
        ScreenToObject(objectPoint);
    StepVectorCounts(objectPoint, event->modifiers() & Qt::ShiftModifier);
    // Sent after the counts have changed and u and v are derived, so listeners read the new
    // lattice.
    TMessage message('cLtc');
    BroadcastMessage(message);
    return true;
}

bool TLattice::MouseDoubleClick(QMouseEvent*, int)
{
    Edit();
    return true;
}

bool TLattice::MouseMove(QMouseEvent* event, int)
{
    // The mode comes from the last hit test; 0 means that no handle was caught and the move is not
    // for the lattice.
    const int mode = GetHandleMode();
    if (mode == 0 || !event)
        return false;
    QPointF p = event->position();
    if (InGraphWindow()) {
        double dataX = p.x(), dataY = p.y();
        if (PeakDisplayHooks().graphScreenToData)
            PeakDisplayHooks().graphScreenToData(PlotHost(), p.x(), p.y(), &dataX, &dataY);
        // Only x follows the mouse in a plot. Mode 10 has no branch here because V has no handle
        // there.
        if (mode == 1)
            handleOrigin.x = dataX;
        else if (mode == 11)
            spanU.x = dataX - handleOrigin.x;
    } else {
        // Moving the origin leaves the spans alone, so the lattice shifts as a whole. Pulling a
        // tip measures the span from the fixed origin, which turns and stretches the lattice about
        // it.
        ScreenToObject(p);
        if (mode == 1)
            handleOrigin = {p.x(), p.y()};
        else if (mode == 10)
            spanV = {p.x() - handleOrigin.x, p.y() - handleOrigin.y, 0.0, 0.0};
        else if (mode == 11)
            spanU = {p.x() - handleOrigin.x, p.y() - handleOrigin.y, 0.0, 0.0};
    }
    // The drag wrote only handleOrigin and the spans. Without these two steps the arrows would
    // move while the lattice lines stayed behind.
    DeriveVectors();
    origin = handleOrigin;
    SetSelected(true);
    return true;
}

bool TLattice::ContextMenu(QContextMenuEvent* event)
{
    if (PeakDisplayHooks().latticeContextMenu)
        PeakDisplayHooks().latticeContextMenu(this, event);
    // The event counts as handled even when no menu hook is installed.
    return true;
}

bool TLattice::RunEditDialog()
{
    const bool accepted = PeakDisplayHooks().editLatticeDialog && PeakDisplayHooks().editLatticeDialog(this);
    if (accepted) {
        // Here the origin is copied the opposite way from a drag, since the dialog's result is
        // read from origin. u and v are rebuilt from the spans and counts, so a dialog that
        // changed only u and v would lose its edit.
        DeriveVectors();
        handleOrigin = origin;
    }
    Invalidate();
    return accepted;
}

void TLattice::Edit()
{
    // Whether edited or not, the information window describes the lattice
    // as it now stands.
    RunEditDialog();
    if (PeakDisplayHooks().showObjectInfo)
        PeakDisplayHooks().showObjectInfo(this);
}

// The spans, u and v are differences between points, so a shift leaves them unchanged.
void TLattice::Offset(int dx, int dy)
{
    handleOrigin.x += dx;
    handleOrigin.y += dy;
    origin = handleOrigin;
    fRect.translate(dx, dy);
}

TObject* TLattice::Clone()
{
    return new TLattice(*this);
}

void TLattice::Draw(QPainter* painter)
{
    if (!ownerImage || !painter)
        return;
    // Must come first: in a plot it also resets the y of handleOrigin, which the arrow, the origin
    // square and the handles use.
    DrawOverImage(painter, ownerImage);
    DrawVectors(painter);
    if (TObjectHost* plot = PlotHost()) {
        // The origin's data values go through the plot's axes.
        double sx = handleOrigin.x, sy = handleOrigin.y;
        if (PeakDisplayHooks().graphDataToScreen)
            PeakDisplayHooks().graphDataToScreen(plot, handleOrigin.x, handleOrigin.y, &sx, &sy);
        painter->fillRect(QRectF(sx - 4, sy - 4, 8, 8), kLatticeRed);
    } else {
        const int cx = RoundToInt(handleOrigin.x), cy = RoundToInt(handleOrigin.y);
        TIntRect r{cx - 4, cy - 4, cx + 4, cy + 4};
        ObjectToScreen(r);
        painter->fillRect(QRect(QPoint(r.left, r.top), QPoint(r.right, r.bottom)), kLatticeRed);
    }
    // DrawVectors has already drawn the handles of a selected lattice, but the red square has
    // since covered the one at the origin, so they are drawn once more on top.
    if (IsSelected())
        DrawHandles(painter);
}

void TLattice::DrawOverImage(QPainter* painter, TImage* image)
{
    if (!painter || !image)
        return;
    painter->save();
    if (InGraphWindow()) {
        const TPeakDisplayHooks& hooks = PeakDisplayHooks();
        double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
        if (hooks.graphRange && hooks.graphDataToScreen
            && hooks.graphRange(PlotHost(), &xmin, &xmax, &ymin, &ymax)) {
            // Drawing changes the lattice here: y is centred on the present axis range, so the
            // handles stay at mid-height when the range changes.
            origin.y = handleOrigin.y = (ymin + ymax) / 2.0;
            painter->setPen(QPen(kLatticeRed, painter->pen().widthF()));
            auto line = [&](double x) {
                double sx, sy0, sy1, dummy;
                hooks.graphDataToScreen(PlotHost(), x, ymin, &sx, &sy0);
                hooks.graphDataToScreen(PlotHost(), x, ymax, &dummy, &sy1);
                painter->drawLine(QPointF(sx, sy0), QPointF(sx, sy1));
            };
            // With no step every k would give the same x and never leave the axis, so a single
            // line is drawn.
            if (u.x == 0.0) {
                line(origin.x);
            } else {
                // The walk normally ends at the edge of the axis; the bound on k stops a very
                // small step from running on.
                for (int k = 0; k < 100000; ++k) {
                    const double x = origin.x + k * u.x;
                    if (x < xmin || x > xmax)
                        break;
                    line(x);
                }
                for (int k = -1; k > -100000; --k) {
                    const double x = origin.x + k * u.x;
                    if (x < xmin || x > xmax)
                        break;
                    line(x);
                }
            }
        }
        painter->restore();
        return;
    }
    const float w = float(image->Width()), h = float(image->Height());
    float ux = float(u.x), uy = float(u.y), vx = float(v.x), vy = float(v.y);
    // Lines need a direction even when a vector is zero, so a perpendicular to the other one
    // stands in. For v = (10, 5) this gives u = (-5, 10), whose dot product with v is 0. If both
    // are zero, u becomes (10, 0) and the block below makes v a vertical of length 10. Only these
    // local values change.
    if (ux == 0.0f && uy == 0.0f) {
        if (vx != 0.0f) {
            ux = -10.0f * vy / vx;
            uy = 10.0f;
        } else {
            ux = 10.0f;
            uy = 0.0f;
        }
    }
    if (vx == 0.0f && vy == 0.0f) {
        if (ux != 0.0f) {
            vx = -10.0f * uy / ux;
            vy = 10.0f;
        } else {
            vx = 10.0f;
            vy = 0.0f;
        }
    }
    // The two end points of the line through (px, py) along (dx, dy) on the
    // image border; false when it does not cross the image.
    auto crossings = [&](float px, float py, float dx, float dy, QPointF ends[2]) {
        int found = 0;
        auto add = [&](float x, float y) {
            if (found < 2)
                ends[found++] = QPointF(x, y);
        };
        if (dy != 0.0f) {
            for (float edge : {0.0f, h - 1.0f}) {
                // Follows the line to the height of the edge. In a 101 by 101 image the line
                // through (50, 20) along (1, 1) meets y = 0 at x = 30 and misses y = 100, where x
                // would be 130. The second loop then finds x = 100 at y = 70.
                const float c = px + (edge - py) * dx / dy;
                if (c >= 0.0f && c < w - 1.0f)
                    add(c, edge);
            }
        }
        if (dx != 0.0f) {
            for (float edge : {0.0f, w - 1.0f}) {
                const float c = py + (edge - px) * dy / dx;
                if (c >= 0.0f && c < h - 1.0f)
                    add(edge, c);
            }
        }
        return found == 2;
    };
    // Line i passes through origin + i * (sx, sy) and runs along (dx, dy). drawAt returns false
    // when the line misses the image, which is what ends the walks below.
    auto family = [&](float sx, float sy, float dx, float dy, bool repeat, const QColor& colour) {
        painter->setPen(QPen(colour, painter->pen().widthF()));
        auto drawAt = [&](int i) {
            QPointF ends[2];
            if (!crossings(float(origin.x) + i * sx, float(origin.y) + i * sy, dx, dy, ends))
                return false;
            ObjectToScreen(ends[0]);
            ObjectToScreen(ends[1]);
            // End points that fall together on the screen draw nothing, but the result is still
            // true and the walk goes on.
            if (ends[0] != ends[1])
                painter->drawLine(ends[0], ends[1]);
            return true;
        };
        // A count of 0 means no repetition in this direction, which leaves the one line through
        // the origin.
        if (!repeat) {
            drawAt(0);
            return;
        }
        // The lines are parallel and evenly spaced, so once one misses after others have crossed,
        // those farther out miss as well. The cap of 1000 a side bounds the work for very short
        // vectors.
        for (int i = 0; i <= 1000 && drawAt(i); ++i) {
        }
        for (int i = -1; i >= -1000 && drawAt(i); --i) {
        }
    };
    family(ux, uy, vx, vy, numLatticeVectorsU > 0, kLatticeBlue); // V lines through origin + i u
    family(vx, vy, ux, uy, numLatticeVectorsV > 0, kLatticeRed);  // U lines through origin + j v
    painter->restore();
}

void TLattice::DrawVectors(QPainter* painter)
{
    if (!painter)
        return;
    painter->save();
    auto arrow = [&](const TVector& span, const QColor& colour) {
        QPointF a(handleOrigin.x, handleOrigin.y), b(handleOrigin.x + span.x, handleOrigin.y + span.y);
        const double len = std::hypot(span.x, span.y);
        QPointF h1 = b, h2 = b;
        if (len > 0.0) {
            const double ex = span.x / len, ey = span.y / len;
            // The head goes 8 units back along the span and 4 to each side. A span of (30, 0) from
            // (0, 0) gives the points (22, 4) and (22, -4). A zero span has no direction, so it
            // gets no head.
            h1 = QPointF(b.x() - 8 * ex - 4 * ey, b.y() - 8 * ey + 4 * ex);
            h2 = QPointF(b.x() - 8 * ex + 4 * ey, b.y() - 8 * ey - 4 * ex);
        }
        // Converted only now, because the head was laid out in object units.
        for (QPointF* p : {&a, &b, &h1, &h2})
            ObjectToScreen(*p);
        painter->setPen(QPen(colour, 3));
        painter->drawLine(a, b);
        if (len > 0.0) {
            painter->drawLine(b, h1);
            painter->drawLine(b, h2);
        }
        painter->setPen(QPen(colour, 1));
    };
    if (InGraphWindow()) {
        const TPeakDisplayHooks& hooks = PeakDisplayHooks();
        if (numLatticeVectorsU > 0 && hooks.graphDataToScreen) {
            double x0, y0, x1, y1;
            hooks.graphDataToScreen(PlotHost(), handleOrigin.x, handleOrigin.y, &x0, &y0);
            hooks.graphDataToScreen(PlotHost(), handleOrigin.x + spanU.x, handleOrigin.y, &x1, &y1);
            painter->setPen(QPen(kLatticeRed, 3));
            painter->drawLine(QPointF(x0, y0), QPointF(x1, y1));
            if (std::abs(spanU.x) > 1e-5) {
                // The head is built in screen pixels here and opens away from the direction of the
                // span; a span of 1e-5 or less gets none.
                const double back = spanU.x > 0 ? -8.0 : 8.0;
                painter->drawLine(QPointF(x1, y1), QPointF(x1 + back, y1 - 4));
                painter->drawLine(QPointF(x1, y1), QPointF(x1 + back, y1 + 4));
            }
        }
    } else {
        if (numLatticeVectorsU > 0)
            arrow(spanU, kLatticeRed);
        if (numLatticeVectorsV > 0)
            arrow(spanV, kLatticeBlue);
    }
    painter->restore();
    if (IsSelected())
        DrawHandles(painter);
}

void TLattice::DrawHandles(QPainter* painter)
{
    if (!painter)
        return;
    auto square = [&](double x, double y) {
        if (InGraphWindow()) {
            double sx = x, sy = y;
            if (PeakDisplayHooks().graphDataToScreen)
                PeakDisplayHooks().graphDataToScreen(PlotHost(), x, y, &sx, &sy);
            painter->fillRect(QRectF(sx - 4, sy - 4, 8, 8), kLatticeGreen);
            return;
        }
        // The same rounding and size as the red square in Draw, so the green one covers it
        // exactly.
        const int cx = RoundToInt(x), cy = RoundToInt(y);
        TIntRect r{cx - 4, cy - 4, cx + 4, cy + 4};
        ObjectToScreen(r);
        painter->fillRect(QRect(QPoint(r.left, r.top), QPoint(r.right, r.bottom)), kLatticeGreen);
    };
    // In a plot the tip handle sits at the origin's height, where HitTestHandle looks for it.
    if (numLatticeVectorsU > 0)
        square(handleOrigin.x + spanU.x, handleOrigin.y + (InGraphWindow() ? 0.0 : spanU.y));
    if (numLatticeVectorsV > 0 && !InGraphWindow())
        square(handleOrigin.x + spanV.x, handleOrigin.y + spanV.y);
    // Drawn whatever the counts are, since the origin can be dragged in each case.
    square(handleOrigin.x, handleOrigin.y);
}
