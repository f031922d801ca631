/*
 * Drives the controls with which a user defines a lattice on a spectrum: tool buttons, index
 * fields, command buttons and the labels for the cell. The marks live in the view's record;
 * MarkPlaced, SpotPairCompleted, RadiusPlaced and MarksForgotten bring the controls in line with
 * them. Refining reads the typed indices into that record, builds a lattice from the two spots,
 * gives it to the view, fits it to the peaks and prints the cell. The window kind selects the
 * refinement and the units. LatticeSearchRadius and PeakPositionMode are globals, set here before
 * the refinement runs.
 */
#include "analysis/ui/symmetry/LatticeDefineControls.h"

#include <cmath>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalMapper>
#include <QToolButton>

#include "analysis/symmetry/LatticeDefinition.h"
#include "app/window/TWindow.h"
#include "core/Alerts.h"
#include "core/Rounding.h"
#include "image/CalibrationUnit.h"
#include "image/TImage.h"
#include "imagewindow/CrossHairCursor.h"
#include "peaks/LatticeSearch.h"
#include "peaks/PeakLocation.h"
#include "peaks/TLattice.h"
#include "peaks/TPeakList.h"

namespace lattice_define_controls {

// Gives null when the window has no such control. The windows sharing this class need not have the
// same set, so every use has to allow for null, as SetText, Enable and IndexOf do.
template <class T>
T* Find(QObject* window, const char* name)
{
    return window->findChild<T*>(QLatin1String(name));
}

void SetText(QLabel* label, const QString& text)
{
    if (label)
        label->setText(text);
}

void Enable(QWidget* w, bool on)
{
    if (w)
        w->setEnabled(on);
}

// The index typed in a field; false (the field focused) for a text that is
// not a whole number, which would otherwise silently read as 0.
bool IndexOf(QLineEdit* edit, double& index, QString& error)
{
    // A window without this field keeps the index the caller put in beforehand.
    if (!edit)
        return true;
    bool ok = false;
    const int value = edit->text().trimmed().toInt(&ok, 10);
    if (!ok) {
        error = QStringLiteral("Improper Value - \"%1\" - is not a whole number").arg(edit->text());
        edit->setFocus();
        edit->selectAll();
        return false;
    }
    index = value;
    return true;
}

} // namespace lattice_define_controls

using namespace lattice_define_controls;

// Looks the controls up by object name, so the window's form must be built before this object is
// made. The refine, delete, reset and main buttons start disabled and are enabled as marks and a
// lattice appear. The view must not be null.
TLatticeDefineControls::TLatticeDefineControls(TWindow* window, TLatticeDefineImageWidget* view, TImage* spectrum,
                                               TLatticeWindowKind kind, QAbstractButton* mainButton)
    : QObject(window), fWindow(window), fView(view), fSpectrum(spectrum), fKind(kind), fMain(mainButton)
{
    fG1 = Find<QToolButton>(window, "g1");
    fG2 = Find<QToolButton>(window, "g2");
    fRadius = Find<QToolButton>(window, "radius");
    fG1h = Find<QLineEdit>(window, "g1h");
    fG1k = Find<QLineEdit>(window, "g1k");
    fG2h = Find<QLineEdit>(window, "g2h");
    fG2k = Find<QLineEdit>(window, "g2k");
    fRadiusValue = Find<QLabel>(window, "radiusValue");
    fFindLattice = Find<QAbstractButton>(window, "findLattice");
    fDeleteLattice = Find<QAbstractButton>(window, "deleteLattice");
    fReset = Find<QAbstractButton>(window, "reset");
    // The reset button may go by either of two object names.
    if (!fReset)
        fReset = Find<QAbstractButton>(window, "resetLattice");
    fShowLattice = Find<QCheckBox>(window, "showLattice");
    fShowAnnotations = Find<QCheckBox>(window, "showAnnotations");
    fAStar = Find<QLabel>(window, "aStar");
    fBStar = Find<QLabel>(window, "bStar");
    fGammaStar = Find<QLabel>(window, "gammaStar");
    fA = Find<QLabel>(window, "a");
    fB = Find<QLabel>(window, "b");
    fGamma = Find<QLabel>(window, "gamma");
    fAStarLabel = Find<QLabel>(window, "aStarLabel");
    fBStarLabel = Find<QLabel>(window, "bStarLabel");
    fALabel = Find<QLabel>(window, "aLabel");
    fBLabel = Find<QLabel>(window, "bLabel");

    if (spectrum) {
        fScale = spectrum->XScale();
        fYScale = spectrum->YScale();
        fUnits = spectrum->GetCalibrationUnit();
        // One reciprocal nanometre is 0.1 reciprocal angstrom, so 0.02 1/nm per pixel becomes
        // 0.002 1/A. Only these copies are converted; the spectrum keeps its own calibration.
        if (fUnits == kUnitReciprocalNanometre) {
            fScale *= 0.1;
            fYScale *= 0.1;
            fUnits = kUnitReciprocalAngstrom;
        }
    }

    fMapper = new QSignalMapper(this);
    const int tools[3] = {1, 2, 3};
    QToolButton* buttons[3] = {fG1, fG2, fRadius};
    for (int i = 0; i < 3; ++i)
        if (buttons[i]) {
            buttons[i]->setCheckable(true);
            fMapper->setMapping(buttons[i], tools[i]);
            connect(buttons[i], &QToolButton::clicked, fMapper, qOverload<>(&QSignalMapper::map));
        }
    // A tool click goes to the window's clickedEvent, and setCurrentTool listens to the window's
    // clicked signal, not to the buttons themselves.
    connect(fMapper, &QSignalMapper::mappedInt, window, &TWindow::clickedEvent);
    connect(window, &TWindow::clicked, this, &TLatticeDefineControls::setCurrentTool);
    if (fFindLattice) {
        connect(fFindLattice, &QAbstractButton::released, this, &TLatticeDefineControls::doRefineLattice);
        fFindLattice->setEnabled(false);
    }
    if (fDeleteLattice) {
        connect(fDeleteLattice, &QAbstractButton::clicked, this, &TLatticeDefineControls::doDeleteLattice);
        fDeleteLattice->setEnabled(false);
    }
    if (fReset) {
        connect(fReset, &QAbstractButton::clicked, view, &TLatticeDefineImageWidget::resetLatticeDefine);
        fReset->setEnabled(false);
    }
    Enable(fMain, false);
    if (fShowLattice)
        connect(fShowLattice, &QCheckBox::clicked, this, &TLatticeDefineControls::setShowLattice);
    view->SetHost(this);
    // Until a circle is placed the search reaches half the spectrum's width, 256 pixels for a
    // width of 512.
    if (spectrum)
        LatticeSearchRadius = float(spectrum->Width() / 2);
}

