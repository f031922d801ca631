/*
 * Turns the ring-by-ring volumes of a scan into images steered by two detector angles, a
 * thickness, a cell count and a blur width. Sliders, typed angles and the rings dragged on the
 * spectrum set the same pair of angles, bring the other controls into line and end in Rebuild,
 * which replaces the shown image. In stack mode the angle controls are off and single rings are
 * stepped through instead. The constructor fills the form while fReady is false, so slider
 * handlers firing early return at once. The scan data is shared and never changed here.
 */
#include "simulation/windows/STEMOutputWindow.h"

#include <algorithm>
#include <cmath>

#include <QCheckBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSlider>
#include <QVBoxLayout>

#include "app/window/WindowRegistry.h"
#include "core/Alerts.h"
#include "core/Rounding.h"
#include "core/ui/DialogRunner.h"
#include "core/ui/ProgressDialogs.h"
#include "core/ui/TDrawingArea.h"
#include "core/ui/WidgetText.h"
#include "fileformats/ui/SaveImageAs.h"
#include "image/TImage.h"
#include "imagewindow/TImageWidget.h"
#include "overlays/detector/TAnnularDetector.h"
#include "simulation/stemcbed/STEMSourceSize.h"
#include "simulation/windows/STEMShownImage.h"
#include "simulation/windows/SimulationProgressDialog.h"
#include "stack/TImage3D.h"

namespace STEMOutputWindowParts {

// The distance belonging to a scattering angle is 1/g, with g = tan(angle) / wavelength. For a
// wavelength of 0.025 and 10 mrad, g is 0.40 and the text reads 2.50. A g of 0.001 or less, angle
// 0 included, gives a dash, which also avoids dividing by zero.
QString Distance(double wavelength, double mrad)
{
    const double g = std::tan(mrad / 1000.0) / wavelength;
    return g > 0.001 ? QString::asprintf("%.2f", 1.0 / g) : QStringLiteral("-");
}

// With w left at 0 the widget takes its preferred size and h is ignored. The widget comes back
// with its own type, so a call can be assigned to a member directly; the parent owns it.
template <class T>
T* Place(QWidget* parent, T* widget, const char* name, int x, int y, int w = 0, int h = 0)
{
    widget->setParent(parent);
    widget->setObjectName(QLatin1String(name));
    if (w > 0)
        widget->setGeometry(x, y, w, h);
    else {
        widget->adjustSize();
        widget->move(x, y);
    }
    return widget;
}

// Text is read as UTF-8 because some captions hold the Å sign; the object name is plain Latin-1.
QLabel* Caption(QWidget* parent, const char* name, const char* text, int x, int y)
{
    return Place(parent, new QLabel(QString::fromUtf8(text)), name, x, y);
}

} // namespace STEMOutputWindowParts

using namespace STEMOutputWindowParts;

TSTEMOutputWindow::TSTEMOutputWindow(std::shared_ptr<const TSTEMRingVolumes> rings, const QString& documentName)
    : fRings(std::move(rings))
{
    // The rings are dragged on the spectrum: start from the pointer.
    SetDrawingAreaTool(0);
    const TSTEMRingVolumes& v = *fRings;
    fPointSpread = v.pointSpreadFunction;
    fAdjustAngle = v.adjustAngle;
    fCellsWide = std::max(1, v.cellsWide);
    fCellsHigh = std::max(1, v.cellsHigh);
    // One remembered section per thickness, and at least one entry, so that index 0 is valid even
    // without volumes.
    fSections.assign(std::max<size_t>(1, v.volumes.size()), 0);
    // The largest angle is the outer edge of the last ring the scan recorded.
    fMaxMrad = float(v.AngleOfRing(v.rings));
    fInnerMrad = std::clamp(v.innerAperture, 0.0f, fMaxMrad);
    fOuterMrad = std::min(v.outerAperture, fMaxMrad);
    // The angles must be settled before this call: the form places the detector rings on the
    // spectrum from fInnerMrad and fOuterMrad.
    BuildForm();

    fInner->setValue(v.RingOfAngle(fInnerMrad));
    // The outer slider starts at least one ring above the inner one, but never past the last ring.
    // With the inner at 20 and an outer angle that also falls on ring 20, it starts at 21.
    fOuter->setValue(std::min(v.rings, std::max(fInner->value() + 1, v.RingOfAngle(fOuterMrad))));
    // The boxes show the angles from the settings, rounded, not those of the rings the sliders
    // landed on: the slider handlers returned early and left both angles as they were.
    ShowAngleOf(fInnerAngle, fInnerDistance, fInnerMrad);
    ShowAngleOf(fOuterAngle, fOuterDistance, fOuterMrad);
    fReady = true;
    // The first image's steps are shown as they run: blur, repetition,
    // oblique-cell resampling, display.
    const bool ownProgress = !SimulationProgressDialog();
    fSetupProgress = ShowSimulationProgress(QStringLiteral("Setting up Output Window"),
                                            QStringLiteral("Preparing Images.."), this);
    // Blur counts one step, repetition one, oblique-cell resampling two and the display one. With
    // blur and resampling on that makes 5; with both off, 2.
    fSetupSteps = (fPointSpread > 0 ? 1 : 0) + 1 + (fAdjustAngle ? 2 : 0) + 1;
    ProcessEvents();  // the dialog is seen before the work starts
    viewSTEMImage();
    // Cleared before the dialog can close, so that SetupStep does nothing in later rebuilds.
    fSetupProgress = nullptr;
    // A progress dialog that was already open belongs to whoever opened it and stays up.
    if (ownProgress)
        CloseSimulationProgress();
    SetupMenuCallBacks();
    SetTitle(QStringLiteral("STEM Output Window - ") + documentName);
}

