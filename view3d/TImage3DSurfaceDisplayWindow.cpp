/*
 * Lets the user choose a threshold in a volume and see the surface at that value, with the
 * controls in a dock beside an OpenGL view. Both constructors obtain a volume for the window and
 * pass it to Construct, which builds the form, creates the view and then fills and connects the
 * controls. TakeRange works out the value range for the current display mode and scale, and the
 * slider position is a percentage of that range. The view exists only when the volume has data, so
 * the slots test it before use.
 */
#include "view3d/TImage3DSurfaceDisplayWindow.h"
#include "core/Alerts.h"
#include "view3d/GraphPictures.h"
#include "view3d/IsoSurfaceViews.h"
#include "view3d/TSurfaceWindow.h"

#include "core/Rounding.h"
#include "core/ui/SmallWidgets.h"
#include "stack/TImage3D.h"
#include "stack/TImageStack.h"
#include "tomography/IsoSurface.h"
#include "tomography/VolumeCopies.h"
#include "tomography/VolumeRendering.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QStatusBar>
#include <QVBoxLayout>
#include <cmath>

TImage3DSurfaceDisplayWindow::TImage3DSurfaceDisplayWindow(TImage3D* volume)
{
    // The window works on its own copy, so it does not depend on the caller's volume staying
    // alive. A null volume is let through and ends in the notice that Construct shows.
    TImage3D* copy = volume ? CopyVolume(*volume) : nullptr;
    Construct(copy, (volume ? volume->GetName() : QString()) + QStringLiteral("- 3D Surface Thresholding Display"));
}

TImage3DSurfaceDisplayWindow::TImage3DSurfaceDisplayWindow(TImageStack* stack)
{
    TImage3D* copy = VolumeFromStack(stack);
    Construct(copy, (stack ? stack->GetName() : QString()) + QStringLiteral(": 3D Surface Thresholding Display"));
}

TImage3DSurfaceDisplayWindow::~TImage3DSurfaceDisplayWindow()
{
    // The view reads the copy: it goes first.
    delete fView;
    fView = nullptr;
}

void TImage3DSurfaceDisplayWindow::Construct(TImage3D* volume, const QString& title)
{
    setObjectName(QStringLiteral("TImage3DSurfaceDisplayWindow"));
    // The window owns the volume from here on; the view only borrows it.
    fVolume.reset(volume);
    if (fVolume)
        fStep = DefaultIsoSurfaceSamplingStep(*fVolume);
    // The form must exist before InitializeControls, which fills and connects the widgets made
    // here.
    BuildForm();
    SetTitle(title);
    // Without data there is no view and InitializeControls is not run, so the controls stay
    // visible but unconnected beside the notice.
    if (fVolume && fVolume->GetData() && fVolume->GetData()->Data()) {
        // No OpenGL here: the view counts surfaces but is never shown; a
        // hidden OpenGL child would still make the window composite through
        // OpenGL, which such a platform cannot do.
        const bool gl = CanShowSurfaceGraph();
        fView = new TImage3DSurfaceWidget(fVolume.get(), gl ? this : nullptr);
        if (gl) {
            setCentralWidget(fView);
        } else {
            auto* notice = new QLabel(QStringLiteral("The iso-surface view needs OpenGL, which this display does not "
                                                     "offer."),
                                      this);
            notice->setAlignment(Qt::AlignCenter);
            setCentralWidget(notice);
        }
        InitializeControls();
    } else {
        setCentralWidget(new QLabel(QStringLiteral("Unable to allocate the 3D volume."), this));
    }
    SetupMenuCallBacks();
    resize(881, 571);
    // The window shows itself, so creating one is enough to open it.
    show();
}

