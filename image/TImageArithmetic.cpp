/*
 * Copies and combines images, fills new ones with test patterns, and moves pixel values between
 * images and the script's matrices and vectors. The assignments and the arithmetic operators
 * change the TArray behind fArray, call SyncWithArray once its kind may have changed, and then
 * recount the image's memory. The arithmetic operators share Combine, which brings both operands
 * into the same space and widens the target to complex before the array operation runs. Sizes are
 * tested before pixels are written. Between two images a mismatch raises an alert, while assigning
 * a matrix or vector of the wrong size to an image is a script error.
 */
#include "image/TImage.h"

#include <algorithm>
#include <cmath>

#include "core/Alerts.h"
#include "core/TObjectInfo.h"
#include "core/numerics/Matrix.h"
#include "core/numerics/Random.h"
#include "core/numerics/ScriptError.h"

// ------------------------------------------------------------------ assignment

TImage& TImage::operator=(const TImage& source)
{
    // Without this test, a = a would delete the image's own picture and selection and reset its
    // flags.
    if (this == &source)
        return *this;
    // Checked before anything changes: a refused copy leaves the image whole.
    if (!source.HasPixels()) {
        ShowAlert("Cannot copy an image without pixels");
        return *this;
    }
    // Only a target that already has pixels insists on equal size; an empty one takes any size,
    // because its array is created further down.
    if (HasPixels() && (fWidth != source.fWidth || fHeight != source.fHeight)) {
        ShowAlert(QStringLiteral("Trying to equate two images of unequal size [%1,%2] = [%3,%4]")
                      .arg(fWidth)
                      .arg(fHeight)
                      .arg(source.fWidth)
                      .arg(source.fHeight));
        return *this;
    }
    // The picture and selection belong to this image and describe its old pixels, so they are
    // deleted, not copied. The pointers are cleared at once so that nothing called below can meet
    // a dangling one.
    delete fPicture;
    fPicture = nullptr;
    delete fSelection;
    fSelection = nullptr;
    ReleaseDisplayArray();

    fCellAngle = source.fCellAngle;
    fRect = source.fRect;
    SetType(source.fKind);
    fCalibrationUnit = source.fCalibrationUnit;
    fComplexDisplayMode = source.fComplexDisplayMode;
    fDisplayType = source.fDisplayType;
    fPaletteKind = source.fPaletteKind;
    fPhysicalWidth = source.fPhysicalWidth;
    fPhysicalHeight = source.fPhysicalHeight;
    fXScale = source.fXScale;
    fYScale = source.fYScale;
    fXOrigin = source.fXOrigin;
    fXUnit = source.fXUnit;
    fYUnit = source.fYUnit;
    fMinimum = source.fMinimum;
    fBlack = source.fBlack;
    fWhite = source.fWhite;
    fMaximum = source.fMaximum;
    fContrast = source.fContrast;
    fBrightness = source.fBrightness;
    std::copy(source.fHistogram, source.fHistogram + 32, fHistogram);
    fMeanSubtracted = source.fMeanSubtracted;
    fRealSpace = source.fRealSpace;
    fRealSource = source.fRealSource;
    fTransformOfReal = source.fTransformOfReal;
    fFixedLevels = source.fFixedLevels;
    fFourier = source.fFourier;
    fSelected = false;
    CreateInfo("Image");
    fShown = false;
    fModified = true;

    // An existing array object is assigned in place, so fArray keeps pointing to the same object.
    // Otherwise a new copy is made and handed to AdoptPixelArray.
    if (fArray && fArray->HasData())
        *fArray = *source.fArray;
    else
        AdoptPixelArray(new TArray(*source.fArray));
    SyncWithArray();
    // Mean and sigma are set after SyncWithArray so that the source's values are the ones that
    // remain.
    fMean = source.fMean;
    fSigma = source.fSigma;
    RecountImageMemory();
    return *this;
}

TImage& TImage::operator=(const TMatrix& matrix)
{
    // The code below uses the array and the matrix without testing them again, so it relies on the
    // error call not returning.
    if (matrix.Cols() != fWidth || matrix.Rows() != fHeight || !HasPixels() || !matrix.Data())
        ScriptRuntimeError("attempting to equate an Image to a Matrix of different size");
    // The loop writes one float per pixel, so a complex array must become real first. Data() is
    // fetched after that change, never before it.
    if (fArray->IsComplex())
        fArray->Real();
    SyncWithArray();
    // Element (row y, column x) in the matrix's own order, so that an image
    // made into a matrix and back is unchanged.
    float* d = fArray->Data();
    for (int y = 0; y < fHeight; ++y)
        for (int x = 0; x < fWidth; ++x)
            d[std::size_t(y) * fWidth + x] = float(matrix.Real(y, x));
    RecountImageMemory();
    fModified = true;
    fArray->ResetCaches();
    return *this;
}