// The view may have been given another host since, which must then stay in place.
TLatticeDefineControls::~TLatticeDefineControls()
{
    if (fView && fView->Host() == this)
        fView->SetHost(nullptr);
}

// Hands the list over to the caller; a second call gives null until another refinement has stored
// its peaks.
std::unique_ptr<TPeakList> TLatticeDefineControls::TakeRefinementPeaks() { return std::move(fPeaks); }

QToolButton* TLatticeDefineControls::ToolButton(int tool) const
{
    switch (tool) {
    case 1: return fG1;
    case 2: return fG2;
    case 3: return fRadius;
    default: return nullptr;
    }
}

// Switches tools, or turns the current one off. A click on the active tool's button has already
// unchecked it when this runs, so with tool 1 active a click on G1 leads to tool 0. Values outside
// 0 to 3 also end as 0, and the arrow cursor returns.
void TLatticeDefineControls::setCurrentTool(int t)
{
    if (t == fTool && t >= 1 && t <= 3) {
        QToolButton* b = ToolButton(t);
        fTool = b && b->isChecked() ? t : 0;
    } else if (t != fTool) {
        // setChecked sends no clicked signal, so changing the buttons here does not lead back into
        // this method.
        if (QToolButton* old = ToolButton(fTool))
            old->setChecked(false);
        if (QToolButton* b = ToolButton(t))
            b->setChecked(true);
        fTool = t >= 0 && t <= 3 ? t : 0;
    }
    if (fTool >= 1 && fTool <= 3)
        fView->setCursor(CrossHairCursor());
    else
        fView->setCursor(Qt::ArrowCursor);
    fWindow->update();
}

// A new mark must be visible, so hidden annotations are switched on again. Ticking the box from
// code sends no clicked signal; the view is switched by the direct call.
void TLatticeDefineControls::MarkPlaced()
{
    Enable(fReset, true);
    if (fShowAnnotations && !fShowAnnotations->isChecked()) {
        fShowAnnotations->setChecked(true);
        fView->SetObjectsShown(true);
    }
}

void TLatticeDefineControls::SpotPairCompleted()
{
    Enable(fFindLattice, true);
    // A circle placed before the second spot is applied again, so the search radius and its label
    // agree with the record.
    const TLatticeDefineRecord* r = fView->Record();
    if (r && r->radiusCircle)
        RadiusPlaced(r->radius);
}

