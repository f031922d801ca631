/*
 * Builds, copies and destroys images, each of which owns its pixel array and mirrors that array's
 * size and kind in its own fields. Most constructors register the image, create the array, take
 * over its fields, fill in pixels and then choose the display type and extent. Whenever the array
 * is replaced or changes kind, SyncWithArray and RecountImageMemory have to follow, so that the
 * mirrored fields and the global memory count stay right. The copy constructors share CopyFrom,
 * which also cuts out regions from real-space and reciprocal images. The destructor gives back the
 * counted memory and clears global pointers to the image.
 */
#include "image/TImage.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/Alerts.h"
#include "core/Rounding.h"
#include "core/TObjectInfo.h"
#include "core/numerics/Matrix.h"
#include "image/ImageSeams.h"

// ------------------------------------------------------------------ counting

std::int64_t TImage::CurrentPixelBytes() const
{
    if (!fArray || !fArray->HasData())
        return 0;
    // A real pixel is one 4-byte float and a complex pixel is two. The first factor is widened so
    // that the product is formed in 64 bits.
    return std::int64_t(fArray->Width()) * fArray->Height() * (fArray->IsComplex() ? 8 : 4);
}

// Books just the difference from what this image has already counted, so repeated calls do no
// harm. If a 100 by 100 image turns from real to complex, the count goes from 40000 to 80000 and
// 40000 is added.
void TImage::RecountImageMemory()
{
    const std::int64_t now = CurrentPixelBytes();
    if (now != fCountedBytes) {
        AdjustImageMemory(now - fCountedBytes);
        fCountedBytes = now;
    }
}

// Books the complex size while the array is still real; the array itself is not converted here.
// fCountedBytes is updated too, so a RecountImageMemory after the conversion finds no difference.
void TImage::CountAsComplex()
{
    if (!fArray || !fArray->HasData() || fArray->IsComplex())
        return;
    const std::int64_t complexBytes = std::int64_t(fArray->Count()) * 8;
    AdjustImageMemory(complexBytes - fCountedBytes);
    fCountedBytes = complexBytes;
}

// Counterpart of CountAsComplex: books the real size of an array that is still complex, and does
// nothing if it is real already.
void TImage::CountAsReal()
{
    if (!fArray || !fArray->HasData() || !fArray->IsComplex())
        return;
    const std::int64_t realBytes = std::int64_t(fArray->Count()) * 4;
    AdjustImageMemory(realBytes - fCountedBytes);
    fCountedBytes = realBytes;
}

void TImage::SyncWithArray()
{
    if (fArray && fArray->HasData()) {
        fWidth = fArray->Width();
        fHeight = fArray->Height();
        fComplex = fArray->IsComplex();
    } else {
        fWidth = 0;
        fHeight = 0;
        fComplex = false;
    }
}

// Takes ownership of the array and deletes the previous one. Passing the array already held is
// allowed and just refreshes the fields and the memory count after a change in place. Null leaves
// an image of size 0 with nothing counted.
void TImage::AdoptPixelArray(TArray* array)
{
    if (array != fArray) {
        delete fArray;
        fArray = array;
    }
    SyncWithArray();
    RecountImageMemory();
}

// ------------------------------------------------------------------ construction

void TImage::InitialiseCommon()
{
    // Balanced by the decrement in the destructor, so it must run exactly once per image.
    AdjustLiveImageCount(1);
    CreateInfo("Image");
    SetType(kImageKind);
}

// Sets the physical size to one unit per pixel. It also works without an array, in which case the
// sizes become 0.
void TImage::TakeArrayFields()
{
    SyncWithArray();
    fPhysicalWidth = float(fWidth);
    fPhysicalHeight = float(fHeight);
    SetGrayScalePalette();
}

// Belongs after SyncWithArray, because the display type depends on fHeight and fComplex.
void TImage::FinishConstruction()
{
    SetDefaultDisplayType();
    SetRectToExtent();
    RecountImageMemory();
}

void TImage::SetDefaultDisplayType()
{
    fDisplayType = kRasterDisplay;
    // An image one row high has no area worth showing as a raster, so it is plotted as a curve.
    if (fHeight == 1)
        fDisplayType = fComplex ? kComplexLinePlotDisplay : kLinePlotDisplay;
}

