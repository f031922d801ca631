/*
 * Measures a distance along a plot's x axis and lets the pointer move either end or the whole
 * line. The ends are stored in data x, and pixels are worked out from the host's current plot and
 * view on each use, so the ruler follows zooming. A press goes through Contains, which records
 * what was grabbed in fHandleMode; DragTo then acts on that mode. Changes made by dragging or
 * offsetting are passed on to the host as new marks, followed by a repaint.
 */
#include "plots/GraphRuler.h"

#include "core/Rounding.h"
#include "core/TObjectInfo.h"
#include "image/CalibrationUnit.h"
#include "image/TImage.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace graph_ruler {
QColor ToQColor(const TRGBAColor& c)
{
    return QColor::fromRgbF(c.red, c.green, c.blue, c.alpha);
}
} // namespace graph_ruler

TGraphRuler::TGraphRuler(QPoint press, TGraphRulerHost* host, const TRGBAColor& lineColor)
    : fHost(host), fLineColor(lineColor)
{
    if (fHost)
        fHost->RulerClearMarks();
    CreateInfo("Ruler");
    SetType(kKind);
    fHostIndex = -1;
    // A ruler without a host keeps the default fields. Clamp, DataXAt and SnappedX use the host
    // unchecked, so their callers must test fHost first.
    if (!fHost)
        return;
    fSource = fHost->RulerSourceImage();
    if (fSource) {
        fUnitCode = fSource->GetCalibrationUnit();
        fUnitScale = fSource->XScale();
    }
    // A zero or broken scale would divide the pixel length by zero.
    if (!(fUnitScale != 0.0f) || !std::isfinite(fUnitScale))
        fUnitScale = 1.0f;
    const TPlotData& data = fHost->RulerPlot();
    // True when the samples lie one unit apart: 512 samples over 0 to 511 give 511 + 1 = 512,
    // while 512 samples over 0 to 25.55 give 26 + 1 = 27 and lengths get a decimal.
    fWholeNumbers = data.width == RoundFloatToInt(data.dataXMax - data.dataXMin) + 1;
    const float x = float(DataXAt(press));
    fAnchorX = x;
    fStartX = fEndX = x;
    UpdateLineY();
    // The drag that follows creation moves the end without a further press.
    fHandleMode = kDragEnd;
}

void TGraphRuler::UpdateLineY()
{
    if (!fHost)
        return;
    const TPlotData& d = fHost->RulerPlot();
    // Two fifths of the range above its middle is 90 % of the height: for 0 to 100 it is 40 + 50 =
    // 90.
    fLineY = (d.yMax - d.yMin) * 2.0f / 5.0f + (d.yMin + d.yMax) * 0.5f;
}

double TGraphRuler::Clamp(double x) const
{
    const TPlotData& d = fHost->RulerPlot();
    // std::clamp needs its bounds in order, and the x extremes may run downwards.
    return std::clamp(x, double(std::min(d.dataXMin, d.dataXMax)), double(std::max(d.dataXMin, d.dataXMax)));
}

double TGraphRuler::DataXAt(QPoint p) const
{
    return ScreenToData(fHost->RulerPlot(), fHost->RulerView(), p.x(), p.y()).x();
}

float TGraphRuler::SnappedX(double x) const
{
    const TPlotData& d = fHost->RulerPlot();
    const TPlotView v = fHost->RulerView();
    // The end goes to a whole pixel first and then to the curve sample found there, so the length
    // is taken between samples and not between the raw drag positions.
    const QPoint p = DataToScreen(d, v, x, fLineY);
    return float(ScreenToCurvePoint(d, v, p.x(), fHost->RulerPointList()).x());
}

float TGraphRuler::Length() const
{
    if (!fHost)
        return float(std::fabs(fEndX - fStartX));
    return std::fabs(SnappedX(fEndX) - SnappedX(fStartX));
}

QString TGraphRuler::LabelFor(float length, int unitCode, float unitScale, bool wholeNumbers)
{
    // The length is already in calibrated units, so dividing by the scale brings back pixels: 12.5
    // nm at 0.05 nm per pixel reads "12.500 nm (250.0 px)".
    const double pixels = unitScale != 0.0f ? length / unitScale : length;
    switch (unitCode) {
    case kUnitAngstrom: return QString::asprintf("%.2f A (%.1f px)", double(length), pixels);
    case kUnitNanometre: return QString::asprintf("%.3f nm (%.1f px)", double(length), pixels);
    case kUnitReciprocalPixels: return QString::asprintf("%.3f 1/Px (%.1f px)", double(length), pixels);
    case kUnitReciprocalAngstrom: return QString::asprintf("%.3f 1/A (%.1f px)", double(length), pixels);
    case kUnitReciprocalNanometre: return QString::asprintf("%.4f 1/nm (%.1f px)", double(length), pixels);
    default:
        return wholeNumbers ? QString::asprintf("%d px", RoundToInt(length))
                            : QString::asprintf("%.1f px", double(length));
    }
}

