// Radon transform, back-projection, projection insertion, polar
// distribution and the rotation finder.
#include "image/TImage.h"
#include "core/numerics/MathConstants.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <vector>

#include "core/Rounding.h"
#include "image/FFTPlans.h"

namespace {


// The C++ remainder takes the sign of the dividend, so -3 % 10 is -3; adding n gives 7, a valid
// index. n must be positive.
inline int PositiveMod(long long v, int n)
{
    const long long r = v % n;
    return int(r < 0 ? r + n : r);
}

} // namespace

// The rounded diagonal, made odd so that (L - 1)/2 is whole and one bin is centred on the image's
// middle. A 30 x 40 image has diagonal 50 and gets 51 bins; 64 x 64 gives 90.5, rounded to 91,
// which stays.
int RadonDetectorLength(int width, int height)
{
    const int d = RoundToInt(std::sqrt(double(width) * width + double(height) * height));
    return 2 * (d / 2) + 1;
}

// Pixel centres lie at whole-pixel steps about the image's middle, and bin n
// of a detector of L bins is centred on the projected position n - (L - 1)/2:
// the convention the sinogram back-projection reads.
void TArray::RadonTransform(TArray* sinogram) const
{
    if (!sinogram || !sinogram->HasData() || !fData)
        return;
    // Each column of the sinogram is one angle and each row one detector bin. The n angles k * 180
    // / n cover half a turn without its end, since 180 degrees would repeat the first projection
    // mirrored.
    const int n = sinogram->Width(), L = sinogram->Height();
    const int W = fWidth, H = fHeight;
    std::vector<double> cs(n), sn(n);
    for (int k = 0; k < n; ++k) {
        const double a = k * kPi / n;
        cs[k] = std::cos(a);
        sn[k] = std::sin(a);
    }
    const float* d = fData;
    const int per = fComplex ? 2 : 1;
    float* out = sinogram->Data();
    const int sper = sinogram->IsComplex() ? 2 : 1;
    // For L = 91 this is 45.5: a projected position of 0 falls in bin 45, and 0.6 gives 46.1, bin
    // 46.
    const double centre = (L - 1) / 2.0 + 0.5; // + 0.5: the floor below rounds
    for (int i = 0; i < H; ++i) {
        const double y = i - (H - 1) / 2.0;
        for (int j = 0; j < W; ++j) {
            const float v = d[per * (std::size_t(i) * W + j)];
            // A zero pixel adds nothing, and skipping it saves four updates for each angle.
            if (v == 0.0f)
                continue;
            const double x = j - (W - 1) / 2.0;
            // The pixel is split into four quarters centred 0.25 off its middle, each carrying a
            // quarter of the value. This spreads a pixel over neighbouring bins more smoothly than
            // a single point would.
            const float q = v * 0.25f;
            for (int k = 0; k < n; ++k) {
                const double c = cs[k], s = sn[k];
                for (int qy = -1; qy <= 1; qy += 2)
                    for (int qx = -1; qx <= 1; qx += 2) {
                        const double t = (y + 0.25 * qy) * c - (x + 0.25 * qx) * s;
                        // Positions beyond the detector wrap round to its other end, so no value
                        // is lost and no index leaves the buffer, even for a detector shorter than
                        // the diagonal.
                        const int bin = PositiveMod((long long)std::floor(centre + t), L);
                        // Values are added to what the sinogram already holds, so a caller wanting
                        // this image's transform alone must supply a zeroed one.
                        out[sper * (std::size_t(bin) * n + k)] += q;
                    }
            }
        }
    }
    sinogram->ResetCaches();
}