void TImage::SetRectToExtent()
{
    // Width W, as RebuildDisplay sets it: corners at (W, H) would draw the
    // picture one pixel wider than it is at zoom 1.
    const TIntRect r = DisplayRect();
    fRect = QRect(0, 0, r.right, r.bottom);
}

TImage::TImage(int width, int height, const void* data, float cellAngle, PixelDataType type)
{
    InitialiseCommon();
    fCellAngle = cellAngle;
    // The kind of the array follows from the pixel type before any data is converted. Null data is
    // allowed and leaves the new array unfilled here.
    const bool complex = type == kPixelComplex32 || type == kPixelComplex64;
    fArray = new TArray(width, height, complex ? TArray::kComplex : TArray::kReal);
    TakeArrayFields();
    if (data && HasPixels() && type >= 1 && type <= 10)
        SetData(data, type, false);
    FinishConstruction();
}

// Same image with the arguments in another order. Delegating keeps InitialiseCommon to a single
// call, so the image is counted once.
TImage::TImage(int width, int height, PixelDataType type, const void* data, float cellAngle)
    : TImage(width, height, data, cellAngle, type)
{
}

TImage::TImage(const std::vector<std::vector<double>>& rows)
{
    InitialiseCommon();
    fArray = new TArray(rows);
    TakeArrayFields();
    FinishConstruction();
}

TImage::TImage(const QImage& picture)
{
    InitialiseCommon();
    fArray = new TArray(picture.width(), picture.height(), TArray::kReal);
    TakeArrayFields();
    if (HasPixels()) {
        ConvertFromPicture(picture);
        ComputeStatistics();
    }
    // Set directly instead of through FinishConstruction, so that a picture one row high is still
    // shown as a raster and not as a line plot.
    fDisplayType = kRasterDisplay;
    SetRectToExtent();
    RecountImageMemory();
}

// Writes one float per pixel, so the array must be real. Each line is fetched with constScanLine
// because QImage pads its lines, and a line can be longer than the pixels in it. A depth without a
// case ends the conversion at the first pixel.
void TImage::ConvertFromPicture(const QImage& picture)
{
    float* d = fArray->Data();
    const int depth = picture.depth();
    for (int y = 0; y < fHeight; ++y) {
        const uchar* line = picture.constScanLine(y);
        float* row = d + std::size_t(y) * std::size_t(fWidth);
        for (int x = 0; x < fWidth; ++x) {
            switch (depth) {
            case 8:
                row[x] = float(line[x]);
                break;
            case 16: {
                std::uint16_t v;
                std::memcpy(&v, line + 2 * x, 2);
                row[x] = float(v);
                break;
            }
            case 24: {
                const uchar* p = line + 3 * x;
                // Weighted brightness with weights that add up to 1: bytes 100, 200 and 50 give 30
                // + 100 * 0 + 118 + 5.5 = 153.5.
                row[x] = float(0.3 * p[0] + 0.59 * p[1] + 0.11 * p[2]);
                break;
            }
            case 32: {
                std::uint32_t v;
                std::memcpy(&v, line + 4 * x, 4);
                row[x] = float(v);
                break;
            }
            case 64: {
                std::uint64_t v;
                std::memcpy(&v, line + 8 * x, 8);
                row[x] = float(v);
                break;
            }
            default:
                return;
            }
        }
    }
}

TImage::TImage(const TImage& realPart, const TImage& imaginaryPart)
{
    InitialiseCommon();
    // Without both arrays no array is made, and the image ends up with size 0. The geometry,
    // scales and units below come from the real part alone, which is why SyncWithArray is used
    // here and not TakeArrayFields with its one unit per pixel.
    if (realPart.fArray && imaginaryPart.fArray)
        fArray = new TArray(*realPart.fArray, *imaginaryPart.fArray);
    SyncWithArray();
    fCellAngle = realPart.fCellAngle;
    fPhysicalWidth = realPart.fPhysicalWidth;
    fPhysicalHeight = realPart.fPhysicalHeight;
    fXScale = realPart.fXScale;
    fYScale = realPart.fYScale;
    fXOrigin = realPart.fXOrigin;
    fXUnit = realPart.fXUnit;
    fYUnit = realPart.fYUnit;
    fCalibrationUnit = realPart.fCalibrationUnit;
    // The combined array has moduli that match neither source, so no mean or deviation is carried
    // over.
    fMean = kNoStatistic;
    fSigma = kNoStatistic;
    SetGrayScalePalette();
    fDisplayType = kRasterDisplay;
    SetRectToExtent();
    RecountImageMemory();
}

