/*
 * Turns the controls of a propagation window into commands on its analysis and shows the results
 * in a plot. Register ties a control to a command and to the number its click sends; handleCommand
 * looks that number up, asks CanCommand and runs RunCommand. Calculations go through RunGuarded,
 * which holds commands back while it runs and deals with progress, stopping and messages. A
 * command is open when the order of work no longer holds it in fHeldBack and fAnalysis has the
 * data it needs. ResultsChanged then passes the check boxes on to the plot and refreshes the
 * controls. Derived windows supply the propagation itself and their own commands.
 */
#include "reconstruction/ui/propagation/TPropagationWindow.h"

#include "core/Alerts.h"
#include "core/StopFlag.h"
#include "core/ui/ProgressDialogs.h"
#include "core/ui/SaveFileDialog.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "app/floating/InfoWindow.h"
#include "plots/TGraphWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QFont>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <memory>

// Each row becomes one curve. The first row sets the number of points, and the other rows, as well
// as x when it is not empty, must hold at least as many values because they are read without a
// check. With an empty x the points are drawn against their index 0, 1, 2 and so on.
void ShowPropagationCurves(const QString& title, const std::vector<std::vector<float>>& rows, const std::vector<float>& x)
{
    if (rows.empty() || rows[0].empty())
        return;
    const int n = int(rows[0].size()), m = int(rows.size());
    TArray xs(n, m, TArray::kReal), ys(n, m, TArray::kReal);
    for (int p = 0; p < m; ++p)
        for (int i = 0; i < n; ++i) {
            *xs.At(i, p) = x.empty() ? float(i) : x[std::size_t(i)];
            *ys.At(i, p) = rows[std::size_t(p)][std::size_t(i)];
        }
    auto* window = new TGraphWindow(title, xs, ys);
    window->show();
}

// One object, made at the first call, serves every window for the rest of the program, so a value
// written through one window is what the next reader gets.
TPropagationRemembered& PropagationRemembered()
{
    static TPropagationRemembered remembered;
    return remembered;
}

TPropagationWindow::TPropagationWindow()
{
    fPlot = new TPropagatePeaksWidget(this);
    fPlot->SetAnalysis(&fAnalysis);
    connect(fPlot, &TPropagatePeaksWidget::pointClicked, this, &TPropagationWindow::OnPointClicked);
    // The window listens to its own signal: the registered buttons emit clicked with their number,
    // and that one route leads to handleCommand.
    connect(this, &TPropagationWindow::clicked, this, &TPropagationWindow::handleCommand);
    connect(fPlot, &TPropagatePeaksWidget::peakPicked, this, [this](int row) { PeakPicked(row); });
    statusBar()->setObjectName(QStringLiteral("statusbar"));
    connect(fPlot, &TPropagatePeaksWidget::mouseOver, this, [this](QPointF p) {
        statusBar()->showMessage(QString::asprintf("Re = %.4f , Im = %.4f", p.x(), p.y()));
        ShowGraphPointInfo(float(p.x()), float(p.y()));
    });
    // The status field is looked up by name at each step and may be absent; the wave is still
    // shown then.
    fAnalysis.stepDone = [this](float focus, const TImage& wave) {
        ShowPropagatedWave(wave);
        if (auto* status = findChild<QLineEdit*>(QStringLiteral("status")))
            status->setText(QString::asprintf("Focus Shift = %.0f", double(focus)));
    };
    fAnalysis.log = [](const QString& text) { AppendToLog(text); };
    fAnalysis.settings.logProgress = true;
    // The return value tells the analysis whether to go on. A negative percentage leaves the bar
    // as it is but still lets events through.
    fAnalysis.progress = [this](int percent) {
        if (fProgress && percent >= 0)
            fProgress->SetProgress(float(percent), "", 0.0);
        // Events are handled in the middle of a calculation, so clicks and a close request can
        // arrive here; fBusy is what keeps them from starting a second run or closing the window
        // under the first.
        QCoreApplication::processEvents();
        // The global stop flag counts only while a progress dialog is up; a run without one is
        // ended by fStopRequested, which closeEvent sets.
        return !fStopRequested && !(fProgress && gStopCalculation);
    };
}

// These two callbacks capture the window, so they are cleared before its members are destroyed.
// The log callback captures nothing and can stay.
TPropagationWindow::~TPropagationWindow()
{
    fAnalysis.progress = nullptr;
    fAnalysis.stepDone = nullptr;
}

