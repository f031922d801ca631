/*
 * Implements a colour-swatch button, a self-painted frame and a factory for tool column buttons.
 * The swatch keeps its colour in fColor, which setColor and an accepted colour dialog change and
 * paintEvent shows. The frame reads its public fields at paint time, so code that changes them
 * must ask for a repaint itself.
 */
#include "core/ui/SmallWidgets.h"
#include "core/ui/DialogRunner.h"
#include "core/DrawingHelpers.h"
#include <QColorDialog>
#include <QFile>
#include <QIcon>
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
    // The colour dialog is destroyed before the signal, so connected slots run without it.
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
    // drawRect paints its right edge at x + width, so a 30 pixel wide button gets lines at x = 0
    // and x = 28.
    p.drawRect(0, 0, width() - 2, height() - 2);
}

TFrame::TFrame(QWidget* parent) : QFrame(parent) {}

// QFrame's own painting is skipped. The fill comes first so that the outline stays on top of it.
void TFrame::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect r = rect();
    if (fill)
        FillQRect(&p, &r, &fillColor);
    if (frame)
        FrameColoredQRect(&p, &r, &frameColor, lineWidth);
}

QToolButton* PaletteToolButton(QWidget* parent, const char* name, const char* text, const char* off, const char* on)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    if (text)
        b->setText(QString::fromUtf8(text));
    QIcon icon;
    icon.addFile(QLatin1String(off), QSize(32, 32), QIcon::Normal, QIcon::Off);
    icon.addFile(QLatin1String(on), QSize(32, 32), QIcon::Normal, QIcon::On);
    icon.addFile(QLatin1String(on), QSize(32, 32), QIcon::Selected, QIcon::On);
    // Without an icon the button falls back to its text. The off picture alone decides this.
    if (QFile::exists(QLatin1String(off)))
        b->setIcon(icon);
    b->setIconSize(QSize(32, 32));
    b->setFixedSize(30, 30);
    b->setCheckable(true);
    b->setFocusPolicy(Qt::ClickFocus);
    return b;
}
