#include "simulation/windows/SimulationWindows.h"

#include "app/window/ApplicationCommands.h"
#include "app/window/DocumentOpeners.h"
#include "core/Alerts.h"
#include "core/ui/SaveFileDialog.h"
#include "microscope/ui/MicroscopeWindows.h"
#include "simulation/dialogs/SimulationDialogs.h"
#include "simulation/engine/TSimulationDocument.h"
#include "simulation/windows/DisplayLiveControl.h"
#include "simulation/windows/LayeredCommands.h"
#include "simulation/windows/SimulationResultOpener.h"
#include "simulation/windows/TDisplayWindow.h"
#include "simulation/windows/TSimulationControlWindow.h"

namespace SimulationWindowsInstall {
TDisplayWindow* WindowForNewDocument()
{
    TDisplayWindow* front = FrontDisplayWindow();
    if (front && !front->Document() && !front->IsCalculating())
        return front;
    return new TDisplayWindow;
}

bool Bind(std::unique_ptr<TSimulationDocument> doc)
{
    TDisplayWindow* window = WindowForNewDocument();
    window->show();
    window->raise();
    window->SetDocument(std::move(doc));
    return true;
}
} // namespace SimulationWindowsInstall

bool OpenSimulationDocument(const QString& path, QString& error)
{
    std::unique_ptr<TSimulationDocument> doc = TSimulationDocument::Open(path, error);
    if (!doc)
        return false;
    return SimulationWindowsInstall::Bind(std::move(doc));
}

bool NewSimulationDocument(const QString& path, QString& error)
{
    std::unique_ptr<TSimulationDocument> doc = TSimulationDocument::New(path, error);
    if (!doc)
        return false;
    return SimulationWindowsInstall::Bind(std::move(doc));
}

void InstallSimulationWindows()
{
    InstallDisplayLiveControl();
    InstallLayeredCommands();
    RegisterStructureFileOpener([](const QString& path) {
        QString error;
        if (OpenSimulationDocument(path, error))
            return true;
        ShowAlert(error);
        return false;
    });
    RegisterSimulationResultOpener(&OpenSimulationResultFile);
    RegisterApplicationCommand("actionNew_Normal_Structure", [] {
        QString path;
        if (!AskSaveStructureFileName("Save the new structure file as:", "untitled.at", &path) || path.isEmpty())
            return;
        QString error;
        if (!NewSimulationDocument(path, error))
            ShowAlert(error);
    });
    // From any window: the tables of the front simulation's choice, else both for all elements.
    RegisterApplicationCommand("actionEdit_Scattering_Factors", [] {
        TDisplayWindow* front = FrontDisplayWindow();
        ShowScatteringFactorTables(front ? front->Document() : nullptr, front);
    });
}

TDisplayWindow* ShowStartupDisplayWindow() { return new TDisplayWindow; }

QWidget* CreateSimulationControlWindow() { return new TSimulationControlWindow(nullptr); }