void TPropagationWindow::ResetView() { fPlot->ResetView(); }

// The command is the key for looking up the control; the number is what a click sends, and equals
// the command unless another is given. With sends false the number is known but leads to no
// command, so handleCommand returns false for it unless a derived window takes it.
void TPropagationWindow::Register(int command, QWidget* control, int number, bool sends)
{
    if (command == kUnregistered)
        return;
    if (number == kUnregistered)
        number = command;
    // A command or number used twice is noted here, not refused: the later registration replaces
    // the earlier one in the maps below.
    if (fControls.count(command) || fNumbers.count(number))
        fCommandClashes.push_back(fControls.count(command) ? command : number);
    fControls[command] = control;
    fNumbers[number] = sends ? command : kUnregistered;
    // Fields and group boxes are registered for lookup alone; buttons, check boxes among them, are
    // what send a number.
    if (auto* button = qobject_cast<QAbstractButton*>(control))
        connect(button, &QAbstractButton::clicked, this, [this, number] { emit clicked(number); });
}

QWidget* TPropagationWindow::Control(int command) const
{
    const auto it = fControls.find(command);
    return it == fControls.end() ? nullptr : it->second.data();
}

QAbstractButton* TPropagationWindow::AddButton(QBoxLayout* layout, int command, const char* name, const char* text,
                                               bool checkable)
{
    auto* b = new QPushButton(QString::fromUtf8(text), this);
    b->setObjectName(QLatin1String(name));
    b->setCheckable(checkable);
    layout->addWidget(b);
    Register(command, b);
    return b;
}

QAbstractButton* TPropagationWindow::AddToolButton(QBoxLayout* layout, int command, const char* name,
                                                   const char* text)
{
    auto* b = new QToolButton(this);
    b->setText(QString::fromUtf8(text));
    b->setObjectName(QLatin1String(name));
    b->setCheckable(true);
    layout->addWidget(b);
    Register(command, b);
    return b;
}

QAbstractButton* TPropagationWindow::AddCheck(QBoxLayout* layout, int command, const char* name, const char* text,
                                              bool on)
{
    auto* b = new QCheckBox(QString::fromUtf8(text), this);
    b->setObjectName(QLatin1String(name));
    b->setChecked(on);
    layout->addWidget(b);
    Register(command, b);
    return b;
}

QLineEdit* TPropagationWindow::AddField(QBoxLayout* layout, int command, const char* name, const char* label,
                                        const QString& text)
{
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QString::fromUtf8(label), this));
    auto* e = new QLineEdit(text, this);
    e->setObjectName(QLatin1String(name));
    e->setMaximumWidth(80);
    row->addWidget(e);
    layout->addLayout(row);
    Register(command, e);
    return e;
}

// Spaces around the number are ignored, so " 12.5 " gives 12.5. Empty text, text such as "abc" or
// "1,5", and a command without a field give the fallback.
float TPropagationWindow::FieldNumber(int command, float fallback) const
{
    bool ok = false;
    const float v = FieldText(command).trimmed().toFloat(&ok);
    return ok ? v : fallback;
}

QString TPropagationWindow::FieldText(int command) const
{
    auto* e = qobject_cast<QLineEdit*>(Control(command));
    return e ? e->text() : QString();
}