// Projects along one angle onto a single row, with the quarters and bin centres of RadonTransform.
// It also adds to the existing contents of the row.
void TArray::RadonProjection(TArray* row, float degrees) const
{
    if (!row || !row->HasData() || !fData)
        return;
    const int L = row->Width(), W = fWidth, H = fHeight;
    const float af = float(degrees * kPi / 180.0);
    const double c = double(std::cos(af)), s = double(std::sin(af));
    const int per = fComplex ? 2 : 1, rper = row->IsComplex() ? 2 : 1;
    float* out = row->Data();
    // No 0.5 is added here, unlike in RadonTransform, because the fraction of u is needed to tell
    // a border from a clear nearest bin.
    const double centre = (L - 1) / 2.0;
    for (int i = 0; i < H; ++i) {
        const double y = i - (H - 1) / 2.0;
        for (int j = 0; j < W; ++j) {
            const float v = fData[per * (std::size_t(i) * W + j)];
            const double x = j - (W - 1) / 2.0;
            for (int qy = -1; qy <= 1; qy += 2)
                for (int qx = -1; qx <= 1; qx += 2) {
                    const double u = centre + (y + 0.25 * qy) * c - (x + 0.25 * qx) * s;
                    const double below = std::floor(u);
                    const int b = PositiveMod((long long)below, L);
                    // A quarter on the border of two bins is shared by both.
                    if (std::fabs(u - below - 0.5) < 1e-4) {
                        out[rper * b] += v * 0.125f;
                        out[rper * PositiveMod((long long)below + 1, L)] += v * 0.125f;
                    } else {
                        out[rper * (u - below < 0.5 ? b : PositiveMod((long long)below + 1, L))] += v * 0.25f;
                    }
                }
        }
    }
    row->ResetCaches();
}

// Gives each output pixel the plain sum, over all angles, of the bin it projects to. No filter is
// applied and the sum is not divided by the number of angles, so values grow with that number. The
// caller owns the result.
TArray* TArray::BackProjectSinogram(int width, int height, bool anglesAlongX) const
{
    if (!fData || width <= 0)
        return nullptr;
    // A height of zero or less asks for a square output.
    if (height <= 0)
        height = width;
    auto* out = new TArray(width, height, 1);
    if (!out->HasData()) {
        delete out;
        return nullptr;
    }
    const int n = anglesAlongX ? fWidth : fHeight;
    const int c = anglesAlongX ? fHeight : fWidth;
    std::vector<double> cs(n), ms(n);
    for (int k = 0; k < n; ++k) {
        const double a = k * kPi / n;
        cs[k] = std::cos(a);
        ms[k] = -std::sin(a);
    }
    const int per = fComplex ? 2 : 1;
    float* o = out->Data();
    // The nearest bin, on the geometry of RadonTransform.
    const double centre = (c - 1) / 2.0 + 0.5;
    for (int j = 0; j < height; ++j) {
        const double y = j - (height - 1) / 2.0;
        for (int i = 0; i < width; ++i) {
            const double x = i - (width - 1) / 2.0;
            double sum = 0.0;
            for (int k = 0; k < n; ++k) {
                // The same projection as in RadonTransform, y cos - x sin, with the minus sign
                // already stored in ms. The two must change together or the back-projection reads
                // the wrong bins.
                const double h = y * cs[k] + x * ms[k];
                const int index = PositiveMod((long long)std::floor(centre + h), c);
                // Angles run along columns or along rows depending on the flag; fWidth is the row
                // stride in both layouts.
                const std::size_t e = anglesAlongX ? std::size_t(index) * fWidth + k : std::size_t(k) * fWidth + index;
                sum += fData[per * e];
            }
            o[std::size_t(j) * width + i] = float(sum);
        }
    }
    return out;
}

TImage* TImage::RadonTransform(int angles, bool anglesAlongX)
{
    if (!HasPixels() || angles <= 0)
        return nullptr;
    TArray sinogram(angles, RadonDetectorLength(fWidth, fHeight), 1);
    if (!sinogram.HasData())
        return nullptr;
    fArray->RadonTransform(&sinogram);
    auto* result = new TImage(sinogram, 90.0f);
    if (!result->HasPixels()) {
        delete result;
        return nullptr;
    }
    // The sinogram is built with angles along x, so the other layout is a transpose.
    // InverseRadonTransform needs the same flag value to read it back.
    if (!anglesAlongX)
        result->Transpose();
    result->SetName(QStringLiteral("Radon Transform of ") + fName);
    return result;
}