// Fills the image from the vector row by row, keeping only the real part of each element. In an
// image 4 pixels wide, element 9 lands in row 2, column 1, since 9 = 2 * 4 + 1.
TImage& TImage::operator=(const TDataVector& vector)
{
    if (!HasPixels() || std::int64_t(vector.Length()) != PixelCount() || !vector.Data())
        ScriptRuntimeError("attempting to equate an Image to a Vector of different size");
    if (fArray->IsComplex())
        fArray->Real();
    SyncWithArray();
    float* d = fArray->Data();
    for (int i = 0; i < vector.Length(); ++i)
        d[i] = float(vector.At(i).real());
    RecountImageMemory();
    fModified = true;
    fArray->ResetCaches();
    return *this;
}

// ------------------------------------------------------------------ combining

template <class Op> TImage& TImage::Combine(TImage& other, Op op)
{
    if (!HasPixels() || !other.HasPixels())
        return *this;
    if (fArray->Count() != other.fArray->Count()) {
        op(*fArray, *other.fArray); // the array's own alert; nothing changes
        return *this;
    }
    // Operands in different spaces are both brought to reciprocal space. If this image is already
    // reciprocal, the right-hand operand is the one converted, and it stays converted after the
    // call; that is why the operators take a non-const reference.
    if (fRealSpace != other.fRealSpace) {
        if (fRealSpace) {
            fArray->ConvertToReciprocalSpaceStorage();
        } else {
            other.fArray->ConvertToReciprocalSpaceStorage();
            other.fRealSpace = false;
        }
        fRealSpace = false;
        fArray->SetStorage(1);
    }
    // A real target could not hold a complex result, so it is widened before the operation. A
    // complex target with a real operand needs no change here.
    if (other.fComplex) {
        fRealSource = false;
        if (!fArray->IsComplex())
            fArray->ToComplex();
    }
    op(*fArray, *other.fArray);
    // The array may have changed from real to complex, so the image's fields and memory count are
    // brought up to date before the cached statistics are dropped.
    SyncWithArray();
    RecountImageMemory();
    fModified = true;
    fArray->ResetCaches();
    return *this;
}

TImage& TImage::operator*=(TImage& other) { return Combine(other, [](TArray& a, const TArray& b) { a *= b; }); }
TImage& TImage::operator+=(TImage& other) { return Combine(other, [](TArray& a, const TArray& b) { a += b; }); }
TImage& TImage::operator-=(TImage& other) { return Combine(other, [](TArray& a, const TArray& b) { a -= b; }); }
TImage& TImage::operator/=(TImage& other) { return Combine(other, [](TArray& a, const TArray& b) { a /= b; }); }

// Keeps the phase of each pixel and takes its modulus from the other image. A pixel 3 + 4i with
// new modulus 10 becomes 6 + 8i. This image must be complex, since a real one has no stored phase
// to keep.
void TImage::ReplaceModulus(const TImage* modulusImage)
{
    if (!HasPixels() || !fComplex || !modulusImage || !modulusImage->HasPixels()
        || modulusImage->PixelCount() != PixelCount()) {
        ShowAlert("Images need to have the same dimensions");
        return;
    }
    float* d = fArray->Data();
    const TArray& m = *modulusImage->fArray;
    // A complex modulus image contributes its real parts only, which sit at every second float.
    const int per = m.IsComplex() ? 2 : 1;
    const float* md = m.Data();
    for (std::int64_t i = 0; i < PixelCount(); ++i) {
        // atan2 gives 0 for a pixel of 0 + 0i, so such a pixel becomes the new modulus as a
        // positive real number. A negative modulus value turns the phase by half a turn.
        const float angle = std::atan2(d[2 * i + 1], d[2 * i]);
        const float mod = md[i * per];
        d[2 * i] = std::cos(angle) * mod;
        d[2 * i + 1] = std::sin(angle) * mod;
    }
}

// Builds complex pixels from two images, widening this one first if it is real. Both inputs must
// match its pixel count; otherwise an alert is shown and nothing changes.
void TImage::SetComplexParts(const TImage* realImage, const TImage* imaginaryImage)
{
    if (!HasPixels() || !realImage || !imaginaryImage || !realImage->HasPixels() || !imaginaryImage->HasPixels()
        || realImage->PixelCount() != PixelCount() || imaginaryImage->PixelCount() != PixelCount()) {
        ShowAlert("Images need to have the same dimensions");
        return;
    }
    if (!fArray->IsComplex()) {
        fArray->ToComplex();
        SyncWithArray();
        RecountImageMemory();
    }
    // The pointer is taken after ToComplex, because the widened pixels may lie in a different
    // block.
    float* d = fArray->Data();
    const float* re = realImage->GetData();
    const float* im = imaginaryImage->GetData();
    // From a complex input only the real part is read, for the imaginary image too: its real parts
    // become the imaginary parts here.
    const int rp = realImage->IsComplex() ? 2 : 1, ip = imaginaryImage->IsComplex() ? 2 : 1;
    for (std::int64_t i = 0; i < PixelCount(); ++i) {
        d[2 * i] = re[i * rp];
        d[2 * i + 1] = im[i * ip];
    }
    // Caches are dropped before the display is rebuilt, so that it is not scaled by statistics of
    // the old values.
    fArray->ResetCaches();
    if (fShown)
        RebuildDisplay(true);
}

