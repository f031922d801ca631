/*
 * A window for following the peaks of a wave through focus: a trajectory plot on the left, an
 * image view on the right, and docks with the controls. Peak commands work on the view's own
 * objects through a TPeakCommandView, and the resulting list goes by way of TakeOverPeakList to
 * the plot and the analysis. Propagate checks the fields, gathers the peak positions and fills
 * fAnalysis, whose row i stands for peak i of the list. Deletions and edits keep rows and peaks in
 * step or clear the results. The view owns the peak list, so fPeakList is looked up again through
 * PeakList() before use.
 */
#include "reconstruction/ui/propagation/TPropagatePeaksWindow.h"

#include "app/window/PaletteKindItems.h"
#include "core/Alerts.h"
#include "core/RectConversions.h"
#include "core/TDisplayObjectList.h"
#include "core/TMessage.h"
#include "image/TImage.h"
#include "imagewindow/TImageWidget.h"
#include "imagewindow/RulerCalibration.h"
#include "imagewindow/TImageWindow.h"
#include "imagewindow/dialogs/TImageEditDialog.h"
#include "overlays/selections/TSelection.h"
#include "peaks/TPeak.h"
#include "peaks/TPeakList.h"
#include "peaks/ui/PeakCommands.h"
#include "peaks/ui/ViewPeakCommands.h"
#include "reconstruction/aberration/AberrationAnalysis.h"

#include <QAbstractButton>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSplitter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace propagatepeakswindow {

// Tells outlines that are not rectangles from those that are. doFindPeaks passes no search
// rectangle for an oval or polygon, since its bounding box would say nothing of the outline. Null
// counts as not shaped.
bool IsShapedSelection(TObject* s)
{
    return s && (s->GetType() == TOvalSelection::kOvalKind || s->GetType() == TPolygonSelection::kPolygonKind);
}

// The plot's data window {xmin, xmax, ymin, ymax} before a propagation: the
// range of the peak heights on both axes, or -2 to 2 without peaks.
void OpeningDataWindow(const TPeakList* peaks, float window[4])
{
    // These limits stand only if no finite height turns up. The first finite one replaces both, so
    // heights 0.8 and 1.3 give 0.8 to 1.3 and not -2 to 2.
    float low = -2.0f, high = 2.0f;
    bool any = false;
    for (int i = 0; peaks && i < peaks->GetCount(); ++i) {
        const float v = peaks->GetPeak(i)->value;
        // A NaN or infinite height would end up as a limit of the window or spoil the comparisons,
        // so such a peak has no say in the range.
        if (!std::isfinite(v))
            continue;
        low = any ? std::min(low, v) : v;
        high = any ? std::max(high, v) : v;
        any = true;
    }
    window[0] = window[2] = low;
    window[1] = window[3] = high;
}

} // namespace propagatepeakswindow

using namespace propagatepeakswindow;

