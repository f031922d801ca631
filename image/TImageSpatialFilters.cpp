// Kernel convolutions, fixed edge and smoothing filters, convolution and
// deconvolution with a point-spread image, border feathering and point
// operations.
#include "image/TImage.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/Alerts.h"
#include "core/Rounding.h"
#include "core/numerics/NumericHelpers.h"
#include "image/TImageColorTable.h"
#include "image/TKernel.h"

// Sums the weights first, then divides the convolved pixels by that sum only when it is positive,
// so a smoothing kernel keeps the level of flat areas. Zero-sum kernels such as Laplacian's keep
// their raw response. A null or empty kernel leaves the image unchanged.
TImage& TImage::Convolute(const TKernel* kernel)
{
    if (!kernel || !HasPixels() || kernel->Width() <= 0 || kernel->Height() <= 0)
        return *this;
    double sum = 0.0;
    for (int j = 0; j < kernel->Height(); ++j)
        for (int k = 0; k < kernel->Width(); ++k)
            sum += kernel->At(j, k);
    fArray->Convolute(*kernel);
    if (sum > 0.0)
        *fArray /= float(sum);
    fArray->ResetCaches();
    fModified = true;
    return *this;
}

namespace {

// Takes the values row by row; the list must hold at least width * height numbers, as the iterator
// is not checked against its end.
TKernel MakeKernel(int width, int height, std::initializer_list<float> values)
{
    TKernel k(width, height);
    auto it = values.begin();
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i)
            k.At(j, i) = *it++;
    return k;
}

} // namespace

void TImage::Laplacian()
{
    // The weights sum to 0 (8 - 8, or 2 - 2 for a single row), so flat areas become 0 and
    // Convolute skips its division.
    const TKernel k = fHeight == 1 ? MakeKernel(3, 1, {-1, 2, -1})
                                   : MakeKernel(3, 3, {-1, -1, -1, -1, 8, -1, -1, -1, -1});
    Convolute(&k);
}

void TImage::Sharpen()
{
    // The weights sum to 1 (9 - 8, or 3 - 2), so flat areas keep their value while differences
    // from the neighbours are amplified.
    const TKernel k = fHeight == 1 ? MakeKernel(3, 1, {-1, 3, -1})
                                   : MakeKernel(3, 3, {-1, -1, -1, -1, 9, -1, -1, -1, -1});
    Convolute(&k);
}

void TImage::Sobel()
{
    if (!HasPixels())
        return;
    const TKernel gx = MakeKernel(3, 3, {-1, 0, 1, -2, 0, 2, -1, 0, 1});
    const TKernel gy = MakeKernel(3, 3, {-1, -2, -1, 0, 0, 0, 1, 2, 1});
    // Each gradient must start from the untouched pixels, hence two copies. The result is the root
    // of the summed squares: responses of 3 and 4 give 5.
    TArray a(*fArray), b(*fArray);
    if (!a.HasData() || !b.HasData())
        return;
    a.Convolute(gx);
    b.Convolute(gy);
    a.Sqr();
    b.Sqr();
    a += b;
    a.Sqrt();
    *fArray = a;
    fArray->ResetCaches();
}

// Writes into a separate array so that pixels already smoothed never feed into their neighbours.
// Real and imaginary parts are averaged independently.
void TImage::Smooth()
{
    if (!HasPixels())
        return;
    const int W = fWidth, H = fHeight, per = fComplex ? 2 : 1;
    auto out = std::make_unique<TArray>(TArray::Uninitialised(W, H, fComplex));
    if (!out->HasData())
        return;
    const TArray& a = *fArray;
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            for (int p = 0; p < per; ++p) {
                // The centre counts twice, so n starts at 2. Neighbours outside the image are
                // skipped rather than wrapped: an inner pixel divides by 10, one on a side by 7, a
                // corner by 5.
                double s = 2.0 * a.At(x, y)[p];
                int n = 2;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        if ((dx == 0 && dy == 0) || x + dx < 0 || y + dy < 0 || x + dx >= W || y + dy >= H)
                            continue;
                        s += a.At(x + dx, y + dy)[p];
                        ++n;
                    }
                out->At(x, y)[p] = float(s / n);
            }
        }
    }
    // The storage setting has to be copied while fArray is still the old array, before the new one
    // is adopted.
    out->SetStorage(fArray->Storage());
    out->ResetCaches();
    AdoptPixelArray(out.release());
}

