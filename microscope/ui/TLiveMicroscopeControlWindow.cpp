/*
 * Binds one live image at a time and turns edits of its lens, specimen tilt and thickness into
 * recalculations. SetImage() installs the binding and fills the controls; the handlers then store
 * a change, refresh the cheap previews at once and raise a pending flag. A zero-interval timer
 * leads to FlushUpdates(), which calls the binding's callbacks in the order thickness, tilt, lens.
 * The drawing surfaces hold pointers into data owned by this window, so RefreshSurfaces() has to
 * follow a change of the CTF picture or the diffraction pattern.
 */
#include "microscope/ui/TLiveMicroscopeControlWindow.h"

#include "diffraction/TDiffractionPattern.h"
#include "image/TArray.h"
#include "crystal/model/CellGeometry.h"
#include "microscope/ui/TCTFMapWidgets.h"
#include "microscope/ui/TCTFWindow.h"

#include "microscope/BeamTilt.h"
#include "microscope/TMicroscope.h"
#include "microscope/ui/LiveDrawingSurfaces.h"

#include <QDoubleSpinBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace live_window {

// The window constructed last, or null; not an owning pointer.
TLiveMicroscopeControlWindow* gCurrent = nullptr;

// The value controls of the lens, aberrations and vibration. `step` names the
// line edit that sets the control's single step, when it has one.
struct TLensRow {
    // Object name given to the spin box.
    const char* name;
    // Null for a control without a step field, which then keeps the fixed singleStep below.
    const char* step;
    const char* stepText;
    // Limits in the units shown on the form, not those stored in the microscope.
    double lo, hi;
    int decimals;
    double singleStep;
};
// The values index both kLensRows and fLens, so the order here must match the table. BuildForm()
// also relies on an angle following its magnitude directly (kTwoFold + 1 is kTwoFoldAngle) and on
// the three vibration entries being consecutive.
enum TLensIndex : int {
    kPhase, kFocus, kCs, kCs5, kDivergence, kDelta, kTwoFold, kTwoFoldAngle, kThreeFold, kThreeFoldAngle,
    kComa, kComaAngle, kSigmaA, kSigmaB, kSigmaAngle
};
// Cs spans +-10 mm like Cs-5: a narrower box would show a clamped value for
// common lenses (2.7 mm) and write it back at the first arrow press.
const TLensRow kLensRows[TLiveMicroscopeControlWindow::kLensControls] = {
    {"phasePlateValue", "phasePlateStepValue", "0.01", -2, 2, 2, 0.01},
    {"focusValue", "focusStepValue", "10", -10000, 10000, 0, 10},
    {"csValue", "csStepValue", "0.01", -10, 10, 3, 0.01},
    {"cs5Value", "cs5StepValue", "0.01", -10, 10, 3, 0.01},
    {"divergenceValue", "divergenceStepValue", "0.01", 0, 10, 3, 0.01},
    {"deltaValue", "deltaStepValue", "1.0", 0, 1000, 1, 1},
    {"twoFoldValue", "twoFoldStepValue", "2.0", -10000, 10000, 0, 2},
    {"twoFoldAngleValue", nullptr, nullptr, -360, 360, 0, 1},
    {"threeFoldValue", "threeFoldStepValue", "10.0", -10000, 10000, 0, 10},
    {"threeFoldAngleValue", nullptr, nullptr, -360, 360, 0, 1},
    {"comaValue", "comaStepValue", "1.0", 0, 10000, 0, 1},
    {"comaAngleValue", nullptr, nullptr, -360, 360, 0, 1},
    {"sigmaAValue", nullptr, nullptr, 0, 5, 2, 0.01},
    {"sigmaBValue", nullptr, nullptr, 0, 5, 2, 0.01},
    {"sigmaAngleValue", nullptr, nullptr, -360, 360, 0, 1},
};