// The window works on its own copies of the wave and the peaks, so the image window it was opened
// from can change or close without touching them. The peaks may be null or empty: the window then
// opens without a list, and without a fallback list for doFindPeaks.
TPropagatePeaksWindow::TPropagatePeaksWindow(const TImage& wave, const TPeakList* peaks)
    : fWave(std::make_unique<TImage>(wave))
{
    setObjectName(QStringLiteral("TPropagatePeaksWindow"));
    // Ctrl+Shift+W in keyPressEvent finds the other windows to close by this kind.
    SetKind(kKind);
    SetTitle(QStringLiteral("Analyze Propagate Wave"));
    fAnalysis.settings.cosineRefitLogInTwoLines = true;
    const TPropagationRemembered& kept = PropagationRemembered();
    // The remembered voltage and sampling go in with the wave, and what comes back fills the
    // Voltage and Sampling fields below. Propagate later reads those fields, not this value.
    const TWaveOptics optics = WaveOpticsFromCalibration(wave, {kept.voltage, kept.sampling, kept.sampling});
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("splitter"));
    splitter->addWidget(fPlot);
    fImageView = new TImageWidget(splitter);
    fImageView->setObjectName(QStringLiteral("imageWidget"));
    fImageView->setFocusPolicy(Qt::ClickFocus);
    splitter->addWidget(fImageView);
    splitter->setSizes({440, 440});
    setCentralWidget(splitter);

    // Right dock: peaks, propagation and the common point; the bottom dock:
    // the analysis and its results. Controls pair up in rows so that all of
    // them show at once in a window placed on a screen 768 high.
    auto* panel = new QWidget;
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(2, 2, 2, 2);
    column->setSpacing(4);
    auto* peakBox = new QGroupBox(QStringLiteral("Peak Determination"), panel);
    peakBox->setObjectName(QStringLiteral("groupBox_2"));
    auto* pk = new QVBoxLayout(peakBox);
    auto* motifRow = new QHBoxLayout;
    auto* peakButtons = new QVBoxLayout;
    AddButton(peakButtons, kFindPeaks, "findPeaks", "Find Peaks...");
    AddButton(peakButtons, kExtractPeakMotif, "extractPeakMotif", "Extract Average Peak Motif");
    motifRow->addLayout(peakButtons);
    fMotifView = new TImageWidget(peakBox);
    fMotifView->setObjectName(QStringLiteral("peakMotif"));
    fMotifView->setFixedSize(60, 60);
    motifRow->addWidget(new QLabel(QStringLiteral("Peak Motif"), peakBox));
    motifRow->addWidget(fMotifView);
    pk->addLayout(motifRow);
    AddField(pk, kAverageRadius, "averageRadius", "Radius to Average Peak Values",
             QString::asprintf("%d", kept.averageRadius));
    auto* latticeBox = new QGroupBox(QStringLiteral("Using Lattice Information"), peakBox);
    latticeBox->setObjectName(QStringLiteral("groupBox_3"));
    auto* lt = new QVBoxLayout(latticeBox);
    auto* latticeRow = new QHBoxLayout;
    AddButton(latticeRow, kFindPeaksAtLattice, "findPeaksAtLattice", "Find Peaks At Lattice Points");
    auto* useMotif = new QCheckBox(QStringLiteral("Use Motif"), latticeBox);
    useMotif->setObjectName(QStringLiteral("useMotif"));
    // There is no motif yet. OwnControlsChanged enables the box once fPeakMotif holds one and no
    // run is going on.
    useMotif->setEnabled(false);
    latticeRow->addWidget(useMotif);
    lt->addLayout(latticeRow);
    AddField(lt, kXcfValue, "xcfValue", "Min XCF", QStringLiteral("0.5"));
    pk->addWidget(latticeBox);
    column->addWidget(peakBox);

    auto* propagate = new QGroupBox(QStringLiteral("Propagate Wave at Peak Positions"), panel);
    propagate->setObjectName(QStringLiteral("groupBox"));
    auto* pr = new QVBoxLayout(propagate);
    // Each call appends a fresh horizontal row to the group, so the order of the calls below is
    // the order of the rows on screen.
    const auto row = [pr] {
        auto* r = new QHBoxLayout;
        pr->addLayout(r);
        return r;
    };
    QHBoxLayout* optics1 = row();
    AddField(optics1, kVoltage, "voltage", "Voltage [kV]", QString::asprintf("%.0f", double(optics.kilovolts)));
    AddField(optics1, kSampling, "sampling", "Sampling [\u00c5/px]",
             QString::asprintf("%.5f", double(optics.samplingX)));
    QHBoxLayout* range = row();
    AddField(range, kStartFocus, "startFocus", "Starting Focus", QString::asprintf("%.0f", double(kept.startFocus)));
    AddField(range, kEndFocus, "endFocus", "Ending Focus", QString::asprintf("%.0f", double(kept.endFocus)));
    QHBoxLayout* stepRow = row();
    // The step that reaches the end focus in whole steps.
    TFocusSeries series;
    QString unused;
    // The remembered step is shown as adjusted to the remembered range. If the range and step give
    // no series, the remembered step is shown as it is and the message is dropped, since the user
    // has not asked for a run yet.
    const float step = PeaksFocusSeries(kept.startFocus, kept.endFocus, kept.focusStep, &series, &unused)
                           ? series.step
                           : kept.focusStep;
    AddField(stepRow, kFocusStep, "focusStep", "Focus Step [\u00c5]", QString::asprintf("%.1f", double(step)));
    auto* plotAll = new QCheckBox(QStringLiteral("Plot All Peak Data"), propagate);
    plotAll->setObjectName(QStringLiteral("plotPeakData"));
    plotAll->setToolTip(QStringLiteral("After the propagation, plot every peak's modulus and phase through focus"));
    stepRow->addWidget(plotAll);
    QHBoxLayout* run = row();
    AddButton(run, kPropagateWave, "propagateWave", "Propagate Wave");
    auto* status = new QLineEdit(QStringLiteral("Focus Shift = 0"), propagate);
    status->setObjectName(QStringLiteral("status"));
    status->setReadOnly(true);
    run->addWidget(status);
    Register(16, status);
    column->addWidget(propagate);

    auto* bottom = new QWidget;
    auto* under = new QHBoxLayout(bottom);
    auto* results = new QVBoxLayout;
    results->setSpacing(2);
    // Called once the two groups above are in the column, so that what it adds there comes below
    // them, and before the stretch, which takes up the room left at the bottom.
    AddAnalysisPanels(column, under, results);
    under->addLayout(results);
    under->addStretch(1);
    column->addStretch(1);

    const auto movable = QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable;
    // The right dock takes the full height, the control panel the width
    // beside it.
    setCorner(Qt::BottomRightCorner, Qt::RightDockWidgetArea);
    QDockWidget* right = DockPanel(panel, "dockWidgetSecondControlPanel", QString(), Qt::RightDockWidgetArea,
                                   Qt::RightDockWidgetArea, movable);
    right->setMinimumWidth(330);
    right->setMaximumWidth(340);
    right->setTitleBarWidget(nullptr);
    QDockWidget* lower = DockPanel(bottom, "dockWidgetControlPanel", QStringLiteral("Control Panel"),
                                   Qt::BottomDockWidgetArea, Qt::BottomDockWidgetArea, movable);
    lower->setMinimumHeight(130);
    lower->setMaximumHeight(216);
    // Must come after fImageView is made: several menu actions are connected to it as the
    // receiver, and a connection to null would fail.
    SetupMenuCallBacks();

    // The view gets a bare pointer while fWave keeps the ownership. The destructor therefore takes
    // the image out of the view again.
    fImageView->SetImage(fWave.get(), false);
    fImageView->ImageChanged(1);
    if (peaks && peaks->GetCount() > 0) {
        auto opening = std::make_unique<TPeakList>(*peaks);
        // A copy reverses the order: kept as a copy of the window's list, the
        // fallback, a copy again, comes back in the order the window opened with.
        fOpeningPeaks = std::make_unique<TPeakList>(*opening);
        ShowPeakList(std::move(opening));
        // ShowPeakList puts a list in the view but does not tell the plot, so that is done here.
        // Later lists reach the plot through TakeOverPeakList.
        fPlot->SetPeakList(PeakList());
    }
    // The view opens about 1 + 0i; ResetView shows the data window until a
    // propagation replaces both.
    float data[4];
    OpeningDataWindow(peaks, data);
    const float view[4] = {0.4f, 1.4f, -0.2f, 0.8f};
    fPlot->SetDataWindow(data, view);
    // Placed as the program places it, within the screen.
    const QRect screen = QApplication::primaryScreen() ? QApplication::primaryScreen()->availableGeometry()
                                                       : QRect(0, 0, 1374, 944);
    // At least 876 wide; the height is the least that keeps every control
    // of the docks in view, so that the window fits (from 156, 156) on a
    // screen 768 high.
    setMinimumSize(876, 540);
    move(156, 156);
    // With 1374 by 944 available this gives 1208 by 778. With 1024 by 768 it asks for 858 by 602,
    // and the minimum size set above raises the width to 876.
    resize(std::min(screen.width() - 166, 1208), std::min(screen.height() - 166, 778));
    // Each command in this list is also opened by some entry of OrderOfWork, so a command added
    // here needs such an entry to become available again. Fit Circles and Propagate Wave are not
    // listed.
    StartOrderOfWork({kFindCommonPoint, kFitToCommonPoint, kFindFocusVariation, kCreateFocusPlot, kSetToEstimate,
                      kSaveFittedData, kCreateHistogram, kFitCosines, kFitCosinesToCommonPoint,
                      kFitCommonPointToCosines, kPlotFocusSeparations, kFitCenterCircle, kShowCenterCircle,
                      kShowCentersOnly, kShowCommonPoint});
    ResultsChanged();
}