void TLatticeDefineControls::RadiusPlaced(float radius)
{
    LatticeSearchRadius = radius;
    SetText(fRadiusValue, QString::asprintf("%d", RoundFloatToInt(radius)));
}

// Returns to no tool and the arrow cursor. With tool 0 ToolButton gives null and there is nothing
// to uncheck.
void TLatticeDefineControls::MarksForgotten()
{
    Enable(fReset, false);
    if (QToolButton* b = ToolButton(fTool))
        b->setChecked(false);
    fTool = 0;
    fView->setCursor(Qt::ArrowCursor);
    if (fShowAnnotations && !fShowAnnotations->isChecked()) {
        fShowAnnotations->setChecked(true);
        fView->SetObjectsShown(true);
    }
    fWindow->update();
}

// The button's enabled state is the only record of whether a refinement is due; a window without
// the button can never refine by this rule.
bool TLatticeDefineControls::CanRefineLattice() const
{
    return fFindLattice && fFindLattice->isEnabled() && fSpectrum;
}

void TLatticeDefineControls::doRefineLattice()
{
    if (!fSpectrum)
        return;
    if (TLatticeDefineRecord* r = fView->Record()) {
        // Starts from the indices in the record, so one without a field keeps its value. The
        // record is written only after all four have been read: a bad third field leaves even the
        // first two unchanged.
        double typed[4] = {r->spot1[2], r->spot1[3], r->spot2[2], r->spot2[3]};
        QString error;
        QLineEdit* fields[4] = {fG1h, fG1k, fG2h, fG2k};
        for (int i = 0; i < 4; ++i)
            if (!IndexOf(fields[i], typed[i], error)) {
                ShowAlert(error);
                return;
            }
        r->spot1[2] = typed[0];
        r->spot1[3] = typed[1];
        r->spot2[2] = typed[2];
        r->spot2[3] = typed[3];
    }
    if (!DefineLatticeFromSpots())
        return;
    ShowParameters();
    Enable(fMain, true);
    Enable(fShowLattice, true);
    Enable(fDeleteLattice, true);
    // Refining again needs a reason: the button comes back when a spot pair is completed or the
    // lattice is deleted.
    Enable(fFindLattice, false);
    if (fView->Lattice()) {
        fView->showLattice = true;
        fView->update();
    }
    fWindow->update();
    emit latticeRefined();
}

// Builds the lattice from the two marked spots and fits it to the spectrum's peaks. False means
// the caller must not show parameters or enable the main button; an alert from the refinement
// alone does not make it fail.
bool TLatticeDefineControls::DefineLatticeFromSpots()
{
    TLatticeDefineRecord* r = fView->Record();
    if (!r || !r->spot1Set || !r->spot2Set) {
        ShowAlert("You haven't marked 2 independent diffraction spots yet");
        return false;
    }
    const int W = fSpectrum->Width(), H = fSpectrum->Height();
    // Elements 0 and 1 of a spot are its position, 2 and 3 its indices, held as doubles and cut to
    // int here.
    const TLatticeSpot s1{r->spot1[0], r->spot1[1], int(r->spot1[2]), int(r->spot1[3])};
    const TLatticeSpot s2{r->spot2[0], r->spot2[1], int(r->spot2[2]), int(r->spot2[3])};
    QString error;
    std::unique_ptr<TLattice> lattice = LatticeFromTwoSpots(s1, s2, W, H, error);
    if (!lattice) {
        ShowAlert(error);
        return false;
    }
    // The circle's bounding rectangle is twice its rounded radius wide.
    LatticeSearchRadius = r->radiusCircle ? float(RoundFloatToInt(r->radius)) : float(W / 2);
    if (fKind == TLatticeWindowKind::Crystallographic) {
        lattice->scale = fSpectrum->XScale();
        lattice->calibrationUnit = fSpectrum->GetCalibrationUnit();
    }
    // The view owns the lattice from here on, and the refinement works on the view's own object,
    // so the lattice must be handed over first. It stays hidden until doRefineLattice turns it on.
    fView->SetLattice(std::move(lattice));
    fView->showLattice = false;
    PeakPositionMode = 4;
    TLatticeRefinement refinement = fKind == TLatticeWindowKind::Crystallographic
                                        ? RefineLatticeToSignificantPeaks(*fSpectrum, *fView->Lattice())
                                        : RefineLatticeToWeightedPeaks(*fSpectrum, *fView->Lattice());
    if (!refinement.alert.isEmpty())
        ShowAlert(refinement.alert);
    // With this flag set, a refinement whose two passes did not both run counts as a failure, and
    // the logged deviation is that of the second pass. Otherwise finding no peaks only leaves out
    // the log line.
    if (fRefinementMustFindPeaks) {
        if (!refinement.bothPassesRan) {
            fView->update();
            return false;
        }
        AppendToLog(QString::asprintf("rms-deviation for lattice = %f\n", double(refinement.secondRms)));
    } else if (refinement.peaksFound) {
        AppendToLog(QString::asprintf("rms-deviation for lattice = %f\n", double(refinement.rms)));
    }
    // The view is given the new list before the assignment below destroys the previous one. Moving
    // the unique_ptr does not move the list, so the pointer stays valid.
    if (fKind == TLatticeWindowKind::Phase)
        fView->SetPeaks(refinement.peaks.get());
    fPeaks = std::move(refinement.peaks);
    if (fShowLattice)
        fShowLattice->setChecked(true);
    if (fRefinementDisablesReset)
        Enable(fReset, false);
    return true;
}

