#include "peaks/FitImage.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>

#include "core/ValueTypes.h"
#include "image/TArray.h"
#include "image/ParallelBands.h"
#include "image/TImage.h"

bool TFitImage::Load(const TImage* image, const TIntRect* region)
{
    if (!image || !image->HasPixels())
        return false;
    const TArray* a = image->GetArray();
    int x0 = 0, y0 = 0, x1 = a->Width(), y1 = a->Height();
    if (region) {
        x0 = std::clamp(region->left, 0, a->Width());
        y0 = std::clamp(region->top, 0, a->Height());
        x1 = std::clamp(region->right, x0, a->Width());
        y1 = std::clamp(region->bottom, y0, a->Height());
    }
    // A copy too large for memory is no fit, not the end of the program.
    const std::size_t count = std::size_t(x1 - x0) * std::size_t(y1 - y0);
    if (!fValues.Allocate(count) || !fMarkers.Allocate(count)) {
        fValues.Clear();
        fMarkers.Clear();
        fWidth = fHeight = 0;
        return false;
    }
    fSource = a;
    fImageWidth = a->Width();
    fImageHeight = a->Height();
    fX0 = x0;
    fY0 = y0;
    fWidth = x1 - x0;
    fHeight = y1 - y0;
    // Rows in bands on all cores, the markers cleared with them.
    RunInBands(y1 - y0, ParallelBandCount(y1 - y0, x1 - x0, 1 << 18), [&](int, int begin, int end) {
        for (int y = y0 + begin; y < y0 + end; ++y) {
            for (int x = x0; x < x1; ++x)
                fValues[Offset(x, y)] = *a->At(x, y); // the real part of a complex pixel
            std::fill_n(&fMarkers[Offset(x0, y)], x1 - x0, std::uint8_t(0));
        }
    });
    return true;
}

float TFitImage::SourceAt(int x, int y) const
{
    x = (x % fImageWidth + fImageWidth) % fImageWidth;
    y = (y % fImageHeight + fImageHeight) % fImageHeight;
    return Inside(x, y) ? At(x, y) : *fSource->At(x, y);
}

void TFitImage::Mark(bool minimaForm, bool strictFlanks)
{
    if (!fSource)
        return;
    const float sign = minimaForm ? -1.0f : 1.0f;
    auto marker = [sign, strictFlanks](float c, float l, float r, float u, float d) -> std::uint8_t {
        // In the minima form every comparison is reversed: compare -v.
        c *= sign;
        l *= sign;
        r *= sign;
        u *= sign;
        d *= sign;
        const bool flank = strictFlanks ? ((c < l && c < r) || (c < u && c < d))
                                        : ((c <= l && c <= r) || (c <= u && c <= d));
        if (flank)
            return 2;
        return (c >= l && c >= r && c >= u && c >= d) ? 1 : 0;
    };
    // The region's rim reads its outer neighbours from the image; inner pixels
    // read the loaded rows directly.
    auto rim = [&](int x, int y) {
        fMarkers[Offset(x, y)] = marker(At(x, y), SourceAt(x - 1, y), SourceAt(x + 1, y), SourceAt(x, y - 1),
                                        SourceAt(x, y + 1));
    };
    RunInBands(fHeight, ParallelBandCount(fHeight, fWidth, 1 << 18), [&](int, int begin, int end) {
        for (int y = fY0 + begin; y < fY0 + end; ++y) {
            if (y == fY0 || y + 1 == fY0 + fHeight || fWidth < 3) {
                for (int x = fX0; x < fX0 + fWidth; ++x)
                    rim(x, y);
                continue;
            }
            rim(fX0, y);
            const float* row = &fValues[Offset(fX0, y)];
            const float* above = row - fWidth;
            const float* below = row + fWidth;
            std::uint8_t* out = &fMarkers[Offset(fX0, y)];
            for (int i = 1; i + 1 < fWidth; ++i)
                out[i] = marker(row[i], row[i - 1], row[i + 1], above[i], below[i]);
            rim(fX0 + fWidth - 1, y);
        }
    });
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
    float e = largest ? -std::numeric_limits<float>::max() : std::numeric_limits<float>::max();
    for (int j = y0; j < y1; ++j)
        for (int i = x0; i < x1; ++i)
            e = largest ? std::max(e, At(i, j)) : std::min(e, At(i, j));
    return e;
}
