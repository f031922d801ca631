#include "simulation/windows/STEMOutputWindow.h"

#include <algorithm>
#include <cmath>

#include <QCheckBox>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include "core/Alerts.h"
#include "core/Rounding.h"
#include "core/ui/DialogRunner.h"
#include "image/TImage.h"
#include "imagewindow/TImageWidget.h"
#include "overlays/detector/TAnnularDetector.h"
#include "simulation/stemcbed/STEMSourceSize.h"
#include "simulation/windows/STEMShownImage.h"
#include "stack/TImage3D.h"

namespace STEMOutputWindowParts {

QString Distance(double wavelength, double mrad)
{
    const double g = std::tan(mrad / 1000.0) / wavelength;
    return g > 0.001 ? QString::asprintf("%.2f", 1.0 / g) : QStringLiteral("-");
}

} // namespace STEMOutputWindowParts

using namespace STEMOutputWindowParts;

TSTEMOutputWindow::TSTEMOutputWindow(std::shared_ptr<const TSTEMRingVolumes> rings, const QString& title,
                                     QWidget* parent)
    : QWidget(parent, Qt::Window), fRings(std::move(rings)), fPointSpread(fRings->pointSpreadFunction),
      fAdjustAngle(fRings->adjustAngle)
{
    setObjectName(QStringLiteral("TSTEMOutputWindow"));
    setWindowTitle(title);
    setAttribute(Qt::WA_DeleteOnClose);
    const TSTEMRingVolumes& v = *fRings;

    fDisplay = new QLabel;
    fDisplay->setObjectName(QStringLiteral("imageDisplay"));
    fDisplay->setMinimumSize(512, 512);
    fDisplay->setAlignment(Qt::AlignCenter);
    fInner = new QSlider(Qt::Horizontal);
    fInner->setObjectName(QStringLiteral("innerApertureSlider"));
    fOuter = new QSlider(Qt::Horizontal);
    fOuter->setObjectName(QStringLiteral("outerApertureSlider"));
    for (QSlider* s : {fInner, fOuter})
        s->setRange(0, v.rings);
    fInnerAngle = new QLineEdit;
    fInnerAngle->setObjectName(QStringLiteral("innerApertureAngle"));
    fOuterAngle = new QLineEdit;
    fOuterAngle->setObjectName(QStringLiteral("outerApertureAngle"));
    fInnerDistance = new QLabel;
    fInnerDistance->setObjectName(QStringLiteral("innerApertureDistance"));
    fOuterDistance = new QLabel;
    fOuterDistance->setObjectName(QStringLiteral("outerApertureDistance"));
    fThicknesses = new QListWidget;
    fThicknesses->setObjectName(QStringLiteral("thicknessDisplay"));
    for (float t : v.thicknesses)
        fThicknesses->addItem(QString::asprintf("%.2f A", t));
    fThicknesses->setCurrentRow(0);
    fSigma = new QLineEdit(QString::number(fPointSpread));
    fSigma->setObjectName(QStringLiteral("sigma"));
    auto* saveImage = new QPushButton(QStringLiteral("Open Current Image in a Window"));
    saveImage->setObjectName(QStringLiteral("saveCurrentImage"));
    auto* saveStack = new QPushButton(QStringLiteral("Save Current Image Stack as MRC file..."));
    saveStack->setObjectName(QStringLiteral("saveCurrentStack"));

    fRectangular = new QCheckBox(QStringLiteral("Rectangular Image (oblique unit cell)"));
    fRectangular->setObjectName(QStringLiteral("rectangularImage"));
    fRectangular->setChecked(fAdjustAngle);
    fRectangular->setEnabled(std::fabs(v.cellAngle - 90.0f) > 0.1f);

    // The potential's spectrum with the detector's two rings, dragged to
    // choose the angles; the sliders and the rings follow each other.
    fFourier = new TImageWidget;
    fFourier->setObjectName(QStringLiteral("fourierDisplay"));
    fFourier->setFixedSize(256, 256);
    fFourier->Switches().zoom = false;
    fFourier->SetPanning(false);
    if (v.spectrum.Width() > 1 && v.spectrumDk > 0) {
        fSpectrum = std::make_unique<TImage>(v.spectrum, 90.0f);
        fFourier->SetImage(fSpectrum.get(), false);
        const QPointF centre(v.spectrum.Width() / 2, v.spectrum.Height() / 2);
        fRingsOverlay = new TAnnularDetector(centre, 0.0f, 1.0f, fFourier);
        fRingsOverlay->AddListenerForCode(this, TAnnularDetector::kRadiiCode);
        fFourier->AddDisplayObject(fRingsOverlay);
        fRingsOverlay->SetSelected(true);
    } else {
        fFourier->setEnabled(false);
    }

    auto* side = new QFormLayout;
    side->addRow(fFourier);
    side->addRow(new QLabel(QStringLiteral("Inner Aperture [mrad]")));
    auto* innerRow = new QHBoxLayout;
    innerRow->addWidget(fInner);
    innerRow->addWidget(fInnerAngle);
    side->addRow(innerRow);
    side->addRow(QStringLiteral("Å"), fInnerDistance);
    side->addRow(new QLabel(QStringLiteral("Outer Aperture [mrad]")));
    auto* outerRow = new QHBoxLayout;
    outerRow->addWidget(fOuter);
    outerRow->addWidget(fOuterAngle);
    side->addRow(outerRow);
    side->addRow(QStringLiteral("Å"), fOuterDistance);
    side->addRow(new QLabel(QStringLiteral("Thickness [Å]")));
    side->addRow(fThicknesses);
    side->addRow(QStringLiteral("Sigma FWHM point spread Function [Å]"), fSigma);
    side->addRow(fRectangular);
    side->addRow(saveImage);
    side->addRow(saveStack);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(fDisplay, 1);
    layout->addLayout(side);

    fInner->setValue(v.RingOfAngle(v.innerAperture));
    fOuter->setValue(std::max(fInner->value() + 1, v.RingOfAngle(v.outerAperture)));
    connect(fInner, &QSlider::valueChanged, this, &TSTEMOutputWindow::setInnerDectorRadius);
    connect(fOuter, &QSlider::valueChanged, this, &TSTEMOutputWindow::setOuterDectorRadius);
    connect(fInnerAngle, &QLineEdit::textEdited, this, &TSTEMOutputWindow::innerApertureEdited);
    connect(fOuterAngle, &QLineEdit::textEdited, this, &TSTEMOutputWindow::outerApertureEdited);
    connect(fSigma, &QLineEdit::textEdited, this, &TSTEMOutputWindow::sigmaPSFEdited);
    connect(fThicknesses, &QListWidget::itemClicked, this, &TSTEMOutputWindow::viewCurrentThickness);
    connect(fRectangular, &QCheckBox::clicked, this, &TSTEMOutputWindow::setRectangularImage);
    connect(saveImage, &QPushButton::clicked, this, &TSTEMOutputWindow::saveCurrentSTEMImage);
    connect(saveStack, &QPushButton::clicked, this, &TSTEMOutputWindow::saveCurrentSTEMImageStack);
    ShowAngles();
    PlaceRings();
    Reform();
}