// Fills the labels from the view's lattice and leaves them alone when there is none. The
// crystallographic kind uses the calibrated scales taken in the constructor; the other kind
// reports pixels.
void TLatticeDefineControls::ShowParameters()
{
    const TLattice* l = fView->Lattice();
    if (!l)
        return;
    const int W = fSpectrum->Width(), H = fSpectrum->Height();
    if (fKind == TLatticeWindowKind::Crystallographic) {
        const TReciprocalCell c = CellOfSpectrumLattice(*l, fScale, fYScale);
        const char* length = fLengthDecimals == 4 ? "%.4f" : "%.3f";
        SetText(fAStar, QString::asprintf(length, c.aStar));
        SetText(fBStar, QString::asprintf(length, c.bStar));
        SetText(fA, QString::asprintf(length, c.a));
        SetText(fB, QString::asprintf(length, c.b));
        SetText(fGammaStar, QString::asprintf("%.3f", c.gammaStar));
        SetText(fGamma, QString::asprintf("%.3f", c.gamma));
        // Other units leave the unit labels as the form set them.
        if (fUnits == kUnitReciprocalAngstrom) {
            SetText(fAStarLabel, QStringLiteral("1/A"));
            SetText(fBStarLabel, QStringLiteral("1/A"));
            SetText(fALabel, QStringLiteral("A"));
            SetText(fBLabel, QStringLiteral("A"));
        }
        return;
    }
    // Pixels: the spectrum lengths of a* and b*, the real cell from the
    // spectrum's pixels of 1/W and 1/H cycles per image pixel.
    const TReciprocalCell c = CellOfSpectrumLattice(*l, 1.0 / W, 1.0 / H);
    // The starred lengths are in spectrum pixels, so u = (3, 4) prints 5.00, while a and b are in
    // image pixels. With perpendicular axes, an a* of 32 pixels along x in a spectrum 512 wide is
    // 32/512 = 0.0625 cycles per pixel, which makes a 16.00.
    SetText(fAStar, QString::asprintf("%.2f", std::hypot(l->u.x, l->u.y)));
    SetText(fBStar, QString::asprintf("%.2f", std::hypot(l->v.x, l->v.y)));
    SetText(fGammaStar, QString::asprintf("%.2f", c.gammaStar));
    SetText(fGamma, QString::asprintf("%.2f", c.gamma));
    SetText(fA, QString::asprintf("%.2f", c.a));
    SetText(fB, QString::asprintf("%.2f", c.b));
}

// Takes the lattice away but keeps the marks, so the user can refine again from the same spots.
void TLatticeDefineControls::doDeleteLattice()
{
    // Done before the test for a lattice, so the peaks leave the view even when there is no
    // lattice to delete.
    if (fKind == TLatticeWindowKind::Phase)
        fView->SetPeaks(nullptr);
    if (!fView->Lattice())
        return;
    fView->SetLattice(nullptr);
    fView->showLattice = false;
    fView->update();
    if (fShowLattice)
        fShowLattice->setChecked(false);
    Enable(fFindLattice, true);
    Enable(fReset, true);
    Enable(fDeleteLattice, false);
    Enable(fMain, false);
    for (QLabel* label : {fA, fB, fGamma, fAStar, fBStar, fGammaStar})
        SetText(label, QStringLiteral("-"));
    // With the lattice gone the marks are what remains to work on, so they are made visible again.
    if (fShowAnnotations && !fShowAnnotations->isChecked()) {
        fShowAnnotations->setChecked(true);
        fView->SetObjectsShown(true);
    }
    fWindow->update();
    emit latticeDeleted();
}

// Changes only the drawing; the lattice and its parameters stay. Without a lattice the request is
// ignored.
void TLatticeDefineControls::setShowLattice(bool on)
{
    if (!fView->Lattice())
        return;
    fView->showLattice = on;
    fView->update();
}