// The views are child widgets, deleted only by the base class after this class's members are gone.
// Without these two lines they would meanwhile point at images that fWave, fShownStep and
// fPeakMotif have already freed.
TPropagatePeaksWindow::~TPropagatePeaksWindow()
{
    fImageView->SetImage(nullptr, false);
    fMotifView->SetImage(nullptr, false);
}

// Connects the menu items by object name. A name the menus do not have is skipped silently, so a
// renamed item simply stops working, with no error.
void TPropagatePeaksWindow::SetupMenuCallBacks()
{
    TWindow::SetupMenuCallBacks();
    // The document window's image items act on the image view.
    const auto own = [this](const char* name, void (TPropagatePeaksWindow::*slot)()) {
        if (QAction* a = FindAction(name))
            connect(a, &QAction::triggered, this, slot);
    };
    own("actionCalibrate", &TPropagatePeaksWindow::doCalibrate);
    own("actionImageInfo", &TPropagatePeaksWindow::doShowImageInfo);
    own("actionFind_Peaks", &TPropagatePeaksWindow::doFindPeaks);
    own("actionAdd_Lattice", &TPropagatePeaksWindow::doAddLattice);
    own("actionEdit_Lattice", &TPropagatePeaksWindow::doEditLattice);
    own("actionFit_Lattice", &TPropagatePeaksWindow::doFitLattice);
    own("actionKeep_Only_Peak_at_Lattice_Points", &TPropagatePeaksWindow::doKeepPeaksAtLattice);
    own("actionRemove_Peaks_at_Lattice_Points", &TPropagatePeaksWindow::doKeepPeaksNotAtLattice);
    // Removing the peaks outside is keeping those inside, so the item names and the slot names
    // read as opposites here and in the next line; the same goes for the lattice item above that
    // removes peaks.
    own("actionRemove_Peaks_Outside_Selection", &TPropagatePeaksWindow::doKeepPeaksInSelection);
    own("actionRemove_Peaks_Inside_Selection", &TPropagatePeaksWindow::doKeepPeaksNotInSelection);
    own("actionFit_Peaks_as_Single_Gaussians", &TPropagatePeaksWindow::doFitPeaksAsSingleGaussians);
    own("actionFit_Peaks_as_Pairs_of_Gaussians", &TPropagatePeaksWindow::doFitPeaksAsDoubleGaussians);
    own("actionTab_Delimited_Text_File", &TPropagatePeaksWindow::doSavePeaksToTextFile);
    own("actionMacQuorel_Structure_File", &TPropagatePeaksWindow::doSavePeaksToStructureFile);
    own("actionLoad_Peaks", &TPropagatePeaksWindow::doLoadPeaksFromTextFile);
    // Two connections per item, and Qt runs them in the order they were made: the view changes its
    // palette or mode first, then the menus read the new state. Swapped, the check marks would lag
    // one choice behind.
    const auto view = [this](const char* name, void (TImageWidget::*slot)()) {
        if (QAction* a = FindAction(name)) {
            connect(a, &QAction::triggered, fImageView, slot);
            // The view's colours and mode change: the menus show the new ones.
            connect(a, &QAction::triggered, this, [this] {
                fImageView->update();
                RefreshMenus();
            });
        }
    };
    if (QAction* a = FindAction("actionMin_and_Max"))
        connect(a, &QAction::triggered, fImageView, &TImageWidget::doReportMinMax);
    if (QAction* a = FindAction("actionMean_and_Std_Dev"))
        connect(a, &QAction::triggered, fImageView, &TImageWidget::doReportMeanStdDeviation);
    if (QAction* a = FindAction("actionStatisticsAll"))
        connect(a, &QAction::triggered, fImageView, &TImageWidget::doReportAllStatistics);
    view("actionGrayscale", &TImageWidget::doSetGrayScalePalette);
    view("actionBlackbody_Pseudocolor", &TImageWidget::doSetBlackBodyPalette);
    view("actionRainbow_Pseudocolor", &TImageWidget::doSetRainbowPalette);
    view("complexModulus", &TImageWidget::displayImageModulus);
    view("complexPhase", &TImageWidget::displayImagePhase);
    view("complexModulusSquare", &TImageWidget::displayImageModulusSquare);
    view("complexRealPart", &TImageWidget::displayImageRealPart);
    view("complexImaginaryPart", &TImageWidget::displayImageImaginaryPart);
    // The submenus of the peak commands refresh with their menu.
    for (const char* name : {"menuStatistics", "menuPeak_Lattice_Analysis", "menuSave_Peaks"})
        if (QMenu* m = FindMenu(name))
            connect(m, &QMenu::aboutToShow, this, &TPropagatePeaksWindow::on_actionImageMenuAboutToShow);
    if (QMenu* m = FindMenu("menuComplex_Display_Mode"))
        connect(m, &QMenu::aboutToShow, this, &TPropagatePeaksWindow::on_actionViewMenuAboutToShow);
}

