// Fourier transforms, storage order and reading values at positions.
#include "image/TArray.h"

#include <cmath>
#include <cstring>

#include "core/Alerts.h"
#include "image/ArrayKernels.h"
#include "core/Rounding.h"
#include "image/FFTPlans.h"

// Shared in-place transform behind the forward and inverse methods; the callers set fStorage
// afterwards. A null plan is replaced by a cached one for this size and sign. With a supplied
// plan, sign is ignored, so the plan itself must be in-place, of this size and in the right
// direction.
void TArray::TransformInPlace(fftwf_plan plan, int sign)
{
    ToComplex();
    if (!fData)
        return;
    auto* c = reinterpret_cast<fftwf_complex*>(fData);
    // FFTW plans may only be executed on buffers aligned like the ones they were planned for, so
    // the alignment of fData is part of the request.
    if (!plan)
        plan = CachedFFTPlan(fWidth, fHeight, sign, fftwf_alignment_of(fData) == 0);
    if (plan)
        fftwf_execute_dft(plan, c, c);
}

void TArray::FFT()
{
    TransformInPlace(nullptr, FFTW_FORWARD);
    // FFTW output has the zero frequency at index 0, which is the layout that storage 1 stands
    // for.
    fStorage = 1;
}

void TArray::FFTWithPlan(fftwf_plan plan)
{
    if (!plan) {
        FFT();
        return;
    }
    TransformInPlace(plan, FFTW_FORWARD);
    fStorage = 1;
}

void TArray::FinishInverse(bool keepComplex, bool normalize)
{
    // FFTW does not normalise, so a forward and backward pair multiplies a 4 x 4 array by 16 and
    // the scale is 1/16. The product is taken in double because width times height could overflow
    // an int.
    const float scale = normalize && fCount > 0 ? float(1.0 / (double(fHeight) * double(fWidth))) : 1.0f;
    if (!keepComplex)
        StoreRealParts(scale); // one pass: drop the imaginary parts and scale
    else if (normalize && fData)
        ArrayScale(fData, scale, fData, FloatCount());
    fStorage = 0;
}

void TArray::IFFT(bool keepComplex, bool normalize)
{
    TransformInPlace(nullptr, FFTW_BACKWARD);
    FinishInverse(keepComplex, normalize);
}

void TArray::IFFTWithPlan(fftwf_plan plan, bool keepComplex, bool normalize)
{
    TransformInPlace(plan, FFTW_BACKWARD);
    FinishInverse(keepComplex, normalize);
}

// Stored (x, y) moves to ((x + shiftX) mod width, (y + shiftY) mod height),
// row segments at a time through a counted working copy.
void TArray::ReorderQuadrants(int shiftX, int shiftY)
{
    if (!fData)
        return;
    const int per = fComplex ? 2 : 1;
    const std::size_t rowFloats = std::size_t(fWidth) * per;
    const std::size_t floats = std::size_t(FloatCount());
    float* copy = AllocateFloats(floats);
    // The temporary copy is added to the memory count here and taken off again after FreeFloats,
    // so both calls must use the same size.
    AdjustArrayMemory(std::int64_t(floats) * 4);
    std::memcpy(copy, fData, floats * sizeof(float));
    const int sx = Wrap(shiftX, fWidth);
    const int sy = Wrap(shiftY, fHeight);
    // Each row is written as two blocks. With width 5 and shift -2, sx is 3: source columns 0..1
    // go to 3..4 and columns 2..4 go to 0..2, which brings the centre column 2 to index 0.
    const std::size_t headFloats = std::size_t(fWidth - sx) * per; // source columns 0..w-sx-1
    for (int y = 0; y < fHeight; ++y) {
        const float* src = copy + std::size_t(y) * rowFloats;
        float* dst = fData + std::size_t((y + sy) % fHeight) * rowFloats;
        std::memcpy(dst + std::size_t(sx) * per, src, headFloats * sizeof(float));
        std::memcpy(dst, src + headFloats, std::size_t(sx) * per * sizeof(float));
    }
    FreeFloats(copy, floats);
    AdjustArrayMemory(-std::int64_t(floats) * 4);
}

void TArray::ConvertToReciprocalSpaceStorage()
{
    if (fStorage == 1)
        return;
    fStorage = 1;
    // Moves the centre pixel to index 0. ConvertToRealSpaceStorage shifts by the opposite amounts,
    // so the pair restores the array for odd sizes too.
    ReorderQuadrants(-(fWidth / 2), -(fHeight / 2));
}

