/*
 * Walks through the numbers of a file series, opens each file with the reader its record names and
 * copies the image into one new stack. The series is read completely or not at all: the first file
 * that fails ends the loop and the partly filled stack is dropped. Showing the result is a
 * separate last step.
 */
#include "fileformats/open/ImageStackFromFiles.h"

#include "core/Alerts.h"
#include "fileformats/open/ImageFromFileData.h"
#include "fileformats/open/OpenImageFile.h"
#include "image/TImage.h"
#include "stack/TImageStack.h"
#include "stack/TStackImage.h"

#include <memory>

TImage* ReadSeriesFile(const TIERecord& r, const QString& path)
{
    // A code without a case, such as 6, gives null, which the series loop treats like an
    // unreadable file.
    switch (r.fileFormat) {
    case 0: return TImage::FromRawFile(path, r.imageWidth, r.imageHeight, PixelDataType(r.dataType),
                                       r.dataOffset, r.byteSwap).release();
    case 1: return OpenTIFFFile(path);
    case 2: return OpenDM3File(path);
    case 3: return OpenDM4File(path);
    case 4: return OpenEBNFile(path);
    case 5: return OpenMRCFile(path);
    case 7: return OpenSERFile(path);
    default: return nullptr;
    }
}

TImageStack* ReadImageStackFromFiles(const TIERecord& r)
{
    // A step of zero or less would keep the loop below from ending. The count spans numbers, not
    // files: first 5, count 10 and step 3 read the files 5, 8, 11 and 14.
    const int step = std::max<int>(1, r.increment);
    auto stack = std::make_unique<TImageStack>();
    int j = 0;
    for (int number = r.firstNumber; number < int(r.firstNumber) + int(r.imageCount); number += step, ++j) {
        AppendLineToLog(QStringLiteral("Reading Image # %1").arg(j + 1));
        const QString name = SeriesFileName(r, number);
        const QString path = r.folderPath + QLatin1Char('/') + name;
        TImage* image = nullptr;
        try {
            image = ReadSeriesFile(r, path);
        } catch (...) {
            AppendToLog(QStringLiteral("Canceled. Could not open file %1\n").arg(name));
            return nullptr;
        }
        if (!image || !image->HasPixels()) {
            DeleteOpenedImage(image);
            AppendToLog(QStringLiteral("Canceled. Could not create an Image from file: %1\n").arg(name));
            ShowAlert(QStringLiteral("Canceled. Could not create an Image from file: %1").arg(name));
            return nullptr;
        }
        // The copy must exist before the opened image is freed. When a file held several frames,
        // only its current image is copied and the rest goes with its stack.
        auto* copy = new TStackImage(image, stack.get());
        copy->SetModified(false);
        DeleteOpenedImage(image);
        if (!stack->Add(copy)) {
            delete copy;
            AppendToLog(QStringLiteral("Canceled. Could not create an Image from file: %1\n").arg(name));
            return nullptr;
        }
    }
    // Reached with an empty stack when the record's image count is zero.
    if (stack->GetCount() == 0)
        return nullptr;
    stack->SetName(r.baseName);
    stack->SetCurrentImage(0);
    if (TImage* current = stack->GetCurrentImage())
        current->SetName(r.baseName);
    return stack.release();
}

void CreateImageStackFromFiles(TIERecord& record)
{
    if (TImageStack* stack = ReadImageStackFromFiles(record))
        stack->Display();
}