// Fills three layouts that the caller chooses: the common point group goes into the first, the
// analysis group into the second and the result commands into r. The direction of r decides how
// the paired buttons are stacked.
void TPropagationWindow::AddAnalysisPanels(QBoxLayout* layout, QBoxLayout* analysis, QBoxLayout* r)
{
    auto* common = new QGroupBox(QStringLiteral("Common Point Determination"), this);
    common->setObjectName(QStringLiteral("groupBox_5"));
    auto* c = new QVBoxLayout(common);
    auto* clickRow = new QHBoxLayout;
    AddButton(clickRow, kClickToSet, "setCommonPoint", "Click to Set", true);
    AddButton(clickRow, kSetToOneZero, "setToOneZero", "Set to 1,0");
    AddButton(clickRow, kSetToEstimate, "setToEstimate", "Set To Estimate");
    c->addLayout(clickRow);
    AddCheck(c, kUseClickedEstimate, "useClickedEstimate", "Use Clicked Estimate", false);
    AddCheck(c, kShowInitialEstimates, "showInitialEstimates", "Show Initial Estimates", false);
    auto* box = new QLineEdit(this);
    box->setObjectName(QStringLiteral("commonPoint"));
    box->setReadOnly(true);
    c->addWidget(box);
    // Registered so that ShowPoint can find the box by command; it is read-only and shows a point
    // without being a way to enter one.
    Register(kCommonPointBox, box);
    layout->addWidget(common);

    auto* analyze = new QGroupBox(QStringLiteral("Analyze Wave at Peak Positions"), this);
    analyze->setObjectName(QStringLiteral("analyzeWave"));
    // The commands in one column, the display flags in a second.
    auto* a = new QHBoxLayout(analyze);
    auto* commands = new QVBoxLayout;
    auto* flags = new QVBoxLayout;
    flags->setSpacing(0);
    a->addLayout(commands);
    a->addLayout(flags);
    AddButton(commands, kFitCircles, "fitCircles", "Fit Circles");
    AddButton(commands, kFindCommonPoint, "findCommonPoint", "Find Common Point");
    AddButton(commands, kFitToCommonPoint, "fitToCommonPoint2", "Fit To Common Point", true);
    AddButton(commands, kFitCenterCircle, "fitCenterCircle", "Fit Center Circle");
    commands->addStretch(1);
    AddCheck(flags, kLogProgress, "logProgress", "Log Progress", true);
    AddCheck(flags, kShowCircles, "showCircles", "Show Circles", true);
    AddCheck(flags, kShowCommonPoint, "showCommonPoint", "Show Common Point", true);
    AddCheck(flags, kShowCenterCircle, "showCenterCircle", "Show Center Circle", false);
    AddCheck(flags, kShowCentersOnly, "showCentersOnly", "Show Centers Only", false);
    AddCheck(flags, kShowDiagonals, "showDiagonals", "Show Diagonals", true);
    analysis->addWidget(analyze);
    // The whole group is registered so that UpdateControls can switch it as a unit while there is
    // no table.
    Register(kAnalyzeGroup, analyze);

    // Result commands in pairs, as rows.
    const auto pair = [&](auto first, auto second) {
        // Side by side in a column of rows, one above the other in a row.
        QBoxLayout* row = r->direction() == QBoxLayout::LeftToRight ? static_cast<QBoxLayout*>(new QVBoxLayout)
                                                                     : new QHBoxLayout;
        first(row);
        second(row);
        r->addLayout(row);
    };
    AddButton(r, kCreateHistogram, "createHistogram", "Create Histogram of Circle Radii");
    // The two refits and the fit through the common point above show
    // pressed while they run.
    pair([&](QBoxLayout* l) { AddButton(l, kPlotFocusSeparations, "plotFocusSeparations", "Plot Focus Separations"); },
         [&](QBoxLayout* l) { AddButton(l, kFitCosines, "fitCosines", "Fit Cosines", true); });
    pair([&](QBoxLayout* l) { AddButton(l, kFitCommonPointToCosines, "fitCommonPoint", "Fit Comm. Pt to cosines"); },
         [&](QBoxLayout* l) {
             AddButton(l, kFitCosinesToCommonPoint, "fitToCommonPoint", "Fit  cos Peaks to Comm. Pt", true);
         });
    AddCheck(r, kShowOnlyFittedPeaks, "showOnlyFittedPeaks", "Show Only Cosine Fitted Peaks", false);
    AddButton(r, kFindFocusVariation, "findFocusVariation", "Find Focus Variation");
    pair([&](QBoxLayout* l) { AddButton(l, kCreateFocusPlot, "createFocusPlot", "Create Focus Plot"); },
         [&](QBoxLayout* l) { AddButton(l, kSaveFittedData, "saveFittedData", "Save Fitted Data..."); });
}

QDockWidget* TPropagationWindow::DockPanel(QWidget* panel, const char* name, const QString& title,
                                           Qt::DockWidgetArea area, Qt::DockWidgetAreas allowed,
                                           QDockWidget::DockWidgetFeatures features)
{
    auto* dock = new QDockWidget(title, this);
    dock->setObjectName(QLatin1String(name));
    dock->setAllowedAreas(allowed);
    dock->setFeatures(features);
    // The panels' controls are set in 9 points, as the forms were laid out.
    QFont small = panel->font();
    small.setPointSize(9);
    panel->setFont(small);
    // The scroll area takes over the panel and the dock the scroll area, so the panel is destroyed
    // with the dock. A panel larger than the dock can be scrolled.
    auto* scroll = new QScrollArea(dock);
    scroll->setWidget(panel);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    dock->setWidget(scroll);
    addDockWidget(area, dock);
    return dock;
}

