/*
 * Puts a central image view and a docked panel of numbered controls around one TBackPropagation
 * model, which starts from either a wave image or a finished 3D volume. A button click arrives in
 * handleCommand as a number and is passed to a command method, which reads the text fields, runs
 * the model, writes the results back and refreshes the views. The main view and the two
 * cross-section strips show images held by the model, so commands that replace those images detach
 * the views first and attach them again afterwards. Both constructors build the form, then the
 * model, then the shared setup, and a window whose model failed stays open but ignores its
 * commands. Peak lists and selections describe the current voxels, so commands that change the
 * data clear the list before the view is redrawn.
 */
#include "tomography/ui/TBackPropagateTomographyWindow.h"
#include "tomography/ui/TBackPropagateTomographyWidget.h"

#include "core/Alerts.h"
#include "core/RectConversions.h"
#include "core/TDisplayObjectList.h"
#include "core/TMessage.h"
#include "core/platform/ModifierKeys.h"
#include "core/ui/SaveFileDialog.h"
#include "crystal/model/TCrystal.h"
#include "image/ImageSeams.h"
#include "image/TImage.h"
#include "imagewindow/BackPropagationOpener.h"
#include "overlays/selections/TSelection.h"
#include "stack/StackSeams.h"
#include "stack/TImage3D.h"
#include "stack/TSectionImage.h"
#include "tomography/BackPropagation.h"
#include "tomography/BigBangObject.h"

#include <QCheckBox>
#include <QDockWidget>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStatusBar>
#include <QVBoxLayout>
#include <cmath>

namespace tomography_window {

// The format must consume exactly one double, because it goes straight to asprintf. For example,
// "%.2f" with 0.2 gives "0.20".
QString Fixed(const char* format, double v) { return QString::asprintf(format, v); }
// Six significant digits without trailing zeros: 2.50 becomes "2.5", and 1234567 becomes
// "1.23457e+06". The edit slots use it so that a computed value looks like something typed.
QString Shortest(double v) { return QString::number(v, 'g', 6); }

// show() runs even when the constructor could not make a model; the user has then already seen the
// alert and gets a window that ignores its commands.
void OpenOnVolume(TImage3D* volume) { (new TBackPropagateTomographyWindow(volume))->show(); }
void OpenOnWave(const TImage& wave) { (new TBackPropagateTomographyWindow(wave))->show(); }

} // namespace tomography_window

using namespace tomography_window;

// Hands the two open functions to the image window code as plain pointers, so a caller needs only
// the opener structure and not this window class.
void InstallTomographyWindows()
{
    TBackPropagationOpener opener;
    opener.onVolume = &OpenOnVolume;
    opener.onWave = &OpenOnWave;
    SetBackPropagationOpener(opener);
}

// Starts from a wave that has not been propagated yet. The main view shows the wave itself, and
// the volume, the strips and the peak tools become usable after PropagatePhase has succeeded.
TBackPropagateTomographyWindow::TBackPropagateTomographyWindow(const TImage& wave)
{
    BuildForm();
    QString message;
    fModel = TBackPropagation::OnWave(wave, &message);
    CommonSetup();
    // Tested after CommonSetup so that even a window without data has its central view, title and
    // menus. The fields then keep the texts BuildForm gave them.
    if (!fModel) {
        ShowAlert(message);
        return;
    }
    TBackPropagation& m = *fModel;
    SetText(kTomoSamplingX, Fixed("%.5f", m.samplingX));
    SetText(kTomoSamplingY, Fixed("%.5f", m.samplingY));
    SetText(kTomoFocusIncrement, Fixed("%.2f", m.focusIncrement));
    SetText(kTomoPropagateEnd, Fixed("%.0f", m.endPlane));
    SetText(kTomoPropagateStart, Fixed("%.0f", m.startPlane));
    SetText(kTomoVoltage, Fixed("%.1f", m.voltage));
    SetText(kTomoWilsonGMax, Fixed("%.2f", m.gMax));
    // BuildForm filled these read-only fields with a placeholder, which would look like a measured
    // value range before any volume exists.
    SetText(kTomoMinValue, QString());
    SetText(kTomoMaxValue, QString());
    SetText(kTomoMinPeakValue, Fixed("%.4f", m.minPeakValue));
    SetText(kTomoMaxPeakValue, Fixed("%.4f", m.maxPeakValue));
    // These two settings have no counterpart in the model. ColumnView reads them from the fields
    // when it runs, so the texts written here are its starting values.
    SetText(kTomoEllipsoidRadius, Fixed("%.2f", 0.2));
    SetText(kTomoIntensityRange, Fixed("%.1f", 10.0));
    // These controls need a volume or a peak list. PropagatePhase enables Save and the peak group,
    // and FindPeaks enables the peak boxes, the display group and the 3D motif button.
    for (int n : {kTomoSave, kTomoPeakGroup, kTomoShowPeaks, kTomoPeaksAtCurrentDepth, kTomoAnalyzeTilt,
                  kTomoDisplayGroup, kTomoDisplayMotif})
        Disable(n);
    fView->SetImage(m.Wave(), false);
    // Registering here is what brings the view's change messages to HandleMessage, which then
    // refreshes the value range and the peak limits. The three codes match the cases handled
    // there.
    fView->AddListener(this);
    fView->AddCommandCode('chIM');
    fView->AddCommandCode('chCM');
    fView->AddCommandCode('chsl');
    UpdateControlWindow();
}