QString TGraphRuler::DescriptionFor(float length, int unitCode, float unitScale, bool wholeNumbers)
{
    const float pixels = unitScale != 0.0f ? length / unitScale : length;
    const char* unit = nullptr;
    switch (unitCode) {
    case kUnitAngstrom: unit = "A"; break;
    case kUnitNanometre: unit = "nm"; break;
    case kUnitReciprocalPixels: unit = "1/Px"; break;
    case kUnitReciprocalAngstrom: unit = "1/A"; break;
    case kUnitReciprocalNanometre: unit = "1/nm"; break;
    default: break;
    }
    if (!unit)
        return wholeNumbers ? QString::asprintf("Ruler:\nL=%d%s", RoundFloatToInt(length), "px")
                            : QString::asprintf("Ruler:\nL=%.1f%s", double(length), "px");
    const char* format = unitCode == kUnitNanometre ? "Ruler:\nL=%.3f %s(%.1fpx)" : "Ruler:\nL=%.2f %s(%.1fpx)";
    return QString::asprintf(format, double(length), unit, double(pixels));
}

QString TGraphRuler::LengthLabel() const
{
    return LabelFor(Length(), fUnitCode, fUnitScale, fWholeNumbers);
}

QString TGraphRuler::Description() const
{
    return DescriptionFor(Length(), fUnitCode, fUnitScale, fWholeNumbers);
}

void TGraphRuler::GetDescription(char* text)
{
    // At most 255 bytes and the terminator are written, so the caller's buffer must hold 256. The
    // cut counts UTF-8 bytes, not characters.
    const QByteArray bytes = Description().toUtf8().left(255);
    std::copy(bytes.begin(), bytes.end(), text);
    text[bytes.size()] = '\0';
}

QPoint TGraphRuler::StartPixel() const
{
    return fHost ? DataToScreen(fHost->RulerPlot(), fHost->RulerView(), fStartX, fLineY) : QPoint();
}

QPoint TGraphRuler::EndPixel() const
{
    return fHost ? DataToScreen(fHost->RulerPlot(), fHost->RulerView(), fEndX, fLineY) : QPoint();
}

void TGraphRuler::Draw(QPainter* painter)
{
    if (!fHost || !fSource || !painter)
        return;
    UpdateLineY();
    const TPlotData& d = fHost->RulerPlot();
    const TPlotView v = fHost->RulerView();
    const QPoint bottom1 = DataToScreen(d, v, fStartX, d.yMin);
    const int s1 = bottom1.x(), yb = bottom1.y();
    const int yt = DataToScreen(d, v, fStartX, d.yMax).y();
    const QPoint line2 = DataToScreen(d, v, fEndX, fLineY);
    const int s2 = line2.x(), yl = line2.y();

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    const QColor line = graph_ruler::ToQColor(fLineColor);
    painter->setPen(line);
    painter->drawLine(s1, yb, s1, yt);
    painter->drawLine(s2, yb, s2, yt);
    if (fFilled)
        painter->fillRect(QRect(QPoint(std::min(s1, s2), yt), QPoint(std::max(s1, s2), yb)), fFillColor);
    painter->drawLine(s1, yl, s2, yl);
    // Sorting the ends keeps both arrowheads pointing outwards when the ruler was drawn from right
    // to left.
    const int left = std::min(s1, s2), right = std::max(s1, s2);
    painter->drawLine(left, yl, left + 8, yl - 4);
    painter->drawLine(left, yl, left + 8, yl + 4);
    painter->drawLine(right, yl, right - 8, yl - 4);
    painter->drawLine(right, yl, right - 8, yl + 4);

    painter->setPen(QColor(255, 0, 0));
    QFont font = painter->font();
    font.setPointSize(10);
    font.setWeight(QFont::Bold);
    painter->setFont(font);
    const QString label = LengthLabel();
    const int w = QFontMetrics(font).horizontalAdvance(label);
    painter->drawText(QPoint(int((s1 + s2) * 0.5) - w / 2, yl - 6), label);

    if (fSelected) {
        const QPoint ends[2] = {line2, QPoint(s1, yl)};
        for (const QPoint& e : ends)
            painter->fillRect(QRect(e.x() - 3, e.y() - 3, 6, 6), QColor(0, 255, 0));
    }
    painter->restore();
}

