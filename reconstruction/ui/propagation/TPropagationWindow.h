#pragma once
// What the two propagation windows share: the analysis of the trajectories
// (reconstruction/propagation/PropagationAnalysis.h), the trajectory plot,
// the common-point and analysis panels and their numbered commands. A
// command that runs long keeps the interface alive and can be stopped; while
// one runs every other command is refused, and closing the window stops the
// run and closes it when the run has returned. The panels sit in docks, the
// status bar shows the point under the cursor in the plot, and the status
// box the focus the propagation has reached ("Focus Shift = %.0f"). Both are
// document windows: the program's menus, and numbers the panels do not take
// go on to the document window's commands.
#include <QDockWidget>
#include <QPointer>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "app/window/TWindow.h"
#include "reconstruction/propagation/PropagationAnalysis.h"
#include "reconstruction/ui/propagation/TPropagatePeaksWidget.h"

class QAbstractButton;
class TProgressDialog;
class QBoxLayout;
class QLineEdit;

// Settings the next window of either kind starts from, for the life of the
// process (never saved): a propagation writes them back.
struct TPropagationRemembered {
    float startFocus = 0, endFocus = 20, focusStep = 1;
    int numSteps = 20;
    bool twoSided = false;
    float voltage = 300, sampling = 0.2f;
    int averageRadius = 0;
};
TPropagationRemembered& PropagationRemembered();

// Curves in a graph window titled so: one per row against x (the index when
// x is empty).
void ShowPropagationCurves(const QString& title, const std::vector<std::vector<float>>& rows,
                           const std::vector<float>& x);

class TPropagationWindow : public TWindow {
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
        // Registered only to be found by number.
        kAnalyzeGroup = 17,
        kCommonPointBox = 31,
    };
    // Each window's own numbers lie outside the panels' 8..47: the peak
    // window's below 17 (on numbers the panels leave free), the column
    // window's in 1..10 and from 50 up. A click sends the control's number
    // in its window's form, the command itself where the window has no
    // table of its own (the peak window).
    static constexpr int kUnregistered = -1;

    TPropagationWindow();
    ~TPropagationWindow() override;

    const TPropagationAnalysis& Analysis() const { return fAnalysis; }
    TPropagatePeaksWidget* Plot() const { return fPlot; }
    // Whether the command may run now: the one rule of button, key and slot.
    bool CanCommand(int command) const;
    bool IsBusy() const { return fBusy; }
    // The control registered under the number, or null.
    QWidget* Control(int command) const;
    // Numbers given to a second control (a programming slip the tests
    // catch): the later control replaced the earlier under that number.
    const std::vector<int>& CommandClashes() const { return fCommandClashes; }
    QString LastMessage() const { return fMessage; }
    TPropagationPoint ClickedPoint() const { return fClicked; }
    // The plot back at its full data window, unzoomed.
    void ResetView() override;
    // The panels cover the window's own object list, so a text annotation
    // added there could not be seen: Add Text Annotation is off.
    void on_actionEditMenuAboutToShow() override;

public slots:
    // True when the window took the number (also when it refused to run it);
    // a number without a command of the window goes to the document window's
    // commands. A click sends the number through clicked(int).
    bool handleCommand(int number) override;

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
    // The rule of a window's own command (not busy is checked before).
    virtual bool CanOwnCommand(int command) const { (void)command; return false; }
    virtual void OwnControlsChanged() {}
    // After a circle fit that succeeded.
    virtual void CirclesFitted() {}
    // The panel leads through one order of work: each command, once it has
    // run well, enables the commands that follow it and disables those it
    // has made pointless. A command also waits for the data it needs.
    struct TOrderStep {
        int command;
        std::vector<int> enable, disable;
    };
    virtual const std::vector<TOrderStep>& OrderOfWork() const = 0;
    // At opening: the commands the order of work holds back until their step.
    void StartOrderOfWork(const std::vector<int>& heldBack);
    // A peak was picked in the plot.
    virtual void PeakPicked(int row) { (void)row; }

    // Panels: common point added to layout, analysis to analysis, the
    // result commands to results.
    void AddAnalysisPanels(QBoxLayout* layout, QBoxLayout* analysis, QBoxLayout* results);
    // The panel in a dock of the name and title (empty: no title bar text),
    // scrolled when the dock is smaller than the panel.
    QDockWidget* DockPanel(QWidget* panel, const char* name, const QString& title, Qt::DockWidgetArea area,
                           Qt::DockWidgetAreas allowed, QDockWidget::DockWidgetFeatures features);
    // The radius of the field under the number, checked, kept by the window
    // and in the remembered values (the samples are taken at the peaks
    // themselves); false with a message.
    bool ReadAverageRadius(int command, QString* message);
    // "Plot All Peak Data": each peak's modulus and phase through focus.
    void PlotAllPeakData();
    // A wave reached during the propagation, to show while it runs.
    virtual void ShowPropagatedWave(const TImage& wave) { (void)wave; }
    // The propagation has ended (well or not): the window's own wave again.
    virtual void PropagationEnded() {}
    QAbstractButton* AddButton(QBoxLayout* layout, int command, const char* name, const char* text,
                               bool checkable = false);
    // A checkable tool button: pressed while its command runs.
    QAbstractButton* AddToolButton(QBoxLayout* layout, int command, const char* name, const char* text);
    QAbstractButton* AddCheck(QBoxLayout* layout, int command, const char* name, const char* text, bool on);
    QLineEdit* AddField(QBoxLayout* layout, int command, const char* name, const char* label, const QString& text);
    // The control found by the command; a click sends the number (the
    // command when number is kUnregistered). A number that only finds its
    // control (sends false) is not taken by handleCommand.
    void Register(int command, QWidget* control, int number = kUnregistered, bool sends = true);
    // Runs the work with the busy guard, progress from the analysis and the
    // stop of a closing window.
    // With a title, a progress window with Stop shows while the work runs.
    bool RunGuarded(const std::function<bool(QString*)>& work, const char* progressTitle = nullptr);
    void Fail(const QString& message);
    void UpdateControls();
    void ResultsChanged(); // the plot shows the analysis anew
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Click to Set is no longer armed: the plot and the button agree.
    void DisarmClickToSet();
    float FieldNumber(int command, float fallback) const;
    QString FieldText(int command) const; // empty when the control is no edit

    TPropagationAnalysis fAnalysis;
    int fAverageRadius = 0;
    TPropagatePeaksWidget* fPlot = nullptr;
    TPropagationPlotOptions fOptions;
    TPropagationPoint fClicked;
    QString fMessage;
    bool fBusy = false;
    bool fStopRequested = false;
    bool fCloseWhenDone = false;
    TProgressDialog* fProgress = nullptr; // while a titled run goes

private:
    // True when the command ran well (its step of the order of work follows).
    bool RunCommand(int command);
    void FollowOrder(int command);
    void ShowPoint(TPropagationPoint point);
    bool Flag(int command) const;
    void CommandDone(int command);
    void OnPointClicked(QPointF data);
    std::map<int, QPointer<QWidget>> fControls;
    std::map<int, int> fNumbers; // a click's number -> its command (-1: none)
    int fRunning = kUnregistered; // the command now running
    std::set<int> fHeldBack; // disabled by the order of work
    std::vector<int> fCommandClashes;
};
