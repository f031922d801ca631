/*
 * Shows two concentric rings and lets the mouse resize them. A press goes through Contains or
 * HitTestHandle, which record the ring taken in fDragHandle; MouseMove then hands the cursor to
 * DragTo, which changes that ring's radius and broadcasts both. Without a preceding hit, DragTo
 * changes neither radius. Radii are stored in object units, while hit tests and drawing use screen
 * positions converted afresh at each call, so reach and handle size do not depend on the zoom.
 */
#include "overlays/detector/TAnnularDetector.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>
#include <cstdio>

#include "image/TImage.h"

namespace annular_detector {

// Rounds halves away from zero, so 2.5 gives 3 and -2.5 gives -3.
int DetRound(double v) { return int(v < 0.0 ? std::ceil(v - 0.5) : std::floor(v + 0.5)); }

} // namespace annular_detector

using annular_detector::DetRound;

TAnnularDetector::TAnnularDetector(QPointF centre, float innerRadius, float outerRadius, TObjectHost* host)
    : fCenter(centre), fInner(innerRadius), fOuter(outerRadius), fInitialOuter(outerRadius)
{
    SetType(kDetectorKind);
    // The record lets the information window show the radii it describes.
    CreateInfo("annular detector");
    if (host)
        TObject::SetWindow(host);
    SetCompleted(true);
}

TAnnularDetector* TAnnularDetector::ForPattern(const TImage& pattern, TObjectHost* host)
{
    const float w = float(pattern.Width()), h = float(pattern.Height());
    // A 256 x 256 pattern gives centre (128, 128) and radii 16 and 64; floor keeps the centre on a
    // whole pixel for odd sizes, 255 giving 127.
    auto* d = new TAnnularDetector(QPointF(std::floor(w / 2.0f), std::floor(h / 2.0f)), w / 16.0f, w / 4.0f, host);
    TDetectorCalibration c;
    QString error;
    // The wavelength is passed as 0, so Angles fails until SetCalibration supplies one. An
    // uncalibrated pattern still gets its detector, only with the default zero calibration.
    if (DetectorCalibrationFromScale(pattern.XScale(), pattern.GetCalibrationUnit(), 0.0, &c, error))
        d->SetCalibration(c);
    return d;
}

bool TAnnularDetector::Angles(TAnnularDetectorAngles* out, QString& error) const
{
    return DetectorAnglesFromRadii(fInner, fOuter, fCalibration, out, error);
}

QPointF TAnnularDetector::ScreenCenter()
{
    // ObjectToScreen converts its argument in place, so it must work on a copy and not on fCenter.
    QPointF c = fCenter;
    ObjectToScreen(c);
    return c;
}

double TAnnularDetector::ScreenRadius(float objectRadius)
{
    // The radius is measured along x only, from the centre to a point beside it; the rings are
    // therefore drawn as circles at the horizontal zoom.
    QPointF c = fCenter, e(fCenter.x() + objectRadius, fCenter.y());
    ObjectToScreen(c);
    ObjectToScreen(e);
    return std::abs(e.x() - c.x());
}

double TAnnularDetector::ObjectDistance(QPointF screen)
{
    ScreenToObject(screen);
    return std::hypot(screen.x() - fCenter.x(), screen.y() - fCenter.y());
}

std::array<QPointF, 8> TAnnularDetector::ScreenHandles()
{
    const QPointF c = ScreenCenter();
    std::array<QPointF, 8> h;
    const double radii[2] = {ScreenRadius(fInner), ScreenRadius(fOuter)};
    // HitTestHandle relies on this order: indices 0 to 3 belong to the inner ring, 4 to 7 to the
    // outer.
    for (int ring = 0; ring < 2; ++ring) {
        const double r = radii[ring];
        h[std::size_t(4 * ring + 0)] = QPointF(c.x() - r, c.y());
        h[std::size_t(4 * ring + 1)] = QPointF(c.x() + r, c.y());
        h[std::size_t(4 * ring + 2)] = QPointF(c.x(), c.y() - r);
        h[std::size_t(4 * ring + 3)] = QPointF(c.x(), c.y() + r);
    }
    return h;
}