// Reads control i from the microscope in the units shown on the form. Set() is the inverse, so a
// changed factor must be changed in both.
double Get(const TMicroscope& m, int i)
{
    switch (i) {
    case kPhase: return m.phaseShift;
    case kFocus: return m.focus;
    case kCs: return double(m.cs3) * 1e-7;
    case kCs5: return double(m.cs5) * 1e-7;
    // Radians to milliradians: 0.0005 is shown as 0.5.
    case kDivergence: return double(m.divergence) * 1000.0;
    case kDelta: return m.focusSpread;
    case kTwoFold: return m.astigmatism2FoldMagnitude;
    case kTwoFoldAngle: return m.astigmatism2FoldAngle;
    case kThreeFold: return m.astigmatism3FoldMagnitude;
    case kThreeFoldAngle: return m.astigmatism3FoldAngle;
    case kComa: return m.comaMagnitude;
    case kComaAngle: return m.comaAngle;
    case kSigmaA: return m.vibrationSigmaA;
    case kSigmaB: return m.vibrationSigmaB;
    default: return m.vibrationAngle;
    }
}

// Conversions in double precision, stored as floats.
void Set(TMicroscope& m, int i, double v)
{
    switch (i) {
    // The phase goes through a helper instead of a plain store; SetImage() likewise calls
    // SynchronisePhaseShift() before the phase is read.
    case kPhase: ApplyPhaseShiftChange(m, float(v)); break;
    case kFocus: m.focus = float(v); break;
    case kCs: m.cs3 = float(v * 1e7); break;
    case kCs5: m.cs5 = float(v * 1e7); break;
    case kDivergence: m.divergence = float(v * 0.001); break;
    case kDelta: m.focusSpread = float(v); break;
    case kTwoFold: m.astigmatism2FoldMagnitude = float(v); break;
    case kTwoFoldAngle: m.astigmatism2FoldAngle = float(v); break;
    case kThreeFold: m.astigmatism3FoldMagnitude = float(v); break;
    case kThreeFoldAngle: m.astigmatism3FoldAngle = float(v); break;
    case kComa: m.comaMagnitude = float(v); break;
    case kComaAngle: m.comaAngle = float(v); break;
    case kSigmaA: m.vibrationSigmaA = float(v); break;
    case kSigmaB: m.vibrationSigmaB = float(v); break;
    default: m.vibrationAngle = float(v); break;
    }
}

QLabel* Label(const QString& text, QWidget* parent, int x, int y, int w = 120, int h = 22)
{
    auto* l = new QLabel(text, parent);
    l->setGeometry(x, y, w, h);
    return l;
}

QDoubleSpinBox* Spin(const char* name, QWidget* parent, int x, int y, int w)
{
    auto* s = new QDoubleSpinBox(parent);
    s->setObjectName(QLatin1String(name));
    s->setGeometry(x, y, w, 22);
    s->setKeyboardTracking(false);  // a typed number acts once, when it is complete
    return s;
}

QLineEdit* Edit(const char* name, QWidget* parent, int x, int y, int w)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setGeometry(x, y, w, 22);
    return e;
}

// Shows a value without running the control's handler, which would write the rounded number back
// to the model and schedule a recalculation. The box rounds to its decimals and clamps to its
// range, so 2.71828 appears as 2.718 in a three-decimal box. The earlier blocking state is
// restored, not simply switched off, so a caller that had already blocked the box stays protected.
void SetShown(QDoubleSpinBox* box, double value)
{
    const bool blocked = box->blockSignals(true);
    box->setValue(value);
    box->blockSignals(blocked);
}

QString TwoDecimals(double v) { return QString::asprintf("%0.2f", v); }

} // namespace live_window

namespace lw = live_window;

TLiveMicroscopeControlWindow* TLiveMicroscopeControlWindow::Current() { return lw::gCurrent; }

// The timer and the form must exist before ApplyMode(), which enables the group boxes and updates
// the surfaces. With no image bound yet, it leaves the displays inactive.
TLiveMicroscopeControlWindow::TLiveMicroscopeControlWindow()
{
    SetKind(kKind);
    lw::gCurrent = this;
    fUpdateTimer = new QTimer(this);
    fUpdateTimer->setSingleShot(true);
    // With interval 0 the timeout comes once control is back in the event loop, so changes made
    // within one event share a single recalculation.
    fUpdateTimer->setInterval(0);
    connect(fUpdateTimer, &QTimer::timeout, this, &TLiveMicroscopeControlWindow::FlushUpdates);
    BuildForm();
    SetupMenuCallBacks();
    SetTitle(QStringLiteral("Live Microscope Control"));
    ApplyMode();
}