// Starts from an existing volume, so there is no wave to propagate: saving and peak finding are
// available at once and the propagation button is off.
TBackPropagateTomographyWindow::TBackPropagateTomographyWindow(TImage3D* volume)
{
    BuildForm();
    QString message;
    // A null volume skips the factory and leaves the message empty, which is why the alert below
    // has a text of its own to fall back on.
    fModel = volume ? TBackPropagation::OnVolume(*volume, &message) : nullptr;
    CommonSetup();
    if (!fModel) {
        ShowAlert(message.isEmpty() ? QStringLiteral("Unable to allocate the 3D volume. You will not be able to  "
                                                     "continue. Please close the window")
                                    : message);
        return;
    }
    // These three fields depend on each other, so each keystroke updates the others. textEdited
    // fires for typing but not for text set by the program, so the values the slots write into the
    // neighbouring fields do not trigger further slots.
    connect(qobject_cast<QLineEdit*>(Control(kTomoFocusIncrement)), &QLineEdit::textEdited, this,
            &TBackPropagateTomographyWindow::focusIncrementEdited);
    connect(qobject_cast<QLineEdit*>(Control(kTomoPropagateStart)), &QLineEdit::textEdited, this,
            &TBackPropagateTomographyWindow::startingPlaneEdited);
    connect(qobject_cast<QLineEdit*>(Control(kTomoPropagateEnd)), &QLineEdit::textEdited, this,
            &TBackPropagateTomographyWindow::endingPlaneEdited);
    TBackPropagation& m = *fModel;
    // Select the first section before the view takes the volume, so that it opens on index 0 and
    // not on whatever section was current before.
    m.Volume()->SetCurrentImage(0);
    fView->SetVolume(m.Volume(), false);
    SetText(kTomoSamplingX, Fixed("%.5f", m.samplingX));
    SetText(kTomoSamplingY, Fixed("%.5f", m.samplingY));
    WritePlanes("%.2f");
    SetText(kTomoVoltage, Fixed("%.1f", m.voltage));
    SetText(kTomoWilsonGMax, Fixed("%.2f", m.gMax));
    SetText(kTomoEllipsoidRadius, Fixed("%.2f", 0.2));
    SetText(kTomoIntensityRange, Fixed("%.1f", 10.0));
    WriteValueRange();
    // Propagation needs a wave, and PropagatePhase would return at once without one.
    Disable(kTomoPropagatePhase);
    Enable(kTomoPeakGroup);
    Enable(kTomoSave);
    for (int n : {kTomoShowPeaks, kTomoPeaksAtCurrentDepth, kTomoAnalyzeTilt, kTomoDisplayMotif, kTomoDisplayGroup})
        Disable(n);
    // Both strips must exist before ShowCrossSections hands them to the views. They are cut at the
    // model's initial position, which is also where the marks are put.
    m.BuildModulusCrossSection(m.position);
    m.BuildPhaseCrossSection(m.position);
    ShowCrossSections();
    // A real volume carries no phase, so neither zeroing by phase nor subtracting the unscattered
    // wave can be applied to it.
    if (!m.Volume()->IsComplex()) {
        Disable(kTomoZeroModulus);
        Disable(kTomoScatteredWave);
    }
    // Not a listener of the view: on a volume the peak limits are the user's
    // once written (paging, Find Maxima and palettes would reset them).
    UpdateControlWindow();
}

// The child views are deleted by the QWidget base, which runs after the members of this class,
// fModel included, are gone. Without the calls below the views would hold pointers to freed images
// during that time.
TBackPropagateTomographyWindow::~TBackPropagateTomographyWindow()
{
    // The views show the model's images: they let go first.
    if (fView) {
        fView->SetImage(nullptr, false);
        fView->SetVolume(nullptr, false);
    }
    // The casts give the braced list a single element type, since the strips are of a derived
    // class and the motif view is a plain TImageWidget.
    for (TImageWidget* w : {static_cast<TImageWidget*>(fModulusView), static_cast<TImageWidget*>(fPhaseView), fMotifView})
        if (w)
            w->SetImage(nullptr, false);
}

// Shared by both constructors and called after BuildForm, because it uses the two strip views
// created there. It must not touch fModel, which may be null at this point.
void TBackPropagateTomographyWindow::CommonSetup()
{
    SetChecked(kTomoShowPeaks, true);
    SetChecked(kTomoPeaksAtCurrentDepth, false);
    SetChecked(kTomoGrayPalette, true);
    // These three work from a peak list, so they stay off until FindPeaks has run.
    Disable(kTomoPeakHistogram);
    Disable(kTomoCreateModel);
    Disable(kTomoColumnView);
    fView = new TBackPropagateTomographyWidget(this);
    setCentralWidget(fView);
    // Lets the view take the keyboard focus by click as well as by Tab, so key presses can reach
    // the image instead of a text field.
    fView->setFocusPolicy(Qt::StrongFocus);
    // These signals are connected even when there is no model, so peakSelected has to test for
    // one. imageIndexChanged works on the strips alone and needs no such test.
    connect(fView, &TBackPropagateTomographyWidget::selectedPeak, this, &TBackPropagateTomographyWindow::peakSelected);
    fModulusView->SetWindow(this);
    fPhaseView->SetWindow(this);
    // A click on a peak in the modulus strip is passed to the main view, so picking is handled in
    // one place. The phase strip has no such connection.
    connect(fModulusView, &TCrossSectionImageWidget::clickedPeak, fView,
            &TBackPropagateTomographyWidget::peakClicked);
    connect(fView, &TImageWidget::currentImageIndex, this, &TBackPropagateTomographyWindow::imageIndexChanged);
    SetTitle(QStringLiteral("Back Propagation Tomography"));
    SetupMenuCallBacks();
    resize(1173, 882);
}

