/*
 * Holds the installed hooks and handlers, null until set.
 */
#include "image/ImageSeams.h"

namespace {
TImageWindowHooks gHooks;
TDetachImageHandler gDetach = nullptr;
TMaskCollector gMasks = nullptr;
} // namespace

// These three are visible to other modules and are read and assigned directly, while the pointers
// above are reached only through the functions below.
TImage* gExperimentalImage = nullptr;
QString gExperimentalImageName;
TImage* gStandardDeviationImage = nullptr;

void SetImageWindowHooks(const TImageWindowHooks& hooks) { gHooks = hooks; }
const TImageWindowHooks& ImageWindowHooks() { return gHooks; }

void SetDetachImageHandler(TDetachImageHandler handler) { gDetach = handler; }

void DetachImageFromControlWindow(TImage* image)
{
    if (gDetach)
        gDetach(image);
}

void SetMaskCollector(TMaskCollector collector) { gMasks = collector; }
TMaskCollector MaskCollector() { return gMasks; }
