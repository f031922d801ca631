#include "core/ui/SmallWidgets.h"
#include "core/ui/DialogRunner.h"
#include "core/DrawingHelpers.h"
#include <QColorDialog>
#include <QPainter>
#include <memory>

TColorButton::TColorButton(QWidget* parent) : QToolButton(parent)
{
    connect(this, &QToolButton::clicked, this, &TColorButton::doClicked);
}

TRGBAColor TColorButton::color() const
{
    return TRGBAColor{float(fColor.redF()), float(fColor.greenF()), float(fColor.blueF()), 1.0f};
}

void TColorButton::setColor(const TRGBAColor& c)
{
    fColor = QColor::fromRgbF(std::min(c.red, 1.0f), c.green, c.blue, 1.0f);
}

void TColorButton::doClicked()
{
    const QPoint at = pos();
    auto dialog = std::make_unique<QColorDialog>(fColor, parentWidget());
    dialog->move(at);
    if (RunModalDialog(dialog.get()) == QDialog::Accepted)
        fColor = dialog->selectedColor();
    dialog.reset();
    emit modified(fColor);
    update();
}

void TColorButton::paintEvent(QPaintEvent* event)
{
    QToolButton::paintEvent(event);
    QPainter p(this);
    p.fillRect(rect(), isEnabled() ? fColor : fColor.lighter(125));
    p.setPen(Qt::gray);
    p.drawRect(0, 0, width() - 2, height() - 2);
}

TFrame::TFrame(QWidget* parent) : QFrame(parent) {}

void TFrame::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect r = rect();
    if (fill)
        FillQRect(&p, &r, &fillColor);
    if (frame)
        FrameColoredQRect(&p, &r, &frameColor, lineWidth);
}
