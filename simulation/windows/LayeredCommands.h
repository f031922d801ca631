#pragma once
// The display window's commands of a layered document: define the layers
// ('dfpg'), their stacking ('stpg') and the layered parameters dialog
// ('parm', reached through the Parameters item) and the layered specimen
// dialog ('eSpc', the Specimen item). Interface thread only.
#include <cstdint>

#include <QString>

class TDisplayWindow;

bool LayeredCommandAvailable(std::uint32_t code);
// Connects the Commands menu's layer items to the window's command.
void ConnectLayeredCommands(TDisplayWindow& window);
// Runs the command's dialog on the window's document; true when it changed the document.
bool RunLayeredCommand(std::uint32_t code, TDisplayWindow& window);

// A new layered document without layers, written to path (suffix ".lay"),
// in a display window. False with a message.
bool NewLayeredSimulationDocument(const QString& path, QString& error);
// Registers File > New Layered Structure. Called by InstallSimulationWindows.
void InstallLayeredCommands();
