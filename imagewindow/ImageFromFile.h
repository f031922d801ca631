#pragma once
// The application's image-file opener: open by suffix, then show the result
// in a window of its own (a stack shows its current image).
#include "fileformats/open/OpenImageFile.h"

#include <QString>
#include <memory>

class TImage;

// The first image of the file with its calibration, name and file, without
// any alert (headless callers); null with the reason in `error`.
std::unique_ptr<TImage> ReadImageFromFile(const QString& path, QString& error);
// Opens and shows the file; false when nothing was opened (the opener has
// told the user why).
bool OpenAndDisplayImageFile(const QString& path);
// Registers the opener with the application and installs the file writers.
void InstallImageFileOpener();