void TPropagatePeaksWindow::RefreshMenus()
{
    on_actionImageMenuAboutToShow();
    on_actionViewMenuAboutToShow();
    on_actionColorModeMenuAboutToShow();
}

// Sets every item from what the image view holds at this moment. The peaks and the lattice are
// looked up among the view's objects, not in fPeakList, so a list just deleted in the view greys
// its items at once.
void TPropagatePeaksWindow::on_actionImageMenuAboutToShow()
{
    // Runs first so that the states set below have the last word over those of the base class.
    TWindow::on_actionImageMenuAboutToShow();
    const bool idle = !fBusy;
    const TImage* shown = fImageView->Image();
    const bool real = idle && shown && shown->IsRealSpace();
    const TDisplayObjectList* objects = fImageView->DisplayObjects();
    const bool peaks = idle && ViewPeakList(objects), lattice = idle && ViewLattice(objects);
    const bool selection = fImageView->Selection() != nullptr;
    SetEnabled("actionCalibrate", CanCalibrate());
    SetEnabled("actionImageInfo", CanShowImageInfo());
    SetMenuEnabled("menuStatistics", idle);
    // The submenu opens whenever no run goes on, even without peaks, because it holds items that
    // need none, such as Add Lattice and Load Peaks. The items inside are enabled one by one
    // below.
    SetMenuEnabled("menuPeak_Lattice_Analysis", idle);
    for (const char* a : {"actionMin_and_Max", "actionMean_and_Std_Dev", "actionStatisticsAll", "actionFind_Peaks"})
        SetEnabled(a, real);
    SetEnabled("actionAdd_Lattice", idle && shown);
    SetEnabled("actionLoad_Peaks", idle);
    SetEnabled("actionEdit_Lattice", lattice);
    for (const char* a : {"actionFit_Lattice", "actionKeep_Only_Peak_at_Lattice_Points",
                          "actionRemove_Peaks_at_Lattice_Points"})
        SetEnabled(a, lattice && peaks);
    for (const char* a : {"actionFit_Peaks_as_Single_Gaussians", "actionFit_Peaks_as_Pairs_of_Gaussians",
                          "actionTab_Delimited_Text_File", "actionMacQuorel_Structure_File"})
        SetEnabled(a, peaks);
    SetMenuEnabled("menuSave_Peaks", peaks);
    for (const char* a : {"actionRemove_Peaks_Outside_Selection", "actionRemove_Peaks_Inside_Selection"})
        SetEnabled(a, peaks && selection);
}

void TPropagatePeaksWindow::on_actionViewMenuAboutToShow()
{
    TWindow::on_actionViewMenuAboutToShow();
    const TImage* shown = fImageView->Image();
    const bool complex = shown && shown->IsComplex();
    SetMenuEnabled("menuColor_Mode", shown != nullptr);
    SetMenuEnabled("menuComplex_Display_Mode", complex);
    const char* modes[] = {"complexModulus", "complexPhase", "complexModulusSquare", "complexRealPart",
                           "complexImaginaryPart"};
    for (int i = 0; i < 5; ++i)
        if (QAction* a = FindAction(modes[i])) {
            a->setEnabled(complex);
            // The display modes are numbered from 1 in the order of the array, so complexPhase at
            // index 1 is checked for mode 2. Reordering the array would check the wrong item.
            // Testing complex first also guards against a null image.
            a->setChecked(complex && shown->GetComplexDisplayMode() == i + 1);
        }
    on_actionColorModeMenuAboutToShow();
}

void TPropagatePeaksWindow::on_actionColorModeMenuAboutToShow()
{
    const TImage* shown = fImageView->Image();
    const std::pair<const char*, int> palettes[] = {
        {"actionGrayscale", 1}, {"actionBlackbody_Pseudocolor", 5}, {"actionRainbow_Pseudocolor", 6}};
    for (const auto& [name, kind] : palettes)
        if (QAction* a = FindAction(name)) {
            a->setEnabled(shown != nullptr);
            a->setChecked(shown && shown->GetPaletteKind() == kind);
        }
    // Without an image the kind passed is 0, which is none of the three palettes listed above.
    ShowFilePaletteKind(this, shown ? shown->GetPaletteKind() : 0);
}

// The view must show the window's own wave. During a run it shows a copy of one focus step, and a
// calibration made on that would vanish when the copy is freed.
bool TPropagatePeaksWindow::CanCalibrate() const
{
    // A ruler drawn in the image view and selected there gives the length.
    return CanShowImageInfo() && fImageView->Image() == fWave.get() && AsRuler(fImageView->CurrentObject()) &&
           fImageView->CurrentObject()->IsSelected();
}