namespace {

// Steps 1-3 shared by convolution and deconvolution: a point-spread copy of
// the image's size, or null after the message.
std::unique_ptr<TImage> PreparePointSpread(const TImage& image, const TImage* psf, bool shift)
{
    // Missing images or pixels return null silently; only the two checks below show an alert.
    if (!psf || !image.HasPixels() || !psf->HasPixels())
        return nullptr;
    if (!image.IsRealSpace() || !psf->IsRealSpace()) {
        ShowAlert(QStringLiteral("Images need to be real"));
        return nullptr;
    }
    if (psf->Width() > image.Width() || psf->Height() > image.Height()) {
        ShowAlert(QStringLiteral("Image 2 (PSF) cannot be greater than image 1"));
        return nullptr;
    }
    auto p = std::make_unique<TImage>(*psf);
    if (!p->HasPixels())
        return nullptr;
    // Both images need equal dimensions because their transforms are later combined element by
    // element. Padding and shifting act on the copy, so the caller's point spread stays as it was.
    if (p->Width() != image.Width() || p->Height() != image.Height())
        p->PadWithConstant(image.Width(), image.Height(), kPadCentred, 0.0f, 0.0f);
    if (shift)
        p->Shift(float(p->Width() / 2), float(p->Height() / 2));
    return p;
}

} // namespace

// Multiplies the two Fourier transforms and transforms back, which equals a periodic convolution
// in real space. This image is not changed; the caller owns the returned one, and null means the
// inputs were refused or a copy failed.
TImage* TImage::Convolution(const TImage* pointSpread, int shift) const
{
    auto p = PreparePointSpread(*this, pointSpread, shift != 0);
    if (!p)
        return nullptr;
    auto result = std::make_unique<TImage>(*this);
    if (!result->HasPixels())
        return nullptr;
    result->FFT();
    p->FFT();
    result->fRealSource = false;
    *result->fArray *= *p->fArray;
    result->fModified = true;
    result->fArray->ResetCaches();
    result->IFFT(false);
    return result.release();
}

// Computes F * conj(G) / (|G|^2 + lambda) in Fourier space, F being this image and G the point
// spread. The caller owns the result.
TImage* TImage::Deconvolution(const TImage* pointSpread, bool shift, float lambda) const
{
    auto p = PreparePointSpread(*this, pointSpread, shift);
    if (!p)
        return nullptr;
    TArray F(*fArray), G(*p->fArray);
    if (!F.HasData() || !G.HasData())
        return nullptr;
    F.FFT();
    G.FFT();
    G.Conjugate();
    // Copying after the conjugation is harmless, since a number and its conjugate have the same
    // modulus.
    TArray D(G);
    if (!D.HasData())
        return nullptr;
    D.ModulusSquared(false);
    // A positive lambda keeps the divisor above zero where G vanishes and limits the gain at weak
    // frequencies: with G = 0.1 and lambda = 0.01 the factor is 0.1 / 0.02 = 5 instead of 10.
    D += lambda;
    F *= G;
    F /= D;
    F.IFFT(false, true);
    F.ResetCaches();
    auto* out = new TImage(F, 90.0f);
    if (!out->HasPixels()) {
        delete out;
        return nullptr;
    }
    return out;
}

// Each border gets an outer band set to the mean and an equally wide inner band that fades by a
// cosine into the picture. With W = 100 and percent = 20, c is 20 and u is 10: columns 0-9 and
// 90-99 are flat, 10-19 and 80-89 are blended.
void TImage::FeatherToMean(float percent)
{
    if (!HasPixels())
        return;
    percent = std::clamp(percent, 0.0f, 100.0f); // wider bands would index outside the image
    const int W = fWidth, H = fHeight, per = fComplex ? 2 : 1;
    const int c = RoundToInt(0.01 * percent * W), d = RoundToInt(0.01 * percent * H);
    const int u = c / 2, e = d / 2;
    // Taken before any pixel changes, so both passes fade towards the same level.
    const double M = fArray->GetMean();
    fMean = M;
    const double pi = 2.0 * std::asin(1.0);
    float* data = fArray->Data();
    auto v = [&](int x, int y) -> float& { return data[per * (std::size_t(y) * W + x)]; };
    auto blend = [&](float& value, double w) { value = float(M + (value - M) * w); };
    // u > 0 implies c >= 2, so the division by c is defined. The left weight rises from 0 at a = 0
    // through 0.5 at a = c / 4; the right one mirrors it downwards.
    if (u > 0) {
        for (int y = 0; y < H; ++y) {
            for (int a = 0; a < u; ++a) {
                v(a, y) = float(M);
                v(W - 1 - a, y) = float(M);
            }
            for (int a = 0; a < u && u + a < W; ++a) {
                blend(v(u + a, y), 0.5 * (1.0 - std::cos(2.0 * pi * a / c)));
                if (W - 2 * u + a >= 0)
                    blend(v(W - 2 * u + a, y), 0.5 * (1.0 + std::cos(2.0 * pi * a / c)));
            }
        }
    }
    // Runs on the result of the column pass, so pixels in the corners are faded by both weights.
    if (e > 0) {
        for (int x = 0; x < W; ++x) {
            for (int a = 0; a < e; ++a) {
                v(x, a) = float(M);
                v(x, H - 1 - a) = float(M);
            }
            for (int a = 0; a < e && e + a < H; ++a) {
                blend(v(x, e + a), 0.5 * (1.0 - std::cos(2.0 * pi * a / d)));
                if (H - 2 * e + a >= 0)
                    blend(v(x, H - 2 * e + a), 0.5 * (1.0 + std::cos(2.0 * pi * a / d)));
            }
        }
    }
    fArray->ResetCaches();
}