// Left to Qt, child widgets are deleted in the base class destructor, which runs after this
// class's members, the images among them, are gone.
TSTEMOutputWindow::~TSTEMOutputWindow()
{
    // The displays show images this window owns: they go first.
    delete fDisplay;
    delete fFourier;
}

// Lays the form out at fixed coordinates and connects the handlers at the very end, so that the
// ranges, rows and check marks set on the way call none of them. Number texts such as 100 or 200
// are only placeholders, replaced here or in the constructor.
void TSTEMOutputWindow::BuildForm()
{
    const TSTEMRingVolumes& v = *fRings;
    setObjectName(QStringLiteral("TSTEMOutputWindow"));
    setWindowTitle(QStringLiteral("Calculated STEM Images"));
    setFixedSize(970, 684);
    auto* form = new QWidget(this);
    form->setObjectName(QStringLiteral("centralwidget"));
    QFont font = form->font();
    font.setPointSize(8);
    form->setFont(font);
    setCentralWidget(form);

    fDisplay = Place(form, new TImageWidget, "imageDisplay", 10, 10, 682, 575);
    fFourier = Place(form, new TImageWidget, "fourierDisplay", 702, 9, 256, 256);
    fFourier->Switches().zoom = false;
    fFourier->SetPanning(false);
    // The potential's spectrum with the detector's two rings, dragged to
    // choose the angles; the sliders and the rings follow each other.
    TSTEMSpectrumView spectrum = v.SpectrumView();
    if (spectrum.image) {
        fSpectrum = std::move(spectrum.image);
        // Set before the overlay is made, since RadiusOfAngle divides by it. Without a spectrum
        // image no overlay is created, which is why the handlers test fRingsOverlay before they
        // touch the rings.
        fSpectrumDk = spectrum.dk;
        fFourier->SetImage(fSpectrum.get(), false);
        fRingsOverlay = new TAnnularDetector(spectrum.centre, RadiusOfAngle(fInnerMrad), RadiusOfAngle(fOuterMrad),
                                             fFourier);
        // Drags of the rings arrive in HandleMessage under this code.
        fRingsOverlay->AddListenerForCode(this, TAnnularDetector::kRadiiCode);
        fFourier->AddDisplayObject(fRingsOverlay);
        fRingsOverlay->SetSelected(true);
    }

    Caption(form, "label", "Inner Aperture [mrad]", 749, 270);
    fInner = Place(form, new QSlider(Qt::Horizontal), "innerApertureSlider", 707, 288, 204, 22);
    fInnerAngle = Place(form, new QLineEdit(QStringLiteral("100")), "innerApertureAngle", 921, 286, 37, 21);
    fInnerDistance = Place(form, new QLabel(QStringLiteral("1.00")), "innerApertureDistance", 796, 307, 50, 16);
    Caption(form, "label_5", "Å", 850, 307);
    Caption(form, "label_2", "Outer Aperture [mrad]", 752, 330);
    fOuter = Place(form, new QSlider(Qt::Horizontal), "outerApertureSlider", 708, 344, 204, 22);
    fOuterAngle = Place(form, new QLineEdit(QStringLiteral("200")), "outerApertureAngle", 922, 342, 37, 21);
    fOuterDistance = Place(form, new QLabel(QStringLiteral("0.1")), "outerApertureDistance", 799, 364, 50, 16);
    Caption(form, "label_4", "Å", 853, 364);
    for (QSlider* s : {fInner, fOuter}) {
        // Positions are ring edges, not rings, so there is one more position than rings: 0 is the
        // inner edge of the first ring and v.rings the outer edge of the last.
        s->setRange(0, v.rings);
        // Tracking makes the image follow while the slider is still being dragged, at the cost of
        // a rebuild per step.
        s->setTracking(true);
    }
    auto* hint = Place(form, new QLabel(QStringLiteral("Double click in image to make it display in separate image window")),
                       "label_7", 718, 388, 216, 38);
    hint->setWordWrap(true);
    Caption(form, "label_8", "Thickness [Å]", 784, 428);
    fThicknesses = Place(form, new QListWidget, "thicknessDisplay", 704, 446, 253, 65);
    for (float t : v.thicknesses)
        fThicknesses->addItem(QString::asprintf("%.2f A", t));
    fThicknesses->setCurrentRow(0);

    auto* cells = Place(form, new QWidget, "cellsRow", 708, 516, 250, 26);
    auto* cellsRow = new QHBoxLayout(cells);
    cellsRow->setContentsMargins(0, 0, 0, 0);
    auto* xLabel = new QLabel(QStringLiteral("Number of Unit Cells X:"), cells);
    xLabel->setObjectName(QStringLiteral("label_9"));
    fNumX = new QLineEdit(QString::asprintf("%d", fCellsWide), cells);
    fNumX->setObjectName(QStringLiteral("numX"));
    auto* yLabel = new QLabel(QStringLiteral("Y:"), cells);
    yLabel->setObjectName(QStringLiteral("label_10"));
    fNumY = new QLineEdit(QString::asprintf("%d", fCellsHigh), cells);
    fNumY->setObjectName(QStringLiteral("numY"));
    for (QWidget* w : {static_cast<QWidget*>(xLabel), static_cast<QWidget*>(fNumX), static_cast<QWidget*>(yLabel),
                       static_cast<QWidget*>(fNumY)})
        cellsRow->addWidget(w);

    auto* blur = Place(form, new QWidget, "sigmaRow", 708, 546, 250, 26);
    auto* blurRow = new QHBoxLayout(blur);
    blurRow->setContentsMargins(0, 0, 0, 0);
    auto* sigmaLabel = new QLabel(QStringLiteral("Sigma FWHM point spread Function"), blur);
    sigmaLabel->setObjectName(QStringLiteral("label_12"));
    // The box keeps its own text; the first images use the settings' width.
    fSigma = new QLineEdit(QStringLiteral("0.7"), blur);
    fSigma->setObjectName(QStringLiteral("sigma"));
    auto* sigmaUnit = new QLabel(QStringLiteral("Å"), blur);
    sigmaUnit->setObjectName(QStringLiteral("label_11"));
    blurRow->addWidget(sigmaLabel);
    blurRow->addWidget(fSigma);
    blurRow->addWidget(sigmaUnit);

    auto* saveImage =
        Place(form, new QPushButton(QStringLiteral("Save Current Image...")), "saveCurrentImage", 700, 580, 261, 33);
    auto* saveStack = Place(form, new QPushButton(QStringLiteral("Save Current Image Stack as MRC file...")),
                            "saveCurrentStack", 702, 615, 260, 43);
    fBackward = Place(form, new QPushButton(QStringLiteral("<")), "backward", 8, 602, 40, 48);
    fForward = Place(form, new QPushButton(QStringLiteral(">")), "forward", 48, 602, 40, 48);

    fStackGroup = Place(form, new QGroupBox(QStringLiteral("Image Stack")), "imageStack", 92, 588, 229, 63);
    auto* rows = new QVBoxLayout(fStackGroup);
    rows->setContentsMargins(6, 2, 6, 2);
    rows->setSpacing(1);
    // Adds one line of labels to the stack group and returns them in the order given. The members
    // below are picked by that order, so a label inserted in a list shifts the indices.
    auto row = [this, rows](std::initializer_list<std::pair<const char*, const char*>> labels) {
        auto* line = new QHBoxLayout;
        std::vector<QLabel*> made;
        for (const auto& [name, text] : labels) {
            auto* l = new QLabel(QString::fromUtf8(text), fStackGroup);
            l->setObjectName(QLatin1String(name));
            line->addWidget(l);
            made.push_back(l);
        }
        line->addStretch(1);
        rows->addLayout(line);
        return made;
    };
    const auto first = row({{"imageLabel", "Image #"}, {"imageNumber", "1"}, {"ofLabel", "of"}, {"numberOfImages", "200"}});
    const auto second = row({{"fromLabel", "From:"}, {"innerApertureLabel", "1"}, {"toLabel", "To:"},
                             {"outerApertureLabel", "200"}, {"mradLabel", "mrad"}});
    fImageNumber = first[1];
    fNumberOfImages = first[3];
    fFromLabel = second[1];
    fToLabel = second[3];

    auto* column = Place(form, new QWidget, "viewColumn", 330, 590, 365, 66);
    auto* choices = new QVBoxLayout(column);
    choices->setContentsMargins(0, 0, 0, 0);
    choices->setSpacing(1);
    fRectangular = new QCheckBox(QStringLiteral("Rectangular Image (oblique unit cell)"), column);
    fRectangular->setObjectName(QStringLiteral("rectangularImage"));
    fShowSTEM = new QRadioButton(QStringLiteral("Current STEM Image as a function of Inner and Outer Detector Radii"), column);
    fShowSTEM->setObjectName(QStringLiteral("displaySTEMImage"));
    fShowStack = new QRadioButton(QStringLiteral("ImageStack: Images as a function of reciprocal scattering angle"), column);
    fShowStack->setObjectName(QStringLiteral("displayImageStack"));
    choices->addWidget(fRectangular);
    choices->addWidget(fShowSTEM);
    choices->addWidget(fShowStack);
    // The long choices share one smaller font when the column is too narrow
    // for them: the longest sets it for all three.
    fShowSTEM->resize(column->width(), fShowSTEM->height());
    // The button is resized by hand first because the layout has not run yet, and the fit needs
    // the real width.
    ShrinkButtonTextToFit(fShowSTEM);
    column->setFont(fShowSTEM->font());
    fShowSTEM->setChecked(true);
    fRectangular->setChecked(fAdjustAngle);
    // Resampling only matters for an oblique cell: 120 degrees enables the box, while 90.05 counts
    // as rectangular and leaves it disabled.
    fRectangular->setEnabled(std::fabs(v.cellAngle - 90.0f) > 0.1f);
    for (QLabel* l : {fImageNumber, fNumberOfImages, fFromLabel, fToLabel})
        l->setText(QStringLiteral("-"));
    fStackGroup->setEnabled(false);

    // valueChanged also fires when code moves a slider, so code that does so must block signals or
    // run while fReady is false. textEdited and clicked fire only for the user, so setText and
    // setChecked start no handler.
    connect(fInner, &QSlider::valueChanged, this, &TSTEMOutputWindow::setInnerDectorRadius);
    connect(fOuter, &QSlider::valueChanged, this, &TSTEMOutputWindow::setOuterDectorRadius);
    connect(fInnerAngle, &QLineEdit::textEdited, this, &TSTEMOutputWindow::innerApertureEdited);
    connect(fOuterAngle, &QLineEdit::textEdited, this, &TSTEMOutputWindow::outerApertureEdited);
    connect(fThicknesses, &QListWidget::itemClicked, this, &TSTEMOutputWindow::viewCurrentThickness);
    connect(fNumX, &QLineEdit::textEdited, this, &TSTEMOutputWindow::numXCellsEdited);
    connect(fNumY, &QLineEdit::textEdited, this, &TSTEMOutputWindow::numYCellsEdited);
    connect(fSigma, &QLineEdit::textEdited, this, &TSTEMOutputWindow::sigmaPSFEdited);
    connect(saveImage, &QPushButton::clicked, this, &TSTEMOutputWindow::saveCurrentSTEMImage);
    connect(saveStack, &QPushButton::clicked, this, &TSTEMOutputWindow::saveCurrentSTEMImageStack);
    connect(fBackward, &QPushButton::clicked, this, &TSTEMOutputWindow::previousImage);
    connect(fForward, &QPushButton::clicked, this, &TSTEMOutputWindow::nextImage);
    connect(fRectangular, &QCheckBox::clicked, this, &TSTEMOutputWindow::setRectangularImage);
    connect(fShowSTEM, &QRadioButton::clicked, this, &TSTEMOutputWindow::viewSTEMImage);
    connect(fShowStack, &QRadioButton::clicked, this, &TSTEMOutputWindow::viewImageStack);
}

