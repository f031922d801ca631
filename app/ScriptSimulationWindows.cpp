/*
 * Connects the script interpreter's simulation hooks to the real windows by filling one
 * TScriptSimulationSeams with lambdas and handing it over. Hooks that receive a plain document
 * pointer look up its window in gWindowList on every call, so no separate table has to be kept in
 * step, and they answer false when no window shows that document. New documents and crystals
 * arrive as unique_ptr and are passed on to a newly made window.
 */
#include "app/ScriptSimulationWindows.h"

#include "app/QuorelApplication.h"
#include "app/window/WindowRegistry.h"
#include "crystal/model/TCrystal.h"
#include "crystal/ui/OpenStructureFileForDisplay.h"
#include "crystal/ui/TCrystalWindow.h"
#include "script/interpreter/ScriptSimulationSeams.h"
#include "simulation/engine/TSimulationDocument.h"
#include "simulation/windows/TDisplayWindow.h"
#include "simulation/windows/TSimulationControlWindow.h"

namespace ScriptSimulationWindowsLookup {

// Display windows in the order they were made.
QList<TDisplayWindow*> DisplayWindows()
{
    QList<TDisplayWindow*> windows;
    // The Kind() test is what makes the static_cast valid: only a TDisplayWindow may report kKind.
    for (TWindow* w : gWindowList)
        if (w && w->Kind() == TDisplayWindow::kKind)
            windows << static_cast<TDisplayWindow*>(w);
    return windows;
}

// Compares pointers, not contents, and returns the first window that holds this very document.
TDisplayWindow* WindowOfDocument(const TSimulationDocument* document)
{
    for (TDisplayWindow* w : DisplayWindows())
        if (w->Document() == document)
            return w;
    return nullptr;
}

void ShowCrystalWindow(TCrystal* crystal)
{
    auto* window = new TCrystalWindow(crystal);
    window->show();
    window->raise();
}

} // namespace ScriptSimulationWindowsLookup

void InstallScriptSimulationWindows()
{
    using namespace ScriptSimulationWindowsLookup;
    TScriptSimulationSeams seams;
    seams.raiseDocumentWindow = [](TSimulationDocument* document) {
        TDisplayWindow* window = WindowOfDocument(document);
        if (!window)
            return false;
        window->show();
        window->raise();
        window->activateWindow();
        return true;
    };
    seams.showDocument = [](std::unique_ptr<TSimulationDocument> document) {
        auto* window = new TDisplayWindow();
        // The document is set before show(), so the window already has it when it first appears.
        window->SetDocument(std::move(document));
        window->show();
        window->raise();
        window->update();
        return true;
    };
    seams.showSpecimen = [](TSimulationDocument* document) {
        TDisplayWindow* window = WindowOfDocument(document);
        if (!window)
            return false;
        window->ShowSpecimenCell();
        return true;
    };
    // True means that a window was found and asked to close; the result of close() is not passed
    // on.
    seams.closeDocumentWindow = [](TSimulationDocument* document) {
        TDisplayWindow* window = WindowOfDocument(document);
        if (!window)
            return false;
        window->close();
        return true;
    };
    seams.currentSimulation = [] { return CurrentSimulation(); };
    seams.setCurrentSimulation = [](TSimulation* simulation) { SetCurrentSimulation(simulation); };
    // The whole title must match, ignoring case: "test a" finds "Test A" but not "Test A 2".
    // Windows without a simulation are skipped, and among equal titles the first in the registry
    // wins.
    seams.findSimulationByTitle = [](const QString& title) -> TSimulation* {
        for (TDisplayWindow* w : DisplayWindows())
            if (w->Simulation() && w->windowTitle().compare(title, Qt::CaseInsensitive) == 0)
                return w->Simulation();
        return nullptr;
    };
    seams.sendCommand = [](int code) { return SendCommandToApplication(code); };
    // release() ends the unique_ptr's ownership here; from then on the crystal is held only
    // through the raw pointer given to TCrystalWindow.
    seams.showCrystal = [](std::unique_ptr<TCrystal> crystal) { ShowCrystalWindow(crystal.release()); };
    seams.openCrystalWithDialog = [] {
        // A null result, with no crystal to show, opens no window.
        if (TCrystal* crystal = OpenStructureFileForDisplay())
            ShowCrystalWindow(crystal);
    };
    seams.paletteShowsPotentials = [] { return SimulationControlShowsPotentials(); };
    SetScriptSimulationSeams(std::move(seams));
}