TLiveMicroscopeControlWindow::~TLiveMicroscopeControlWindow()
{
    // A window created later may already have taken the pointer; it must not be cleared then.
    if (lw::gCurrent == this)
        lw::gCurrent = nullptr;
}

// Creates the controls and stores the lens boxes in fLens under their TLensIndex. A single loop
// then gives them ranges, handlers and step fields from kLensRows, so it has to come after the
// three groups of boxes are created.
void TLiveMicroscopeControlWindow::BuildForm()
{
    // The fixed pixel layout sits below the menu bar, which TWindow supplies.
    const int bar = menuBar() ? menuBar()->sizeHint().height() : 0;
    auto* central = new QWidget(this);
    QFont small = central->font();
    small.setPointSize(8);
    central->setFont(small);
    setCentralWidget(central);
    // The height is 624 pixels plus the menu bar. The lens box, the lowest group, starts at 268 -
    // 24 = 244 and ends at 615, which leaves a small margin.
    setFixedSize(588, 648 - 28 + std::max(bar, 0) + 4);
    // Shifts the three group boxes and the status label up together: the thickness box, at 28,
    // lands at y = 4.
    const int top = -24;

    // ---- objective lens
    fLensBox = new QGroupBox(QStringLiteral("Objective Lens"), central);
    fLensBox->setObjectName(QStringLiteral("objectiveLensGroupBox"));
    fLensBox->setGeometry(10, 268 + top, 568, 371);
    lw::Label(QStringLiteral("Magnitude"), fLensBox, 130, 26, 80, 18);
    lw::Label(QStringLiteral("Step"), fLensBox, 236, 26, 40, 18);
    const char* lensLabels[6] = {"Defocus [\u00c5]", "Cs [mm]", "Cs-5 [mm]", "Div [mrad]", "Del [\u00c5]",
                                 "Phase Plate [\u03c0]"};
    // Screen order differs from index order: the phase plate has index 0 but is the last row. This
    // array and lensLabels must be changed together.
    const int lensOrder[6] = {lw::kFocus, lw::kCs, lw::kCs5, lw::kDivergence, lw::kDelta, lw::kPhase};
    for (int r = 0; r < 6; ++r) {
        const int y = 46 + r * 27;
        lw::Label(QString::fromUtf8(lensLabels[r]), fLensBox, 18, y, 105);
        fLens[size_t(lensOrder[r])] = lw::Spin(lw::kLensRows[lensOrder[r]].name, fLensBox, 125, y, 70);
    }
    fSquareSurface = new CTFSquareDrawingSurface(fLensBox);
    fSquareSurface->setObjectName(QStringLiteral("ctfSquare"));
    fSquareSurface->setGeometry(280, 52, 128, 128);
    fCTFSurface = new CTFDrawingSurface(fLensBox);
    fCTFSurface->setObjectName(QStringLiteral("ctf"));
    fCTFSurface->setGeometry(420, 52, 128, 128);
    fCTFSurface->gMax = TLiveCTF::kGMax;
    lw::Label(QStringLiteral("Im (CTF)"), fLensBox, 318, 190, 52, 16);
    lw::Label(QStringLiteral("2"), fLensBox, 370, 186, 10, 12);
    lw::Label(QStringLiteral("Im (CTF)"), fLensBox, 457, 190, 52, 16);
    lw::Label(QStringLiteral("0"), fLensBox, 416, 183, 10, 14);
    lw::Label(QString::fromUtf8("1\u00c5"), fLensBox, 540, 184, 24, 14);

    lw::Label(QString::fromUtf8("Aberrations Mag [\u00c5]"), fLensBox, 14, 244, 130, 18);
    lw::Label(QString::fromUtf8("Step [\u00c5]"), fLensBox, 222, 244, 60, 18);
    lw::Label(QString::fromUtf8("Angle [\u00b0]"), fLensBox, 294, 244, 60, 18);
    const char* aberrationLabels[3] = {"Two fold", "Three fold", "Coma"};
    const int magnitudes[3] = {lw::kTwoFold, lw::kThreeFold, lw::kComa};
    for (int r = 0; r < 3; ++r) {
        const int y = 264 + r * 30;
        lw::Label(QLatin1String(aberrationLabels[r]), fLensBox, 14, y, 80);
        fLens[size_t(magnitudes[r])] = lw::Spin(lw::kLensRows[magnitudes[r]].name, fLensBox, 150, y, 60);
        // The angle box takes the index right after its magnitude.
        fLens[size_t(magnitudes[r] + 1)] = lw::Spin(lw::kLensRows[magnitudes[r] + 1].name, fLensBox, 290, y, 60);
    }
    auto* line = new QFrame(fLensBox);
    line->setGeometry(368, 266, 16, 91);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    lw::Label(QString::fromUtf8("Vibration [\u00c5]"), fLensBox, 394, 244, 100, 18);
    const char* vibrationLabels[3] = {"Sigma-a", "Sigma-b", "Angle [\u00b0]"};
    for (int r = 0; r < 3; ++r) {
        const int y = 264 + r * 30;
        lw::Label(QString::fromUtf8(vibrationLabels[r]), fLensBox, 394, y, 70);
        fLens[size_t(lw::kSigmaA + r)] = lw::Spin(lw::kLensRows[lw::kSigmaA + r].name, fLensBox, 470, y, 70);
    }

    // Ranges before connections: building the form runs no handler.
    for (int i = 0; i < kLensControls; ++i) {
        const lw::TLensRow& row = lw::kLensRows[i];
        QDoubleSpinBox* s = fLens[size_t(i)];
        s->setRange(row.lo, row.hi);
        s->setDecimals(row.decimals);
        s->setSingleStep(row.singleStep);
        // The row number is captured by value, so one handler serves all the lens boxes and knows
        // which one changed.
        connect(s, &QDoubleSpinBox::valueChanged, this, [this, i](double v) { LensChanged(i, v); });
        if (!row.step)
            continue;
        // The step field sits right of its control.
        const int x = s->geometry().right() + (i == lw::kTwoFold || i == lw::kThreeFold || i == lw::kComa ? 12 : 27);
        // The two offsets put the step fields in one column: 125 + 70 - 1 + 27 and 150 + 60 - 1 +
        // 12 both give x = 221, since right() is the last pixel inside the box.
        QLineEdit* e = lw::Edit(row.step, fLensBox, x, s->geometry().top(), 40);
        e->setText(QLatin1String(row.stepText));
        connect(e, &QLineEdit::textEdited, this, [this, i](const QString& t) { StepEdited(i, t); });
    }

    // ---- specimen tilt
    fTiltBox = new QGroupBox(QStringLiteral("Specimen Tilt"), central);
    fTiltBox->setObjectName(QStringLiteral("specimenTiltGroupBox"));
    fTiltBox->setGeometry(10, 86 + top, 568, 179);
    fDiffraction = new DiffractionPatternDrawingSurface(fTiltBox);
    fDiffraction->setObjectName(QStringLiteral("diffractionPattern"));
    fDiffraction->setGeometry(17, 24, 128, 128);
    lw::Label(QStringLiteral("Diffraction Pattern"), fTiltBox, 27, 156, 118, 16);
    fGeometry = new GeometryDrawingSurface(fTiltBox);
    fGeometry->setObjectName(QStringLiteral("geometrySurface"));
    fGeometry->setGeometry(155, 22, 201, 128);
    lw::Label(QStringLiteral("Geometry"), fTiltBox, 229, 154, 60, 16);
    lw::Label(QStringLiteral("Theta [mrad]"), fTiltBox, 372, 25, 90);
    fTiltTheta = lw::Spin("tiltThetaValue", fTiltBox, 472, 25, 70);
    fTiltTheta->setRange(0, 100);
    fTiltTheta->setDecimals(1);
    fTiltTheta->setSingleStep(0.1);
    lw::Label(QStringLiteral("Phi [Deg.]"), fTiltBox, 372, 55, 90);
    fTiltPhi = lw::Spin("tiltPhiValue", fTiltBox, 472, 55, 70);
    fTiltPhi->setRange(-360, 360);
    fTiltPhi->setDecimals(0);
    fTiltPhi->setSingleStep(1);
    lw::Label(QStringLiteral("h0"), fTiltBox, 372, 88, 20);
    fTiltH = lw::Edit("tiltHValue", fTiltBox, 392, 88, 60);
    lw::Label(QStringLiteral("k0"), fTiltBox, 462, 88, 20);
    fTiltK = lw::Edit("tiltKValue", fTiltBox, 482, 88, 60);
    fTiltH->setText(QStringLiteral("0"));
    fTiltK->setText(QStringLiteral("0"));
    connect(fTiltTheta, &QDoubleSpinBox::valueChanged, this, &TLiveMicroscopeControlWindow::tiltThetaChanged);
    connect(fTiltPhi, &QDoubleSpinBox::valueChanged, this, &TLiveMicroscopeControlWindow::tiltTPhiChanged);
    // textEdited reports typing but not setText(), so ShowHK() can rewrite h0 and k0 without the
    // change coming back as a new tilt. The angle boxes use valueChanged, which setValue() does
    // emit, and therefore need SetShown().
    connect(fTiltH, &QLineEdit::textEdited, this, &TLiveMicroscopeControlWindow::tiltH0Edited);
    connect(fTiltK, &QLineEdit::textEdited, this, &TLiveMicroscopeControlWindow::tiltK0Edited);

    // ---- thickness
    fThicknessBox = new QGroupBox(QStringLiteral("Specimen Thickness"), central);
    fThicknessBox->setObjectName(QStringLiteral("specimenThicknessGroupBox"));
    fThicknessBox->setGeometry(10, 28 + top, 568, 55);
    lw::Label(QString::fromUtf8("Specimen Thickness [\u00c5ngstr\u00f8m]"), fThicknessBox, 22, 22, 200);
    fThickness = lw::Spin("thicknessValue", fThicknessBox, 232, 22, 70);
    fThickness->setDecimals(2);
    // Provisional range: SetImage() raises the minimum to one slice at the first binding that has
    // a slice thickness.
    fThickness->setRange(0, 1000);
    connect(fThickness, &QDoubleSpinBox::valueChanged, this, &TLiveMicroscopeControlWindow::thicknessChanged);
    fStatus = new QLabel(central);
    fStatus->setObjectName(QStringLiteral("status"));
    fStatus->setGeometry(330, 28 + top + 22, 240, 26);
    fStatus->setWordWrap(true);
    fStatus->setStyleSheet(QStringLiteral("color: #a00000"));
}