bool TPropagatePeaksWindow::CanShowImageInfo() const { return !fBusy && fWave && fWave->HasPixels(); }

void TPropagatePeaksWindow::doCalibrate()
{
    if (!CanCalibrate())
        return;
    fImageView->doCalibrate();
    SamplingFromCalibration();
}

void TPropagatePeaksWindow::doShowImageInfo()
{
    // When the edit returns false, the view, the sampling field and the menus are left as they
    // are.
    if (!CanShowImageInfo() || !EditImageInformation(fWave.get()))
        return;
    fImageView->ImageChanged(1);
    SamplingFromCalibration();
    RefreshMenus();
}

// Brings the Sampling field in line with the wave after its calibration may have changed. The
// field's present number, or the remembered one if it cannot be read, goes in for both axes. Only
// the x value is written back, as Propagate uses one sampling for both axes.
void TPropagatePeaksWindow::SamplingFromCalibration()
{
    auto* field = qobject_cast<QLineEdit*>(Control(kSampling));
    if (!field)
        return;
    const float kept = FieldNumber(kSampling, PropagationRemembered().sampling);
    const TWaveOptics optics = WaveOpticsFromCalibration(*fWave, {FieldNumber(kVoltage, 300.0f), kept, kept});
    field->setText(QString::asprintf("%.5f", double(optics.samplingX)));
}

// Gives the list only while the view still holds it, and null otherwise. Contains is asked before
// the pointer is handed out, so code that goes on to use the list should come through here or call
// CheckPeaksMatch first.
TPeakList* TPropagatePeaksWindow::PeakList() const
{
    // The view may have deleted the list (selected and cleared there).
    const TDisplayObjectList* shown = fImageView->DisplayObjects();
    return fPeakList && shown && shown->Contains(fPeakList) ? fPeakList : nullptr;
}

// Packs the view's state for one peak command. The image, objects and selection are those of this
// moment, so a new one is made for every command and none is kept. The callbacks capture the
// window, so changes to the view go through it.
TPeakCommandView TPropagatePeaksWindow::PeakView()
{
    TPeakCommandView view;
    view.image = fImageView->Image();
    view.objects = fImageView->DisplayObjects();
    view.selection = fImageView->Selection();
    view.parent = this;
    view.altDown = fImageView->AltDown();
    // The command hands over a bare pointer, and wrapping it here takes the ownership. As this
    // goes through ShowPeakList, a replaced list clears the results even when it has as many peaks
    // as the old one.
    view.replacePeaks = [this](TPeakList* list) { ShowPeakList(std::unique_ptr<TPeakList>(list)); };
    view.addObject = [this](TObject* object) { fImageView->AddDisplayObject(object); };
    view.deselectAll = [this] { fImageView->DeselectAll(); };
    view.dropSelection = [this] { fImageView->RemoveSelection(); };
    view.redraw = [this] { fImageView->update(); };
    return view;
}

// Replaces the peak list in the view; null only removes the old one. The old list is looked up in
// the view because fPeakList may be stale. The caller still has to tell the plot and refresh the
// results, as TakeOverPeakList does.
void TPropagatePeaksWindow::ShowPeakList(std::unique_ptr<TPeakList> list)
{
    if (TPeakList* old = ViewPeakList(fImageView->DisplayObjects()))
        fImageView->RemoveDisplayObject(old); // the view's list deletes it
    fPeakList = nullptr;
    // A new list: the results described other peaks.
    fAnalysis.Clear();
    fSelectedPeak = -1;
    fPlot->SetHighlightedRow(-1);
    if (list) {
        // Released before it is added, because from here on the view's object list owns it and
        // deletes it. fPeakList is only a pointer to look at.
        fPeakList = list.release();
        fImageView->AddDisplayObject(fPeakList);
        // The listening is tied to the list and so is set up anew for each one. These are the
        // three codes that HandleMessage answers.
        for (TCommandCode code : {TCommandCode('slPk'), TCommandCode('dlPk'), TPeakList::kPeaksEditedCode})
            ListenForCode(fPeakList, code);
    }
    fImageView->update();
}

// To be called after each command that may have changed the peaks. The check comes first because
// it renews fPeakList, possibly to null, and that pointer then goes to the plot, which must not
// keep one to a deleted list.
void TPropagatePeaksWindow::TakeOverPeakList()
{
    CheckPeaksMatch();
    fPlot->SetPeakList(fPeakList);
    ResultsChanged();
}

// Renews fPeakList and drops the results if their rows can no longer be matched to the peaks: 40
// rows against 39 peaks clears them. Only the numbers are compared, so a different list of equal
// length passes here, which is why ShowPeakList clears the results itself.
void TPropagatePeaksWindow::CheckPeaksMatch()
{
    fPeakList = PeakList();
    if (fAnalysis.HasTable() && (!fPeakList || fPeakList->GetCount() != fAnalysis.PeakCount())) {
        fAnalysis.Clear();
        fPlot->SetHighlightedRow(-1);
        AppendLineToLog("The peaks changed: propagate the wave again");
    }
}

// ---- the image view's commands, each refused while a run goes on