TSTEMOutputWindow::~TSTEMOutputWindow()
{
    // The display shows the spectrum this window owns: it goes first.
    delete fFourier;
}

float TSTEMOutputWindow::RadiusOfAngle(double mrad) const
{
    return float(std::tan(mrad / 1000.0) / fRings->wavelength / fRings->spectrumDk);
}

double TSTEMOutputWindow::AngleOfRadius(float radius) const
{
    return 1000.0 * std::atan(fRings->wavelength * fRings->spectrumDk * radius);
}

void TSTEMOutputWindow::PlaceRings()
{
    if (!fRingsOverlay)
        return;
    fRingsOverlay->SetInnerRadius(RadiusOfAngle(fRings->AngleOfRing(fInner->value())));
    fRingsOverlay->SetOuterRadius(RadiusOfAngle(fRings->AngleOfRing(fOuter->value())));
    fFourier->update();
}

bool TSTEMOutputWindow::HandleMessage(TMessage* message)
{
    if (!message || message->code != TAnnularDetector::kRadiiCode)
        return false;
    const float* radii = message->DataAs<const float>();
    const TSTEMRingVolumes& v = *fRings;
    int inner = v.RingOfAngle(AngleOfRadius(radii[0]));
    int outer = std::min(v.rings, v.RingOfAngle(AngleOfRadius(radii[1])));
    // The rings cannot cross: the one not held keeps its place.
    if (inner >= outer) {
        if (fRingsOverlay && fRingsOverlay->DragHandle() == TAnnularDetector::kInnerRing)
            inner = std::max(0, outer - 1);
        else
            outer = std::min(v.rings, inner + 1);
    }
    {
        QSignalBlocker blockInner(fInner), blockOuter(fOuter);
        fInner->setValue(inner);
        fOuter->setValue(outer);
    }
    ShowAngles();
    // The outer ring stops at the largest angle recorded.
    if (fRingsOverlay)
        fRingsOverlay->SetOuterRadius(std::min(radii[1], RadiusOfAngle(v.AngleOfRing(v.rings))));
    Reform();
    return true;
}

