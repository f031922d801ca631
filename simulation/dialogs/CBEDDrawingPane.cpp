/*
 * Draws a live CBED spot pattern and lets the user set disk radius, x axis and area by dragging
 * overlays. setCrystal must run first: it builds the reciprocal lattice and the overlays placed
 * from it, and until then there is no pattern to change or draw. Refresh paints the lattice into
 * fImage, while paintEvent copies that image and draws the overlays, so a drag needs no new
 * pattern. A press picks one overlay into fDragged, moves go to it, and the release writes the
 * result into the lattice before a signal tells listeners to read it.
 */
#include "simulation/dialogs/CBEDDrawingPane.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>
#include <cstdint>

#include "diffraction/TRecipLattice.h"
#include "overlays/lines/TLine.h"
#include "overlays/selections/TSelection.h"
#include "overlays/shapes/TOval.h"

TCBEDDrawingPane::TCBEDDrawingPane(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("userPane"));
    // The scale, the image and the overlay limits are computed from width() and height(), so the
    // size is fixed before setCrystal can use it.
    setFixedSize(kSize, kSize);
}

// Defined here, where the overlay and lattice types are complete, as the unique_ptr members need
// that to delete what they own.
TCBEDDrawingPane::~TCBEDDrawingPane() = default;

void TCBEDDrawingPane::setCrystal(const TCrystal& crystal, const TCBEDParameters& record)
{
    fPattern = std::make_unique<TRecipLattice>(crystal, record, rect());
    // Its messages ("Rad = ..", "Between .. & ..") go to the window behind the dialog.
    fPattern->SetParentWidget(this);
    fPattern->spotColor = TRGBAColor{0, 0, 0, 1};
    fPattern->cbedLineColor = TRGBAColor{1, 0, 0, 1};
    fPattern->spotColorSet = fPattern->cbedLineColorSet = true;
    fPattern->includeHOLZLines = true;
    // The overlays may go anywhere on the pane; the object coordinates are pane pixels.
    const TDoubleRect pane{0.0, 0.0, double(height() - 1), double(width() - 1)};
    const QPoint c = fPattern->GetCenter();
    fCircle = std::make_unique<TCircle>(float(c.x()), float(c.y()), float(fPattern->PaneDiskRadius()), Qt::red);
    fCircle->SetSelected(false);
    // The overlay takes the aperture rounded to whole pixels; the lattice keeps its own until
    // SetAreaRect writes both.
    const QRectF a = fPattern->apertureRect.normalized();
    fArea = std::make_unique<TSelection>(TDoubleRect{std::round(a.top()), std::round(a.left()),
                                                     std::round(a.bottom()), std::round(a.right())});
    fArea->SetLimitRect(pane);
    fArea->SetSelected(true);
    // Starts at the pattern centre and ends 16 pixels short of the last column: x = 495 on the 512
    // pane.
    fVector = std::make_unique<TLine>(QPointF(c), QPointF(width() - 1 - 16, c.y()), TLine::kVectorKind);
    fVector->SetLimitRect(pane);
    fVector->SetLineColor(Qt::red);
    fVector->SetSelected(true);
    fSnapToSpotCenters = true;
    fSnapToSpotDistances = record.snapToSpotDistances;
    // Drawn before snapping, because the snap works from the marks the drawing leaves;
    // SnapDiskRadius then draws again with the new radius.
    Refresh();
    SnapDiskRadius();
}

void TCBEDDrawingPane::SetCircle()
{
    if (fCircle && fPattern)
        fCircle->SetRadius(float(fPattern->PaneDiskRadius()));
}

void TCBEDDrawingPane::SetDisplayGMax(double gMax)
{
    if (!fPattern || !(gMax > 0))
        return;
    // gMax is the distance from the centre to the edge, so the width spans twice that: 1.28 on 512
    // pixels gives 0.005 1/Å per pixel and a cameraLength of 200.
    fPattern->reciprocalPerPixel = float(2.0 * gMax / width());
    fPattern->cameraLength = 1.0f / fPattern->reciprocalPerPixel;
    SetCircle();
    Refresh();
}

void TCBEDDrawingPane::SetTiltDirection(const double tilt[4])
{
    if (!fPattern)
        return;
    TRecipLattice& p = *fPattern;
    p.tiltDirectionH = tilt[0];
    p.tiltDirectionK = tilt[1];
    p.tiltDirectionL = tilt[2];
    p.tiltDirectionSpare = tilt[3];
    p.ComputeTiltAngles(tilt, &p.rotationTheta, &p.rotationPhi);
    Refresh();
    SnapDiskRadius();
}

// Emits nothing, so a radius being typed is not written back into its field. The negated
// comparison turns NaN away as well.
void TCBEDDrawingPane::SetDiskRadius(float inverseAngstrom)
{
    if (!fPattern || !(inverseAngstrom > 0))
        return;
    fPattern->cbedDiskRadius = inverseAngstrom;
    SetCircle();
    Refresh();
}

// Keeps the overlay and the lattice's aperture on the same rectangle; TDoubleRect takes top and
// left before bottom and right. Emitting areaChanged is left to the caller.
void TCBEDDrawingPane::SetAreaRect(const QRectF& r)
{
    if (!fPattern || !fArea)
        return;
    const QRectF n = r.normalized();
    fArea->SetObjectRect(TDoubleRect{n.top(), n.left(), n.bottom(), n.right()});
    fPattern->apertureRect = n;
    update();
}