// A command with no control, or one whose control is not a button, counts as off, so windows that
// leave a check box out need no special case.
bool TPropagationWindow::Flag(int command) const
{
    auto* b = qobject_cast<QAbstractButton*>(Control(command));
    return b && b->isChecked();
}

// Used both to enable the controls and to refuse a command in handleCommand, so a number that
// arrives by another way than its button meets the same rules.
bool TPropagationWindow::CanCommand(int command) const
{
    if (fBusy || fHeldBack.count(command))
        return false;
    // What the order of work allows still waits for the data it needs.
    const TPropagationAnalysis& a = fAnalysis;
    const int m = a.PeakCount();
    // Results count as present when there is one for each peak. Without m > 0 an empty analysis
    // would pass, since 0 equals 0.
    const bool circles = a.Circles().size() == std::size_t(m) && m > 0;
    const bool common = a.CommonPoint().IsSet();
    const bool cosines = a.CosineFitPoints().size() == std::size_t(m) && m > 0;
    switch (command) {
    case kPropagateWave:
        return CanPropagate();
    case kFindPeaks:
        return true;
    case kFitCircles:
        return a.HasTable();
    case kSetToOneZero:
    case kClickToSet:
        return true; // a point for the common-point search may be set before there is data
    case kCreateHistogram:
    case kFindCommonPoint:
        return circles;
    case kFitCenterCircle:
        // Three points are needed to fix a circle, so with two peaks this stays disabled even when
        // both have their circles.
        return circles && m >= 3;
    case kPlotFocusSeparations:
        // A separation lies between two focus values, so a table with a single one has nothing to
        // plot.
        return a.HasTable() && a.FocusValueCount() >= 2;
    case kFitCosines:
    case kFitCommonPointToCosines:
        return circles && a.LargestSteps().size() == std::size_t(m);
    case kFitCosinesToCommonPoint:
        return circles && cosines && common;
    case kSetToEstimate:
        return a.HasTable() && fClicked.IsSet();
    case kFitToCommonPoint:
    case kFindFocusVariation:
        return circles && common;
    case kCreateFocusPlot:
        return a.FocusOffsets().size() == std::size_t(m) && m > 0;
    case kSaveFittedData:
        return a.OffsetsFromFocusVariation() && a.Intersections().size() == std::size_t(m) && m > 0;
    case kShowCenterCircle:
    case kShowCentersOnly:
        return a.HasCenterCircle();
    case kShowCommonPoint:
    case kShowOnlyFittedPeaks:
    case kShowDiagonals:
    case kLogProgress:
    case kShowCircles:
    case kUseClickedEstimate:
    case kShowInitialEstimates:
        return true;
    // Commands not listed above belong to the derived window, which decides for itself.
    default:
        return CanOwnCommand(command);
    }
}

// Replaces the whole set, so whatever earlier commands had released or held is forgotten.
void TPropagationWindow::StartOrderOfWork(const std::vector<int>& heldBack)
{
    fHeldBack = std::set<int>(heldBack.begin(), heldBack.end());
}

// Releases are applied before holds, so a command named in both lists of a step ends up held back.
// A released command still has to pass the data checks in CanCommand.
void TPropagationWindow::FollowOrder(int command)
{
    for (const TOrderStep& step : OrderOfWork())
        if (step.command == command) {
            for (int c : step.enable)
                fHeldBack.erase(c);
            for (int c : step.disable)
                fHeldBack.insert(c);
        }
}

void TPropagationWindow::UpdateControls()
{
    for (const auto& [command, control] : fControls) {
        if (!control || qobject_cast<QLineEdit*>(control) || command == kAnalyzeGroup)
            continue;
        if (qobject_cast<QAbstractButton*>(control))
            control->setEnabled(CanCommand(command));
    }
    // Disabling a group disables all it contains. During a run it stays enabled even without a
    // table, while the buttons inside are switched off one by one because CanCommand refuses
    // everything when busy.
    if (QWidget* group = Control(kAnalyzeGroup))
        group->setEnabled(fAnalysis.HasTable() || fBusy);
    OwnControlsChanged();
}

