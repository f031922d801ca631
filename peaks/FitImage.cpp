#include "peaks/FitImage.h"

#include <algorithm>
#include <limits>

#include "image/TArray.h"
#include "image/TImage.h"

bool TFitImage::Load(const TImage* image)
{
    if (!image || !image->HasPixels())
        return false;
    const TArray* a = image->GetArray();
    fWidth = a->Width();
    fHeight = a->Height();
    fValues.resize(std::size_t(fWidth) * std::size_t(fHeight));
    for (int y = 0; y < fHeight; ++y)
        for (int x = 0; x < fWidth; ++x)
            fValues[Offset(x, y)] = *a->At(x, y); // the real part of a complex pixel
    fMarkers.assign(fValues.size(), 0);
    return true;
}

void TFitImage::Mark(bool minimaForm, bool strictFlanks)
{
    const float sign = minimaForm ? -1.0f : 1.0f;
    for (int y = 0; y < fHeight; ++y) {
        const int up = (y + fHeight - 1) % fHeight, down = (y + 1) % fHeight;
        for (int x = 0; x < fWidth; ++x) {
            const int left = (x + fWidth - 1) % fWidth, right = (x + 1) % fWidth;
            // In the minima form every comparison is reversed: compare -v.
            const float c = sign * At(x, y), l = sign * At(left, y), r = sign * At(right, y);
            const float u = sign * At(x, up), d = sign * At(x, down);
            std::uint8_t m = (c >= l && c >= r && c >= u && c >= d) ? 1 : 0;
            const bool flank = strictFlanks ? ((c < l && c < r) || (c < u && c < d))
                                            : ((c <= l && c <= r) || (c <= u && c <= d));
            if (flank)
                m = 2;
            fMarkers[Offset(x, y)] = m;
        }
    }
}

double TFitImage::SquareMean(int x, int y, int r) const
{
    const int x0 = std::max(0, x - r), x1 = std::min(fWidth, x + r);
    const int y0 = std::max(0, y - r), y1 = std::min(fHeight, y + r);
    double sum = 0.0;
    long long n = 0;
    for (int j = y0; j < y1; ++j)
        for (int i = x0; i < x1; ++i, ++n)
            sum += At(i, j);
    return n > 0 ? sum / double(n) : 0.0;
}

float TFitImage::SquareExtreme(int x, int y, int r, bool largest) const
{
    const int x0 = std::max(0, x - r), x1 = std::min(fWidth, x + r);
    const int y0 = std::max(0, y - r), y1 = std::min(fHeight, y + r);
    float e = largest ? -std::numeric_limits<float>::max() : std::numeric_limits<float>::max();
    for (int j = y0; j < y1; ++j)
        for (int i = x0; i < x1; ++i)
            e = largest ? std::max(e, At(i, j)) : std::min(e, At(i, j));
    return e;
}
