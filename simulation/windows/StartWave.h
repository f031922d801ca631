#pragma once
// The Alt start wave: an exit-wave run started with Alt held begins with the
// first wave of a result file the user picks instead of a plane wave.
// Interface thread only.
#include <cstdint>

class TDisplayWindow;

// Before 'clxw', or 'calc' when it will compute the exit waves, with alt:
// asks for the file ("Choose the Start Wave") and hands it to the
// simulation. False when the user cancels (the command must not run); true
// with nothing asked in every other case.
bool AskStartWave(std::uint32_t code, TDisplayWindow& window, bool alt);
