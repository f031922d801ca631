#pragma once
// Image objects from image files, and the opener the application calls with
// a path.
#include <QString>
#include <memory>

class TImage;
struct TImageFileContents;

// An image of the file's first frame with its calibration, name and file;
// null with a message when the pixels cannot be taken over.
std::unique_ptr<TImage> ImageFromFileContents(const TImageFileContents& contents, QString& error);
// Reads the file into a new image; null with a message on failure.
std::unique_ptr<TImage> ReadImageFromFile(const QString& path, QString& error);
// Reads and shows the image in a window of its own. A file that cannot be
// read shows one alert naming the file and opens nothing.
bool OpenImageFile(const QString& path);
