#pragma once
// The unsharp mask computed directly, as the truth the dialog and the window
// command are checked against.
#include "image/TImage.h"

#include <cmath>
#include <memory>
#include <vector>

namespace unsharp_reference {

// I + k (I - I (x) G) with G the normalised periodic Gaussian, summed directly.
inline std::unique_ptr<TImage> DirectUnsharp(const TImage& source, double sigma, double k)
{
    const int w = source.Width(), h = source.Height();
    auto out = std::make_unique<TImage>(source);
    double sum = 0.0;
    std::vector<double> g(std::size_t(w) * h, 0.0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double dx = x - w / 2, dy = y - h / 2, r2 = dx * dx + dy * dy;
            const double v = r2 < 9 * sigma * sigma ? std::exp(-r2 / (sigma * sigma)) : 0.0;
            g[std::size_t(y) * w + x] = v;
            sum += v;
        }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double blurred = 0.0;
            for (int gy = 0; gy < h; ++gy)
                for (int gx = 0; gx < w; ++gx) {
                    const double v = g[std::size_t(gy) * w + gx];
                    if (v == 0.0)
                        continue;
                    const int sx = ((x - (gx - w / 2)) % w + w) % w, sy = ((y - (gy - h / 2)) % h + h) % h;
                    blurred += v / sum * source.GetPixelValue(sx, sy);
                }
            const double i = source.GetPixelValue(x, y);
            out->SetPixel(x, y, float(i + k * (i - blurred)));
        }
    return out;
}

} // namespace unsharp_reference