// Converts an angle to a radius on the spectrum, in steps of fSpectrumDk. With a wavelength of
// 0.025 and a step of 0.02, 10 mrad gives 0.40 / 0.02 = 20. Call it only when there is a spectrum,
// as the step is a divisor.
float TSTEMOutputWindow::RadiusOfAngle(double mrad) const
{
    return float(std::tan(mrad / 1000.0) / fRings->wavelength / fSpectrumDk);
}

// The inverse of RadiusOfAngle: with the same numbers, radius 20 gives atan(0.025 * 0.02 * 20),
// about 10 mrad.
double TSTEMOutputWindow::AngleOfRadius(float radius) const
{
    return 1000.0 * std::atan(fRings->wavelength * fSpectrumDk * radius);
}

int TSTEMOutputWindow::InnerRing() const { return fInner->value(); }
int TSTEMOutputWindow::OuterRing() const { return fOuter->value(); }

// The angle box shows whole mrad while the distance comes from the unrounded angle, so the two can
// differ slightly from each other.
void TSTEMOutputWindow::ShowAngleOf(QLineEdit* angle, QLabel* distance, double mrad)
{
    angle->setText(QString::asprintf("%d", RoundToInt(mrad)));
    distance->setText(Distance(fRings->wavelength, mrad));
}

