// Painting, background and size of the crystal drawing widget.
#include "crystal/ui/TCrystalDrawingArea.h"
#include "crystal/ui/ReciprocalLatticeOptions.h"

#include <QColorDialog>
#include <QContextMenuEvent>
#include <QImage>
#include <QPainter>
#include <QPinchGesture>

#include "core/TObject.h"
#include "core/ui/DialogRunner.h"
#include "crystal/model/TCrystal.h"
#include "crystal/ui/CrystalContextMenu.h"

TCrystalDrawingArea::TCrystalDrawingArea(TCrystal* crystal, QWidget* parent) : TDrawingArea(parent), fCrystal(crystal)
{
    SetKindCode(kKind);
    fZoom = crystal ? crystal->GetOwnZoom() : 1.0;
    Switches().zoom = true;
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(false);
}

TCrystalDrawingArea::~TCrystalDrawingArea() = default;

void TCrystalDrawingArea::SetBackground(int mode, const TRGBAColor& color)
{
    fBackgroundMode = mode;
    fBackgroundColor = color;
    update();
}

QColor TCrystalDrawingArea::PaintedBackground() const
{
    if (fBackgroundMode >= 1 && fBackgroundMode <= 6)
        return QColor::fromRgbF(fBackgroundColor.red, fBackgroundColor.green, fBackgroundColor.blue);
    return palette().color(backgroundRole());
}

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
    TRGBAColor colour = fBackgroundColor;
    if (RunModalDialog(&dialog) == QDialog::Accepted) {
        const QColor c = dialog.selectedColor();
        colour.red = float(c.redF());
        colour.green = float(c.greenF());
        colour.blue = float(c.blueF());
    }
    SetBackground(6, colour);
}

Qt::GestureState TCrystalDrawingArea::HandlePinchGesture(QPinchGesture* gesture)
{
    if (!gesture || !fCrystal)
        return Qt::NoGesture;
    if (gesture->changeFlags() & QPinchGesture::ScaleFactorChanged) {
        const float s = float(gesture->scaleFactor() * fGestureScale / fZoom);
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
