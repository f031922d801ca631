#include "app/floating/ImageControlWindow.h"
#include "app/AppGlobals.h"
#include "app/floating/InfoWindow.h"
#include "app/floating/ToolWindow.h"
#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <cmath>

namespace {
constexpr double kHalfPi = 1.5707963267948966;

template <class T> T* Child(QWidget* w, const char* name) { return w->findChild<T*>(QLatin1String(name)); }

QString Short(float v) { return QString::number(double(v), 'g', 6); }

void SetPointSize(QWidget* w, int points)
{
    QFont f = w->font();
    f.setPointSize(points);
    w->setFont(f);
}
}

int ContrastToSlider(float c) { return int(std::lround(std::atan(std::fabs(double(c))) * 100.0 / kHalfPi)); }

float SliderToContrast(int value, bool negative)
{
    const float c = float(std::tan(kHalfPi * double(value) / 100.0));
    return negative ? -c : c;
}

int BrightnessToSlider(float b) { return int(std::lround(double(b) * 100.0)); }

TImageControlWindow::TImageControlWindow(QWidget* parent) : QWidget(parent)
{
    BuildForm();
    setWindowTitle(QStringLiteral("Image Control"));
    setWindowFlags(FloatingToolWindowFlags());
    if (QWidget* info = gInfoWindow) {
        const QRect g = info->geometry();
        setGeometry(g.left(), g.bottom() + 1 + gTitleBarHeight + 1, info->width(), 460);
    }
    setFixedSize(152, 460);
    ConnectControls();
    gImageControlWindow = this;
}

TImageControlWindow::~TImageControlWindow()
{
    delete fTarget;
    if (gImageControlWindow == this)
        gImageControlWindow = nullptr;
}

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
    auto* entire = new QRadioButton(QStringLiteral("Entire Image"), group);
    entire->setObjectName(QStringLiteral("entireImage"));
    entire->setGeometry(6, 16, 130, 18);
    auto* cross = new QRadioButton(QStringLiteral("Cross Hair"), group);
    cross->setObjectName(QStringLiteral("crossHair"));
    cross->setGeometry(6, 34, 130, 18);
    // Histogram, output table and the two colour tables are drawn by the
    // image-window layer's widgets; these frames hold their places.
    for (auto [name, y, h] : {std::tuple{"displayLUT", 286, 70}, std::tuple{"OutputScale", 360, 18},
                              std::tuple{"ColorScale", 382, 18}, std::tuple{"PickColors", 404, 18}}) {
        auto* f = new QFrame(this);
        f->setObjectName(QLatin1String(name));
        f->setGeometry(6, y, 140, h);
        f->setFrameShape(QFrame::Box);
    }
    label("imageDepth", "Slice ", 6, 430, 30, 20)->setEnabled(false);
    auto* index = new QSpinBox(this);
    index->setObjectName(QStringLiteral("imageIndex"));
    index->setGeometry(36, 430, 50, 20);
    index->setMinimum(1);
    index->setWrapping(true);
    index->setEnabled(false);
    label("imageDepth_3", "of", 90, 430, 16, 20)->setEnabled(false);
    label("imageDepth_2", "1", 108, 430, 38, 20)->setEnabled(false);
}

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
    BuildColorTables();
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
}

void TImageControlWindow::ShowTarget(TImageControlTarget* target, bool force)
{
    if (!target)
        return;
    if (!force && fTarget && fTarget->Identity() == target->Identity()) {
        delete target;
        return;
    }
    updating = true;
    SetImage(target);
    updating = false;
}

void TImageControlWindow::ReleaseTarget(const void* identity)
{
    if (fTarget && fTarget->Identity() == identity) {
        delete fTarget;
        fTarget = nullptr;
    }
}

