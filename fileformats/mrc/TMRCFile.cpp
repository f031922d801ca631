/*
 * Reads an MRC file into an object that keeps the result: the constructor reads the header, then
 * passes a single image or a stack to Keep. ReadMRCImage also serves callers outside the class and
 * only fills error, whereas the class methods report failures themselves.
 */
#include "fileformats/mrc/TMRCFile.h"

#include "fileformats/common/WaitCursor.h"
#include "fileformats/mrc/MRCFile.h"
#include "fileformats/open/ImageFromFileData.h"
#include "fileformats/open/OpenImageFile.h"
#include "image/TImage.h"
#include "stack/TImageStack.h"

#include <QFileInfo>
#include <exception>
#include <memory>

namespace {
// One setting for the whole process; a stack receives the value current when it is created.
std::int64_t gFileBackedAbove = 1000000000;
}

std::int64_t TMRCFile::FileBackedThreshold() { return gFileBackedAbove; }
void TMRCFile::SetFileBackedThreshold(std::int64_t bytes) { gFileBackedAbove = bytes; }

TImage* ReadMRCImage(const QString& path, QString& error)
{
    TWaitCursor busy;
    TImageFileData data;
    if (!ReadMRCFile(path, data, error))
        return nullptr;
    data.filePath = path;
    // These replace what ReadMRCFile filled in, so the result is built as one ordinary image.
    data.depth = 1;
    data.fileKind = 0;
    data.saveFormat = 2;
    return ImageFromFileData(data, error);
}

// A header that fails is reported and the constructor returns normally, without calling Keep.
TMRCFile::TMRCFile(const QString& path) : TImageFileReaderObject(path)
{
    QString error;
    if (!fHeader.Read(path, error)) {
        ReportOpenFailure(path, error.isEmpty() ? QStringLiteral("Error reading MRC Header") : error);
        return;
    }
    if (fHeader.nz() <= 0) {
        ReportOpenFailure(path, QStringLiteral("The MRC header gives no sections"));
        return;
    }
    if (fHeader.nz() == 1)
        Keep(ReadImage());
    else
        Keep(ReadStack());
}

TImage* TMRCFile::ReadImage()
{
    QString error;
    TImage* image = ReadMRCImage(Path(), error);
    if (!image)
        ReportOpenFailure(Path(), error);
    return image;
}

TImageStack* TMRCFile::ReadStack()
{
    const QString& path = Path();
    QString error;
    // Refuse what does not fit the file before anything is allocated.
    if (!fHeader.Validate(QFileInfo(path).size(), error)) {
        ReportOpenFailure(path, error);
        return nullptr;
    }
    try {
        auto stack = std::make_unique<TImageStack>(path, gFileBackedAbove);
        if (!stack->GetImage(0)) {
            ReportOpenFailure(path, QStringLiteral("The first image of the stack could not be read"));
            return nullptr;
        }
        // The first image is made current only after it has proved readable; ownership then passes
        // to the caller.
        stack->SetCurrentImage(0);
        return stack.release();
    } catch (const char* reason) {
        ReportOpenFailure(path, QString::fromLatin1(reason));
    } catch (const std::exception& e) {
        ReportOpenFailure(path, QString::fromLocal8Bit(e.what()));
    }
    return nullptr;
}
