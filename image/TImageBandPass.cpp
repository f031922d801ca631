// Ring, Gaussian and Butterworth frequency filters.
#include "image/TImage.h"
#include "image/FourierIndex.h"
#include "core/numerics/MathConstants.h"

#include <cmath>
#include <memory>
#include <new>

#include "core/Alerts.h"

namespace {


// Frequency steps of the ring and Gaussian filters from the calibration.
void RingFrequencySteps(const TImage& image, double& du, double& dv)
{
    // The steps come out in reciprocal ångströms for the calibrated units, so one radius means the
    // same in each. 512 pixels of 0.2 nm span 102.4 nm, which gives a step of 1 / 1024. In
    // reciprocal units the scale is already the step and needs only the unit factor. For pixels
    // the factor of 10 appears in both the real and the reciprocal case, so the two agree.
    const double W = double(image.Width()) * image.XScale();
    const double H = double(image.Height()) * image.YScale();
    switch (image.GetCalibrationUnit()) {
    case kUnitPixels: du = 1.0 / (0.1 * W); dv = 1.0 / (0.1 * H); break;
    case kUnitAngstrom: du = 1.0 / W; dv = 1.0 / H; break;
    case kUnitNanometre: du = 1.0 / (10.0 * W); dv = 1.0 / (10.0 * H); break;
    case kUnitReciprocalPixels: du = 10.0 * image.XScale(); dv = 10.0 * image.YScale(); break;
    case kUnitReciprocalAngstrom: du = image.XScale(); dv = image.YScale(); break;
    case kUnitReciprocalNanometre: du = image.XScale() / 10.0; dv = image.YScale() / 10.0; break;
    default: du = 1.0; dv = 1.0; break;
    }
}

// Signed frequency index of stored position i on an axis of n: a spectrum
// kept in display order (a power spectrum) has its zero frequency at the
// centre, a transform's array at the first pixel.
int StoredFrequency(bool centred, int i, int n) { return centred ? i - n / 2 : SignedFrequencyIndex(i, n); }

// The range test relies on the reciprocal units being consecutive in the enumeration, from pixels
// to nanometres.
bool InReciprocalUnits(const TImage& image)
{
    const int unit = image.GetCalibrationUnit();
    return unit >= kUnitReciprocalPixels && unit <= kUnitReciprocalNanometre;
}

} // namespace

// One pass over every stored frequency; weight(k2) gives the factor.
template <class Weight>
static void FilterSpectrum(TImage& image, fftwf_plan forward, fftwf_plan backward, bool keepZero, Weight weight)
{
    if (!image.HasPixels())
        return;
    // A power spectrum keeps the real-space flag (it is stored in display
    // order), but its reciprocal units say it already holds a transform.
    const bool transform = image.IsRealSpace() && !InReciprocalUnits(image);
    // Display order applies only when the real-space flag and reciprocal units occur together.
    // With 8 pixels in that order, position 0 is frequency -4 and position 4 is frequency 0.
    const bool centred = image.IsRealSpace() && !transform;
    // Saved before the forward transform, which makes the pixels complex, so that the inverse can
    // restore the original kind.
    const bool wasComplex = image.IsComplex();
    if (transform)
        image.FFTWithPlan(forward);
    // Fetched after the transform, so that the pointer, size and kind are those of the spectrum.
    TArray* a = image.GetArray();
    if (!a || !a->HasData())
        return;
    double du, dv;
    RingFrequencySteps(image, du, dv);
    const int per = a->IsComplex() ? 2 : 1;
    float* d = a->Data();
    const int w = a->Width(), h = a->Height();
    for (int y = 0; y < h; ++y) {
        const int v = StoredFrequency(centred, y, h);
        const double kv = v * dv;
        float* row = d + per * std::size_t(y) * std::size_t(w);
        for (int x = 0; x < w; ++x) {
            const int u = StoredFrequency(centred, x, w);
            // Only the exact zero frequency is spared. It carries the sum of the pixels, so
            // keeping it preserves the mean of the image through a high-pass filter.
            if (keepZero && u == 0 && v == 0)
                continue;
            const double ku = u * du;
            const double f = weight(ku * ku + kv * kv);
            if (f == 1.0)
                continue;
            // Real and imaginary parts get the same factor, which leaves the phase alone. Zero is
            // written outright because an infinity or NaN multiplied by 0 would remain NaN.
            for (int p = 0; p < per; ++p)
                row[per * x + p] = f == 0.0 ? 0.0f : float(row[per * x + p] * f);
        }
    }
    if (transform)
        image.IFFTWithPlan(backward, wasComplex);
    else
        a->ResetCaches(); // statistics of the old values would set the display
}

