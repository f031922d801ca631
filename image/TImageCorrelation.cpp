// Cross-correlation, inner products, centre of mass, histograms and other
// measurements on one or two images.
#include "image/TImage.h"
#include "image/CorrelationMessages.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "core/Alerts.h"

namespace {


// Complex pixels are stored as interleaved real and imaginary floats, so pixel i starts at float 2
// * i.
inline float RealPart(const float* d, std::size_t i, bool complex) { return complex ? d[2 * i] : d[i]; }

// Normalised circular correlation of two equal-size arrays (copies taken).
TImage* CorrelateArrays(const TArray& first, const TArray& second)
{
    // The transforms and scalings below work in place, so they run on copies and the callers'
    // arrays keep their values.
    TArray a(first), b(second);
    if (!a.HasData() || !b.HasData())
        return nullptr;
    // Both norms are taken before the transforms, while the arrays still hold the input pixels.
    const double na = a.GetNorm(), nb = b.GetNorm();
    a.FFT();
    b.FFT();
    // An all-zero image correlates to zeros instead of dividing by zero.
    a *= float(na > 0.0 ? 1.0 / na : 0.0);
    b *= float(nb > 0.0 ? 1.0 / nb : 0.0);
    // Multiplying the conjugate of the first transform by the second gives, after the inverse, the
    // sum of first(x) times second(x + s) for each shift s. Conjugating the other factor instead
    // would mirror the shifts. The correlation is circular, so a shift past one edge comes back in
    // at the opposite one.
    a.Conjugate();
    a *= b;
    a.IFFT(false, true);
    auto* result = new TImage(a, 90.0f);
    if (!result->HasPixels()) {
        delete result;
        return nullptr;
    }
    result->GetArray()->ConvertStorage(1);
    result->GetArray()->ResetCaches();
    return result;
}

// Checks for the two-image measurements. A size mismatch or an image outside real space raises an
// alert, but missing pixels only give false, so callers return their empty result without a
// message in that case.
bool SameSizeAndReal(const TImage& a, const TImage& b)
{
    if (a.Width() != b.Width() || a.Height() != b.Height()) {
        ShowAlert(SameDimensionsMessage());
        return false;
    }
    if (!a.IsRealSpace() || !b.IsRealSpace()) {
        ShowAlert(NeedRealMessage());
        return false;
    }
    return a.HasPixels() && b.HasPixels();
}

// Codes 1 to 5 select modulus, phase in radians, squared modulus, real part and imaginary part. A
// real pixel counts as having imaginary part 0, so its phase is 0 or, for a negative value, pi.
// For the pixel 3 + 4i the codes 1 and 3 give 5 and 25.
double Component(const float* p, bool complex, int code)
{
    const double re = p[0], im = complex ? p[1] : 0.0;
    switch (code) {
    case 1: return std::sqrt(re * re + im * im);
    case 2: return std::atan2(im, re);
    case 3: return re * re + im * im;
    case 4: return re;
    case 5: return im;
    default: return 0.0;
    }
}

} // namespace

TImage* TImage::CrossCorrelate(const TImage& other) const
{
    if (!SameSizeAndReal(*this, other))
        return nullptr;
    // The result is a new image that the caller owns, or null if an array has no data or the
    // result could not be allocated.
    return CorrelateArrays(*fArray, *other.fArray);
}

TImage* TImage::CrossCorrelateRegions(const TImage* other, const QRect* region, const QRect* otherRegion) const
{
    if (!other || !HasPixels() || !other->HasPixels())
        return nullptr;
    const QRect whole(0, 0, fWidth, fHeight), otherWhole(0, 0, other->fWidth, other->fHeight);
    // Regions are clipped to their image before the sizes are compared, and a null region means
    // the whole image. A region 64 wide that starts at column 1000 of a 1024-wide image shrinks to
    // 24 columns and then matches only another 24-wide region.
    const QRect r1 = region ? region->intersected(whole) : whole;
    const QRect r2 = otherRegion ? otherRegion->intersected(otherWhole) : otherWhole;
    if (r1.width() != r2.width() || r1.height() != r2.height() || r1.isEmpty()) {
        ShowAlert(SameDimensionsMessage());
        return nullptr;
    }
    if (!fRealSpace || !other->fRealSpace) {
        ShowAlert(NeedRealMessage());
        return nullptr;
    }
    // The right and bottom edges of a TIntRect are exclusive, while QRect::right() is the last
    // column inside. They are therefore built from left plus width; using right() would lose a
    // column.
    const TIntRect a{r1.left(), r1.top(), r1.left() + r1.width(), r1.top() + r1.height()};
    const TIntRect b{r2.left(), r2.top(), r2.left() + r2.width(), r2.top() + r2.height()};
    TArray ra(*fArray, a), rb(*other->fArray, b);
    return CorrelateArrays(ra, rb);
}

