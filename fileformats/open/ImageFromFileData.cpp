/*
 * Turns what a reader filled into objects that can be shown. After the size checks the data take
 * one of three routes: a stack whose frames stay in the file, a single plain image, or a stack
 * built frame by frame in memory. Each route passes through Calibrate, which sets scale, units,
 * path, name and file codes. A new image or stack is held by a unique_ptr until it is complete, so
 * an early return frees it, and the caller gets the image through which DeleteOpenedImage later
 * finds the stack.
 */
#include "fileformats/open/ImageFromFileData.h"

#include "fileformats/common/PixelTypes.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "stack/LargeReadProgress.h"
#include "stack/TImage3D.h"
#include "stack/TImageStack.h"
#include "stack/TSectionImage.h"
#include "stack/TStackImage.h"

#include <QFileInfo>
#include <cmath>
#include <limits>
#include <memory>

namespace {

// Bytes one frame takes in the data's layout.
std::int64_t FrameBytesInLayout(const TImageFileData& d)
{
    // For a 512 x 512 transform with 8 bytes per pixel, the packed layout takes 256 * 512 * 8 =
    // 1,048,576 bytes, the half layout 257 * 512 * 8 = 1,052,672 and the full one 2,097,152.
    const std::int64_t bpp = d.BytesPerPixel();
    if (d.complexLayout == kComplexPacked)
        return std::int64_t(d.width / 2) * d.height * bpp;
    if (d.complexLayout == kComplexHalf)
        return std::int64_t(d.width / 2 + 1) * d.height * bpp;
    return std::int64_t(d.width) * d.height * bpp;
}

bool HalfPlane(const TImageFileData& d)
{
    // True means the buffer holds fewer values than width * height, so its pixels must go through
    // FillHalfPlane and never straight into an image constructor.
    return IsComplexPixelType(d.pixelDataType) && d.complexLayout != kComplexFull;
}

// Half-plane transforms are unfolded to the full plane.
void FillHalfPlane(TImage& image, const TImageFileData& d, const char* frame)
{
    if (d.complexLayout == kComplexPacked)
        image.SetPackedComplexData(frame, d.pixelDataType);
    else
        image.SetPackedComplexDataFull(frame, d.pixelDataType);
}

// Files give calibrations as any double; an image keeps floats.
bool FitsFloat(double v)
{
    // Must be asked before the cast: converting a double beyond float's range is undefined. NaN
    // and infinities fail here too.
    return std::isfinite(v) && std::fabs(v) <= double(std::numeric_limits<float>::max());
}

void Calibrate(TImage& image, const TImageFileData& d, const QString& path, int frame = 0)
{
    if (d.reciprocalSpace) {
        // A reciprocal-space image in the state the forward transform leaves.
        // A complex transform is stored in that order already; real values
        // are written centred, so they are brought into it.
        if (!image.IsComplex() && image.GetArray())
            image.GetArray()->ConvertToReciprocalSpaceStorage();
        image.MarkAsTransformOfReal();
    }
    // The values for the whole file are the fallback. A frame with its own entry takes all three
    // from there; when the list is shorter than the stack, the later frames keep the fallback.
    TImageFileData::TFrameCalibration c{d.xScale, d.yScale, d.xOrigin};
    if (frame >= 0 && std::size_t(frame) < d.frameCalibrations.size())
        c = d.frameCalibrations[std::size_t(frame)];
    // Both scales must be positive and fit a float, or neither is set and the image keeps the
    // scale it was built with. NaN fails the comparison with zero.
    if (c.xScale > 0.0 && c.yScale > 0.0 && FitsFloat(c.xScale) && FitsFloat(c.yScale))
        image.SetScale(float(c.xScale), float(c.yScale));
    if (FitsFloat(c.xOrigin))
        image.SetXOrigin(float(c.xOrigin));
    if (FitsFloat(d.cellAngle))
        image.SetCellAngle(float(d.cellAngle));
    image.SetCalibrationUnit(d.calibrationUnit);
    image.SetUnitTexts(d.xUnit, d.yUnit);
    image.SetFilePath(path);
    image.SetName(d.name.isEmpty() ? QFileInfo(path).completeBaseName() : d.name);
    image.SetFileKind(d.fileKind);
    image.SetSaveFormat(d.saveFormat);
    if (!d.palette.empty())
        image.SetPaletteColors(d.palette.data(), int(d.palette.size()));
    // Stays last, so that none of the setters above can leave a freshly opened image marked as
    // modified.
    image.SetModified(false);
}

} // namespace

