/*
 * Builds the window around a volume: a control dock, a slice dock and, where OpenGL allows, the 3D
 * graph in the middle. Both constructors hand a volume to Construct, which lays out the form and
 * then, if there is data, lets SetupDisplay fill in the values, create the renderer and connect
 * the controls. Black and white levels are kept both as a value and as a percent of the data
 * range, so that slider, text field and renderer agree. Slider and field changes only store a
 * level; the Update button makes the renderer refill its texture. Handlers that need the renderer
 * test for it, since a window without data has none.
 */
#include "view3d/TImage3DVolumeDisplayWindow.h"
#include "view3d/TImage3DVolumeDisplay.h"
#include "view3d/TLookupDisplayWidget.h"
#include "view3d/TSurfaceWindow.h"

#include "app/floating/widgets/PickerCursor.h"
#include "app/floating/widgets/TColorTableDisplayFrame.h"
#include "app/floating/widgets/TColorTableFrame.h"
#include "app/floating/widgets/TLUTDisplay.h"
#include "view3d/GraphPictures.h"
#include "core/Alerts.h"
#include "core/Rounding.h"
#include "image/TImage.h"
#include "image/TImageColorTable.h"
#include "stack/TArray3D.h"
#include "stack/TImage3D.h"
#include "stack/TImageStack.h"
#include "tomography/VolumeCopies.h"
#include "tomography/VolumeRendering.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStatusBar>
#include <QVBoxLayout>
#include <QtDataVisualization/Q3DScatter>

namespace volume_window {

QLabel* SmallLabel(const QString& text, QWidget* parent, int points = 8)
{
    auto* label = new QLabel(text, parent);
    QFont f = label->font();
    f.setPointSize(points);
    label->setFont(f);
    return label;
}

// The range stays at Qt's default until SetupDisplay sets the real one.
QSlider* Slider(const char* name, QWidget* parent)
{
    auto* s = new QSlider(Qt::Horizontal, parent);
    s->setObjectName(QLatin1String(name));
    return s;
}

} // namespace volume_window

using namespace volume_window;

// Uses none of the window's state, only sizes, so a caller can ask before a window or a copy of
// the data is made.
bool TImage3DVolumeDisplayWindow::CanDisplay(int nx, int ny, int nz, bool complex, QString* message)
{
    return VolumeDisplayFits(nx, ny, nz, complex, message);
}

// A null volume leads to an empty name and no data, and Construct then shows its notice in place
// of the display.
TImage3DVolumeDisplayWindow::TImage3DVolumeDisplayWindow(TImage3D* volume)
{
    TImage3D* copy = volume ? CopyVolume(*volume) : nullptr;
    Construct(copy, volume ? volume->GetName() : QString());
}

// The stack is turned into a volume first; from there on the window works as it does for a volume.
TImage3DVolumeDisplayWindow::TImage3DVolumeDisplayWindow(TImageStack* stack)
{
    TImage3D* copy = VolumeFromStack(stack);
    Construct(copy, stack ? stack->GetName() : QString());
}

// Left to Qt, the renderer would be deleted as a child by the base class, after the member fVolume
// has already gone.
TImage3DVolumeDisplayWindow::~TImage3DVolumeDisplayWindow()
{
    // The renderer reads the volume: it goes first, with its timer.
    delete fRenderer;
    fRenderer = nullptr;
}

// Takes ownership of the volume. The form has to exist before SetupDisplay, which writes into its
// widgets. When there is no volume or its data could not be allocated, SetupDisplay is skipped:
// the docks are there, but no renderer is created and a notice takes the central place.
void TImage3DVolumeDisplayWindow::Construct(TImage3D* volume, const QString& name)
{
    setObjectName(QStringLiteral("TImage3DVolumeDisplayWindow"));
    fVolume.reset(volume);
    BuildForm();
    SetTitle(name + QStringLiteral(": 3D Volume Display"));
    if (fVolume && fVolume->GetData() && fVolume->GetData()->Data())
        SetupDisplay();
    else
        setCentralWidget(new QLabel(QStringLiteral("Unable to allocate the 3D volume."), this));
    SetupMenuCallBacks();
    resize(1177, 800);
}

