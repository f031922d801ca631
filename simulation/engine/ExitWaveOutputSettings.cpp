/*
 * Keeps one process-wide record, built on first use; a reset leaves its phase range as it was.
 */
#include "simulation/engine/ExitWaveOutputSettings.h"

TExitWaveOutputSettings& ExitWaveOutputSettings()
{
    static TExitWaveOutputSettings settings;
    return settings;
}

void ResetExitWaveOutputSettings(float gMax)
{
    ExitWaveOutputSettings().bandLimit = gMax;
    ExitWaveOutputSettings().bandLimited = false;
}
