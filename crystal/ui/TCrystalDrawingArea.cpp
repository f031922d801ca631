// Painting, background and size of the crystal drawing widget.
#include "crystal/ui/TCrystalDrawingArea.h"
#include "crystal/ui/ReciprocalLatticeOptions.h"

#include <algorithm>

#include <QColorDialog>
#include <QContextMenuEvent>
#include <QImage>
#include <QPainter>
#include <QPinchGesture>

#include "core/Rounding.h"
#include "core/TObject.h"
#include "core/ui/DialogRunner.h"
#include "crystal/model/TCrystal.h"
#include "crystal/ui/CrystalContextMenu.h"

// Without a crystal the zoom starts at 1. Tracking is off, so mouse moves arrive only while a
// button is held.
TCrystalDrawingArea::TCrystalDrawingArea(TCrystal* crystal, QWidget* parent) : TDrawingArea(parent), fCrystal(crystal)
{
    SetKindCode(kKind);
    fZoom = crystal ? crystal->GetOwnZoom() : 1.0;
    Switches().zoom = true;
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(false);
}

TCrystalDrawingArea::~TCrystalDrawingArea() = default;

// Mode 0 paints no background, 1 to 6 fill with the colour given. The colour is stored in every
// mode, so the colour dialog opens with the last one.
void TCrystalDrawingArea::SetBackground(int mode, const TRGBAColor& color)
{
    fBackgroundMode = mode;
    fBackgroundColor = color;
    update();
}

// Gives the colour behind the drawing even when this class paints none: outside modes 1 to 6 it is
// the palette's. PaintInto needs it to choose a text colour.
QColor TCrystalDrawingArea::PaintedBackground() const
{
    if (fBackgroundMode >= 1 && fBackgroundMode <= 6)
        return QColor::fromRgbF(fBackgroundColor.red, fBackgroundColor.green, fBackgroundColor.blue);
    return palette().color(backgroundRole());
}

// Shared by paintEvent and RenderCrystal, so screen and picture come out alike. The crystal's rect
// is set on each call because a picture of another size may have been rendered since the last
// paint.
void TCrystalDrawingArea::PaintInto(QPainter& painter, const QRect& rect)
{
    if (!fCrystal)
        return;
    fCrystal->SetRect(rect);
    const QColor back = PaintedBackground();
    if (fBackgroundMode >= 1 && fBackgroundMode <= 6)
        painter.fillRect(rect, back);
    painter.setBackground(back);
    // Labels and marks stay readable on any background.
    const double luminance = 0.3 * back.redF() + 0.59 * back.greenF() + 0.11 * back.blueF();
    // Pure red has luminance 0.3 and blue 0.11, so both get white text; green with 0.59 and white
    // with 1 get black.
    fCrystal->textColor = luminance < 0.4 ? TRGBAColor{1, 1, 1, 1} : TRGBAColor{0, 0, 0, 1};
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::black);
    fCrystal->Draw(&painter);
    DrawObjects(&painter);
    if (Selection())
        Selection()->Draw(&painter);
}

void TCrystalDrawingArea::paintEvent(QPaintEvent*)
{
    if (!fCrystal)
        return;
    QPainter painter(this);
    PaintInto(painter, rect());
}

QImage TCrystalDrawingArea::RenderCrystal(const QSize& size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // The crystal does not fill its own background: the picture gets the one shown.
    image.fill(PaintedBackground());
    QPainter painter(&image);
    PaintInto(painter, QRect(QPoint(0, 0), size));
    return image;
}

void TCrystalDrawingArea::resizeEvent(QResizeEvent* event)
{
    TDrawingArea::resizeEvent(event);
    if (!fCrystal)
        return;
    // The drawing follows the window: rescaled, recentred, the pattern origin in the middle.
    fCrystal->FitDisplayRect(rect());
    fCrystal->SetRect(0, 0, width(), height());
}

void TCrystalDrawingArea::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
    if (RunCrystalContextMenu(fCrystal, this, event->globalPos(), this))
        update();
}

