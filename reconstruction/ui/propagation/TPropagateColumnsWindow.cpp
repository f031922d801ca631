/*
 * Builds the window that propagates a wave and analyses it at the peak positions of a trajectory
 * table. BuildPanel creates the form's controls by name, and RegisterFormControls then ties each
 * name to a command. A run goes through Propagate, which checks the form, lets fAnalysis compute
 * the table and keeps the focus series; ShowPropagatedWave and PropagationEnded switch the view
 * between wave and plot. OrderOfWork lists which steps each command opens or closes. The view
 * holds plain pointers to images the window owns, so they are exchanged in the view before they
 * are freed.
 */
#include "reconstruction/ui/propagation/TPropagateColumnsWindow.h"

#include "image/TImage.h"
#include "plots/TGraphStyleBox.h"
#include "reconstruction/propagation/ColumnsWindowSeam.h"
#include "reconstruction/ui/propagation/TPropagateColumnsWidget.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QApplication>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include "core/Alerts.h"
#include "core/ui/NumberFields.h"
#include <QVBoxLayout>
#include <cmath>

// The window works on its own copy of the wave, so the caller's image may go away afterwards. The
// trajectories are set before anything else reads fAnalysis, because the focus series, the form's
// step count and the plot's data window are all taken from it.
TPropagateColumnsWindow::TPropagateColumnsWindow(const TImage& trajectories, float focusInterval,
                                                 const TImage& wave)
    : fWave(std::make_unique<TImage>(wave))
{
    setObjectName(QStringLiteral("TPropagateColumnsWindow"));
    SetTitle(QStringLiteral("Analyze Wave Propagation at Peak Positions"));
    QString message;
    fAnalysis.SetTrajectories(trajectories, &message); // checked by the caller
    // The table's values are at the interval from the first, from 0.
    fSeries = {std::max(1, fAnalysis.FocusValueCount()), 0.0f, focusInterval};
    // This is a reference to the shared record, so the two assignments below change what is
    // remembered beyond this window. BuildPanel later reads the two-sided choice from the same
    // record.
    TPropagationRemembered& kept = PropagationRemembered();
    kept.focusStep = focusInterval;
    kept.numSteps = fAnalysis.FocusValueCount();

    fView = new TPropagateColumnsWidget(fPlot, this);
    setCentralWidget(fView);
    // The window stays the owner of fWave and the view gets a plain pointer, which the destructor
    // takes back.
    fView->SetImage(fWave.get(), false);
    fView->ImageChanged(1);
    BuildPanel(focusInterval, kept);
    float window[4];
    fAnalysis.PlotWindow(window);
    fPlot->SetDataWindow(window);
    fView->SetPlotMode(fAnalysis.HasTable());
    // Without a primary screen a fixed rectangle stands in. The window is at most 1124 by 954 and
    // otherwise stays 20 pixels below the available size: a 1024 by 768 area gives 1004 by 748.
    const QRect screen = QApplication::primaryScreen() ? QApplication::primaryScreen()->availableGeometry()
                                                       : QRect(0, 0, 1290, 1120);
    resize(std::min(screen.width() - 20, 1124), std::min(screen.height() - 20, 954));
    // Every command listed here also stands in the first list of some row of OrderOfWork, so an
    // earlier step can open it. Keep that true when adding one, or no row will open it.
    StartOrderOfWork({kSetToEstimate, kSaveFittedData, kCreateHistogram, kFindFocusVariation, kCreateFocusPlot,
                      kFindCommonPoint, kFitToCommonPoint, kFitCosines, kFitCosinesToCommonPoint,
                      kFitCommonPointToCosines, kFitCenterCircle, kShowCenterCircle, kShowCentersOnly,
                      kShowCommonPoint});
    ResultsChanged();
    SetupMenuCallBacks();
}