namespace {

// Visits floats, not pixels: in a complex array f is applied to the real and imaginary parts
// separately.
template <class F>
void ForEachValue(TArray& a, F f)
{
    float* d = a.Data();
    const std::size_t n = std::size_t(a.FloatCount());
    for (std::size_t i = 0; i < n; ++i)
        d[i] = f(d[i]);
}

} // namespace

void TImage::Inverse()
{
    if (!HasPixels())
        return;
    if (fComplex) {
        float* d = fArray->Data();
        for (std::size_t i = 0; i < std::size_t(PixelCount()); ++i) {
            // Both parts are read before either is overwritten. The reciprocal is the conjugate
            // over the squared modulus: 3 + 4i has m = 25 and becomes 0.12 - 0.16i.
            const double re = d[2 * i], im = d[2 * i + 1], m = re * re + im * im;
            d[2 * i] = float(re / m);
            d[2 * i + 1] = float(-im / m);
        }
    } else {
        ForEachValue(*fArray, [](float v) { return float(1.0 / double(v)); });
    }
    fArray->ResetCaches();
    if (fShown)
        RebuildDisplay(true);
}

// Same arithmetic as Negate, but the displayed picture is not rebuilt here.
void TImage::Invert()
{
    if (HasPixels()) {
        ForEachValue(*fArray, [](float v) { return -v; });
        fArray->ResetCaches();
    }
}

void TImage::Negate()
{
    if (!HasPixels())
        return;
    ForEachValue(*fArray, [](float v) { return -v; });
    fArray->ResetCaches();
    if (fShown)
        RebuildDisplay(true);
}

void TImage::Round()
{
    if (!HasPixels() || fComplex)
        return;
    ForEachValue(*fArray, [](float v) { return float(RoundFloatToInt(v)); });
    fArray->ResetCaches();
    if (fShown)
        RebuildDisplay(true);
}

void TImage::Trunc()
{
    if (!HasPixels() || fComplex)
        return;
    ForEachValue(*fArray, [](float v) { return std::trunc(v); });
    fArray->ResetCaches();
    if (fShown)
        RebuildDisplay(true);
}

void TImage::Factorial()
{
    if (!HasPixels() || fComplex)
        return;
    // Values become whole first, so 4.6 is treated as 5 and gives 120.
    Round();
    // Beyond 12! the integer form overflows: those take the exact value in
    // float precision (gamma function), negatives become 0.
    ForEachValue(*fArray, [](float v) {
        if (v < 0.0f)
            return 0.0f;
        // The leading :: selects the free function; a plain Factorial would find this member
        // instead.
        if (v <= 12.0f)
            return float(::Factorial(int(v)));
        return float(std::tgamma(double(v) + 1.0));
    });
    fArray->ResetCaches();
    if (fShown)
        RebuildDisplay(true);
}

namespace {

QRgb Complement(QRgb c) { return qRgba(255 - qRed(c), 255 - qGreen(c), 255 - qBlue(c), qAlpha(c)); }

} // namespace

// Changes only the indexed picture's colours, not fColorTable. A second call restores them, as
// alpha is kept and each channel becomes 255 minus itself.
void TImage::InvertColorTable()
{
    if (!fPicture || fPicture->colorTable().isEmpty())
        return;
    QList<QRgb> table = fPicture->colorTable();
    for (QRgb& c : table)
        c = Complement(c);
    fPicture->setColorTable(table);
}

void TImage::InvertPalette()
{
    // The palette itself is inverted: a picture's colours alone would be
    // rebuilt from it at the next redraw or frame change.
    if (!fColorTable)
        ApplyPaletteByKind();
    TImageColorTable inverted(*fColorTable);
    QList<QRgb>& colours = inverted.Colors();
    TRGB16Color* entries = inverted.Entries();
    // The 8-bit colours and 16-bit entries are inverted together to stay in step; the smaller
    // count bounds both.
    const int n = std::min<int>(inverted.Count(), int(colours.size()));
    for (int i = 0; i < n; ++i) {
        colours[i] = Complement(colours[i]);
        entries[i] = {std::uint16_t(65535 - entries[i].red), std::uint16_t(65535 - entries[i].green),
                      std::uint16_t(65535 - entries[i].blue)};
    }
    SetColorTable(inverted);
    // The kind is set to custom before the broadcast and the spread, so both run with the new
    // table and kind in place.
    fPaletteKind = kCustomPalette;
    BroadcastPaletteChanged();
    SpreadPaletteToStack();
}
