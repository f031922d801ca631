/*
 * Resets a curve's style record to the defaults declared in its type and turns graph style and
 * complex mode numbers into display texts, with an empty string for unknown numbers.
 */
#include "plots/PlotStyle.h"

TPlotStyle& InitPlotStyle(TPlotStyle& style)
{
    // The defaults come from the member initialisers, so a default changed there takes effect here
    // too.
    style = TPlotStyle{};
    return style;
}

TPlotStyle DefaultPlotStyle()
{
    TPlotStyle s;
    return InitPlotStyle(s);
}

QString GraphStyleLabel(int graphStyle)
{
    switch (graphStyle) {
    case kGraphFilled: return QStringLiteral("Filled");
    case kGraphLine: return QStringLiteral("Line");
    case kGraphFilledLine: return QStringLiteral("Filled + Line");
    case kGraphPoints: return QStringLiteral("Points");
    case kGraphPointsLine: return QStringLiteral("Points + Line");
    default: return QString();
    }
}

QString ComplexModeLabel(int mode)
{
    switch (mode) {
    case 1: return QStringLiteral("Modulus");
    case 2: return QStringLiteral("Phase");
    case 3: return QStringLiteral("Modulus Square");
    case 4: return QStringLiteral("Real");
    case 5: return QStringLiteral("Imaginary");
    default: return QString();
    }
}
