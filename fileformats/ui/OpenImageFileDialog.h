#pragma once
// Open Image: the file dialog in the remembered image folder, then the
// opener of fileformats/open/OpenImageFile.h.
class TImage;

// Asks for a file ("Open Image File"), then OpenImageFile. The argument has no effect.
TImage* OpenImageFileWithDialog(int unused);
TImage* ChooseAndOpenImageFile();