void TPropagatePeaksWindow::doFindPeaks()
{
    const TImage* shown = fImageView->Image();
    if (fBusy || !shown || !shown->IsRealSpace())
        return;
    // A rectangle limits the search; an oval or polygon keeps the peaks
    // inside its outline afterwards.
    TObject* selection = fImageView->Selection();
    auto* s = dynamic_cast<TSelection*>(selection);
    const TIntRect rect = s ? DoubleRectToIntRect(s->ObjectRect()) : TIntRect{};
    // A rectangular selection is passed as the search area. A shaped one, or none, gives null
    // here; the selection still reaches the command through PeakView.
    const bool found = FindViewPeaks(PeakView(), s && !IsShapedSelection(s) ? &rect : nullptr);
    const TPeakList* shownPeaks = ViewPeakList(fImageView->DisplayObjects());
    if (!shownPeaks && fOpeningPeaks) {
        // The view lost its list: the peaks the window opened with come back,
        // in the view, where they can be seen, picked and edited. A list left
        // empty by the search is the user's result and is kept.
        ShowPeakList(std::make_unique<TPeakList>(*fOpeningPeaks));
        AppendLineToLog(QStringLiteral("No peak list: the %1 peaks the window opened with are used").arg(fOpeningPeaks->GetCount()));
        TakeOverPeakList();
        return;
    }
    // A search that reports nothing found but leaves a list in the view changes nothing, and the
    // results stay. If the list is gone and there were no opening peaks to bring back, the window
    // must still take note, or the plot would keep the old list.
    if (found || !shownPeaks)
        TakeOverPeakList();
}

void TPropagatePeaksWindow::doFitPeaksAsSingleGaussians()
{
    // The run test comes first, so the fit is not even started while a wave is being propagated.
    // The second argument chooses single Gaussians, or pairs in the next method.
    if (!fBusy && FitViewPeaksAsGaussians(PeakView(), false))
        TakeOverPeakList();
}

void TPropagatePeaksWindow::doFitPeaksAsDoubleGaussians()
{
    if (!fBusy && FitViewPeaksAsGaussians(PeakView(), true))
        TakeOverPeakList();
}

void TPropagatePeaksWindow::doAddLattice()
{
    if (fBusy)
        return;
    AddViewLattice(PeakView());
    // Edit and fit need a lattice in the view, so adding one changes which items are enabled. The
    // peaks are not affected, and the results are left alone.
    RefreshMenus();
}

void TPropagatePeaksWindow::doEditLattice()
{
    if (!fBusy)
        EditViewLattice(PeakView());
}

void TPropagatePeaksWindow::doFitLattice()
{
    if (!fBusy)
        FitViewLattice(PeakView());
}

void TPropagatePeaksWindow::doKeepPeaksAtLattice()
{
    if (fBusy)
        return;
    ThinViewPeaksByLattice(PeakView(), true);
    // The call reports nothing that is used here, so the list is taken over each time. For a list
    // thinned in place, the count check then decides: if no peak went, the numbers still agree and
    // the results survive.
    TakeOverPeakList();
}

void TPropagatePeaksWindow::doKeepPeaksNotAtLattice()
{
    if (fBusy)
        return;
    ThinViewPeaksByLattice(PeakView(), false);
    TakeOverPeakList();
}

void TPropagatePeaksWindow::doKeepPeaksInSelection()
{
    if (fBusy)
        return;
    // True keeps the peaks inside the selection, false in the next method those outside. PeakView
    // carries the selection, so it must still be in the view when this runs.
    ThinViewPeaksBySelection(PeakView(), true);
    TakeOverPeakList();
}

void TPropagatePeaksWindow::doKeepPeaksNotInSelection()
{
    if (fBusy)
        return;
    ThinViewPeaksBySelection(PeakView(), false);
    TakeOverPeakList();
}

// The second argument chooses the file format: 1 for the structure file, 0 for tab-delimited text.
void TPropagatePeaksWindow::doSavePeaksToStructureFile() { SavePeakListWithDialog(PeakList(), 1); }
void TPropagatePeaksWindow::doSavePeaksToTextFile() { SavePeakListWithDialog(PeakList(), 0); }

void TPropagatePeaksWindow::doLoadPeaksFromTextFile()
{
    if (!fBusy && LoadViewPeaks(PeakView()))
        TakeOverPeakList();
}

// ---- propagation

bool TPropagatePeaksWindow::CanPropagate() const { return !fBusy && PeakList() && PeakList()->GetCount() > 0; }

// Reads the fields, remembers them and follows every peak through focus. On false, message holds
// the reason. An unreadable field comes in as NaN, so that the checks below can refuse it rather
// than a default being used unnoticed.
bool TPropagatePeaksWindow::Propagate(QString* message)
{
    const float start = FieldNumber(kStartFocus, NAN), end = FieldNumber(kEndFocus, NAN);
    const float step = FieldNumber(kFocusStep, NAN);
    TWaveOptics optics{FieldNumber(kVoltage, NAN), FieldNumber(kSampling, NAN), 0};
    optics.samplingY = optics.samplingX;
    TFocusSeries series;
    if (!PeaksFocusSeries(start, end, step, &series, message) || !CheckWaveOptics(optics, message) ||
        !ReadAverageRadius(kAverageRadius, message))
        return false;
    // Stored only after all fields have passed, so a bad entry never becomes the next window's
    // default. The number of steps is one less than the number of focus values: 5 values make 4
    // steps.
    TPropagationRemembered& r = PropagationRemembered();
    // The step used, which ends the series at the end focus.
    r.startFocus = start, r.endFocus = end, r.focusStep = series.step, r.numSteps = series.count - 1;
    r.voltage = optics.kilovolts;
    r.sampling = optics.samplingX;
    // The view may have lost or changed its list since the last run. This renews fPeakList before
    // it is tested and read.
    CheckPeaksMatch();
    if (!fPeakList) {
        *message = QStringLiteral("There are no peaks to follow");
        return false;
    }
    // Gathered in list order, so that row p of the analysis belongs to peak p. Picking,
    // highlighting and deleting all rely on the two sharing an index.
    std::vector<QPointF> positions;
    for (int p = 0; p < fPeakList->GetCount(); ++p)
        positions.emplace_back(fPeakList->GetPeak(p)->x, fPeakList->GetPeak(p)->y);
    if (!fAnalysis.Propagate(*fWave, positions, series, optics, message))
        return false;
    // Set only after a successful run; a failed one leaves the series of the run before.
    fSeries = series;
    return true;
}

