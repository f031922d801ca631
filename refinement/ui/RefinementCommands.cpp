#include "refinement/ui/RefinementCommands.h"

#include <QDialog>
#include <memory>

#include "analysis/comparison/ExperimentalImages.h"
#include "app/floating/ToolWindow.h"
#include "app/window/ApplicationCommands.h"
#include "app/window/WindowRegistry.h"
#include "core/Alerts.h"
#include "core/ui/DialogRunner.h"
#include "refinement/ParameterRefinement.h"
#include "refinement/ParameterRefinementRun.h"
#include "refinement/ui/TParameterRefinementDialog.h"
#include "refinement/ui/TParameterRefinementProgressWindow.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/windows/TDisplayWindow.h"

TDisplayWindow* RefinementSimulationWindow()
{
    TDisplayWindow* only = nullptr;
    int count = 0;
    for (TWindow* w : gWindowList)
        if (auto* d = dynamic_cast<TDisplayWindow*>(w)) {
            ++count;
            if (!only)
                only = d;
        }
    // The simulation last made current counts only while its window is open.
    TDisplayWindow* window = count == 1 ? only : DisplayWindowOf(CurrentSimulation());
    return window && window->Simulation() && window->Simulation()->mSpecimen ? window : nullptr;
}

bool CanRefineParameters()
{
    const TDisplayWindow* w = RefinementSimulationWindow();
    return w && !w->IsCalculating();
}

void StartParameterRefinement()
{
    TDisplayWindow* window = RefinementSimulationWindow();
    if (!window) {
        ShowAlert("No Current Simulation\nMake sure there is an active Simulation Window");
        return;
    }
    if (window->IsCalculating())
        return;
    auto record = std::make_unique<ParameterRefinement>(*window->Simulation());
    {
        TParameterRefinementDialog dialog(record.get());
        const int answer = RunModalDialog(&dialog);
        // A tool picked for the comparison region does not outlive the dialog.
        SetCurrentTool(0);
        if (answer != QDialog::Accepted)
            return;
    }
    QString error;
    // The long starting calculations run on the window's worker.
    if (!CheckParameterRefinement(*record, ExperimentalImages().Experimental(), ExperimentalImages().Sigma(),
                                  error)) {
        ShowAlert(error);
        return;
    }
    auto* progress = new TParameterRefinementProgressWindow(record.release());
    progress->show();
    progress->Start();
}

void InstallRefinementWindows()
{
    SetApplicationCommandRule("actionRefine_Parameters", &CanRefineParameters);
    RegisterApplicationCommand("actionRefine_Parameters", [] {
        // The menu may have been opened before the window started calculating.
        if (CanRefineParameters())
            StartParameterRefinement();
    });
    // As a code sent to the application it says why it cannot run.
    RegisterApplicationCodeHandler('rfpr', &StartParameterRefinement);
}
