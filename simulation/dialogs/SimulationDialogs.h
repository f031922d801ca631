#pragma once
// The entry points of the simulation dialogs, for the commands of the simulation
// windows. Each Run...Dialog builds its dialog, runs it through RunModalDialog
// (core/ui/DialogRunner.h, so tests answer it with SetModalDialogHook) and
// destroys it.
//
// Contract of every Run...Dialog that takes a document: true = accepted and the
// document (or the record passed in) changed; false = cancelled, or accepted
// without a change, and the document untouched. A dialog validates all of its
// fields before it writes anything, so a refused OK or a Cancel never leaves a
// half-applied edit. A commit lowers the document's calculation-state word only
// as far as the change requires (focus -> images; thickness -> exit waves;
// crystal, zone, slicing -> everything) and sets `parametersChanged` and
// `modified` when it changed something.
//
// After an accepted change the document is already brought up to date (crystal
// rebuilt, specimen re-cut, simulation refreshed); `parametersChanged` stays set so
// the windows know to redraw, and they clear it.
//
// Interface thread only.
#include <cstdint>
#include <functional>

#include <QList>
#include <QString>

#include "microscope/MicroscopeList.h"

class QWidget;
class TCommander;
class TMicroscope;
class TSimulationDocument;
struct TCellGeometry;
struct TSimulatedImageSettings;
struct TWPOParameters;
struct TFrozenPhononOptions;
struct TIncoherentImageOptions;
struct TSliceUnitCellOptions;

// ---- simulation parameters ----

// Parameters ('parm', and the display window's Parameters command): crystal cell,
// specimen, microscope and lens, and the calculation-state override in one dialog.
// True when OK changed the document; specimenRebuilt tells whether the specimen was
// made anew from the crystal (cell, slicing or zone changed).
bool RunSimulationParametersDialog(TSimulationDocument& doc, QWidget* parent, bool* specimenRebuilt = nullptr);

// Set/Edit... of the stored amplitudes (from the parameter and specimen dialogs, and
// the command 'sAmp' where a window offers it): the list of reflections whose
// amplitudes are stored through the thickness.
bool RunStoredAmplitudesDialog(TSimulationDocument& doc, QWidget* parent);

// The absorption choice of the parameter and specimen dialogs: index 0 ("None")
// switches absorption off, any other runs the Absorption... dialog (none, an
// imaginary percentage of the real potential, or inelastic factors).
bool EditAbsorption(TSimulationDocument& doc, int index, QWidget* parent);

// Complex Output Options (the exit-wave source of the control window; Ctrl+Alt-click
// or its menu entry): how a complex exit wave is shown. code is the output code
// (0 complex, 1 intensity, 2 amplitude, 3 phase), handed back changed only on OK;
// specimenGMax (1/A) is the starting limit when none is set. Edits the process-wide
// settings of ExitWaveOutputSettings.h; true when accepted.
bool RunOutputOptionsDialog(std::int16_t& code, float specimenGMax, QWidget* parent,
                            const QString& title = QString());

// Slice Unit Cell... (the export of one structure file per slice, 'slic' of the
// display window): zone, number of slices (at most options.numSlices, which the
// caller fills with SliceUnitCellCount) and whether slice potentials are computed.
// True when accepted, with options changed; options untouched on Cancel.
bool RunSliceUnitCellDialog(TSimulationDocument& doc, TSliceUnitCellOptions& options, QWidget* parent);

// Slice Method... ('slmt'): two-dimensional projected potentials or slices of a
// three-dimensional potential.
bool RunSliceMethodDialog(TSimulationDocument& doc, QWidget* parent);

// Montage Options ('mont'): automatic montage, layout, start and separations. The
// record is the simulation's image-display settings (SimulatedImageSettings.h),
// owned by the caller; true when accepted.
bool RunMontageDialog(TSimulationDocument& doc, TSimulatedImageSettings& settings, QWidget* parent);

// Create a multiple Unit Cell Image ('magn'): fixed-size display of the images, its
// size in pixels and its magnification. True when accepted.
bool RunFixedSizeImageDialog(TSimulationDocument& doc, TSimulatedImageSettings& settings, QWidget* parent);

