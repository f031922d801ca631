// How a pattern shown in a window answers the mouse, the wheel and its
// context menu. Dialogs, the menu and new windows are widgets: the window
// layer installs them in TRecipLattice::sHooks.
#include "diffraction/TRecipLattice.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "core/PlaneGeometry.h"

// Turns mouse, wheel and menu events on a pattern into changes of its centre, scale, disk size or
// orientation, and into short messages about what was hit. A press records the state that the
// following moves and the release read, so the handlers rely on that order: moves drag the centre,
// rotate, or rescale from the pressed reflection, and a release close to the press picks a line.
// Changes to the geometry set needsRedraw. A callback installed for a mouse or menu event replaces
// the handling here, and each hook is tested before it is called.
TRecipLatticeHooks TRecipLattice::sHooks;

namespace {

bool IsOrigin(const TReflection& r) { return r.h == 0 && r.k == 0 && r.l == 0; }

// A press and release this close together are a click.
constexpr int kClickSlack = 4;
// A drag rescales only beyond this distance from the press.
constexpr int kDragStart = 5;
// A click picks a line closer than this (pixels).
constexpr double kLinePickDistance = 6.0;

// The far edges count as inside, unlike QRect::contains, so the 8-pixel handle reaches equally far
// both ways: centred on x = 100 it takes 96 to 104.
bool HandleContains(const QRect& r, QPoint p)
{
    return p.x() >= r.left() && p.x() <= r.left() + r.width() && p.y() >= r.top() && p.y() <= r.top() + r.height();
}

// The first line closer than kLinePickDistance to p, as (h, k, l, 0); zero for none.
bool PickLine(const QList<TPatternLine>& lines, QPoint p, double out[4])
{
    // Cleared before the search because callers pass the stored selection itself: a click that
    // misses drops the old line.
    out[0] = out[1] = out[2] = out[3] = 0.0;
    for (const TPatternLine& line : lines) {
        const double d = PointSegmentDistance2D(FPoint{double(p.x()), double(p.y())},
                                                TSegment2D{line.x1, line.y1, line.x2, line.y2});
        if (d < kLinePickDistance) {
            out[0] = line.h;
            out[1] = line.k;
            out[2] = line.l;
            return true;
        }
    }
    return false;
}

// Angle (degrees) between two reflections through the reciprocal metric.
double ReflectionAngle(const TMatrix4 metric, const TReflection& a, const TReflection& b)
{
    const double u[3] = {double(a.h), double(a.k), double(a.l)};
    const double v[3] = {double(b.h), double(b.k), double(b.l)};
    // The full double sum keeps the off-diagonal metric terms, which matter when the reciprocal
    // axes are not perpendicular.
    auto dot = [&](const double* x, const double* y) {
        double sum = 0.0;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                sum += x[i] * metric[i][j] * y[j];
        return sum;
    };
    const double n = std::sqrt(dot(u, u) * dot(v, v));
    // A vector of zero length has no direction; the negated test also catches NaN.
    if (!(n > 0.0))
        return 0.0;
    // Rounding can push the cosine of parallel vectors just past 1, where acos gives NaN. With a
    // metric m on the diagonal only, (1,0,0) and (1,1,0) give m / sqrt(m * 2m) = 0.707, so 45
    // degrees.
    return std::acos(std::clamp(dot(u, v) / n, -1.0, 1.0)) * 180.0 / M_PI;
}

QString ReflectionText(const char* format, const TReflection& r)
{
    // The format must take three ints and then two doubles, in this order; the casts fix the types
    // passed through the variadic call.
    return QString::asprintf(format, int(r.h), int(r.k), int(r.l), double(r.vg), double(r.g));
}

} // namespace

void TRecipLattice::ShowInfo(const QString& text)
{
    infoMessage = text;
    if (sHooks.showInfo)
        sHooks.showInfo(this, text);
}

void TRecipLattice::Repaint() { Invalidate(); }

bool TRecipLattice::MouseDown(QMouseEvent* event, int tool)
{
    if (fMouseDownCallback)
        return TObject::MouseDown(event, tool);
    if (!event)
        return false;
    const QPoint p = event->position().toPoint();
    // Stored before the tool is looked at, so a press with tool 9 or 26 leaves its starting point
    // too, although it returns false below.
    lastDragVector[0] = p.x() - center.x();
    lastDragVector[1] = p.y() - center.y();
    pressPosition = p;
    lastMousePosition = p;
    // A null selection tells MouseMove that there is nothing to rescale and MouseUp that it may
    // look for a line.
    selectedReflection = nullptr;
    draggingCenter = false;
    switch (tool) {
    case 0:
        // The handle is tested before the reflections because it lies over the central spot: a
        // press on it moves the pattern, one further out on the spot resizes the spot.
        if (HandleContains(centerHandle, p)) {
            draggingCenter = true;
            return true;
        }
        break;
    case 19:
        if (HandleContains(centerHandle, p)) {
            draggingCenter = true;
            return true;
        }
        return false;
    case 10: break;
    default: return false;
    }
    if (patternKind == kCBEDSpots)
        return false;
    TReflection* r = FindReflectionAt(p);
    if (!r)
        return false;
    selectedReflection = r;
    if (!IsOrigin(*r)) {
        ShowInfo(ReflectionText(" g = [%d,%d,%d] V=%.2fV g=%.2f A-1", *r));
    } else if (patternKind != kRing) {
        double zone[4];
        GetZoneAxisIndices(zone);
        ShowInfo(QString::asprintf("Zone Axis [%d,%d,%d] V0 = %.2fV", int(std::lround(zone[0])),
                                   int(std::lround(zone[1])), int(std::lround(zone[2])), double(r->vg)));
    }
    return true;
}

