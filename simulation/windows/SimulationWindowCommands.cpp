/*
 * Runs the display window's dialog and window commands, each picked by a four-character code. A
 * code first has to pass the availability list, then a single switch checks what that command
 * needs and hands the window's document, or its simulation, to the dialog or table concerned.
 * Editing dialogs pass back their own result, which tells the caller that the document changed;
 * commands that only show, plot or export return false even when they succeed. So false covers
 * cancelled, refused and merely displayed alike, and the user learns of a failure from an alert,
 * not from the return value.
 */
#include "simulation/windows/SimulationWindowCommands.h"

#include <QFileInfo>

#include "microscope/ui/MicroscopeWindows.h"
#include "diffraction/ui/DiffractionPatternDialogs.h"
#include "simulation/dialogs/SimulationDialogs.h"
#include "core/Alerts.h"
#include "core/ui/NumberDialogs.h"
#include "microscope/TMicroscope.h"
#include "simulation/engine/BeamAmplitudes.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/engine/TSimulationDocument.h"
#include "simulation/engine/TSpecimen.h"
#include "simulation/windows/TAmplitudeWindow.h"
#include "simulation/windows/DocumentMicroscopeEdit.h"
#include "simulation/windows/LayeredCommands.h"
#include "simulation/windows/SpecimenExportCommands.h"
#include "simulation/windows/SpecimenViews.h"
#include "simulation/windows/TDisplayWindow.h"
#include "diffraction/ui/TFindReciprocalAngleTable.h"
#include "diffraction/ui/TReciprocalAngleTable.h"
#include "diffraction/ui/THKLCalculatorWindow.h"
#include "diffraction/ui/TReciprocalSpaceTable.h"

// This list and the switch in RunSimulationDialogCommand have to be kept in step. A code with a
// case there but missing here is turned away before the switch is reached, while a code listed
// here without a case there is offered and then does nothing.
bool SimulationCommandAvailable(std::uint32_t code)
{
    switch (code) {
    case 'dctf': case 'parm': case 'eSpc': case 'MsBn': case 'slmt': case 'epar': case 'edpr': case 'crds':
    case 'mont': case 'dppl': case 'ucel': case 'eMic': case 'magn': case 'slic': case 'bsis': case 'smop':
    case 'rstb': case 'plcl': case 'sran': case 'antb': case 'eCry': case 'sCIF': case 'opdp':
        return true;
    default: return false;
    }
}