TImage* TImage::RadonTransformAtAngle(float degrees)
{
    if (!HasPixels())
        return nullptr;
    // A one-row image as long as the sinogram's detector, so the row lines up bin for bin with a
    // column of RadonTransform.
    TArray row(RadonDetectorLength(fWidth, fHeight), 1, 1);
    if (!row.HasData())
        return nullptr;
    fArray->RadonProjection(&row, degrees);
    auto* result = new TImage(row, 90.0f);
    if (!result->HasPixels()) {
        delete result;
        return nullptr;
    }
    result->SetName(QString::asprintf("Radon Transform angle %.2f of ", double(degrees)) + fName);
    return result;
}

TImage* TImage::InverseRadonTransform(int width, int height, bool anglesAlongX)
{
    if (!HasPixels())
        return nullptr;
    // The unique_ptr frees the intermediate array on every way out.
    std::unique_ptr<TArray> a(fArray->BackProjectSinogram(width, height > 0 ? height : width, anglesAlongX));
    if (!a)
        return nullptr;
    auto* result = new TImage(*a, 90.0f);
    if (!result->HasPixels()) {
        delete result;
        return nullptr;
    }
    return result;
}

// Sums pixel values, or moduli for a complex image, into a map with radius along x and angle along
// y. These are sums, not means, so larger radii collect more pixels. The caller owns the result.
TImage* TImage::PolarDistribution(int bins, bool halfPlane) const
{
    if (!HasPixels() || bins <= 0 || fWidth < 2)
        return nullptr;
    const int W = fWidth, H = fHeight, R = W / 2;
    auto* out = new TImage(R, bins, kPixelFloat32, nullptr, 90.0f);
    if (!out->HasPixels()) {
        delete out;
        return nullptr;
    }
    float* o = out->GetData();
    const bool wrapped = fArray->Storage() == 1;
    const double d = (halfPlane ? kPi : 2.0 * kPi) / bins;
    const int j0 = halfPlane ? W / 2 : 0;
    for (int i = 0; i < H; ++i) {
        const int y = i - H / 2;
        for (int j = j0; j < W; ++j) {
            const int x = j - W / 2;
            // The offset moves the atan2 range up to start at zero. With 4 bins over the full
            // turn, the pixel at x = 3, y = 4 has angle 0.93 + 3.14 = 4.07, which divided by 1.57
            // gives bin 2, at radius 5.
            const double angle = std::atan2(double(y), double(x)) + (halfPlane ? kPi / 2 : kPi);
            const long long bin = (long long)std::trunc(angle / d);
            const float r = std::sqrt(float(x * x + y * y));
            const int ri = int(r);
            // Pixels at radius R or more, such as the corners, have no column in the output and
            // are left out.
            if (bin < 0 || bin > bins - 1 || ri > R - 1)
                continue;
            // Wrapped storage is addressed by offset from the centre, plain storage by column and
            // row.
            const float* p = wrapped ? fArray->AtWrapped(x, y) : fArray->At(j, i);
            const float v = fComplex ? std::hypot(p[0], p[1]) : p[0];
            o[std::size_t(bin) * R + ri] += v;
        }
    }
    out->GetArray()->ResetCaches();
    return out;
}