bool TRecipLattice::MouseMove(QMouseEvent* event, int tool)
{
    if (fMouseMoveCallback)
        return TObject::MouseMove(event, tool);
    // Hosts may track the pointer: without the button held nothing is dragged.
    if (!event || !(event->buttons() & Qt::LeftButton))
        return true;
    const QPoint p = event->position().toPoint();
    // The hand takes the origin handle as the pointer does; it moves it too.
    if (draggingCenter && (tool == 0 || tool == 19)) {
        // Draw centres the pattern only while center is (-1, -1), so this position lasts. The
        // handle must move along, since the next press is tested against it.
        center = p;
        centerHandle = QRect(p.x() - 4, p.y() - 4, 8, 8);
        needsRedraw = true;
        Repaint();
        return true;
    }
    // Handled ahead of the selection test below, because a press with these tools selects no
    // reflection.
    if (tool == 9 || tool == 26) {
        RotateByDrag(p, event->modifiers() & Qt::ShiftModifier);
        Repaint();
        return true;
    }
    TReflection* r = selectedReflection;
    const QPoint moved = p - pressPosition;
    // Distance is taken from the press, not the last event, so returning to within 5 pixels stops
    // the rescaling at its latest value.
    if (!r || tool != 0 || patternKind == kCBEDSpots || std::hypot(double(moved.x()), double(moved.y())) < kDragStart)
        return true;
    const double dx = p.x() - center.x(), dy = p.y() - center.y();
    const double f = dx * dx + dy * dy;
    const double g2 = r->g2;
    const bool origin = IsOrigin(*r);
    switch (patternKind) {
    case kKinematicalCBED:
        if (!origin && g2 > 0.0) {
            // A reflection lies g * cameraLength pixels from the centre, so this puts it under the
            // pointer: 150 pixels away with g2 = 0.25 gives 300, and 0.5 * 300 = 150.
            cameraLength = float(std::sqrt(f / g2));
            ShowInfo(QString::asprintf("Camera Length = %.2f", double(cameraLength)));
        } else if (origin && !lockDiskRadius && cameraLength > 0.0f) {
            // The disk is drawn with radius cameraLength * cbedDiskRadius, so its edge follows the
            // pointer: 60 pixels at camera length 300 gives 0.2.
            cbedDiskRadius = float(std::sqrt(f) / cameraLength);
        }
        break;
    case kRing:
        if (!origin && !lockCameraLength && g2 > 0.0)
            cameraLength = float(std::sqrt(f / g2));
        break;
    default:
        if (origin) {
            // Drawn radii grow as the square root of the divergence: the
            // squared ratio puts the central spot's edge under the pointer.
            if (!lockDiskRadius && r->radius > 0.0f) {
                // With a drawn radius of 10 and the pointer 20 pixels out, the ratio is 2 and
                // diskRadius grows fourfold, which doubles the drawn radius.
                const double ratio = std::sqrt(f) / r->radius;
                const double radius = ratio * ratio * diskRadius;
                // Each new value is a multiple of the old one, so a radius that reached zero could
                // never be dragged larger again.
                if (radius > 1e-4)
                    diskRadius = float(radius);
            }
        } else if (!lockCameraLength && g2 > 0.0) {
            cameraLength = float(std::sqrt(f / g2));
        }
        break;
    }
    needsRedraw = true;
    Repaint();
    return true;
}

void TRecipLattice::MouseUp(QMouseEvent* event, int tool)
{
    if (fMouseUpCallback) {
        TObject::MouseUp(event, tool);
        return;
    }
    // Ended before the event is checked, so a release without an event still ends the drag.
    draggingCenter = false;
    if (!event)
        return;
    const QPoint p = event->position().toPoint();
    const QPoint moved = p - pressPosition;
    if (std::abs(moved.x()) >= kClickSlack || std::abs(moved.y()) >= kClickSlack)
        return;
    // A click on a spot reports the spot: the Kikuchi line of 2g runs through g,
    // and its report would hide the spot's.
    if (selectedReflection)
        return;
    if (drawKikuchiLines) {
        if (PickLine(kikuchiLines, p, selectedKikuchiLine))
            ShowInfo(QString::asprintf("Kikuchi Line [%d,%d,%d]", int(selectedKikuchiLine[0]),
                                       int(selectedKikuchiLine[1]), int(selectedKikuchiLine[2])));
        Repaint();
    }
    if (showHOLZLines) {
        // Both kinds of line may be hit by one click; the HOLZ message then replaces the Kikuchi
        // one.
        if (PickLine(holzLines, p, selectedHOLZLine))
            ShowInfo(QString::asprintf("HOLZ Line [%d,%d,%d]", int(selectedHOLZLine[0]), int(selectedHOLZLine[1]),
                                       int(selectedHOLZLine[2])));
        Repaint();
    }
}