// ------------------------------------------------------------------ test images

TImage* CreateNewImage(const TNewImageRecord& record)
{
    if (!ValidArraySize(record.width, record.height))
        return nullptr;
    // A spacing of 0 would keep the grid loops from ever advancing. Testing before the image is
    // created leaves nothing to free.
    if (record.pattern == 3 && (record.gridSpacingX < 1 || record.gridSpacingY < 1)) {
        ShowAlert("The grid spacings must be at least 1");
        return nullptr;
    }
    auto* image = new TImage(record.width, record.height, nullptr, 90.0f,
                             record.complex ? kPixelComplex32 : kPixelFloat32);
    // Construction can leave an image without pixels; it is deleted here so that the caller gets
    // either a usable image, which it then owns, or null.
    if (!image->HasPixels()) {
        delete image;
        return nullptr;
    }
    TArray& a = *image->GetArray();
    float* d = a.Data();
    const int w = record.width, h = record.height;
    const int per = record.complex ? 2 : 1;
    switch (record.pattern) {
    case 1:
        if (record.complex)
            a = std::complex<float>(record.constantReal, record.constantImaginary);
        else
            a = record.constantReal;
        image->SetName("Constant");
        break;
    case 2: {
        // The width is the distance at which the value falls to 1/e, not a standard deviation:
        // with width 10, a pixel 10 away from the centre gets 0.368 times the amplitude. Beyond
        // five widths the value is set to 0. A zero width gives 0 everywhere, because the test on
        // s2 comes before the division.
        const float s2 = record.gaussianWidth * record.gaussianWidth;
        const float cutoff = 25.0f * s2;
        for (int i = 0; i < h; ++i) {
            const int y = i - h / 2;
            for (int j = 0; j < w; ++j) {
                const int x = j - w / 2;
                const float t = float(x * x) + float(y * y);
                d[(std::size_t(i) * w + j) * per] =
                    t <= cutoff && s2 > 0.0f ? record.gaussianAmplitude * std::exp(-t / s2) : 0.0f;
            }
        }
        image->SetName("Gaussian");
        break;
    }
    case 3:
        // Points start at the first pixel: a spacing of 4 on a width of 10 sets columns 0, 4 and
        // 8. The other pixels, and the imaginary parts of a complex image, keep what the
        // constructor gave them.
        for (int i = 0; i < h; i += record.gridSpacingY)
            for (int j = 0; j < w; j += record.gridSpacingX)
                d[(std::size_t(i) * w + j) * per] = 1.0f;
        image->SetName("Grid");
        break;
    case 4: {
        SeedRandomGenerators();
        // Counting floats and not pixels gives the imaginary parts of a complex image random
        // values of their own.
        const std::size_t n = std::size_t(a.FloatCount());
        for (std::size_t i = 0; i < n; ++i)
            d[i] = float(Ran1());
        image->SetName("Random");
        break;
    }
    default:
        break;
    }
    // The patterns above write through the raw pointer, which the array cannot notice, so its
    // cached statistics are dropped here.
    a.ResetCaches();
    return image;
}

// ------------------------------------------------------------------ script matrices and vectors

TMatrix ImageToMatrix(const TImage& image)
{
    if (!image.HasPixels())
        return TMatrix();
    return TMatrix::FromPixels(image.Width(), image.Height(), image.IsComplex(), image.GetData());
}

void AssignImageToMatrix(TMatrix& matrix, const TImage& image)
{
    // An empty image is an error here, whereas ImageToMatrix returns an empty matrix and
    // AssignImageToVector leaves its vector as it was.
    if (!image.HasPixels())
        ScriptRuntimeError("Attempting to Equate a Matrix with an Image of unequal Size");
    if (!image.IsComplex()) {
        matrix.AssignPixels(image.Width(), image.Height(), image.GetData());
        return;
    }
    // This form of AssignPixels takes one float per pixel, so the real parts are packed together
    // first and the imaginary parts are dropped.
    std::vector<float> real(std::size_t(image.PixelCount()));
    for (std::size_t i = 0; i < real.size(); ++i)
        real[i] = image.GetData()[2 * i];
    matrix.AssignPixels(image.Width(), image.Height(), real.data());
}

TDataVector ImageToVector(const TImage& image)
{
    if (!image.HasPixels())
        return TDataVector();
    return TDataVector::FromPixels(image.PixelCount(), image.IsComplex(), image.GetData());
}

void AssignImageToVector(TDataVector& vector, const TImage& image)
{
    if (!image.HasPixels())
        return;
    vector.AssignPixels(image.PixelCount(), image.IsComplex(), image.GetData());
}