// Adds a one-row projection along a line through the image's centre. Samples are added to the
// pixels, so calls at several angles build up in one image.
void TImage::FillFromProjection(const TImage* projection, float degrees)
{
    if (!projection || !projection->HasPixels() || !HasPixels())
        return;
    float c, s;
    // The float cosine of 90 degrees is not exactly zero, so the two axis directions get exact
    // values.
    if (degrees == 90.0f) {
        c = 0.0f;
        s = 1.0f;
    } else if (degrees == 0.0f) {
        c = 1.0f;
        s = 0.0f;
    } else {
        const float a = float(degrees * kPi / 180.0);
        c = std::cos(a);
        s = std::sin(a);
    }
    // The image takes over the projection's space, and complex values if needed, before any sample
    // is placed. After this the two fRealSpace flags agree.
    if (projection->fRealSpace != fRealSpace) {
        fRealSpace = projection->fRealSpace;
        fArray->SetStorage(fRealSpace ? 0 : 1);
    }
    if (projection->fComplex && !fComplex) {
        MakeComplex();
        SyncWithArray();
        RecountImageMemory();
    }
    if (projection->fHeight > 1 || fHeight == 1)
        return;
    const int w = projection->fWidth, W = fWidth, H = fHeight;
    const float* p = projection->GetData();
    if (fComplex) {
        // Complex samples are inserted only in Fourier space; real-space complex data returns
        // here.
        if (!projection->fComplex || (fRealSpace && projection->fRealSpace))
            return;
        for (int i = 0; i < w; ++i) {
            // Transform order: for w = 8, samples 0 to 4 keep their index and 5 to 7 become -3 to
            // -1.
            const int g = i <= w / 2 ? i : i - w;
            const int x = RoundFloatToInt(g * c), y = RoundFloatToInt(g * s);
            // These bounds match the signed range of the wrapped layout, -3 to 4 for a width of 8,
            // so no sample lands on a coefficient that belongs to another frequency.
            if (!(-(W / 2) < x && x <= W / 2 && -(H / 2) < y && y <= H / 2))
                continue;
            float* t = fArray->AtWrapped(x, y);
            t[0] += p[2 * i];
            t[1] += p[2 * i + 1];
        }
    } else {
        if (projection->fComplex)
            return;
        for (int i = 0; i < w; ++i) {
            // Real samples are centred instead: sample w/2 lands on pixel (W/2, H/2).
            const int g = i - w / 2;
            const int x = RoundFloatToInt(g * c + W / 2), y = RoundFloatToInt(g * s + H / 2);
            if (x < 0 || y < 0 || x >= W || y >= H)
                continue;
            fArray->At(x, y)[0] += p[i];
        }
    }
    fArray->ResetCaches();
}

namespace {

// The modulus of the windowed transform, zero frequency at the centre of
// the wrapped coordinates.
std::unique_ptr<TImage> FourierModulus(const TImage& image)
{
    // Mask, FFT and Modulus work in place, so they run on a copy and leave the caller's image
    // alone.
    auto copy = std::make_unique<TImage>(image);
    if (!copy->HasPixels())
        return nullptr;
    // The window comes before the transform: hard image edges would put streaks along the axes of
    // both spectra, which do not turn with the content and would pull the answer towards 0.
    copy->Mask(kCosineMask, 0, 0);
    copy->FFT();
    // A shift of the content alters mainly the phases, so dropping them leaves rotation as the
    // difference to be found.
    copy->Modulus();
    if (!copy->HasPixels())
        return nullptr;
    return copy;
}

// Rings of the polar map: spatial frequencies from 0.05 to 0.35 cycles per
// pixel, each axis scaled by its own size so that images of unequal sizes (or
// oblong ones) compare at the same frequencies. The narrower band 1/16..1/8
// holds only a few rings of a small image: a merely shifted 64 x 64 copy then
// reads as turned by up to a degree.
constexpr int kRotationRings = 64;
constexpr double kRotationLowFrequency = 0.05, kRotationHighFrequency = 0.35;

// The modulus ring by ring, `directions` bilinear samples over half a turn
// per ring, each ring's mean removed (the spectrum's fall-off with frequency
// would otherwise outweigh its directions).
std::vector<float> PolarRings(const TImage& modulus, int directions)
{
    const TArray& a = *modulus.GetArray();
    const bool wrapped = a.Storage() == 1;
    const int W = modulus.Width(), H = modulus.Height();
    // Takes offsets from the zero frequency in either storage, adding the half sizes when the
    // array is not wrapped.
    auto at = [&](int x, int y) -> double {
        return wrapped ? *a.AtWrapped(x, y) : *a.AtWrapped(x + W / 2, y + H / 2);
    };
    std::vector<float> polar(std::size_t(kRotationRings) * directions);
    for (int r = 0; r < kRotationRings; ++r) {
        // Ring 0 is at 0.05 and ring 63 at 0.35; for a width of 256 these are radii of 12.8 and
        // 89.6 columns.
        const double f = kRotationLowFrequency +
                         (kRotationHighFrequency - kRotationLowFrequency) * r / (kRotationRings - 1);
        float* ring = polar.data() + std::size_t(r) * directions;
        double sum = 0.0;
        for (int k = 0; k < directions; ++k) {
            // Half a turn is enough because the modulus spectrum of a real image is the same at
            // opposite points.
            const double t = kPi * k / directions;
            const double x = f * W * std::cos(t), y = -f * H * std::sin(t);
            // floor, not a plain cast, because coordinates go negative: -2.3 must give -3 with a
            // weight of 0.7, and a cast would give -2.
            const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
            const double fx = x - x0, fy = y - y0;
            ring[k] = float((1 - fy) * ((1 - fx) * at(x0, y0) + fx * at(x0 + 1, y0))
                            + fy * ((1 - fx) * at(x0, y0 + 1) + fx * at(x0 + 1, y0 + 1)));
            sum += ring[k];
        }
        const float mean = float(sum / directions);
        for (int k = 0; k < directions; ++k)
            ring[k] -= mean;
    }
    return polar;
}

} // namespace