bool TRecipLattice::MouseDoubleClick(QMouseEvent* event, int tool)
{
    if (fDoubleClickCallback)
        return TObject::MouseDoubleClick(event, tool);
    if (tool == 9 || tool == 26)
        SnapToNearestZone();
    else
        Edit();
    Repaint();
    return true;
}

void TRecipLattice::MouseWheel(QWheelEvent* event)
{
    if (!event)
        return;
    // The event is accepted though nothing changes, so the wheel does not go on to a parent
    // widget.
    if (lockCameraLength) {
        event->accept();
        return;
    }
    // A usual wheel notch of 120 gives the square root of 1.2, about 1.095; turning back divides
    // by the same factor.
    const double a = std::pow(1.2, event->angleDelta().y() / 240.0);
    // Turns of 13 units or less change the scale by under one percent and are left to the parent.
    if (std::abs(1.0 - a) < 0.01) {
        event->ignore();
        return;
    }
    // Both values take the same factor, so labels and unlocked spots grow with the distances
    // between them; the floor stops the scale from shrinking towards zero.
    if (displayScale * a > 0.01) {
        displayScale *= a;
        cameraLength = float(cameraLength * a);
        needsRedraw = true;
    }
    Repaint();
    event->accept();
}

void TRecipLattice::Zoom(float factor)
{
    // The negated comparison refuses NaN as well as zero and negative factors. Nothing is
    // repainted here, so the caller must do that.
    if (lockCameraLength || !(factor > 0.0f))
        return;
    displayScale *= factor;
    cameraLength *= factor;
    needsRedraw = true;
}

bool TRecipLattice::ContextMenu(QContextMenuEvent* event)
{
    if (fContextMenuCallback)
        return TObject::ContextMenu(event);
    if (event)
        event->accept();
    // Choice 1 edits the options and 2 opens a copy in a window; without the hook the choice is 0
    // and nothing happens.
    const int choice = sHooks.runContextMenu ? sHooks.runContextMenu(this, event) : 0;
    if (choice == 2) {
        // The window layer takes the copy over; without it there is nowhere to show one.
        if (sHooks.showInWindow)
            (new TRecipLattice(*this))->DisplayInObjectWindow();
        return false;
    }
    if (choice == 1) {
        Edit();
        Repaint();
        return true;
    }
    return false;
}

void TRecipLattice::Edit()
{
    if (patternKind != kCBEDSpots && sHooks.editOptions)
        sHooks.editOptions(this);
    Repaint();
}

void TRecipLattice::EditAndUpdate()
{
    Edit();
    Repaint();
}

void TRecipLattice::DisplayInObjectWindow()
{
    if (sHooks.showInWindow)
        sHooks.showInWindow(this);
}

void TRecipLattice::ShowReflectionAt(QPoint point)
{
    TReflection* r = FindReflectionAt(point);
    if (!r || IsOrigin(*r))
        return;
    selectedReflection = r;
    ShowInfo(ReflectionText(" [%d,%d,%d] V=%.2f g=%.2f A-1", *r));
}

void TRecipLattice::MeasureAngleAt(QPoint point)
{
    TReflection* r = FindReflectionAt(point);
    if (!r)
        return;
    if (!IsOrigin(*r)) {
        // The first pick starts a pair, the second completes it and a third starts a new one. The
        // reflections are kept as copies, so the pair does not depend on later changes to the
        // table.
        if (!measureFirstSet || measureSecondSet) {
            measureFirst = *r;
            measureFirstSet = true;
            measureSecondSet = false;
            ShowInfo(ReflectionText(" Reflection 1: [%d,%d,%d] V=%.2fV g=%.2f A-1", measureFirst));
        } else {
            measureSecond = *r;
            measureSecondSet = true;
        }
    }
    // Picking the origin skips the block above but still arrives here, so it repeats the angle of
    // a finished pair.
    if (measureSecondSet) {
        const TReflection& a = measureFirst;
        const TReflection& b = measureSecond;
        // The pair's angle closes the message: the measurement is its purpose.
        ShowInfo(QString::asprintf(" Angle between  [%d,%d,%d] g=%.2f A-1 and [%d,%d,%d] g=%.2f A-1 = %.2f deg",
                                   int(a.h), int(a.k), int(a.l), double(a.g), int(b.h), int(b.k), int(b.l),
                                   double(b.g), ReflectionAngle(reciprocalMetric, a, b)));
    }
}