// Creates the widgets and ties each control to its command number with MapControl. The rest of the
// class reaches the controls through those numbers, so a control without a mapping cannot be read,
// written or enabled by them. It must run before CommonSetup and before the first SetText.
void TBackPropagateTomographyWindow::BuildForm()
{
    setObjectName(QStringLiteral("TBackPropagateTomographyWindow"));
    // Every numbered button's click reaches handleCommand with its number.
    SetCommandHandler(this, [this](int n) { clickedEvent(n); });
    connect(this, &TWindow::clicked, this, [this](int n) { handleCommand(n); });
    setStatusBar(new QStatusBar(this));
    auto* dock = new QDockWidget(this);
    dock->setObjectName(QStringLiteral("dockWidget"));
    // Without features the dock can be neither closed, moved nor floated, so the user cannot lose
    // the controls.
    dock->setFeatures(QDockWidget::NoDockWidgetFeatures);
    // Not taller: on a 768-pixel screen the dock would push the window off it;
    // the controls scroll instead.
    dock->setMinimumSize(395, 600);
    auto* scroll = new QScrollArea(dock);
    scroll->setWidgetResizable(true);
    auto* panel = new QWidget(scroll);
    QFont small = panel->font();
    small.setPointSize(8);
    panel->setFont(small);
    auto* column = new QVBoxLayout(panel);
    column->setSpacing(3);
    // Makes one centred number field and maps it. The parent widget owns the field, and the text
    // is a placeholder that the constructors replace for most fields. Read-only fields are mapped
    // too, because results are written to them by number.
    auto edit = [this](QWidget* parent, const char* name, const char* text, int number, bool readOnly = false) {
        auto* e = new QLineEdit(QLatin1String(text), parent);
        e->setObjectName(QLatin1String(name));
        e->setAlignment(Qt::AlignCenter);
        e->setReadOnly(readOnly);
        // A negative number means a field that no command needs to find, so it is left unmapped.
        if (number >= 0)
            MapControl(e, number);
        return e;
    };
    // The key as this platform's keyboard names it.
    column->addWidget(new QLabel(QStringLiteral("Click Selects Nearest Peak (%1 Click Deletes)").arg(AltKeyName()), panel));

    // ---- propagation
    auto* propagate = new QGroupBox(QStringLiteral("Propagate (Negative is towards image plane)"), panel);
    propagate->setObjectName(QStringLiteral("propagateGroupBox"));
    auto* pf = new QFormLayout(propagate);
    pf->addRow(QStringLiteral("Voltage [kV]"), edit(propagate, "voltage", "300", kTomoVoltage));
    pf->addRow(QStringLiteral("Sampling X [\u00c5/px]"), edit(propagate, "samplingX", "0.2", kTomoSamplingX));
    pf->addRow(QStringLiteral("Sampling Y [\u00c5/px]"), edit(propagate, "samplingY", "0.2", kTomoSamplingY));
    pf->addRow(QStringLiteral("Focus Increment [\u00c5]"), edit(propagate, "focusIncrement", "1", kTomoFocusIncrement));
    auto* range = new QHBoxLayout();
    range->addWidget(edit(propagate, "propagateStart", "0", kTomoPropagateStart));
    range->addWidget(new QLabel(QStringLiteral("To"), propagate));
    range->addWidget(edit(propagate, "propagateEnd", "1", kTomoPropagateEnd));
    pf->addRow(QStringLiteral("Propagate [\u00c5] : From"), range);
    auto* run = new QPushButton(QStringLiteral("Back Propagate Wave"), propagate);
    run->setObjectName(QStringLiteral("propagatePhase"));
    pf->addRow(run);
    auto* thresholdPhase = new QCheckBox(QStringLiteral("Set to Zero if  -\u03c0 < Phase(\u03a8-1)  < 0"), propagate);
    thresholdPhase->setObjectName(QStringLiteral("thresholdPhase"));
    pf->addRow(thresholdPhase);
    auto* scattered = new QCheckBox(QStringLiteral("Analyze Scattered Wave (\u03a8-1)"), propagate);
    scattered->setObjectName(QStringLiteral("analyzeSWave"));
    pf->addRow(scattered);
    column->addWidget(propagate);
    MapControl(propagate, kTomoPropagateGroup);
    MapControl(run, kTomoPropagatePhase);
    MapControl(thresholdPhase, kTomoThresholdPhase);
    MapControl(scattered, kTomoScatteredWave);

    auto* planes = new QHBoxLayout();
    planes->addWidget(new QLabel(QStringLiteral("Starting Plane"), panel));
    auto* startLabel = new QLabel(QStringLiteral("0"), panel);
    startLabel->setObjectName(QStringLiteral("startingPlane"));
    planes->addWidget(startLabel);
    planes->addWidget(new QLabel(QStringLiteral("\u00c5  Ending Plane"), panel));
    auto* endLabel = new QLabel(QStringLiteral("0"), panel);
    endLabel->setObjectName(QStringLiteral("endingPlane"));
    planes->addWidget(endLabel);
    planes->addWidget(new QLabel(QStringLiteral("\u00c5"), panel));
    column->addLayout(planes);
    MapControl(startLabel, kTomoStartingPlane);
    MapControl(endLabel, kTomoEndingPlane);
    auto* save = new QPushButton(QStringLiteral("Save Back Propagated Wave..."), panel);
    save->setObjectName(QStringLiteral("savePropagatedWave"));
    column->addWidget(save);
    MapControl(save, kTomoSave);

    // ---- analysis at peaks
    auto* peak = new QGroupBox(QStringLiteral("Analyze Wave at Peak Positions"), panel);
    peak->setObjectName(QStringLiteral("peakGroupBox"));
    auto* pk = new QFormLayout(peak);
    auto* zero = new QPushButton(QStringLiteral("Zero Modulus if phase < 0"), peak);
    zero->setObjectName(QStringLiteral("zeroModulus"));
    auto* square = new QPushButton(QStringLiteral("Square Modulus"), peak);
    square->setObjectName(QStringLiteral("squareModulus"));
    auto* row = new QHBoxLayout();
    row->addWidget(zero);
    row->addWidget(square);
    pk->addRow(row);
    auto* wilson = new QPushButton(QStringLiteral("Apply G-Square Wilson Filter"), peak);
    wilson->setObjectName(QStringLiteral("applyWilsonFilter"));
    auto* wrow = new QHBoxLayout();
    wrow->addWidget(wilson);
    wrow->addWidget(new QLabel(QStringLiteral("gmax[\u00c5]"), peak));
    wrow->addWidget(edit(peak, "wilsonFilterGMax", "1.5", kTomoWilsonGMax));
    pk->addRow(wrow);
    auto* vrow = new QHBoxLayout();
    vrow->addWidget(new QLabel(QStringLiteral("Min Value"), peak));
    vrow->addWidget(edit(peak, "minValue", "1.5", kTomoMinValue, true));
    vrow->addWidget(new QLabel(QStringLiteral("Max"), peak));
    vrow->addWidget(edit(peak, "maxValue", "1.5", kTomoMaxValue, true));
    pk->addRow(vrow);
    auto* parameters = new QGroupBox(QStringLiteral("Peak Finding Parameters"), peak);
    auto* pp = new QFormLayout(parameters);
    pp->addRow(QStringLiteral("Maximum Value of Peak"), edit(parameters, "maxPeakValue", "1.5", kTomoMaxPeakValue));
    pp->addRow(QStringLiteral("Minimum Value of Peak"), edit(parameters, "minPeakValue", "1.5", kTomoMinPeakValue));
    auto* highest = new QCheckBox(QStringLiteral("Only Keep Highest Peak"), parameters);
    highest->setObjectName(QStringLiteral("useHighestPeak"));
    pp->addRow(highest);
    // No constructor overwrites this field, so the 1.5 given here is the real starting radius.
    // FindPeaks reads it when the box above is checked.
    pp->addRow(QStringLiteral("Within a radius of [\u00c5]"),
               edit(parameters, "useHighestPeakWithinRadius", "1.5", kTomoHighestPeakRadius));
    pk->addRow(parameters);
    auto* find = new QPushButton(QStringLiteral("Find Maxima"), peak);
    find->setObjectName(QStringLiteral("findPeaks"));
    pk->addRow(find);
    auto* show = new QCheckBox(QStringLiteral("Show Peak Positions"), peak);
    show->setObjectName(QStringLiteral("showPeaks"));
    auto* depth = new QCheckBox(QStringLiteral("Show only Peaks at current depth"), peak);
    depth->setObjectName(QStringLiteral("showPeaksAtCurrentDepth"));
    pk->addRow(show);
    pk->addRow(depth);
    column->addWidget(peak);
    MapControl(peak, kTomoPeakGroup);
    MapControl(zero, kTomoZeroModulus);
    MapControl(square, kTomoSquareModulus);
    MapControl(wilson, kTomoWilsonFilter);
    MapControl(highest, kTomoHighestPeak);
    MapControl(find, kTomoFindPeaks);
    MapControl(show, kTomoShowPeaks);
    MapControl(depth, kTomoPeaksAtCurrentDepth);

    // ---- the selected peak, cross-sections, palettes
    auto* values = new QFormLayout();
    values->addRow(QStringLiteral("Peak Modulus"), edit(panel, "peakModulus", "0", kTomoPeakModulus, true));
    values->addRow(QStringLiteral("Peak Phase"), edit(panel, "peakPhase", "0", kTomoPeakPhase, true));
    column->addLayout(values);
    auto* tilt = new QPushButton(QStringLiteral("Analyze Tilt at Selected Peak Position "), panel);
    tilt->setObjectName(QStringLiteral("analyzeTiltFromSelectedPeak"));
    column->addWidget(tilt);
    MapControl(tilt, kTomoAnalyzeTilt);
    auto* sections = new QHBoxLayout();
    // The first pass makes the modulus strip and the second the phase strip. Both member pointers
    // are set here, which CommonSetup relies on when it connects them.
    for (int k = 0; k < 2; ++k) {
        auto* box = new QVBoxLayout();
        box->addWidget(new QLabel(k == 0 ? QStringLiteral("Modulus") : QStringLiteral("Phase"), panel));
        auto* view = new TCrossSectionImageWidget(panel);
        view->setObjectName(k == 0 ? QStringLiteral("modulusCrossSection") : QStringLiteral("phaseCrossSection"));
        view->setMinimumSize(60, 200);
        box->addWidget(view);
        sections->addLayout(box);
        (k == 0 ? fModulusView : fPhaseView) = view;
    }
    column->addLayout(sections);
    auto* palettes = new QHBoxLayout();
    const char* paletteNames[3] = {"grayscaleImagePalette", "rainbowImagePalette", "temperatureImagePalette"};
    const char* paletteTexts[3] = {"Gray Scale", "Rainbow Pseudocolor", "Temperature"};
    // The three palette numbers must be consecutive and in this order, since button i is mapped to
    // kTomoGrayPalette + i: button 2 must land on kTomoTemperaturePalette. Sharing one parent also
    // makes the radio buttons exclude each other.
    for (int i = 0; i < 3; ++i) {
        auto* b = new QRadioButton(QLatin1String(paletteTexts[i]), panel);
        b->setObjectName(QLatin1String(paletteNames[i]));
        palettes->addWidget(b);
        MapControl(b, kTomoGrayPalette + i);
    }
    column->addLayout(palettes);
    auto* histogram = new QPushButton(QStringLiteral("Create Peak Histogram"), panel);
    histogram->setObjectName(QStringLiteral("createPeakHistogram"));
    column->addWidget(histogram);
    MapControl(histogram, kTomoPeakHistogram);

    // ---- motif and correlation
    auto* motifRow = new QHBoxLayout();
    auto* findMotif = new QPushButton(QStringLiteral("Find Peak Motif"), panel);
    findMotif->setObjectName(QStringLiteral("findPeakMotif"));
    motifRow->addWidget(findMotif);
    motifRow->addWidget(new QLabel(QStringLiteral("Size [\u00c5]"), panel));
    // Like the threshold field below, this keeps its initial text, so 1.5 is the size
    // FindPeakMotif uses until the user changes it.
    motifRow->addWidget(edit(panel, "peakMotifSize", "1.5", kTomoPeakMotifSize));
    // Stays empty until FindPeakMotif has built a 2D motif to show.
    fMotifView = new TImageWidget(panel);
    fMotifView->setObjectName(QStringLiteral("peakMotif"));
    fMotifView->setFixedSize(64, 64);
    motifRow->addWidget(fMotifView);
    column->addLayout(motifRow);
    MapControl(findMotif, kTomoFindPeakMotif);
    auto* motif3D = new QPushButton(QStringLiteral("Display 3D Peak Motif"), panel);
    motif3D->setObjectName(QStringLiteral("display3DPeakMotif"));
    column->addWidget(motif3D);
    MapControl(motif3D, kTomoDisplayMotif);
    auto* cc = new QHBoxLayout();
    auto* threshold = new QPushButton(QStringLiteral("Threshold"), panel);
    threshold->setObjectName(QStringLiteral("crossCorrelationThreshold"));
    cc->addWidget(threshold);
    cc->addWidget(new QLabel(QStringLiteral("CC Threshold"), panel));
    cc->addWidget(edit(panel, "crossCorrelationThresholdValue", "0.8", kTomoCCThresholdValue));
    auto* volume3D = new QCheckBox(QStringLiteral("3D Volume"), panel);
    volume3D->setObjectName(QStringLiteral("crossCorrelationThreshold3D"));
    cc->addWidget(volume3D);
    column->addLayout(cc);
    MapControl(threshold, kTomoCCThreshold);
    MapControl(volume3D, kTomoCC3D);

    // ---- display
    auto* display = new QGroupBox(QStringLiteral("Display"), panel);
    display->setObjectName(QStringLiteral("displayGroupBox"));
    auto* df = new QFormLayout(display);
    df->addRow(QStringLiteral("Ellipsoid Radius [\u00c5]"), edit(display, "ellipsoidRadius", "1.5", kTomoEllipsoidRadius));
    auto* irow = new QHBoxLayout();
    irow->addWidget(new QLabel(QStringLiteral("Display"), display));
    irow->addWidget(edit(display, "ellipsoidIntensityRange", "1.5", kTomoIntensityRange));
    irow->addWidget(new QLabel(QStringLiteral(" % of Intensity Range"), display));
    df->addRow(irow);
    auto* model = new QPushButton(QStringLiteral("Create Model From Peak Positions"), display);
    model->setObjectName(QStringLiteral("createModel"));
    df->addRow(model);
    auto* columns = new QPushButton(QStringLiteral("Show Columns Through the Peaks"), display);
    columns->setObjectName(QStringLiteral("createBigBangModel"));
    df->addRow(columns);
    column->addWidget(display);
    MapControl(display, kTomoDisplayGroup);
    MapControl(model, kTomoCreateModel);
    MapControl(columns, kTomoColumnView);
    // Takes up the spare height at the bottom, so the controls stay packed at the top when the
    // dock is taller than they are.
    column->addStretch(1);
    // The panel goes into the scroll area after its layout is complete, as QScrollArea requires
    // for the contents to be sized and shown properly.
    scroll->setWidget(panel);
    dock->setWidget(scroll);
    addDockWidget(Qt::RightDockWidgetArea, dock);
}