void TArray::ConvertToRealSpaceStorage()
{
    if (fStorage == 0)
        return;
    fStorage = 0;
    ReorderQuadrants(fWidth / 2, fHeight / 2);
}

void TArray::ConvertStorage(int mode)
{
    // There is no early return when the mode is already set, so a repeated call rearranges the
    // pixels again. Modes other than 0 and 1 change the flag alone.
    fStorage = mode;
    if ((mode != 0 && mode != 1) || !fData)
        return;
    const int per = fComplex ? 2 : 1;
    const std::size_t floats = std::size_t(FloatCount());
    float* copy = AllocateFloats(floats);
    AdjustArrayMemory(std::int64_t(floats) * 4);
    std::memcpy(copy, fData, floats * sizeof(float));
    const int hw = fWidth / 2, hh = fHeight / 2;
    for (int y = 0; y < fHeight; ++y) {
        // Rows run backwards while columns are only shifted. With height 4, rows 0, 1, 2, 3 pair
        // with 2, 1, 0, 3.
        const int my = Wrap(hh - y, fHeight);
        for (int x = 0; x < fWidth; ++x) {
            const int mx = Wrap(x - hw, fWidth);
            // mode 1 gathers from the mirrored position, mode 0 scatters to it
            const std::size_t a = (std::size_t(y) * fWidth + x) * per;
            const std::size_t b = (std::size_t(my) * fWidth + mx) * per;
            // Both modes use the same pairing of a and b in opposite directions, so one undoes the
            // other. Reading from the copy keeps pixels already overwritten out of the result.
            if (mode == 1) {
                fData[a] = copy[b];
                if (per == 2)
                    fData[a + 1] = copy[b + 1];
            } else {
                fData[b] = copy[a];
                if (per == 2)
                    fData[b + 1] = copy[a + 1];
            }
        }
    }
    FreeFloats(copy, floats);
    AdjustArrayMemory(-std::int64_t(floats) * 4);
}

void TArray::FlipVertically()
{
    if (!fData)
        return;
    const std::size_t rowFloats = std::size_t(fWidth) * (fComplex ? 2 : 1);
    std::vector<float> tmp(rowFloats);
    // Swaps rows from the outside in; with an odd height the middle row stays where it is.
    for (int y = 0, z = fHeight - 1; y < z; ++y, --z) {
        float* a = fData + std::size_t(y) * rowFloats;
        float* b = fData + std::size_t(z) * rowFloats;
        std::memcpy(tmp.data(), a, rowFloats * sizeof(float));
        std::memcpy(a, b, rowFloats * sizeof(float));
        std::memcpy(b, tmp.data(), rowFloats * sizeof(float));
    }
}

bool TArray::AutoCorrelation()
{
    if (!fData)
        return false;
    // Taken before FFT() changes the data. Dividing by this norm makes the zero-shift correlation
    // 1 once the inverse is normalised.
    const float norm = std::sqrt(ArraySumOfSquares(fData, FloatCount()));
    if (!(norm > 0.0f) || !std::isfinite(norm)) {
        // Nothing to normalise by: the result is zeros rather than 0/0, which
        // is the autocorrelation of an array of zeros.
        StoreRealParts(1.0f);
        std::fill(fData, fData + fCount, 0.0f);
        fStorage = 0;
        return norm == 0.0f;
    }
    FFT();
    // Scaling by 1/n and multiplying by the conjugate in one pass: |z/n|^2.
    const float inv = 1.0f / norm;
    // FFT() has made the array complex, so each pixel is two floats. The power spectrum is real,
    // hence the zeroed imaginary parts.
    for (int i = 0; i < fCount; ++i) {
        const float re = fData[2 * i] * inv, im = fData[2 * i + 1] * inv;
        fData[2 * i] = re * re + im * im;
        fData[2 * i + 1] = 0.0f;
    }
    IFFT(false, true);
    FlipVertically();
    return true;
}

// ---- reading at positions ----

float TArray::InterpolateStored(float x, float y, int part) const
{
    // Stored pixels, bilinear; neighbours of weight 0 are not read.
    const int x0 = int(x), y0 = int(y);
    // Callers keep x and y within 0 and the last index. On the last column fx is 0, so the column
    // beyond it is never touched. For x = 2.25 the weights are 0.75 for column 2 and 0.25 for
    // column 3.
    const float fx = x - float(x0), fy = y - float(y0);
    auto p = [&](int xi, int yi) { return fData[PixelOffset(xi, yi) + std::size_t(part)]; };
    float top = p(x0, y0);
    if (fx != 0.0f)
        top = (1.0f - fx) * top + fx * p(x0 + 1, y0);
    if (fy == 0.0f)
        return top;
    float bottom = p(x0, y0 + 1);
    if (fx != 0.0f)
        bottom = (1.0f - fx) * bottom + fx * p(x0 + 1, y0 + 1);
    return (1.0f - fy) * top + fy * bottom;
}

