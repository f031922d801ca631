// Background-subtraction, threshold and Wiener filters of an image, its
// noise spectrum and mean subtraction.
#include "image/TImage.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "image/FFTPlans.h"
#include "image/RadialProfile.h"
#include "image/SpectrumFilters.h"

// Filters an image through its spectrum, builds its radial noise spectrum, subtracts a mean and
// fills images with spherical Bessel functions. The filters hand a callable to
// FilterAsComplexBuffer, which makes the pixel array complex, runs the callable on the raw buffer
// in place and, if that succeeds, returns to real values with storage 0. The helper touches the
// array alone, so FinishSpectrumFilter must follow a success to bring the image's own fields into
// step. The Create variants do the same on a copy, which the caller then owns.
template <class Op>
static bool FilterAsComplexBuffer(TImage& image, Op op)
{
    TArray* a = image.GetArray();
    if (!a || !a->HasData())
        return false;
    a->ToComplex();
    if (!op(a->Data(), a->Width(), a->Height()))
        return false;
    a->Real();
    a->SetStorage(0);
    a->ResetCaches();
    return true;
}

// Called only after a filter has succeeded and the array is real again; when a filter reports
// failure, these fields are left alone.
void TImage::FinishSpectrumFilter()
{
    SyncWithArray();
    RecountImageMemory();
    fRealSpace = true;
}

void TImage::BGSFilter(float strength)
{
    if (FilterAsComplexBuffer(*this, [&](float* d, int w, int h) { return BackgroundSubtractSpectrum(d, w, h, strength); }))
        FinishSpectrumFilter();
}

void TImage::BGSFilterWithPlans(fftwf_plan forward, fftwf_plan backward, float strength)
{
    // An FFTW plan is made for one transform size, so both plans must fit this image's width and
    // height.
    if (FilterAsComplexBuffer(*this, [&](float* d, int w, int h) {
            return BackgroundSubtractSpectrumWithPlans(d, w, h, strength, forward, backward);
        }))
        FinishSpectrumFilter();
}

void TImage::ThresholdFilter(float threshold)
{
    if (FilterAsComplexBuffer(*this, [&](float* d, int w, int h) { return ThresholdSpectrum(d, w, h, threshold); }))
        FinishSpectrumFilter();
}

void TImage::WienerFilter(float strength)
{
    if (FilterAsComplexBuffer(*this, [&](float* d, int w, int h) { return WienerFilterSpectrum(d, w, h, strength); })) {
        FinishSpectrumFilter();
        if (fShown)
            RebuildDisplay(true);
    }
}

void TImage::WienerFilterWithPlans(fftwf_plan forward, fftwf_plan backward, float strength)
{
    if (FilterAsComplexBuffer(*this, [&](float* d, int w, int h) {
            return WienerFilterSpectrumWithPlans(d, w, h, strength, forward, backward);
        })) {
        FinishSpectrumFilter();
        if (fShown)
            RebuildDisplay(true);
    }
}

