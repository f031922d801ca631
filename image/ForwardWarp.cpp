/*
 * Checks the source, the target size and both maps before allocating, then walks the source pixels
 * in storage order and writes each to the target pixel its two map values name. The mean rule
 * gathers sums and counts in that pass and divides in a second one. A refusal returns null with
 * the message set; otherwise the new image belongs to the caller.
 */
#include "image/ForwardWarp.h"
#include "core/Rounding.h"
#include "image/ArrayMemory.h"
#include "image/TImage.h"
#include <cstdint>
#include <vector>

namespace {

bool UsableMap(const TWarpMap& map, std::int64_t pixels, const char* which, QString* message)
{
    // Without an image the constant serves every pixel, so there is nothing to check.
    if (!map.image)
        return true;
    if (!map.image->HasPixels() || map.image->IsComplex()) {
        *message = QStringLiteral("the %1 map must be a real image").arg(QLatin1String(which));
        return false;
    }
    if (map.image->PixelCount() < pixels) {
        *message = QStringLiteral("the %1 map has fewer pixels than the image").arg(QLatin1String(which));
        return false;
    }
    return true;
}

float MapValue(const TWarpMap& map, std::int64_t i) { return map.image ? map.image->GetData()[i] : map.constant; }

} // namespace

TImage* ForwardWarp(const TImage& source, const TWarpMap& x, const TWarpMap& y, int width, int height,
                    TWarpRule rule, QString* message)
{
    if (!source.HasPixels()) {
        *message = QStringLiteral("the image holds no pixels");
        return nullptr;
    }
    // The product is formed in 64 bits, since 65536 x 65536 would overflow an int.
    if (width <= 0 || height <= 0 || std::int64_t(width) * height > kMaxArrayPixels) {
        *message = QStringLiteral("the target size %1 x %2 is not possible").arg(width).arg(height);
        return nullptr;
    }
    const std::int64_t pixels = source.PixelCount();
    if (!UsableMap(x, pixels, "x", message) || !UsableMap(y, pixels, "y", message))
        return nullptr;
    const bool complex = source.IsComplex();
    const int parts = complex ? 2 : 1;
    auto* out = new TImage(width, height, complex ? kPixelComplex32 : kPixelFloat32);
    float* t = out->GetData();
    // Stays empty for the other rules, which also makes the division loop at the end do nothing
    // for them.
    std::vector<std::int32_t> counts(rule == TWarpRule::kMean ? std::size_t(width) * height : 0, 0);
    const float* s = source.GetData();
    if (rule != TWarpRule::kNone) {
        for (std::int64_t i = 0; i < pixels; ++i) {
            const int f = RoundFloatToInt(MapValue(x, i));
            const int g = RoundFloatToInt(MapValue(y, i));
            if (f < 0 || f >= width || g < 0 || g >= height)
                continue;
            const std::size_t k = std::size_t(g) * width + f;
            const float* v = s + i * parts;
            float* target = t + k * parts;
            if (rule == TWarpRule::kMean) {
                ++counts[k];
                for (int p = 0; p < parts; ++p)
                    target[p] += v[p];
            } else if (complex) {
                // Squared moduli order the same way as moduli and need no root. Of equal ones the
                // first stays: 3 + 4i arriving after 5 gives 25 > 25, which is false.
                if (v[0] * v[0] + v[1] * v[1] > target[0] * target[0] + target[1] * target[1]) {
                    target[0] = v[0];
                    target[1] = v[1];
                }
            } else if (v[0] > target[0]) {
                // The comparison is against a target that starts at 0, so a pixel reached only by
                // -2 stays 0.
                target[0] = v[0];
            }
        }
    }
    for (std::size_t k = 0; k < counts.size(); ++k)
        if (counts[k] > 1)
            for (int p = 0; p < parts; ++p)
                t[k * parts + p] /= float(counts[k]);
    out->GetArray()->ResetCaches();
    return out;
}