QRectF TCBEDDrawingPane::AreaAsRectF() const
{
    const TDoubleRect& o = fArea->ObjectRect();
    return QRectF(QPointF(o.left, o.top), QPointF(o.right, o.bottom)).normalized();
}

void TCBEDDrawingPane::SnapDiskRadius()
{
    if (!fPattern || !fSnapToSpotDistances)
        return;
    fPattern->SetDiskRadiusFromZone();
    SetCircle();
    Refresh();
    emit diskRadiusChanged();
}

void TCBEDDrawingPane::snapToDiskRadiusChanged(bool on)
{
    fSnapToSpotDistances = on;
    SnapDiskRadius();
}

void TCBEDDrawingPane::snapToImageCenterChanged(bool on)
{
    fSnapToSpotCenters = on;
    if (!on || !fPattern || !fArea)
        return;
    QRectF r = AreaAsRectF();
    fPattern->SnapApertureToSpots(r);
    SetAreaRect(r);
    emit areaChanged();
}

void TCBEDDrawingPane::gMaxEdited(const QString& text)
{
    // Text that does not read as a number, and 0, leave the pane as it was.
    const float v = text.trimmed().toFloat();
    if (v == 0.0f)
        return;
    SetDisplayGMax(v);
    SnapDiskRadius();
    // The area keeps its pixels, but their size in 1/Å follows the scale: 128 pixels across are a
    // half width of 0.32 at 0.005 per pixel and 0.64 at 0.01.
    emit areaChanged();
}

void TCBEDDrawingPane::voltageEdited(const QString& text)
{
    // Voltages of 10 kV or less leave the pane as it was.
    const float v = text.trimmed().toFloat();
    if (!(v > 10) || !fPattern || !fPattern->SetVoltage(v))
        return;
    Refresh();
    SnapDiskRadius();
}

void TCBEDDrawingPane::Refresh()
{
    if (!fPattern)
        return;
    fImage = QImage(size(), QImage::Format_RGB32);
    fImage.fill(Qt::white);
    QPainter painter(&fImage);
    fPattern->DrawCBEDSpotPattern(&painter, rect());
    update();
}

void TCBEDDrawingPane::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect frame = rect().adjusted(1, 1, -1, -1);
    painter.drawImage(0, 0, fImage);
    painter.setPen(Qt::black);
    painter.drawRect(frame);
    if (fPattern) {
        fCircle->Draw(&painter);
        if (!fArea->IsSelected())
            fArea->SetSelected(true);
        fArea->Draw(&painter);
        fVector->Draw(&painter);
        const QPointF tip = fVector->End();
        // The label takes whatever pen the vector left.
        painter.drawText(QPointF(tip.x() - 4, tip.y() + 20), QStringLiteral("X"));
    }
    // The overlays may have drawn over the frame and changed the pen, so both are set again.
    painter.setPen(Qt::black);
    painter.drawRect(frame);
}

void TCBEDDrawingPane::mousePressEvent(QMouseEvent* event)
{
    // Each press forgets the last pick, so a press that hits nothing leaves the following moves
    // and release without effect.
    fDragged = Dragged::None;
    if (!fPattern || event->button() != Qt::LeftButton)
        return;
    const QPoint p = event->position().toPoint();
    // The circle first: a press inside both it and the area drags the circle.
    if (fCircle->Contains(p)) {
        fDragged = Dragged::Circle;
    } else if (fVector->Contains(p)) {
        const QPointF tip = fVector->End();
        fSavedTip = QPointF(std::trunc(tip.x()), std::trunc(tip.y()));
        fDragged = Dragged::Vector;
    } else if (fArea->StartDrag(QPointF(p))) {
        // Snapped areas stay centred on their spot: edges and corners resize about the centre.
        fArea->SetConstraint(fSnapToSpotCenters ? 2 : 0);
        fDragged = Dragged::Area;
    }
}

void TCBEDDrawingPane::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    switch (fDragged) {
    case Dragged::Circle: fCircle->MouseMove(event, 0); break;
    case Dragged::Vector: fVector->MouseMove(event, 0); break;
    case Dragged::Area: fArea->MouseMove(event, 0); break;
    case Dragged::None: return;
    }
    update();
}

void TCBEDDrawingPane::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    switch (fDragged) {
    case Dragged::Vector: {
        fVector->MouseUp(event, 0);
        const QPointF tip = fVector->End();
        fPattern->SetXAxisAtPoint(int(tip.x()), int(tip.y()));
        // The tip goes back; the pattern has turned the picked spot onto it.
        fVector->SetEndPoints(fVector->Start(), fSavedTip);
        Refresh();
        emit xAxisPicked();
        break;
    }
    case Dragged::Circle:
        fCircle->MouseUp(event, 0);
        if (fSnapToSpotDistances) {
            fPattern->SetDiskRadiusFromZone();
            SetCircle();
        } else {
            // The outline's radius is cut to whole pixels before scaling: 40.7 becomes 40, which
            // at 0.005 per pixel is 0.2 1/Å.
            fPattern->cbedDiskRadius = float(std::int16_t(std::trunc(fCircle->Radius()))) * fPattern->reciprocalPerPixel;
        }
        Refresh();
        emit diskRadiusChanged();
        break;
    case Dragged::Area: {
        fArea->MouseUp(event, 0);
        QRectF r = AreaAsRectF();
        if (fSnapToSpotCenters)
            fPattern->SnapApertureToSpots(r);
        // Written back even without snapping: the drag moved only the overlay, and the lattice's
        // aperture must follow before areaChanged is handled.
        SetAreaRect(r);
        emit areaChanged();
        break;
    }
    case Dragged::None: return;
    }
}