// Brings the plot and the controls in line with the analysis and the check boxes. Call it after
// changing either, since the display flags reach the plot through here.
void TPropagationWindow::ResultsChanged()
{
    // Must come before the flags are read below: otherwise the plot would be asked to show a
    // center circle that no longer exists. setChecked emits no clicked signal, so no command is
    // started.
    if (!fAnalysis.HasCenterCircle())
        for (int c : {kShowCenterCircle, kShowCentersOnly})
            if (auto* b = qobject_cast<QAbstractButton*>(Control(c)))
                b->setChecked(false);
    fOptions.showCircles = Flag(kShowCircles);
    fOptions.showCommonPoint = Flag(kShowCommonPoint);
    fOptions.showCenterCircle = Flag(kShowCenterCircle);
    fOptions.showCentersOnly = Flag(kShowCentersOnly);
    fOptions.showDiagonals = Flag(kShowDiagonals);
    fOptions.showInitialEstimates = Flag(kShowInitialEstimates);
    fOptions.showOnlyFittedPeaks = Flag(kShowOnlyFittedPeaks);
    fOptions.useClickedEstimate = Flag(kUseClickedEstimate);
    fAnalysis.settings.logProgress = Flag(kLogProgress);
    fPlot->SetOptions(fOptions);
    fPlot->SetClickedPoint(fClicked);
    UpdateControls();
}

void TPropagationWindow::Fail(const QString& message)
{
    fMessage = message;
    ShowAlert(message);
}

// An unset point empties the box; the point 1, 0 reads "xc = 1.000 , yc = 0.000".
void TPropagationWindow::ShowPoint(TPropagationPoint point)
{
    if (auto* box = qobject_cast<QLineEdit*>(Control(kCommonPointBox)))
        box->setText(point.IsSet() ? QString::asprintf("xc = %.3f , yc = %.3f", point.x, point.y) : QString());
}

// Keeps the clicked point as an estimate and leaves the analysis's common point alone; Set To
// Estimate or Find Common Point makes use of it later. This also completes an armed Click to Set,
// so its button is released.
void TPropagationWindow::OnPointClicked(QPointF data)
{
    fClicked = {data.x(), data.y()};
    for (int c : {kUseClickedEstimate, kShowInitialEstimates})
        if (auto* b = qobject_cast<QAbstractButton*>(Control(c)))
            b->setChecked(true);
    if (auto* b = qobject_cast<QAbstractButton*>(Control(kClickToSet)))
        b->setChecked(false);
    fHeldBack.erase(kSetToEstimate);
    ShowPoint(fClicked);
    ResultsChanged();
}

// Runs one calculation at a time and returns what work returned, or false at once, without a
// message, if another is going. work fills the message: after a failure it is shown as an alert,
// after a success it goes to the log if not empty. Without a title no progress dialog appears.
bool TPropagationWindow::RunGuarded(const std::function<bool(QString*)>& work, const char* progressTitle)
{
    if (fBusy)
        return false;
    // A focused button is disabled while the run goes: the focus would move
    // on to a control further down and the panel scroll to it. The plot
    // takes the focus instead.
    if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused) &&
                                                        qobject_cast<QAbstractButton*>(focused))
        fPlot->setFocus(Qt::OtherFocusReason);
    // Has to be set before UpdateControls, which disables the buttons by asking CanCommand, and
    // that looks at this flag.
    fBusy = true;
    fStopRequested = false;
    UpdateControls();
    // Long work shows how far it got; its Stop ends the work at the next step.
    std::unique_ptr<TProgressDialog> progress;
    const bool wasActive = isActiveWindow();
    if (progressTitle) {
        progress = std::make_unique<TProgressDialog>(this);
        progress->setObjectName(QStringLiteral("propagationProgress"));
        progress->SetTitle(QString::fromUtf8(progressTitle));
        progress->setAttribute(Qt::WA_ShowWithoutActivating);
        progress->show();
        progress->SetProgress(0.0f, "", 0.0);
    }
    // The progress callback reads this pointer while work runs. It is cleared before the dialog is
    // destroyed, so that the callback cannot reach a dead dialog.
    fProgress = progress.get();
    QString message;
    const bool ok = work(&message);
    fProgress = nullptr;
    if (progress) {
        progress.reset();
        // The window active before keeps the focus it had, so that the panel
        // does not move to whatever control would take it next.
        if (wasActive && QApplication::activeWindow() != this)
            QApplication::setActiveWindow(this);
    }
    // Cleared after the run, or a Stop pressed in this one would end the next at its first check.
    gStopCalculation = false;
    fBusy = false;
    fStopRequested = false;
    // fBusy is already false here, so closeEvent lets this close through instead of putting it off
    // again. No alert is shown for a run that was cut short this way.
    if (fCloseWhenDone) {
        // Closed during the run: the results are not wanted.
        close();
        return ok;
    }
    if (!ok)
        Fail(message);
    else if (!message.isEmpty())
        AppendLineToLog(message);
    ResultsChanged();
    return ok;
}

