/*
 * Holds one replaceable callback for each kind of document; registering moves the new callback in,
 * and an empty one clears the slot.
 */
#include "app/window/DocumentOpeners.h"

TPathOpener gImageOpener, gStructureOpener, gResultOpener, gScriptOpener;

void RegisterImageFileOpener(TPathOpener o) { gImageOpener = std::move(o); }
void RegisterStructureFileOpener(TPathOpener o) { gStructureOpener = std::move(o); }
void RegisterSimulationResultOpener(TPathOpener o) { gResultOpener = std::move(o); }
void RegisterScriptFileOpener(TPathOpener o) { gScriptOpener = std::move(o); }
