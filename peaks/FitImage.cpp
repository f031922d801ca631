/*
 * Gives the box fits a read-only view of an image's real values, with a marker per pixel worked
 * out from its four neighbours when asked for. Load points the view at the pixel data and drops
 * earlier markers, so Mark has to follow it. The square statistics are limited to the loaded
 * region, while marker neighbours come from the whole image. Reading with TakeMarker sets a bit in
 * the table of cleared markers, which makes the next read of that pixel give 0.
 */
#include "peaks/FitImage.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "core/ValueTypes.h"
#include "image/TArray.h"
#include "image/TImage.h"

bool TFitImage::Load(const TImage* image, const TIntRect* region)
{
    if (!image || !image->HasPixels())
        return false;
    const TArray* a = image->GetArray();
    int x0 = 0, y0 = 0, x1 = a->Width(), y1 = a->Height();
    if (region) {
        // The far edges are clamped against the near ones, so a region outside the image or turned
        // inside out gives an empty view, not a negative size.
        x0 = std::clamp(region->left, 0, a->Width());
        y0 = std::clamp(region->top, 0, a->Height());
        x1 = std::clamp(region->right, x0, a->Width());
        y1 = std::clamp(region->bottom, y0, a->Height());
    }
    fData = a->Data(); // the real part of a complex pixel comes first
    fStep = a->IsComplex() ? 2 : 1;
    fImageWidth = a->Width();
    fImageHeight = a->Height();
    fX0 = x0;
    fY0 = y0;
    fWidth = x1 - x0;
    fHeight = y1 - y0;
    fMarked = false;
    fCleared.clear();
    return true;
}

void TFitImage::Mark(bool minimaForm, bool strictFlanks)
{
    if (!fData)
        return;
    fMarked = true;
    fMinimaForm = minimaForm;
    fStrictFlanks = strictFlanks;
    // Rounded up to whole 64-bit words: 65 pixels take two words.
    fCleared.assign((std::size_t(fWidth) * std::size_t(fHeight) + 63) / 64, 0);
}

float TFitImage::WrappedAt(int x, int y) const
{
    // The remainder of a negative number is negative in C++, hence the second step: in a width of
    // 100, x = -1 gives -1, then 99.
    x = (x % fImageWidth + fImageWidth) % fImageWidth;
    y = (y % fImageHeight + fImageHeight) % fImageHeight;
    return At(x, y);
}

std::uint8_t TFitImage::Marker(int x, int y) const
{
    if (!fMarked)
        return 0;
    const std::size_t bit = Bit(x, y);
    if ((fCleared[bit >> 6] >> (bit & 63)) & 1u)
        return 0;
    float c, l, r, u, d;
    if (x > 0 && y > 0 && x + 1 < fImageWidth && y + 1 < fImageHeight) {
        const std::size_t step = fStep, pitch = std::size_t(fImageWidth) * step;
        const float* p = fData + (std::size_t(y) * std::size_t(fImageWidth) + std::size_t(x)) * step;
        c = p[0];
        l = p[-std::ptrdiff_t(step)];
        r = p[step];
        u = p[-std::ptrdiff_t(pitch)];
        d = p[pitch];
    } else {
        c = At(x, y);
        l = WrappedAt(x - 1, y);
        r = WrappedAt(x + 1, y);
        u = WrappedAt(x, y - 1);
        d = WrappedAt(x, y + 1);
    }
    if (fMinimaForm) {
        // In the minima form every comparison is reversed: compare -v.
        c = -c;
        l = -l;
        r = -r;
        u = -u;
        d = -d;
    }
    // Flank is tested before extremum, and that decides plateaus: a pixel equal to all four
    // neighbours is 2 in the loose form and 1 in the strict one.
    const bool flank = fStrictFlanks ? ((c < l && c < r) || (c < u && c < d))
                                     : ((c <= l && c <= r) || (c <= u && c <= d));
    if (flank)
        return 2;
    return (c >= l && c >= r && c >= u && c >= d) ? 1 : 0;
}

std::uint8_t TFitImage::TakeMarker(int x, int y)
{
    const std::uint8_t m = Marker(x, y);
    // Without Mark the table of bits is empty, so it must not be written.
    if (fMarked) {
        const std::size_t bit = Bit(x, y);
        fCleared[bit >> 6] |= std::uint64_t(1) << (bit & 63);
    }
    return m;
}

namespace {

// The span [c - r, c + r) cut to [lo, lo + size); in 64 bits, since a radius
// from a script may be as large as an int holds.
void CutSpan(int c, int r, int lo, int size, int& first, int& end)
{
    first = int(std::max<std::int64_t>(lo, std::int64_t(c) - r));
    end = int(std::min<std::int64_t>(std::int64_t(lo) + size, std::int64_t(c) + r));
}

} // namespace

double TFitImage::SquareMean(int x, int y, int r) const
{
    int x0, x1, y0, y1;
    CutSpan(x, r, fX0, fWidth, x0, x1);
    CutSpan(y, r, fY0, fHeight, y0, y1);
    double sum = 0.0;
    long long n = 0;
    for (int j = y0; j < y1; ++j)
        for (int i = x0; i < x1; ++i, ++n)
            sum += At(i, j);
    return n > 0 ? sum / double(n) : 0.0;
}

float TFitImage::SquareExtreme(int x, int y, int r, bool largest) const
{
    int x0, x1, y0, y1;
    CutSpan(x, r, fX0, fWidth, x0, x1);
    CutSpan(y, r, fY0, fHeight, y0, y1);
    // An empty square returns this starting value unchanged.
    float e = largest ? -std::numeric_limits<float>::max() : std::numeric_limits<float>::max();
    for (int j = y0; j < y1; ++j) {
        // A row at a time, each sense in a loop of its own (a list fit takes one per peak).
        const float* row = &fData[(std::size_t(j) * std::size_t(fImageWidth) + std::size_t(x0)) * fStep];
        const std::size_t n = std::size_t(std::max(0, x1 - x0)) * fStep;
        if (largest) {
            for (std::size_t i = 0; i < n; i += fStep)
                e = std::max(e, row[i]);
        } else {
            for (std::size_t i = 0; i < n; i += fStep)
                e = std::min(e, row[i]);
        }
    }
    return e;
}