// ---- commands

bool TBackPropagateTomographyWindow::handleCommand(int code)
{
    // The command methods use fModel without testing it, so this guard is what keeps them off a
    // null model. Codes outside 0 to 63 go on to the switch and from there to the base class.
    if (!fModel && code >= 0 && code < 64)
        return true; // a window without data: only closing is meaningful
    switch (code) {
    case kTomoPropagatePhase: PropagatePhase(); return true;
    case kTomoSave: SaveVolume(); return true;
    case kTomoZeroModulus: ZeroModulus(); return true;
    case kTomoScatteredWave: ToggleScatteredWave(); return true;
    case kTomoWilsonFilter: WilsonFilter(); return true;
    // The flag is copied from the box and a repaint is enough, because the same peaks are drawn or
    // left out.
    case kTomoShowPeaks:
        fShowPeaks = IsChecked(kTomoShowPeaks);
        fView->update();
        return true;
    case kTomoPeaksAtCurrentDepth:
        fShowPeaksAtCurrentDepth = IsChecked(kTomoPeaksAtCurrentDepth);
        fView->ImageChanged(0);
        return true;
    case kTomoFindPeaks: FindPeaks(); return true;
    case kTomoAnalyzeTilt: return true;
    case kTomoGrayPalette:
    case kTomoRainbowPalette:
    case kTomoTemperaturePalette: Palette(code); return true;
    case kTomoPeakHistogram: PeakHistogram(); return true;
    case kTomoDisplayMotif: DisplayMotif(); return true;
    case kTomoCCThreshold: CCThreshold(); return true;
    case kTomoCreateModel: CreateModel(); return true;
    case kTomoColumnView: ColumnView(); return true;
    case kTomoFindPeakMotif: FindPeakMotif(); return true;
    case kTomoSquareModulus: SquareModulus(); return true;
    case kTomoCC3D:
    case kTomoHighestPeak:
    case kTomoThresholdPhase: return true; // read when their command runs
    default: return TWindow::handleCommand(code);
    }
}

