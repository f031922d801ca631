/*
 * Shows the power spectrum of one image of a stack, lets the user lay a lattice over it, and
 * aligns the stack by the phases at that lattice. The constructor takes a stack of its own from
 * the given one and transforms a copy of its current image for display. Lattice editing is
 * delegated to fControls, which works on fView; doAlignImageStack then reads the lattice back from
 * the view and opens the aligned stack in another window. The view, the controls and the control
 * window all refer to fSpectrum, so the destructor detaches them before it is freed.
 */
#include "analysis/ui/phasealign/TPhaseAlignImageStackWindow.h"
#include "app/window/WindowPlacement.h"

#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

#include "analysis/symmetry/LatticeDefinition.h"
#include "analysis/ui/symmetry/LatticeDefineControls.h"
#include "analysis/ui/symmetry/LatticeGroupBox.h"
#include "analysis/ui/symmetry/TLatticeDefineImageWidget.h"
#include "app/floating/ToolWindow.h"
#include "app/window/WindowRegistry.h"
#include "core/Alerts.h"
#include "core/Rounding.h"
#include "core/ui/WidgetText.h"
#include "image/TImage.h"
#include "imagewindow/AnalysisWindowOpeners.h"
#include "imagewindow/ImageControlTarget.h"
#include "peaks/TLattice.h"
#include "stack/TImageStack.h"

TPhaseAlignImageStackWindow::TPhaseAlignImageStackWindow(TImageStack& stack)
    : fSource(std::make_unique<TImageStack>(&stack, static_cast<const TIntBox*>(nullptr)))
{
    SetKind(kKind);
    setObjectName(QStringLiteral("TPhaseAlignImageStackWindow"));
    // The window deletes itself when closed, so whoever opens it must not keep or delete the
    // pointer.
    setAttribute(Qt::WA_DeleteOnClose);
    fSource->SetName(stack.GetName());
    // A negative current index is raised to 0, so the first image serves when none is current.
    if (TImage* current = fSource->GetImage(std::max(0, stack.GetCurrentIndex()))) {
        // The spectrum the lattice is laid over: Hann window, transform, no
        // zero frequency (it would outshine every reflection).
        fSpectrum = std::make_unique<TImage>(*current);
        // The transform changes its image in place, hence the copy: the images in fSource are what
        // the alignment reads later. If no complex result comes out, the spectrum is dropped and
        // the window opens without one, which is why later uses test fSpectrum.
        PrepareCrystallographicTransform(*fSpectrum);
        if (!fSpectrum->HasPixels() || !fSpectrum->IsComplex())
            fSpectrum.reset();
        else
            fSpectrum->SetName(QStringLiteral("Power Spectrum"));
    }
    // Has to come first, since the view, the align button and the radio buttons used below are
    // created in it.
    BuildForm();
    if (fSpectrum)
        fView->SetImage(fSpectrum.get(), false);
    fView->Switches().zoom = true;
    fControls = new TLatticeDefineControls(this, fView, fSpectrum.get(), TLatticeWindowKind::Phase, fAlign);
    fControls->SetLengthDecimals(2);
    connect(fAlign, &QPushButton::clicked, this, &TPhaseAlignImageStackWindow::doAlignImageStack);
    connect(fShowPeaks, &QCheckBox::clicked, fView, &TPhaseAlignImageWidget::setShowPeaks);
    for (QRadioButton* b : {fUnit, fStrong, fAll})
        connect(b, &QRadioButton::clicked, this, &TPhaseAlignImageStackWindow::setAlignmentType);

    if (fSpectrum)
        FollowImageInControlWindow(fSpectrum.get(), true);
    SetupMenuCallBacks();
    SetTitle(QStringLiteral("Phase Align Processing Window - ") + stack.GetName());
    SetCurrentTool(0);
}

TPhaseAlignImageStackWindow::~TPhaseAlignImageStackWindow()
{
    // The view is a child widget and is destroyed by the Qt base class after the members,
    // fSpectrum among them, are gone. It must therefore let go of the image here, or it would hold
    // a dangling pointer in between.
    delete fControls; // before the view it hosts
    fControls = nullptr;
    fView->SetImage(nullptr, false);
    if (fSpectrum)
        ForgetImageInControlWindow(fSpectrum.get());
    SetCurrentTool(0);
}