namespace {

// Taper across the edge band: 1 at the ring, 0 at the band's far side.
inline double Taper(double distance, double band)
{
    // The square of a cosine that runs over a quarter period: halfway across the band the angle is
    // 45 degrees and the factor 0.5. The band must be positive; the callers handle a zero or
    // negative one before they get here.
    const double c = std::cos(distance * kPi / (2.0 * band));
    return c * c;
}

// Turns the edge setting into a frequency width of four horizontal steps per unit, so edge 2 gives
// a band of 8 * du. The callers run this before FilterSpectrum may transform the image, so band
// and radius agree only while RingFrequencySteps gives the same result before and after the
// transform.
double EdgeBand(const TImage& image, std::int16_t edge)
{
    double du, dv;
    RingFrequencySteps(image, du, dv);
    return 4.0 * double(edge) * du;
}

} // namespace

void TImage::AnnularHighPassFilter(float radius, std::int16_t edge, bool keepZeroFrequency)
{
    AnnularHighPassFilterWithPlans(nullptr, nullptr, radius, edge, keepZeroFrequency);
}

// The plans are used only when FilterSpectrum has to transform the image; one that already holds a
// spectrum is filtered in place and ignores them.
void TImage::AnnularHighPassFilterWithPlans(fftwf_plan forward, fftwf_plan backward, float radius,
                                            std::int16_t edge, bool keepZeroFrequency)
{
    const double R = radius;
    // The band is measured once the image is a spectrum (same steps either way).
    const double b = EdgeBand(*this, edge);
    FilterSpectrum(*this, forward, backward, keepZeroFrequency, [&](double k2) {
        // Without a positive band the edge is sharp, and a frequency exactly on the radius passes.
        // This branch also keeps Taper from dividing by zero.
        if (edge == 0 || b <= 0.0)
            return k2 < R * R ? 0.0 : 1.0;
        // A band wider than the radius clears nothing: (R - b)^2 would cut beyond R.
        if (k2 < (R - b) * (R - b) && R - b > 0.0)
            return 0.0;
        // The taper lies inside the radius. With R = 0.5 and b = 0.1, frequencies below 0.4 are
        // cleared, 0.45 is halved, and everything from 0.5 up passes unchanged.
        if (k2 < R * R)
            return Taper(R - std::sqrt(k2), b);
        return 1.0;
    });
}

void TImage::AnnularLowPassFilter(float radius, std::int16_t edge)
{
    AnnularLowPassFilterWithPlans(nullptr, nullptr, radius, edge);
}

// Mirrors the high-pass filter, with the taper lying outside the radius, from R to R + b. The zero
// frequency needs no special care, since its weight is 1 for any radius.
void TImage::AnnularLowPassFilterWithPlans(fftwf_plan forward, fftwf_plan backward, float radius, std::int16_t edge)
{
    const double R = radius;
    const double b = EdgeBand(*this, edge);
    FilterSpectrum(*this, forward, backward, false, [&](double k2) {
        if (edge == 0 || b <= 0.0)
            return k2 > R * R ? 0.0 : 1.0;
        if (k2 > (R + b) * (R + b))
            return 0.0;
        if (k2 > R * R)
            return Taper(std::sqrt(k2) - R, b);
        return 1.0;
    });
}

void TImage::AnnularBandPassFilter(float innerRadius, float outerRadius, bool keepZeroFrequency)
{
    AnnularBandPassFilterWithPlans(nullptr, nullptr, innerRadius, outerRadius, keepZeroFrequency);
}

