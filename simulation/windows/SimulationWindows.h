#pragma once
// What the program's start installs from the simulation windows: the openers
// of structure files (a display window per document) and of result files (as
// images), New Simulation, the empty display window of the start and the
// output control palette.
#include <QString>

class QWidget;
class TDisplayWindow;

// Registers the openers and the application commands. Called once by main.
void InstallSimulationWindows();
// The empty display window the program starts with (the front display window).
TDisplayWindow* ShowStartupDisplayWindow();
// The output control palette ("Display"), shown under the tool palette.
QWidget* CreateSimulationControlWindow();

// Opens the structure file in a display window: the front display window
// when it holds no document yet, else a new one. False with a message.
bool OpenSimulationDocument(const QString& path, QString& error);
// A new default document written to path, in a display window.
bool NewSimulationDocument(const QString& path, QString& error);
// Asks where a new simulation file goes: "New Simulation File" proposing
// untitled.at, or for a layered one "New Layered Simulation File" proposing
// untitled.lay, in the folder of the last structure file. False when cancelled.
bool AskNewSimulationFile(bool layered, QString* path);
