#pragma once
// The display window's variant calculations ('phni', 'ichi', ...): the
// dialog that asks for their options before the worker starts, and the
// windows that show their results afterwards. Interface thread only.
#include <cstdint>

class TDisplayWindow;

// Codes whose dialog and result display are built.
bool VariantCommandAvailable(std::uint32_t code);
// Connects the Calculate menu's variant items to the window's command.
void ConnectVariantCommands(TDisplayWindow& window);
// Asks for the options (alt: the Alt key was held as the command started).
// True when the calculation should start on the worker.
bool PrepareVariantCommand(std::uint32_t code, TDisplayWindow& window, bool alt);
// Shows what the finished calculation left in the simulation's variant record.
void ShowVariantResults(TDisplayWindow& window, std::uint32_t code);
