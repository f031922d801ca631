/*
 * Reads a file, checks that its size and pixel buffer agree, and passes the first frame on as
 * plain values. The pixels are not copied: the result points into the reader's buffer, which its
 * storage member keeps alive.
 */
#include "imagewindow/ImageFileRead.h"

#include "fileformats/common/TImageFileData.h"
#include "fileformats/open/ReadImageFileData.h"

#include <limits>

bool ReadImageFileContents(const QString& path, TImageFileContents& out, QString& error)
{
    // Cleared first, so a failed read leaves defaults rather than values of an earlier file.
    out = TImageFileContents();
    auto data = std::make_shared<TImageFileData>();
    if (!ReadImageFileData(path, *data, error)) {
        if (error.isEmpty())
            error = QStringLiteral("The file could not be read");
        return false;
    }
    const std::int64_t bpp = data->BytesPerPixel();
    if (data->width <= 0 || data->height <= 0 || data->depth <= 0 || bpp <= 0) {
        error = QStringLiteral("The file holds no image of a usable size or pixel type");
        return false;
    }
    const std::int64_t pixels = std::int64_t(data->width) * data->height;
    // The product is formed in 64 bits, so it cannot wrap before this test. The limit is
    // 1073741823 pixels: 32768 x 32768 is one too many.
    if (pixels > std::numeric_limits<int>::max() / 2) {
        error = QStringLiteral("The image is too large to be shown");
        return false;
    }
    // A half-plane layout stores fewer values than the full plane.
    std::int64_t needed = pixels * bpp;
    // For 512 x 512 at 8 bytes a pixel, the packed layout needs 256 x 512 x 8 = 1048576 bytes, the
    // half layout 257 x 512 x 8 = 1052672, and the full plane 2097152.
    if (data->complexLayout == kComplexPacked)
        needed = std::int64_t(data->width / 2) * data->height * bpp;
    else if (data->complexLayout == kComplexHalf)
        needed = std::int64_t(data->width / 2 + 1) * data->height * bpp;
    if (std::int64_t(data->pixels.size()) < needed) {
        error = QStringLiteral("The file holds fewer pixels than its header announces");
        return false;
    }
    out.width = data->width;
    out.height = data->height;
    out.depth = data->depth;
    out.pixelType = data->pixelDataType;
    out.pixels = data->pixels.data();
    out.xScale = data->xScale;
    out.yScale = data->yScale;
    out.calibrationUnit = data->calibrationUnit;
    out.xUnit = data->xUnit;
    out.yUnit = data->yUnit;
    out.name = data->name;
    out.filePath = data->filePath.isEmpty() ? path : data->filePath;
    out.fileKind = data->fileKind;
    out.saveFormat = data->saveFormat;
    out.spectrum = data->spectrum;
    out.complexLayout = data->complexLayout;
    out.reciprocalSpace = data->reciprocalSpace;
    out.palette = data->palette;
    out.storage = data;
    return true;
}