void TImage::AnnularBandPassFilterWithPlans(fftwf_plan forward, fftwf_plan backward, float innerRadius,
                                            float outerRadius, bool keepZeroFrequency)
{
    // Radii are squared once so that the weight needs no square root per pixel. Frequencies
    // exactly on either ring pass. An inner radius larger than the outer one clears everything
    // except a zero frequency that is kept.
    const double r1 = double(innerRadius) * innerRadius, r2 = double(outerRadius) * outerRadius;
    FilterSpectrum(*this, forward, backward, keepZeroFrequency,
                   [&](double k2) { return (k2 < r1 || k2 > r2) ? 0.0 : 1.0; });
}

void TImage::GaussianHighPassFilter(float sigma, bool keepZeroFrequency)
{
    GaussianHighPassFilterWithPlans(nullptr, nullptr, sigma, keepZeroFrequency);
}

void TImage::GaussianHighPassFilterWithPlans(fftwf_plan forward, fftwf_plan backward, float sigma,
                                             bool keepZeroFrequency)
{
    // The factor at a frequency equal to sigma is 1 - 1/e, about 0.632. A sigma of 0 gives factor
    // 1 everywhere, which avoids a division by zero and filters nothing.
    const double s2 = double(sigma) * sigma;
    FilterSpectrum(*this, forward, backward, keepZeroFrequency,
                   [&](double k2) { return s2 > 0.0 ? 1.0 - std::exp(-k2 / s2) : 1.0; });
}

void TImage::GaussianLowPassFilter(float sigma) { GaussianLowPassFilterWithPlans(nullptr, nullptr, sigma); }

void TImage::GaussianLowPassFilterWithPlans(fftwf_plan forward, fftwf_plan backward, float sigma)
{
    const double s2 = double(sigma) * sigma;
    FilterSpectrum(*this, forward, backward, false, [&](double k2) {
        // A sigma of 0 is taken as the limit of an ever narrower Gaussian: only the zero frequency
        // survives, which turns a real-space image into a flat one at its mean.
        if (s2 <= 0.0)
            return k2 == 0.0 ? 1.0 : 0.0;
        return std::exp(-k2 / s2);
    });
}

// ------------------------------------------------------------------ Butterworth

double ButterworthDenominator(double q, int order) { return std::sqrt(1.0 + std::pow(q, 2.0 * order)); }

// Filters a copy of the array and swaps it in at the end, so a false return leaves the pixels
// untouched. Redrawing is left to the caller.
bool TImage::ButterworthFilter(float cutoff, int order)
{
    if (!HasPixels())
        return false;
    // Written as a negated comparison so that a NaN cutoff is refused along with zero and negative
    // ones.
    if (!(cutoff > 0.0f)) {
        ShowAlert(QStringLiteral("The cutoff frequency must be positive"));
        return false;
    }
    // A working copy that cannot be had leaves the image as it is.
    std::unique_ptr<TArray> held;
    try {
        held = std::make_unique<TArray>(*fArray);
    } catch (const std::bad_alloc&) {
        return false;
    }
    TArray& copy = *held;
    if (!copy.HasData())
        return false;
    // Steps here differ from RingFrequencySteps for pixel units, which have no factor of 10: 256
    // pixels at scale 1 give 1 / 256 here but 1 / 25.6 there. Cutoffs and ring radii in pixels are
    // therefore not interchangeable.
    const int unit = fCalibrationUnit;
    const bool realUnits = unit >= kUnitPixels && unit <= kUnitNanometre;
    double du, dv;
    if (realUnits) {
        const double s = unit == kUnitNanometre ? double(fXScale) * 10.0 : double(fXScale);
        du = 1.0 / (fWidth * s);
        dv = 1.0 / (fHeight * s);
        copy.FFT();
    } else {
        // Any unit other than the three real-space ones is taken to mean that the pixels already
        // hold a spectrum, so no transform is made in either direction.
        du = fXScale;
        dv = fYScale;
        if (unit == kUnitReciprocalNanometre) {
            du /= 10.0;
            dv /= 10.0;
        }
    }
    const int w = copy.Width(), h = copy.Height();
    const bool complex = copy.IsComplex();
    float* d = copy.Data();
    const double k0 = cutoff;
    // Read after the possible FFT, so that it describes the array about to be filtered. Storage 0
    // has the zero frequency at the centre.
    const bool centred = copy.Storage() == 0;
    for (int y = 0; y < h; ++y) {
        const double kv = StoredFrequency(centred, y, h) * dv;
        for (int x = 0; x < w; ++x) {
            const double ku = StoredFrequency(centred, x, w) * du;
            const double k = std::sqrt(ku * ku + kv * kv);
            // At the cutoff the factor is 1 / sqrt(2), about 0.707, whatever the order; a higher
            // order only steepens the fall. At twice the cutoff, order 2 gives 1 / sqrt(1 + 16),
            // about 0.243.
            const double f = 1.0 / ButterworthDenominator(k / k0, order);
            const std::size_t i = std::size_t(y) * std::size_t(w) + std::size_t(x);
            if (complex) {
                d[2 * i] = float(d[2 * i] * f);
                d[2 * i + 1] = float(d[2 * i + 1] * f);
            } else {
                d[i] = float(d[i] * f);
            }
        }
    }
    // Only the copy was transformed, so fComplex still tells which kind of pixels the image had
    // before.
    if (realUnits)
        copy.IFFT(fComplex, true);
    // fArray remains the same object and takes over the filtered pixels; the old ones go to the
    // copy and are freed with it on return.
    fArray->Swap(copy);
    fArray->ResetCaches();
    SyncWithArray();
    RecountImageMemory();
    return true;
}