void TCrystalDrawingArea::doCommandViewRealLattice()
{
    if (fCrystal && ChooseLatticeView(*fCrystal, 0))
        update();
}

void TCrystalDrawingArea::doCommandViewReciprocalLattice()
{
    if (fCrystal && ChooseLatticeView(*fCrystal, 1))
        update();
}

void TCrystalDrawingArea::doCommandViewRealAndReciprocalLattice()
{
    if (fCrystal && ChooseLatticeView(*fCrystal, 2))
        update();
}

void TCrystalDrawingArea::doSetReciprocalLatticeOptions()
{
    if (!fCrystal || (fCrystal->displayMode != 1 && fCrystal->displayMode != 2))
        return;
    EditReciprocalLatticeOptions(*fCrystal, this);
    update();
}

void TCrystalDrawingArea::doCommandNoBackground() { SetBackground(0, fBackgroundColor); }
void TCrystalDrawingArea::doCommandBlackBackground() { SetBackground(1, {0, 0, 0, 1}); }
void TCrystalDrawingArea::doCommandWhiteBackground() { SetBackground(2, {1, 1, 1, 1}); }
void TCrystalDrawingArea::doCommandRedBackground() { SetBackground(3, {1, 0, 0, 1}); }
void TCrystalDrawingArea::doCommandGreenBackground() { SetBackground(4, {0, 1, 0, 1}); }
void TCrystalDrawingArea::doCommandBlueBackground() { SetBackground(5, {0, 0, 1, 1}); }

void TCrystalDrawingArea::doCommandCustomBackground()
{
    QColorDialog dialog(QColor::fromRgbF(fBackgroundColor.red, fBackgroundColor.green, fBackgroundColor.blue), this);
    // Starts as a copy so that alpha, which is not read from the dialog, is carried over.
    TRGBAColor colour = fBackgroundColor;
    if (RunModalDialog(&dialog) == QDialog::Accepted) {
        const QColor c = dialog.selectedColor();
        colour.red = float(c.redF());
        colour.green = float(c.greenF());
        colour.blue = float(c.blueF());
    }
    SetBackground(6, colour);
}

// The step s is the gesture's scale measured against fZoom, which grows with each step taken. With
// fGestureScale and fZoom both 1, a factor of 1.5 zooms by 1.5 and leaves fZoom at 1.5; a
// following 1.8 then zooms by 1.8 / 1.5 = 1.2.
Qt::GestureState TCrystalDrawingArea::HandlePinchGesture(QPinchGesture* gesture)
{
    if (!gesture || !fCrystal)
        return Qt::NoGesture;
    if (gesture->changeFlags() & QPinchGesture::ScaleFactorChanged) {
        const float s = float(gesture->scaleFactor() * fGestureScale / fZoom);
        // A zero fZoom would make s infinite or not a number, and a zero factor would bring fZoom
        // to 0; neither gets through.
        if (s != 1.0f && std::isfinite(s) && s > 0.0f) {
            // Alt pinches the reciprocal lattice, when the crystal has one.
            if (!AltDown())
                fCrystal->Zoom(s);
            else if (fCrystal->reciprocalLattice)
                fCrystal->reciprocalLattice->Zoom(s);
            fZoom *= s;
            update();
        }
    }
    if (gesture->state() == Qt::GestureFinished) {
        fZoom = fGestureScale;
        fGestureScale = 1.0;
    }
    return gesture->state();
}

// ---- coordinates through the crystal ----

