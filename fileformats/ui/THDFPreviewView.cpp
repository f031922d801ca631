/*
 * Paints the one image the view owns, scaled to fit and centred. SetImage builds the display
 * picture that paintEvent then fetches on each repaint, and a double click goes to the installed
 * hook before the base class.
 */
#include "fileformats/ui/THDFPreviewView.h"

#include "image/TImage.h"

#include <QMouseEvent>
#include <QPainter>

THDFPreviewView::THDFPreviewView(QWidget* parent) : QWidget(parent)
{
    setMinimumSize(64, 64);
    setFocusPolicy(Qt::NoFocus);
}

THDFPreviewView::~THDFPreviewView() = default;

void THDFPreviewView::SetImage(TImage* image)
{
    fImage.reset(image);
    if (fImage)
        fImage->BuildDisplayImage(true);
    update();
}

void THDFPreviewView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    const QImage* picture = fImage ? fImage->GetDisplayPicture() : nullptr;
    if (!picture || picture->isNull())
        return;
    QSize size = picture->size();
    // A 200 by 100 picture in a 300 by 300 view becomes 300 by 150, drawn at (0, 75).
    size.scale(this->size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    painter.drawImage(target, *picture);
}

void THDFPreviewView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (fHook && fHook(event))
        return;
    QWidget::mouseDoubleClickEvent(event);
}
