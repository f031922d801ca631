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

bool RunDocumentMicroscopeDialog(TSimulationDocument& doc, QWidget* parent)
{
    TMicroscope* microscope = doc.Microscope();
    TSimulation* sim = doc.Simulation();
    if (!microscope || !sim)
        return false;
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
    if (RunModalDialog(&dialog) != QDialog::Accepted || !dialog.Changed())
        return false;
    // The wavelength and interaction constant follow the voltage into the multislice.
    const bool newWave = copy.voltage != microscope->voltage;
    *microscope = copy;
    sim->mStrongCentralBeam = strongBeam != 0;
    RefreshSimulationParameters(*sim);
    Invalidate(doc, newWave ? TInvalidation::kExitWaves : TInvalidation::kImages);
    return true;
}