// The start is tested first and wins when both ends lie within 6 pixels of the point. On a miss
// fHandleMode keeps its value, which is why Contains clears it beforehand.
bool TGraphRuler::HitTestHandle(QPoint* point)
{
    if (!fHost || !point)
        return false;
    auto near = [&](QPoint e) { return std::abs(point->x() - e.x()) <= 6 && std::abs(point->y() - e.y()) <= 6; };
    if (near(StartPixel())) {
        fHandleMode = kDragStart;
        return true;
    }
    if (near(EndPixel())) {
        fHandleMode = kDragEnd;
        return true;
    }
    return false;
}

// More than a query: it sets the drag mode and, on the line itself, the anchor from which a drag
// of the whole ruler is measured. A miss leaves kDragNone, and DragTo then refuses to move
// anything.
bool TGraphRuler::Contains(QPoint point)
{
    fHandleMode = kDragNone;
    if (!fHost)
        return false;
    if (HitTestHandle(&point))
        return true;
    const QPoint a = StartPixel(), b = EndPixel();
    // A ruler drawn right to left has no band: only its handles pick it up.
    if (point.x() >= a.x() && point.x() <= b.x() && point.y() >= a.y() - 4 && point.y() <= a.y() + 4) {
        fHandleMode = kDragWhole;
        fAnchorX = float(DataXAt(point));
        return true;
    }
    return false;
}

void TGraphRuler::Mark()
{
    if (fHost)
        fHost->RulerMarks(fStartX, fEndX);
}

bool TGraphRuler::PressAt(QPoint point)
{
    if (fHost)
        fHost->RulerClearMarks();
    fSelected = Contains(point);
    Mark();
    return true;
}

bool TGraphRuler::DragTo(QPoint point)
{
    if (!fHost || fHandleMode == kDragNone)
        return false;
    // Draw paints the end handles only when selected, so a repaint that runs inside RulerRepaint
    // shows the ruler without them. The flag is set again afterwards.
    fSelected = false;
    const double x = DataXAt(point);
    switch (fHandleMode) {
    case kDragWhole: {
        const double w = fEndX - fStartX;
        // The start moves with the pointer and is clamped, then the end is clamped, and the start
        // is worked back from the end so that the width survives. With extremes 0 to 100, a ruler
        // from 20 to 50 dragged by 60 gets s = 80, an end cut from 110 to 100 and a start of 70.
        const double s = Clamp(x - fAnchorX + fStartX);
        fEndX = Clamp(s + w);
        // The anchor follows the unclamped pointer, so after pushing against an extreme the ruler
        // moves as soon as the pointer turns back.
        fAnchorX = float(x);
        fStartX = fEndX - w;
        break;
    }
    case kDragStart: fStartX = Clamp(x); break;
    case kDragEnd: fEndX = Clamp(x); break;
    default: fSelected = true; return true;
    }
    Mark();
    fHost->RulerRepaint();
    fSelected = true;
    return true;
}

bool TGraphRuler::MouseDown(QMouseEvent* event, int)
{
    return event ? PressAt(event->position().toPoint()) : false;
}

bool TGraphRuler::MouseMove(QMouseEvent* event, int)
{
    return event ? DragTo(event->position().toPoint()) : false;
}

void TGraphRuler::Offset(int dx, int)
{
    // Leaving early for a purely vertical move matters: the way through whole pixels below could
    // shift the start even with dx at 0.
    if (dx == 0 || !fHost)
        return;
    const QPoint p = StartPixel();
    const double x = ScreenToData(fHost->RulerPlot(), fHost->RulerView(), p.x() + dx, p.y()).x();
    const double w = fEndX - fStartX;
    // The start is clamped before the width is added and the end after it, the same order as in a
    // drag of the whole ruler.
    fEndX = Clamp(Clamp(x) + w);
    fStartX = fEndX - w;
    Mark();
    fHost->RulerRepaint();
}

void TGraphRuler::SetSelected(bool selected)
{
    fSelected = selected;
    if (selected)
        Mark();
}
