/*
 * Forwards the image's writing methods to a table of function pointers, passing the image itself
 * as the first argument.
 */
#include "image/ImageFileSeams.h"

#include "core/Alerts.h"
#include "image/TImage.h"

namespace {
TImageFileWriters gWriters;

// Returns false so that callers of the writing methods see a missing writer as a failed write.
bool NotInstalled()
{
    ShowAlert("Images cannot be written: the file writers are not installed");
    return false;
}
} // namespace

// The table is copied whole, so a writer left null in the argument is uninstalled even if it was
// set before.
void SetImageFileWriters(const TImageFileWriters& writers) { gWriters = writers; }
const TImageFileWriters& ImageFileWriters() { return gWriters; }

bool TImage::WriteFile(const QString& path, int format, bool adopt)
{
    // Each method tests only its own pointer, so a partly filled table still serves the methods it
    // covers.
    return gWriters.writeFile ? gWriters.writeFile(*this, path, format, adopt) : NotInstalled();
}

bool TImage::Save() { return gWriters.save ? gWriters.save(*this) : NotInstalled(); }

bool TImage::SaveAs() { return gWriters.saveAs ? gWriters.saveAs(*this) : NotInstalled(); }

bool TImage::SaveInFormat(const QString& path, int pixelDataType, bool swapBytes, int kind)
{
    return gWriters.saveInFormat ? gWriters.saveInFormat(*this, path, pixelDataType, swapBytes, kind) : NotInstalled();
}

bool TImage::SaveAsMRC(const QString& path)
{
    return gWriters.saveAsMRC ? gWriters.saveAsMRC(*this, path) : NotInstalled();
}

bool TImage::WriteSimulationOutput(const QString& path, int format)
{
    return gWriters.writeSimulationOutput ? gWriters.writeSimulationOutput(*this, path, format) : NotInstalled();
}