// Weak Phase Object Calculation (before the calculation 'cwpo'): fills the record
// with its defaults, lets the user edit it and checks it; returns the record's
// `accepted`.
bool RunWPOSeriesDialog(TWPOParameters& parameters, QWidget* parent);

// Frozen Phonons (before the calculation 'phni'); true when accepted. An empty
// title keeps the dialog's own.
bool RunFrozenPhononDialog(TFrozenPhononOptions& options, QWidget* parent, const QString& title = QString());

// Incoherent Summation of Images (before the calculation 'ichi'); true when accepted.
bool RunIncoherentImageDialog(TIncoherentImageOptions& options, QWidget* parent, const QString& title = QString());

// ---- specimen ----

// Specimen parameters ('eSpc'): zone, beam tilt, thicknesses, slicing, g-max,
// absorption and stored beams of a document that is not layered; titled
// "Specimen Settings: " + the caller's window title. True when accepted with a
// change; `specimenRebuilt` (when given) tells whether the specimen was cut again
// (zone, plane normal or sub-division changed).
bool RunSpecimenParametersDialog(TSimulationDocument& doc, QWidget* parent, const QString& windowTitle,
                                 bool* specimenRebuilt = nullptr);

// Change Specimen Bounding Volume ('MsBn'): box edges and the two rotations.
bool RunSpecimenBoundsDialog(TSimulationDocument& doc, QWidget* parent);

// Slice count for "one structure file per slice" ('slic' of the crystal save):
// chooses 1 ... maxSlices equal slices of a cell of length cellC (A). True with
// the choice in slices when accepted; slices untouched on Cancel.
bool RunSliceCountDialog(int maxSlices, double cellC, int& slices, QWidget* parent);

// Installs the slice count dialog (then a file dialog for the base name) as the
// question the crystal's "one structure file per slice" export asks. Called once at
// start, after the crystal window seams.
void InstallSliceCountDialog();

// ---- scattering factors ----

// Scattering Factors Options: electron or X-ray factors, the 11-parameter fit and
// "Set as Default".
bool RunScatteringFactorsDialog(TSimulationDocument& doc, QWidget* parent);

// Edit scattering factors ('edpr'): shows the parameter table of the document's
// choice (reusing an open one; a new one becomes a listener of window's
// commander); with no document both tables for all elements.
void ShowScatteringFactorTables(TSimulationDocument* doc, TCommander* window);

// ---- document edit commands ----

// Atoms in the Unit Cell for <name>, to read; name is the caller's window title.
void ShowUnitCellAtoms(TSimulationDocument& doc, QWidget* parent, const QString& name);
// Basis (Motif) Atoms for <name>: edits the document's crystal; true when an
// accepted edit rebuilt the crystal and cut the specimen again (all to calculate).
bool RunBasisAtomsDialog(TSimulationDocument& doc, QWidget* parent, const QString& name);
// Symmetry Operators for <name>: as RunBasisAtomsDialog.
bool RunSymmetryOperatorsDialog(TSimulationDocument& doc, QWidget* parent, const QString& name);
// The crystal data editor on the document's crystal ("Crystal Structure Settings:
// <title>"): as RunBasisAtomsDialog.
bool RunCrystalStructureEditor(TSimulationDocument& doc, QWidget* parent, const QString& title);

// ---- seams the simulation windows install ----

// The phase-plate editor of the microscope windows, run by the parameter dialog's
// phase-plate "Set/Edit..." on a copy of the microscope (only the copy's plate is
// taken, on OK of the parameter dialog); without one the button is disabled. The
// cell is the specimen's zone-axis cell, for the editor's spot overlay (null: none).
using TMicroscopeDialogRunner = bool (*)(TMicroscope& microscope, const TCellGeometry* cell, QWidget* parent);
void SetMicroscopeDialogRunner(TMicroscopeDialogRunner runner);

// The user's list of defined microscopes for the parameter dialog's chooser (it lives
// in the application); without one the chooser offers the document's microscope only.
using TMicroscopeListProvider = std::function<QList<TMicroscopeListEntry>()>;
void SetMicroscopeListProvider(TMicroscopeListProvider provider);
