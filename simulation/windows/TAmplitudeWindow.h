#pragma once
// The Pendellösung window: amplitude or intensity (and optionally the
// unwrapped phase) of stored beams against thickness, one coloured curve
// per reflection, reflections switched on and off in a list, the values
// saved as a tab-separated text file. The window keeps its own copy of the
// data. Interface thread only.
#include "app/window/TWindow.h"
#include "core/ValueTypes.h"
#include "simulation/windows/AmplitudeSeries.h"

#include <QWidget>

class QListWidgetItem;
class QPainter;

class TAmplitudeWidget : public QWidget {
    Q_OBJECT
public:
    explicit TAmplitudeWidget(QWidget* parent = nullptr) : QWidget(parent) {}
    void SetData(const TAmplitudeSeries& series);
    const TAmplitudeSeries& Series() const { return fSeries; }
    bool IntensityMode() const { return fIntensity; }
    bool PhaseShown() const { return fPhase; }
    bool IsShown(int reflection) const { return fShown.at(size_t(reflection)); }
    double PlotAmplitudeMaximum() const { return fPlotAmplitudeMax; }
    double PlotPhaseMaximum() const { return fPlotPhaseMax; }
    QColor ColorOf(int reflection) const;

public slots:
    void setDrawIntensity(bool on);
    void setDrawAmplitude(bool on);
    void setDrawPhase(bool on);
    void reflectionClicked(QListWidgetItem* item);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void UpdateMaxima();
    TRGBAColor ColorOfRGBA(int reflection) const;
    // The upper (or only) plot, and the phase plot under it.
    void DrawAmplitudes(QPainter& p);
    void DrawPhases(QPainter& p);
    void DrawCurvesAndLegend(QPainter& p, bool phase, bool legend, float legendTop);
    TAmplitudeSeries fSeries;
    std::vector<float> fThickness, fValues; // x of every curve; y of the one being drawn
    std::vector<char> fShown;
    double fPlotAmplitudeMax = 0, fPlotPhaseMax = 0;
    bool fHasData = false;
    bool fIntensity = true;
    bool fPhase = false;
};

class TAmplitudeWindow : public TWindow {
    Q_OBJECT
public:
    explicit TAmplitudeWindow(const TAmplitudeSeries& series);
    TAmplitudeWidget* Plot() const { return fPlot; }

public slots:
    void File();

private:
    TAmplitudeWidget* fPlot = nullptr;
};
