/*
 * Asks for a file name and hands the specimen to the structure writer. A missing simulation or a
 * cancelled or empty name returns false silently, while a failed write first shows the writer's
 * message.
 */
#include "simulation/dialogs/SpecimenUnitCellExport.h"

#include <QString>

#include "core/Alerts.h"
#include "core/ui/SaveFileDialog.h"
#include "simulation/engine/SpecimenStructureFiles.h"
#include "simulation/engine/TSimulationDocument.h"

bool ExportSpecimenUnitCell(const TSimulationDocument& doc, const TSpecimen& specimen)
{
    const TSimulation* sim = doc.Simulation();
    if (!sim)
        return false;
    QString path;
    if (!AskSaveStructureFileName("Save structure file as:", "untitled.at", &path) || path.isEmpty())
        return false;
    QString error;
    if (!WriteSpecimenUnitCell(specimen, *sim, path, error)) {
        ShowAlert(error);
        return false;
    }
    return true;
}