// Serves the wave window, which registered as a listener of its view. Returning true marks the
// message as handled.
bool TBackPropagateTomographyWindow::HandleMessage(TMessage* message)
{
    // A null message counts as code 0, matches no case and is passed on to the base class.
    switch (message ? message->code : 0) {
    case 'chsl': return true;
    case 'chIM':
        // The pixels changed, so the extrema are recomputed before the range is refreshed; the
        // contrast message below skips that step. Either way all four range fields are rewritten,
        // so a peak limit typed but not yet used by FindPeaks is replaced.
        if (fModel) {
            fModel->UpdateExtrema();
            fModel->UpdateValueRange();
            WriteValueRange();
        }
        return true;
    case 'chCM':
        if (fModel) {
            fModel->UpdateValueRange();
            WriteValueRange();
        }
        return true;
    default: return TWindow::HandleMessage(message);
    }
}

// Gives the command number of the first checked palette button, or 0 when none is checked.
int TBackPropagateTomographyWindow::CheckedPalette() const
{
    for (int n : {kTomoGrayPalette, kTomoRainbowPalette, kTomoTemperaturePalette})
        if (IsChecked(n))
            return n;
    return 0;
}

// Needs a model. The peak limits are later read back from these fields, so the four decimals shown
// are what a search uses: 0.12346 is written as "0.1235" and searched as 0.1235.
void TBackPropagateTomographyWindow::WriteValueRange()
{
    const TBackPropagation& m = *fModel;
    SetText(kTomoMinValue, Fixed("%.3f", m.minDisplayValue));
    SetText(kTomoMaxValue, Fixed("%.3f", m.maxDisplayValue));
    SetText(kTomoMinPeakValue, Fixed("%.4f", m.minPeakValue));
    SetText(kTomoMaxPeakValue, Fixed("%.4f", m.maxPeakValue));
}