QString TLiveMicroscopeControlWindow::Status() const { return fStatus->text(); }

void TLiveMicroscopeControlWindow::ShowStatus(const QString& text) { fStatus->setText(text); }

// Switches the window to another image, or to none when the binding has no microscope. The
// microscope is brought up to date first (phase, wavelength), then the controls are filled from
// it, and ApplyMode() comes last because it computes the displays from the binding, the mode and
// the tilt set here.
void TLiveMicroscopeControlWindow::SetImage(const TLiveBinding& binding)
{
    // What the old image still owes is done before it is let go.
    if (UpdatePending())
        FlushUpdates();
    fBinding = binding;
    TMicroscope* m = fBinding.microscope;
    fMode = LiveModeForImage(m != nullptr, binding.infoKind, binding.layeredSimulation);
    // The diffraction surface still holds the old raw pointer at this point. Both ways out call
    // ApplyMode(), which hands it the current one.
    fPattern.reset();
    ShowStatus(QString());
    if (!m) {
        SetTitle(QStringLiteral("Live Microscope Control"));
        fTilt = TLiveTiltRecord();
        ApplyMode();
        return;
    }
    SetTitle(QStringLiteral("Live Microscope Control -") + binding.title);
    SynchronisePhaseShift(*m);
    // Written as a negation so that a NaN wavelength is recomputed as well as a zero or negative
    // one. The CTF and the tilt conversions below depend on it.
    if (!(m->wavelength > 0))
        m->UpdateWavelength();
    fCTF.SetWavelength(m->wavelength);
    fTilt = binding.tilt;
    // Shown without writing back: the boxes' decimals never round the model.
    for (int i = 0; i < kLensControls; ++i)
        lw::SetShown(fLens[size_t(i)], lw::Get(*m, i));
    if (!fThicknessRangeSet && binding.sliceThickness > 0) {
        // The range and step belong to the first simulation bound.
        const bool blocked = fThickness->blockSignals(true);
        // Raising the minimum can move the value: from 0 with a slice of 3.9 the box jumps to 3.9.
        // Unblocked, that would count as a user's change and rerun the wave.
        fThickness->setRange(binding.sliceThickness, 1000);
        fThickness->setSingleStep(binding.sliceThickness);
        fThickness->blockSignals(blocked);
        fThicknessRangeSet = true;
    }
    lw::SetShown(fThickness, binding.thickness);
    // The record holds radians and the box milliradians: 0.005 is shown as 5.0.
    lw::SetShown(fTiltTheta, fTilt.tilt * 1000.0);
    lw::SetShown(fTiltPhi, fTilt.azimuth);
    ShowHK();
    ApplyMode();
}

