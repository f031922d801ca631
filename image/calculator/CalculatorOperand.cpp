/*
 * Builds and copies stack operands and turns numbers into display text. A new operand starts as
 * the number zero through its member defaults, and the factories overwrite what differs. An image
 * operand needs both kind and image set, since IsImage tests the two together.
 */
#include "image/calculator/CalculatorOperand.h"

#include "image/TImage.h"

#include <cmath>

TCalculatorOperand::TCalculatorOperand() = default;
// Defined here because destroying the image pointer needs the complete TImage, which the header
// only declares.
TCalculatorOperand::~TCalculatorOperand() = default;

std::unique_ptr<TCalculatorOperand> TCalculatorOperand::Zero() { return std::make_unique<TCalculatorOperand>(); }

std::unique_ptr<TCalculatorOperand> TCalculatorOperand::Number(const QString& text, double value)
{
    auto o = std::make_unique<TCalculatorOperand>();
    o->value = value;
    o->text = text.left(kMaxText);
    return o;
}

std::unique_ptr<TCalculatorOperand> TCalculatorOperand::FromImage(const TImage& image)
{
    auto o = std::make_unique<TCalculatorOperand>();
    o->image = std::make_unique<TImage>(image);
    o->kind = kImage;
    o->text.clear();
    return o;
}

std::unique_ptr<TCalculatorOperand> TCalculatorOperand::Clone() const
{
    // Copied field by field, so a field added to the struct must be added here too.
    auto o = std::make_unique<TCalculatorOperand>();
    o->value = value;
    o->text = text;
    o->count = count;
    o->name = name;
    o->kind = kind;
    if (image)
        o->image = std::make_unique<TImage>(*image);
    return o;
}

QString TCalculatorOperand::Label() const { return QStringLiteral("%1.%2").arg(name).arg(count); }

// Leaves kind and image alone, so an image operand stays an image.
void TCalculatorOperand::SetNumber(double v)
{
    value = v;
    text = FormatCalculatorNumber(v);
}

QString FormatCalculatorNumber(double value, int decimals)
{
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    decimals = std::clamp(decimals, 0, 6);
    // Fixed point up to 1e18 (at most 26 characters); beyond, exponent form.
    if (std::fabs(value) < 1e18)
        return QString::asprintf("%.*f", decimals, value);
    // Keeps at least one decimal: 1e18 with decimals 0 reads 1.0e+18.
    return QString::asprintf("%.*e", std::max(decimals, 1), value);
}
