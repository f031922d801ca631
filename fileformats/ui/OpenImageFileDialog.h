#pragma once
// Open Image: the file dialog in the remembered image folder, then the
// opener of fileformats/open/OpenImageFile.h.
#include <QString>

class TImage;

// The open-file dialog for one existing image file, with the application's
// file-dialog flag set while it is shown; empty on Cancel.
QString AskImageFileName(const QString& title, const QString& folder, const QString& filter);

// The first file of a numbered image series ("Open Image File"): the dialog
// opens in `folder`, or in the folder of the last image chosen when it is
// empty; a chosen file's folder is remembered. Empty on Cancel.
QString AskSeriesFirstFile(const QString& folder, const QString& filter);

// Asks for a file ("Open Image File"), then OpenImageFile. The argument has no effect.
TImage* OpenImageFileWithDialog(int unused);
TImage* ChooseAndOpenImageFile();
