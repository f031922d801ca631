#include "microscope/ui/TCTFDrawingWidget.h"
#include "core/ElectronWavelength.h"

#include "microscope/ScherzerFocus.h"
#include "microscope/TMicroscope.h"
#include "microscope/ui/PlotFrame.h"

#include <QPainter>
#include <cmath>

namespace ctf_drawing {
TZoneReflectionFiller gFiller;
}

std::vector<TZoneReflection>& SharedZoneReflections()
{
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
        fHasScherzer = false;
        return;
    }
    fProblem.clear();
    // Same wavelength as the curve: from the voltage alone.
    const double lambda = ElectronWavelength(fMicroscope->voltage);
    TScherzerFocus s;
    fHasScherzer = ComputeScherzerFocus(fMicroscope->cs3, lambda, s, error);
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
    if (SetCTFCurveGMax(fOptions, text)) {
        CalculateCTF();
        update();
    }
}

void TCTFDrawingWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.fillRect(rect(), Qt::white);
    const TScopePlot f = TScopePlot::Inside(rect(), 0.075, 0.08, 0.875, 0.78, 0, fCurve.shownGMax, -1, 1);
    p.setPen(QPen(Qt::black, 2));
    p.drawRect(rect().adjusted(1, 1, -1, -1));
    f.DrawAxes(p, fGrid, QStringLiteral("g [1/\u00c5]"));
    p.setPen(Qt::black);
    p.drawLine(f.ToPixel(0, 0), f.ToPixel(fCurve.shownGMax, 0));
    const int n = fCurve.shownPoints;
    if (fEnvelope) {
        p.setPen(QPen(fColor, 1));
        f.DrawCurve(p, fCurve.g.data(), fCurve.sinChi.data(), n, fColor, true, false);
        f.DrawCurve(p, fCurve.g.data(), fCurve.envelope.data(), n, fColor, true, false);
        f.DrawCurve(p, fCurve.g.data(), fCurve.negativeEnvelope.data(), n, fColor, true, false);
        p.setPen(QPen(fColor, 3));
    }
    f.DrawCurve(p, fCurve.g.data(), fCurve.damped.data(), n, fColor, fMode != 0, fMode != 1);
    p.setPen(QPen(Qt::black, 1));

    if (fMarkReflections) {
        p.save();
        p.setClipRect(rect().adjusted(1, 1, -1, -1));
        for (const TCTFReflectionBar& bar : CTFReflectionBars(SharedZoneReflections(), fCurve.shownGMax)) {
            p.setPen(QPen(QColor(255, 0, 0), 3));
            p.drawLine(f.ToPixel(bar.g, 0), f.ToPixel(bar.g, bar.height));
            if (fLabelReflections) {
                p.setPen(Qt::black);
                const QPointF at = f.ToPixel(bar.g, bar.height + 0.01);
                p.drawText(QPointF(at.x() - p.fontMetrics().horizontalAdvance(bar.label) / 2.0, at.y()), bar.label);
            }
        }
        p.restore();
    }

    // Scherzer focus: the point-resolution line where its first zero falls,
    // and the focus itself in the heading, so the current focus can be compared.
    QString heading;
    if (fMicroscope)
        heading = QStringLiteral("Defocus = %1 \u00c5").arg(double(fMicroscope->focus), 0, 'f', 0);
    if (fHasScherzer) {
        heading += QStringLiteral("    Scherzer focus = %1 \u00c5, point resolution %2 \u00c5")
                       .arg(fScherzerFocus, 0, 'f', 0)
                       .arg(1.0 / fScherzerZero, 0, 'f', 2);
        if (fScherzerZero < fCurve.shownGMax) {
            p.setPen(QPen(QColor(0, 140, 0), 2, Qt::DashLine));
            p.drawLine(f.ToPixel(fScherzerZero, -1), f.ToPixel(fScherzerZero, 1));
            p.setPen(QColor(0, 110, 0));
            p.drawText(f.ToPixel(fScherzerZero, 0.92) + QPointF(4, 0), QStringLiteral("Scherzer"));
        }
    } else if (fMicroscope && fMicroscope->cs3 == 0) {
        heading += QStringLiteral("    (no Scherzer focus: Cs = 0)");
    }
    if (!fProblem.isEmpty())
        heading = fProblem;
    p.setPen(Qt::black);
    p.drawText(QRectF(f.frame.left(), 4, f.frame.width(), f.frame.top() - 6), Qt::AlignLeft | Qt::AlignVCenter,
               heading);
}