// Lets go of the bound image when its microscope is the one given; other images are ignored. The
// null test matters because an unbound window also holds a null microscope and would match it.
void TLiveMicroscopeControlWindow::ImageDeleted(const TMicroscope* microscope)
{
    if (!microscope || microscope != fBinding.microscope)
        return;
    // The image is going: nothing pending may reach it.
    fPendingLens = fPendingThickness = fPendingTilt = false;
    // Flags and timer are cleared before SetImage(), which would otherwise flush the pending work
    // through the callbacks of the image being deleted.
    fUpdateTimer->stop();
    SetImage(TLiveBinding());
}

// Brings the whole window in line with fMode and the binding. The CTF and the diffraction pattern
// are renewed first, since RefreshSurfaces() passes on whatever they hold at that moment.
void TLiveMicroscopeControlWindow::ApplyMode()
{
    fThicknessBox->setEnabled(fMode.thicknessEnabled);
    fTiltBox->setEnabled(fMode.tiltEnabled);
    fLensBox->setEnabled(fMode.lensEnabled);
    if (fMode.ctfDisplaysActive)
        ComputeCTF();
    RefreshDiffractionDisplays();
    RefreshSurfaces();
    update();
}

// Recomputes the CTF and its grey picture from the bound microscope; the caller must run
// RefreshSurfaces() afterwards. On failure the picture is emptied, which RefreshSurfaces() takes
// as the sign to switch the CTF curve off, and the reason goes to the status line.
void TLiveMicroscopeControlWindow::ComputeCTF()
{
    if (!fBinding.microscope)
        return;
    QString error;
    if (!fCTF.Compute(*fBinding.microscope, error)) {
        fSquarePicture = QImage();
        ShowStatus(error);
        return;
    }
    // Stretched over its own range like any image: a strongly damped lens
    // still shows its rings rather than a near-black square.
    fSquarePicture = StretchedGreyPicture(fCTF.SquareMap().data(), TLiveCTF::kSize, TLiveCTF::kSize);
}