bool RunSimulationDialogCommand(std::uint32_t code, TDisplayWindow& window, bool* newSpecimen)
{
    TSimulationDocument* doc = window.Document();
    // On this early return newSpecimen is not written, so a caller that reads it afterwards must
    // have given it a value beforehand.
    if (!doc || !SimulationCommandAvailable(code))
        return false;
    // The edits that make the structure or the specimen anew (a new slice method
    // re-derives it; the specimen dialog says when it did) place a copy of the new
    // specimen; lens and scattering edits keep what is on show.
    if (newSpecimen)
        *newSpecimen = code == 'eCry' || code == 'MsBn' || code == 'bsis' || code == 'smop' || code == 'slmt';
    // The flag is set from the code alone, before any dialog has run, so it is true for 'eCry'
    // even if the user then cancels; it means something only together with a true return. For
    // 'parm' and 'eSpc' it starts false and the pointer goes on to the dialog, except for a
    // layered document, where RunLayeredCommand is not given it.
    switch (code) {
    case 'dctf':
        if (doc->Microscope()) {
            const QString title = window.windowTitle();
            if (TWindow* ctf = ShowCTFWindow(*doc->Microscope(), nullptr, &title))
                ctf->show();
        }
        return false;
    case 'parm': return RunSimulationParametersDialog(*doc, &window, newSpecimen);
    case 'eSpc':
        // A layered document has its own specimen dialog.
        if (doc->layered)
            return RunLayeredCommand(code, window);
        return RunSpecimenParametersDialog(*doc, &window, window.windowTitle(), newSpecimen);
    case 'MsBn': return RunSpecimenBoundsDialog(*doc, &window);
    case 'slmt': return RunSliceMethodDialog(*doc, &window);
    case 'epar': return RunScatteringFactorsDialog(*doc, &window);
    case 'edpr': ShowScatteringFactorTables(doc, &window); return false;
    // The crystal lists are titled after the document's file, as from the parameters dialog.
    case 'crds': ShowUnitCellAtoms(*doc, &window, doc->baseName); return false;
    case 'bsis': return RunBasisAtomsDialog(*doc, &window, doc->baseName);
    case 'smop': return RunSymmetryOperatorsDialog(*doc, &window, doc->baseName);
    case 'eCry': return RunCrystalStructureEditor(*doc, &window, window.windowTitle());
    case 'rstb': {
        // The table is built from the specimen and from the microscope's voltage, so both must
        // exist before the user is asked for a number.
        if (!doc->Specimen() || !doc->Microscope())
            return false;
        const float gMax = AskFloatValue("Enter the Maximum g-vector:", 2.0f, &window);
        // Exactly -9999 ends the command without a table. Any other number, zero and negative ones
        // included, is passed on as the largest g-vector.
        if (gMax == -9999.0f)
            return false;
        QString error;
        TReciprocalSpaceTable* table =
            OpenReciprocalSpaceTable(&window, *doc->Specimen(), doc->Microscope()->voltage, gMax, error);
        // No table and an empty error ends the command silently; an alert appears only when there
        // is a message to show.
        if (table)
            table->SetTitle(QStringLiteral("Reciprocal Space Data for ") + window.windowTitle());
        else if (!error.isEmpty())
            ShowAlert(error);
        return false;
    }
    case 'sran':
    case 'antb': {
        const TSpecimen* specimen = doc->Specimen();
        // Either crystal will do, but one must exist: the next statement dereferences the
        // specimen's own source crystal if it has one and the document's crystal otherwise.
        if (!specimen || (!specimen->sourceCrystal && !doc->Crystal()))
            return false;
        const TCrystal& crystal = specimen->sourceCrystal ? *specimen->sourceCrystal : *doc->Crystal();
        if (code == 'sran') {
            RunAngleSearch(&window, crystal, *specimen);
        } else {
            auto* table = new TReciprocalAngleTable(crystal, *specimen);
            table->SetTitle(QStringLiteral("Angles Between Reflections for ") + window.windowTitle());
            table->show();
        }
        return false;
    }
    case 'opdp': {
        // The record new patterns of this simulation copy; nothing is redrawn.
        TSimulation* sim = window.Simulation();
        if (!sim)
            return false;
        // The dialog is given the simulation's own pattern options, not the document, and the
        // false return keeps the command from counting as a document change.
        RunDPDialog(sim->mPatternOptions, sim->mBaseName, &window);
        return false;
    }
    case 'plcl': {
        if (!doc->Crystal())
            return false;
        auto* calculator = new THKLCalculatorWindow(*doc->Crystal());
        calculator->SetTitle(QStringLiteral("Angle - Plane Calculator for ") + window.windowTitle());
        calculator->show();
        return false;
    }
    case 'dppl': {
        TSimulation* sim = window.Simulation();
        TAmplitudeFile file;
        QString error;
        // Without a simulation nothing is read and error stays empty, which is when the fixed
        // sentence is shown in place of a reader's message.
        if (!sim || !sim->ReadBeamAmplitudes(file, error)) {
            ShowAlert(error.isEmpty() ? QStringLiteral("No beam amplitudes were stored") : error);
            return false;
        }
        // A file can be read successfully and still be empty. At least one slice and one
        // reflection are required before the series for the plots are made.
        if (file.slices < 1 || file.ReflectionCount() < 1) {
            ShowAlert(QStringLiteral("The beam-amplitude file holds no values"));
            return false;
        }
        auto* plots = new TAmplitudeWindow(MakeAmplitudeSeries(file));
        plots->SetTitle(QStringLiteral("Pendell\u00f6sung Plots - ") + sim->mBaseName);
        plots->show();
        return false;
    }
    case 'mont': RunMontageDialog(*doc, ImageSettingsOf(window.Simulation()), &window); return false;
    case 'ucel': ShowSpecimenViewingOptions(*doc, &window); return false;  // a new view, the document unchanged
    case 'eMic': return RunDocumentMicroscopeDialog(*doc, &window);
    case 'slic': RunSliceUnitCellCommand(*doc, &window); return false;  // files only, the document unchanged
    case 'sCIF': RunExportCIFCommand(*doc); return false;              // a file only
    // Display settings of the window, not of the document.
    case 'magn': RunFixedSizeImageDialog(*doc, ImageSettingsOf(window.Simulation()), &window); return false;
    default: return false;
    }
}
