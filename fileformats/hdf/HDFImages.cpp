/*
 * Turns pixels already read from a data set into the application's image objects and picks the
 * name their window shows. ImageFromHDFData checks size, pixel type and amount of values first,
 * then builds one image for a depth of 1 or a volume for more planes, and hands back the volume's
 * section image. The exceptions it catches while building end as a null result with the reason in
 * error. EMDImageName works apart from it, from the record's object list and a data set path.
 */
#include "fileformats/hdf/HDFImages.h"

#include "fileformats/hdf/HDFFileModel.h"
#include "image/TImage.h"
#include "stack/TImage3D.h"
#include "stack/TSectionImage.h"

#include <QFileInfo>
#include <limits>
#include <new>

TImage* ImageFromHDFData(const TImageFileData& data, QString& error)
{
    const int bpp = PixelTypeBytes(data.pixelDataType);
    if (data.width <= 0 || data.height <= 0 || data.depth <= 0 || bpp <= 0) {
        error = QStringLiteral("The data set holds no image of a usable size or pixel type");
        return nullptr;
    }
    const std::int64_t plane = std::int64_t(data.width) * data.height;
    // The position count is formed in 64 bits and must stay within half the int range: 40000 x
    // 30000 gives 1,200,000,000, above 1,073,741,823, and is refused however many values there
    // are.
    if (plane > std::numeric_limits<int>::max() / 2 ||
        std::int64_t(data.pixels.size()) < plane * data.depth * bpp) {
        error = QStringLiteral("The data set is too large to be shown or holds fewer values than its size");
        return nullptr;
    }
    const auto type = PixelDataType(data.pixelDataType);
    try {
        if (data.depth == 1) {
            auto* image = new TImage(data.width, data.height, type, data.pixels.data(), 90.0f);
            if (!image->HasPixels()) {
                delete image;
                error = QStringLiteral("Not enough memory for the image");
                return nullptr;
            }
            image->SetScale(float(data.xScale), float(data.yScale));
            image->SetCalibrationUnit(data.calibrationUnit);
            image->UpdateUnitStrings();
            // SetFilePath names the image after the file; the data set's name follows.
            image->SetFilePath(data.filePath);
            if (!data.name.isEmpty())
                image->SetName(data.name);
            image->SetModified(false);
            return image;
        }
        auto* volume = new TImage3D(data.width, data.height, data.depth, data.pixels.data(), type, 90.0f, false);
        volume->SetName(data.name);
        volume->SetFilePath(data.filePath);
        // Width and height are scaled, so 512 columns at 0.5 make 256 units; the depth is the bare
        // plane count, one unit per plane.
        volume->SetPhysicalSize(float(data.width * data.xScale), float(data.height * data.yScale), float(data.depth));
        volume->SetUnits(data.calibrationUnit);
        TSectionImage* section = volume->GetSectionImage();
        // Without a section image the caller would have no handle on the volume, so it has to be
        // deleted here.
        if (!section) {
            delete volume;
            error = QStringLiteral("Not enough memory for the volume");
            return nullptr;
        }
        section->SetCalibrationUnit(data.calibrationUnit);
        section->UpdateUnitStrings();
        section->SetName(data.name);
        return section;
    } catch (const char* text) {
        error = QString::fromLatin1(text);
    } catch (const std::bad_alloc&) {
        error = QStringLiteral("Not enough memory for the image");
    } catch (const std::exception& e) {
        error = QString::fromLocal8Bit(e.what());
    }
    return nullptr;
}

QString EMDImageName(const HDFFileRecord& record, const QString& datasetPath)
{
    const QString file = QFileInfo(record.path).completeBaseName();
    int count = 0;
    for (const auto& object : record.objects)
        if (const auto* d = dynamic_cast<const HDFDatasetObject*>(object.get()); d && d->emdData)
            ++count;
    if (count <= 1)
        return file;
    QStringList parts = datasetPath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // Trailing "data" components say nothing about the set, so they are dropped:
    // "data/particles/data" in run.emd gives "run : particles". A path of nothing but "data" falls
    // back to the file name.
    while (!parts.isEmpty() && parts.last().compare(QLatin1String("data"), Qt::CaseInsensitive) == 0)
        parts.removeLast();
    if (parts.isEmpty())
        return file;
    return file + QStringLiteral(" : ") + parts.last();
}