// Rebuilds the pattern from the cell, the wavelength, the surface's scale and the current h0, k0.
// It stays null when no image is bound or the mode has no diffraction displays; otherwise one is
// built even without a usable wave. RefreshSurfaces() must follow, because the old pattern is
// destroyed here.
void TLiveMicroscopeControlWindow::RefreshDiffractionDisplays()
{
    fPattern.reset();
    if (!fBinding.microscope || !fMode.diffractionDisplaysActive)
        return;
    const TCellGeometry& c = fBinding.cell;
    const TDiffractionPatternSource source =
        LivePatternSource(c, fBinding.microscope->wavelength, fDiffraction->scale, fTilt.h0, fTilt.k0);
    // Without a wave (or with one that cannot be read) only the Laue circle is drawn.
    const TArray* spectrum = fBinding.spectrum ? fBinding.spectrum() : nullptr;
    if (spectrum && !spectrum->IsComplex())
        ShowStatus(QStringLiteral("The wave's transform is not a complex array"));
    else if (spectrum && !(c.aStar > 0 && c.bStar > 0))
        ShowStatus(QStringLiteral("The specimen cell has no reciprocal lengths"));
    // Repeats the conditions of the two messages above: the transform must be complex and both
    // reciprocal lengths positive before it is used.
    const bool usable = spectrum && spectrum->IsComplex() && c.aStar > 0 && c.bStar > 0;
    TArray none(2, 2, TArray::kComplex);
    // All zeros, so this small array adds no intensity to the pattern.
    std::fill(none.Data(), none.Data() + none.FloatCount(), 0.0f);
    fPattern = std::make_unique<TDiffractionPattern>(usable ? *spectrum : none, source, 1.0f);
}

