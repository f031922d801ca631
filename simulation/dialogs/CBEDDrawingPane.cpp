#include "simulation/dialogs/CBEDDrawingPane.h"

#include <QMouseEvent>
#include <QPainter>

#include "diffraction/TRecipLattice.h"

TCBEDDrawingPane::TCBEDDrawingPane(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("userPane"));
    setFixedSize(kSize, kSize);
}

TCBEDDrawingPane::~TCBEDDrawingPane() = default;

void TCBEDDrawingPane::setCrystal(const TCrystal& crystal, const TCBEDParameters& record)
{
    fPattern = std::make_unique<TRecipLattice>(crystal, record, rect());
    fPattern->spotColor = TRGBAColor{0, 0, 0, 1};
    fPattern->cbedLineColor = TRGBAColor{1, 0, 0, 1};
    fPattern->spotColorSet = fPattern->cbedLineColorSet = true;
    fPattern->includeHOLZLines = true;
    Refresh();
}

void TCBEDDrawingPane::SetDisplayGMax(double gMax)
{
    if (!fPattern || !(gMax > 0))
        return;
    fPattern->reciprocalPerPixel = float(2.0 * gMax / width());
    fPattern->cameraLength = 1.0f / fPattern->reciprocalPerPixel;
    Refresh();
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
    painter.drawImage(0, 0, fImage);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(Qt::red);
    if (fPattern) {
        const int r = fPattern->PaneDiskRadius();
        const QPoint c = fPattern->GetCenter();
        painter.drawEllipse(c, r, r);
        painter.drawRect(fPressed ? fDrag : fPattern->apertureRect.toRect());
    }
    painter.setPen(Qt::black);
    painter.drawRect(rect().adjusted(1, 1, -2, -2));
}

void TCBEDDrawingPane::mousePressEvent(QMouseEvent* event)
{
    fPress = event->position().toPoint();
    fDrag = QRect(fPress, fPress);
    fPressed = true;
}

void TCBEDDrawingPane::mouseMoveEvent(QMouseEvent* event)
{
    if (!fPressed)
        return;
    fDrag = QRect(fPress, event->position().toPoint()).normalized();
    update();
}

void TCBEDDrawingPane::mouseReleaseEvent(QMouseEvent* event)
{
    if (!fPressed || !fPattern)
        return;
    fPressed = false;
    const QPoint end = event->position().toPoint();
    if ((end - fPress).manhattanLength() < 3) {
        // A click: the spot under it becomes the x-axis.
        const double before[3] = {fPattern->xaxisH, fPattern->xaxisK, fPattern->xaxisL};
        fPattern->SetXAxisAtPoint(end.x(), end.y());
        Refresh();
        if (before[0] != fPattern->xaxisH || before[1] != fPattern->xaxisK || before[2] != fPattern->xaxisL)
            emit xAxisPicked();
        return;
    }
    QRectF area = QRectF(QPointF(fPress), QPointF(end)).normalized();
    fPattern->apertureRect = area;
    if (snapToSpotCenters)
        fPattern->SnapApertureToSpots(area);
    update();
    emit areaChanged();
}