// Correlates without dividing by the norms, so the values scale with the brightness of both
// images. Unlike CrossCorrelate it shows no alert: unequal sizes or missing pixels simply return
// null. The caller owns the result.
TImage* TImage::RawCrossCorrelate(const TImage* other) const
{
    if (!other || !HasPixels() || !other->HasPixels() || other->fWidth != fWidth || other->fHeight != fHeight)
        return nullptr;
    TImage a(*this), b(*other);
    a.FFT();
    b.FFT();
    auto* result = new TImage(fWidth, fHeight, kPixelComplex32, nullptr, 90.0f);
    if (!result->HasPixels() || !a.HasPixels() || !b.HasPixels()) {
        delete result;
        return nullptr;
    }
    const float* A = a.GetData();
    const float* B = b.GetData();
    float* r = result->GetData();
    const std::size_t n = std::size_t(PixelCount());
    for (std::size_t i = 0; i < n; ++i) {
        const float ar = A[2 * i], ai = A[2 * i + 1], br = B[2 * i], bi = B[2 * i + 1];
        // This is conj(A) times B written out. For A = 1 + 2i and B = 3 + 4i the real part is 3 +
        // 8 = 11 and the imaginary part 4 - 6 = -2.
        r[2 * i] = ar * br + ai * bi;
        r[2 * i + 1] = ar * bi - ai * br;
    }
    result->IFFT(false);
    return result;
}

double TImage::DotProduct(const TImage* other, bool normalise) const
{
    if (!other || !SameSizeAndReal(*this, *other))
        return 0.0;
    const double p = fArray->InnerProduct(*other->fArray);
    if (!normalise)
        return p;
    // Dividing by both norms removes the overall scale of each image, so multiplying one by a
    // positive constant leaves the result unchanged. If either norm is zero the quotient is
    // undefined and 0 is returned.
    const double n = fArray->GetNorm() * other->fArray->GetNorm();
    return n > 0.0 ? p / n : 0.0;
}

double TImage::CrossCorrelationCoefficient(const TImage* other, bool subtractMeans) const
{
    if (!other)
        return 0.0;
    if (!subtractMeans)
        return DotProduct(other, true);
    if (!SameSizeAndReal(*this, *other))
        return 0.0;
    // The means are subtracted from copies, which leaves both images as they were. Without
    // subtraction the work goes to DotProduct, where a shared bright background alone can bring
    // the coefficient close to 1.
    TArray a(*fArray), b(*other->fArray);
    if (!a.HasData() || !b.HasData())
        return 0.0;
    a -= float(a.GetMean());
    b -= float(b.GetMean());
    // The caches are dropped after the subtraction so that GetNorm measures the shifted values
    // rather than an earlier result.
    a.ResetCaches();
    b.ResetCaches();
    const double n = a.GetNorm() * b.GetNorm();
    return n > 0.0 ? a.InnerProduct(b) / n : 0.0;
}

// Weights each pixel index, counted from 0, by the pixel's value, using the real part of complex
// data. Values 1 and 3 in columns 0 and 1 give x = 3/4. Negative values count as negative weight,
// so the centre can fall outside the image.
void TImage::CenterOfMass(float* x, float* y) const
{
    double sx = 0.0, sy = 0.0, sv = 0.0;
    if (HasPixels()) {
        const float* d = fArray->Data();
        for (int j = 0; j < fHeight; ++j) {
            double rowSum = 0.0, rowX = 0.0;
            for (int i = 0; i < fWidth; ++i) {
                const double v = RealPart(d, std::size_t(j) * fWidth + i, fComplex);
                rowSum += v;
                rowX += i * v;
            }
            sx += rowX;
            sy += j * rowSum;
            sv += rowSum;
        }
    }
    if (sv != 0.0) {
        *x = float(sx / sv);
        *y = float(sy / sv);
    } else {
        // No weight at all: the geometric centre rather than 0/0.
        *x = float((fWidth - 1) / 2.0);
        *y = float((fHeight - 1) / 2.0);
    }
}