namespace columns_window {

// Name of the property that marks a widget as a form cell. WidenToTheirTexts passes over widgets
// without it, so a container placed by hand has to be marked too, as PlaceStyleControls does.
constexpr const char* kFormCell = "formCell";

// A row (label and edit, or controls side by side) or a column of controls
// at a fixed place in its group box, with no margins; columns have no
// spacing.
QBoxLayout* Cell(QWidget* box, const QRect& place, Qt::Orientation orientation)
{
    auto* cell = new QWidget(box);
    cell->setProperty(kFormCell, true);
    cell->setGeometry(place);
    // The two layout classes share just a base class, so one branch is cast to it to give the
    // conditional a common type.
    QBoxLayout* layout = orientation == Qt::Horizontal ? static_cast<QBoxLayout*>(new QHBoxLayout(cell))
                                                       : new QVBoxLayout(cell);
    layout->setContentsMargins(0, 0, 0, 0);
    if (orientation == Qt::Vertical)
        layout->setSpacing(0);
    return layout;
}

// A control alone at its place: the cell's layout gives it the whole place.
// A row or column whose texts need more than its place, in this platform's
// fonts, grows to the right as far as its group allows and, where that is
// not enough, takes a smaller font (down to 7 points), so that no text is
// cut off.
void WidenToTheirTexts(QWidget* panel)
{
    for (QWidget* cell : panel->findChildren<QWidget*>())
        if (cell->property(kFormCell).toBool() && cell->layout() && cell->parentWidget()) {
            // The cell may grow to 4 pixels short of its parent's right edge, and never gets less
            // than its present width. At x 12 and 219 wide in a box 300 wide, it may reach 300 -
            // 12 - 4 = 284.
            const int room = std::max(cell->width(), cell->parentWidget()->width() - cell->x() - 4);
            const auto need = [cell] {
                // Layouts cache their size, so the cached value is dropped before measuring;
                // otherwise a changed font would not show in the result.
                cell->layout()->invalidate();
                return cell->layout()->minimumSize().width();
            };
            if (need() <= cell->width())
                continue;
            cell->resize(std::min(need(), room), cell->height());
            QFont font = cell->font();
            // The font shrinks by half a point per turn until the texts fit or 7 points are
            // reached, so from 9 points there are at most four turns. A font sized in pixels
            // reports -1 points and is left as it is.
            while (need() > cell->width() && font.pointSizeF() > 7.0) {
                font.setPointSizeF(font.pointSizeF() - 0.5);
                cell->setFont(font);
            }
        }
}

template <class T>
T* Filling(T* control)
{
    // The ignored policy takes the control's size hint out of the layout's reckoning, so the
    // control is stretched to its cell whatever its text would ask for.
    control->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    return control;
}

QGroupBox* Group(QWidget* parent, const char* name, const char* title, const QRect& place)
{
    auto* box = new QGroupBox(QString::fromUtf8(title), parent);
    box->setObjectName(QLatin1String(name));
    box->setGeometry(place);
    return box;
}

} // namespace columns_window

