/*
 * Ties a column of display controls to one followed image through a TImageControlTarget that the
 * window owns. SetImage copies the target's settings into the window's fields and UpdateControls
 * writes those fields to the widgets. The slots work the other way: they change a field, then send
 * contrast, brightness and both levels together to the target and fetch its histogram again.
 * Widgets are looked up by object name, so the form must be built before its signals are
 * connected. While a target is being taken on, the updating flag makes the slots that test it
 * ignore signals.
 */
#include "app/floating/ImageControlWindow.h"
#include "core/ui/WidgetText.h"
#include "app/services/AppGlobals.h"
#include "app/floating/InfoWindow.h"
#include "app/floating/ToolWindow.h"
#include "app/floating/widgets/PickerCursor.h"
#include "app/floating/widgets/TColorTableDisplayFrame.h"
#include "app/floating/widgets/TLUTDisplay.h"
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <algorithm>
#include <cmath>

namespace {
constexpr double kHalfPi = 1.5707963267948966;

// The search goes through nested children too, so it finds the radio buttons inside the group box.
// Callers use the result without a null test: name and type must match what BuildForm created.
template <class T> T* Child(QWidget* w, const char* name) { return w->findChild<T*>(QLatin1String(name)); }

// Six significant digits: 1234567 becomes 1.23457e+06. The level fields are read back from this
// text when the user applies them.
QString Short(float v) { return QString::number(double(v), 'g', 6); }

}

// The slider is linear in the angle of the mapping line, not in its slope: contrast 1 is 45
// degrees and gives 50, contrast 2 gives 70. The sign is dropped here and survives only in the
// contrast field.
int ContrastToSlider(float c) { return int(std::lround(std::atan(std::fabs(double(c))) * 100.0 / kHalfPi)); }

// The inverse of ContrastToSlider: 50 gives tan(pi/4) = 1 and 75 gives about 2.41. The slider
// can't show a sign, so the caller passes it in.
float SliderToContrast(int value, bool negative)
{
    const float c = float(std::tan(kHalfPi * double(value) / 100.0));
    return negative ? -c : c;
}

int BrightnessToSlider(float b) { return int(std::lround(double(b) * 100.0)); }

// BuildForm comes first because ConnectControls uses the frames and named widgets it creates.
TImageControlWindow::TImageControlWindow(QWidget* parent) : QWidget(parent)
{
    BuildForm();
    setWindowTitle(QStringLiteral("Image Control"));
    setWindowFlags(FloatingToolWindowFlags());
    if (QWidget* info = gInfoWindow) {
        // QRect::bottom() is the last row inside the rectangle, hence the + 1. With the info
        // window's bottom at 239 and a title bar of 20, this window's inner area starts at 239 + 1
        // + 20 + 1 = 261.
        const QRect g = info->geometry();
        setGeometry(g.left(), g.bottom() + 1 + gTitleBarHeight + 1, info->width(), 460);
    }
    // This overrides the width taken from the information window above; only the position set
    // there remains.
    setFixedSize(152, 460);
    ConnectControls();
    gImageControlWindow = this;
}

TImageControlWindow::~TImageControlWindow()
{
    delete fTarget;
    // Another window may have registered itself since, and its entry must stay.
    if (gImageControlWindow == this)
        gImageControlWindow = nullptr;
}

