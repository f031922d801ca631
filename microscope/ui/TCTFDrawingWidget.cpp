/*
 * Plots a microscope's transfer curve from samples computed earlier, so painting does not
 * recompute the curve. CalculateCTF refreshes the samples, the Scherzer values and the problem
 * text but schedules no repaint; its callers do that. The option slots store a setting and request
 * a repaint, and those that affect the g range can also recompute. Reflection bars come from one
 * table shared between widgets, refilled on demand through an installed function.
 */
#include "microscope/ui/TCTFDrawingWidget.h"

#include "microscope/ScherzerFocus.h"
#include "microscope/TMicroscope.h"
#include "plots/PlotPrimitives.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace ctf_drawing {
// Empty until a filler is installed, so it is tested before it is called.
TZoneReflectionFiller gFiller;
}

std::vector<TZoneReflection>& SharedZoneReflections()
{
    // Built on first use and kept until the program ends, so the returned reference stays valid
    // and a change made through it reaches the other windows.
    static std::vector<TZoneReflection> table;
    return table;
}

void SetZoneReflectionFiller(TZoneReflectionFiller filler) { ctf_drawing::gFiller = std::move(filler); }

TCTFDrawingWidget::TCTFDrawingWidget(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("graphArea"));
    setMinimumSize(400, 300);
}

void TCTFDrawingWidget::CalculateCTF()
{
    if (!fMicroscope)
        return;
    QString error;
    if (!CalculateCTFCurve(*fMicroscope, fOptions, fCurve, error)) {
        fProblem = error;
        // The stored Scherzer values belong to an earlier computation, so the marker is withdrawn.
        fHasScherzer = false;
        return;
    }
    fProblem.clear();
    // Same wavelength as the curve: from the voltage alone.
    TScherzerFocus s;
    // This has to follow the curve, whose wavelength it takes. The two values below are copied
    // even on failure, so fHasScherzer must be checked before they are used.
    fHasScherzer = ComputeScherzerFocus(fMicroscope->cs3, fCurve.wavelength, s, error);
    fScherzerFocus = s.focus;
    fScherzerZero = s.firstZero;
}

void TCTFDrawingWidget::setUseGridOption(bool on)
{
    fGrid = on;
    update();
}

void TCTFDrawingWidget::setDrawDampingOption(bool on)
{
    fEnvelope = on;
    update();
}

void TCTFDrawingWidget::setMarkReflectionsOption(bool on)
{
    fMarkReflections = on;
    auto& table = SharedZoneReflections();
    // A zero amplitude in the first entry marks the table as stale. The filler writes to a
    // separate vector, so the previous table survives when it returns false.
    if (on && (table.empty() || table.front().amplitude == 0) && ctf_drawing::gFiller) {
        std::vector<TZoneReflection> fresh;
        if (ctf_drawing::gFiller(fresh))
            table = std::move(fresh);
    }
    update();
}

void TCTFDrawingWidget::setLabelReflectionsOption(bool on)
{
    fLabelReflections = on;
    update();
}

void TCTFDrawingWidget::setDrawFilled(bool on)
{
    // A false argument leaves the mode alone, since another style's slot sets the new one.
    if (on)
        fMode = 0;
    update();
}

void TCTFDrawingWidget::setDrawLine(bool on)
{
    if (on)
        fMode = 1;
    update();
}

void TCTFDrawingWidget::setDrawFilledLine(bool on)
{
    if (on)
        fMode = 2;
    update();
}

void TCTFDrawingWidget::setGraphColor(const QColor& color)
{
    // Rebuilt with alpha 1, so a translucent choice still draws opaque.
    fColor = QColor::fromRgbF(color.redF(), color.greenF(), color.blueF(), 1);
    update();
}

void TCTFDrawingWidget::setAutoScale(bool on)
{
    fOptions.automaticScale = on;
    if (fOptions.fixedGMax > 0.1f)
        CalculateCTF();
    update();
}

void TCTFDrawingWidget::setGMax(const QString& text)
{
    // When this returns false, the samples and the picture stay as they are.
    if (SetCTFCurveGMax(fOptions, text)) {
        CalculateCTF();
        update();
    }
}

namespace ctf_drawing {
TRGBAColor ToRGBA(const QColor& c)
{
    return TRGBAColor{float(c.redF()), float(c.greenF()), float(c.blueF()), float(c.alphaF())};
}
} // namespace ctf_drawing

void TCTFDrawingWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    const TRGBAColor black{0, 0, 0, 1};
    const TRGBAColor colour = ctf_drawing::ToRGBA(fColor);
    // The plot mapping is state outside this widget, and other plots set it differently, so each
    // paint sets it again before drawing.
    SetPlotDeviceSize(width(), height());
    SetPlotViewportOrigin(0.075f, 0.1f);
    SetPlotViewportSize(0.875f, 0.8f);
    DrawPlotFrame(&p, &black);
    p.setPen(QPen(Qt::black, 2));
    p.drawRect(rect().adjusted(1, 1, -1, -1));
    const float gMax = fCurve.shownGMax;
    SetPlotRangeAndDrawAxes(&p, 0.0f, gMax, -1.0f, 1.0f, fGrid, fGrid, &black);
    PlotLine(&p, 0.0f, 0.0f, gMax, 0.0f);
    SetSolidPen(&p);
    const int n = fCurve.shownPoints;
    // With envelopes on, the undamped curve and both envelopes are thin lines, and the damped
    // curve on top gets width 3 to stand out.
    if (fEnvelope) {
        PlotCurve(&p, fCurve.g.data(), fCurve.sinChi.data(), n, 0, kGraphLine, &colour);
        PlotCurve(&p, fCurve.g.data(), fCurve.envelope.data(), n, 0, kGraphLine, &colour);
        PlotCurve(&p, fCurve.g.data(), fCurve.negativeEnvelope.data(), n, 0, kGraphLine, &colour);
        SetPenWidth(&p, 3);
    }
    // fMode is passed on unchanged as the drawing style, so its numbers must agree with the kGraph
    // constants.
    PlotCurve(&p, fCurve.g.data(), fCurve.damped.data(), n, 0, fMode, &colour);
    SetPenWidth(&p, 1);

    if (fMarkReflections) {
        p.save();
        p.setClipRect(rect().adjusted(1, 1, -1, -1));
        p.setPen(QPen(QColor(255, 0, 0), 3));
        for (const TCTFReflectionBar& bar : CTFReflectionBars(SharedZoneReflections(), gMax)) {
            PlotLine(&p, bar.g, 0.0f, bar.g, bar.height);
            if (fLabelReflections) {
                p.setPen(QPen(Qt::black, 3));
                PlotText(&p, bar.g, bar.height + 0.01f, bar.label, 1);
                // Back to red for the next bar, which is drawn with whatever pen is left here.
                p.setPen(QPen(QColor(255, 0, 0), 3));
            }
        }
        p.restore();
    }
    SetPenWidth(&p, 1);
    SetBlackPen(&p);

    // Scherzer focus: the point-resolution line where its first zero falls,
    // and the focus itself in the heading, so the current focus can be compared.
    QString heading;
    if (fMicroscope)
        heading = QStringLiteral("Defocus = %1 \u00c5").arg(double(fMicroscope->focus), 0, 'f', 0);
    if (fHasScherzer) {
        // The resolution is the reciprocal of the first zero: a zero at 0.5 1/A reads as 2.00 A.
        heading += QStringLiteral("    Scherzer focus = %1 \u00c5, point resolution %2 \u00c5")
                       .arg(fScherzerFocus, 0, 'f', 0)
                       .arg(1.0 / fScherzerZero, 0, 'f', 2);
        // Beyond the shown range only the heading mentions the focus; the line would fall outside
        // the axes.
        if (fScherzerZero < gMax) {
            p.setPen(QPen(QColor(0, 140, 0), 2, Qt::DashLine));
            PlotLine(&p, float(fScherzerZero), -1.0f, float(fScherzerZero), 1.0f);
            p.setPen(QColor(0, 110, 0));
            MovePlotPen(float(PlotXToPixel(float(fScherzerZero)) + 4), float(PlotYToPixel(0.92f)));
            DrawTextAtPen(&p, QStringLiteral("Scherzer"));
        }
    } else if (fMicroscope && fMicroscope->cs3 == 0) {
        heading += QStringLiteral("    (no Scherzer focus: Cs = 0)");
    }
    // A problem replaces the whole heading, because the curve below it is still the one from
    // before.
    if (!fProblem.isEmpty())
        heading = fProblem;
    p.setPen(Qt::black);
    // The viewport's top edge, 0.1 + 0.8 = 0.9, so the heading fits in the margin above the frame.
    // The height is held at zero or more for very low windows.
    const QPoint topLeft = NormalisedToPlotPixel(0.075f, 0.9f);
    p.drawText(QRectF(topLeft.x(), 4, width() - topLeft.x(), std::max(0, topLeft.y() - 6)),
               Qt::AlignLeft | Qt::AlignVCenter, heading);
}