TImage::TImage(const TArray& array, float cellAngle)
{
    InitialiseCommon();
    fCellAngle = cellAngle;
    fArray = new TArray(array);
    TakeArrayFields();
    FinishConstruction();
}

TImage::TImage(TArray&& array, float cellAngle)
{
    InitialiseCommon();
    fCellAngle = cellAngle;
    fArray = new TArray(std::move(array));
    TakeArrayFields();
    FinishConstruction();
}

namespace {

// Region with right and bottom taken as exclusive bounds, clamped to the size.
TIntRect ClampedRegion(const QRect& region, int width, int height)
{
    TIntRect r;
    r.left = std::max(0, region.left());
    r.top = std::max(0, region.top());
    r.right = std::min(width, region.right());
    r.bottom = std::min(height, region.bottom());
    return r;
}

} // namespace

TImage::TImage(const TArray& array, const QRect* region) : TImage(&array, region) {}

// A null array, or a region that misses the array, leaves the image without pixels; construction
// still runs to the end, with sizes of 0.
TImage::TImage(const TArray* array, const QRect* region)
{
    InitialiseCommon();
    if (array) {
        if (region) {
            const TIntRect r = ClampedRegion(*region, array->Width(), array->Height());
            if (r.right <= r.left || r.bottom <= r.top)
                ShowAlert("The region lies outside the image");
            else
                fArray = new TArray(*array, r);
        } else {
            fArray = new TArray(*array);
        }
    }
    TakeArrayFields();
    FinishConstruction();
}

TImage::TImage(const TMatrix& matrix)
{
    InitialiseCommon();
    fArray = new TArray(matrix.Cols(), matrix.Rows(), TArray::kReal);
    TakeArrayFields();
    if (HasPixels() && matrix.Data()) {
        float* d = fArray->Data();
        for (int y = 0; y < fHeight; ++y)
            for (int x = 0; x < fWidth; ++x)
                d[std::size_t(y) * fWidth + x] = float(matrix.Real(y, x));
        ComputeStatistics();
    }
    FinishConstruction();
}

// The vector becomes an image one row high that holds the real parts, shown as a line plot.
TImage::TImage(const TDataVector& vector)
{
    InitialiseCommon();
    fArray = new TArray(vector.Length(), 1, TArray::kReal);
    TakeArrayFields();
    if (HasPixels() && vector.Data()) {
        float* d = fArray->Data();
        for (int i = 0; i < fWidth; ++i)
            d[i] = float(vector.At(i).real());
        ComputeStatistics();
    }
    fDisplayType = kLinePlotDisplay;
    SetRectToExtent();
    RecountImageMemory();
}

// Remembers the path without reading anything: the image has no array yet and counts as
// unmodified.
TImage::TImage(const QString& path) : fFilePath(path)
{
    InitialiseCommon();
    fModified = false;
}

TImage::TImage(const QString& path, int width, int height, PixelDataType type, int headerOffset, bool swapBytes)
{
    InitialiseCommon();
    fModified = false;
    fArray = new TArray(width, height, TArray::kReal);
    SyncWithArray();
    if (!HasPixels() || !LoadRawFile(path, type, headerOffset, swapBytes)) {
        // A constructor cannot return a failure, so the array is dropped instead. FromRawFile
        // recognises the failure by the missing pixels.
        AdoptPixelArray(nullptr);
        return;
    }
    fPhysicalWidth = float(fWidth);
    fPhysicalHeight = float(fHeight);
    SetFilePath(path);
    SetName(path);
    SetDefaultDisplayType();
    SetGrayScalePalette();
    std::fill(std::begin(fHistogram), std::end(fHistogram), 0);
    SetRectToExtent();
    RecountImageMemory();
}

// Returns null if the file could not be loaded, so callers need not test the image for pixels
// themselves.
std::unique_ptr<TImage> TImage::FromRawFile(const QString& path, int width, int height, PixelDataType type,
                                            int headerOffset, bool swapBytes)
{
    auto image = std::make_unique<TImage>(path, width, height, type, headerOffset, swapBytes);
    if (!image->HasPixels())
        return nullptr;
    return image;
}

