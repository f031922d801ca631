#pragma once
// The display window's commands that open dialogs and windows of other
// layers (simulation dialogs, microscope windows). Only those whose dialog
// exists are offered; the others keep their menu items disabled.
#include <cstdint>

class TDisplayWindow;

// Whether the code's dialog or window can be opened by this program.
bool SimulationCommandAvailable(std::uint32_t code);
// Opens it for the window's document; true when the document changed.
// newSpecimen tells whether a copy of the new specimen is to be placed: after
// the structure, specimen, bounds, slice-method, basis and operator edits, and
// after the parameters dialog when it made the specimen anew.
bool RunSimulationDialogCommand(std::uint32_t code, TDisplayWindow& window, bool* newSpecimen = nullptr);
