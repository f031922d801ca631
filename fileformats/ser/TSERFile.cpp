#include "fileformats/ser/TSERFile.h"

#include "fileformats/open/ImageFromFileData.h"
#include "fileformats/open/OpenImageFile.h"
#include "fileformats/ser/SERFile.h"

TSERFile::TSERFile(const QString& path) : TImageFileReaderObject(path)
{
    TImageFileData data;
    QString error;
    if (!ReadSERFile(path, data, error)) {
        ReportOpenFailure(path, error);
        return;
    }
    if (data.filePath.isEmpty())
        data.filePath = path;
    TImage* image = ImageFromFileData(data, error, "Reading SER file");
    if (!image) {
        ReportOpenFailure(path, error);
        return;
    }
    Keep(image);
}
