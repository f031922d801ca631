#pragma once
// A result file of a simulation (".pout", ".mout", ".iout") as pictures: one
// item as an image, several as a stack, calibrated from the header's cell.
// Opened from the Open Image command, and the layer potentials of a layered
// document shown when it is bound to its window.
#include <QString>
#include <memory>

class TImage;

// Shows the file; false when nothing was shown (the user has been told why).
// A file without a result header is opened as an ordinary image file.
bool OpenSimulationResultFile(const QString& path);

// The file as a new image, not modified: one item as a calibrated image,
// several as the first image of a stack that the returned image owns; a file
// without a result header through the image readers. Null when it cannot be
// read; `error` then says "Failed to read the file ..." for a result file
// whose items could not be read, and stays empty otherwise.
std::unique_ptr<TImage> OpenResultFileAsImage(const QString& path, QString& error);