TImage::TImage(const TImage& source, const QRect* region) : TObject(source), TCommander(source)
{
    CopyFrom(source, region, false);
}

// The pointer form differs from the reference form through the flag given to CopyFrom: it resets
// the palette to gray scale, shows a full copy as a raster, and keeps a region of a reciprocal
// image reciprocal.
TImage::TImage(const TImage* source, const QRect* region) : TObject(*source), TCommander(*source)
{
    CopyFrom(*source, region, true);
}

// Shared work of both copy constructors. It runs on a new object whose base classes are already
// copied, so it does its own registration in place of InitialiseCommon. The display fields are
// copied first because the palette and region steps further down read or override them.
void TImage::CopyFrom(const TImage& source, const QRect* region, bool pointerForm)
{
    // A plain copy of a simulated image has none of its tiling or atoms: it
    // must not claim the kind that code casts to the simulated class by (the
    // simulated class's own copy sets the kind again).
    constexpr std::uint32_t simulatedKind = 'simg';
    if (fKind == simulatedKind)
        SetType(kImageKind);
    AdjustLiveImageCount(1);
    CreateInfo("Image");
    // Each image deletes its own colour table, so the table is duplicated and not shared.
    if (source.fColorTable)
        fColorTable = new TImageColorTable(*source.fColorTable);
    fComplexDisplayMode = source.fComplexDisplayMode;
    fDisplayType = source.fDisplayType;
    fPaletteKind = source.fPaletteKind;
    fSurveyMode = source.fSurveyMode;
    fXScale = source.fXScale;
    fYScale = source.fYScale;
    fXOrigin = source.fXOrigin;
    fXUnit = source.fXUnit;
    fYUnit = source.fYUnit;
    fCalibrationUnit = source.fCalibrationUnit;
    fFourier = source.fFourier;
    fFlatImageColor = source.fFlatImageColor;
    fRealSource = source.fRealSource;
    fTransformOfReal = source.fTransformOfReal;
    fMean = source.fMean;
    fSigma = source.fSigma;
    fMinimum = source.fMinimum;
    fBlack = source.fBlack;
    fWhite = source.fWhite;
    fMaximum = source.fMaximum;
    fContrast = source.fContrast;
    fBrightness = source.fBrightness;
    fRealSpace = source.fRealSpace;

    if (!region) {
        fCellAngle = source.fCellAngle;
        fPhysicalWidth = source.fPhysicalWidth;
        fPhysicalHeight = source.fPhysicalHeight;
        std::copy(source.fCrossRange, source.fCrossRange + 2, fCrossRange);
        std::copy(source.fImageRange, source.fImageRange + 2, fImageRange);
        fMeanSubtracted = source.fMeanSubtracted;
        fFixedLevels = source.fFixedLevels;
        // A source that has a size but no pixels still yields a real array of that size, so that
        // the copy has the same dimensions.
        if (source.fArray && source.fArray->HasData())
            fArray = new TArray(*source.fArray);
        else if (source.fWidth > 0 && source.fHeight > 0)
            fArray = new TArray(source.fWidth, source.fHeight, TArray::kReal);
        if (pointerForm)
            fDisplayType = kRasterDisplay;
    } else {
        const int sw = source.fWidth, sh = source.fHeight;
        const TIntRect r = ClampedRegion(*region, sw, sh);
        const int nw = r.right - r.left, nh = r.bottom - r.top;
        fCellAngle = 90.0f;
        if (nw <= 0 || nh <= 0) {
            ShowAlert("The region lies outside the image");
        } else if (!source.fArray || !source.fArray->HasData()) {
            fArray = new TArray(nw, nh, TArray::kReal);
        } else if (source.fRealSpace) {
            // In real space the region is a plain rectangular cut. With a left edge of 10, a scale
            // of 0.5 and an origin of 2, the new origin is 2 + 10 * 0.5 = 7.
            fArray = new TArray(*source.fArray, r);
            fArray->SetStorage(source.fArray->Storage());
            // The copy starts at the region's first column.
            fXOrigin = source.fXOrigin + float(r.left) * source.fXScale;
        } else {
            const TArray& src = *source.fArray;
            fArray = new TArray(nw, nh, src.IsComplex() ? TArray::kComplex : TArray::kReal);
            fArray->SetStorage(src.Storage());
            // In a reciprocal image positions count from the centre, so the region's corners are
            // made relative to it. With sw = 8, columns 2 to 6 become -2 to 2. Negative positions
            // are the reason why copyAt goes through AtWrapped on both sides.
            const int x1 = std::int16_t(r.left - sw / 2), y1 = std::int16_t(r.top - sh / 2);
            const int x2 = std::int16_t(r.right - sw / 2), y2 = std::int16_t(r.bottom - sh / 2);
            const int parts = src.IsComplex() ? 2 : 1;
            auto copyAt = [&](int dx, int dy, int sx, int sy) {
                const float* s = src.AtWrapped(sx, sy);
                float* d = fArray->AtWrapped(dx, dy);
                for (int k = 0; k < parts; ++k)
                    d[k] = s[k];
            };
            const bool keepReciprocal =
                pointerForm || (x1 == 0 && y1 == 0 && (x1 + x2) / 2 == 0 && (y1 + y2) / 2 == 0);
            if (keepReciprocal) {
                // The pointer form copies each position onto the same position relative to the
                // origin, so the origin of the copy stays at the origin of the source.
                const int xs = pointerForm ? x1 : 0, ys = pointerForm ? y1 : 0;
                for (int y = ys; y < y2; ++y)
                    for (int x = xs; x < x2; ++x)
                        copyAt(x, y, x, y);
            } else {
                // Here the cut is treated as an ordinary picture: the storage is reset and the
                // region's top left corner goes to index (0, 0), so later code must not apply the
                // reciprocal shift again.
                fArray->SetStorage(0);
                fRealSpace = true;
                for (int y = 0; y < nh; ++y)
                    for (int x = 0; x < nw; ++x)
                        copyAt(x, y, x1 + x, y1 + y);
            }
        }
        // The sizes have to be refreshed before the next two lines scale by them. A source 100
        // pixels and 50 units wide gives a region of 20 pixels a width of 10 units.
        SyncWithArray();
        fPhysicalWidth = sw > 0 ? float(fWidth) * source.fPhysicalWidth / float(sw) : float(fWidth);
        fPhysicalHeight = sh > 0 ? float(fHeight) * source.fPhysicalHeight / float(sh) : float(fHeight);
        fMeanSubtracted = false;
        fFixedLevels = false;
        SetDefaultDisplayType();
    }
    SyncWithArray();

    const TIntRect extent = DisplayRect();
    // An image one pixel wide or high keeps the fRect it had before this point.
    if (extent.right != 1 && extent.bottom != 1)
        SetRectToExtent();

    if (pointerForm) {
        SetGrayScalePalette();
    } else {
        // Palettes of a known kind are set up again for the copy. With another kind the colour
        // table duplicated above stays in use.
        switch (fPaletteKind) {
        case kGrayPalette: SetGrayScalePalette(); break;
        case kBlackBodyPalette: SetBlackBodyPalette(); break;
        case kRainbowPalette: SetRainbowPalette(); break;
        default: break;
        }
    }
    std::fill(std::begin(fHistogram), std::end(fHistogram), 0);
    // Comes last because the array must be in its final form when its bytes are booked.
    RecountImageMemory();
}