int TSTEMOutputWindow::InnerRing() const { return fInner->value(); }
int TSTEMOutputWindow::OuterRing() const { return fOuter->value(); }

void TSTEMOutputWindow::ShowAngles()
{
    const TSTEMRingVolumes& v = *fRings;
    const double inner = v.AngleOfRing(fInner->value()), outer = v.AngleOfRing(fOuter->value());
    fInnerAngle->setText(QString::number(RoundToInt(inner)));
    fOuterAngle->setText(QString::number(RoundToInt(outer)));
    fInnerDistance->setText(Distance(v.wavelength, inner));
    fOuterDistance->setText(Distance(v.wavelength, outer));
}

void TSTEMOutputWindow::Reform()
{
    const TSTEMRingVolumes& v = *fRings;
    TArray sum = v.Sum(fThickness, fInner->value(), fOuter->value());
    fImage.Swap(sum);
    ApplySTEMSourceSize(fImage, v.width / std::max(1, v.nX), v.height / std::max(1, v.nY), v.cellAngle, fPointSpread);
    TSTEMResultImage shown;
    TArray copy(fImage);
    shown.array.Swap(copy);
    shown.width = v.width;
    shown.height = v.height;
    shown.cellAngle = v.cellAngle;
    shown.oversample = v.oversample;
    shown.areaScan = true;
    shown.adjustAngle = fAdjustAngle;
    QString error;
    fShown = MakeSTEMShownImage(shown, error);
    if (!fShown) {
        fDisplay->setText(error);
        return;
    }
    const int W = fShown->Width(), H = fShown->Height();
    const float* data = fShown->GetData();
    float lo = data[0], hi = lo;
    for (int i = 0; i < W * H; ++i) {
        lo = std::min(lo, data[i]);
        hi = std::max(hi, data[i]);
    }
    QImage picture(W, H, QImage::Format_Grayscale8);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            picture.scanLine(y)[x] =
                uchar(hi > lo ? std::clamp(255.0f * (data[size_t(y) * W + x] - lo) / (hi - lo), 0.0f, 255.0f) : 0);
    fDisplay->setPixmap(QPixmap::fromImage(picture.scaled(512, 512, Qt::KeepAspectRatio)));
}

void TSTEMOutputWindow::setInnerDectorRadius(int ring)
{
    if (ring >= fOuter->value()) {
        QSignalBlocker block(fInner);
        fInner->setValue(std::max(0, fOuter->value() - 1));
    }
    ShowAngles();
    PlaceRings();
    Reform();
}

