#pragma once
// How complex exit waves are turned into shown images: an optional band limit and
// the phase range. Process-wide, not saved; interface thread only. Refreshing a
// simulation sets the limit to its g-max and clears the flag.
struct TExitWaveOutputSettings {
    bool bandLimited = false;
    float bandLimit = 0.0f;          // 1/A, highest spatial frequency kept
    bool phaseZeroToTwoPi = false;   // false: -pi ... +pi
};

TExitWaveOutputSettings& ExitWaveOutputSettings();
// A simulation of g-max gMax became current: limit = gMax, flag off.
void ResetExitWaveOutputSettings(float gMax);