void TImage3DSurfaceDisplayWindow::BuildForm()
{
    setStatusBar(new QStatusBar(this));
    auto* dock = new QDockWidget(this);
    dock->setObjectName(QStringLiteral("dockWidget"));
    // The dock can be neither closed, moved nor floated.
    dock->setFeatures(QDockWidget::NoDockWidgetFeatures);
    dock->setAllowedAreas(Qt::RightDockWidgetArea | Qt::TopDockWidgetArea);
    dock->setFixedWidth(212);
    dock->setMinimumHeight(512);
    dock->setMaximumHeight(726);
    auto* panel = new QWidget(dock);
    auto* column = new QVBoxLayout(panel);
    fShowGrid = new QCheckBox(QStringLiteral("Show  Axes"), panel);
    fShowGrid->setObjectName(QStringLiteral("showGrid"));
    column->addWidget(fShowGrid);
    fComplexLabel = new QLabel(QStringLiteral("Complex Data Display Mode"), panel);
    fComplexLabel->setObjectName(QStringLiteral("complexDisplayModeLabel"));
    fComplexMode = new QComboBox(panel);
    fComplexMode->setObjectName(QStringLiteral("complexDisplayMode"));
    // The order of the entries is the mode code: the index goes unchanged to
    // setComplexDisplayMode, and TakeRange counts on 1 being the phase.
    fComplexMode->addItems({QStringLiteral("Modulus"), QStringLiteral("Phase"), QStringLiteral("Modulus Square"),
                            QStringLiteral("Real"), QStringLiteral("Imaginary")});
    column->addWidget(fComplexLabel);
    column->addWidget(fComplexMode);

    auto* group = new QGroupBox(QStringLiteral("Iso-Surface Parameters"), panel);
    group->setObjectName(QStringLiteral("groupBox"));
    auto* g = new QGridLayout(group);
    g->addWidget(new QLabel(QStringLiteral("Value of Iso-Surface"), group), 0, 0, 1, 2);
    fValueEdit = new QLineEdit(group);
    fValueEdit->setObjectName(QStringLiteral("isoSurfaceValue"));
    g->addWidget(fValueEdit, 1, 0, 1, 2);
    fSlider = new QSlider(Qt::Horizontal, group);
    fSlider->setObjectName(QStringLiteral("isoSurfaceSlider"));
    fSlider->setTickPosition(QSlider::TicksBelow);
    fSlider->setTickInterval(10);
    g->addWidget(fSlider, 2, 0, 1, 2);
    fMinLabel = new QLabel(group);
    fMinLabel->setObjectName(QStringLiteral("minValue"));
    fMaxLabel = new QLabel(group);
    fMaxLabel->setObjectName(QStringLiteral("maxValue"));
    fMaxLabel->setAlignment(Qt::AlignRight);
    g->addWidget(fMinLabel, 3, 0);
    g->addWidget(fMaxLabel, 3, 1);
    g->addWidget(new QLabel(QStringLiteral("Opacity"), group), 4, 0, 1, 2);
    fOpacitySlider = new QSlider(Qt::Horizontal, group);
    fOpacitySlider->setObjectName(QStringLiteral("opacitySlider"));
    fOpacitySlider->setTickPosition(QSlider::TicksBelow);
    fOpacitySlider->setTickInterval(10);
    g->addWidget(fOpacitySlider, 5, 0, 1, 2);
    g->addWidget(new QLabel(QStringLiteral("0"), group), 6, 0);
    auto* hundred = new QLabel(QStringLiteral("100"), group);
    hundred->setAlignment(Qt::AlignRight);
    g->addWidget(hundred, 6, 1);
    // The label over its field: beside it, the dock's width cuts the label short.
    auto* samplingLabel = new QLabel(QStringLiteral("Volume Sampling Step"), group);
    samplingLabel->setObjectName(QStringLiteral("samplingLabel"));
    g->addWidget(samplingLabel, 7, 0, 1, 2);
    // Only a starting text; InitializeControls replaces it with the step worked out for the
    // volume.
    fSampling = new QLineEdit(QStringLiteral("4"), group);
    fSampling->setObjectName(QStringLiteral("samplingInterval"));
    g->addWidget(fSampling, 8, 1);
    g->addWidget(new QLabel(QStringLiteral("Color"), group), 9, 0);
    fColor = new TColorButton(group);
    fColor->setObjectName(QStringLiteral("color"));
    g->addWidget(fColor, 9, 1);
    fLogScale = new QCheckBox(QStringLiteral("log scale"), group);
    fLogScale->setObjectName(QStringLiteral("logScale"));
    g->addWidget(fLogScale, 10, 0, 1, 2);
    column->addWidget(group);
    fGenerate = new QPushButton(QStringLiteral("Generate Iso-Surface"), panel);
    fGenerate->setObjectName(QStringLiteral("generateIsoSurface"));
    column->addWidget(fGenerate);
    auto* colours = new QGridLayout();
    colours->addWidget(new QLabel(QStringLiteral("Window Color"), panel), 0, 0);
    fWindowColor = new TColorButton(panel);
    fWindowColor->setObjectName(QStringLiteral("windowColor"));
    colours->addWidget(fWindowColor, 0, 1);
    column->addLayout(colours);
    column->addStretch(1);
    dock->setWidget(panel);
    addDockWidget(Qt::RightDockWidgetArea, dock);
}

