#include "simulation/windows/DocumentMicroscopeEdit.h"

#include <QDialog>

#include "core/ui/DialogRunner.h"
#include "crystal/model/CellGeometry.h"
#include "microscope/TMicroscope.h"
#include "microscope/ui/TEditMicroscopeDialog.h"
#include "simulation/dialogs/DocumentChanges.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/engine/TSimulationDocument.h"
#include "simulation/engine/TSpecimen.h"
#include "simulation/stemcbed/TSTEMParameters.h"

bool RunDocumentMicroscopeDialog(TSimulationDocument& doc, QWidget* parent)
{
    TMicroscope* microscope = doc.Microscope();
    TSimulation* sim = doc.Simulation();
    if (!microscope || !sim)
        return false;
    // The dialog works on a copy: Cancel must not leave half-typed values (or
    // the good ones typed before a refused one) in the simulation.
    TMicroscope copy(*microscope);
    int strongBeam = sim->mStrongCentralBeam ? 1 : 0;
    TCellGeometry cell;
    TMicroscopeDialogContext context;
    if (TSpecimen* specimen = doc.Specimen()) {
        CrystalCellGeometry(*specimen, cell);
        context.cell = &cell;
        context.gMax = specimen->gMax;
    }
    context.strongCentralBeam = &strongBeam;
    TEditMicroscopeDialog dialog(copy, context, parent);
    if (RunModalDialog(&dialog) != QDialog::Accepted || !dialog.Edited())
        return false;
    // The wavelength and interaction constant follow the voltage into the multislice.
    const bool newWave = copy.voltage != microscope->voltage;
    *microscope = copy;
    // Assignment resets the loose phase-plate values; the edit keeps what the
    // structure file gave (or what the plate editor left).
    microscope->phaseShift = copy.phaseShift;
    microscope->phasePlateInnerRadius = copy.phasePlateInnerRadius;
    microscope->phasePlateOuterRadius = copy.phasePlateOuterRadius;
    // A scan runs with the lens of its own settings and hands it back to the
    // document afterwards: it must not carry the old lens over this edit.
    if (sim->mSTEMParameters)
        sim->mSTEMParameters->microscope = *microscope;
    sim->mStrongCentralBeam = strongBeam != 0;
    RefreshSimulationParameters(*sim);
    // A new name (or centre tilts alone) keeps the results.
    if (dialog.Changed())
        Invalidate(doc, newWave ? TInvalidation::kExitWaves : TInvalidation::kImages);
    return true;
}
