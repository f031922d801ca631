/*
 * Builds float images whose pixels come from a function of column and row, so tests can work out
 * expected values by the same formula.
 */
#pragma once
// Small builders shared by the image tests.
#include <functional>

#include "image/TImage.h"

namespace imagetest {

inline TImage RealImage(int w, int h, const std::function<float(int, int)>& f)
{
    TImage image(w, h, nullptr, 90.0f, kPixelFloat32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.SetPixel(x, y, f(x, y));
    image.GetArray()->ResetCaches();
    return image;
}

inline TImage Ramp4x4()
{
    // Values count up along rows from 0 to 15: x = 1, y = 2 gives 4 * 2 + 1 = 9.
    return RealImage(4, 4, [](int x, int y) { return float(4 * y + x); });
}

} // namespace imagetest