// Builds the form from top to bottom at fixed places. Controls are created as kUnregistered and
// get their commands at the end, when RegisterFormControls looks them up by object name. The names
// given here must therefore match its table exactly. Fonts are set before the cells are widened,
// because the needed widths depend on them.
void TPropagateColumnsWindow::BuildPanel(float focusInterval, const TPropagationRemembered& kept)
{
    using columns_window::Cell;
    using columns_window::Filling;
    using columns_window::Group;
    constexpr auto kRow = Qt::Horizontal, kColumn = Qt::Vertical;
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("dockWidgetContents"));
    // The groups stand at fixed places; the panel scrolls when the dock is
    // lower than they reach.
    panel->setMinimumSize(kPanelWidth, kPanelHeight);
    // Makes one labelled edit in a cell of its own. The widest argument caps the edit alone, so
    // the label can use the rest of the row.
    const auto field = [this](QWidget* box, const QRect& place, const char* name, const char* label,
                              const QString& text, int widest) {
        QLineEdit* e = AddField(Cell(box, place, kRow), kUnregistered, name, label, text);
        e->setMaximumWidth(widest);
        return e;
    };
    const auto alone = [](QWidget* box, const QRect& place) { return Cell(box, place, kRow); };

    QGroupBox* propagate = Group(panel, "groupBox", "Propagate Wave at Peak Positions", kPropagateGroupPlace);
    // Of the remembered values this window takes only the two-sided choice.
    field(propagate, {12, 24, 219, 27}, "voltage", "Voltage [kV]", QStringLiteral("300"), 50);
    field(propagate, {12, 52, 219, 27}, "sampling", "Sampling [\u00c5/px]", QStringLiteral("0.2"), 60);
    // The step count starts from the table's focus values, with a negative count shown as 0.
    field(propagate, {13, 77, 138, 27}, "numSteps", "Num Steps",
          QString::number(std::max(0, fAnalysis.FocusValueCount())), 50);
    // Radio buttons exclude each other among the children of one parent. Adding both to this
    // column makes its cell their common parent, so they form a pair of their own.
    QBoxLayout* sides = Cell(propagate, {167, 80, 116, 47}, kColumn);
    auto* single = new QRadioButton(QStringLiteral("Steps to one side"), propagate);
    single->setObjectName(QStringLiteral("singleSided"));
    auto* both = new QRadioButton(QStringLiteral("Steps to +/-"), propagate);
    both->setObjectName(QStringLiteral("twoSided"));
    (kept.twoSided ? both : single)->setChecked(true);
    sides->addWidget(single);
    sides->addWidget(both);
    field(propagate, {14, 102, 137, 27}, "focusStep", "Focus Step [\u00c5]",
          QString::asprintf("%.1f", double(focusInterval)), 50);
    field(propagate, {14, 127, 226, 27}, "averageRadius", "Radius to Average Peak Values", QStringLiteral("2"), 50);
    auto* plotAll = Filling(new QCheckBox(QStringLiteral("Plot All Peak Data"), propagate));
    plotAll->setObjectName(QStringLiteral("plotPeakData"));
    plotAll->setToolTip(QStringLiteral("After the propagation, plot every peak's modulus and phase through focus"));
    alone(propagate, {16, 154, 145, 20})->addWidget(plotAll);
    Filling(AddToolButton(alone(propagate, {165, 164, 123, 32}), kUnregistered, "propagateWave", "Propagate Wave"));
    // Read-only, so the text can be selected but changes from the program alone.
    auto* status = Filling(new QLineEdit(QStringLiteral("Focus Shift = 0"), propagate));
    status->setObjectName(QStringLiteral("status"));
    status->setReadOnly(true);
    alone(propagate, {14, 174, 141, 21})->addWidget(status);

    QGroupBox* analyze = Group(panel, "analyzeWave", "Analyze Wave at Peak Positions", kAnalyzeGroupPlace);
    QGroupBox* fits = Group(analyze, "groupBox_3", "Fitting Parameters", {10, 20, 275, 107});
    // These three texts are starting values; HandleOwnCommand reads them again at each command, so
    // an edit takes effect without being sent.
    field(fits, {9, 25, 244, 27}, "maxIterations", "Max # of Iterations", QStringLiteral("1000000"),
          80);
    field(fits, {9, 50, 244, 27}, "gamma", "Iteration Step Gamma", QStringLiteral("0.000100"), 80);
    field(fits, {8, 75, 244, 27}, "targetQhiSquare", "Stop for dChiSq/ChiSq <",
          QStringLiteral("0.000010"), 80);
    QBoxLayout* flags = Cell(analyze, {9, 130, 262, 25}, kRow);
    AddCheck(flags, kUnregistered, "logProgress", "Log Progress", true);
    AddCheck(flags, kUnregistered, "showCircles", "Show Circles", true);
    // The two methods get a cell of their own for the same reason as the step choice: they exclude
    // each other and nothing else. Just the first is read back, and the second is taken as chosen
    // whenever the first is not.
    QBoxLayout* methods = Cell(analyze, {166, 154, 100, 45}, kColumn);
    auto* method = new QRadioButton(QStringLiteral("Method1"), analyze);
    method->setObjectName(QStringLiteral("method1"));
    method->setChecked(true);
    auto* method2 = new QRadioButton(QStringLiteral("Method 2"), analyze);
    method2->setObjectName(QStringLiteral("method2"));
    methods->addWidget(method);
    methods->addWidget(method2);
    Filling(AddToolButton(alone(analyze, {9, 164, 107, 31}), kUnregistered, "fitCircles", "Fit Circles"));
    Filling(AddButton(alone(analyze, {7, 200, 270, 32}), kUnregistered, "createHistogram",
                      "Create Histogram of Circle Radii"));
    QBoxLayout* results = Cell(analyze, {7, 234, 281, 71}, kColumn);
    // Both rows are created without a parent; adding them to the column hands them over to it.
    auto* upper = new QHBoxLayout;
    auto* lower = new QHBoxLayout;
    results->addLayout(upper);
    results->addLayout(lower);
    AddButton(upper, kUnregistered, "plotFocusSeparations", "Plot Focus Separations");
    AddButton(upper, kUnregistered, "fitCosines", "Fit Cosines");
    AddButton(lower, kUnregistered, "fitCommonPoint", "Fit Comm. Pt to cosines");
    AddButton(lower, kUnregistered, "fitToCommonPoint", "Fit To Comm Pt");
    Filling(AddCheck(alone(analyze, {9, 306, 215, 18}), kUnregistered, "showOnlyFittedPeaks",
                     "Show Only Cosine Fitted Peaks", false));
    QBoxLayout* estimates = Cell(analyze, {134, 324, 151, 45}, kColumn);
    AddCheck(estimates, kUnregistered, "useClickedEstimate", "Use Clicked Estimate", false);
    AddCheck(estimates, kUnregistered, "showInitialEstimates", "Show Initial Estimates", false);
    Filling(AddToolButton(alone(analyze, {4, 344, 100, 23}), kUnregistered, "setCommonPoint", "Click to Set"));
    QBoxLayout* pointRow = Cell(analyze, {2, 374, 279, 33}, kRow);
    auto* point = new QLineEdit(analyze);
    // Read-only like the status line, so a common point is not typed here; it comes from the
    // buttons around it.
    point->setObjectName(QStringLiteral("commonPoint"));
    point->setReadOnly(true);
    pointRow->addWidget(point);
    AddButton(pointRow, kUnregistered, "setToOneZero", "Set to 1,0");
    QBoxLayout* findRow = Cell(analyze, {2, 410, 279, 36}, kRow);
    AddButton(findRow, kUnregistered, "findCommonPoint", "Find Common Point");
    AddButton(findRow, kUnregistered, "setToEstimate", "Set To Estimate");
    Filling(AddToolButton(alone(analyze, {4, 448, 135, 26}), kUnregistered, "fitToCommonPoint2",
                          "Fit To Common Point"));
    QBoxLayout* shows = Cell(analyze, {146, 448, 141, 101}, kColumn);
    AddCheck(shows, kUnregistered, "showCommonPoint", "Show Common Point", true);
    AddCheck(shows, kUnregistered, "showCenterCircle", "Show Center Circle", false);
    AddCheck(shows, kUnregistered, "showCentersOnly", "Show Centers Only", false);
    AddCheck(shows, kUnregistered, "showDiagonals", "Show Diagonals", true);
    Filling(AddButton(alone(analyze, {2, 480, 138, 32}), kUnregistered, "fitCenterCircle", "Fit Center Circle"));
    Filling(AddButton(alone(analyze, {2, 514, 137, 32}), kUnregistered, "findFocusVariation",
                      "Find Focus Variation"));
    QBoxLayout* last = Cell(analyze, {2, 552, 276, 45}, kRow);
    AddButton(last, kUnregistered, "createFocusPlot", "Create Focus Plot")->setMinimumHeight(32);
    AddButton(last, kUnregistered, "saveFittedData", "Save Fitted Data...")->setMinimumHeight(32);

    // The curves' style, a second view of the record the plot's graph
    // options (right click) edit; its controls go to the form's places.
    auto* style = new TGraphStyleBox(nullptr, &fPlot->CurveStyle(), panel);
    style->setGeometry(kStyleGroupPlace);
    PlaceStyleControls(style);
    // The two connections keep both editors of the one style record in step: a change in the box
    // is reported to the plot, and a change from the plot makes the box read the record again.
    connect(style, &TGraphStyleBox::styleChanged, fPlot, &TPropagatePeaksWidget::CurveStyleEdited);
    connect(fPlot, &TPropagatePeaksWidget::curveStyleChanged, style, &TGraphStyleBox::ReadRecord);
    // Here a size of 0, below 0 or half typed keeps the curves drawn as they were.
    fStyleBox = style;
    if (auto* size = style->findChild<QLineEdit*>(QStringLiteral("graphStylePointSize"))) {
        // The box's own handler is unhooked first, so that typed text reaches the box through
        // pointSizeChanged and its check. With both connected, half typed sizes would still get
        // through directly.
        disconnect(size, &QLineEdit::textEdited, style, &TGraphStyleBox::setMarkerSize);
        connect(size, &QLineEdit::textEdited, this, &TPropagateColumnsWindow::pointSizeChanged);
    }
    // The panel docks at the right (or top or bottom), neither closed nor floated.
    QDockWidget* dock = DockPanel(panel, "dockWidget", QString(), Qt::RightDockWidgetArea,
                                  Qt::RightDockWidgetArea | Qt::TopDockWidgetArea | Qt::BottomDockWidgetArea,
                                  QDockWidget::NoDockWidgetFeatures);
    dock->setFixedWidth(kDockWidth);
    fDock = dock;
    // The panel scrolls down only; while the scroll bar shows, the dock is
    // wider by the bar, so that the bar covers none of the panel.
    if (auto* scroll = qobject_cast<QScrollArea*>(dock->widget())) {
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The bar's show and hide events arrive in eventFilter, which adjusts the dock's width.
        scroll->verticalScrollBar()->installEventFilter(this);
    }
    // Buttons are set in Arial, the rest of the panel in the dock's 9 points.
    QFont buttons(QStringLiteral("Arial"), 9);
    // The search also finds check boxes and radio buttons, which derive from the same base class,
    // hence the test for the two push button types.
    for (QAbstractButton* b : panel->findChildren<QAbstractButton*>())
        if (qobject_cast<QPushButton*>(b) || qobject_cast<QToolButton*>(b))
            b->setFont(buttons);
    // Runs after all fonts are set and all cells are filled, since it measures the texts as they
    // stand now.
    columns_window::WidenToTheirTexts(panel);
    RegisterFormControls(panel);
}