// Lays out everything at fixed coordinates. The object names are the keys that Child looks up
// later, so renaming one here means changing each lookup too. Initial values set here reach no
// slot, since nothing is connected yet.
void TImageControlWindow::BuildForm()
{
    setObjectName(QStringLiteral("TImageControlWindow"));
    SetPointSize(this, 8);
    auto label = [this](const char* name, const char* text, int x, int y, int w, int h, int points = 8) {
        auto* l = new QLabel(QLatin1String(text), this);
        l->setObjectName(QLatin1String(name));
        l->setGeometry(x, y, w, h);
        SetPointSize(l, points);
        return l;
    };
    auto slider = [this](const char* name, int y) {
        auto* s = new QSlider(Qt::Horizontal, this);
        s->setObjectName(QLatin1String(name));
        s->setGeometry(6, y, 140, 18);
        s->setRange(0, 100);
        s->setValue(50);
        // With tracking on, valueChanged comes during the drag, so the image follows the handle
        // instead of waiting for its release.
        s->setTracking(true);
        return s;
    };
    label("label_7", "Brightness", 6, 4, 140, 14, 7);
    slider("brightness", 18);
    label("label_8", "Contrast", 6, 40, 140, 14, 7);
    slider("contrast", 54);
    label("label_black", "Black", 6, 80, 40, 18);
    auto* blackEdit = new QLineEdit(QStringLiteral("0"), this);
    blackEdit->setObjectName(QStringLiteral("black"));
    blackEdit->setGeometry(46, 80, 100, 18);
    label("label_white", "White", 6, 100, 40, 18);
    auto* whiteEdit = new QLineEdit(QStringLiteral("255"), this);
    whiteEdit->setObjectName(QStringLiteral("white"));
    whiteEdit->setGeometry(46, 100, 100, 18);
    label("label_min", "Min    ", 6, 122, 40, 16);
    label("minValue", "0", 46, 122, 100, 16);
    label("label_max", "Max", 6, 138, 40, 16);
    label("maxValue", "255", 46, 138, 100, 16);
    auto* apply = new QPushButton(QStringLiteral("Apply B/W Values"), this);
    apply->setObjectName(QStringLiteral("apply"));
    apply->setGeometry(6, 158, 140, 22);
    auto* reset = new QPushButton(QStringLiteral("Reset"), this);
    reset->setObjectName(QStringLiteral("reset"));
    reset->setGeometry(6, 182, 68, 22);
    auto* invert = new QPushButton(QStringLiteral("Invert"), this);
    invert->setObjectName(QStringLiteral("invert"));
    invert->setGeometry(78, 182, 68, 22);
    auto* log = new QCheckBox(QStringLiteral("Log Scale"), this);
    log->setObjectName(QStringLiteral("LogScale"));
    log->setGeometry(6, 206, 140, 18);
    auto* group = new QGroupBox(QStringLiteral("Image Survey Mode"), this);
    group->setObjectName(QStringLiteral("groupBox"));
    group->setGeometry(6, 226, 140, 56);
    // The group box is the parent of both radio buttons: their coordinates are relative to it, and
    // as siblings they exclude each other.
    auto* entire = new QRadioButton(QStringLiteral("Entire Image"), group);
    entire->setObjectName(QStringLiteral("entireImage"));
    entire->setGeometry(6, 16, 130, 18);
    auto* cross = new QRadioButton(QStringLiteral("Cross Hair"), group);
    cross->setObjectName(QStringLiteral("crossHair"));
    cross->setGeometry(6, 34, 130, 18);
    fLUT = new TLUTDisplay(this);
    fLUT->setObjectName(QStringLiteral("displayLUT"));
    fLUT->setGeometry(6, 286, 140, 70);
    fOutputScale = new TColorTableDisplayFrame(this);
    fColorScale = new TColorTableFrame(this);
    fPickColors = new TColorTableFrame(this);
    // The cast to the base class gives all three tuples one type, which the braced list needs.
    for (auto [frame, name, y] : {std::tuple{static_cast<TColorTableFrame*>(fOutputScale), "OutputScale", 360},
                                  std::tuple{fColorScale, "ColorScale", 382}, std::tuple{fPickColors, "PickColors", 404}}) {
        frame->setObjectName(QLatin1String(name));
        frame->setGeometry(6, y, 140, 18);
    }
    label("imageDepth", "Slice ", 6, 430, 30, 20)->setEnabled(false);
    auto* index = new QSpinBox(this);
    index->setObjectName(QStringLiteral("imageIndex"));
    index->setGeometry(36, 430, 50, 20);
    index->setMinimum(1);
    // Stepping past the last slice goes on to the first, and back from the first to the last.
    index->setWrapping(true);
    index->setEnabled(false);
    label("imageDepth_3", "of", 90, 430, 16, 20)->setEnabled(false);
    label("imageDepth_2", "1", 108, 430, 38, 20)->setEnabled(false);
}

// Fills a grey ramp for the colour scale and the output table, and a full circle of hues for the
// pick colours: entry 0 is red, 85 is green, and 255 is red again.
void TImageControlWindow::BuildColorTables()
{
    colorScale.resize(256);
    pickColors.resize(256);
    outputTable.resize(256);
    for (int i = 0; i < 256; ++i) {
        colorScale[i] = outputTable[i] = qRgba(i, i, i, 255);
        const QColor c = QColor::fromHsvF(float(i) / 255.0f, 1.0f, 1.0f);
        pickColors[i] = qRgba(int(c.redF() * 255), int(c.greenF() * 255), int(c.blueF() * 255), 255);
    }
}

