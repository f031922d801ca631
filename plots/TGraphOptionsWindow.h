#pragma once
// The options window of a plot: shown ranges, grid, colour and opacity,
// graph style, markers and columns of the active curve, and the curve
// switcher. Works on the owner's TPlotData in place and tells the owner
// after every change.
#include <QDialog>
#include <functional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
struct TPlotData;

class TGraphOptionsWindow : public QDialog {
    Q_OBJECT
public:
    // changed: repaint the owner; setActive: the owner's SetActiveGraph.
    TGraphOptionsWindow(TPlotData* plot, std::function<void()> changed, std::function<void(int)> setActive,
                        QWidget* parent);

    int ActiveGraph() const { return fActiveGraph; }
    void SetActiveGraphField(int index) { fActiveGraph = index; }
    // Re-reads the ranges and the active curve's style into the controls.
    void UpdateFromPlot();
    // The owner chose another active curve itself (Shift and the pointer).
    void FollowActiveGraph(int index);

public slots:
    void setActiveGraph(int index);
    void xMinEdited(const QString& text);
    void xMaxEdited(const QString& text);
    void yMinEdited(const QString& text);
    void yMaxEdited(const QString& text);
    void drawGridChanged(bool checked);
    void opacityChanged(int value);
    void opacityEdited(const QString& text);
    void spotSizeEdited(const QString& text);
    void drawFilledChanged(bool checked);
    void columnSizeEdited(const QString& text);
    void centerColumns(bool checked);
    void drawColumns(bool checked);
    void drawFilled(bool checked);
    void chooseColor();

private:
    TPlotData* fPlot;
    std::function<void()> fChanged;
    std::function<void(int)> fSetActive;
    int fActiveGraph = 0;
    bool fReady = false;
    bool fFilling = false;
    QLineEdit *fXMin, *fXMax, *fYMin, *fYMax, *fOpacityValue, *fMarkerSize, *fColumnWidth;
    QCheckBox *fDrawGrid, *fFilledMarkers, *fCenter;
    QSlider* fOpacity;
    QPushButton* fColor;
    QGroupBox *fStyleGroup, *fMarkerGroup, *fFillGroup;
    QRadioButton *fStyleButtons[5], *fMarkerButtons[3], *fSolidFill, *fBarChart;
    QComboBox* fSwitch;

    void SetGraphStyle(int style);
    void SetMarkerStyle(int style);
    void EnableGroups(int graphStyle);
    void SetFocusOrder();
    void Changed();
    bool HasCurve() const;
};