void TImage3DSurfaceDisplayWindow::InitializeControls()
{
    if (!fView)
        return;
    fView->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    fView->setFocusPolicy(Qt::ClickFocus);
    // The view takes the settings held by the window, and the controls below are filled from the
    // same fields, so both start out alike.
    fView->SetOpacity(fOpacity);
    fView->SetSamplingStep(fStep);
    fView->SetComplexDisplayMode(fComplexCode);
    fView->fixedColorSpectrum = fFixedSpectrum;
    fShowGrid->setChecked(false);
    // Ranges and positions are set before the signals are connected, so filling the controls does
    // not run the slots.
    fSlider->setRange(0, 100);
    fSlider->setValue(25);
    fSlider->setEnabled(true);
    fOpacitySlider->setRange(0, 100);
    fOpacitySlider->setValue(fOpacity);
    fOpacitySlider->setEnabled(true);
    fSampling->setText(QString::number(fStep));
    fLogScale->setChecked(false);
    const bool complex = fVolume->IsComplex();
    // The extremes are read from the data once; TakeRange derives each later range from them
    // without going through the volume again.
    if (complex)
        fVolume->GetData()->ComplexExtrema(fExtrema);
    else
        fVolume->GetData()->Extrema(fReal);
    fComplexMode->setEnabled(complex);
    fComplexLabel->setEnabled(complex);
    fLogScale->setEnabled(false);
    // Needs the extremes just read. It also decides whether the log scale box, switched off above,
    // may be used after all.
    TakeRange();
    // The button shows the view's own surface colour, so a cancelled first
    // colour dialog re-extracts in the same gray.
    const QColor surface = fView->SurfaceColor();
    fColor->setColor(TRGBAColor{float(surface.redF()), float(surface.greenF()), float(surface.blueF()), 1.0f});
    fWindowColor->setColor(TRGBAColor{0.0f, 0.0f, 0.0f, 1.0f});
    // Qt runs slots in the order of their connection. Both colour buttons are therefore connected
    // to their colour slot first and to the generate button afterwards, so that the new colour is
    // already set when the surface is made again.
    connect(fColor, &TColorButton::modified, fView, &TImage3DSurfaceWidget::colorChanged);
    connect(fWindowColor, &TColorButton::modified, this, &TImage3DSurfaceDisplayWindow::windowColorChanged);
    connect(fColor, &TColorButton::modified, fGenerate, &QPushButton::click);
    connect(fWindowColor, &TColorButton::modified, fGenerate, &QPushButton::click);
    connect(fLogScale, &QCheckBox::stateChanged, this, &TImage3DSurfaceDisplayWindow::setLogScale);
    connect(fComplexMode, &QComboBox::currentIndexChanged, this, &TImage3DSurfaceDisplayWindow::setComplexDisplayMode);
    // This signal comes only from typing and not from setText, so ShowIsoSurfaceValue can fill the
    // field without calling back into the slot.
    connect(fValueEdit, &QLineEdit::textEdited, this, &TImage3DSurfaceDisplayWindow::isoSurfaceValueEdited);
    // This signal comes only from dragging the slider. The setValue calls in this class do not
    // raise it, so moving the slider from code leaves the stored value alone.
    connect(fSlider, &QSlider::sliderMoved, this, &TImage3DSurfaceDisplayWindow::sliderValueChanged);
    connect(fOpacitySlider, &QSlider::valueChanged, this, &TImage3DSurfaceDisplayWindow::setOpacity);
    connect(fGenerate, &QPushButton::clicked, this, &TImage3DSurfaceDisplayWindow::generateIsoSurface);
    connect(fShowGrid, &QCheckBox::toggled, fView, &TImage3DSurfaceWidget::toggleShowAxes);
    fColor->setEnabled(!fFixedSpectrum);
    // Starts a quarter of the way up, matching the slider position set above: a range of 0 to 200
    // gives 50.
    fPosition = 25;
    ShowIsoSurfaceValue(float(fMin + (fMax - fMin) * 0.25));
}