void TImageControlWindow::ConnectControls()
{
    // The tables must have their 256 entries before the frames are given their addresses.
    BuildColorTables();
    fOutputScale->SetColorTable(&outputTable);
    fColorScale->SetColorTable(&colorScale);
    fPickColors->SetColorTable(&pickColors);
    fOutputScale->SetInteractive(true);
    fOutputScale->setCursor(Qt::SizeVerCursor);
    const QCursor picker = PickerCursor();
    fColorScale->setCursor(picker);
    fPickColors->setCursor(picker);
    pickedColor = QColor(0, 0, 0);
    connect(Child<QCheckBox>(this, "LogScale"), &QCheckBox::toggled, this, &TImageControlWindow::setLogScale);
    connect(Child<QSlider>(this, "brightness"), &QSlider::valueChanged, this, &TImageControlWindow::brightnessChanged);
    connect(Child<QSlider>(this, "contrast"), &QSlider::valueChanged, this, &TImageControlWindow::contrastChanged);
    connect(Child<QSpinBox>(this, "imageIndex"), &QSpinBox::valueChanged, this, &TImageControlWindow::setImageSlice);
    connect(Child<QPushButton>(this, "invert"), &QPushButton::clicked, this, &TImageControlWindow::invertLUT);
    connect(Child<QPushButton>(this, "reset"), &QPushButton::clicked, this, &TImageControlWindow::resetLUT);
    connect(Child<QPushButton>(this, "apply"), &QPushButton::clicked, this, &TImageControlWindow::setBlackWhiteLevels);
    connect(Child<QRadioButton>(this, "entireImage"), &QRadioButton::clicked, this,
            &TImageControlWindow::setSurveyEntireImage);
    connect(Child<QRadioButton>(this, "crossHair"), &QRadioButton::clicked, this,
            &TImageControlWindow::setSurveyCrossHair);
    // Two different edits come from the output scale: changed colours go to the target as a colour
    // table, a changed order of entries as a colour-index table.
    connect(fOutputScale, &TColorTableFrame::colorTableChanged, this, &TImageControlWindow::outputColorTableChanged);
    connect(fOutputScale, &TColorTableFrame::colorTableEntriesChanged, this,
            &TImageControlWindow::outputColorLUTChanged);
    // A colour picked in either table goes both to this window's pickedColor and to the output
    // scale as its picker colour.
    for (TColorTableFrame* frame : {fColorScale, fPickColors}) {
        connect(frame, &TColorTableFrame::colorPicked, this, &TImageControlWindow::setPickColor);
        connect(frame, &TColorTableFrame::colorPicked, fOutputScale, &TColorTableFrame::setPickerColor);
    }
}

// Ownership passes to the window with the call, whichever way it ends. A null target is ignored
// and the present one stays.
void TImageControlWindow::ShowTarget(TImageControlTarget* target, bool force)
{
    if (!target)
        return;
    // Two adapters may stand for the same image, so the images are compared, not the adapters. The
    // new adapter is then surplus and is deleted here, as the caller has given it up.
    if (!force && fTarget && fTarget->Identity() == target->Identity()) {
        delete target;
        return;
    }
    updating = true;
    SetImage(target);
    updating = false;
}

// Drops the target if it follows this image. Fields and widgets keep their last values, and the
// slots find no target to change.
void TImageControlWindow::ReleaseTarget(const void* identity)
{
    if (fTarget && fTarget->Identity() == identity) {
        // A target in the middle of its SetSlice call must outlive that call; setImageSlice
        // deletes it afterwards.
        if (fTarget != fBusyTarget)
            delete fTarget;
        fTarget = nullptr;
    }
}

void TImageControlWindow::SetImage(TImageControlTarget* target)
{
    // Passing the current target again is the way to reread it, as after a change of scale or
    // slice, so it must not be deleted then. A busy target is left to setImageSlice.
    if (fTarget != target && fTarget != fBusyTarget)
        delete fTarget;
    fTarget = target;
    if (!fTarget)
        return;
    contrast = fTarget->Contrast();
    brightness = fTarget->Brightness();
    black = fTarget->BlackLevel();
    white = fTarget->WhiteLevel();
    minimum = fTarget->Minimum();
    maximum = fTarget->Maximum();
    surveyMode = fTarget->SurveyMode();
    logScale = fTarget->LogScale();
    auto* index = Child<QSpinBox>(this, "imageIndex");
    const std::uint32_t kind = fTarget->Kind();
    // Only these two kinds have slices to step through; the other two get a disabled box showing 1
    // of 1.
    const bool slices = kind == 'sect' || kind == 'stkI';
    if (kind == 'imag' || kind == 'simg' || slices) {
        const int count = slices ? std::max(1, fTarget->SliceCount()) : 1;
        for (const char* n : {"imageDepth", "imageDepth_3", "imageDepth_2"})
            Child<QLabel>(this, n)->setEnabled(slices);
        index->setEnabled(slices);
        // Both setRange and setValue can change the box's value, which would call setImageSlice
        // while the target is still being read.
        const QSignalBlocker block(index);
        index->setRange(1, count);
        // The box counts from 1 and the target from 0: current slice 4 shows as 5.
        index->setValue(slices ? fTarget->CurrentSlice() + 1 : 1);
        Child<QLabel>(this, "imageDepth_2")->setText(QString::number(count));
    }
    CopyHistogram();
    fLUT->updateBrightnessAndContrast(contrast, brightness);
    fLUT->updateDisplayLimits(black, white);
    // The levels found when a target is taken on or reread are the ones Reset goes back to.
    resetBlack = black;
    resetWhite = white;
    UpdateControls();
}