// Counts real parts into a new image one row high and bins + 1 wide, which the caller owns.
// Passing -1 for both limits asks for the array's own minimum and maximum, so a range of exactly
// -1 to -1 cannot be requested.
TImage* TImage::Histogram(int bins, float minimum, float maximum)
{
    if (!HasPixels())
        return nullptr;
    if (bins <= 0) {
        ShowAlert(QStringLiteral("The number of histogram bins must be positive"));
        return nullptr;
    }
    if (minimum == -1.0f && maximum == -1.0f) {
        minimum = fArray->GetMinimum();
        maximum = fArray->GetMaximum();
    }
    auto* result = new TImage(bins + 1, 1, kPixelFloat32, nullptr, 90.0f);
    if (!result->HasPixels()) {
        delete result;
        return nullptr;
    }
    float* h = result->GetData();
    // One bin (or an empty range) collects everything in entry 0.
    const double width = bins > 1 ? (double(maximum) - minimum) / (bins - 1) : 0.0;
    const float* d = fArray->Data();
    const std::size_t n = std::size_t(PixelCount());
    for (std::size_t i = 0; i < n; ++i) {
        const float v = RealPart(d, i, fComplex);
        // The test is written as a negation so that NaN, which fails both comparisons, is skipped
        // along with values outside the range.
        if (!(v >= minimum && v <= maximum))
            continue;
        // Because the width divides the range by bins - 1, the maximum has an entry of its own.
        // With 5 bins from 0 to 4 the width is 1, so 3.7 goes to entry 3 and 4.0 to entry 4.
        const long long index = width > 0.0 ? static_cast<long long>((double(v) - minimum) / width) : 0;
        if (index >= 0 && index <= bins)
            h[index] += 1.0f;
    }
    result->GetArray()->ResetCaches();
    return result;
}

namespace {

// Averages one float of each pixel in a disc around (x, y): part 0 is the real part, part 1 the
// imaginary one. Real data has no second float, so part 1 returns 0 before anything is read.
float DiskAverage(const TImage& image, int x, int y, int radius, int part)
{
    const TArray* a = image.GetArray();
    if (!a || !a->HasData() || radius < 0)
        return 0.0f;
    if (part == 1 && !a->IsComplex())
        return 0.0f;
    const int w = image.Width(), h = image.Height();
    double sum = 0.0;
    int count = 0;
    for (int dy = -radius; dy <= radius; ++dy) {
        for (int dx = -radius; dx <= radius; ++dx) {
            // Keeps the offsets of a filled disc: radius 0 is the pixel itself, radius 1 takes 5
            // pixels and radius 2 takes 13.
            if (dx * dx + dy * dy > radius * radius)
                continue;
            const float* p;
            if (image.IsRealSpace()) {
                const int px = x + dx, py = y + dy;
                if (px < 0 || py < 0 || px >= w || py >= h)
                    continue; // outside the image: left out
                p = a->At(px, py);
            } else {
                // Outside real space the coordinates are display positions with the origin at (w /
                // 2, h / 2). Subtracting that turns them into signed frequencies, and wrapping
                // means that no position is left out at the edge.
                p = a->AtWrapped(x + dx - w / 2, y + dy - h / 2);
            }
            sum += p[part];
            ++count;
        }
    }
    return count ? float(sum / count) : 0.0f;
}

} // namespace

float TImage::GetPixelRealAverage(int x, int y, int radius) const { return DiskAverage(*this, x, y, radius, 0); }

float TImage::GetPixelImaginaryAverage(int x, int y, int radius) const
{
    return DiskAverage(*this, x, y, radius, 1);
}

double TImage::GetComplexMaximum(int component) const
{
    if (!HasPixels() || component < 1 || component > 5)
        return 0.0;
    const float* d = fArray->Data();
    const int per = fComplex ? 2 : 1;
    // The first pixel is the starting value, so the loop begins at 1 and no artificial limit can
    // appear in the result. The scan is repeated on each call, without using the array's caches.
    double best = Component(d, fComplex, component);
    const std::size_t n = std::size_t(PixelCount());
    for (std::size_t i = 1; i < n; ++i)
        best = std::max(best, Component(d + per * i, fComplex, component));
    return best;
}

double TImage::GetComplexMinimum(int component) const
{
    if (!HasPixels() || component < 1 || component > 5)
        return 0.0;
    const float* d = fArray->Data();
    const int per = fComplex ? 2 : 1;
    double best = Component(d, fComplex, component);
    const std::size_t n = std::size_t(PixelCount());
    for (std::size_t i = 1; i < n; ++i)
        best = std::min(best, Component(d + per * i, fComplex, component));
    return best;
}

namespace {

// Combines two images of equal size and equal kind float by float. For complex data the real and
// imaginary parts are therefore picked independently, and a result pixel can mix parts of both
// inputs. The caller owns the result, which is null on a mismatch.
template <class Pick>
TImage* Pixelwise(const TImage& a, const TImage* b, Pick pick)
{
    if (!b || !a.HasPixels() || !b->HasPixels() || a.Width() != b->Width() || a.Height() != b->Height()
        || a.IsComplex() != b->IsComplex())
        return nullptr;
    auto* result = new TImage(a);
    if (!result->HasPixels()) {
        delete result;
        return nullptr;
    }
    float* d = result->GetData();
    const float* o = b->GetData();
    const std::size_t n = std::size_t(result->GetArray()->FloatCount());
    for (std::size_t i = 0; i < n; ++i)
        d[i] = pick(d[i], o[i]);
    result->GetArray()->ResetCaches();
    return result;
}

} // namespace