void TPhaseAlignImageStackWindow::BuildForm()
{
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("centralwidget"));
    setCentralWidget(central);
    // The fixed size covers the menu bar too: a bar 24 pixels high gives 754, leaving 730 for the
    // form.
    const int menu = menuBar() ? menuBar()->sizeHint().height() : 0;
    setFixedSize(882, 730 + menu);
    fView = new TPhaseAlignImageWidget(central);
    fView->setObjectName(QStringLiteral("powerSpectrum"));
    fView->setGeometry(13, 9, 684, 684);
    QGroupBox* box = BuildLatticeGroupBox(central, {});
    box->setGeometry(706, 6, 170, 468);

    auto* peaksBox = new QGroupBox(QStringLiteral("Peaks to use"), central);
    peaksBox->setObjectName(QStringLiteral("groupBox"));
    peaksBox->setGeometry(706, 478, 170, 104);
    auto* peaks = new QVBoxLayout(peaksBox);
    fUnit = new QRadioButton(QStringLiteral("Use [1,0] , [0,1]"), peaksBox);
    fUnit->setObjectName(QStringLiteral("use_10_01"));
    fStrong = new QRadioButton(QStringLiteral("Use Strongest Peaks"), peaksBox);
    fStrong->setObjectName(QStringLiteral("useStrongPeaks"));
    fAll = new QRadioButton(QStringLiteral("Use All Peaks"), peaksBox);
    fAll->setObjectName(QStringLiteral("useAllPeaks"));
    for (QRadioButton* b : {fUnit, fStrong, fAll}) {
        SetPointSize(b, 8);
        peaks->addWidget(b);
    }
    // setChecked does not emit clicked, so setAlignmentType does not run for this; the initial
    // value of fType has to agree with this button.
    fUnit->setChecked(true);

    // Created inside the lattice group box so that it can join that box's own column further down.
    fShowPeaks = new QCheckBox(QStringLiteral("Show Found Peaks"), box);
    fShowPeaks->setObjectName(QStringLiteral("showPeaks"));
    fShowPeaks->setChecked(true);
    SetPointSize(fShowPeaks, 8);
    // Under Show Lattice.
    if (auto* column = qobject_cast<QVBoxLayout*>(box->layout()))
        column->insertWidget(column->indexOf(box->findChild<QCheckBox*>(QStringLiteral("showLattice"))) + 1, fShowPeaks);
    fReportDetails = new QCheckBox(QStringLiteral("Report Details"), central);
    fReportDetails->setObjectName(QStringLiteral("reportDetails"));
    fReportDetails->setGeometry(708, 588, 168, 24);
    SetPointSize(fReportDetails, 8);
    fAlign = new QPushButton(QStringLiteral("Align Stack"), central);
    fAlign->setObjectName(QStringLiteral("align"));
    fAlign->setGeometry(702, 620, 173, 40);
}

int TPhaseAlignImageStackWindow::CurrentTool() const { return fControls->Tool(); }
bool TPhaseAlignImageStackWindow::HasLattice() const { return fView->Lattice() != nullptr; }
// The lattice is tested as well as the button, because the align slot can also be reached without
// a click on the button.
bool TPhaseAlignImageStackWindow::CanAlign() const { return fAlign->isEnabled() && HasLattice(); }

TPhaseAlignLattice TPhaseAlignImageStackWindow::Lattice() const
{
    // The assignment from the lattice replaces the whole struct, so the radius has to be set after
    // it. Without a lattice the vectors keep their defaults.
    TPhaseAlignLattice l;
    if (const TLattice* lattice = fView->Lattice())
        l = {lattice->u.x, lattice->u.y, lattice->v.x, lattice->v.y};
    // The circle of RO bounds the reflections as it bounded the refinement.
    if (const TLatticeDefineRecord* r = fView->Record(); r && r->radiusCircle)
        l.radius = RoundFloatToInt(r->radius);
    // The radius is a whole number, 12.6 becoming 13, and keeps its default while the circle is
    // off.
    return l;
}

// The tool and lattice state lives in the controls; these slots only pass the request on.
void TPhaseAlignImageStackWindow::setCurrentTool(int tool) { fControls->setCurrentTool(tool); }
void TPhaseAlignImageStackWindow::doRefineLattice() { fControls->doRefineLattice(); }
void TPhaseAlignImageStackWindow::doDeleteLattice() { fControls->doDeleteLattice(); }
void TPhaseAlignImageStackWindow::setShowLattice(bool on) { fControls->setShowLattice(on); }

void TPhaseAlignImageStackWindow::setAlignmentType()
{
    // sender() is null when the slot is called directly rather than by a signal, and fType then
    // stays as it is.
    QObject* s = sender();
    if (s == fUnit)
        fType = TPhaseAlignType::UnitReflections;
    else if (s == fStrong)
        fType = TPhaseAlignType::StrongPeaks;
    else if (s == fAll)
        fType = TPhaseAlignType::AllPeaks;
}

void TPhaseAlignImageStackWindow::doAlignImageStack()
{
    // Lattice() would hand over default vectors if there were none on the view, so the run is
    // refused here.
    if (!CanAlign())
        return;
    TPhaseAlignResult result;
    QString message;
    std::unique_ptr<TImageStack> aligned =
        AlignStackByPhases(*fSource, Lattice(), fType, fReportDetails->isChecked(), &result, &message);
    // Logged before the result is tested, so a failed run leaves its log as well.
    AppendToLog(result.log);
    if (!aligned) {
        ShowAlert(message);
        return;
    }
    // The stack belongs to its window from here on.
    TImageStack* shown = aligned.release();
    // Display comes before GetWindow, since the placement below needs the window that shows the
    // stack; when there is none, nothing is moved.
    shown->Display();
    // Beside this window, not over its lattice and reflection controls.
    if (auto* window = dynamic_cast<QWidget*>(shown->GetWindow()))
        MoveWindowOnScreen(window, PlaceClearOf(frameGeometry(), window->frameGeometry().size(),
                                                screen() ? screen()->availableGeometry() : QRect()));
}

void TPhaseAlignImageStackWindow::changeEvent(QEvent* event)
{
    TWindow::changeEvent(event);
    // ActivationChange arrives on losing focus as well as on gaining it; isActiveWindow keeps the
    // gain. The control window thus turns back to this spectrum when the user returns from another
    // window.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && fSpectrum)
        FollowImageInControlWindow(fSpectrum.get(), false);
}

void InstallPhaseAlignStackWindow()
{
    // The pointer from new is not kept: WA_DeleteOnClose, set in the constructor, frees the
    // window. The opener is available only once this function has run.
    SetPhaseAlignStackOpener([](TImageStack& stack) { (new TPhaseAlignImageStackWindow(stack))->show(); });
}
