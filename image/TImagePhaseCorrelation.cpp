// Phase correlation of two images or arrays: the normalised cross-power
// spectrum transformed back, with zero lag at (W/2, H/2).
#include "image/TImage.h"
#include "image/CorrelationMessages.h"
#include "image/FourierIndex.h"
#include "image/PhaseCorrelationSpectrum.h"

#include <cmath>
#include <numbers>

#include "core/Alerts.h"

namespace {


// Signed frequency index of stored column (or row) j of an n-point transform.

// Zeroes every coefficient of both spectra for which outside(kx, ky) holds.
template <typename Outside>
void MaskBoth(TArray& a, TArray& b, Outside outside)
{
    // The loop bounds come from a alone, so b must be complex and of the same size.
    const int w = a.Width(), h = a.Height();
    float* A = a.Data();
    float* B = b.Data();
    for (int i = 0; i < h; ++i) {
        const int ky = SignedFrequencyIndex(i, h);
        for (int j = 0; j < w; ++j) {
            if (!outside(SignedFrequencyIndex(j, w), ky))
                continue;
            // Coefficients are interleaved real and imaginary floats, hence the factor 2.
            const std::size_t o = 2 * (std::size_t(i) * w + j);
            A[o] = A[o + 1] = 0.0f;
            B[o] = B[o + 1] = 0.0f;
        }
    }
}

// The whitened cross-power spectrum, then the real part of the inverse
// transform scaled by 1 / (w h).
void NormaliseAndTransformBack(TArray& x)
{
    // With the moduli evened out only the phases count, and a pure shift between the inputs then
    // gives a narrow peak instead of a broad hill.
    WhitenCrossPower(x);
    x.IFFT(false, true);
}

void ZeroMeanAndConjugate(TArray& s1, TArray& s2)
{
    // The first coefficient is the zero frequency, the sum of all pixels; clearing it stops the
    // mean levels from adding a constant to the correlation. Conjugating only the first spectrum
    // makes the later product conj(F1) F2, so the peak's offset from zero lag is the shift of the
    // second input relative to the first.
    s1.Data()[0] = s1.Data()[1] = 0.0f;
    s2.Data()[0] = s2.Data()[1] = 0.0f;
    s1.Conjugate();
}

QRect Clipped(const TIntRect* r, int width, int height)
{
    const QRect whole(0, 0, width, height);
    if (!r)
        return whole;
    // Right and bottom are exclusive. In an image 100 wide, left 80 and right 120 clip to a width
    // of 20.
    return QRect(r->left, r->top, r->right - r->left, r->bottom - r->top).intersected(whole);
}

} // namespace