// Lays out the widgets and makes only the connections that need no renderer. Ranges and starting
// values that depend on the volume, and the other connections, are left to SetupDisplay. The
// object names identify the widgets to code that looks them up, so they should stay as they are.
void TImage3DVolumeDisplayWindow::BuildForm()
{
    setStatusBar(new QStatusBar(this));
    // ---- control dock
    fControlDock = new TImageControlDockWidget(this);
    fControlDock->setObjectName(QStringLiteral("displayControl"));
    fControlDock->setWindowTitle(QStringLiteral("Display Control"));
    fControlDock->setFeatures(QDockWidget::NoDockWidgetFeatures);
    fControlDock->setAllowedAreas(Qt::RightDockWidgetArea | Qt::TopDockWidgetArea | Qt::BottomDockWidgetArea);
    fControlDock->setMinimumSize(210, 720);
    fControlDock->setMaximumWidth(212);
    auto* controls = new QWidget(fControlDock);
    auto* column = new QVBoxLayout(controls);
    column->setContentsMargins(4, 4, 4, 4);
    column->setSpacing(4);

    auto* scales = new QWidget(controls);
    auto* scaleGrid = new QGridLayout(scales);
    scaleGrid->setContentsMargins(0, 0, 0, 0);
    scaleGrid->setSpacing(2);
    fPickColors = new TColorTableFrame(scales);
    fPickColors->setObjectName(QStringLiteral("PickColors"));
    fPickColors->setFixedSize(20, 128);
    fColorScale = new TColorTableFrame(scales);
    fColorScale->setObjectName(QStringLiteral("ColorScale"));
    fColorScale->setFixedSize(20, 128);
    fOutputScale = new TColorTableDisplayFrame(scales);
    fOutputScale->setObjectName(QStringLiteral("OutputScale"));
    fOutputScale->setFixedSize(20, 128);
    fLUT = new TLUTDisplay(scales);
    fLUT->setObjectName(QStringLiteral("displayLUT"));
    fLUT->setFixedSize(128, 128);
    fInputScale = new TColorTableFrame(scales);
    fInputScale->setObjectName(QStringLiteral("InputScale"));
    fInputScale->setFixedSize(128, 20);
    // The upright colour bars share the curve's height of 128 and the input bar below it shares
    // its width, so they line up with its two sides.
    scaleGrid->addWidget(fPickColors, 0, 0);
    scaleGrid->addWidget(fColorScale, 0, 1);
    scaleGrid->addWidget(fOutputScale, 0, 2);
    scaleGrid->addWidget(fLUT, 0, 3);
    scaleGrid->addWidget(fInputScale, 1, 3);
    fInvert = new QPushButton(QStringLiteral("Invert"), scales);
    fInvert->setObjectName(QStringLiteral("invertColorTable"));
    fReset = new QPushButton(QStringLiteral("Reset"), scales);
    fReset->setObjectName(QStringLiteral("resetColorTable"));
    // Both buttons span the three columns of colour bars, which at 20 pixels each are too narrow
    // for a button.
    scaleGrid->addWidget(fInvert, 1, 0, 1, 3);
    scaleGrid->addWidget(fReset, 2, 0, 1, 3);
    fLogScale = new QCheckBox(QStringLiteral("Log Scale"), scales);
    fLogScale->setObjectName(QStringLiteral("LogScale"));
    scaleGrid->addWidget(fLogScale, 2, 3);
    column->addWidget(scales);

    auto* lut = new QGridLayout();
    auto* brightnessLabel = SmallLabel(QStringLiteral("Brightness"), controls);
    brightnessLabel->setObjectName(QStringLiteral("label_5"));
    fBrightness = Slider("brightnessSlider", controls);
    auto* contrastLabel = SmallLabel(QStringLiteral("Contrast"), controls);
    contrastLabel->setObjectName(QStringLiteral("label_4"));
    fContrast = Slider("contrastSlider", controls);
    // Each slider with its picture at its left.
    const auto mark = [controls](const char* name, const QString& picture) {
        auto* icon = new QLabel(controls);
        icon->setObjectName(QLatin1String(name));
        icon->setPixmap(QPixmap(picture).scaled(20, 20, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        icon->setFixedSize(20, 20);
        return icon;
    };
    lut->addWidget(brightnessLabel, 0, 1, Qt::AlignHCenter);
    lut->addWidget(mark("brightnessIcon", QStringLiteral(":/Images/brightness.png")), 1, 0);
    lut->addWidget(fBrightness, 1, 1);
    lut->addWidget(contrastLabel, 2, 1, Qt::AlignHCenter);
    lut->addWidget(mark("contrastIcon", QStringLiteral(":/Images/contrast.png")), 3, 0);
    lut->addWidget(fContrast, 3, 1);
    column->addLayout(lut);

    auto* limits = new QGroupBox(QStringLiteral("Display Limits (Black / White)"), controls);
    limits->setObjectName(QStringLiteral("groupBox"));
    auto* lg = new QGridLayout(limits);
    lg->setContentsMargins(4, 4, 4, 4);
    auto* minLabel = SmallLabel(QStringLiteral("Min:"), limits, 11);
    minLabel->setObjectName(QStringLiteral("label"));
    fMinValueLabel = SmallLabel(QStringLiteral("0.000"), limits);
    fMinValueLabel->setObjectName(QStringLiteral("minValueLabel"));
    fMinValueLabel->setMinimumWidth(60);
    fMinEdit = new QLineEdit(QStringLiteral("0.0"), limits);
    fMinEdit->setObjectName(QStringLiteral("MinDisplayIntensityValue"));
    fMinEdit->setFixedWidth(70);
    fMinSlider = Slider("minIntensitySlider", limits);
    auto* maxLabel = SmallLabel(QStringLiteral("Max:"), limits, 11);
    maxLabel->setObjectName(QStringLiteral("label_2"));
    fMaxValueLabel = SmallLabel(QStringLiteral("1.00000"), limits);
    fMaxValueLabel->setObjectName(QStringLiteral("maxValueLabel"));
    fMaxEdit = new QLineEdit(QStringLiteral("1.0"), limits);
    fMaxEdit->setObjectName(QStringLiteral("MaxDisplayIntensityValue"));
    fMaxEdit->setFixedWidth(70);
    fMaxSlider = Slider("maxIntensitySlider", limits);
    fTransparent = new QCheckBox(QStringLiteral("Transparent Black/White levels"), limits);
    // The labels' small type: in the normal one the text is wider than the dock.
    QFont small = fTransparent->font();
    small.setPointSize(8);
    fTransparent->setFont(small);
    fTransparent->setObjectName(QStringLiteral("rescaleColorTable"));
    // Label and volume limit on one row, the typed level and its slider on the
    // next: the three on one row need more than the dock's width and overlap.
    lg->addWidget(minLabel, 0, 0);
    lg->addWidget(fMinValueLabel, 0, 1);
    lg->addWidget(fMinEdit, 1, 0);
    lg->addWidget(fMinSlider, 1, 1);
    lg->addWidget(maxLabel, 2, 0);
    lg->addWidget(fMaxValueLabel, 2, 1);
    lg->addWidget(fMaxEdit, 3, 0);
    lg->addWidget(fMaxSlider, 3, 1);
    lg->setColumnStretch(1, 1);
    column->addWidget(limits);
    // Under the limits rather than in their frame, where the text is cut short.
    column->addWidget(fTransparent);

    auto* modeLabel = SmallLabel(QStringLiteral("Complex Data Display Mode"), controls);
    modeLabel->setObjectName(QStringLiteral("label_3"));
    fComplexMode = new QComboBox(controls);
    fComplexMode->setObjectName(QStringLiteral("complexDisplayMode"));
    // The position in this list is the mode number: the index goes unchanged to the renderer's
    // setComplexDisplayMode and to ExtractVolumeSlice. Reordering the entries would change what
    // each one selects.
    fComplexMode->addItems({QStringLiteral("Modulus"), QStringLiteral("Phase"), QStringLiteral("Modulus Square"),
                            QStringLiteral("Real"), QStringLiteral("Imaginary")});
    column->addWidget(modeLabel);
    column->addWidget(fComplexMode);

    auto* detail = new QGroupBox(QStringLiteral("Texture Detail"), controls);
    detail->setObjectName(QStringLiteral("groupBox_2"));
    auto* dl = new QVBoxLayout(detail);
    const char* detailNames[3] = {"textureDetailLow", "textureDetailMedium", "textureDetailHigh"};
    const char* detailTexts[3] = {"Low ", "Medium", "High"};
    // The index is the detail level as well: SetupDisplay passes 1 and 2 to VolumeLevelSize for
    // the second and third button. Sharing a group box as parent makes the three exclusive.
    for (int i = 0; i < 3; ++i) {
        fDetail[i] = new QRadioButton(QLatin1String(detailTexts[i]), detail);
        fDetail[i]->setObjectName(QLatin1String(detailNames[i]));
        dl->addWidget(fDetail[i]);
    }
    column->addWidget(detail);

    auto* tables = new QGroupBox(QStringLiteral("Color Table"), controls);
    tables->setObjectName(QStringLiteral("groupBoxColorTable"));
    auto* tl = new QGridLayout(tables);
    // Button i stands for fColorTable[i], while the names and ToggleColorTable count from 1. Their
    // own group box keeps their choice independent of the detail buttons.
    for (int i = 0; i < 3; ++i) {
        fSelectTable[i] = new QRadioButton(tables);
        fSelectTable[i]->setObjectName(QStringLiteral("selectColorTable%1").arg(i + 1));
        fTableFrames[i] = new TColorTableFrame(tables);
        fTableFrames[i]->setObjectName(QStringLiteral("colorTable%1Frame").arg(i + 1));
        fTableFrames[i]->setMinimumSize(128, 16);
        fTableFrames[i]->setMaximumSize(256, 16);
        tl->addWidget(fSelectTable[i], i, 0);
        tl->addWidget(fTableFrames[i], i, 1);
    }
    // Checked before the toggled signal is connected, so this does not run ToggleColorTable while
    // there is still no renderer.
    fSelectTable[0]->setChecked(true);
    column->addWidget(tables);

    fShowGrid = new QCheckBox(QStringLiteral("Show Grid Axes"), controls);
    fShowGrid->setObjectName(QStringLiteral("showGrid"));
    fShowGrid->setChecked(true);
    column->addWidget(fShowGrid);
    fUpdate = new QPushButton(QStringLiteral("Update"), controls);
    fUpdate->setObjectName(QStringLiteral("update"));
    fUpdate->setMinimumHeight(37);
    column->addWidget(fUpdate);
    column->addStretch(1);
    fControlDock->setWidget(controls);
    addDockWidget(Qt::RightDockWidgetArea, fControlDock);

    // ---- slice dock
    auto* sliceDock = new QDockWidget(QStringLiteral("Slice Display"), this);
    sliceDock->setObjectName(QStringLiteral("sliceDisplay"));
    sliceDock->setFeatures(QDockWidget::NoDockWidgetFeatures);
    sliceDock->setMinimumSize(200, 720);
    sliceDock->setMaximumWidth(202);
    auto* slices = new QWidget(sliceDock);
    auto* sl = new QVBoxLayout(slices);
    const char axisNames[3] = {'X', 'Y', 'Z'};
    for (int a = 0; a < 3; ++a) {
        auto* group = new QVBoxLayout();
        group->setSpacing(2);
        fSliceCheck[a] = new QCheckBox(QStringLiteral("Slice Volume on %1 axis").arg(QLatin1Char(axisNames[a])), slices);
        fSliceCheck[a]->setObjectName(QStringLiteral("slice%1CheckBox").arg(QLatin1Char(axisNames[a])));
        fExtract[a] = new QPushButton(QStringLiteral("Extract Slice"), slices);
        fExtract[a]->setObjectName(QStringLiteral("extract%1Slice").arg(QLatin1Char(axisNames[a])));
        // The name is set on the next line because it contains the axis letter, which the helper's
        // plain string cannot supply.
        fSliceSlider[a] = Slider("", slices);
        fSliceSlider[a]->setObjectName(QStringLiteral("slice%1Slider").arg(QLatin1Char(axisNames[a])));
        auto* frame = new QFrame(slices);
        frame->setObjectName(QStringLiteral("sliceFrame%1").arg(a + 1));
        frame->setFixedSize(160, 160);
        frame->setFrameShape(QFrame::Box);
        frame->setFrameShadow(QFrame::Raised);
        // The label sits in its fixed frame without a layout, so that SetupDisplay can place it by
        // hand to suit the shape of the slice.
        fSliceLabel[a] = new QLabel(frame);
        fSliceLabel[a]->setObjectName(QStringLiteral("slice%1Label").arg(QLatin1Char(axisNames[a])));
        group->addWidget(fSliceCheck[a]);
        group->addWidget(fExtract[a]);
        group->addWidget(fSliceSlider[a]);
        group->addWidget(frame);
        sl->addLayout(group);
    }
    fDrawSliceFrames = new QCheckBox(QStringLiteral("Draw Slice Frames"), slices);
    fDrawSliceFrames->setObjectName(QStringLiteral("drawSliceFramesCheckBox"));
    sl->addWidget(fDrawSliceFrames);
    sl->addStretch(1);
    sliceDock->setWidget(slices);
    addDockWidget(Qt::LeftDockWidgetArea, sliceDock);

    // Form connections: releasing a level slider or the transparency box refills the volume.
    connect(fExtract[0], &QPushButton::clicked, this, &TImage3DVolumeDisplayWindow::extractXSlice);
    connect(fExtract[1], &QPushButton::clicked, this, &TImage3DVolumeDisplayWindow::extractYSlice);
    connect(fExtract[2], &QPushButton::clicked, this, &TImage3DVolumeDisplayWindow::extractZSlice);
    // Refilling means going through the whole texture, too slow for every step of a drag, so it
    // waits for the release. Going through the button's click gives a single path to
    // updateVolumeDisplay, which SetupDisplay connects.
    connect(fMinSlider, &QSlider::sliderReleased, fUpdate, &QPushButton::click);
    connect(fMaxSlider, &QSlider::sliderReleased, fUpdate, &QPushButton::click);
    // The clicked signal comes from the user and not from setChecked, so resetting the box in
    // SetupDisplay starts no refill.
    connect(fTransparent, &QCheckBox::clicked, fUpdate, &QPushButton::click);
}

// Also used by resetLUT to undo edits. The colour frames were given the addresses of these tables,
// so they are assigned in place and must not be moved elsewhere.
void TImage3DVolumeDisplayWindow::BuildColorTables()
{
    BuildVolumeColorTables(fColorTable[0], fColorTable[1], fColorTable[2]);
    fInputTable = fColorTable[0];
    fOutputTable = fColorTable[0];
}

// Needs a volume with data and a finished form. The order matters: starting values first, then the
// graph and the tables, then the renderer, whose constructor reads them, and the renderer's
// connections last, so that setting the starting values does not set off its slots.
void TImage3DVolumeDisplayWindow::SetupDisplay()
{
    const int n[3] = {fVolume->Nx(), fVolume->Ny(), fVolume->Nz()};
    for (int a = 0; a < 3; ++a) {
        fSliceCheck[a]->setChecked(false);
        // Positions count voxels from 0, so 100 voxels give 0 to 99. The middle set here is 49;
        // the renderer's setSliceSliders later moves it to 50.
        fSliceSlider[a]->setRange(0, n[a] - 1);
        fSliceSlider[a]->setValue((n[a] - 1) / 2);
        fSliceSlider[a]->setEnabled(true);
    }
    const TVolumeLevelSize low = VolumeLevelSize(n[0], n[1], n[2], kVolumeLow);
    fDetail[0]->setText(QStringLiteral("Low (%1x%2x%3)").arg(low.width).arg(low.height).arg(low.depth));
    // A volume too thin for the low level leaves the button unchecked and disabled.
    fDetail[0]->setChecked(low.Exists());
    fDetail[0]->setEnabled(low.Exists());
    for (int i = 1; i < 3; ++i) {
        // A level with a side under 4 texels never arrives: say so rather than "Generating...".
        const TVolumeLevelSize size = VolumeLevelSize(n[0], n[1], n[2], i);
        fDetail[i]->setText(size.Exists() ? QStringLiteral("Generating...")
                                          : QStringLiteral("%1 (the volume is too thin)")
                                                .arg(QLatin1String(i == 1 ? "Medium" : "High")));
        fDetail[i]->setChecked(false);
        // The renderer enables these buttons when their level is finished and reads the enabled
        // state as that mark, so they must start disabled.
        fDetail[i]->setEnabled(false);
    }
    fTransparent->setChecked(false);
    fShowGrid->setChecked(true);
    // The four sliders work in whole percent; for brightness and contrast 50 is the neutral middle
    // that resetLUT returns to.
    for (QSlider* s : {fMinSlider, fMaxSlider, fBrightness, fContrast}) {
        s->setRange(0, 100);
        s->setEnabled(true);
    }
    fMinSlider->setValue(0);
    fMaxSlider->setValue(100);
    fBrightness->setValue(50);
    fContrast->setValue(50);
    // Both percents must be set before the renderer is created, since its constructor calls
    // SetMaximumValue and SetMinimumValue, which compute the levels from them.
    fBlackPercent = 0.0;
    fWhitePercent = 100.0;
    fMinimum = fVolume->GetData()->Minimum(nullptr, nullptr, nullptr);
    fMaximum = fVolume->GetData()->Maximum(nullptr, nullptr, nullptr);
    QString text;
    // The setNum call returns the string it has just filled, so the field on the next line gets
    // the same text as the label.
    fMinValueLabel->setText(text.setNum(fMinimum, 'g', 6));
    fMinEdit->setText(text);
    fMaxValueLabel->setText(text.setNum(fMaximum, 'g', 6));
    fMaxEdit->setText(text);
    // Slice pictures keep their aspect inside their square frames.
    const double ratios[3] = {double(n[1]) / n[2], double(n[2]) / n[0], double(n[1]) / n[0]};
    for (int a = 0; a < 3; ++a) {
        const QWidget* frame = fSliceLabel[a]->parentWidget();
        const TSliceLabelGeometry g = SliceLabelGeometry(ratios[a], frame->width(), frame->height());
        fSliceLabel[a]->setFrameShape(QFrame::Box);
        // The picture has the size of the texture level in use, so it is stretched to the label,
        // whose shape already has the right aspect.
        fSliceLabel[a]->setScaledContents(true);
        fSliceLabel[a]->setGeometry(g.x, g.y, g.width, g.height);
    }
    fDrawSliceFrames->setChecked(false);
    fLogScale->setChecked(false);

    if (CanShowSurfaceGraph()) {
        fGraph = new Q3DScatter();
        // The container takes over the graph and is itself a child of the window, so neither is
        // deleted by hand. Without OpenGL fGraph stays null, and the renderer then handles only
        // tables, levels and slice pictures.
        fContainer = QWidget::createWindowContainer(fGraph, this);
        fContainer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        fContainer->setFocusPolicy(Qt::ClickFocus);
        setCentralWidget(fContainer);
        // How to handle the view, where the user looks for it.
        auto* hint = new QLabel(QStringLiteral("Drag to turn the volume, turn the wheel to zoom"), this);
        hint->setObjectName(QStringLiteral("viewHint"));
        statusBar()->addPermanentWidget(hint);
    } else {
        auto* notice = new QLabel(QStringLiteral("The 3D volume display needs OpenGL, which this display does not offer.\n"
                                                 "The slices and their controls still work."),
                                  this);
        notice->setAlignment(Qt::AlignCenter);
        setCentralWidget(notice);
    }
    fComplexMode->setEnabled(fVolume->IsComplex());

    BuildColorTables();
    // The frames get pointers to the window's own tables, which therefore have to last as long as
    // the frames do.
    for (int i = 0; i < 3; ++i)
        fTableFrames[i]->SetColorTable(&fColorTable[i]);
    fPickColor = qRgba(0, 0, 0, 255);
    fInputScale->SetColorTable(&fInputTable);
    fOutputScale->SetColorTable(&fOutputTable);
    fOutputScale->SetInteractive(true);
    fOutputScale->setCursor(Qt::SizeVerCursor);
    fColorScale->SetColorTable(&fColorTable[0]);
    fPickColors->SetColorTable(&fColorTable[2]);
    fColorScale->setCursor(PickerCursor());
    fPickColors->setCursor(PickerCursor());

    // Comes after the tables and the output scale, which the renderer's constructor reads through
    // the window. Until it returns fRenderer is unset, so the two calls it makes back into the
    // window must not rely on it.
    fRenderer = new TImage3DVolumeDisplay(fGraph, fVolume.get(), this);
    fRenderer->SetMediumDetailButton(fDetail[1]);
    fRenderer->SetHighDetailButton(fDetail[2]);
    // The sliders go before the labels, as SetSliceLabels draws the first pictures from the slider
    // positions.
    fRenderer->setSliceSliders(fSliceSlider[0], fSliceSlider[1], fSliceSlider[2]);
    fRenderer->SetSliceLabels(fSliceLabel[0], fSliceLabel[1], fSliceLabel[2]);

    TImage3DVolumeDisplay* r = fRenderer;
    connect(fSliceCheck[0], &QCheckBox::stateChanged, r, &TImage3DVolumeDisplay::sliceX);
    connect(fSliceCheck[1], &QCheckBox::stateChanged, r, &TImage3DVolumeDisplay::sliceY);
    connect(fSliceCheck[2], &QCheckBox::stateChanged, r, &TImage3DVolumeDisplay::sliceZ);
    connect(fSliceSlider[0], &QSlider::valueChanged, r, &TImage3DVolumeDisplay::adjustSliceX);
    connect(fSliceSlider[1], &QSlider::valueChanged, r, &TImage3DVolumeDisplay::adjustSliceY);
    connect(fSliceSlider[2], &QSlider::valueChanged, r, &TImage3DVolumeDisplay::adjustSliceZ);
    connect(fDetail[0], &QRadioButton::toggled, r, &TImage3DVolumeDisplay::toggleLowDetail);
    connect(fDetail[1], &QRadioButton::toggled, r, &TImage3DVolumeDisplay::toggleMediumDetail);
    connect(fDetail[2], &QRadioButton::toggled, r, &TImage3DVolumeDisplay::toggleHighDetail);
    connect(fLogScale, &QCheckBox::stateChanged, r, &TImage3DVolumeDisplay::setLogScale);
    fLogScale->hide();
    connect(fComplexMode, &QComboBox::currentIndexChanged, r, &TImage3DVolumeDisplay::setComplexDisplayMode);
    connect(fDrawSliceFrames, &QCheckBox::stateChanged, r, &TImage3DVolumeDisplay::setDrawSliceFrames);
    // The table choice passes through the window because the output scale has to change before the
    // renderer reads its colours.
    connect(fSelectTable[0], &QRadioButton::toggled, this, &TImage3DVolumeDisplayWindow::toggleColorTable1);
    connect(fSelectTable[1], &QRadioButton::toggled, this, &TImage3DVolumeDisplayWindow::toggleColorTable2);
    connect(fSelectTable[2], &QRadioButton::toggled, this, &TImage3DVolumeDisplayWindow::toggleColorTable3);
    connect(fTransparent, &QCheckBox::stateChanged, r,
            [r](int state) { r->toggleTransparentBlackWhiteLevels(state != 0); });
    // sliderMoved is reported only while the handle is held, so a setValue call after a typed
    // level or a reset does not come back here as a drag.
    connect(fMinSlider, &QSlider::sliderMoved, this, &TImage3DVolumeDisplayWindow::blackLevelMoved);
    connect(fMaxSlider, &QSlider::sliderMoved, this, &TImage3DVolumeDisplayWindow::whiteLevelMoved);
    connect(fUpdate, &QPushButton::clicked, this, &TImage3DVolumeDisplayWindow::updateVolumeDisplay);
    // Brightness and contrast go to the renderer and to the curve display alike, so that the drawn
    // curve matches the colours of the volume.
    connect(fBrightness, &QSlider::sliderMoved, r, &TImage3DVolumeDisplay::setBrightnessValue);
    connect(fContrast, &QSlider::sliderMoved, r, &TImage3DVolumeDisplay::setContrastValue);
    connect(fBrightness, &QSlider::sliderMoved, fLUT, &TLUTDisplay::setBrightnessValue);
    connect(fContrast, &QSlider::sliderMoved, fLUT, &TLUTDisplay::setContrastValue);
    connect(fInvert, &QPushButton::clicked, this, &TImage3DVolumeDisplayWindow::invertLUT);
    connect(fInvert, &QPushButton::clicked, fLUT, &TLUTDisplay::invertContrast);
    connect(fReset, &QPushButton::clicked, this, &TImage3DVolumeDisplayWindow::resetLUT);
    connect(fReset, &QPushButton::clicked, fLUT, &TLUTDisplay::resetLUT);
    connect(fShowGrid, &QCheckBox::stateChanged, r, &TImage3DVolumeDisplay::toggleShowGrid);
    // Either signal of the output scale makes the renderer rebuild its working table, whether
    // single entries or the whole table changed.
    connect(fOutputScale, &TColorTableFrame::colorTableEntriesChanged, r,
            &TImage3DVolumeDisplay::outputColorTableChanged);
    connect(fOutputScale, &TColorTableFrame::colorTableChanged, r, &TImage3DVolumeDisplay::outputColorTableChanged);
    // textEdited is sent for typing and not for setText, so numbers written by displayBlackLevel
    // and displayWhiteLevel do not return as edits.
    connect(fMinEdit, &QLineEdit::textEdited, this, &TImage3DVolumeDisplayWindow::blackLevelEdited);
    connect(fMaxEdit, &QLineEdit::textEdited, this, &TImage3DVolumeDisplayWindow::whiteLevelEdited);
    // A colour picked in either bar is kept by the window and also becomes the picker colour of
    // the output scale.
    for (TColorTableFrame* frame : {fColorScale, fPickColors}) {
        connect(frame, &TColorTableFrame::colorPicked, this, &TImage3DVolumeDisplayWindow::setPickColor);
        connect(frame, &TColorTableFrame::colorPicked, fOutputScale, &TColorTableFrame::setPickerColor);
    }
    // Matches the first button, which BuildForm has checked; resetLUT uses this number to select
    // the same table again.
    fCurrentColorTable = 1;
}

// The percent is kept and the value follows the new range: with a minimum of 10, a maximum of 50
// and 25 percent the level is 10 + 40 * 0.25 = 20. The renderer's constructor calls this before
// SetMinimumValue, which does no harm at 100 percent, where the result is the maximum whatever the
// minimum is.
void TImage3DVolumeDisplayWindow::SetMaximumValue(double value)
{
    fMaximum = value;
    QString text;
    fMaxValueLabel->setText(text.setNum(value, 'g', 6));
    fWhiteValue = fMinimum + (fMaximum - fMinimum) * fWhitePercent / 100.0;
    displayWhiteLevel(fWhiteValue);
}

// The counterpart for the lower end: at 0 percent the black level is the minimum itself. Only the
// black level is computed again; the white one keeps its value.
void TImage3DVolumeDisplayWindow::SetMinimumValue(double value)
{
    fMinimum = value;
    QString text;
    fMinValueLabel->setText(text.setNum(value, 'g', 6));
    fBlackValue = fMinimum + (fMaximum - fMinimum) * fBlackPercent / 100.0;
    displayBlackLevel(fBlackValue);
}

// A button being switched off is ignored, as the newly chosen one reports too. The output scale
// must get its table first: the renderer takes its colours from that scale while it selects the
// table.
void TImage3DVolumeDisplayWindow::ToggleColorTable(int table, bool enabled)
{
    if (!enabled || !fRenderer)
        return;
    fOutputScale->SetColorTable(&fColorTable[table - 1]);
    fOutputScale->update();
    if (table == 1)
        fRenderer->SelectColorTable1(true);
    else if (table == 2)
        fRenderer->SelectColorTable2(true);
    else
        fRenderer->SelectColorTable3(true);
    fCurrentColorTable = table;
}

void TImage3DVolumeDisplayWindow::invertLUT()
{
    if (fRenderer)
        fRenderer->invertLUT();
}

// Rebuilds the tables and selects the current one again, so the choice of table survives the
// reset. The curve display is reset by its own connection to the same button. Moving the sliders
// to 50 sends no sliderMoved, so the renderer's values are put back by its own resetLUT.
void TImage3DVolumeDisplayWindow::resetLUT()
{
    if (!fRenderer)
        return;
    BuildColorTables();
    ToggleColorTable(fCurrentColorTable, true);
    fOutputScale->ResetColorTable();
    fRenderer->resetLUT();
    fBrightness->setValue(50);
    fContrast->setValue(50);
}

// Forces the alpha to 255, so 0x00336699 becomes 0xff336699 and the stored colour is opaque.
void TImage3DVolumeDisplayWindow::setPickColor(QRgb pickColor) { fPickColor = pickColor | 0xff000000u; }

// The field shows six significant digits, so 1234567 reads 1.23457e+06, while fBlackValue keeps
// the full number for the renderer.
void TImage3DVolumeDisplayWindow::displayBlackLevel(double value)
{
    QString text;
    fMinEdit->setText(text.setNum(value, 'g', 6));
}

void TImage3DVolumeDisplayWindow::displayWhiteLevel(double value)
{
    QString text;
    fMaxEdit->setText(text.setNum(value, 'g', 6));
}

// Keeps black from passing white: with white at 40 a drag to 60 is set back to 39, which over a
// range of 0 to 200 is the value 78. Equal percents are let through. If setValue reports the held
// slider again, it does so with 39, which passes the test, so there is no endless loop. The
// texture changes only when the slider is released.
void TImage3DVolumeDisplayWindow::blackLevelMoved(int level)
{
    if (fWhitePercent < level) {
        level = int(fWhitePercent - 1);
        fMinSlider->setValue(level);
    }
    fBlackPercent = level;
    fBlackValue = fMinimum + (fMaximum - fMinimum) * level / 100.0;
    displayBlackLevel(fBlackValue);
    if (fRenderer)
        fRenderer->SetBlackLevel(fBlackValue);
}

// The mirror of blackLevelMoved: with black at 40 a drag to 10 is set to 41, or 82 over a range of
// 0 to 200.
void TImage3DVolumeDisplayWindow::whiteLevelMoved(int level)
{
    if (fBlackPercent > level) {
        level = int(fBlackPercent + 1);
        fMaxSlider->setValue(level);
    }
    fWhitePercent = level;
    fWhiteValue = fMinimum + (fMaximum - fMinimum) * level / 100.0;
    displayWhiteLevel(fWhiteValue);
    if (fRenderer)
        fRenderer->SetWhiteLevel(fWhiteValue);
}

// Runs at each keystroke, so half-typed numbers come through as well. Over a range of 0 to 200 a
// typed 50 becomes 25 percent. The graph keeps its texture until Update is pressed.
void TImage3DVolumeDisplayWindow::blackLevelEdited(const QString& text)
{
    const double v = text.toFloat();
    const double range = fMaximum - fMinimum;
    // At or below the minimum (or over an empty range) the typed value waits.
    if (!(v > fMinimum) || !(range > 0.0))
        return;
    fBlackValue = v;
    fBlackPercent = (v - fMinimum) * 100.0 / range;
    if (fBlackPercent > fWhitePercent)
        fBlackPercent = fWhitePercent - 1;
    // The slider shows the nearest whole percent, while fBlackPercent keeps its fraction: 33.4
    // moves the handle to 33. The typed text is left alone, so the cursor does not jump while
    // typing.
    fMinSlider->setValue(RoundToInt(fBlackPercent));
    if (fRenderer)
        fRenderer->SetBlackLevel(v);
}

// Works as blackLevelEdited does for the other end, and also compares with the minimum, since a
// white level there would leave no range. A typed 150 over 0 to 200 becomes 75 percent.
void TImage3DVolumeDisplayWindow::whiteLevelEdited(const QString& text)
{
    const double v = text.toFloat();
    const double range = fMaximum - fMinimum;
    if (!(v > fMinimum) || !(range > 0.0))
        return;
    fWhiteValue = v;
    fWhitePercent = (v - fMinimum) * 100.0 / range;
    if (fWhitePercent < fBlackPercent)
        fWhitePercent = fBlackPercent + 1;
    fMaxSlider->setValue(RoundToInt(fWhitePercent));
    if (fRenderer)
        fRenderer->SetWhiteLevel(v);
}

// Reached from the Update button and, through its click, from the level sliders' release and the
// transparency box.
void TImage3DVolumeDisplayWindow::updateVolumeDisplay()
{
    if (fRenderer)
        fRenderer->UpdateVolume();
}

// Cuts the slice from the volume itself, not from the 8-bit texture, at the voxel position of that
// axis's slider and in the chosen complex mode. The axis is 0, 1 or 2 for X, Y and Z. Returns null
// when there is no volume or the slice could not be made.
TImage* TImage3DVolumeDisplayWindow::ExtractSlice(int axis)
{
    if (!fVolume)
        return nullptr;
    QString title;
    TImage* image =
        ExtractVolumeSlice(*fVolume, axis, fSliceSlider[axis]->value(), fComplexMode->currentIndex(), &title);
    if (!image)
        return nullptr;
    // The new image takes the colours now shown on the output scale; with fewer than 256 of them
    // it keeps its own table.
    if (fOutputScale->ShownColors().size() >= 256)
        image->SetColorTable(TImageColorTable(fOutputScale->ShownColors().mid(0, 256)));
    image->SetName(title);
    image->Display();
    return image;
}

void TImage3DVolumeDisplayWindow::SetupMenuCallBacks()
{
    // The base class sets up its menus first, and the save item is then added to them.
    TWindow::SetupMenuCallBacks();
    AddSaveWindowItem(QStringLiteral("Save Screen..."));
}

void TImage3DVolumeDisplayWindow::on_actionFileMenuAboutToShow()
{
    TWindow::on_actionFileMenuAboutToShow();
    // Saving needs a rendered graph, since RenderPicture returns an empty image without one.
    SetEnabled("actionSaveWindow", fGraph != nullptr);
}

QImage TImage3DVolumeDisplayWindow::RenderPicture() const
{
    if (!fGraph || !fContainer)
        return QImage();
    // Renders afresh at the size shown on screen, with 0 samples, that is without antialiasing.
    return fGraph->renderToImage(0, fContainer->size());
}

void TImage3DVolumeDisplayWindow::doCommandPrint()
{
    // With no graph to render, the base class prints in its own way.
    if (!fGraph) {
        TWindow::doCommandPrint();
        return;
    }
    PrintGraphPicture(this, [this] { return RenderPicture(); });
    TWindow::update();
}

void TImage3DVolumeDisplayWindow::doCommandSaveScreen()
{
    // The picture is passed as a function, so the graph is rendered only when the helper calls for
    // it.
    SaveGraphPicture(this, [this] { return RenderPicture(); });
    TWindow::update();
}