void TImage3DSurfaceDisplayWindow::TakeRange()
{
    // Starts again from the stored extremes and not from the previous range, which may already be
    // logarithmic.
    if (!fVolume->IsComplex()) {
        fMin = fReal[0];
        fMax = fReal[1];
    } else {
        // Any other code leaves the range as it was.
        if (fComplexCode >= 0 && fComplexCode <= 4) {
            const TVolumeRange r = ComplexDisplayRange(fExtrema, fComplexCode);
            fMin = r.minimum;
            fMax = r.maximum;
        }
    }
    // The log scale applies to the range and the sampled values together, for
    // quantities whose range is positive (never the phase).
    const bool allowed = fComplexCode != 1 && fComplexCode <= 4 && fMin > 0.0 && fMax > 0.0;
    fLogScale->setEnabled(allowed);
    // If the box was checked, clearing it raises stateChanged, and setLogScale runs this method
    // again inside the present call. The nested run finds the box already clear, so it goes no
    // deeper.
    if (!allowed)
        fLogScale->setChecked(false);
    const bool log = allowed && fLogScale->isChecked();
    if (log) {
        // A range of 1 to 999 becomes about 0.693 to 6.908, so the middle of the slider then
        // stands for about 3.80, not 500.
        fMin = std::log(1.0 + fMin);
        fMax = std::log(1.0 + fMax);
    }
    if (fView)
        fView->SetLogScale(log);
    // The limits are cut to float precision, the type of the iso value that is computed from them.
    fMin = float(fMin);
    fMax = float(fMax);
    ShowRange();
}

void TImage3DSurfaceDisplayWindow::ShowRange()
{
    fMinLabel->setText(QString::number(fMin, 'g', 6));
    fMaxLabel->setText(QString::number(fMax, 'g', 6));
}

// Gives 0 for text that is not a whole decimal number: " 4 " gives 4, while "4.5" and an empty
// field give 0. The sign is not checked, so a negative entry comes back as typed.
int TImage3DSurfaceDisplayWindow::GetSamplingInterval() const
{
    bool ok = false;
    const int step = fSampling->text().trimmed().toInt(&ok, 10);
    return ok ? step : 0;
}

// The field shows six significant digits, while fIsoValue keeps the full float.
void TImage3DSurfaceDisplayWindow::ShowIsoSurfaceValue(float value)
{
    fValueEdit->setText(QString::number(value, 'g', 6));
    fIsoValue = value;
}

void TImage3DSurfaceDisplayWindow::generateIsoSurface()
{
    if (!fView)
        return;
    fView->GenerateIsoSurface();
    // No surface (a constant volume, a value outside the data ...): say why.
    if (!fView->LastError().isEmpty())
        ShowAlert(fView->LastError());
}

void TImage3DSurfaceDisplayWindow::colorChanged(const QColor& colour)
{
    if (fView)
        fView->colorChanged(colour);
    update();
}

void TImage3DSurfaceDisplayWindow::windowColorChanged(const QColor& colour)
{
    if (fView)
        fView->SetWindowColor(colour);
    update();
}

void TImage3DSurfaceDisplayWindow::setIsoSurfaceValueSlider(int position) { fSlider->setValue(position); }

// The flag is kept even without a view, because InitializeControls hands it to the view and sets
// the colour button by it. While it is on, the colour button is disabled.
void TImage3DSurfaceDisplayWindow::useFixedColorSpectrum(bool on)
{
    fFixedSpectrum = on;
    fColor->setEnabled(!on);
    if (fView)
        fView->fixedColorSpectrum = on;
    fColor->update();
}

// Like the mode slots after it, this one only passes a fixed code to the view and does nothing
// without one.
void TImage3DSurfaceDisplayWindow::PR1()
{
    if (fView)
        fView->Partition_Mode(1);
}
void TImage3DSurfaceDisplayWindow::PR2()
{
    if (fView)
        fView->Partition_Mode(2);
}
void TImage3DSurfaceDisplayWindow::PG1()
{
    if (fView)
        fView->Polygon_Mode(1);
}
void TImage3DSurfaceDisplayWindow::PG2()
{
    if (fView)
        fView->Polygon_Mode(2);
}
void TImage3DSurfaceDisplayWindow::BL1()
{
    if (fView)
        fView->Blending_Mode(1);
}
void TImage3DSurfaceDisplayWindow::BL2()
{
    if (fView)
        fView->Blending_Mode(2);
}