void TPropagatePeaksWindow::ShowPropagatedWave(const TImage& wave)
{
    // The view shows the wave at the focus reached; the window's own wave
    // stays as it is.
    auto step = std::make_unique<TImage>(wave);
    // The display mode is copied over so that a view showing, say, the phase keeps showing the
    // phase from step to step.
    step->SetComplexDisplayMode(fWave->GetComplexDisplayMode());
    fImageView->SetImage(step.get(), false);
    fImageView->ImageChanged(1);
    // Last on purpose: the assignment frees the previous step, which the view pointed at until
    // SetImage above gave it the new one.
    fShownStep = std::move(step);
}

void TPropagatePeaksWindow::PropagationEnded()
{
    // The view goes back to the window's wave before the last step is freed, for the same reason
    // as in ShowPropagatedWave.
    fImageView->SetImage(fWave.get(), false);
    fImageView->ImageChanged(1);
    fShownStep.reset();
}

// The size is that of the window's own wave, whatever step the view shows. An unreadable sampling
// field gives 0.
void TPropagatePeaksWindow::PlateGeometry(int* width, int* height, float* sampling) const
{
    *width = fWave->Width();
    *height = fWave->Height();
    *sampling = FieldNumber(kSampling, 0.0f);
}

// True means the command belongs to this window, even if it was refused during a run or failed.
// False leaves it for the caller to deal with.
bool TPropagatePeaksWindow::HandleOwnCommand(int command)
{
    switch (command) {
    case kFindPeaks:
        doFindPeaks();
        return true;
    case kExtractPeakMotif: {
        if (fBusy)
            return true;
        std::unique_ptr<TImage> motif(MakeViewAveragePeakMotif(PeakView()));
        if (!motif) {
            Fail(QStringLiteral("Find peaks first: the motif is averaged around them"));
            return true;
        }
        // The small view gets the new motif before the assignment below frees the old one it was
        // showing.
        fMotifView->SetImage(motif.get(), false);
        fPeakMotif = std::move(motif);
        fMotifView->ImageChanged(1);
        return true;
    }
    case kFindPeaksAtLattice: {
        if (fBusy)
            return true;
        auto* use = findChild<QCheckBox*>(QStringLiteral("useMotif"));
        // The motif is used only if one has been extracted and the box is ticked; otherwise null
        // is passed and the search goes without it.
        const bool withMotif = fPeakMotif && use && use->isChecked();
        const float cutoff = FieldNumber(kXcfValue, 0.5f);
        if (FindViewPeaksAtLattice(PeakView(), withMotif ? fPeakMotif.get() : nullptr, cutoff))
            TakeOverPeakList();
        return true;
    }
    default:
        return false;
    }
}

// Each entry names a command, then the commands it opens, then those it closes. A command that
// stands in its own last list runs once until another step opens it again. So Propagate Wave opens
// Fit Circles, which opens Find Common Point and closes itself; Find Common Point then opens Fit
// To Common Point and closes itself in turn. The table is built once and returned by reference.
const std::vector<TPropagationWindow::TOrderStep>& TPropagatePeaksWindow::OrderOfWork() const
{
    // As in the column window, except that Fit Circles, Find Common Point,
    // Fit To Common Point and Fit Center Circle each run once per step of
    // the chain, and the centre circle waits for the circles through the
    // common point.
    static const std::vector<TOrderStep> kOrder = {
        {kPropagateWave,
         {kFitCircles, kPlotFocusSeparations},
         {kFindCommonPoint, kShowCommonPoint, kFitToCommonPoint, kFindFocusVariation, kCreateFocusPlot,
          kShowCentersOnly, kFitCenterCircle, kShowCenterCircle, kSaveFittedData}},
        {kFitCircles,
         {kFindCommonPoint, kCreateHistogram, kFitCosines, kFitCosinesToCommonPoint, kFitCommonPointToCosines},
         {kFitCircles, kFindFocusVariation, kCreateFocusPlot, kFitToCommonPoint}},
        {kPlotFocusSeparations, {kCreateFocusPlot}, {}},
        {kSetToOneZero, {kSetToEstimate, kFitToCommonPoint}, {}},
        {kFindCommonPoint, {kFitToCommonPoint, kShowCommonPoint}, {kFindCommonPoint, kFindFocusVariation}},
        {kSetToEstimate, {kFitToCommonPoint}, {kFindFocusVariation, kCreateFocusPlot}},
        {kFitToCommonPoint,
         {kFindFocusVariation, kFitCenterCircle},
         {kFitCircles, kFitToCommonPoint, kFindCommonPoint, kSetToEstimate, kShowCenterCircle, kShowCentersOnly}},
        {kFitCenterCircle, {kShowCenterCircle, kShowCentersOnly}, {kFitCenterCircle}},
        {kFindFocusVariation, {kCreateFocusPlot, kSaveFittedData}, {kFindCommonPoint, kFitToCommonPoint, kSetToEstimate}},
        {kUseClickedEstimate, {kShowCommonPoint}, {}},
    };
    return kOrder;
}