TImage* TImage::PhaseCorrelation(const TImage* other, const TIntRect* region, const TIntRect* otherRegion,
                                 float cutoff, float focusShift, float wavelength) const
{
    if (!other || !HasPixels() || !other->HasPixels())
        return nullptr;
    const QRect r1 = Clipped(region, fWidth, fHeight);
    const QRect r2 = Clipped(otherRegion, other->fWidth, other->fHeight);
    // Sizes are compared after clipping, so two equal requests can still fail here when one
    // overhangs its image. Testing r1 alone for emptiness is enough once the sizes agree.
    if (r1.width() != r2.width() || r1.height() != r2.height() || r1.isEmpty()) {
        ShowAlert(SameDimensionsMessage());
        return nullptr;
    }
    if (!fRealSpace || !other->fRealSpace) {
        ShowAlert(NeedRealMessage());
        return nullptr;
    }
    const int w = r1.width(), h = r1.height();
    // The far edges are computed as left + w because QRect::right() returns the last column
    // inside, one less than the exclusive edge used here.
    TArray s1(*fArray, TIntRect{r1.left(), r1.top(), r1.left() + w, r1.top() + h});
    TArray s2(*other->fArray, TIntRect{r2.left(), r2.top(), r2.left() + w, r2.top() + h});
    if (!s1.HasData() || !s2.HasData())
        return nullptr;
    s1.FFT();
    s2.FFT();
    if (!s1.HasData() || !s2.HasData())
        return nullptr;
    ZeroMeanAndConjugate(s1, s2);

    // Frequency steps and cut-off radius from whichever calibration is a length.
    const TCorrelationFrequencies steps = CorrelationFrequencies(w, h, fCalibrationUnit, fXScale,
                                                                 other->fCalibrationUnit, other->fXScale, cutoff);
    const float dx = steps.dx, dy = steps.dy, radius = steps.radius;
    const float r2max = radius * radius;
    // Squared frequency, compared with the squared radius to avoid a root per coefficient. With dx
    // = dy = 0.01, (3, 4) gives 0.0009 + 0.0016 = 0.0025, a frequency of 0.05.
    auto k2 = [&](int kx, int ky) { return float(kx * kx) * dx * dx + float(ky * ky) * dy * dy; };
    MaskBoth(s1, s2, [&](int kx, int ky) { return k2(kx, ky) > r2max; });

    // A zero shift would make every cosine 1, so the pass is skipped. Otherwise one spectrum alone
    // is scaled and the factor enters the product once; where a * kk is pi, the cosine is -1 and
    // the coefficient changes sign.
    if (focusShift != 0.0f) {
        const float a = float(std::numbers::pi * double(focusShift) * double(wavelength));
        float* S = s1.Data();
        for (int i = 0; i < h; ++i) {
            const int ky = SignedFrequencyIndex(i, h);
            for (int j = 0; j < w; ++j) {
                const float kk = k2(SignedFrequencyIndex(j, w), ky);
                // MaskBoth has already zeroed these coefficients, so the cosine can be saved.
                if (kk > r2max)
                    continue;
                const float c = std::cos(a * kk);
                const std::size_t o = 2 * (std::size_t(i) * w + j);
                S[o] *= c;
                S[o + 1] *= c;
            }
        }
    }

    s1 *= s2;
    NormaliseAndTransformBack(s1);
    auto* result = new TImage(s1, 90.0f);
    if (!result->HasPixels()) {
        delete result;
        return nullptr;
    }
    // The conversion comes first and the storage mark is set to 0 after it, as for an ordinary
    // real-space image.
    result->fArray->ConvertStorage(1);
    result->fArray->SetStorage(0);
    result->fArray->ResetCaches();
    return result;
}

TImage* TImage::PhaseCorrelation(const TImage* other, const TDoubleRect* region, const TDoubleRect* otherRegion,
                                 float cutoff, float focusShift, float wavelength) const
{
    auto toInt = [](const TDoubleRect* r, TIntRect& out) -> const TIntRect* {
        // A null region stays null and so still means the whole image. Coordinates are cut toward
        // zero, 12.9 becoming 12.
        if (!r)
            return nullptr;
        out = TIntRect{int(r->left), int(r->top), int(r->right), int(r->bottom)};
        return &out;
    };
    // The returned pointers refer to these two locals, which must live until the call has
    // finished.
    TIntRect a, b;
    return PhaseCorrelation(other, toInt(region, a), toInt(otherRegion, b), cutoff, focusShift, wavelength);
}

TArray* TArray::PhaseCorrelation(TArray* other)
{
    if (!other || !fData || !other->fData || other->fWidth != fWidth || other->fHeight != fHeight)
        return nullptr;
    // Both arrays are transformed in place, so the caller loses the pixels of both and must pass
    // copies to keep them.
    FFT();
    other->FFT();
    if (!fData || !other->fData)
        return nullptr;
    ZeroMeanAndConjugate(*this, *other);
    const float w = float(fWidth), h = float(fHeight);
    // A third of a cycle per pixel: one step above the float nearest 1/9.
    MaskBoth(*this, *other, [&](int kx, int ky) {
        // Dividing by each axis's own size keeps the limit circular in cycles per pixel for oblong
        // arrays. At w = 256, column 64 gives 0.25 squared = 0.0625 and stays, while column 100
        // gives about 0.153 and is cleared.
        const float fx = float(kx) / w, fy = float(ky) / h;
        return fx * fx + fy * fy > 0.11111112f;
    });
    // This array keeps the masked cross-power spectrum; the result is a copy.
    *this *= *other;
    auto* result = new TArray(*this);
    if (!result->HasData()) {
        delete result;
        return nullptr;
    }
    NormaliseAndTransformBack(*result);
    result->ConvertStorage(1);
    result->SetStorage(0);
    result->ResetCaches();
    return result;
}
