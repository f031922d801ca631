/*
 * Turns a series record into a list of aligned images together with their shifts.
 * ReadAndAlignImageSeries gathers the images from the record's stack or from numbered files,
 * calibrates them, passes them to AlignImageSeries and, if asked, has WriteImageShifts store the
 * result. The images stay in a local list until the last step, so a stop or a read failure returns
 * an empty result and never a partly aligned series. StopRequested is polled between the phases
 * and not during the reading loops, so a stop takes effect at the next phase boundary.
 */
#include "analysis/alignment/ImageSeriesReading.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "analysis/alignment/ImageSeriesAlignment.h"
#include "fileformats/open/TIERecord.h"
#include "core/Alerts.h"
#include "core/StopFlag.h"
#include "fileformats/common/TImageFileData.h"
#include "fileformats/dm/DMFile.h"
#include "fileformats/ebn/EBNFile.h"
#include "fileformats/mrc/MRCFile.h"
#include "fileformats/ser/SERFile.h"
#include "fileformats/tiff/TIFFReader.h"
#include "image/TImage.h"
#include "stack/TImageStack.h"

namespace {

bool StopRequested()
{
    // Events are handled first, so that a stop the user has just asked for can set the flag before
    // it is read.
    ProcessEvents();
    if (!gStopCalculation)
        return false;
    // The flag is shared by the program; left set, it would cancel the next calculation as well.
    gStopCalculation = false;
    AppendLineToLog("Canceled");
    return true;
}

// The first frame of a file of the record's kind as a real-space image.
std::unique_ptr<TImage> ReadSeriesImage(const TIERecord& r, const QString& path)
{
    // A raw file is read with the size, type, offset and byte order from the record; the other
    // kinds bring their size and pixel type in data.
    if (r.fileFormat == 0) {
        return TImage::FromRawFile(path, r.imageWidth, r.imageHeight, PixelDataType(r.dataType), r.dataOffset,
                                   r.byteSwap);
    }
    TImageFileData data;
    QString error;
    bool ok = false;
    switch (r.fileFormat) {
    case 1: ok = ReadAnyTIFFFile(path, data, error); break;
    case 2: ok = ReadDM3File(path, data, error); break;
    case 3: ok = ReadDM4File(path, data, error); break;
    case 4: ok = ReadEBNFile(path, data, error); break;
    case 5: ok = ReadMRCFile(path, data, error, TMRCReadOptions{0, 1, false}); break;
    case 7: ok = ReadSERFile(path, data, error); break;
    default: return nullptr;
    }
    // Only whole real-space frames can be aligned.
    if (!ok || data.width <= 0 || data.height <= 0 || data.BytesPerPixel() <= 0 || data.spectrum
        || data.complexLayout != kComplexFull || data.reciprocalSpace
        || std::int64_t(data.pixels.size()) < data.FrameBytes())
        return nullptr;
    // The constructor gets a bare pointer without a length, so the FrameBytes check above is what
    // keeps a truncated file from being read past its end.
    auto image = std::make_unique<TImage>(data.width, data.height, PixelDataType(data.pixelDataType),
                                          data.pixels.data());
    if (!image->HasPixels())
        return nullptr;
    image->SetFilePath(path);
    return image;
}

} // namespace

bool WriteImageShifts(const QString& path, const std::vector<FPoint>& shifts)
{
    // QSaveFile writes to a temporary file and replaces the target on commit. A failed write makes
    // commit answer false, which is why the single writes are not checked, and an older file then
    // stays as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    for (const FPoint& s : shifts)
        file.write(QString::asprintf("%.4f\t%.4f\n", s.x, s.y).toLatin1());
    return file.commit();
}

TAlignedImageSeries ReadAndAlignImageSeries(TIERecord* record)
{
    TAlignedImageSeries out;
    if (!record)
        return out;
    TIERecord& r = *record;
    AppendLineToLog("Allocating Images");
    std::vector<std::unique_ptr<TImage>> images;
    if (StopRequested())
        return out;

    // A stack takes precedence: when the record holds one, no numbered file is read.
    if (r.imageStack) {
        const int n = r.imageStack->GetCount();
        for (int i = 0; i < n; ++i) {
            TImage* frame = r.imageStack->GetImage(i);
            if (!frame || !frame->HasPixels()) {
                AppendToLog(QString::asprintf("Canceled. Could not set Image # %d\n", i + 1));
                r.imageStack.reset();
                return out;
            }
            // The frames are copied because the stack is released below while the images live on
            // in the result.
            images.push_back(std::make_unique<TImage>(*frame));
        }
        r.imageStack.reset();
    } else {
        for (int i = 0; i < r.imageCount; ++i) {
            AppendLineToLog(QString::asprintf("Reading image #%d", i + 1));
            const QString name = SeriesFileName(r, r.firstNumber + i * r.increment);
            std::unique_ptr<TImage> image;
            // An exception from a reader is turned into a null image, so it ends in the same alert
            // as an unreadable file.
            try {
                image = ReadSeriesImage(r, r.folderPath + "/" + name);
            } catch (...) {
                image.reset();
            }
            if (!image || !image->HasPixels()) {
                ShowAlert(QStringLiteral("Canceled. Could not open file %1").arg(name));
                return out;
            }
            images.push_back(std::move(image));
        }
    }
    // A series with nothing to align stops here rather than reading image 0.
    if (images.empty()) {
        AppendLineToLog("Canceled");
        return out;
    }
    if (StopRequested() || StopRequested())
        return out;

    // Comes before the alignment, so that the images already carry their sampling when they are
    // correlated.
    for (auto& image : images) {
        image->SetScale(r.sampling, r.sampling);
        image->SetCalibrationUnit(kUnitAngstrom);
        image->UpdateUnitStrings();
    }
    AppendLineToLog("Aligning Images");
    // Borrowed pointers for AlignImageSeries; ownership stays with images, which must not change
    // until the alignment is done.
    std::vector<TImage*> list;
    for (auto& image : images)
        list.push_back(image.get());
    std::vector<FPoint> shifts =
        AlignImageSeries(list.data(), short(list.size()), r.alignmentMethod, r.phaseCorrelationCutoff, r.microscope.focusIncrement,
                         AlignmentWavelength(r.microscope.voltage), nullptr, r.integerPixelShifts);
    // A stop noticed here discards the finished alignment too, before a shift file is written.
    if (StopRequested())
        return out;

    if (r.exportImageShifts) {
        const QString name = r.baseName + "_ImageShifts.txt";
        AppendToLog(QStringLiteral("\nSaving Image Shifts to File: %1\n").arg(name));
        // A failed shift file is reported, but the aligned images are still returned.
        if (!WriteImageShifts(r.folderPath + "/" + name, shifts))
            ShowAlert(QStringLiteral("Unable to save the Image Shifts to the File: %1").arg(name));
    }
    AppendLineToLog("Finished");
    out.images = std::move(images);
    out.shifts = std::move(shifts);
    return out;
}