// The format applies to the three editable fields, while the two labels keep two decimals. With
// "%.0f" a start of 10.25 would show as "10" in the field and "10.25" in the label.
void TBackPropagateTomographyWindow::WritePlanes(const char* format)
{
    const TBackPropagation& m = *fModel;
    SetText(kTomoFocusIncrement, Fixed(format, m.focusIncrement));
    SetText(kTomoPropagateStart, Fixed(format, m.startPlane));
    SetText(kTomoPropagateEnd, Fixed(format, m.endPlane));
    SetText(kTomoStartingPlane, Fixed("%.2f", m.startPlane));
    SetText(kTomoEndingPlane, Fixed("%.2f", m.endPlane));
}

// Gives the strips their images again after the model has rebuilt them, together with the mark at
// the model's current position. Call it after the model has finished, because the pointers are
// fetched here.
void TBackPropagateTomographyWindow::ShowCrossSections()
{
    fModulusView->SetImage(fModel->ModulusSection(), false);
    fPhaseView->SetImage(fModel->PhaseSection(), false);
    fModulusView->SetMarkedPosition(fModel->position);
    fPhaseView->SetMarkedPosition(fModel->position);
    fModulusView->update();
    fPhaseView->update();
}

// Brings the separate control window in line with the image on display. Both the image and the
// hook may be absent, and then nothing happens.
void TBackPropagateTomographyWindow::UpdateControlWindow()
{
    TImage* shown = fView ? fView->ShownImage() : nullptr;
    if (shown && ImageWindowHooks().updateControlWindow)
        ImageWindowHooks().updateControlWindow(shown, true);
}

// The fields win over the model: the displayed text, rounding included, becomes the value used. An
// end plane of 99.6 shown as "100" is therefore propagated to 100.
void TBackPropagateTomographyWindow::ReadPropagationFields()
{
    TBackPropagation& m = *fModel;
    m.startPlane = float(GetNumber(kTomoPropagateStart));
    m.endPlane = float(GetNumber(kTomoPropagateEnd));
    m.focusIncrement = float(GetNumber(kTomoFocusIncrement));
    m.samplingX = float(GetNumber(kTomoSamplingX));
    m.samplingY = float(GetNumber(kTomoSamplingY));
    m.voltage = float(GetNumber(kTomoVoltage));
}

// Last step of the commands that altered the data or its colours. The new image must already be
// attached to the view, since the control window is given whatever the view shows at that moment.
void TBackPropagateTomographyWindow::AfterModelChanged()
{
    fView->ImageChanged(1);
    UpdateControlWindow();
}

// Replaces the current volume with one computed from the wave. Everything tied to the old volume
// is dropped first, then the fields are read, the model runs, and the new volume and strips are
// attached.
void TBackPropagateTomographyWindow::PropagatePhase()
{
    if (!fModel->Wave())
        return;
    if (TDisplayObjectList* objects = fView->DisplayObjects())
        objects->RemoveAll();
    fView->ClearPeakList();
    fView->RemoveSelection();
    ReadPropagationFields();
    // The views let go of the old volume and strips before they go.
    fModulusView->SetImage(nullptr, false);
    fPhaseView->SetImage(nullptr, false);
    fView->SetVolume(nullptr, false);
    // The wave takes the place of the old volume during the run. If the run fails it stays on
    // display, with the strips left empty.
    fView->SetImage(fModel->Wave(), false);
    QString message;
    if (!fModel->PropagatePhase(&message)) {
        ShowAlert(message);
        return;
    }
    // The new volume is the plain wave, so a box already checked has to be applied before the
    // volume is shown. Otherwise the box and the picture would disagree.
    if (IsChecked(kTomoScatteredWave))
        fModel->AnalyzeScatteredWave(true);
    SetText(kTomoFocusIncrement, Fixed("%.2f", fModel->focusIncrement));
    fView->SetImage(nullptr, false);
    fView->SetVolume(fModel->Volume(), false);
    WriteValueRange();
    // The button returns to gray along with the newly built images, so an earlier palette choice
    // does not stay checked.
    SetChecked(kTomoGrayPalette, true);
    ShowCrossSections();
    SetText(kTomoStartingPlane, Fixed("%.2f", fModel->startPlane));
    SetText(kTomoEndingPlane, Fixed("%.2f", fModel->endPlane));
    Enable(kTomoSave);
    // ZeroModulus and SquareModulus switch this button off; a fresh volume makes it usable again.
    Enable(kTomoZeroModulus);
    Enable(kTomoPeakGroup);
    AfterModelChanged();
}

// Cancelling the dialog ends quietly, and an alert appears when the model reports a failed write.
void TBackPropagateTomographyWindow::SaveVolume()
{
    QString path;
    if (!AskSaveFileName("Save as MRC File:", "untitled.mrc", &path, 'MRC '))
        return;
    QString message;
    if (!fModel->Save(path, &message))
        ShowAlert(message);
}

// Works on the volume in place, so the view stays attached. The peak list goes first because its
// peaks were found in the values about to change.
void TBackPropagateTomographyWindow::ZeroModulus()
{
    if (!fModel->Volume() || !fModel->Volume()->IsComplex())
        return;
    fView->ClearPeakList();
    Disable(kTomoPeakHistogram);
    fView->RemoveSelection();
    // The threshold box has no action of its own when clicked; its state is read here and passed
    // to the model.
    fModel->ZeroNegativePhase(IsChecked(kTomoThresholdPhase));
    fModel->UpdateExtrema();
    AfterModelChanged();
    // Stays off until a new propagation delivers a volume with its phase untouched.
    Disable(kTomoZeroModulus);
}

