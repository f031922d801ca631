/*
 * Draws the calculator's entry panel and its stack levels from an engine and operands that belong
 * to someone else. The entry line is worked out twice from the same engine state, as text by
 * ShownText and as positioned pictures by Glyphs, so a change to one usually needs the same change
 * in the other. Both widgets keep bare pointers, which the owner must replace or clear before the
 * engine or an operand goes away.
 */
#include "imagewindow/calculator/CalculatorDisplays.h"

#include "image/TImage.h"
#include "image/calculator/CalculatorEngine.h"

#include <QPainter>

TCalculatorDisplay::TCalculatorDisplay(QWidget* parent) : QFrame(parent)
{
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Raised);
    setMinimumSize(378, 44);
    // Starts at 1 so that a picture's number is also its index; element 0 stays a null pixmap.
    for (int i = 1; i < int(fPictures.size()); ++i)
        fPictures[i] = QPixmap(QStringLiteral(":/Images/calculator/calc%1.png").arg(i));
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
    // The signs come from the engine's flags, not from the text. For "12e5" with a negative
    // exponent, the mantissa "12" gains its point and the result is "12. e-5".
    const int e = text.indexOf(QLatin1Char('e'));
    QString mantissa = e >= 0 ? text.left(e) : text;
    // Dropped because the sign is put back from MantissaPositive below; keeping it would show two
    // minus signs.
    if (mantissa.startsWith(QLatin1Char('-')))
        mantissa.remove(0, 1);
    if (!mantissa.contains(QLatin1Char('.')))
        mantissa += QLatin1Char('.');
    QString shown = (fEngine->MantissaPositive() ? QString() : QStringLiteral("-")) + mantissa;
    if (e >= 0)
        shown += QStringLiteral(" e") + (fEngine->ExponentPositive() ? QString() : QStringLiteral("-")) + text.mid(e + 1);
    return shown;
}

namespace {
// Pictures of the panel.
constexpr int kLargeDigit0 = 2; // 2..11
constexpr int kLargeA = 12;
constexpr int kLargeMinus = 21;
constexpr int kSmallDigit0 = 22; // 22..31
constexpr int kSmallMinus = 32;
constexpr int kPoint = 37;
// Large glyphs run leftwards from here, one column each; a point sits in the
// gap right of its column and takes none.
constexpr int kLargeRight = 315;
// Left edge of a point when no digit has been placed yet; each digit to its right moves it one
// column left.
constexpr int kPointRight = 330;
constexpr int kColumn = 19;

bool IsDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// Digits (and A when allowed) and points from the last character to the
// first; returns the next free column.
int AddLargeRun(const QString& text, bool withA, int baseline, std::vector<TCalculatorDisplay::TGlyph>* out)
{
    // For "12.5" the 5 goes to x 315, the point to 330 - 19 = 311, the 2 to 296 and the 1 to 277,
    // and 3 is returned. Characters that are not drawn, such as a minus sign, take no column.
    int column = 0;
    for (qsizetype i = text.size() - 1; i >= 0; --i) {
        const QChar c = text[i];
        if (c == QLatin1Char('.')) {
            out->push_back({kPoint, kPointRight - kColumn * column, baseline});
        } else if (IsDigit(c) || (withA && c == QLatin1Char('A'))) {
            const int picture = c == QLatin1Char('A') ? kLargeA : kLargeDigit0 + c.digitValue();
            out->push_back({picture, kLargeRight - kColumn * column, baseline});
            ++column;
        }
    }
    return column;
}
} // namespace

std::vector<TCalculatorDisplay::TGlyph> TCalculatorDisplay::Glyphs(int bottom) const
{
    std::vector<TGlyph> glyphs;
    if (!fEngine)
        return glyphs;
    const int baseline = bottom - 7;
    const int exponentBaseline = bottom - 23;
    if (fEngine->ShownImage()) {
        if (const TCalculatorOperand* x = fEngine->Stack().X())
            AddLargeRun(x->Label(), true, baseline, &glyphs);
        return glyphs;
    }
    const QString text = fEngine->EntryText();
    const qsizetype e = text.indexOf(QLatin1Char('e'));
    // Exponent digits run left to right in steps of 9: "12" lands at 341 and 350, with the minus
    // one step before them at 332.
    if (e >= 0) {
        if (!fEngine->ExponentPositive())
            glyphs.push_back({kSmallMinus, 332, exponentBaseline});
        int x = 341;
        for (QChar c : text.mid(e + 1))
            if (IsDigit(c)) {
                glyphs.push_back({kSmallDigit0 + c.digitValue(), x, exponentBaseline});
                x += 9;
            }
    }
    // An empty entry shows "0." and returns before the sign is looked at.
    if (text.isEmpty()) {
        glyphs.push_back({kPoint, kPointRight, baseline});
        glyphs.push_back({kLargeDigit0, kLargeRight, baseline});
        return glyphs;
    }
    // A number without a point gets one after its last digit, as in ShownText.
    if (!text.contains(QLatin1Char('.')))
        glyphs.push_back({kPoint, kPointRight, baseline});
    // The returned column is the first free one on the left, where the minus goes: after two
    // digits its x is 315 - 38 = 277.
    const int column = AddLargeRun(e >= 0 ? text.left(e) : text, false, baseline, &glyphs);
    if (!fEngine->MantissaPositive())
        glyphs.push_back({kLargeMinus, kLargeRight - kColumn * column, baseline});
    return glyphs;
}

void TCalculatorDisplay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The panel picture is stretched to the widget, while glyph x positions are fixed pixels from
    // the left edge.
    painter.drawPixmap(rect(), fPictures[1]);
    for (const TGlyph& g : Glyphs(rect().bottom())) {
        const QPixmap& picture = fPictures[g.picture];
        painter.drawPixmap(g.x, g.baseline - picture.height(), picture);
    }
}

TStackElementDisplay::TStackElementDisplay(QWidget* parent) : QWidget(parent)
{
    setMinimumSize(128, 50);
    setMaximumSize(150, 70);
}

void TStackElementDisplay::SetOperand(const TCalculatorOperand* operand)
{
    // Only the pointer is kept, so SetOperand must be called again whenever the stack changes its
    // operands.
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
    const int baseline = rect().bottom() - 3;
    if (!fOperand->IsImage()) {
        // Eight pixels a character: long numbers run off the left edge.
        const QString& text = fOperand->text;
        painter.drawText(rect().right() - 8 * int(text.size()), baseline, text);
        return;
    }
    const int side = height();
    // A square as high as the widget, 4 pixels in from the right; the picture is scaled to fill it
    // whatever its proportions.
    const QRect square(rect().right() - 4 - side, 0, side, side);
    TImage* image = fOperand->image.get();
    // The display picture is built on the first paint that needs it. If there is still none, only
    // the label is drawn.
    if (!image->GetDisplayPicture())
        image->BuildDisplayImage(true);
    if (const QImage* picture = image->GetDisplayPicture())
        painter.drawImage(square, *picture);
    painter.drawText(rect().left() + 4, baseline, fOperand->Label());
}
