/*
 * Runs the interface side of a CBED calculation, before and after the worker. PrepareCBEDCommand
 * checks the crystal and lets the dialog edit a working copy of the parameters held in the
 * simulation; ShowCBEDResults later takes the result out of the same simulation and hands its
 * pattern to a new image window.
 */
#include "simulation/windows/CBEDCommands.h"

#include <memory>

#include <QAction>
#include <QFileInfo>

#include "core/Alerts.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "simulation/dialogs/CBEDParameterDialog.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/engine/TSpecimen.h"
#include "simulation/stemcbed/TCBEDSimulation.h"
#include "simulation/windows/TDisplayWindow.h"

void ConnectCBEDCommand(TDisplayWindow& window)
{
    // The window is also the connection's context object, so the connection ends with it and the
    // captured reference is not used afterwards.
    if (QAction* a = window.FindAction("actionCalculate_CBED_Pattern"))
        QObject::connect(a, &QAction::triggered, &window, [&window] { window.handleCommand(int('cbed')); });
}

bool PrepareCBEDCommand(TDisplayWindow& window)
{
    TSimulation* sim = window.Simulation();
    if (!sim)
        return false;
    TCBEDCrystal crystal;
    QString error;
    if (!CBEDCrystalOf(*sim, crystal, error)) {
        ShowAlert(error);
        return false;
    }
    // Every command starts from the simulation's own record, or from new defaults.
    sim->mCBEDCommandParameters = std::make_shared<TCBEDParameters>(
        sim->mCBEDParameters ? *sim->mCBEDParameters : NewCBEDParameters(*sim));
    // Created once and then kept, so the beam selection carries over from one command to the next,
    // unlike the parameters copied afresh above.
    if (!sim->mCBEDSelectedBeams)
        sim->mCBEDSelectedBeams = std::make_shared<std::vector<TCBEDBeam>>();
    const QString title = QStringLiteral("CBED Simulation Parameters");
    return RunCBEDParameterDialog(*sim->mCBEDCommandParameters, *sim->mSpecimen->sourceCrystal,
                                  *sim->mCBEDSelectedBeams, title, &window);
}

void ShowCBEDResults(TDisplayWindow& window)
{
    TSimulation* sim = window.Simulation();
    if (!sim || !sim->mCBEDResult)
        return;
    // Moving the pointer out empties the simulation's slot, even when the pattern proves empty
    // below; a second call then returns early.
    const std::shared_ptr<TCBEDResult> result = std::move(sim->mCBEDResult);
    const TCBEDPattern& p = result->pattern;
    if (p.width <= 0 || p.height <= 0) {
        ShowAlert(QStringLiteral("The area to include in the image holds no pixel"));
        return;
    }
    TArray array(p.width, p.height, TArray::kReal, p.pixels.data());
    auto image = std::make_unique<TImage>(array, 90.0f);
    image->SetName(result->name);
    image->Display();
    image.release(); // its window owns it now
}