// Returns true when the number was dealt with, which includes a command refused by CanCommand. The
// derived window is asked first, even for numbers that were not registered here; what nobody knows
// goes to the base window.
bool TPropagationWindow::handleCommand(int number)
{
    const auto known = fNumbers.find(number);
    const int command = known == fNumbers.end() ? kUnregistered : known->second;
    if (HandleOwnCommand(command)) {
        ResultsChanged();
        return true;
    }
    if (known == fNumbers.end())
        return TWindow::handleCommand(number);
    if (command == kUnregistered || !Control(command))
        return false;
    // A checkable command button shows pressed while its command runs (Click
    // to Set while it is armed): the click pressed it, the end releases it.
    auto* pressed = qobject_cast<QAbstractButton*>(Control(command));
    // Check boxes and radio buttons keep the state the user gave them, and plain buttons have
    // none, so neither is pressed or released below.
    if (pressed && (!pressed->isCheckable() || qobject_cast<QCheckBox*>(pressed) || qobject_cast<QRadioButton*>(pressed)))
        pressed = nullptr;
    if (!CanCommand(command)) {
        // The click has already toggled the button although the command is refused. It is released
        // again, except that Click to Set follows the plot's armed state and the button of the
        // command now running stays pressed.
        if (pressed && command != fRunning)
            pressed->setChecked(command == kClickToSet && fPlot->ClickToSetArmed());
        UpdateControls();
        return true;
    }
    if (pressed)
        pressed->setChecked(true);
    // Events are handled while a command runs, so another may pass through here before it ends;
    // the outer command is put back afterwards.
    const int outer = fRunning;
    fRunning = command;
    // A command that failed or was cancelled leaves the order of work where it was, so the steps
    // after it are not released.
    if (RunCommand(command))
        FollowOrder(command);
    fRunning = outer;
    // Click to Set is only armed at this point. Its button stays pressed until a point is clicked
    // or it is disarmed.
    if (pressed && command != kClickToSet)
        pressed->setChecked(false);
    ResultsChanged();
    return true;
}

