#pragma once
// What the two propagation windows share: the analysis of the trajectories
// (reconstruction/propagation/PropagationAnalysis.h), the trajectory plot,
// the common-point and analysis panels and their numbered commands. A
// command that runs long keeps the interface alive and can be stopped; while
// one runs every other command is refused, and closing the window stops the
// run and closes it when the run has returned.
#include <QPointer>
#include <QWidget>
#include <map>

#include "core/TListener.h"
#include "reconstruction/propagation/PropagationAnalysis.h"
#include "reconstruction/ui/propagation/TPropagatePeaksWidget.h"

class QAbstractButton;
class QBoxLayout;
class QLineEdit;

// Settings the next window of either kind starts from, for the life of the
// process (never saved): a propagation writes them back.
struct TPropagationRemembered {
    float startFocus = 0, endFocus = 20, focusStep = 1;
    int numSteps = 10;
    bool twoSided = true;
    float voltage = 300, sampling = 0.2f;
};
TPropagationRemembered& PropagationRemembered();

class TPropagationWindow : public QWidget, public TListener {
    Q_OBJECT
public:
    // Command numbers of the panels (shared by both windows).
    enum Command {
        kPropagateWave = 8,
        kFindPeaks = 11,
        kFitCircles = 21,
        kCreateHistogram = 22,
        kPlotFocusSeparations = 25,
        kFitCosines = 26,
        kFitCommonPointToCosines = 27,
        kFitCosinesToCommonPoint = 28,
        kShowOnlyFittedPeaks = 29,
        kClickToSet = 30,
        kSetToOneZero = 32,
        kFindCommonPoint = 33,
        kSetToEstimate = 34,
        kFitToCommonPoint = 35,
        kFitCenterCircle = 36,
        kFindFocusVariation = 37,
        kCreateFocusPlot = 38,
        kShowCommonPoint = 39,
        kShowCenterCircle = 40,
        kShowCentersOnly = 41,
        kShowDiagonals = 42,
        kSaveFittedData = 43,
        kLogProgress = 44,
        kShowCircles = 45,
        kUseClickedEstimate = 46,
        kShowInitialEstimates = 47,
    };

    explicit TPropagationWindow(QWidget* parent = nullptr);
    ~TPropagationWindow() override;

    const TPropagationAnalysis& Analysis() const { return fAnalysis; }
    TPropagatePeaksWidget* Plot() const { return fPlot; }
    // Whether the command may run now: the one rule of button, key and slot.
    bool CanCommand(int command) const;
    bool IsBusy() const { return fBusy; }
    // The control registered under the number, or null.
    QWidget* Control(int command) const;
    QString LastMessage() const { return fMessage; }
    TPropagationPoint ClickedPoint() const { return fClicked; }

public slots:
    // True when the window took the number (also when it refused to run it).
    bool handleCommand(int command);

protected:
    // The table from the window's own data; false with a message.
    virtual bool Propagate(QString* message) = 0;
    virtual bool CanPropagate() const = 0;
    // The focus series of the current table (offsets of the largest steps).
    virtual TFocusSeries CurrentSeries() const = 0;
    // The size and sampling of the wave, for the focus plate.
    virtual void PlateGeometry(int* width, int* height, float* sampling) const = 0;
    virtual bool RaisePlateByRange() const { return true; }
    // Extra commands of one window, each under its own rule (and refused
    // while busy); false when the number is not one of them.
    virtual bool HandleOwnCommand(int command) { (void)command; return false; }
    virtual void OwnControlsChanged() {}
    // A peak was picked in the plot.
    virtual void PeakPicked(int row) { (void)row; }

    // Panels: common point, analysis and results, added to the layout.
    void AddAnalysisPanels(QBoxLayout* layout);
    // The analysis panels below the column's own, the column scrolled at the
    // right of the window's layout.
    void FinishPanel(QBoxLayout* top, QWidget* panel, QBoxLayout* column);
    QAbstractButton* AddButton(QBoxLayout* layout, int command, const char* name, const char* text,
                               bool checkable = false);
    QAbstractButton* AddCheck(QBoxLayout* layout, int command, const char* name, const char* text, bool on);
    QLineEdit* AddField(QBoxLayout* layout, int command, const char* name, const char* label, const QString& text);
    void Register(int command, QWidget* control);
    // Runs the work with the busy guard, progress from the analysis and the
    // stop of a closing window.
    bool RunGuarded(const std::function<bool(QString*)>& work);
    void Fail(const QString& message);
    void UpdateControls();
    void ResultsChanged(); // the plot shows the analysis anew
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    float FieldNumber(int command, float fallback) const;

    TPropagationAnalysis fAnalysis;
    TPropagatePeaksWidget* fPlot = nullptr;
    TPropagationPlotOptions fOptions;
    TPropagationPoint fClicked;
    QString fMessage;
    bool fBusy = false;
    bool fStopRequested = false;
    bool fCloseWhenDone = false;

private:
    void ShowPoint(TPropagationPoint point);
    bool Flag(int command) const;
    void CommandDone(int command);
    void OnPointClicked(QPointF data);
    std::map<int, QPointer<QWidget>> fControls;
};