TImage* TImage::CreateBGSFilteredImage(float strength) const
{
    std::unique_ptr<TImage> copy;
    try {
        // The copy is what gets filtered, which lets the method stay const; running out of memory
        // here becomes a null result instead of an exception.
        copy = std::make_unique<TImage>(*this);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    if (!copy->HasPixels()
        || !FilterAsComplexBuffer(*copy, [&](float* d, int w, int h) { return BackgroundSubtractSpectrum(d, w, h, strength); }))
        return nullptr;
    copy->FinishSpectrumFilter();
    return copy.release();
}

TImage* TImage::CreateWienerFilteredImage(float strength) const
{
    std::unique_ptr<TImage> copy;
    try {
        copy = std::make_unique<TImage>(*this);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    if (!copy->HasPixels()
        || !FilterAsComplexBuffer(*copy, [&](float* d, int w, int h) { return WienerFilterSpectrum(d, w, h, strength); }))
        return nullptr;
    copy->FinishSpectrumFilter();
    return copy.release();
}

TImage* TImage::NoiseSpectrum(int type) const
{
    // A width below 2 would make half zero, leaving the profile empty and profile[0] below out of
    // range.
    if (!HasPixels() || type < 0 || type > 2 || fWidth < 2)
        return nullptr;
    const int w = fWidth, h = fHeight, half = w / 2;
    std::vector<float> profile(half, 0.0f);
    {
        // The block frees the complex copy and the polar buffer, each two floats per pixel, before
        // an output image is allocated. Only the profile outlives it.
        TArray copy(*fArray);
        if (!copy.HasData())
            return nullptr;
        copy.ToComplex();
        ForwardFFTOfBuffer(copy.Data(), w, h);
        std::vector<float> polar(2 * std::size_t(w) * h);
        ToPolarStrided(copy.Data(), 1, polar.data(), 1, w * h);
        RadialMedianModulusProfile(polar.data(), w, h, profile.data(), true);
        // Both factors are the profile itself, so each median modulus becomes its square, a power.
        MultiplyStrided(profile.data(), 1, profile.data(), 1, half);
    }
    if (type == 0) {
        // The zero-frequency entry would dwarf the rest of the curve, so the one-row output drops
        // it; the two-dimensional outputs keep it.
        profile[0] = 0.0f;
        auto* out = new TImage(half, 1, kPixelFloat32, profile.data(), 90.0f);
        if (!out->HasPixels()) {
            delete out;
            return nullptr;
        }
        return out;
    }
    TImage* out = nullptr;
    if (type == 1) {
        out = ::PowerSpectrum(*this);
        if (!out)
            return nullptr;
        // Type 1 sets the image's own power spectrum beside the noise model: only the right half
        // is overwritten from the profile. Type 2 fills the whole picture from it.
        FillRightHalfFromRadialProfile(out->GetData(), w, h, profile.data(), half);
    } else {
        out = new TImage(w, h, kPixelFloat32, nullptr, 90.0f);
        if (!out->HasPixels()) {
            delete out;
            return nullptr;
        }
        FillFromRadialProfile(out->GetData(), w, h, profile.data(), false, half);
    }
    out->GetArray()->ResetCaches();
    out->SetFourier(true);
    return out;
}

void TImage::SubtractMean(const TDoubleRect* region)
{
    if (!HasPixels() || fComplex)
        return;
    float* d = fArray->Data();
    if (!region) {
        // The flag makes a second whole-image call a no-op. The region branch neither reads nor
        // sets it, so repeated region calls subtract each time.
        if (fMeanSubtracted)
            return;
        const std::size_t n = std::size_t(PixelCount());
        // The sum runs in double because a float total over millions of pixels would lose the
        // small addends.
        double sum = 0.0;
        for (std::size_t i = 0; i < n; ++i)
            sum += d[i];
        const float m = float(sum / double(n));
        for (std::size_t i = 0; i < n; ++i)
            d[i] -= m;
        fMeanSubtracted = true;
        fMean = 0.0;
        fArray->ResetCaches();
        return;
    }
    // Caches are dropped before the mean is taken, so it reflects the present pixels, and again at
    // the end because the loop changes them.
    fArray->ResetCaches();
    const double m = fArray->GetMean(region);
    fMean = m;
    // The region is given in fractions of the image, with the far edge excluded: for a height of
    // 100, top 0.25 and bottom 0.75 select rows 25 to 74. Clamping keeps a region that overhangs
    // the image inside the buffer.
    const int r0 = std::max(0, int(fHeight * region->top)), r1 = std::min(fHeight, int(fHeight * region->bottom));
    const int c0 = std::max(0, int(fWidth * region->left)), c1 = std::min(fWidth, int(fWidth * region->right));
    for (int y = r0; y < r1; ++y)
        for (int x = c0; x < c1; ++x)
            d[std::size_t(y) * fWidth + x] -= float(m);
    fArray->ResetCaches();
}

// ------------------------------------------------------------------ spherical Bessel images

namespace {

float BesselValue(bool firstKind, int n, float t)
{
    const float s = std::sin(t), c = std::cos(t);
    if (firstKind) {
        switch (n) {
        // The closed forms divide by t, so t = 0 takes the limit instead: 1 for order 0 and 0 for
        // the higher orders.
        case 0: return t == 0.0f ? 1.0f : s / t;
        case 1: return t == 0.0f ? 0.0f : s / (t * t) - c / t;
        case 2: return t == 0.0f ? 0.0f : s * (3 / (t * t) - 1) / t - 3 * c / (t * t);
        default: return t == 0.0f ? 0.0f : s * (15 / (t * t * t) - 6 / t) / t - c * (15 / (t * t) - 1) / t;
        }
    }
    switch (n) {
    case 0: return -c / t;
    case 1: return -c / (t * t) - s / t;
    case 2: return c * (1 - 3 / (t * t)) / t - 3 * s / (t * t);
    default: return c * (6 / t - 15 / (t * t * t)) / t - s * (15 / (t * t) - 1) / t;
    }
}

} // namespace

void TImage::FillSphericalBessel(bool firstKind, int order, float rmin, float rmax)
{
    if (!HasPixels())
        return;
    // Other orders leave the pixels as they are. The check also matters to BesselValue, whose
    // default case is order 3 and would accept any other number.
    if (order >= 0 && order <= 3) {
        const int w = fWidth, h = fHeight, per = fComplex ? 2 : 1;
        const float step = (rmax - rmin) / float(w);
        float* d = fArray->Data();
        // rmax below rmin asks for r falling from rmin: the step keeps its sign
        // (its absolute value would run r up, away from the range asked for).
        for (int y = 0; y < h; ++y) {
            const float Y = float(y - h / 2);
            for (int x = 0; x < w; ++x) {
                const float X = float(x - w / 2);
                // The argument grows linearly with the distance from pixel (w/2, h/2), which
                // itself gets exactly rmin.
                const float t = rmin + step * std::sqrt(X * X + Y * Y);
                d[per * (std::size_t(y) * w + x)] = BesselValue(firstKind, order, t);
            }
        }
    }
    fArray->ResetCaches();
    if (fShown)
        RebuildDisplay(true);
}

void TImage::FillSphericalBesselJ(int order, float rmin, float rmax) { FillSphericalBessel(true, order, rmin, rmax); }
void TImage::FillSphericalBesselY(int order, float rmin, float rmax) { FillSphericalBessel(false, order, rmin, rmax); }