void TPropagatePeaksWindow::OwnControlsChanged()
{
    for (const char* name : {"findPeaks", "extractPeakMotif", "findPeaksAtLattice"})
        if (auto* b = findChild<QAbstractButton*>(QLatin1String(name)))
            b->setEnabled(!fBusy);
    if (auto* use = findChild<QCheckBox*>(QStringLiteral("useMotif")))
        use->setEnabled(!fBusy && fPeakMotif);
    // RefreshMenus uses the image view without a test of its own, so it is skipped while there is
    // no view.
    if (fImageView)
        RefreshMenus();
}

// Answers only the list now in the view. A message from any other sender, or one arriving when the
// list is gone, returns false untouched. The data may be missing, so arg is tested before it is
// read.
bool TPropagatePeaksWindow::HandleMessage(TMessage* message)
{
    if (!message || !PeakList() || message->sender != fPeakList)
        return false;
    const std::int32_t* arg = message->DataAs<std::int32_t>();
    if (message->code == 'slPk') {
        fSelectedPeak = arg ? *arg : -1;
        // Peaks can be selected before any propagation, when the plot has no row for them. Such an
        // index highlights nothing.
        fPlot->SetHighlightedRow(fSelectedPeak < fAnalysis.PeakCount() ? fSelectedPeak : -1);
        return true;
    }
    if (message->code == TPeakList::kPeaksEditedCode) {
        // Peaks added or removed in the view: the rows no longer follow them.
        fSelectedPeak = -1;
        TakeOverPeakList();
        return true;
    }
    if (message->code == 'dlPk') {
        // The list has deleted the peak: its row goes from every result.
        fSelectedPeak = -1;
        fPlot->SetHighlightedRow(-1);
        QString why;
        // The row must go before CheckPeaksMatch runs. With 40 rows and 39 peaks left, deleting
        // the row makes it 39 against 39 and the other results survive; checked first, the
        // difference would clear them all.
        if (fAnalysis.HasTable() && arg)
            fAnalysis.DeletePeak(*arg, &why);
        CheckPeaksMatch();
        ResultsChanged();
        return true;
    }
    return false;
}

// The other direction from HandleMessage: a trajectory picked in the plot selects its peak in the
// image view. The row serves directly as the list index, and is tested against the list because
// peaks may have gone since.
void TPropagatePeaksWindow::PeakPicked(int row)
{
    CheckPeaksMatch();
    if (!fPeakList)
        return;
    if (row < 0 || row >= fPeakList->GetCount()) {
        // Picked nothing: the view's peak is deselected.
        if (fPeakList->selectedIndex >= 0) {
            fPeakList->SelectPeak(-1);
            fPeakList->Invalidate();
            fImageView->update();
        }
        return;
    }
    const TPeak* p = fPeakList->GetPeak(row);
    AppendLineToLog(QString::asprintf("Peak at %.2f, %.2f", p->x, p->y));
    fPeakList->SelectPeak(row);
    fPeakList->Invalidate();
    fImageView->update();
}

void TPropagatePeaksWindow::keyPressEvent(QKeyEvent* event)
{
    // Only Ctrl and Shift are compared, so other modifier bits, such as the keypad's, do not stop
    // the shortcut.
    const Qt::KeyboardModifiers mods = event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier);
    if (event->key() == Qt::Key_W && mods == (Qt::ControlModifier | Qt::ShiftModifier)) {
        // Every other window of this kind first, then this one.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* other = qobject_cast<TPropagationWindow*>(w);
                other && other != this && other->Kind() == kKind && other->isVisible())
                other->close();
        close();
        return;
    }
    const bool remove = event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace ||
                        event->matches(QKeySequence::Cut);
    // The peak last clicked in the image view (a trajectory picked in the
    // plot only selects its peak there).
    const int row = fSelectedPeak;
    // Renews fPeakList before the row is tested against its count; the list may have been deleted
    // in the view since the peak was clicked.
    CheckPeaksMatch();
    if (remove && !fBusy && fPeakList && row >= 0 && row < fPeakList->GetCount()) {
        fPeakList->DeletePeakAt(row);
        // The index would now stand for the peak that moved up into the gap: with row 3 deleted,
        // the former row 4 is row 3. Clearing it keeps a second key press from removing a peak
        // nobody chose.
        fPeakList->selectedIndex = -1;
        QString why;
        // As for a peak deleted in the view, the row goes first and the counts are compared
        // afterwards, so the remaining rows are kept.
        if (fAnalysis.HasTable())
            fAnalysis.DeletePeak(row, &why);
        fSelectedPeak = -1;
        fPlot->SetHighlightedRow(-1);
        CheckPeaksMatch();
        fImageView->update();
        ResultsChanged();
        return;
    }
    // Also reached by Delete when a run goes on or no peak is selected, so the base class still
    // gets those keys.
    TPropagationWindow::keyPressEvent(event);
}

// Opens the analysis on a copy of the window's image and peaks, and returns null if it has no
// image. A window without a peak list is accepted, and peaks can be searched for later. The new
// window is given no parent.
TPropagatePeaksWindow* OpenPropagatePeaksWindow(TImageWindow& window)
{
    const TImage* image = window.Image();
    if (!image)
        return nullptr;
    auto* w = new TPropagatePeaksWindow(*image, window.PeakList());
    w->show();
    w->raise();
    return w;
}