TImage::~TImage()
{
    // Gives back what was booked, not what the array occupies now, so the global count balances
    // even if the array changed without a recount.
    AdjustImageMemory(-fCountedBytes);
    fCountedBytes = 0;
    AdjustLiveImageCount(-1);
    // Globals may still point at this image; they are cleared so that nothing reaches it after its
    // memory is gone.
    if (gExperimentalImage == this) {
        gExperimentalImage = nullptr;
        gExperimentalImageName.clear();
    }
    if (gStandardDeviationImage == this)
        gStandardDeviationImage = nullptr;
    ReleaseDisplayArray();
    delete fColorTable;
    fColorTable = nullptr;
    delete fArray;
    fArray = nullptr;
    delete fSelection;
    fSelection = nullptr;
    delete fPicture;
    fPicture = nullptr;
    DetachImageFromControlWindow(this);
}

// The display array may be borrowed, so it is deleted only if the ownership flag is set. Both
// fields are reset, which makes a second call harmless.
void TImage::ReleaseDisplayArray()
{
    if (fOwnsDisplayArray)
        delete fDisplayArray;
    fDisplayArray = nullptr;
    fOwnsDisplayArray = false;
}

// ------------------------------------------------------------------ small operations

TObject* TImage::Clone() { return new TImage(*this); }

