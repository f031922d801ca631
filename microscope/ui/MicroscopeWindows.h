#pragma once
// Entry points of the microscope's windows and dialogs, for the layers that
// open them (simulation windows, image window, application commands). Every
// window works on its own copy of the microscope it is given unless a
// function says it edits the caller's object. Windows are modeless document
// windows that delete themselves when closed; dialogs run through
// RunModalDialog (core/ui/DialogRunner.h) so tests can answer them.
#include <QList>
#include <functional>
#include <memory>

#include "crystal/model/CellGeometry.h"
#include "microscope/MicroscopeList.h"
#include "microscope/NonLinearContributions.h"

#include <QString>

class TArray;
class QWidget;
class TImage;
class TWindow;

// ---- transfer functions

// 'dctf': the one-dimensional transfer-function window on a copy of
// `microscope`. `title` empty: "Contrast Transfer Function"; otherwise
// "Contrast Transfer Function for " + title.
TWindow* ShowCTFWindow(const TMicroscope& microscope, QWidget* parent = nullptr, const QString* title = nullptr);

// 'ctf2' / "Draw 2D CTF": the two-dimensional transfer-function window on a
// copy of `microscope` (a default microscope when null).
TWindow* Show2DCTFWindow(const TMicroscope* microscope, QWidget* parent = nullptr);

// The specimen geometry the non-linear window and the phase-plate previews
// index reflections in (TNonLinearSpecimen: source cell, zone-axis
// orientation, a*, b*, cos gamma* of the zone-axis cell).
// Where the 2D CTF window finds the current simulation's microscope and
// geometry for "Non-Linear Imaging"; installed by the simulation layer.
// False: there is no current simulation.
using TCurrentSimulationSource = std::function<bool(TMicroscope& microscope, TNonLinearSpecimen& specimen)>;
void SetCurrentSimulationSource(TCurrentSimulationSource source);
bool CurrentSimulation(TMicroscope& microscope, TNonLinearSpecimen& specimen);

// The non-linear imaging window on copies of the microscope and geometry.
TWindow* ShowNonLinearImagingWindow(const TMicroscope& microscope, const TNonLinearSpecimen& specimen,
                                    QWidget* parent = nullptr);

// ---- dialogs on the caller's microscope

// 'eMic': the microscope parameters dialog, editing `microscope` in place.
// True when it changed the microscope (the caller invalidates its images),
// accepted or not: a typed voltage and the phase plate act at once.
// `specimen`: its source cell converts the centres' h, k to tilt and azimuth.
bool RunMicroscopeDialog(TMicroscope& microscope, QWidget* parent = nullptr,
                         const TNonLinearSpecimen* specimen = nullptr);
// The same with the simulation's own cell, g-max, strong-central-beam flag,
// defocus-range update and phase-plate editor (TEditMicroscopeDialog.h).
struct TMicroscopeDialogContext;
bool RunMicroscopeDialog(TMicroscope& microscope, QWidget* parent, const TMicroscopeDialogContext& context);

// The phase-plate editor on a working copy of the microscope's plate; an
// accepted dialog with changes replaces the plate. True when it changed.
bool RunPhasePlateEditor(TMicroscope& microscope, QWidget* parent = nullptr,
                         const TNonLinearSpecimen* specimen = nullptr);
// The same with the spot overlay in a specimen's zone-axis cell (a*, b*,
// gamma*); without a cell the overlay has nothing to draw.
bool RunPhasePlateEditorForCell(TMicroscope& microscope, const TCellGeometry* cell, QWidget* parent);

// "List of Defined Microscopes" (modeless) and "Default Reconstruction
// Settings " (modal; the default microscope is saved either way).
QWidget* ShowMicroscopeBrowser();
bool RunDefaultMicroscopeDialog(QWidget* parent = nullptr);

// ---- live control

// The live control steers a simulated image it does not own. The binding
// layer supplies what the window needs: the image's microscope (the window
// edits that object), its thickness, tilt and zone-axis cell, and the
// callbacks that redo the image; each returns false + message when the image
// cannot be redone. Callbacks may be empty (the displays still follow).
struct TLiveTiltRecord {
    double h0 = 0, k0 = 0;   // Laue-circle centre in units of a*, b*
    double tilt = 0;         // rad
    double azimuth = 0;      // degrees
};
struct TLiveBinding {
    TMicroscope* microscope = nullptr;            // the bound image's copy; not owned
    QString title;                                // the image's title
    std::function<QString()> currentTitle;        // the title after a recomputation renamed the image
    int infoKind = 6;                             // 5 exit wave, 3 diffractogram, else image
    bool layeredSimulation = false;
    double thickness = 0, sliceThickness = 0;     // A
    TLiveTiltRecord tilt;
    TCellGeometry cell;                           // zone-axis cell: tilt <-> (h0, k0)
    std::function<bool(const TMicroscope& changed, QString& error)> recompute;
    std::function<bool(double thickness, QString& error)> setThickness;  // whole slices
    std::function<bool(const TLiveTiltRecord& tilt, QString& error)> setTilt;
    // The current wave's transform (complex, Fourier order, unnormalised) for
    // the diffraction surface; null when there is none.
    std::function<const TArray*()> spectrum;
};

// 'Live': opens (or rebinds and raises) the one live control window.
TWindow* ShowLiveMicroscopeControl(const TLiveBinding& binding, QWidget* parent = nullptr);
// The bound image is going away: the window stays open, unbound. `microscope`
// identifies the binding; other bindings are left alone.
void LiveMicroscopeImageDeleted(const TMicroscope* microscope);

// ---- focus

// 'fndf': focus of one image (owned from here on); asks for the settings,
// logs the focus and opens the focus-control window. Cancel: nothing.
void FindFocus(std::unique_ptr<TImage> image, QWidget* parent = nullptr);
// "Find Focus From Image Series...": asks for the series, estimates every
// image and plots "Foci values".
void FindFocusFromImageSeries(QWidget* parent = nullptr);

// The application's stored microscopes, which live above this layer: the
// user's list, the default and reconstruction microscopes, and the write of
// the default microscope to the settings store.
struct TMicroscopeStore {
    QList<TMicroscopeListEntry>* list = nullptr;
    TMicroscope* defaultMicroscope = nullptr;
    TMicroscope* reconstructionMicroscope = nullptr;
    std::function<void()> saveDefault;
};
void SetMicroscopeStore(const TMicroscopeStore& store);
const TMicroscopeStore& MicroscopeStore();

// Registers the application-level commands (Draw 2D CTF, microscope list,
// default microscope, focus series), the image window's focus command and
// the store. Called once at start.
void InstallMicroscopeWindows(const TMicroscopeStore& store);