TImage* ImageFromFileData(const TImageFileData& d, QString& error, const char* progressTitle)
{
    const QString path = d.filePath;
    if (d.width <= 0 || d.height <= 0 || d.depth <= 0 || d.BytesPerPixel() <= 0) {
        error = QStringLiteral("The file holds no image of a usable size or pixel type");
        return nullptr;
    }
    // Multiplied in 64 bits so that two large int sizes cannot overflow. The limit is
    // 1,073,741,823 pixels: 32768 x 32767 passes, 32768 x 32768 is one pixel too many.
    const std::int64_t pixels = std::int64_t(d.width) * d.height;
    if (pixels > std::numeric_limits<int>::max() / 2) {
        error = QStringLiteral("The image is too large to be shown");
        return nullptr;
    }
    const std::int64_t frameBytes = FrameBytesInLayout(d);
    const std::int64_t available = std::int64_t(d.pixels.size());
    // Holds for frames kept in the file as well: even then the reader has to supply the bytes of
    // one frame in pixels.
    if (available < frameBytes) {
        error = QStringLiteral("The file holds fewer pixels than its header announces");
        return nullptr;
    }
    if (!d.fileFrameOffsets.empty()) {
        // Frames kept in the file: only frame 0 is read now, the rest on demand.
        auto stack = std::make_unique<TImageStack>();
        // Half-plane data and an offset list that does not match the depth are refused before
        // KeepFramesInFile is called.
        if (HalfPlane(d) || d.fileFrameOffsets.size() != std::size_t(d.depth)
            || !stack->KeepFramesInFile(path, d.width, d.height, d.pixelDataType, d.swapFileFrames, d.fileFrameOffsets)) {
            error = QStringLiteral("The frames of the file could not be read");
            return nullptr;
        }
        TImage* current = stack->GetImage(0);
        // Only the current image, frame 0, is calibrated here; the other frames are not touched.
        Calibrate(*current, d, path);
        stack->SetName(d.name.isEmpty() ? QFileInfo(path).completeBaseName() : d.name);
        stack->SetCurrentImage(0);
        stack.release(); // lives behind its image from here
        return current;
    }
    // Frames the buffer really holds (a reader may have kept fewer than announced).
    const int frames = int(std::min<std::int64_t>(d.depth, available / frameBytes));
    // Half-plane data start as an empty float image, which FillHalfPlane then fills; other types
    // keep their own type and are built directly from the buffer.
    const PixelDataType type = HalfPlane(d) ? kPixelFloat32 : PixelDataType(d.pixelDataType);

    // Judged by the frames present, not by the announced depth: a depth of 5 with bytes for one
    // frame gives a plain image, unless the reader set stackOfFrames.
    if (frames == 1 && !d.stackOfFrames) {
        auto image = std::make_unique<TImage>(d.width, d.height, type, HalfPlane(d) ? nullptr : d.pixels.data());
        if (!image->HasPixels()) {
            error = QStringLiteral("Not enough memory for the image");
            return nullptr;
        }
        if (HalfPlane(d))
            FillHalfPlane(*image, d, d.pixels.data());
        Calibrate(*image, d, path);
        // The reader's description ("Image: name\nWidth=..\nHeight=..") is what
        // the information window shows of the image; a stack's frames keep
        // their positions' names.
        if (!d.info.isEmpty())
            image->CreateInfo(d.info.left(255).toLatin1().constData());
        return image.release();
    }

    auto stack = std::make_unique<TImageStack>();
    // Without a title the file size goes in as 0, so the window is left to callers that ask for
    // it.
    TLargeReadProgress progress(progressTitle ? progressTitle : "", progressTitle ? QFileInfo(path).size() : 0, frames);
    for (int i = 0; i < frames; ++i) {
        const char* frame = d.pixels.data() + std::int64_t(i) * frameBytes;
        auto* image = new TStackImage(stack.get(), d.width, d.height, HalfPlane(d) ? nullptr : frame, int(type));
        if (!image->HasPixels()) {
            delete image;
            error = QStringLiteral("Not enough memory for the images of the file");
            return nullptr;
        }
        if (HalfPlane(d))
            FillHalfPlane(*image, d, frame);
        Calibrate(*image, d, path, i);
        // Until Add accepts the frame it belongs to this loop, so both failure branches delete it
        // by hand; the stack is freed by its unique_ptr.
        if (!stack->Add(image)) {
            delete image;
            error = QStringLiteral("The images of the file could not be put into a stack");
            return nullptr;
        }
        progress.FrameDone(i + 1);
    }
    stack->SetFileName(path);
    stack->SetName(d.name.isEmpty() ? QFileInfo(path).completeBaseName() : d.name);
    stack->SetCurrentImage(0);
    TImage* current = stack->GetImage(0);
    if (!current) {
        error = QStringLiteral("The images of the file could not be put into a stack");
        return nullptr;
    }
    current->SetModified(false);
    stack.release(); // lives behind its images from here
    return current;
}

void DeleteOpenedImage(TImage* image)
{
    if (!image)
        return;
    // For a stack image the stack is deleted instead of the image, and the early return matters:
    // the stack takes the image along, so the delete below would free it twice.
    if (auto* stackImage = dynamic_cast<TStackImage*>(image)) {
        if (TImageStack* stack = stackImage->GetOwningStack()) {
            delete stack;
            return;
        }
    }
    delete image; // a section image takes its volume along
}