// Hands the current data to the four surfaces and requests a repaint. Most of it goes as raw
// pointers to members of this window or to the bound microscope, so this must run again after
// fPattern is replaced or the binding changes. The tilt is assigned by value and needs the same
// refresh.
void TLiveMicroscopeControlWindow::RefreshSurfaces()
{
    const bool ctf = fBinding.microscope && fMode.ctfDisplaysActive;
    const bool diffraction = fBinding.microscope && fMode.diffractionDisplaysActive;
    // An empty picture means that the last computation failed, so the profile is not drawn from
    // it.
    fCTFSurface->active = ctf && !fSquarePicture.isNull();
    fCTFSurface->profile = &fCTF.Profile();
    fCTFSurface->axis = &fCTF.ProfileAxis();
    fSquareSurface->active = ctf;
    fSquareSurface->image = &fSquarePicture;
    fDiffraction->active = diffraction;
    fDiffraction->pattern = fPattern.get();
    fGeometry->active = diffraction;
    fGeometry->microscope = fBinding.microscope;
    fGeometry->tilt = fTilt;
    fCTFSurface->update();
    fSquareSurface->update();
    fDiffraction->update();
    fGeometry->update();
}

void TLiveMicroscopeControlWindow::ScheduleUpdate()
{
    // A timer already running is left alone: later changes join the run that is due and do not
    // postpone it.
    if (!fUpdateTimer->isActive())
        fUpdateTimer->start();
}

// Runs the pending work, either from the timer or directly from SetImage() before the image
// changes. Stopping the timer first keeps a direct call from being followed by a second, empty
// run.
void TLiveMicroscopeControlWindow::FlushUpdates()
{
    fUpdateTimer->stop();
    // The flags are copied and cleared before the callbacks run, so a change made during one
    // raises its flag anew and gets its own run instead of being wiped at the end.
    const bool lens = fPendingLens, thickness = fPendingThickness, tilt = fPendingTilt;
    fPendingLens = fPendingThickness = fPendingTilt = false;
    if (!fBinding.microscope)
        return;
    QString error;
    bool ok = true;
    // Thickness and tilt rerun the wave; the lens then forms the image from it.
    if (thickness && fBinding.setThickness)
        ok = fBinding.setThickness(fPendingThicknessValue, error) && ok;
    // A step runs only while the earlier ones succeeded. If the thickness fails, tilt and lens are
    // skipped and the thickness error is the one shown.
    if (tilt && fBinding.setTilt && ok)
        ok = fBinding.setTilt(fTilt, error) && ok;
    if (lens && fBinding.recompute && ok)
        ok = fBinding.recompute(*fBinding.microscope, error);
    // Success empties the status line, which also removes a message from an earlier attempt.
    ShowStatus(ok ? QString() : error);
    // The image's name says its focus and thickness: the title follows it.
    if (fBinding.currentTitle)
        SetTitle(QStringLiteral("Live Microscope Control -") + fBinding.currentTitle());
    // The wave's transform may have changed, so the pattern is rebuilt. A lens change leaves the
    // wave alone and needs no new pattern.
    if (thickness || tilt) {
        RefreshDiffractionDisplays();
        RefreshSurfaces();
    }
}

// Stores the new value in the microscope at once; the CTF windows, the previews here and the later
// recompute call all read it from there. Only the image calculation waits for the timer.
void TLiveMicroscopeControlWindow::LensChanged(int row, double value)
{
    if (!fBinding.microscope)
        return;
    lw::Set(*fBinding.microscope, row, value);
    FollowLensInCTFWindows(*fBinding.microscope);
    fPendingLens = true;
    ScheduleUpdate();
    if (fMode.ctfDisplaysActive) {
        ComputeCTF();
        RefreshSurfaces();
    }
}

void TLiveMicroscopeControlWindow::StepEdited(int row, const QString& text)
{
    // Not a number: step 0, the arrows then leave the value alone.
    fLens[size_t(row)]->setSingleStep(std::fabs(ReadWholeNumber(text)));
}

