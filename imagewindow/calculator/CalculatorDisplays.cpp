#include "imagewindow/calculator/CalculatorDisplays.h"

#include "image/TImage.h"
#include "image/calculator/CalculatorEngine.h"

#include <QPainter>

TCalculatorDisplay::TCalculatorDisplay(QWidget* parent) : QFrame(parent)
{
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Raised);
    setMinimumSize(378, 44);
}

QString TCalculatorDisplay::ShownText() const
{
    if (!fEngine)
        return QString();
    if (fEngine->ShownImage()) {
        const TCalculatorOperand* x = fEngine->Stack().X();
        if (!x)
            return QString();
        // The panel writes digits, A and points only: "_.0" shows as ".0".
        QString shown;
        for (QChar c : x->Label())
            if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('A') || c == QLatin1Char('.'))
                shown += c;
        return shown;
    }
    const QString text = fEngine->EntryText();
    if (text.isEmpty())
        return QStringLiteral("0.");
    const int e = text.indexOf(QLatin1Char('e'));
    QString mantissa = e >= 0 ? text.left(e) : text;
    if (mantissa.startsWith(QLatin1Char('-')))
        mantissa.remove(0, 1);
    if (!mantissa.contains(QLatin1Char('.')))
        mantissa += QLatin1Char('.');
    QString shown = (fEngine->MantissaPositive() ? QString() : QStringLiteral("-")) + mantissa;
    if (e >= 0)
        shown += QStringLiteral(" e") + (fEngine->ExponentPositive() ? QString() : QStringLiteral("-")) + text.mid(e + 1);
    return shown;
}

void TCalculatorDisplay::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    const QRect r = contentsRect().adjusted(6, 2, -8, -2);
    painter.fillRect(r, QColor(0xD8, 0xE4, 0xC8));
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPixelSize(std::max(10, r.height() - 10));
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(r, Qt::AlignRight | Qt::AlignVCenter, ShownText());
}

TStackElementDisplay::TStackElementDisplay(QWidget* parent) : QWidget(parent)
{
    setMinimumSize(128, 50);
    setMaximumSize(150, 70);
}

void TStackElementDisplay::SetOperand(const TCalculatorOperand* operand)
{
    fOperand = operand;
    update();
}

QString TStackElementDisplay::ShownText() const
{
    if (!fOperand)
        return QString();
    return fOperand->IsImage() ? fOperand->Label() : fOperand->text;
}

void TStackElementDisplay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    if (!fOperand)
        return;
    const QFontMetrics metrics(font());
    const int baseline = rect().bottom() - 3;
    if (!fOperand->IsImage()) {
        const QString text = metrics.elidedText(fOperand->text, Qt::ElideLeft, width() - 8);
        painter.drawText(rect().right() - 4 - metrics.horizontalAdvance(text), baseline, text);
        return;
    }
    const int side = height();
    const QRect square(rect().right() - 4 - side, 0, side, side);
    TImage* image = fOperand->image.get();
    if (!image->GetDisplayPicture())
        image->BuildDisplayImage(true);
    if (const QImage* picture = image->GetDisplayPicture())
        painter.drawImage(square, *picture);
    painter.drawText(rect().left() + 4, baseline, fOperand->Label());
}
