#pragma once
// The simulations a script works on and what the window layer does for them.
//
// A document a script opens stays with the script (the variable only borrows
// its simulation) until a display window takes it; when the run ends, every
// document no window took is freed and the current simulation forgotten if it
// was one of theirs. Display windows are reached through the hooks below,
// which the window layer installs; headless every hook is empty and the
// script keeps its own current simulation. Interface thread only.
#include <QString>
#include <functional>
#include <memory>

class TCrystal;
class TSimulation;
class TSimulationDocument;

struct TScriptSimulationSeams {
    // Raises the display window that shows the document; false when none does.
    std::function<bool(TSimulationDocument* document)> raiseDocumentWindow;
    // A new display window that owns the document, shown and raised.
    std::function<bool(std::unique_ptr<TSimulationDocument> document)> showDocument;
    // The display window of the document shows a new copy of its specimen;
    // false when no window shows the document.
    std::function<bool(TSimulationDocument* document)> showSpecimen;
    // Closes the display window of the document (the window frees it); false when none shows it.
    std::function<bool(TSimulationDocument* document)> closeDocumentWindow;
    std::function<TSimulation*()> currentSimulation;
    std::function<void(TSimulation* simulation)> setCurrentSimulation;
    // The simulation of the first display window whose title equals the text
    // (letter case ignored), or null.
    std::function<TSimulation*(const QString& title)> findSimulationByTitle;
    // Hands a four-character command to the application's command chain.
    std::function<bool(int code)> sendCommand;
    // A crystal window for the crystal (the window owns it).
    std::function<void(std::unique_ptr<TCrystal> crystal)> showCrystal;
    // Asks for a structure file and shows its crystal.
    std::function<void()> openCrystalWithDialog;
    // True while the simulation control palette's output is the projected
    // potential: a pattern made then holds structure factors, not intensities.
    std::function<bool()> paletteShowsPotentials;
};

void SetScriptSimulationSeams(TScriptSimulationSeams seams);
const TScriptSimulationSeams& ScriptSimulationSeams();

// ---- documents opened by the script ----
// Keeps the document for the run; returns it.
TSimulationDocument* KeepScriptSimulationDocument(std::unique_ptr<TSimulationDocument> document);
// Shows the simulation's document in its one display window: raised when a
// window shows it, else handed to a new window. False when there is no
// window layer or the simulation has no document.
bool DisplayScriptSimulation(TSimulation& simulation);
// Closes the simulation's document: its window when one shows it, else the
// document itself when the script keeps it. The current simulation is
// forgotten in every case.
void CloseScriptSimulation(TSimulation& simulation);
// Frees the documents no window took (at the end of a run).
void ReleaseScriptSimulationDocuments();

// ---- the current simulation ----
TSimulation* CurrentScriptSimulation();
void SetCurrentScriptSimulation(TSimulation* simulation);
