/*
 * Opens the microscope's windows and dialogs and connects them to the application.
 * InstallMicroscopeWindows stores the application's microscope pointers and registers the
 * commands, whose handlers then call the functions here. Modeless windows are created on the heap
 * and shown, while dialogs live on the stack until their modal run ends. The store and the
 * simulation source are process-wide, and both may still be empty when read.
 */
#include "microscope/ui/MicroscopeWindows.h"

#include "app/window/ApplicationCommands.h"
#include "core/ui/DialogRunner.h"
#include "imagewindow/ImageFocusCommand.h"
#include "microscope/ui/TCTF2DWindow.h"
#include "microscope/ui/TEditMicroscopeDialog.h"
#include "microscope/ui/TLiveMicroscopeControlWindow.h"
#include "microscope/ui/TMicroscopeBrowser.h"
#include "microscope/ui/TCTFWindow.h"
#include "microscope/ui/TNonLinearImagingWindow.h"
#include "microscope/ui/TPhasePlateEditDialog.h"

#include <QString>

namespace microscope_windows {
// The store is copied, but its list and microscopes are plain pointers, so the objects behind them
// must outlive their use here.
TMicroscopeStore gStore;
TCurrentSimulationSource gSimulationSource;
} // namespace microscope_windows

namespace mw = microscope_windows;

void SetMicroscopeStore(const TMicroscopeStore& store) { mw::gStore = store; }
const TMicroscopeStore& MicroscopeStore() { return mw::gStore; }

void SetCurrentSimulationSource(TCurrentSimulationSource source) { mw::gSimulationSource = std::move(source); }

TWindow* ShowCTFWindow(const TMicroscope& microscope, QWidget*, const QString* title)
{
    auto* w = new TCTFWindow(microscope);
    // A null or empty title leaves the one the window gave itself.
    if (title && !title->isEmpty())
        w->SetTitle(QStringLiteral("Contrast Transfer Function for ") + *title);
    w->show();
    w->raise();
    return w;
}

bool CurrentSimulation(TMicroscope& microscope, TNonLinearSpecimen& specimen)
{
    // Before a source is installed the function object is empty, and calling it would throw; the
    // test turns that case into "no current simulation".
    return mw::gSimulationSource && mw::gSimulationSource(microscope, specimen);
}

TWindow* Show2DCTFWindow(const TMicroscope* microscope, QWidget*)
{
    auto* w = new TCTF2DWindow(microscope);
    w->show();
    w->raise();
    return w;
}

TWindow* ShowNonLinearImagingWindow(const TMicroscope& microscope, const TNonLinearSpecimen& specimen, QWidget*)
{
    auto* w = new TNonLinearImagingWindow(microscope, specimen);
    w->show();
    w->raise();
    return w;
}

bool RunPhasePlateEditor(TMicroscope& microscope, QWidget* parent, const TNonLinearSpecimen* specimen)
{
    TPhasePlateEditDialog dialog(microscope, specimen, parent);
    // False covers both a cancel and an accepted dialog without changes, so a caller needs to act
    // only on true.
    return RunModalDialog(&dialog) == QDialog::Accepted && dialog.Changed();
}

// The lattice is a local object passed by address, which is enough because the modal editor
// finishes before this function returns. Without a cell the editor is run with no specimen at all.
bool RunPhasePlateEditorForCell(TMicroscope& microscope, const TCellGeometry* cell, QWidget* parent)
{
    if (!cell)
        return RunPhasePlateEditor(microscope, parent);
    TNonLinearSpecimen lattice;
    lattice.sourceCell = *cell;
    lattice.aStar = cell->aStar;
    lattice.bStar = cell->bStar;
    lattice.cosGammaStar = cell->cosGammaStar;
    return RunPhasePlateEditor(microscope, parent, &lattice);
}

QWidget* ShowMicroscopeBrowser()
{
    auto* browser = new TMicroscopeBrowser(nullptr);
    // The browser has no parent to delete it, and each call makes a new one, so closing must free
    // it.
    browser->setAttribute(Qt::WA_DeleteOnClose, true);
    browser->show();
    browser->raise();
    return browser;
}

bool RunDefaultMicroscopeDialog(QWidget* parent)
{
    TDefaultMicroscopeSettingsDialog dialog(parent);
    // The result is kept because the save comes between the dialog and the return; it tells only
    // whether the dialog was accepted, not whether anything was saved.
    const bool accepted = RunModalDialog(&dialog) == QDialog::Accepted;
    // The settings group is written whether or not the dialog was accepted.
    if (mw::gStore.saveDefault)
        mw::gStore.saveDefault();
    return accepted;
}

void InstallMicroscopeWindows(const TMicroscopeStore& store)
{
    SetMicroscopeStore(store);
    // The simulation is looked up each time the command runs, so the window gets the microscope
    // current at that moment. With none, null is passed and a default microscope is used.
    RegisterApplicationCommand("actionDraw_2D_CTF", [] {
        TMicroscope microscope;
        TNonLinearSpecimen specimen;
        const bool current = CurrentSimulation(microscope, specimen);
        Show2DCTFWindow(current ? &microscope : nullptr);
    });
    RegisterApplicationCommand("actionShowMicroscopes", [] { ShowMicroscopeBrowser(); });
    RegisterApplicationCommand("actionShowDefaultMicroscope", [] { RunDefaultMicroscopeDialog(); });
    RegisterApplicationCommand("actionFindFocusFromImageSeries", [] { FindFocusFromImageSeries(); });
    SetFindFocusHandler([](std::unique_ptr<TImage> image, QWidget* parent) { FindFocus(std::move(image), parent); });
}

bool RunMicroscopeDialog(TMicroscope& microscope, QWidget* parent, const TMicroscopeDialogContext& context)
{
    TEditMicroscopeDialog dialog(microscope, context, parent);
    RunModalDialog(&dialog);
    // The opener acts on the changed flag whether the dialog was accepted or not.
    return dialog.Changed();
}

bool RunMicroscopeDialog(TMicroscope& microscope, QWidget* parent, const TNonLinearSpecimen* specimen)
{
    TMicroscopeDialogContext context;
    // The context points into the caller's specimen, which has to stay alive until the modal
    // dialog returns. Without a specimen the cell keeps the context's own default.
    if (specimen)
        context.cell = &specimen->sourceCell;
    return RunMicroscopeDialog(microscope, parent, context);
}

TWindow* ShowLiveMicroscopeControl(const TLiveBinding& binding, QWidget*)
{
    // An open control is reused and bound to the new image, so a second window is never created
    // beside it.
    TLiveMicroscopeControlWindow* w = TLiveMicroscopeControlWindow::Current();
    if (!w)
        w = new TLiveMicroscopeControlWindow();
    w->SetImage(binding);
    w->show();
    w->raise();
    return w;
}

void LiveMicroscopeImageDeleted(const TMicroscope* microscope)
{
    // Only an existing window is told, as none is created here. The pointer is handed on to
    // identify the binding and is not dereferenced in this function.
    if (TLiveMicroscopeControlWindow* w = TLiveMicroscopeControlWindow::Current())
        w->ImageDeleted(microscope);
}
