// The step after parsing for the fuzz targets: the pixel blocks a reader
// filled become the image, stack or volume the opener would show.
#include "fuzz/FuzzTargets.h"
#include "fileformats/open/ImageFromFileData.h"
#include "fileformats/open/ReadImageFileData.h"

void FuzzImageFromFile(const QString& path)
{
    TImageFileData data;
    QString error;
    if (!ReadImageFileData(path, data, error))
        return;
    DeleteOpenedImage(ImageFromFileData(data, error));
}