// Follows a drag of the rings on the spectrum: radii become angles, angles become slider
// positions, and the sliders, boxes and rings are then all set from those positions. Returns false
// only for messages that are not about the radii; in stack mode, or before the window is ready,
// the message is taken but ignored.
bool TSTEMOutputWindow::HandleMessage(TMessage* message)
{
    if (!message || message->code != TAnnularDetector::kRadiiCode)
        return false;
    if (!fReady || fMode != kSTEMImage)
        return true;
    const float* radii = message->DataAs<const float>();
    const TSTEMRingVolumes& v = *fRings;
    int inner = v.RingOfAngle(AngleOfRadius(radii[0]));
    int outer = std::min(v.rings, v.RingOfAngle(AngleOfRadius(radii[1])));
    // The rings cannot cross: the one not held keeps its place.
    if (inner >= outer) {
        // With the outer ring at 10, dragging the inner one to 12 puts it back to 9. When the
        // inner ring is not the one held, the outer moves instead, to one above the inner at most
        // up to the last ring.
        if (fRingsOverlay && fRingsOverlay->DragHandle() == TAnnularDetector::kInnerRing)
            inner = std::max(0, outer - 1);
        else
            outer = std::min(v.rings, inner + 1);
    }
    {
        // Unblocked, each setValue would run its slider handler and rebuild the image, and the
        // first would be checked against the other slider's old position.
        QSignalBlocker blockInner(fInner), blockOuter(fOuter);
        fInner->setValue(inner);
        fOuter->setValue(outer);
    }
    // The angles and the rings settle on the rings the sliders stand on; the
    // outer ring stops at the largest angle recorded.
    fInnerMrad = float(v.AngleOfRing(inner));
    fOuterMrad = float(v.AngleOfRing(outer));
    ShowAngleOf(fInnerAngle, fInnerDistance, fInnerMrad);
    ShowAngleOf(fOuterAngle, fOuterDistance, fOuterMrad);
    if (fRingsOverlay) {
        fRingsOverlay->SetInnerRadius(RadiusOfAngle(fInnerMrad));
        fRingsOverlay->SetOuterRadius(RadiusOfAngle(fOuterMrad));
        fFourier->update();
    }
    Rebuild();
    return true;
}