QString TImage::Description() const
{
    return QStringLiteral("Image: \n%1\nWidth = %2\nHeight = %3").arg(fName).arg(fWidth).arg(fHeight);
}

// The caller's buffer must hold at least 256 bytes. A longer text is cut off but still ends with a
// null character.
void TImage::GetDescription(char* text)
{
    const QByteArray latin = fName.toLatin1();
    std::snprintf(text, 256, "Image: \n%s\nWidth = %d\nHeight = %d", latin.constData(), fWidth, fHeight);
}

// The image takes ownership of the selection and deletes the previous one; null just clears it.
// Without the early return, setting the current selection again would delete the object that is to
// be kept.
void TImage::SetSelection(TObject* selection)
{
    if (selection == fSelection)
        return;
    delete fSelection;
    fSelection = selection;
}

namespace {

// The region statistics of TArray take fractions of the size instead of pixels: an edge at 64 in a
// width of 256 becomes 0.25. The sizes must not be 0, so callers check HasPixels first.
TDoubleRect RegionFractions(const QRect& region, int width, int height)
{
    TDoubleRect f;
    f.top = double(float(region.top()) / float(height));
    f.left = double(float(region.left()) / float(width));
    f.bottom = double(float(region.bottom()) / float(height));
    f.right = double(float(region.right()) / float(width));
    return f;
}

} // namespace

// An image without pixels gives 0, while a region that covers no pixel gives the search's start
// value, -1e20.
float TImage::GetMaximum(const QRect& region)
{
    if (!HasPixels())
        return 0.0f;
    const TDoubleRect f = RegionFractions(region, fWidth, fHeight);
    return fArray->GetMaximum(&f);
}

float TImage::GetMinimum(const QRect& region)
{
    if (!HasPixels())
        return 0.0f;
    const TDoubleRect f = RegionFractions(region, fWidth, fHeight);
    return fArray->GetMinimum(&f);
}

// Dereferences the array without a test, so the caller must make sure that the image has one.
float TImage::GetPixelValue(int x, int y) const { return *fArray->At(x, y); }

void TImage::SetPixel(int x, int y, float value) { *fArray->At(x, y) = value; }

// Keeps the physical size in step with the scale: 512 pixels at 0.25 units per pixel give 128
// units.
void TImage::SetScale(float xScale, float yScale)
{
    fXScale = xScale;
    fYScale = yScale;
    fPhysicalWidth = float(fWidth) * fXScale;
    fPhysicalHeight = float(fHeight) * fYScale;
}

bool TImage::IsOrthogonal() const
{
    if (std::fabs(fCellAngle - 90.0f) < 0.01f)
        return true;
    // A cell angle of 0 or 180 has no area; it is shown orthogonally.
    double a = fCellAngle;
    // The conversion works in place, hence the local copy of the angle. The limit of 1e-3 on the
    // sine accepts angles within about 0.057 degrees of 0 or 180, so 179.95 counts as orthogonal.
    DegreesToRadians(a);
    return std::fabs(std::sin(a)) < 1e-3;
}

// Shared display settings, when present, take precedence over the image's own values.
float TImage::Contrast() const { return fShared ? fShared->contrast : fContrast; }
float TImage::Brightness() const { return fShared ? fShared->brightness : fBrightness; }

// Changes the image's own values only. While fShared is set, Contrast and Brightness go on
// returning the shared ones.
void TImage::SetContrastBrightness(float contrast, float brightness)
{
    fContrast = contrast;
    fBrightness = brightness;
}

void TImage::SetSurveyMode(int mode) { fSurveyMode = mode; }

void TImage::SetColorTable(const TImageColorTable& table)
{
    // The copy is made before the old table is deleted, because the argument may refer to the
    // table this image already holds.
    auto* copy = new TImageColorTable(table);
    delete fColorTable;
    fColorTable = copy;
    ApplyColorTableToPicture();
    Repaint();
}