// Sets the model to the state of the box instead of flipping it, so the two cannot drift apart.
// The views are detached before the call and given the result of Volume() afterwards, because the
// displayed volume may be a different one.
void TBackPropagateTomographyWindow::ToggleScatteredWave()
{
    if (!fModel->PropagatedVolume())
        return;
    fView->ClearPeakList();
    fView->SetVolume(nullptr, false);
    fModulusView->SetImage(nullptr, false);
    fPhaseView->SetImage(nullptr, false);
    fModel->AnalyzeScatteredWave(IsChecked(kTomoScatteredWave));
    fView->SetVolume(fModel->Volume(), false);
    WriteValueRange();
    ShowCrossSections();
    AfterModelChanged();
}

void TBackPropagateTomographyWindow::WilsonFilter()
{
    if (!fModel->Volume())
        return;
    const float gmax = float(GetNumber(kTomoWilsonGMax));
    QString message;
    // The filter is kept between clicks and rebuilt when it is missing or gmax has changed. After
    // a run at 1.5, a second click at 1.5 reuses it, while 2.0 stores the new limit and builds
    // again.
    if (!fModel->WilsonFilter() || gmax != fModel->gMax) {
        fModel->gMax = gmax;
        if (!fModel->BuildWilsonFilter(&message)) {
            ShowAlert(message);
            return;
        }
    }
    // The peaks are dropped after the filter has been built, so a failed build leaves the list and
    // the selection as they were.
    fView->ClearPeakList();
    Disable(kTomoPeakHistogram);
    fView->RemoveSelection();
    if (!fModel->ApplyWilsonFilter(&message)) {
        ShowAlert(message);
        return;
    }
    WriteValueRange();
    ShowCrossSections();
    AfterModelChanged();
}

void TBackPropagateTomographyWindow::FindPeaks()
{
    if (!fModel->Volume())
        return;
    TBackPropagation& m = *fModel;
    // Read again on each search, so edits made since the last command count.
    m.samplingX = float(GetNumber(kTomoSamplingX));
    m.samplingY = float(GetNumber(kTomoSamplingY));
    m.minPeakValue = float(GetNumber(kTomoMinPeakValue));
    m.maxPeakValue = float(GetNumber(kTomoMaxPeakValue));
    fView->ClearPeakList();
    QString message;
    bool ok;
    // With no selection, or one of another type, the cast gives null and the whole image is
    // searched.
    if (const auto* s = dynamic_cast<const TSelection*>(fView->Selection())) {
        const TIntRect r = DoubleRectToIntRect(s->ObjectRect());
        // A selection dragged up or to the left has its edges reversed. Left 80 and right 20
        // become 20 and 80, so the model receives a rectangle with left <= right and top <=
        // bottom.
        const TIntRect ordered{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
                               std::max(r.top, r.bottom)};
        ok = m.FindPeaks(&ordered, &message);
    } else {
        ok = m.FindPeaks(nullptr, &message);
    }
    // A search that finds nothing still leaves the controls on and the view
    // redrawn, so the crosses of the dropped list go at once.
    if (!ok)
        ShowAlert(message);
    else if (IsChecked(kTomoHighestPeak))
        m.KeepHighestPeaks(float(GetNumber(kTomoHighestPeakRadius)));
    for (int n : {kTomoPeaksAtCurrentDepth, kTomoShowPeaks, kTomoDisplayGroup, kTomoDisplayMotif, kTomoCreateModel,
                  kTomoPeakHistogram, kTomoColumnView})
        Enable(n);
    fView->ImageChanged(0);
}

// Recolours the main image and both strips together so that they match. The palettes are set
// before the views are told, because the views redraw from these images.
void TBackPropagateTomographyWindow::Palette(int command)
{
    // With a volume the palette belongs to its section image; before propagation the wave itself
    // is on display. Strips that do not exist yet are null and are skipped in the loop.
    TImage* target = fModel->Volume() ? static_cast<TImage*>(fModel->Volume()->GetSectionImage()) : fModel->Wave();
    std::vector<TImage*> images{target, fModel->ModulusSection(), fModel->PhaseSection()};
    for (TImage* image : images) {
        if (!image)
            continue;
        if (command == kTomoGrayPalette)
            image->SetGrayScalePalette();
        else if (command == kTomoRainbowPalette)
            image->SetRainbowPalette();
        else
            image->SetBlackBodyPalette();
    }
    fModulusView->ImageChanged(1);
    fPhaseView->ImageChanged(1);
    AfterModelChanged();
}

// Needs a peak list and an installed handler, and does nothing when either is absent.
void TBackPropagateTomographyWindow::PeakHistogram()
{
    if (fModel->PeakList() && StackMenuHandlers().createPeakHistograms)
        StackMenuHandlers().createPeakHistograms(fModel->Volume());
}

// Builds the 3D motif the first time it is needed. One that already exists is kept, so the
// selection matters at the moment of building.
void TBackPropagateTomographyWindow::BuildMotifWhenAbsent()
{
    if (fModel->PeakMotif())
        return;
    // The motif averages only the peaks inside the view's selection, when it has one.
    const auto* s = dynamic_cast<const TSelection*>(fView->Selection());
    // A local copy gives BuildPeakMotif a rectangle to point at during the call; without a
    // selection a null pointer is passed instead.
    const TDoubleRect r = s ? s->ObjectRect() : TDoubleRect{};
    fModel->BuildPeakMotif(s ? &r : nullptr);
}

void TBackPropagateTomographyWindow::DisplayMotif()
{
    BuildMotifWhenAbsent();
    if (TImage3D* side = fModel->MotifSideView())
        side->Display();
}

