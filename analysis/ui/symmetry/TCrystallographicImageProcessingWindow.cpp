/*
 * Turns an image into its spectrum, lets the user define a lattice on it and opens a motif window
 * from the two. The constructor builds the form, transforms the owned image and only then gives it
 * to the view and the lattice controls. Most slots pass straight to those controls, while
 * doFindMotif builds the plane-group record itself. The motif button's enabled state, together
 * with the view's lattice, decides whether that step may run.
 */
#include "analysis/ui/symmetry/TCrystallographicImageProcessingWindow.h"

#include <QEvent>
#include <QGroupBox>
#include <QMenuBar>
#include <QPushButton>

#include "analysis/symmetry/LatticeDefinition.h"
#include "analysis/symmetry/PlaneGroupAnalysis.h"
#include "analysis/ui/symmetry/LatticeDefineControls.h"
#include "analysis/ui/symmetry/LatticeGroupBox.h"
#include "analysis/ui/symmetry/TMotifWindow.h"
#include "app/floating/ToolWindow.h"
#include "core/Alerts.h"
#include "core/ui/WidgetText.h"
#include "image/TImage.h"
#include "imagewindow/ImageControlTarget.h"
#include "peaks/PeakLocation.h"
#include "peaks/TLattice.h"

// Takes ownership of the image, which must not be null. The button is given to the lattice
// controls as well as connected here, so BuildForm has to create it first.
TCrystallographicImageProcessingWindow::TCrystallographicImageProcessingWindow(TImage* image)
    : fImage(image), fName(image ? image->GetName() : QString())
{
    SetKind(kKind);
    setAttribute(Qt::WA_DeleteOnClose);
    BuildForm();
    // Runs before the view gets the image, so that the view starts with the spectrum. The mean is
    // kept for the motif window.
    fMean = PrepareCrystallographicTransform(*fImage);
    // Marked spots at their sub-pixel maxima, as the lattice refinement reads them.
    PeakPositionMode = 4;
    fView->SetImage(fImage.get(), false);
    fView->Switches().zoom = true;
    fView->SetDisplayRange(2.0);
    fControls = new TLatticeDefineControls(this, fView, fImage.get(), TLatticeWindowKind::Crystallographic, fFindMotif);
    connect(fFindMotif, &QPushButton::clicked, this, &TCrystallographicImageProcessingWindow::doFindMotif);
    FollowImageInControlWindow(fImage.get(), true);
    SetupMenuCallBacks();
    SetTitle(QStringLiteral("Crystallographic Processing Window - ") + fName);
    show();
    SetCurrentTool(0);
}

TCrystallographicImageProcessingWindow::~TCrystallographicImageProcessingWindow()
{
    delete fControls; // before the view it hosts
    fControls = nullptr;
    // The view, a child widget, outlives fImage during destruction, so it has to drop its pointer
    // here.
    fView->SetImage(nullptr, false);
    ForgetImageInControlWindow(fImage.get());
    SetCurrentTool(0);
}

void TCrystallographicImageProcessingWindow::BuildForm()
{
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("centralwidget"));
    setCentralWidget(central);
    const int menu = menuBar() ? menuBar()->sizeHint().height() : 0;
    // The size is fixed, with the menu bar's height added to the 720 units of the form.
    setFixedSize(890, 720 + menu);
    fView = new TCrispImageWidget(central);
    fView->setObjectName(QStringLiteral("powerSpectrum"));
    fView->setGeometry(11, 7, 684, 684);
    TLatticeGroupBoxOptions options;
    options.textPoints = 8;
    QGroupBox* box = BuildLatticeGroupBox(central, options);
    box->setGeometry(704, 4, 170, 470);
    fFindMotif = new QPushButton(QStringLiteral("Find Motif"), central);
    fFindMotif->setObjectName(QStringLiteral("findMotif"));
    SetPointSize(fFindMotif, 8);
    fFindMotif->setGeometry(704, 480, 171, 40);
}

void TCrystallographicImageProcessingWindow::setCurrentTool(int tool) { fControls->setCurrentTool(tool); }
void TCrystallographicImageProcessingWindow::doRefineLattice() { fControls->doRefineLattice(); }
void TCrystallographicImageProcessingWindow::doDeleteLattice() { fControls->doDeleteLattice(); }
void TCrystallographicImageProcessingWindow::setShowLattice(bool on) { fControls->setShowLattice(on); }

bool TCrystallographicImageProcessingWindow::CanFindMotif() const
{
    return fFindMotif->isEnabled() && fView->Lattice() != nullptr;
}

// Uses the lattice as it stands in the view. If the record cannot be built, the reason is shown
// and no motif window is opened.
void TCrystallographicImageProcessingWindow::doFindMotif()
{
    if (!CanFindMotif())
        return;
    // Switched off before the work begins, so CanFindMotif refuses a second request for as long as
    // the button stays off.
    fFindMotif->setEnabled(false);
    fView->ForgetMarks();
    PeakPositionMode = 4;
    QString error;
    std::unique_ptr<TPlaneGroupAnalysisData> record = BuildPlaneGroupAnalysisData(*fImage, *fView->Lattice(), error);
    if (!record) {
        ShowAlert(error);
        return;
    }
    auto* motif = new TMotifWindow(*record, fMean);
    motif->SetTitle(QStringLiteral("Symmetrized Motif - ") + fName);
    motif->show();
}

void TCrystallographicImageProcessingWindow::changeEvent(QEvent* event)
{
    TWindow::changeEvent(event);
    // Losing activation sends the same event, so the window checks that it is now the active one.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FollowImageInControlWindow(fImage.get(), false);
}