// Makes the shown image anew from the current mode, thickness, angles, blur and cell count; each
// control that changes one of these ends here. The order matters: the blur acts on the scanned
// pixels, before MakeSTEMShownImage repeats or resamples them.
void TSTEMOutputWindow::Rebuild()
{
    const TSTEMRingVolumes& v = *fRings;
    TArray raw(std::max(1, v.nX), std::max(1, v.nY), TArray::kReal);
    if (fMode == kSTEMImage) {
        // The sum runs between slider positions, so a typed angle acts on the image only through
        // the ring its slider stands on.
        TArray sum = v.Sum(fThickness, fInner->value(), fOuter->value());
        raw.Swap(sum);
    } else if (fThickness < int(v.volumes.size()) && v.rings > 0) {
        // A volume holds its rings one after another, nX * nY values each. For 64 by 32 pixels a
        // plane is 2048 values and section 3 starts at value 6144. The cast comes first so that
        // the product is not computed in int.
        const size_t plane = size_t(v.nX) * v.nY;
        TArray section(v.nX, v.nY, TArray::kReal, v.volumes[size_t(fThickness)].data() + size_t(CurrentSection()) * plane);
        raw.Swap(section);
    }
    if (fPointSpread > 0)
        SetupStep("Applying Point Spread Function....");
    // The blur width is a length, so the call needs the pixel size in both directions; the max
    // keeps an empty scan from dividing by zero.
    ApplySTEMSourceSize(raw, v.width / std::max(1, v.nX), v.height / std::max(1, v.nY), v.cellAngle, fPointSpread);
    fImage.Swap(raw);
    TSTEMResultImage shown;
    // fImage keeps the blurred pixels for itself and the image to show is made from a copy.
    TArray copy(fImage);
    shown.array.Swap(copy);
    shown.name = fMode == kSTEMImage ? QStringLiteral("STEM Image") : QStringLiteral("STEM Ring Image");
    shown.width = v.width;
    shown.height = v.height;
    shown.cellAngle = v.cellAngle;
    shown.oversample = v.oversample;
    shown.repeatX = fCellsWide;
    shown.repeatY = fCellsHigh;
    shown.areaScan = true;
    shown.adjustAngle = fAdjustAngle;
    QString error;
    std::unique_ptr<TImage> image =
        MakeSTEMShownImage(shown, error, [this](const char* text) { SetupStep(text); });
    if (image) {
        image->SetSurveyMode(1);
        SetupStep("Creating Power Spectrum...");
    }
    // The display is given the new image before fShown lets go of the old one; the other way round
    // it would point at a deleted image for a moment. When the image could not be made, the
    // display gets null.
    fDisplay->SetImage(image.get(), false);
    fShown = std::move(image);
    fDisplay->ResetView();
    fDisplay->update();
    // Comes last, when the display no longer refers to the previous image.
    if (!fShown)
        ShowAlert(error);
}