// Returns true when the command was carried out, which lets handleCommand move the order of work
// on. A false covers failure, a stopped run and a cancelled file dialog.
bool TPropagationWindow::RunCommand(int command)
{
    TPropagationAnalysis& a = fAnalysis;
    const auto check = [this](int c, bool on) {
        if (auto* b = qobject_cast<QAbstractButton*>(Control(c)))
            b->setChecked(on);
    };
    switch (command) {
    case kPropagateWave: {
        if (auto* status = findChild<QLineEdit*>(QStringLiteral("status")))
            status->setText(QStringLiteral("Focus Shift = 0"));
        if (!RunGuarded(
                [this](QString* m) {
                    const bool ok = Propagate(m);
                    // Called whether the propagation worked or not, so a derived window can put
                    // away what it showed during the run.
                    PropagationEnded();
                    return ok;
                },
                "Propagating the Wavefunction"))
            return false;
        // The focus reached is no longer shown once the table is done.
        if (auto* status = findChild<QLineEdit*>(QStringLiteral("status")))
            status->setText(QStringLiteral("-"));
        // The clicked point and the center circle flags belong to the curves of the previous wave,
        // so they are reset with the new table.
        fClicked = {};
        ShowPoint({});
        for (int c : {kShowCenterCircle, kShowCentersOnly})
            check(c, false);
        float window[4];
        a.PlotWindow(window);
        fPlot->SetHighlightedRow(-1);
        fPlot->SetDataWindow(window);
        // The box is looked up by name because not every window has to have one; without it the
        // curves are not drawn.
        if (auto* all = findChild<QCheckBox*>(QStringLiteral("plotPeakData")); all && all->isChecked())
            PlotAllPeakData();
        return true;
    }
    case kFitCircles:
        fClicked = {};
        ShowPoint({});
        if (!RunGuarded([&a](QString* m) { return a.FitCircles(m); }, "Fitting Circles"))
            return false;
        CirclesFitted();
        return true;
    case kCreateHistogram: {
        if (a.PeakCount() <= 5)
            ShowAlert(QStringLiteral("Number of peaks must be greater than 5"));
        std::vector<float> x, counts;
        QString message;
        if (!a.RadiiHistogram(&x, &counts, &message)) {
            Fail(message);
            return false;
        }
        ShowPropagationCurves(QStringLiteral("Histogram of Radii"), {counts}, x);
        return true;
    }
    case kPlotFocusSeparations:
        if (!RunGuarded([this, &a](QString* m) { return a.PlotFocusSeparations(CurrentSeries(), m); }))
            return false;
        ShowPropagationCurves(QStringLiteral("Propagated Peak Separations vs focus"), a.FocusSeparations(), {});
        return true;
    case kFitCosines:
        return RunGuarded([&a](QString* m) { return a.FitCosines(m); });
    case kFitCommonPointToCosines:
        return RunGuarded([&a](QString* m) { return a.CommonPointFromLargestSteps(m); });
    case kFindCommonPoint: {
        // The box and the Alt key are read once, before the run, because events handled during it
        // could change them. Holding Alt asks for the pairwise search.
        const bool clicked = Flag(kUseClickedEstimate);
        if (clicked && !fClicked.IsSet()) {
            Fail(QStringLiteral("Estimated Common Point Has Not Been Set"));
            return false;
        }
        const bool pairwise = QGuiApplication::keyboardModifiers() & Qt::AltModifier;
        if (!RunGuarded([&, clicked, pairwise](QString* m) {
                return a.FindCommonPoint(clicked ? fClicked : TPropagationPoint(), pairwise, m);
            }))
            return false;
        ShowPoint(a.CommonPoint());
        return true;
    }
    case kFitCosinesToCommonPoint:
        return RunGuarded([&a](QString* m) { return a.FitToCommonPoint(m); });
    case kClickToSet:
        // This only arms the plot and counts as done; the point itself comes later through
        // OnPointClicked.
        fPlot->ArmClickToSet(true);
        check(kClickToSet, true);
        return true;
    case kSetToOneZero:
        // Unlike a click in the plot, this also becomes the analysis's common point at once, with
        // no need for Set To Estimate.
        fClicked = {1.0, 0.0};
        a.SetCommonPoint(fClicked);
        for (int c : {kUseClickedEstimate, kShowInitialEstimates})
            check(c, true);
        ShowPoint(fClicked);
        return true;
    case kSetToEstimate:
        a.SetCommonPoint(fClicked);
        ShowPoint(fClicked);
        return true;
    case kFitToCommonPoint:
        if (!RunGuarded([&a](QString* m) { return a.FitToCommonPoint2(m); }, "Fitting Circles to Common Point"))
            return false;
        fClicked = {};
        for (int c : {kUseClickedEstimate, kShowCenterCircle, kShowCentersOnly})
            check(c, false);
        return true;
    case kFitCenterCircle:
        if (!RunGuarded([&a](QString* m) { return a.FitCenterCircle(m); }))
            return false;
        check(kShowCenterCircle, true);
        check(kShowCentersOnly, false);
        return true;
    case kFindFocusVariation: {
        // Logging is forced on for this search whatever the box says. The old value is put back
        // before the result is tested, so a failed run restores it too.
        const bool logged = a.settings.logProgress;
        a.settings.logProgress = true;
        const bool ok = RunGuarded([&a](QString* m) { return a.FindFocusVariation(m); });
        a.settings.logProgress = logged;
        if (!ok)
            return false;
        check(kShowDiagonals, true);
        check(kShowCentersOnly, false);
        return true;
    }
    case kCreateFocusPlot: {
        int w = 0, h = 0;
        float sampling = 0;
        PlateGeometry(&w, &h, &sampling);
        QString message;
        std::unique_ptr<TImage> plate = a.CreateFocusPlot(w, h, sampling, RaisePlateByRange(), &message);
        if (!plate) {
            Fail(message);
            return false;
        }
        // The image is released from the pointer because it has to outlive this command once it is
        // displayed.
        plate.release()->Display();
        return true;
    }
    case kSaveFittedData: {
        QString path, message;
        // A cancelled dialog gives no alert; returning false keeps the order of work unchanged.
        if (!AskSaveFileName("Save Fitted Data to:", "FocusPropagationData.txt", &path, 'TEXT'))
            return false;
        if (!a.SaveFittedData(path, &message)) {
            Fail(message);
            return false;
        }
        return true;
    }
    case kShowCentersOnly:
        // Diagonals are switched off when the centers alone are shown. Switching the box off again
        // does not bring them back.
        if (Flag(kShowCentersOnly))
            check(kShowDiagonals, false);
        return true;
    case kUseClickedEstimate:
        // Set To Estimate follows the box: it takes the clicked point.
        if (Flag(kUseClickedEstimate))
            fHeldBack.erase(kSetToEstimate);
        else
            fHeldBack.insert(kSetToEstimate);
        // With the box off, the display goes back to the point the analysis found, while fClicked
        // is kept for when it is ticked again.
        ShowPoint(Flag(kUseClickedEstimate) ? fClicked : a.FoundPoint());
        return true;
    // Plain display flags need nothing here: handleCommand calls ResultsChanged afterwards, which
    // reads them.
    default:
        return true;
    }
}

