#pragma once
// Opening image files by the letters of their suffix. The openers only build
// objects: the caller shows the result and owns it (for a stack image the
// stack behind it, for a section image its volume; DeleteOpenedImage frees
// either). Every opener reports its own failure, naming the file and the
// reason, and then returns null.
#include <QString>
#include <functional>

class TImage;

TImage* OpenImageFile(const QString& path);

TImage* OpenRawFile(const QString& path);   // OpenRawFile.cpp: asks for the import settings
TImage* OpenTIFFFile(const QString& path);
TImage* OpenDM3File(const QString& path);
TImage* OpenDM4File(const QString& path);
TImage* OpenEBNFile(const QString& path);
TImage* OpenMRCFile(const QString& path);   // mrc/OpenMRCFile.cpp: stack or volume choice
TImage* OpenSERFile(const QString& path);
// Checks that the file opens as HDF5 and hands it to the inspector; always null.
TImage* OpenHDFFile(const QString& path);

// The HDF5 inspector window registers itself here.
using THDFInspectorOpener = std::function<void(const QString& path)>;
void SetHDFInspectorOpener(THDFInspectorOpener opener);

// Shows a reader's failure; the file's name is added when the text lacks it.
void ReportOpenFailure(const QString& path, const QString& error);

// Remembers the folder of an opened file under "images/opendirectory" and as
// the default image folder.
void RememberImageFolder(const QString& path);
