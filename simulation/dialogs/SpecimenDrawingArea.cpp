/*
 * Shows a crystal as a picture that takes no input. SetCrystal keeps the pointer and requests a
 * repaint; paintEvent later draws through that pointer, so the crystal has to stay alive until
 * another one, or null, is set.
 */
#include "simulation/dialogs/SpecimenDrawingArea.h"

#include <QPainter>

#include "core/DrawingHelpers.h"
#include "crystal/model/TCrystal.h"

TSpecimenDrawingArea::TSpecimenDrawingArea(QWidget* parent) : TDrawingArea(parent)
{
    // A picture only: no tools, keys or zoom act on it.
    Switches().toolPress = false;
    Switches().key = false;
    Switches().mouse = false;
    Switches().doubleClick = false;
}

void TSpecimenDrawingArea::SetCrystal(TCrystal* crystal)
{
    fCrystal = crystal;
    update();
}

void TSpecimenDrawingArea::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (fCrystal) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::black);
        fCrystal->Draw(&painter);
    }
    QRect frame = rect();
    // Drawn last and outside the test, so the frame also surrounds an empty area.
    InsetQRect(&frame, 1, 1);
    TRGBAColor black{0, 0, 0, 1};
    FrameColoredQRect(&painter, &frame, &black, 1.0f);
}
