/*
 * Registers a handler that opens a new quantification window for the image it is given.
 */
#include "diffraction/ui/QuantifyDiffractionWindows.h"

#include "diffraction/ui/TQuantifyDiffractionPatternWindow.h"
#include "imagewindow/PatternQuantifier.h"

void InstallQuantifyDiffractionWindows()
{
    // The window deletes itself when closed.
    SetPatternQuantifier([](const TImage& image) { new TQuantifyDiffractionPatternWindow(image); });
}