void TSTEMOutputWindow::setOuterDectorRadius(int ring)
{
    if (ring <= fInner->value()) {
        QSignalBlocker block(fOuter);
        fOuter->setValue(std::min(fRings->rings, fInner->value() + 1));
    }
    ShowAngles();
    PlaceRings();
    Reform();
}

void TSTEMOutputWindow::innerApertureEdited(const QString& text)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    const int ring = fRings->RingOfAngle(v);
    if (!ok || v < 0 || ring >= fOuter->value())
        return;  // the angle stays as it was
    QSignalBlocker block(fInner);
    fInner->setValue(ring);
    fInnerDistance->setText(Distance(fRings->wavelength, fRings->AngleOfRing(ring)));
    PlaceRings();
    Reform();
}

void TSTEMOutputWindow::outerApertureEdited(const QString& text)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    const int ring = fRings->RingOfAngle(v);
    if (!ok || ring <= fInner->value())
        return;
    QSignalBlocker block(fOuter);
    fOuter->setValue(ring);
    fOuterDistance->setText(Distance(fRings->wavelength, fRings->AngleOfRing(ring)));
    PlaceRings();
    Reform();
}

void TSTEMOutputWindow::sigmaPSFEdited(const QString& text)
{
    bool ok = false;
    const float v = text.toFloat(&ok);
    if (!ok || !std::isfinite(v))
        return;
    fPointSpread = v;
    Reform();
}

void TSTEMOutputWindow::setRectangularImage(bool on)
{
    fAdjustAngle = on;
    Reform();
}

void TSTEMOutputWindow::viewCurrentThickness()
{
    const int r = fThicknesses->currentRow();
    if (r < 0 || r >= int(fRings->volumes.size()) || r == fThickness)
        return;
    fThickness = r;
    Reform();
}

void TSTEMOutputWindow::saveCurrentSTEMImage()
{
    if (!fShown)
        return;
    auto* image = new TImage(*fShown);
    image->SetName(QStringLiteral("STEM Image"));
    image->Display();
}

bool TSTEMOutputWindow::saveCurrentSTEMImageStack()
{
    QFileDialog dialog(this, QStringLiteral("Save File as MRC File..."));
    dialog.setObjectName(QStringLiteral("saveSTEMStackDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(QStringLiteral("*.mrc"));
    dialog.setDefaultSuffix(QStringLiteral("mrc"));
    dialog.selectFile(QStringLiteral("untitled"));
    if (RunModalDialog(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty() ||
        dialog.selectedFiles().first().isEmpty())
        return false;
    const QString path = dialog.selectedFiles().first();
    const TSTEMRingVolumes& v = *fRings;
    TImage3D volume(v.nX, v.nY, v.rings, v.volumes[size_t(fThickness)].data(), kPixelFloat32, v.cellAngle, false);
    volume.SetPhysicalSize(float(v.width), float(v.height), float(v.rings));
    if (!volume.SaveAsMRC(path)) {
        ShowAlert(QStringLiteral("Unable to write the file ") + path);
        return false;
    }
    fSaved = true;
    return true;
}

void TSTEMOutputWindow::closeEvent(QCloseEvent* event)
{
    if (!fSaved) {
        QMessageBox ask(QMessageBox::Question, windowTitle(),
                        QStringLiteral("Save the angle-resolved images of the current thickness before closing?"),
                        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
        ask.setObjectName(QStringLiteral("closeSTEMOutputQuestion"));
        const int answer = RunModalDialog(&ask);
        // A cancelled question or a cancelled save keeps the window and its results.
        if (answer == QMessageBox::Cancel || (answer == QMessageBox::Save && !saveCurrentSTEMImageStack())) {
            event->ignore();
            return;
        }
    }
    event->accept();
}