void TBackPropagateTomographyWindow::CCThreshold()
{
    // The 3D comparison needs the motif, which can be made when there are peaks to average. This
    // comes before the selection is forgotten below, because the motif may be limited by it.
    if (IsChecked(kTomoCC3D) && fModel->PeakList())
        BuildMotifWhenAbsent();
    fModel->CrossCorrelationThreshold(float(GetNumber(kTomoCCThresholdValue)), IsChecked(kTomoCC3D));
    fView->ForgetSelection();
    fView->update();
}

// The planes are taken from the fields again, since they may have been edited after the last run.
void TBackPropagateTomographyWindow::CreateModel()
{
    fModel->startPlane = float(GetNumber(kTomoPropagateStart));
    fModel->endPlane = float(GetNumber(kTomoPropagateEnd));
    // The crystal is freed when this function returns, so DisplayInObjectWindow must have finished
    // with it by then. No crystal means no window and no alert.
    std::unique_ptr<TCrystal> crystal(fModel->CreateModel());
    if (crystal)
        crystal->DisplayInObjectWindow();
}

void TBackPropagateTomographyWindow::ColumnView()
{
    fModel->startPlane = float(GetNumber(kTomoPropagateStart));
    fModel->endPlane = float(GetNumber(kTomoPropagateEnd));
    QString message;
    // The intensity percentage comes first and the radius second. A null result carries its reason
    // in the message.
    std::unique_ptr<TBigBangObject> object = fModel->CreateColumnObject(
        float(GetNumber(kTomoIntensityRange)), float(GetNumber(kTomoEllipsoidRadius)), &message);
    if (!object) {
        ShowAlert(message);
        return;
    }
    object->DisplayInObjectWindow();
}

void TBackPropagateTomographyWindow::FindPeakMotif()
{
    // When no motif can be built, the small view keeps the picture it had.
    if (fModel->BuildPeakMotif2D(float(GetNumber(kTomoPeakMotifSize))))
        fMotifView->SetImage(fModel->PeakMotif2D(), false);
}

// Detaches all three views before the model changes its images, then attaches whatever it holds
// afterwards.
void TBackPropagateTomographyWindow::SquareModulus()
{
    if (!fModel->Volume())
        return;
    fView->ClearPeakList();
    fView->SetVolume(nullptr, false);
    fPhaseView->SetImage(nullptr, false);
    fModulusView->SetImage(nullptr, false);
    fModel->SquareModulus();
    fView->SetVolume(fModel->Volume(), false);
    // Zeroing by phase stays off after squaring until PropagatePhase supplies a new volume.
    Disable(kTomoZeroModulus);
    WriteValueRange();
    ShowCrossSections();
    AfterModelChanged();
}

// ---- slots

void TBackPropagateTomographyWindow::peakSelected(TPeak3D* peak)
{
    // The signal can carry no peak, and it is connected even in a window without a model.
    if (!peak || !fModel)
        return;
    TBackPropagation& m = *fModel;
    // Stored in the model as well as marked in the strips, so that later calls to
    // ShowCrossSections put the marks at the same peak.
    m.position = {peak->x, peak->y, peak->z};
    m.BuildModulusCrossSection(m.position);
    fModulusView->SetMarkedPosition(m.position);
    fModulusView->ImageChanged(1);
    double modulus = 0, phase = 0;
    m.VoxelValueAt(*peak, &modulus, &phase);
    SetText(kTomoPeakModulus, Shortest(modulus));
    // For a real volume the phase field and the phase strip are left as they are, since there is
    // no phase to show.
    if (m.Volume() && m.Volume()->IsComplex()) {
        SetText(kTomoPeakPhase, Shortest(phase));
        m.BuildPhaseCrossSection(m.position);
        fPhaseView->SetMarkedPosition(m.position);
        fPhaseView->ImageChanged(1);
    }
}

void TBackPropagateTomographyWindow::imageIndexChanged(int index)
{
    for (TCrossSectionImageWidget* view : {fModulusView, fPhaseView}) {
        // Paging away from the selected peak drops the depth of the mark but keeps its x and y:
        // (40, 55, 12) becomes (40, 55, -1), and -1 lies before the first section. The model's own
        // position is not changed.
        FPoint3D p = view->MarkedPosition();
        p.z = -1;
        view->SetMarkedPosition(p);
        view->SetCurrentIndex(index);
        view->update();
    }
}

// Runs on each keystroke. Here the increment is held and the end plane follows; editing the end
// plane changes the increment, and editing the increment moves the end plane again. The field
// being typed in is not rewritten, which would disturb the cursor.
void TBackPropagateTomographyWindow::startingPlaneEdited(const QString& text)
{
    if (!fModel)
        return;
    fModel->StartingPlaneEdited(float(LeadingDecimal(text)), float(GetNumber(kTomoFocusIncrement)));
    SetText(kTomoPropagateEnd, Shortest(fModel->endPlane));
    SetText(kTomoStartingPlane, Fixed("%.2f", fModel->startPlane));
    SetText(kTomoEndingPlane, Fixed("%.2f", fModel->endPlane));
}

// The start plane is held, and the increment is the value that gives way and is written back.
void TBackPropagateTomographyWindow::endingPlaneEdited(const QString& text)
{
    if (!fModel)
        return;
    fModel->EndingPlaneEdited(float(LeadingDecimal(text)), float(GetNumber(kTomoPropagateStart)));
    SetText(kTomoFocusIncrement, Shortest(fModel->focusIncrement));
    SetText(kTomoEndingPlane, Fixed("%.2f", fModel->endPlane));
}

void TBackPropagateTomographyWindow::focusIncrementEdited(const QString& text)
{
    // Clearing the field in order to type a new number is not treated as an increment of zero.
    if (!fModel || text.isEmpty())
        return;
    // When the model turns the value down, the end plane keeps its last text while the user goes
    // on typing.
    if (!fModel->FocusIncrementEdited(float(LeadingDecimal(text)), float(GetNumber(kTomoPropagateStart))))
        return;
    SetText(kTomoPropagateEnd, Shortest(fModel->endPlane));
    SetText(kTomoEndingPlane, Fixed("%.2f", fModel->endPlane));
}