namespace {

// A rectangle's corners, or a point, through one direction's mapping; the
// whole-number forms round or truncate as their overloads give. The corners
// come back ordered: the crystal's y runs up, and a rectangle with top below
// bottom reads as empty, so a selection drawn on the crystal would be lost.
template <class Map>
void MapCorners(double& left, double& top, double& right, double& bottom, Map map)
{
    // Both corners are mapped before anything is written, since the parameters are references. If
    // the map turns y into 100 - y, a top of 10 and a bottom of 30 become 90 and 70 and are stored
    // as 70 and 90.
    const QPointF a = map(QPointF(left, top)), b = map(QPointF(right, bottom));
    left = std::min(a.x(), b.x());
    right = std::max(a.x(), b.x());
    top = std::min(a.y(), b.y());
    bottom = std::max(a.y(), b.y());
}

template <class Map>
void MapCorners(TDoubleRect& r, Map map)
{
    MapCorners(r.left, r.top, r.right, r.bottom, map);
}

template <class Map>
void MapCorners(QRectF& r, Map map)
{
    double left = r.left(), top = r.top(), right = r.right(), bottom = r.bottom();
    MapCorners(left, top, right, bottom, map);
    r.setCoords(left, top, right, bottom);
}

template <class Map>
void MapCorners(QRect& r, Map map)
{
    // QRect's right() and bottom() name the last pixel inside, and setCoords takes them in the
    // same sense, so the round trip adds or loses no pixel.
    double left = r.left(), top = r.top(), right = r.right(), bottom = r.bottom();
    MapCorners(left, top, right, bottom, map);
    r.setCoords(RoundToInt(left), RoundToInt(top), RoundToInt(right), RoundToInt(bottom));
}

template <class Map>
void MapCorners(TIntRect& r, Map map)
{
    double left = r.left, top = r.top, right = r.right, bottom = r.bottom;
    MapCorners(left, top, right, bottom, map);
    // Truncated where the QRect form rounds: 10.7 gives 10 here and 11 there.
    r = {TruncateToInt(left), TruncateToInt(top), TruncateToInt(right), TruncateToInt(bottom)};
}

template <class Map>
void MapPoint(FPoint& p, Map map)
{
    const QPointF a = map(QPointF(p.x, p.y));
    p = {a.x(), a.y()};
}

// The caller picks the conversion because the directions differ: to the object rounds, to the
// screen truncates.
template <class Map>
void MapPoint(QPoint& p, Map map, int (*whole)(double))
{
    const QPointF a = map(QPointF(p));
    p = QPoint(whole(a.x()), whole(a.y()));
}

} // namespace

// The two-dimensional ScreenToObject forms all end here, so the case without a crystal is settled
// once. The point is taken at depth 0 and the mapped depth is dropped.
QPointF TCrystalDrawingArea::ToObject(QPointF screen)
{
    // The base class has to be named: a plain call would reach this class's own ScreenToObjectX,
    // which calls ToObject again and would never end.
    if (!Crystal())
        return {TDrawingArea::ScreenToObjectX(screen.x()), TDrawingArea::ScreenToObjectY(screen.y())};
    double v[4] = {screen.x(), screen.y(), 0.0, 0.0};
    Crystal()->ScreenToCartesian(v);
    return {v[0], v[1]};
}

// The reverse of ToObject, with the same depth of 0 and the same need to name the base class.
QPointF TCrystalDrawingArea::ToScreen(QPointF object)
{
    if (!Crystal())
        return {TDrawingArea::ObjectToScreenX(object.x()), TDrawingArea::ObjectToScreenY(object.y())};
    double v[4] = {object.x(), object.y(), 0.0, 0.0};
    Crystal()->CartesianToScreen(v);
    return {v[0], v[1]};
}

void TCrystalDrawingArea::ScreenToObject(TDoubleRect& r) { MapCorners(r, [this](QPointF q) { return ToObject(q); }); }

void TCrystalDrawingArea::ScreenToObject(FWholePoint& p)
{
    const QPointF a = ToObject({p.x, p.y});
    p = {double(RoundToInt(a.x())), double(RoundToInt(a.y()))};
}

// Unlike the flat forms, this one carries the depth through the crystal's mapping and returns it.
FPoint3D TCrystalDrawingArea::ScreenToObject(FPoint3D p)
{
    if (!Crystal())
        return TDrawingArea::ScreenToObject(p);
    double v[4] = {p.x, p.y, p.z, 0.0};
    Crystal()->ScreenToCartesian(v);
    return {v[0], v[1], v[2]};
}

void TCrystalDrawingArea::ScreenToObject(QPointF& p) { p = ToObject(p); }

void TCrystalDrawingArea::ScreenToObject(QRectF& r) { MapCorners(r, [this](QPointF q) { return ToObject(q); }); }