bool TAnnularDetector::HitTestHandle(QPoint* point)
{
    fDragHandle = kNoRing;
    if (!point)
        return false;
    const std::array<QPointF, 8> h = ScreenHandles();
    for (int i = 0; i < 8; ++i) {
        const int x = DetRound(h[std::size_t(i)].x()), y = DetRound(h[std::size_t(i)].y());
        // The reach of 5 pixels makes an 11 x 11 target. Inner handles come first and win where
        // the rings overlap; with an inner radius of 0 they all lie on the centre, where the ring
        // can still be grabbed.
        if (std::abs(point->x() - x) <= 5 && std::abs(point->y() - y) <= 5) {
            fDragHandle = i < 4 ? kInnerRing : kOuterRing;
            return true;
        }
    }
    return false;
}

bool TAnnularDetector::Contains(QPoint point)
{
    // This test has a side effect: it clears the held ring and sets it again on a hit, handles
    // before ring lines. A point between the rings, more than 6 pixels from both and off the
    // handles, is a miss.
    fDragHandle = kNoRing;
    if (HitTestHandle(&point))
        return true;
    const QPointF c = ScreenCenter();
    const double d = std::hypot(point.x() - c.x(), point.y() - c.y());
    if (std::abs(d - ScreenRadius(fInner)) <= 6.0)
        fDragHandle = kInnerRing;
    else if (std::abs(d - ScreenRadius(fOuter)) <= 6.0)
        fDragHandle = kOuterRing;
    return fDragHandle != kNoRing;
}

bool TAnnularDetector::MouseMove(QMouseEvent* event, int)
{
    if (event)
        DragTo(event->position());
    return true;
}

void TAnnularDetector::DragTo(QPointF screen)
{
    const QPointF c = ScreenCenter();
    // The snap to 0 is measured on screen, so it takes the same cursor movement at any zoom, while
    // the stored radius uses the object distance.
    const double screenDistance = std::hypot(screen.x() - c.x(), screen.y() - c.y());
    const float d = float(ObjectDistance(screen));
    if (fDragHandle == kInnerRing)
        fInner = screenDistance < 2.0 ? 0.0f : d; // a full disc near the centre
    else if (fDragHandle == kOuterRing)
        fOuter = d;
    // The message carries this array, not the members; a listener's SetOuterRadius changes fOuter,
    // which the repaint then shows.
    float radii[2] = {fInner, fOuter};
    TMessage message(kRadiiCode, radii);
    BroadcastMessage(message);
    // A listener may have clamped the outer ring.
    Invalidate();
}

void TAnnularDetector::Draw(QPainter* painter)
{
    if (!painter)
        return;
    const QPointF c = ScreenCenter();
    painter->save();
    QPen pen = painter->pen();
    pen.setColor(Qt::red);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    for (float r : {fInner, fOuter}) {
        const double s = ScreenRadius(r);
        if (s > 0.0)
            painter->drawEllipse(c, s, s);
    }
    if (IsSelected())
        for (QPointF h : ScreenHandles())
            painter->fillRect(QRect(DetRound(h.x()) - 4, DetRound(h.y()) - 4, 8, 8), QColor(0, 255, 0));
    painter->restore();
}

void TAnnularDetector::GetDescription(char* text)
{
    if (!text)
        return;
    TAnnularDetectorAngles a;
    QString error;
    // The text falls back in steps: without angles it gives frequencies, and without a scale only
    // pixels. The caller's buffer must hold 256 bytes, the bound given to snprintf.
    if (Angles(&a, error))
        std::snprintf(text, 256, "Annular detector\nInner = %.1f px, %.4f 1/A, %.1f mrad\nOuter = %.1f px, %.4f 1/A, %.1f mrad",
                      double(fInner), a.innerReciprocal, a.innerMrad, double(fOuter), a.outerReciprocal, a.outerMrad);
    else if (fCalibration.reciprocalPerPixel > 0.0)
        std::snprintf(text, 256, "Annular detector\nInner = %.1f px, %.4f 1/A\nOuter = %.1f px, %.4f 1/A",
                      double(fInner), fInner * fCalibration.reciprocalPerPixel, double(fOuter),
                      fOuter * fCalibration.reciprocalPerPixel);
    else
        std::snprintf(text, 256, "Annular detector\nInner = %.1f px\nOuter = %.1f px", double(fInner), double(fOuter));
}