// Ties the controls made by BuildPanel and by the style box to their commands. It searches below
// the panel by object name, so the style box must already be the panel's child.
void TPropagateColumnsWindow::RegisterFormControls(QWidget* panel)
{
    // The form's numbers, which a click sends, and the command each stands
    // for; "no command" numbers only find their control and go on untaken.
    struct TFormControl {
        // The control's number in the form, kept apart from the command because the two are
        // numbered independently.
        int number;
        int command;
        const char* name;
        // False for controls that are read when a command runs, such as the edits and the method
        // choice, and so need not report a change themselves.
        bool sends;
    };
    static constexpr TFormControl kForm[] = {
        {0, kVoltage, "voltage", false},
        {1, kSampling, "sampling", false},
        {2, kNumSteps, "numSteps", false},
        {3, kFocusStep, "focusStep", false},
        {4, kAverageRadius, "averageRadius", false},
        {5, kPlotPeakData, "plotPeakData", false},
        {6, kPropagateWave, "propagateWave", true},
        {7, kSingleSided, "singleSided", true},
        {8, kTwoSided, "twoSided", true},
        {9, kStatus, "status", false},
        {10, kAnalyzeGroup, "analyzeWave", false},
        {11, kMaxIterations, "maxIterations", false},
        {12, kGamma, "gamma", false},
        {13, kTargetChiSquare, "targetQhiSquare", false},
        {14, kFitCircles, "fitCircles", true},
        {15, kCreateHistogram, "createHistogram", true},
        {16, kMethod1, "method1", false},
        {17, kMethod2, "method2", false},
        {18, kPlotFocusSeparations, "plotFocusSeparations", true},
        {19, kFitCosines, "fitCosines", true},
        {20, kFitCommonPointToCosines, "fitCommonPoint", true},
        {21, kFitCosinesToCommonPoint, "fitToCommonPoint", true},
        {22, kShowOnlyFittedPeaks, "showOnlyFittedPeaks", true},
        {23, kClickToSet, "setCommonPoint", true},
        {24, kCommonPointBox, "commonPoint", false},
        {25, kSetToOneZero, "setToOneZero", true},
        {26, kFindCommonPoint, "findCommonPoint", true},
        {27, kSetToEstimate, "setToEstimate", true},
        {28, kFitToCommonPoint, "fitToCommonPoint2", true},
        {29, kFitCenterCircle, "fitCenterCircle", true},
        {30, kFindFocusVariation, "findFocusVariation", true},
        {31, kCreateFocusPlot, "createFocusPlot", true},
        {32, kShowCommonPoint, "showCommonPoint", true},
        {33, kShowCenterCircle, "showCenterCircle", true},
        {34, kShowCentersOnly, "showCentersOnly", true},
        {35, kShowDiagonals, "showDiagonals", true},
        {36, kSaveFittedData, "saveFittedData", true},
        {37, kLogProgress, "logProgress", true},
        {38, kShowCircles, "showCircles", true},
        {39, kUseClickedEstimate, "useClickedEstimate", true},
        {40, kShowInitialEstimates, "showInitialEstimates", true},
        {41, kGraphStyleLine, "graphStyleLine", true},
        {42, kGraphStylePoint, "graphStylePoint", true},
        {43, kGraphStylePointLine, "graphStylePointLine", true},
        {44, kGraphStyleSquares, "graphStyleSquares", true},
        {45, kGraphStyleCrosses, "graphStyleCrosses", true},
        {46, kGraphStyleCircles, "graphStyleCircles", true},
        {47, kGraphStyleDrawFilled, "graphStyleDrawFilled", true},
        {48, kGraphStylePointSize, "graphStylePointSize", false},
    };
    for (const TFormControl& c : kForm) {
        QWidget* control = panel->findChild<QWidget*>(QLatin1String(c.name));
        // The first name not found ends the registration: the entries after it in the table stay
        // without a command, and the log line is the one trace of it.
        if (!control) {
            AppendLineToLog(QStringLiteral("Did not find GUI Item"));
            return;
        }
        Register(c.command, control, c.number, c.sends);
    }
}