// Reports one step of the first build and does nothing once the constructor has cleared
// fSetupProgress.
void TSTEMOutputWindow::SetupStep(const char* text)
{
    if (!fSetupProgress)
        return;
    // The percentage counts finished steps, as the text names the one about to start: of 5 steps
    // the first shows 0 and the fifth 80.
    fSetupProgress->SetProgress(100.0f * float(fSetupDone++) / float(std::max(1, fSetupSteps)), text, 0.0);
}

// Slider handler for the inner edge. It works in image mode only, where the two sliders enclose
// the rings that are summed.
void TSTEMOutputWindow::setInnerDectorRadius(int ring)
{
    if (!fReady || fMode != kSTEMImage)
        return;
    // The slider being moved gives way, not the other one: with the outer at 10, a move to 12 ends
    // at 9. The blocker keeps the correction from calling this handler again.
    if (ring >= fOuter->value()) {
        ring = std::max(0, fOuter->value() - 1);
        QSignalBlocker block(fInner);
        fInner->setValue(ring);
    }
    fInnerMrad = float(fRings->AngleOfRing(ring));
    ShowAngleOf(fInnerAngle, fInnerDistance, fInnerMrad);
    if (fRingsOverlay) {
        fRingsOverlay->SetInnerRadius(RadiusOfAngle(fInnerMrad));
        fFourier->update();
    }
    Rebuild();
}

// Mirror of the inner handler: with the inner slider at 10, a move of this one to 8 ends at 11, or
// at the last ring if that is lower.
void TSTEMOutputWindow::setOuterDectorRadius(int ring)
{
    if (!fReady || fMode != kSTEMImage)
        return;
    if (ring <= fInner->value()) {
        ring = std::min(fRings->rings, fInner->value() + 1);
        QSignalBlocker block(fOuter);
        fOuter->setValue(ring);
    }
    fOuterMrad = float(fRings->AngleOfRing(ring));
    ShowAngleOf(fOuterAngle, fOuterDistance, fOuterMrad);
    if (fRingsOverlay) {
        fRingsOverlay->SetOuterRadius(RadiusOfAngle(fOuterMrad));
        fFourier->update();
    }
    Rebuild();
}

// A typed angle moves its ring to that angle and its slider to the nearest
// ring short of the other slider: the image is summed over slider positions.
void TSTEMOutputWindow::innerApertureEdited(const QString& text)
{
    if (!fReady)
        return;
    const float mrad = text.trimmed().toFloat();  // unreadable text reads 0
    // Written as a negated test so that a NaN is refused too. Text that reads as 0 is a valid
    // inner angle and opens the detector to the centre.
    if (!(mrad >= 0.0f && mrad < fOuterMrad))
        return;
    fInnerMrad = mrad;
    {
        QSignalBlocker block(fInner);
        // Blocked, because the slider handler would replace the typed angle with that of the
        // nearest ring and rewrite the box under the user's cursor. For the same reason only the
        // distance is updated below.
        fInner->setValue(std::min(fRings->RingOfAngle(mrad), fOuter->value() - 1));
    }
    fInnerDistance->setText(Distance(fRings->wavelength, mrad));
    if (fRingsOverlay) {
        fRingsOverlay->SetInnerRadius(RadiusOfAngle(mrad));
        fFourier->update();
    }
    Rebuild();
}

void TSTEMOutputWindow::outerApertureEdited(const QString& text)
{
    if (!fReady)
        return;
    const float mrad = text.trimmed().toFloat();
    // Unlike for the inner angle, unreadable text changes nothing here: it reads 0, which is never
    // above fInnerMrad. The largest recorded angle itself is also refused, so the slider is the
    // way to reach it.
    if (!(mrad > fInnerMrad && mrad < fMaxMrad))
        return;
    fOuterMrad = mrad;
    {
        QSignalBlocker block(fOuter);
        // Stays at least one position above the inner slider, so that a typed angle just beyond
        // the inner one still leaves a ring to sum.
        fOuter->setValue(std::max(fRings->RingOfAngle(mrad), fInner->value() + 1));
    }
    fOuterDistance->setText(Distance(fRings->wavelength, mrad));
    if (fRingsOverlay) {
        fRingsOverlay->SetOuterRadius(RadiusOfAngle(mrad));
        fFourier->update();
    }
    Rebuild();
}

