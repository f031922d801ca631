/*
 * Clips the source rectangle to the target, then copies row by row, with separate strides so that
 * real and complex images can be mixed.
 */
#include "image/ImagePaste.h"

#include "image/TImage.h"

#include <algorithm>
#include <cstdint>

void PasteImage(TImage& target, const TImage* source, int x, int y)
{
    // Pasting an image into itself does nothing, so the copy never reads pixels it has already
    // overwritten.
    if (!source || source == &target || !target.HasPixels() || !source->HasPixels())
        return;
    const TArray& from = *source->GetArray();
    TArray& to = *target.GetArray();
    // Clip in 64 bits: x + width may not fit an int.
    const std::int64_t x0 = std::max<std::int64_t>(x, 0), y0 = std::max<std::int64_t>(y, 0);
    // With x = -3, a source 10 wide and a target 5 wide, columns 0 to 4 are written, starting from
    // source column 3.
    const std::int64_t x1 = std::min<std::int64_t>(std::int64_t(x) + from.Width(), to.Width());
    const std::int64_t y1 = std::min<std::int64_t>(std::int64_t(y) + from.Height(), to.Height());
    if (x0 >= x1 || y0 >= y1)
        return;
    const int fromStride = from.IsComplex() ? 2 : 1, toStride = to.IsComplex() ? 2 : 1;
    for (std::int64_t row = y0; row < y1; ++row) {
        const float* s = from.Data() + ((row - y) * from.Width() + (x0 - x)) * fromStride;
        float* d = to.Data() + (row * to.Width() + x0) * toStride;
        for (std::int64_t col = x0; col < x1; ++col, s += fromStride, d += toStride) {
            d[0] = s[0];
            if (toStride == 2)
                d[1] = fromStride == 2 ? s[1] : 0.0f;
        }
    }
    to.ResetCaches();
}