void TCrystalDrawingArea::ScreenToObject(QRect& r) { MapCorners(r, [this](QPointF q) { return ToObject(q); }); }

void TCrystalDrawingArea::ScreenToObject(TIntRect& r) { MapCorners(r, [this](QPointF q) { return ToObject(q); }); }

void TCrystalDrawingArea::ScreenToObject(FPoint& p) { MapPoint(p, [this](QPointF q) { return ToObject(q); }); }

void TCrystalDrawingArea::ScreenToObject(QPoint& p) { MapPoint(p, [this](QPointF q) { return ToObject(q); }, RoundToInt); }

void TCrystalDrawingArea::ObjectToScreen(TDoubleRect& r) { MapCorners(r, [this](QPointF q) { return ToScreen(q); }); }

void TCrystalDrawingArea::ObjectToScreen(FWholePoint& p)
{
    const QPointF a = ToScreen({p.x, p.y});
    p = {a.x(), a.y()};
}

// Turns the point by the 3 x 3 part of viewMatrix, scales it, then adds the fourth column, so that
// shift is not scaled. Last, y is flipped against the widget's height. With no turn, scale 2,
// shift (50, 40, 0) and height 200, the point (10, 5, 0) becomes (70, 50, 0) and then (70, 150,
// 0).
FPoint3D TCrystalDrawingArea::ObjectToScreen(FPoint3D p)
{
    if (!Crystal())
        return TDrawingArea::ObjectToScreen(p);
    const auto& V = Crystal()->viewMatrix;
    const float in[3] = {float(p.x), float(p.y), float(p.z)};
    float out[3];
    for (int i = 0; i < 3; ++i) {
        const float turned = float(V[i][0]) * in[0] + float(V[i][1]) * in[1] + float(V[i][2]) * in[2];
        out[i] = turned * Crystal()->scale + float(V[i][3]);
    }
    return {out[0], float(height()) - out[1], out[2]};
}

void TCrystalDrawingArea::ObjectToScreen(QPointF& p) { p = ToScreen(p); }

void TCrystalDrawingArea::ObjectToScreen(QRectF& r) { MapCorners(r, [this](QPointF q) { return ToScreen(q); }); }

void TCrystalDrawingArea::ObjectToScreen(QRect& r) { MapCorners(r, [this](QPointF q) { return ToScreen(q); }); }

void TCrystalDrawingArea::ObjectToScreen(TIntRect& r) { MapCorners(r, [this](QPointF q) { return ToScreen(q); }); }

void TCrystalDrawingArea::ObjectToScreen(FPoint& p) { MapPoint(p, [this](QPointF q) { return ToScreen(q); }); }

void TCrystalDrawingArea::ObjectToScreen(QPoint& p) { MapPoint(p, [this](QPointF q) { return ToScreen(q); }, TruncateToInt); }

// One coordinate is mapped with the other taken as 0. Where the crystal's mapping mixes the axes,
// convert a whole point instead.
double TCrystalDrawingArea::ScreenToObjectX(double v) { return ToObject({v, 0.0}).x(); }
double TCrystalDrawingArea::ScreenToObjectY(double v) { return ToObject({0.0, v}).y(); }
double TCrystalDrawingArea::ObjectToScreenX(double v) { return ToScreen({v, 0.0}).x(); }
double TCrystalDrawingArea::ObjectToScreenY(double v) { return ToScreen({0.0, v}).y(); }
// The cast picks the double overload; without it the call would come back to this int form without
// end. These forms round in both directions, while the QPoint form to the screen truncates.
int TCrystalDrawingArea::ScreenToObjectX(int v) { return RoundToInt(ScreenToObjectX(double(v))); }
int TCrystalDrawingArea::ScreenToObjectY(int v) { return RoundToInt(ScreenToObjectY(double(v))); }
int TCrystalDrawingArea::ObjectToScreenX(int v) { return RoundToInt(ObjectToScreenX(double(v))); }
int TCrystalDrawingArea::ObjectToScreenY(int v) { return RoundToInt(ObjectToScreenY(double(v))); }