bool TPropagateColumnsWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Only the panel's vertical scroll bar is watched.
    auto* bar = qobject_cast<QScrollBar*>(watched);
    // Showing the bar adds its preferred width to the dock and hiding it restores the plain width.
    // The dock pointer is tested because the filter can be called at times when no dock is set.
    if (fDock && bar && (event->type() == QEvent::Show || event->type() == QEvent::Hide)) {
        fDock->setFixedWidth(kDockWidth + (event->type() == QEvent::Show ? bar->sizeHint().width() : 0));
    }
    // The event is passed on in every case, so the scroll bar still handles its own showing and
    // hiding.
    return TPropagationWindow::eventFilter(watched, event);
}

// Moves the style box's controls from their grid to fixed rectangles. The drawing styles and the
// markers are moved as whole columns, through the parent widget of one button of each; the box
// must therefore contain all the names looked up here.
void TPropagateColumnsWindow::PlaceStyleControls(QWidget* style)
{
    // The box's own grid gives way to the form's places: the drawing styles
    // and the marker shapes each a column, then the filling and the size.
    QWidget* styles = style->findChild<QRadioButton*>(QStringLiteral("graphStyleLine"))->parentWidget();
    QWidget* markers = style->findChild<QRadioButton*>(QStringLiteral("graphStyleSquares"))->parentWidget();
    auto* filled = style->findChild<QCheckBox*>(QStringLiteral("graphStyleDrawFilled"));
    auto* size = style->findChild<QLineEdit*>(QStringLiteral("graphStylePointSize"));
    // The label is recognised by its text among the box's direct children. If the text differs,
    // the size edit is placed without a label.
    QLabel* sizeLabel = nullptr;
    for (QLabel* label : style->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
        if (label->text() == QLatin1String("Point Size"))
            sizeLabel = label;
    // Deleting a layout leaves its widgets alive. It has to go before the geometry is set, because
    // an active layout would move the controls back.
    delete style->layout();
    // Marked as form cells so that WidenToTheirTexts also fits these two columns to their texts.
    styles->setProperty(columns_window::kFormCell, true);
    markers->setProperty(columns_window::kFormCell, true);
    styles->setGeometry(9, 24, 96, 65);
    markers->setGeometry(158, 23, 111, 63);
    filled->setGeometry(10, 96, 107, 18);
    QBoxLayout* row = columns_window::Cell(style, {182, 88, 103, 27}, Qt::Horizontal);
    if (sizeLabel)
        row->addWidget(sizeLabel);
    row->addWidget(size);
}

// Passes a typed size on when it is a whole number above 0. An empty text, "0", "-3" or "4.5" is
// ignored and the last size stays; "007" is passed on as "7".
void TPropagateColumnsWindow::pointSizeChanged(const QString& text)
{
    bool ok = false;
    const int size = text.toInt(&ok, 10);
    if (ok && size > 0)
        fStyleBox->setMarkerSize(QString::number(size));
}

// The members, and with them the images, are destroyed before the base class deletes its child
// widgets. The view would outlive the image it points to, so the pointer is cleared first.
TPropagateColumnsWindow::~TPropagateColumnsWindow() { fView->SetImage(nullptr, false); }

// Refreshes the fit settings at every command, whichever it is, so that a fit started afterwards
// runs with what the form shows. The return value tells whether the command is finished here: true
// for the step choice, which is just remembered, and for the style commands, whose work the style
// box does through its signals.
bool TPropagateColumnsWindow::HandleOwnCommand(int command)
{
    // The fit settings of every command, read as the leading number of the
    // text: a text without one gives 0 and the next fit runs with it.
    TPropagationSettings& s = fAnalysis.settings;
    s.maxIterations = LeadingInt(FieldText(kMaxIterations));
    s.gamma = float(LeadingNumber(FieldText(kGamma)));
    s.targetChiSquare = float(LeadingNumber(FieldText(kTargetChiSquare)));
    auto* method = qobject_cast<QRadioButton*>(Control(kMethod1));
    // If the first method's button is not found, method 2 is taken.
    s.circleMethod = method && method->isChecked() ? 1 : 2;
    if (command == kSingleSided || command == kTwoSided) {
        PropagationRemembered().twoSided = command == kTwoSided;
        return true;
    }
    // The range test relies on the style commands being numbered without foreign commands between
    // the first and the last.
    return command >= kGraphStyleLine && command <= kGraphStyleDrawFilled;
}

// Shows one wave of a running propagation in place of the plot. The wave is copied, since the view
// goes on pointing to it after this call returns, and it takes over the display mode of the
// window's own wave.
void TPropagateColumnsWindow::ShowPropagatedWave(const TImage& wave)
{
    auto step = std::make_unique<TImage>(wave);
    step->SetComplexDisplayMode(fWave->GetComplexDisplayMode());
    fView->SetImage(step.get(), false);
    fView->SetPlotMode(false);
    fView->ImageChanged(1);
    // Just now is the previous step freed: the view already points to the new one, so it never
    // holds a deleted image.
    fShownStep = std::move(step);
}

// Returns the view to the window's own wave, and to the plot if there is a table. The last step's
// image is freed at the end, once the view no longer points to it.
void TPropagateColumnsWindow::PropagationEnded()
{
    fView->SetImage(fWave.get(), false);
    fView->ImageChanged(1);
    fView->SetPlotMode(fAnalysis.HasTable());
    fShownStep.reset();
}

// Each row names a command, then the commands it opens, then those it closes. Fitting the circles,
// for example, opens the search for a common point and closes the focus variation, which opens
// again after the fit to the common point. The table is built once, at the first call, and the
// reference stays valid from then on.
const std::vector<TPropagationWindow::TOrderStep>& TPropagateColumnsWindow::OrderOfWork() const
{
    // Circles, then a common point (searched, clicked or 1,0), the circles
    // through it, the focus variation and its outputs; a new table starts
    // again from the circles.
    static const std::vector<TOrderStep> kOrder = {
        {kPropagateWave,
         {kFitCircles},
         {kFindCommonPoint, kShowCommonPoint, kFitToCommonPoint, kFindFocusVariation, kCreateFocusPlot,
          kShowCentersOnly, kFitCenterCircle, kShowCenterCircle, kSaveFittedData}},
        {kFitCircles,
         {kFindCommonPoint, kFitCenterCircle, kCreateHistogram, kFitCosines, kFitCosinesToCommonPoint,
          kFitCommonPointToCosines},
         {kFindFocusVariation, kCreateFocusPlot, kFitToCommonPoint}},
        {kPlotFocusSeparations, {kCreateFocusPlot}, {}},
        {kSetToOneZero, {kSetToEstimate, kFitToCommonPoint}, {}},
        {kFindCommonPoint, {kFitToCommonPoint, kShowCommonPoint}, {kFindFocusVariation}},
        {kSetToEstimate, {kFitToCommonPoint}, {kFindFocusVariation, kCreateFocusPlot}},
        {kFitToCommonPoint,
         {kFindFocusVariation},
         {kFitCircles, kFindCommonPoint, kSetToEstimate, kShowCenterCircle, kShowCentersOnly}},
        {kFitCenterCircle, {kShowCenterCircle, kShowCentersOnly}, {}},
        {kFindFocusVariation, {kCreateFocusPlot, kSaveFittedData}, {kFindCommonPoint, kFitToCommonPoint, kSetToEstimate}},
        {kUseClickedEstimate, {kShowCommonPoint}, {}},
    };
    return kOrder;
}

void TPropagateColumnsWindow::CirclesFitted()
{
    // Points show the samples against the fitted circles.
    fPlot->CurveStyle().graphStyle = kGraphPoints;
    // The style record was changed directly, so the plot has to be told.
    fPlot->CurveStyleEdited();
}

// Reads the form, checks it and runs the propagation. On false the reason is in message and
// fSeries keeps its former value, so it goes on describing the last series that succeeded.
bool TPropagateColumnsWindow::Propagate(QString* message)
{
    // NAN is the fallback for a field without a number, so that it fails the checks below instead
    // of running with a made-up value.
    const float steps = FieldNumber(kNumSteps, NAN), step = FieldNumber(kFocusStep, NAN);
    auto* two = qobject_cast<QRadioButton*>(Control(kTwoSided));
    TWaveOptics optics{FieldNumber(kVoltage, NAN), FieldNumber(kSampling, NAN), 0};
    // The form has one sampling for both directions, so the 0 given for y above is replaced by the
    // x value.
    optics.samplingY = optics.samplingX;
    // Finiteness is tested before the value is turned into an int. 12.5 fails because its floor is
    // 12; 100000 still passes. Zero and negative counts pass here and are left to
    // ColumnsFocusSeries.
    if (!std::isfinite(steps) || steps != std::floor(steps) || steps > 100000) {
        *message = QStringLiteral("The number of steps must be a whole number");
        return false;
    }
    TFocusSeries series;
    if (!ColumnsFocusSeries(int(steps), step, two && two->isChecked(), &series, message) ||
        !CheckWaveOptics(optics, message))
        return false;
    // The columns are sampled at their points: the radius edit only shows the form's text.
    TPropagationRemembered& r = PropagationRemembered();
    // The settings are remembered once they have passed the checks but before the run, so they are
    // kept even if the run fails.
    r.numSteps = int(steps), r.focusStep = step, r.twoSided = two && two->isChecked(), r.voltage = optics.kilovolts;
    r.sampling = optics.samplingX;
    // The positions are the table's column 0: this window has no peak list.
    std::vector<QPointF> positions;
    // The positions are gathered before the run, so the call gets a list separate from the table
    // it works on.
    for (int p = 0; p < fAnalysis.PeakCount(); ++p)
        positions.push_back(fAnalysis.Position(p));
    if (!fAnalysis.Propagate(*fWave, positions, series, optics, message))
        return false;
    fSeries = series;
    return true;
}

// The size is that of the window's own wave, not of a step being shown. The sampling is read from
// the form at each call, with 0 as the fallback.
void TPropagateColumnsWindow::PlateGeometry(int* width, int* height, float* sampling) const
{
    *width = fWave->Width();
    *height = fWave->Height();
    *sampling = FieldNumber(kSampling, 0.0f);
}

// Registers a function that opens this window, so code elsewhere can open it without knowing its
// class. The window has no parent and stands on its own; it copies the wave, so the wave need not
// outlive the call.
void InstallColumnsPropagationWindow()
{
    SetColumnsWindowOpener([](const TImage& trajectories, float interval, const TImage& wave) {
        auto* window = new TPropagateColumnsWindow(trajectories, interval, wave);
        window->show();
        window->raise();
    });
}