// The argument is not needed, as TakeRange reads the check box itself. The slider keeps its
// percentage, and the iso value is then worked out anew on the changed scale.
void TImage3DSurfaceDisplayWindow::setLogScale(int)
{
    TakeRange();
    sliderValueChanged(fSlider->value());
}

void TImage3DSurfaceDisplayWindow::setComplexDisplayMode(int code)
{
    // Must be stored before TakeRange, which picks the range by this code.
    fComplexCode = code;
    if (fView)
        fView->SetComplexDisplayMode(code);
    TakeRange();
    // The slider stays where it is and the value follows the new range: at position 40 a range of
    // 0 to 10 gives 4, and one of -3 to 3 gives -0.6.
    ShowIsoSurfaceValue(float(fMin + (fMax - fMin) * fSlider->value() / 100.0));
}

void TImage3DSurfaceDisplayWindow::sliderValueChanged(int position)
{
    // The position is a percentage of the current range, so it means a different value after each
    // change of mode or scale.
    fPosition = position;
    ShowIsoSurfaceValue(float(fMin + (fMax - fMin) * position / 100.0));
}

// Keeps the exact value and gives it to the view; the slider shows only the nearest percent. In a
// range of 0 to 8 the value 3.1 is 38.75 %, so the slider goes to 39 while the value stays 3.1.
void TImage3DSurfaceDisplayWindow::setIsoSurfaceValue(float value)
{
    fIsoValue = value;
    if (fView)
        fView->SetIsoValue(value);
    // A constant volume has an empty range, and dividing by it must be avoided; the slider then
    // goes to 0.
    const double range = fMax - fMin;
    const int position = range > 0.0 ? RoundFloatToInt(float((value - fMin) * 100.0 / range)) : 0;
    fSlider->setValue(position);
}

void TImage3DSurfaceDisplayWindow::isoSurfaceValueEdited(const QString& text)
{
    // Text that does not parse, such as a lone minus sign or an empty field, reads as 0.
    const float v = text.toFloat();
    fIsoValue = v;
    const double range = fMax - fMin;
    // An empty range counts every value as 0 %.
    const float q = range > 0.0 ? float((v - fMin) * 100.0 / range) : 0.0f;
    // An entry outside the range lands at the nearer end: 500 in a range of 0 to 200 is 250 % and
    // becomes 100.
    const int position = std::clamp(RoundFloatToInt(q), 0, 100);
    sliderValueChanged(position);
    fSlider->setValue(position);
    update();
}

void TImage3DSurfaceDisplayWindow::setOpacity(int percent)
{
    // Kept in the window as well, since InitializeControls sets both the view and the opacity
    // slider from this field.
    fOpacity = percent;
    if (fView)
        fView->SetOpacity(percent);
    update();
}

void TImage3DSurfaceDisplayWindow::SetupMenuCallBacks()
{
    TWindow::SetupMenuCallBacks();
    AddSaveWindowItem(QStringLiteral("Save Screen..."));
}

void TImage3DSurfaceDisplayWindow::on_actionFileMenuAboutToShow()
{
    TWindow::on_actionFileMenuAboutToShow();
    // When the centre holds a notice instead of the view there is no picture to save. The test is
    // repeated each time the menu opens, after the base class has done its own updating.
    SetEnabled("actionSaveWindow", fView && centralWidget() == fView);
}

QImage TImage3DSurfaceDisplayWindow::RenderPicture()
{
    // A view that was made only for counting surfaces is never shown, so no frame is taken from
    // it; the null image tells the caller that there is no picture.
    if (!fView || centralWidget() != fView)
        return QImage();
    // Clearing the lowest bit of each side drops at most one column and one row: 669 by 551 pixels
    // become 668 by 550.
    const QImage frame = fView->grabFramebuffer();
    // Even sides, as movie and picture encoders like them.
    return frame.copy(0, 0, frame.width() & ~1, frame.height() & ~1);
}

void TImage3DSurfaceDisplayWindow::doCommandPrint()
{
    // The picture is rendered only when the helper calls the function it is given, not before.
    PrintGraphPicture(this, [this] { return RenderPicture(); });
    update();
}

void TImage3DSurfaceDisplayWindow::doCommandSaveScreen()
{
    SaveGraphPicture(this, [this] { return RenderPicture(); });
    update();
}