// Shared by both cell boxes; cells is the member to change, fCellsWide or fCellsHigh.
void TSTEMOutputWindow::CellsEdited(const QString& text, int& cells)
{
    if (!fReady)
        return;
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    // Text that is no whole number from 1 to 999 leaves the last good count and the image alone,
    // so a box emptied during typing has no effect.
    if (!ok || n < 1 || n > 999)
        return;
    cells = n;
    Rebuild();
}

void TSTEMOutputWindow::numXCellsEdited(const QString& text) { CellsEdited(text, fCellsWide); }
void TSTEMOutputWindow::numYCellsEdited(const QString& text) { CellsEdited(text, fCellsHigh); }

void TSTEMOutputWindow::sigmaPSFEdited(const QString& text)
{
    if (!fReady)
        return;
    // No range: a width of 0 or below switches the blur off.
    const float width = text.trimmed().toFloat();
    // Unreadable text reads 0 and so also turns the blur off; an infinite or NaN entry is made 0
    // before it can reach the blur.
    fPointSpread = std::isfinite(width) ? width : 0.0f;
    Rebuild();
}

void TSTEMOutputWindow::setRectangularImage(bool on)
{
    fAdjustAngle = on;
    if (fReady)
        Rebuild();
}

void TSTEMOutputWindow::viewCurrentThickness()
{
    if (!fReady)
        return;
    const int r = fThicknesses->currentRow();
    // A click on the row already shown is dropped, as it would only rebuild the same image. The
    // upper bound keeps fThickness a valid index into the volumes.
    if (r < 0 || r >= int(fRings->volumes.size()) || r == fThickness)
        return;
    fThickness = r;
    // Each thickness remembers its own section, so the number and angles in the stack group may
    // change with the row.
    if (fMode == kImageStack)
        ShowSection();
    Rebuild();
}

// Switches to the image summed between the two angles. The constructor also calls it to build the
// first image, after fReady is set.
void TSTEMOutputWindow::viewSTEMImage()
{
    fMode = kSTEMImage;
    fStackGroup->setEnabled(false);
    fBackward->setEnabled(false);
    fForward->setEnabled(false);
    for (QWidget* w : {static_cast<QWidget*>(fInner), static_cast<QWidget*>(fOuter),
                       static_cast<QWidget*>(fInnerAngle), static_cast<QWidget*>(fOuterAngle)})
        w->setEnabled(true);
    // Without the rings there is nothing to drag, so the spectrum stays disabled.
    fFourier->setEnabled(fRingsOverlay != nullptr);
    for (QLabel* l : {fImageNumber, fNumberOfImages, fFromLabel, fToLabel})
        l->setText(QStringLiteral("-"));
    Rebuild();
}

// Switches to single rings. The angle controls are disabled but keep their values, so going back
// to the summed image restores the same detector.
void TSTEMOutputWindow::viewImageStack()
{
    fMode = kImageStack;
    fStackGroup->setEnabled(true);
    fBackward->setEnabled(true);
    fForward->setEnabled(true);
    for (QWidget* w : {static_cast<QWidget*>(fInner), static_cast<QWidget*>(fOuter),
                       static_cast<QWidget*>(fInnerAngle), static_cast<QWidget*>(fOuterAngle),
                       static_cast<QWidget*>(fFourier)})
        w->setEnabled(false);
    ShowSection();
    Rebuild();
}

// Ring a lies between edges a and a + 1. If rings were 1 mrad wide from 0, section 4 would read
// From 4.0 To 5.0 and Image # 5, because sections count from 0 and the label from 1.
void TSTEMOutputWindow::ShowSection()
{
    const int a = CurrentSection();
    fFromLabel->setText(QString::asprintf("%0.1f", fRings->AngleOfRing(a)));
    fToLabel->setText(QString::asprintf("%0.1f", fRings->AngleOfRing(a + 1)));
    fImageNumber->setText(QString::asprintf("%d", a + 1));
    fNumberOfImages->setText(QString::asprintf("%d", fRings->rings));
}