// Checks the field and, when it is valid, keeps the radius for this window and in the remembered
// settings. On failure both keep their old value and message, which must not be null, says why.
bool TPropagationWindow::ReadAverageRadius(int command, QString* message)
{
    const float radius = FieldNumber(command, NAN);
    // Written as a negated range so that NaN, the fallback for unreadable text, is refused too.
    // "3" passes, "-1" falls outside the range, and "2.5" fails because its floor is 2. The upper
    // limit keeps the conversion to int in range.
    if (!(radius >= 0 && radius <= 1e6f) || radius != std::floor(radius)) {
        *message = QStringLiteral("The radius to average peak values must be a whole number of 0 or more");
        return false;
    }
    fAverageRadius = int(radius);
    PropagationRemembered().averageRadius = int(radius);
    return true;
}

void TPropagationWindow::PlotAllPeakData()
{
    // Every peak's modulus and phase through focus, one curve per peak.
    const TPropagationAnalysis& a = fAnalysis;
    const int m = a.PeakCount(), n = a.FocusValueCount();
    // The focus axis is taken from the current series, not from the table, so it fits only while
    // that series is the one the table was sampled with.
    const TFocusSeries series = CurrentSeries();
    std::vector<std::vector<float>> modulus(static_cast<std::size_t>(m)), phase(static_cast<std::size_t>(m));
    std::vector<float> focus;
    for (int j = 0; j < n; ++j)
        focus.push_back(series.Focus(j));
    for (int p = 0; p < m; ++p)
        for (int j = 0; j < n; ++j) {
            modulus[std::size_t(p)].push_back(std::abs(a.Sample(p, j)));
            // The phase is in radians between -pi and pi and is not unwrapped, so a curve that
            // passes pi jumps by 2 pi.
            phase[std::size_t(p)].push_back(std::arg(a.Sample(p, j)));
        }
    ShowPropagationCurves(QStringLiteral("Peak Modulus vs Focus"), modulus, focus);
    ShowPropagationCurves(QStringLiteral("Peak Phase vs Focus"), phase, focus);
}

// During a run the calculation is still on the call stack and uses this window, so the close is
// put off; RunGuarded calls close() again when the work has returned.
void TPropagationWindow::closeEvent(QCloseEvent* event)
{
    if (fBusy) {
        // The run stops at its next check and closes the window on return.
        fStopRequested = true;
        fCloseWhenDone = true;
        event->ignore();
        return;
    }
    TWindow::closeEvent(event);
}

// The plot's armed state and the pressed button are two separate things and have to be changed
// together, or the button would show a state the plot is not in.
void TPropagationWindow::DisarmClickToSet()
{
    fPlot->ArmClickToSet(false);
    if (auto* b = qobject_cast<QAbstractButton*>(Control(kClickToSet)))
        b->setChecked(false);
}

void TPropagationWindow::keyPressEvent(QKeyEvent* event)
{
    // Escape takes back an armed Click to Set.
    if (event->key() == Qt::Key_Escape && fPlot->ClickToSetArmed()) {
        DisarmClickToSet();
        return;
    }
    // The close shortcut goes through close() and so through closeEvent, which puts it off if a
    // run is going.
    if (event->matches(QKeySequence::Close)) {
        close();
        return;
    }
    TWindow::keyPressEvent(event);
}

void TPropagationWindow::on_actionEditMenuAboutToShow()
{
    // The base class sets the menu's states first; the line after it must follow, or its setting
    // could be overwritten.
    TWindow::on_actionEditMenuAboutToShow();
    SetEnabled("actionAddTextAnnotation", false);
}