// Unlike a lens value, the thickness waits in fPendingThicknessValue until FlushUpdates() passes
// it on, so of several quick changes the last one counts.
void TLiveMicroscopeControlWindow::thicknessChanged(double value)
{
    if (!fBinding.microscope)
        return;
    double applied = 0;
    // Without a usable slice thickness nothing is scheduled, and an earlier pending value stays as
    // it was.
    if (!SnapThicknessToSlices(value, fBinding.sliceThickness, &applied)) {
        ShowStatus(QStringLiteral("The simulation has no slice thickness"));
        return;
    }
    // At least one slice: a thickness of 0 has no wave.
    fPendingThicknessValue = std::max(applied, fBinding.sliceThickness);
    fPendingThickness = true;
    ScheduleUpdate();
}

// Rounds the text, not the record: an h0 of 1.23456 is shown as 1.23 while fTilt keeps the full
// value.
void TLiveMicroscopeControlWindow::ShowHK()
{
    fTiltH->setText(lw::TwoDecimals(fTilt.h0));
    fTiltK->setText(lw::TwoDecimals(fTilt.k0));
}

// Derives h0 and k0 from the angles; the caller must have put the new angle into fTilt before. The
// patterns are redrawn straight away with the new position, and again after the wave has been
// rerun. TiltFromHK() covers the opposite direction.
void TLiveMicroscopeControlWindow::TiltChangedFromControls()
{
    if (!fBinding.microscope)
        return;
    const TCellGeometry& c = fBinding.cell;
    LiveTiltToHK(fTilt.tilt, fTilt.azimuth, fBinding.microscope->wavelength, c.a, c.cosGamma, c.aStar, c.bStar,
                 &fTilt.h0, &fTilt.k0);
    ShowHK();
    fPendingTilt = true;
    ScheduleUpdate();
    RefreshDiffractionDisplays();
    RefreshSurfaces();
}

void TLiveMicroscopeControlWindow::tiltThetaChanged(double value)
{
    // Milliradians to radians: 5.0 is stored as 0.005.
    fTilt.tilt = 0.001 * value;
    TiltChangedFromControls();
}

void TLiveMicroscopeControlWindow::tiltTPhiChanged(double value)
{
    fTilt.azimuth = value;
    TiltChangedFromControls();
}

// Takes h0 from the text just typed and k0 from what its field shows; tiltK0Edited() does the
// reverse.
void TLiveMicroscopeControlWindow::tiltH0Edited(const QString& text)
{
    TiltFromHK(ReadWholeNumber(text), ReadLeadingNumber(fTiltK->text()));
}

void TLiveMicroscopeControlWindow::tiltK0Edited(const QString& text)
{
    TiltFromHK(ReadLeadingNumber(fTiltH->text()), ReadWholeNumber(text));
}

void TLiveMicroscopeControlWindow::TiltFromHK(double h, double k)
{
    if (!fBinding.microscope)
        return;
    const float tilt = ComputeTiltAngleFromHK(float(h), float(k), fBinding.microscope->wavelength, fBinding.cell);
    // Leaves before anything is stored or scheduled, so the previous tilt stays in force while the
    // fields show the position that cannot be reached.
    if (!std::isfinite(tilt)) {
        ShowStatus(QStringLiteral("No beam tilt reaches h0 = %1, k0 = %2").arg(h).arg(k));
        return;
    }
    const float azimuth = ComputeAzimuthFromHK(float(h), float(k), fBinding.cell);
    // The typed position is applied as typed; the angle boxes only follow it,
    // and the field being typed in is not rewritten under the cursor.
    lw::SetShown(fTiltTheta, double(tilt) * 1000.0);
    lw::SetShown(fTiltPhi, double(azimuth));
    // The order is h0, k0, tilt, azimuth and must follow the record's members. The values come
    // from the calculation, not from the boxes, which round and clamp: a tilt of 0.12 rad is shown
    // as 100.0 mrad but kept as 0.12.
    fTilt = {h, k, double(tilt), double(azimuth)};
    // Removes the message left by an earlier position that could not be reached.
    ShowStatus(QString());
    fPendingTilt = true;
    ScheduleUpdate();
    RefreshDiffractionDisplays();
    RefreshSurfaces();
}
