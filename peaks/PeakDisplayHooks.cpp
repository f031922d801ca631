/*
 * Holds the one hook table, replaced whole by each set call; references handed out earlier then
 * show the new hooks.
 */
#include "peaks/PeakDisplayHooks.h"

namespace {
TPeakDisplayHooks gPeakDisplayHooks;
}

void SetPeakDisplayHooks(const TPeakDisplayHooks& hooks)
{
    gPeakDisplayHooks = hooks;
}

const TPeakDisplayHooks& PeakDisplayHooks()
{
    return gPeakDisplayHooks;
}

std::uint32_t PeakWindowKind(TObjectHost* window)
{
    return window && gPeakDisplayHooks.windowKind ? gPeakDisplayHooks.windowKind(window) : 0;
}
