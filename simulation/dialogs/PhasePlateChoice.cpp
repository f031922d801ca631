/*
 * Lets a list switch a phase plate between active and inactive, and runs the microscope dialog on
 * a private copy so that the caller's plate is replaced only after an accepted edit.
 */
#include "simulation/dialogs/PhasePlateChoice.h"

#include <QComboBox>
#include <QSignalBlocker>

#include "crystal/model/TCrystal.h"
#include "microscope/TMicroscope.h"
#include "simulation/engine/TSpecimen.h"
#include "simulation/dialogs/SimulationDialogSeams.h"

void ShowPhasePlateChoice(QComboBox* list, const TPhasePlate* plate)
{
    if (!list)
        return;
    const QSignalBlocker quiet(list);
    list->setItemText(0, plate ? QStringLiteral("Defined") : QStringLiteral("None"));
    // An inactive plate selects item 1, an active one item 2 and no plate item 0.
    list->setCurrentIndex(plate ? (plate->active ? 2 : 1) : 0);
}

bool ChoosePhasePlateState(TPhasePlate* plate, int index)
{
    if (!plate)
        return false;
    const bool active = index == 2;
    if (active == plate->active)
        return false;
    plate->active = active;
    return true;
}

bool EditPhasePlateCopy(const TMicroscope& microscope, const TSpecimen* specimen, std::unique_ptr<TPhasePlate>& plate,
                        QWidget* parent)
{
    const TMicroscopeDialogRunner runner = MicroscopeDialogRunner();
    if (!runner)
        return false;
    // The microscope dialog edits a copy; only its phase plate is taken over.
    TMicroscope copy(microscope);
    // The editor must start from the caller's plate, which can differ from the one the microscope
    // holds; without a plate the copy has none either.
    copy.phasePlate = plate ? std::make_unique<TPhasePlate>(*plate) : nullptr;
    TCellGeometry cell;
    if (specimen)
        CrystalCellGeometry(*specimen, cell);
    if (!runner(copy, specimen ? &cell : nullptr, parent))
        return false;
    plate = copy.phasePlate ? std::make_unique<TPhasePlate>(*copy.phasePlate) : nullptr;
    return true;
}
