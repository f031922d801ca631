#pragma once
// The one-dimensional transfer-function plot: damped sin(chi) against g (1/A)
// with optional envelopes, zone-axis reflection bars and the Scherzer focus
// of the lens marked by the point-resolution line. Draws from the samples of
// the last CalculateCTF; the window owns the microscope it reads.
#include <QColor>
#include <QWidget>
#include <functional>
#include <vector>

#include "microscope/CTFCurve.h"

class TMicroscope;

// The reflection table all transfer-function windows share, and where it is
// filled from (the current simulation's zone; installed by that layer).
std::vector<TZoneReflection>& SharedZoneReflections();
using TZoneReflectionFiller = std::function<bool(std::vector<TZoneReflection>& table)>;
void SetZoneReflectionFiller(TZoneReflectionFiller filler);

class TCTFDrawingWidget : public QWidget {
    Q_OBJECT
public:
    explicit TCTFDrawingWidget(QWidget* parent = nullptr);

    void SetMicroscope(TMicroscope* microscope) { fMicroscope = microscope; }
    // Recomputes the samples; a microscope the curve cannot use keeps the old
    // curve and shows the reason instead.
    void CalculateCTF();
    const TCTFCurve& Curve() const { return fCurve; }
    const TCTFCurveOptions& Options() const { return fOptions; }
    int DrawMode() const { return fMode; }
    QColor GraphColor() const { return fColor; }
    bool UsesGrid() const { return fGrid; }
    bool DrawsEnvelope() const { return fEnvelope; }
    bool MarksReflections() const { return fMarkReflections; }
    bool LabelsReflections() const { return fLabelReflections; }
    const QString& Problem() const { return fProblem; }
    // The Scherzer marker of the last computation: valid and its values.
    bool HasScherzer() const { return fHasScherzer; }
    double ScherzerFocus() const { return fScherzerFocus; }
    double ScherzerZero() const { return fScherzerZero; }

public slots:
    void setUseGridOption(bool on);
    void setDrawDampingOption(bool on);
    void setMarkReflectionsOption(bool on);
    void setLabelReflectionsOption(bool on);
    void setDrawFilled(bool on);
    void setDrawLine(bool on);
    void setDrawFilledLine(bool on);
    void setGraphColor(const QColor& color);
    void setAutoScale(bool on);
    void setGMax(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TMicroscope* fMicroscope = nullptr;
    TCTFCurve fCurve;
    TCTFCurveOptions fOptions;
    QColor fColor = QColor::fromRgbF(0, 0, 140.0f / 255.0f, 1);
    int fMode = 0;  // 0 filled, 1 line, 2 filled + line
    bool fGrid = true, fEnvelope = false, fMarkReflections = false, fLabelReflections = false;
    QString fProblem;
    bool fHasScherzer = false;
    double fScherzerFocus = 0, fScherzerZero = 0;
};