void TImage::ApplyButterworthFilter(float cutoff, int order)
{
    if (fCalibrationUnit == kUnitPixels && cutoff < 16.0f)
        cutoff = float(fWidth * 0.665 * 0.5);
    // The display is rebuilt only after a successful filter and only for an image that is on show.
    if (ButterworthFilter(cutoff, order) && fShown)
        RebuildDisplay(true);
}

// Leaves the given image alone and returns a filtered copy that the caller must delete. Null means
// that memory ran out or the filter refused its input.
TImage* CreateButterworthFilteredImage(const TImage& image, float cutoff, int order)
{
    TImage* copy = nullptr;
    try {
        copy = new TImage(image);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    if (!copy->HasPixels() || !copy->ButterworthFilter(cutoff, order)) {
        delete copy;
        return nullptr;
    }
    return copy;
}

// Draws the filter itself as a real n by n image, with sampling in ångströms per pixel and cutoff
// in reciprocal ångströms. The caller owns the result.
TImage* CreateButterworthFilterImage(int n, float sampling, float cutoff, int order)
{
    if (n <= 0 || !(sampling > 0.0f) || !(cutoff > 0.0f)) {
        ShowAlert(QStringLiteral("Invalid size, sampling or cutoff for the Butterworth filter image"));
        return nullptr;
    }
    auto* image = new TImage(n, n, kPixelFloat32, nullptr, 90.0f);
    if (!image->HasPixels()) {
        delete image;
        return nullptr;
    }
    // One pixel of the filter image is one frequency step: n = 512 at sampling 2 gives 1 / 1024
    // per ångström.
    const float scale = float(1.0 / (double(n) * sampling));
    image->SetScale(scale, scale);
    image->SetCalibrationUnit(kUnitReciprocalAngstrom);
    image->UpdateUnitStrings();
    // Storage 1 declares the zero frequency to be at the first pixel, which must match the
    // SignedFrequencyIndex calls in the loops below.
    image->GetArray()->SetStorage(1);
    image->SetRealSpace(false);
    float* d = image->GetData();
    const double na = double(n) * sampling;
    for (int y = 0; y < n; ++y) {
        const int v = SignedFrequencyIndex(y, n);
        for (int x = 0; x < n; ++x) {
            const int u = SignedFrequencyIndex(x, n);
            // With n * sampling = 1024 and cutoff 0.125, the pixel at u = 128, v = 0 has k = 0.125
            // and gets 0.707. The first pixel has k = 0 and gets 1.
            const double k = std::sqrt(double(u) * u + double(v) * v) / na;
            d[std::size_t(y) * n + x] = float(1.0 / ButterworthDenominator(k / cutoff, order));
        }
    }
    image->GetArray()->ResetCaches();
    return image;
}