void TImageControlWindow::CopyHistogram()
{
    if (const int* bins = fTarget ? fTarget->Histogram() : nullptr)
        std::copy(bins, bins + 32, histogram);
    fLUT->SetHistogram(histogram);
}

void TImageControlWindow::UpdateControls()
{
    if (!fTarget)
        return;
    Child<QLabel>(this, "minValue")->setText(Short(minimum));
    Child<QLabel>(this, "maxValue")->setText(Short(maximum));
    Child<QLineEdit>(this, "black")->setText(Short(black));
    Child<QLineEdit>(this, "white")->setText(Short(white));
    // setChecked emits toggled but not clicked, and the survey slots are connected to clicked, so
    // this doesn't switch the mode again.
    Child<QRadioButton>(this, "entireImage")->setChecked(surveyMode == 1);
    Child<QRadioButton>(this, "crossHair")->setChecked(surveyMode == 0);
    // The output table shows the image's colours in display-level order.
    const QList<QRgb>* colours = fTarget->ColorTable();
    // Each entry is a position in the colour table: order[0] = 255 puts the table's last colour of
    // 256 at display level 0. Positions outside the table leave the output entry as it was.
    const int* order = fTarget->ColorIndexTable();
    if (colours && order) {
        const int n = int(std::min<qsizetype>(colours->size(), outputTable.size()));
        for (int i = 0; i < n; ++i)
            if (order[i] >= 0 && order[i] < colours->size())
                outputTable[i] = (*colours)[order[i]];
        fOutputScale->UpdateColors();
    }
    {
        // Slider positions are rounded, so their signals must not come back as new values.
        // Contrast 2 is shown at 70, which contrastChanged would turn into about 1.96 and apply to
        // the image.
        const QSignalBlocker b1(Child<QSlider>(this, "contrast"));
        const QSignalBlocker b2(Child<QSlider>(this, "brightness"));
        Child<QSlider>(this, "contrast")->setValue(ContrastToSlider(contrast));
        Child<QSlider>(this, "brightness")->setValue(BrightnessToSlider(brightness));
    }
    fLUT->updateDisplayLimits(black, white);
    fLUT->updateBrightnessAndContrast(contrast, brightness);
    // Without the blocker, a changed check mark would run setLogScale when this is called outside
    // a target change, with updating false.
    const QSignalBlocker b3(Child<QCheckBox>(this, "LogScale"));
    Child<QCheckBox>(this, "LogScale")->setChecked(logScale);
    QWidget::update();
}

// Sends all four values at once, whichever of them changed. The histogram is fetched after that,
// so the display gets the bins the target holds once the change is applied.
void TImageControlWindow::ApplyToImage()
{
    if (!fTarget)
        return;
    fTarget->ApplyDisplay(contrast, brightness, black, white);
    CopyHistogram();
}

void TImageControlWindow::brightnessChanged(int value)
{
    if (!fTarget)
        return;
    const float b = float(value) / 100.0f;
    if (std::fabs(brightness - b) > 0.01f) {
        brightness = b;
        fLUT->updateBrightness(brightness);
        ApplyToImage();
    }
}

// Keeps the sign of the current contrast, so an inverted image stays inverted during a drag.
// Positions 99 and 100 both give about 63.7, so moving between them applies nothing.
void TImageControlWindow::contrastChanged(int value)
{
    if (updating || !fTarget)
        return;
    // The top of the slider would be tan(pi/2): keep it finite.
    const float c = SliderToContrast(std::min(value, 99), contrast < 0.0f);
    if (std::fabs(contrast - c) > 0.001f) {
        contrast = c;
        fLUT->updateContrast(contrast);
        ApplyToImage();
    }
}