void TSTEMOutputWindow::nextImage()
{
    // Without rings the remainder below would divide by zero.
    if (!fReady || fRings->rings < 1)
        return;
    int& a = fSections[size_t(fThickness)];
    // Wraps round: with 200 rings, section 199 is followed by 0. The reference changes the entry
    // of the current thickness only.
    a = (a + 1) % fRings->rings;
    ShowSection();
    Rebuild();
}

void TSTEMOutputWindow::previousImage()
{
    if (!fReady || fRings->rings < 1)
        return;
    int& a = fSections[size_t(fThickness)];
    // Tested rather than taken as a remainder, since -1 % n is -1 in C++; section 0 goes to the
    // last ring.
    a = a > 0 ? a - 1 : fRings->rings - 1;
    ShowSection();
    Rebuild();
}

// Saves a copy, so that the name given here and the save dialog work on an image apart from the
// one on display. Image mode copies what is shown, with blur, repetition and resampling; stack
// mode takes the ring from the scan data.
void TSTEMOutputWindow::saveCurrentSTEMImage()
{
    std::unique_ptr<TImage> copy;
    if (fMode == kSTEMImage) {
        if (fShown)
            copy = std::make_unique<TImage>(*fShown);
    } else if (fThickness < int(fRings->volumes.size())) {
        // The ring as recorded, calibrated but without the output processing.
        const TSTEMRingVolumes& v = *fRings;
        const size_t plane = size_t(v.nX) * v.nY;
        TArray section(v.nX, v.nY, TArray::kReal, v.volumes[size_t(fThickness)].data() + size_t(CurrentSection()) * plane);
        copy = std::make_unique<TImage>(section, v.cellAngle);
        if (v.width > 0 && v.height > 0) {
            // The scale is the length of one pixel: a width of 20 over 100 pixels gives 0.2. It is
            // set only when both sizes are known.
            copy->SetScale(float(v.width / v.nX), float(v.height / v.nY));
            copy->SetCalibrationUnit(1);
            copy->UpdateUnitStrings();
        }
        copy->SetName(QStringLiteral("STEM Ring Image %1").arg(CurrentSection() + 1));
    }
    if (!copy)
        return;
    if (fMode == kSTEMImage)
        copy->SetName(QStringLiteral("STEM Image"));
    SaveImageAsWithDialog(copy.get());
}

// Writes all rings of the current thickness as one volume, whichever mode is on, without the blur
// or cell repetition. True means the file was written; a cancelled dialog and a failed write both
// give false, and ConfirmClose relies on that to keep the window open.
bool TSTEMOutputWindow::saveCurrentSTEMImageStack()
{
    if (fThickness >= int(fRings->volumes.size()))
        return false;
    QFileDialog dialog(this, QStringLiteral("Save File as MRC File..."));
    dialog.setObjectName(QStringLiteral("saveSTEMStackDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(QStringLiteral("*.mrc"));
    dialog.setDefaultSuffix(QStringLiteral("mrc"));
    const QString folder = QSettings().value(QStringLiteral("images/opendirectory")).toString();
    dialog.selectFile(folder.isEmpty() ? QStringLiteral("untitled") : folder + QStringLiteral("/untitled"));
    if (RunModalDialog(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty() ||
        dialog.selectedFiles().first().isEmpty())
        return false;
    const QString path = dialog.selectedFiles().first();
    const TSTEMRingVolumes& v = *fRings;
    TImage3D volume(v.nX, v.nY, v.rings, v.volumes[size_t(fThickness)].data(), kPixelFloat32, v.cellAngle, false);
    // The third axis counts rings, not a length: a depth equal to the number of rings makes each
    // section one unit deep.
    volume.SetPhysicalSize(float(v.width), float(v.height), float(v.rings));
    if (!volume.SaveAsMRC(path)) {
        ShowAlert(QStringLiteral("Unable to write the file ") + path);
        return false;
    }
    return true;
}

// Decides whether the window may close. Discard closes at once, Cancel keeps it open, and Save
// closes only after the stack of the current thickness has been written.
bool TSTEMOutputWindow::ConfirmClose()
{
    // Alt held: no question; only the front window closes.
    if (fAltHeld)
        return gFrontWindow == this;
    QMessageBox ask(QMessageBox::Warning, QString(),
                    QStringLiteral("Do you want to save the current Image Set as an ImageStack before closing the Window?"),
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
    ask.setObjectName(QStringLiteral("closeSTEMOutputQuestion"));
    ask.setWindowIcon(QIcon(QStringLiteral(":/Images/Quorel48.png")));
    ask.setFixedSize(ask.sizeHint());
    const int answer = RunModalDialog(&ask);
    if (answer == QMessageBox::Cancel)
        return false;
    // After a cancelled or failed save, closing would lose the unsaved results.
    return answer != QMessageBox::Save || saveCurrentSTEMImageStack();
}