// Estimates by how many degrees two images are turned against each other, by correlating the
// directions of their modulus spectra. The answer lies between 0 and 90 and does not say which way
// the turn goes. It is also 0 for images under 8 pixels on a side and when a spectrum cannot be
// made.
float FindRotationAngle(const TImage& a, const TImage& b)
{
    if (a.Width() < 8 || a.Height() < 8 || b.Width() < 8 || b.Height() < 8)
        return 0.0f;
    auto ma = FourierModulus(a), mb = FourierModulus(b);
    if (!ma || !mb)
        return 0.0f;
    // 1024 directions over 180 degrees make steps of about 0.18 degrees, the resolution of the
    // result.
    constexpr int n = 1024;
    const std::vector<float> pa = PolarRings(*ma, n), pb = PolarRings(*mb, n);
    // The rings hold their own samples, so both modulus images can go before the transforms start.
    ma.reset();
    mb.reset();
    // Circular correlation over the directions, summed over the rings, by
    // one-dimensional transforms.
    std::vector<float> fa(2 * n), fb(2 * n);
    std::vector<std::complex<double>> sum(n);
    for (int r = 0; r < kRotationRings; ++r) {
        for (int k = 0; k < n; ++k) {
            fa[2 * k] = pa[std::size_t(r) * n + k];
            fb[2 * k] = pb[std::size_t(r) * n + k];
            fa[2 * k + 1] = fb[2 * k + 1] = 0.0f;
        }
        ForwardFFTOfBuffer(fa.data(), n, 1);
        ForwardFFTOfBuffer(fb.data(), n, 1);
        // Products are summed over the rings while still in the frequency domain, so one inverse
        // transform serves all 64 rings. Conjugating a's side makes the peak index the lag of b
        // behind a.
        for (int k = 0; k < n; ++k)
            sum[std::size_t(k)] += std::conj(std::complex<double>(fa[2 * k], fa[2 * k + 1])) *
                                   std::complex<double>(fb[2 * k], fb[2 * k + 1]);
    }
    std::vector<float> c(2 * n);
    for (int k = 0; k < n; ++k) {
        c[2 * k] = float(sum[std::size_t(k)].real());
        c[2 * k + 1] = float(sum[std::size_t(k)].imag());
    }
    InverseFFTOfBuffer(c.data(), n, 1);
    // The first largest correlation above 0; none: 0.
    int best = 0;
    for (int k = 1; k < n; ++k)
        if (c[2 * k] > c[2 * best])
            best = k;
    // Written as a negation so that a NaN also ends here with 0.
    if (!(c[2 * best] > 0.0f))
        return 0.0f;
    float angle = float(best * 180.0 / n);
    // Folds the half turn: a peak at 768 is 135 degrees and is returned as 45.
    if (angle > 90.0f)
        angle = 180.0f - angle;
    return angle;
}