// Inverting is a change of sign only: contrast 1 becomes -1, the slider stays at 50, and a second
// click restores the first state.
void TImageControlWindow::invertLUT()
{
    if (!fTarget)
        return;
    contrast = -contrast;
    fLUT->updateContrast(contrast);
    ApplyToImage();
    UpdateControls();
}

void TImageControlWindow::resetLUT()
{
    if (!fTarget)
        return;
    black = resetBlack;
    white = resetWhite;
    // These two values put both sliders at 50. The positive contrast also undoes an inversion.
    contrast = 1.0f;
    brightness = 0.5f;
    fOutputScale->ResetColorTable();
    ApplyToImage();
    UpdateControls();
}

// Text that is not a number reads as 0. The reset levels are left alone, so Reset still returns to
// the levels from before.
void TImageControlWindow::setBlackWhiteLevels()
{
    if (updating)
        return;
    black = Child<QLineEdit>(this, "black")->text().toFloat();
    white = Child<QLineEdit>(this, "white")->text().toFloat();
    if (!fTarget)
        return;
    fTarget->ApplyDisplay(contrast, brightness, black, white);
    CopyHistogram();
    fLUT->updateBrightnessAndContrast(contrast, brightness);
    UpdateControls();
}

void TImageControlWindow::setLogScale(bool on)
{
    if (updating)
        return;
    logScale = on;
    if (!fTarget)
        return;
    fTarget->SetLogScale(on);
    // The rebuilt display has levels, range and histogram of the new scale;
    // keeping the old ones here would push linear levels back onto it.
    updating = true;
    // The same pointer goes in again, so SetImage rereads it without deleting it.
    SetImage(fTarget);
    updating = false;
}

// Mode 0 is the cross hair and mode 1 the entire image. The target writes the new mode's levels
// straight into black and white; they are applied with the current contrast and brightness and
// become the new reset levels.
void TImageControlWindow::setSurveyCrossHair(bool checked)
{
    if (updating || !fTarget)
        return;
    surveyMode = checked ? 0 : 1;
    fTarget->SetSurveyMode(surveyMode, &black, &white);
    ApplyToImage();
    resetBlack = black;
    resetWhite = white;
    UpdateControls();
}

void TImageControlWindow::setSurveyEntireImage(bool checked) { setSurveyCrossHair(!checked); }

void TImageControlWindow::setImageSlice(int n)
{
    if (!fTarget)
        return;
    const std::uint32_t kind = fTarget->Kind();
    if ((kind != 'sect' && kind != 'stkI') || n < 1 || n > fTarget->SliceCount())
        return;
    // SetSlice can lead back into this window and replace or release fTarget, so the pointer is
    // kept here. Marking it busy stops SetImage and ReleaseTarget from deleting it during its own
    // call.
    TImageControlTarget* target = fTarget;
    fBusyTarget = target;
    target->SetSlice(n - 1);
    fBusyTarget = nullptr;
    // This holds both for a replaced and for a released target. The busy mark kept the old one
    // alive, so it has to be deleted here.
    if (fTarget != target) {
        // The frame's window showed it here meanwhile; that target stands.
        delete target;
        return;
    }
    // Take on the new frame's levels and range.
    updating = true;
    SetImage(fTarget);
    updating = false;
}

// Leaves resetBlack and resetWhite untouched, so Reset undoes levels chosen this way.
void TImageControlWindow::ApplyLUTLevels(float b, float w)
{
    black = b;
    white = w;
    ApplyToImage();
    UpdateControls();
}

void TImageControlWindow::outputColorTableChanged()
{
    if (!fTarget)
        return;
    const QList<QRgb>& shown = fOutputScale->ShownColors();
    // Only the first EntryCount colours belong to the table; whatever the shown list holds beyond
    // them is cut off.
    fTarget->SetColorTable(shown.mid(0, fOutputScale->EntryCount()));
}

void TImageControlWindow::outputColorLUTChanged()
{
    if (!fTarget)
        return;
    // All 256 levels, the last one included (pixels at or above white).
    fTarget->SetColorIndexTable(fOutputScale->Indices().mid(0, fOutputScale->EntryCount()));
}

void TImageControlWindow::closeEvent(QCloseEvent* event) { AcceptCloseOnlyWhileQuitting(event); }

// The pointer is only compared with the target's identity and never read through here.
void ReleaseImageFromControlWindow(const void* image)
{
    if (gImageControlWindow)
        gImageControlWindow->ReleaseTarget(image);
}

void SetControlWindowLevels(float black, float white)
{
    if (gImageControlWindow)
        gImageControlWindow->ApplyLUTLevels(black, white);
}