TImage* TImage::PixelwiseMaximum(const TImage* other) const
{
    // A tie or a NaN in either operand makes the comparison false, which keeps this image's value.
    return Pixelwise(*this, other, [](float a, float b) { return b > a ? b : a; });
}

TImage* TImage::PixelwiseMinimum(const TImage* other) const
{
    return Pixelwise(*this, other, [](float a, float b) { return b < a ? b : a; });
}

// Copies a rectangle, multiplied by factor, into one of equal size in another image. Nothing is
// clipped, scaled to fit or converted: a rectangle reaching outside its image, a size difference
// or a mix of real and complex leaves the destination untouched without an alert.
void TImage::CopyRegionTo(const TIntRect* source, TImage* destination, const TIntRect* target, float factor) const
{
    if (!source || !destination || !target || !HasPixels() || !destination->HasPixels())
        return;
    const TIntRect rs = *source, rd = *target;
    auto inside = [](const TIntRect& r, int w, int h) {
        // Right and bottom are exclusive, so they may equal the width and height.
        return r.left >= 0 && r.top >= 0 && r.right <= w && r.bottom <= h && r.left <= r.right && r.top <= r.bottom;
    };
    if (!inside(rs, fWidth, fHeight) || !inside(rd, destination->fWidth, destination->fHeight))
        return;
    if (rs.right - rs.left != rd.right - rd.left || rs.bottom - rs.top != rd.bottom - rd.top)
        return;
    if (fComplex != destination->fComplex)
        return;
    const int per = fComplex ? 2 : 1;
    // Lengths are in floats, so 10 complex columns move 20 values per row.
    const int floats = (rs.right - rs.left) * per;
    for (int r = 0; r < rs.bottom - rs.top; ++r) {
        const float* from = fArray->At(rs.left, rs.top + r);
        float* to = destination->fArray->At(rd.left, rd.top + r);
        if (factor == 1.0f)
            std::copy(from, from + floats, to);
        else
            for (int i = 0; i < floats; ++i)
                to[i] = from[i] * factor;
    }
    destination->fArray->ResetCaches();
}

int TImage::RemoveCCDDefects(float timesSigma)
{
    if (!HasPixels() || fComplex)
        return 0;
    // The threshold must come from the current pixels, so cached statistics are dropped before the
    // mean and deviation are read. fMean and fSigma receive these values, measured before any
    // replacement.
    fArray->ResetCaches();
    const double mu = fArray->GetMean();
    const double sigma = fArray->GetStandardDeviation();
    fMean = mu;
    fSigma = sigma;
    // With mean 10, deviation 2 and timesSigma 5 the limit is 20. Pixels above it and negative
    // pixels are defects; one exactly at the limit is left alone but is not used to repair others.
    const double limit = timesSigma * sigma + mu;
    float* d = fArray->Data();
    const int w = fWidth, h = fHeight;
    auto good = [&](float v) { return v < limit && v >= 0.0f; };
    int replaced = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            float& c = d[std::size_t(y) * w + x];
            if (!(c > limit || c < 0.0f))
                continue;
            double sum = 0.0;
            int found = 0;
            const int reach = std::max(w, h);
            // Searches outward one step at a time along the row and column until two good pixels
            // are found. A step is finished before the count is tested, so more than two may be
            // averaged: neighbours 8, 12, 25 and 11 under a limit of 20 give 31/3. Pixels repaired
            // earlier in the scan take part with their new values.
            for (int t = 1; t < reach && found < 2; ++t) {
                const int xs[4] = {x - t, x + t, x, x};
                const int ys[4] = {y, y, y - t, y + t};
                bool any = false;
                for (int k = 0; k < 4; ++k) {
                    if (xs[k] < 0 || ys[k] < 0 || xs[k] >= w || ys[k] >= h)
                        continue;
                    any = true;
                    const float v = d[std::size_t(ys[k]) * w + xs[k]];
                    if (good(v)) {
                        sum += v;
                        ++found;
                    }
                }
                if (!any)
                    break; // left the image in all four directions
            }
            // With no good pixel in its row and column the defect takes the mean.
            c = found ? float(sum / found) : float(mu);
            ++replaced;
        }
    }
    if (replaced)
        fArray->ResetCaches();
    return replaced;
}