void TImageControlWindow::SetImage(TImageControlTarget* target)
{
    if (fTarget != target)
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
    const bool slices = kind == 'sect' || kind == 'stkI';
    if (kind == 'imag' || kind == 'simg' || slices) {
        const int count = slices ? std::max(1, fTarget->SliceCount()) : 1;
        for (const char* n : {"imageDepth", "imageDepth_3", "imageDepth_2"})
            Child<QLabel>(this, n)->setEnabled(slices);
        index->setEnabled(slices);
        const QSignalBlocker block(index);
        index->setRange(1, count);
        index->setValue(slices ? fTarget->CurrentSlice() + 1 : 1);
        Child<QLabel>(this, "imageDepth_2")->setText(QString::number(count));
    }
    resetBlack = black;
    resetWhite = white;
    UpdateControls();
}

void TImageControlWindow::UpdateControls()
{
    if (!fTarget)
        return;
    Child<QLabel>(this, "minValue")->setText(Short(minimum));
    Child<QLabel>(this, "maxValue")->setText(Short(maximum));
    Child<QLineEdit>(this, "black")->setText(Short(black));
    Child<QLineEdit>(this, "white")->setText(Short(white));
    Child<QRadioButton>(this, "entireImage")->setChecked(surveyMode == 1);
    Child<QRadioButton>(this, "crossHair")->setChecked(surveyMode == 0);
    {
        const QSignalBlocker b1(Child<QSlider>(this, "contrast"));
        const QSignalBlocker b2(Child<QSlider>(this, "brightness"));
        Child<QSlider>(this, "contrast")->setValue(ContrastToSlider(contrast));
        Child<QSlider>(this, "brightness")->setValue(BrightnessToSlider(brightness));
    }
    const QSignalBlocker b3(Child<QCheckBox>(this, "LogScale"));
    Child<QCheckBox>(this, "LogScale")->setChecked(logScale);
    QWidget::update();
}

void TImageControlWindow::ApplyToImage()
{
    if (fTarget)
        fTarget->ApplyDisplay(contrast, brightness, black, white);
}

void TImageControlWindow::brightnessChanged(int value)
{
    if (!fTarget)
        return;
    const float b = float(value) / 100.0f;
    if (std::fabs(brightness - b) > 0.01f) {
        brightness = b;
        ApplyToImage();
    }
}

void TImageControlWindow::contrastChanged(int value)
{
    if (updating || !fTarget)
        return;
    // The top of the slider would be tan(pi/2): keep it finite.
    const float c = SliderToContrast(std::min(value, 99), contrast < 0.0f);
    if (std::fabs(contrast - c) > 0.001f) {
        contrast = c;
        ApplyToImage();
    }
}

void TImageControlWindow::invertLUT()
{
    if (!fTarget)
        return;
    contrast = -contrast;
    ApplyToImage();
    UpdateControls();
}

void TImageControlWindow::resetLUT()
{
    if (!fTarget)
        return;
    black = resetBlack;
    white = resetWhite;
    contrast = 1.0f;
    brightness = 0.5f;
    ApplyToImage();
    UpdateControls();
}

void TImageControlWindow::setBlackWhiteLevels()
{
    if (updating)
        return;
    black = Child<QLineEdit>(this, "black")->text().toFloat();
    white = Child<QLineEdit>(this, "white")->text().toFloat();
    if (!fTarget)
        return;
    ApplyToImage();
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
    UpdateControls();
}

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
    fTarget->SetSlice(n - 1);
    // Take on the new frame's levels and range.
    updating = true;
    SetImage(fTarget);
    updating = false;
}

void TImageControlWindow::SetLevels(float b, float w)
{
    black = b;
    white = w;
    ApplyToImage();
    UpdateControls();
}

void TImageControlWindow::closeEvent(QCloseEvent* event) { AcceptCloseOnlyWhileQuitting(event); }

void ReleaseImageFromControlWindow(const void* image)
{
    if (gImageControlWindow)
        gImageControlWindow->ReleaseTarget(image);
}

void SetControlWindowLevels(float black, float white)
{
    if (gImageControlWindow)
        gImageControlWindow->SetLevels(black, white);
}
