#pragma once
// Writing one image in the save formats (1 ASCII, 2 raw floats, 3 8-bit TIFF,
// 4 16-bit TIFF, 5 floating-point TIFF, 6 scaled 16-bit raw, 7 MRC, 8 EBN).
// Every writer works on a copy of the pixels (the image keeps its values),
// writes through a save file (nothing replaces the old file unless every
// byte was written), clamps values written as integers and reports a
// failure with an alert naming the file. The image takes the new path only
// after a successful write.
#include <QString>

class TImage;

bool IsKnownSaveFormat(int format);
// The save format a file name's suffix implies (txt/asc 1, bin/raw 2,
// tif/tiff 5, mrc 7); 0 when the suffix says nothing.
int FileTypeOfSuffix(const QString& path);

// TImage::WriteFile: questions before display scaling (title "Scale");
// stack and section images write their whole stack or volume for format 7.
bool WriteImageFile(TImage& image, const QString& path, int format, bool adopt);
// Writes the file as WriteImageFile does, leaving the image's path, name and
// flags alone.
bool WriteImageFormatOnly(TImage& image, const QString& path, int format);
// Writes the image back to its own file in its own format (no file: false
// and a message; the Save command asks for one first, fileformats/ui/SaveImageAs.h).
bool SaveImageToItsFile(TImage& image);
// TImage::SaveInFormat.
bool SaveImageInFormat(TImage& image, const QString& path, int pixelDataType, bool swapBytes, int kind);
// TImage::SaveAsMRC: ".mrc" is appended when the path lacks it.
bool SaveImageAsMRC(TImage& image, const QString& path);

// Puts the writers behind the image's file calls (Save As and the
// simulation output writer included).
void InstallImageFileWriters();
