#include "refinement/ui/StructureRefinementCommand.h"

#include <QEventLoop>
#include <QPointer>

#include <memory>

#include "analysis/comparison/ExperimentalImages.h"
#include "app/floating/ToolWindow.h"
#include "app/window/ApplicationCommands.h"
#include "core/Alerts.h"
#include "core/ui/DialogRunner.h"
#include "core/ui/SaveFileDialog.h"
#include "refinement/StructureRefinement.h"
#include "refinement/StructureRefinementRun.h"
#include "refinement/ui/RefinementCommands.h"
#include "refinement/ui/StructureRefinementDialog.h"
#include "refinement/ui/StructureRefinementProgressWindow.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/windows/TDisplayWindow.h"

namespace structure_refinement_command {

// The current simulation, as for Refine Parameters, while its window is idle.
TDisplayWindow* RefinableWindow()
{
    TDisplayWindow* w = RefinementSimulationWindow();
    return w && !w->IsCalculating() ? w : nullptr;
}

// A run asked for with its progress window (a script's run(1)): the window
// shows it with Stop while the caller waits, its engine staying the caller's.
bool RunInProgressWindow(StructureRefinement& engine)
{
    const QString title = QStringLiteral("Structure Refinement - ") + engine.BaseName();
    QPointer<TStructureRefinementProgressWindow> window = new TStructureRefinementProgressWindow(engine, title);
    window->show();
    window->raise();
    if (!window->Start()) {
        ShowAlert(window->Failure());
        window->close();
        return false;
    }
    QEventLoop loop;
    window->fOnFinished = [&loop] { loop.quit(); };
    loop.exec();
    if (!window)
        return false;
    window->fOnFinished = nullptr;
    return window->Succeeded();
}

} // namespace structure_refinement_command

bool CanStartStructureRefinement()
{
    return HasExperimentalImage() && structure_refinement_command::RefinableWindow();
}

void StartStructureRefinement()
{
    TDisplayWindow* window = structure_refinement_command::RefinableWindow();
    if (!window) {
        ShowAlert("No Current Simulation\nMake sure there is an active Simulation Window");
        return;
    }
    // Said before the settings are asked for: the run would refuse them.
    if (!HasExperimentalImage()) {
        ShowAlert("You haven't loaded an experimental image");
        return;
    }
    auto engine = std::make_unique<StructureRefinement>(*window->Simulation());
    TStructureRefinementDialog dialog(*engine, window);
    const int answer = RunModalDialog(&dialog);
    // A tool picked for the comparison area does not outlive the settings.
    SetCurrentTool(0);
    if (answer != QDialog::Accepted)
        return;
    // A list fixed in "Comparison Area / Active Atoms..." keeps its per-atom choices.
    if (engine->mRefinementList.numGroups == 0 && engine->BuildGroupsOfActiveAtoms() == 0) {
        ShowAlert("There are no atoms to refine");
        return;
    }
    const QString title = QStringLiteral("Structure Refinement - ") + engine->BaseName();
    auto* progress = new TStructureRefinementProgressWindow(std::move(engine), title);
    progress->fOpenRefinedStructureAtEnd = true;
    progress->show();
    progress->raise();
    if (!progress->Start()) {
        ShowAlert(progress->Failure());
        progress->close();
    }
}

void InstallStructureRefinementCommand()
{
    // The rule is checked again: the menu may have been opened before the window closed.
    SetStructureRefinementWindowSeam(&structure_refinement_command::RunInProgressWindow);
    SetStructureSaveQuestion([](const QString& proposed, QString* path) {
        return AskSaveStructureFileName("Save structure file as:", proposed.toUtf8().constData(), path);
    });
    RegisterApplicationCommand("actionRefine_Structure", [] {
        if (CanStartStructureRefinement())
            StartStructureRefinement();
    });
    // As a code sent to the application it says why it cannot run.
    RegisterApplicationCodeHandler('rfst', &StartStructureRefinement);
}
