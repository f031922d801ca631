#pragma once
#include <QString>
#include <functional>

// Seams the document layers plug into. Each opener reads and shows the file
// and answers whether it did; the application keeps folders and recent lists.
using TPathOpener = std::function<bool(const QString& path)>;
void RegisterImageFileOpener(TPathOpener opener);           // OpenImageFile + display
void RegisterStructureFileOpener(TPathOpener opener);       // document + display window
void RegisterSimulationResultOpener(TPathOpener opener);    // ".pout", ".mout", ".iout"
void RegisterScriptFileOpener(TPathOpener opener);

extern TPathOpener gImageOpener, gStructureOpener, gResultOpener, gScriptOpener;
