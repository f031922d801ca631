/*
 * Loads a series while the object is constructed: ReadSERFile fills the data, ImageFromFileData
 * turns it into an image and Keep receives that. Each failure is reported and returns before Keep,
 * while notes and the alert about a cut file do not stop the load.
 */
#include "fileformats/ser/TSERFile.h"

#include "core/Alerts.h"
#include "fileformats/common/TFileReader.h"
#include "fileformats/open/ImageFromFileData.h"
#include "fileformats/open/OpenImageFile.h"
#include "fileformats/ser/SERFile.h"

#include <QFile>

TSERFile::TSERFile(const QString& path) : TImageFileReaderObject(path)
{
    {
        // Opened only to show the system's own reason for a failure; the block closes the file
        // before ReadSERFile gets the path.
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            ShowInformation(QStringLiteral("Unable to open file"), file.errorString());
            ShowAlert(FileMessage(path, QStringLiteral("Failed to open the file")));
            return;
        }
    }
    TImageFileData data;
    QString error;
    if (!ReadSERFile(path, data, error)) {
        ReportOpenFailure(path, error);
        return;
    }
    for (const QString& note : data.notes)
        AppendLineToLog(note);
    // A cut file still shows the frames before the cut, but never as if it were whole.
    const QString incomplete = data.metadata.value(QStringLiteral("incomplete"));
    if (!incomplete.isEmpty())
        ShowAlert(FileMessage(path, QStringLiteral("The file ends early: the series is incomplete, %1 frames read")
                                        .arg(incomplete)));
    if (data.filePath.isEmpty())
        data.filePath = path;
    TImage* image = ImageFromFileData(data, error, "Reading SER file");
    if (!image) {
        ReportOpenFailure(path, error);
        return;
    }
    Keep(image);
}