float TArray::InterpolatedReal(float x, float y) const
{
    // The test is written as a negated range so that a not-a-number coordinate, which fails each
    // comparison, also returns 0.
    if (!fData || !(x >= 0.0f && y >= 0.0f && x <= float(fWidth - 1) && y <= float(fHeight - 1)))
        return 0.0f;
    float sx = x, sy = y;
    // Snapping works on copies: if either coordinate is not close to an integer, interpolation
    // uses the original x and y. Positions here are stored ones, whatever fStorage says.
    if (SnapToInteger(sx) && SnapToInteger(sy))
        return fData[PixelOffset(int(sx), int(sy))];
    return InterpolateStored(x, y, 0);
}

float TArray::InterpolatedImaginary(float x, float y) const
{
    if (!fComplex || !fData || !(x >= 0.0f && y >= 0.0f && x <= float(fWidth - 1) && y <= float(fHeight - 1)))
        return 0.0f;
    float sx = x, sy = y;
    if (SnapToInteger(sx) && SnapToInteger(sy))
        return fData[PixelOffset(int(sx), int(sy)) + 1];
    return InterpolateStored(x, y, 1);
}

// Part (0 real, 1 imaginary) of the pixel shown at display position (x, y).
float TArray::DisplayPart(int x, int y, int part) const
{
    // With storage 1 the zero frequency sits at index 0 but is shown at the centre. For width 8,
    // display column 4 reads stored column 0 and column 3 reads stored column 7.
    if (fStorage == 1) {
        x = Wrap(x - fWidth / 2, fWidth);
        y = Wrap(y - fHeight / 2, fHeight);
    }
    return fData[PixelOffset(x, y) + std::size_t(part)];
}

float TArray::InterpolateDisplay(float x, float y, int part) const
{
    // Neighbours are chosen in display coordinates and mapped one by one, because adjacent display
    // columns can lie at opposite ends of a stored row.
    if (fStorage != 1)
        return InterpolateStored(x, y, part);
    const int x0 = int(x), y0 = int(y);
    const float fx = x - float(x0), fy = y - float(y0);
    float top = DisplayPart(x0, y0, part);
    if (fx != 0.0f)
        top = (1.0f - fx) * top + fx * DisplayPart(x0 + 1, y0, part);
    if (fy == 0.0f)
        return top;
    float bottom = DisplayPart(x0, y0 + 1, part);
    if (fx != 0.0f)
        bottom = (1.0f - fx) * bottom + fx * DisplayPart(x0 + 1, y0 + 1, part);
    return (1.0f - fy) * top + fy * bottom;
}

float TArray::ValueAt(float x, float y) const
{
    if (!fData || !(x >= 0.0f && y >= 0.0f && x <= float(fWidth - 1) && y <= float(fHeight - 1)))
        return 0.0f;
    float sx = x, sy = y;
    if (SnapToInteger(sx) && SnapToInteger(sy)) {
        const int ix = RoundFloatToInt(sx), iy = RoundFloatToInt(sy);
        if (!fComplex)
            return DisplayPart(ix, iy, 0);
        const float re = DisplayPart(ix, iy, 0), im = DisplayPart(ix, iy, 1);
        return std::sqrt(re * re + im * im);
    }
    if (!fComplex)
        return InterpolateDisplay(x, y, 0);
    // The parts are interpolated before the modulus is taken, so halfway between pixels of value 1
    // and -1 the result is 0, not 1.
    const float re = InterpolateDisplay(x, y, 0), im = InterpolateDisplay(x, y, 1);
    return std::sqrt(re * re + im * im);
}

float TArray::PhaseAt(float x, float y) const
{
    if (!fComplex || !fData || !(x >= 0.0f && y >= 0.0f && x <= float(fWidth - 1) && y <= float(fHeight - 1)))
        return 0.0f;
    float sx = x, sy = y;
    if (SnapToInteger(sx) && SnapToInteger(sy)) {
        const int ix = RoundFloatToInt(sx), iy = RoundFloatToInt(sy);
        return std::atan2(DisplayPart(ix, iy, 1), DisplayPart(ix, iy, 0));
    }
    // Interpolating the parts rather than the angles avoids false values where the phase jumps
    // between pi and -pi.
    return std::atan2(InterpolateDisplay(x, y, 1), InterpolateDisplay(x, y, 0));
}
